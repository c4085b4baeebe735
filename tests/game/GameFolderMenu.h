// The fixture of the game tests that play levels from the menu in a scratch
// game folder holding the game's own data (linked) and the case's files:
// the folder as the current directory, a scratch score store, the loopback
// mixer driven by hand, and the menu opened as the start-up opens it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "tests/support/HandDrivenSound.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

namespace menutest {

class GameFolderMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        const std::error_code error = LinkGameData(game.Path());
        ASSERT_FALSE(error) << error.message();
        WriteGameFiles();
        inside = std::make_unique<testsupport::CurrentDirectory>(game.Path());
        ASSERT_TRUE(inside->Changed());
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = 44100;
        InstallSound();
        OpenMainMenu(menu);
        stack.Settle();
    }
    void TearDown() override
    {
        if (MainMenuInstance == &menu) {
            menu.Exit();
            delete menu.m_gameScreen;
            menu.m_gameScreen = nullptr;
            MainMenuInstance = nullptr;
        }
        sound.reset();
        UninstallSound();
        GetSoundLibraryFormat().channels = 0;
        inside.reset();
        CurrentLevelPath = savedLevel;
    }
    // The case's own files in the game folder, before the menu opens.
    virtual void WriteGameFiles() {}
    // The sound library the menu opens: the hand-driven mixer, unless a
    // case installs another (and then renders nothing by hand).
    virtual void InstallSound() { sound = std::make_unique<testsupport::HandDrivenSound>(); }
    virtual void UninstallSound() {}
    // One fixed step of the main loop with its audio.
    void Step()
    {
        if (sound)
            sound->Render(882);
        UpdateModules(MODULE_STEP);
    }

    std::unique_ptr<testsupport::HandDrivenSound> sound;
    testsupport::ScratchRegistry registry;
    testsupport::ScratchDirectory game;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    testsupport::GuiStack stack{GameGui()};
    CMainMenuScreen menu;
    std::string savedLevel = CurrentLevelPath;
};

}  // namespace menutest
