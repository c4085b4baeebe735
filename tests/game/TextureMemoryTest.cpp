// The card's texture memory over a long session: the built-in levels and the
// README's example level, played from the menu one after another twenty
// times, always find room for their pictures, and each return to the menu
// gives every level's textures back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameFolderMenu.h"
#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "gui/Image.h"
#include "platform/d3d8/D3D8Testing.h"
#include "render/DeviceLayer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

namespace {

std::string ReadFixture(const std::string& relative)
{
    std::ifstream in(std::string(PLINDOR_FIXTURES) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextureMemory : public menutest::GameFolderMenu {
protected:
    void WriteGameFiles() override
    {
        for (const char* file : {"About.xml", "Moonrise.xml"})
            game.Write(std::string("Mods/Moonrise/") + file, ReadFixture(std::string("userlevels/Mods/Moonrise/") + file));
    }
};

TEST_F(TextureMemory, TwentyRoundsOfEveryLevelNeverRunOutOfTheCardsMemory)
{
    const char* const levels[] = {"Base\\Ninja.xml", "Base\\Robot.xml", "Mods\\Moonrise\\Moonrise.xml"};
    uint64_t inMenu = 0;  // what the menu holds between the games
    for (int round = 0; round < 20; ++round) {
        for (const char* level : levels) {
            SCOPED_TRACE(std::string(level) + ", round " + std::to_string(round + 1));
            CurrentLevelPath = level;
            testsupport::LogCapture log;
            menu.StartGame();
            CGameScreen* screen = menu.m_gameScreen;
            ASSERT_NE(screen, nullptr);
            ASSERT_EQ(screen->m_errorText, "");
            for (const std::string& line : log.Messages())
                ASSERT_EQ(line.find("failed to"), std::string::npos) << line;
            for (int i = 0; i < 5; ++i) Step();
            screen->RequestClose();
            Step();
            stack.Settle();
            ASSERT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN])) << "the menu did not come back";
            const uint64_t now = D3D8TextureMemoryInUse(GetDevice());
            if (inMenu == 0) inMenu = now;
            ASSERT_EQ(now, inMenu) << "a game kept textures after it ended";
        }
    }
}

}  // namespace
