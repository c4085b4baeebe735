// Helpers of the menu and loading-screen tests: the GUI stack over the
// game's own data, and the menu opened as the start-up opens it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "app/ModuleTable.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "tests/support/GuiStack.h"

namespace menutest {

// The GUI stack of the game tests: the game's own fonts, style and data,
// and a module table that forgets the case's modules at the end.
inline testsupport::GuiStack::Setup GameGui(D3D8Backend backend = D3D8_BACKEND_RECORDING)
{
    testsupport::GuiStack::Setup setup;
    setup.data = testsupport::GuiStack::GAME_DATA;
    setup.backend = backend;
    setup.atEnd = ResetModuleTable;
    return setup;
}

// Links the game's own data into a scratch game folder as its Base folder,
// as a player may link a folder into the game's. (Nothing writes into it.)
inline std::error_code LinkGameData(const std::string& gameFolder)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(testsupport::DataPath(""), std::filesystem::path(gameFolder) / "Base",
                                              error);
    return error;
}

// Opens the menu as the start-up does: its resource file, the instance the
// game screens return to, its module slot and the active list.
inline void OpenMainMenu(CMainMenuScreen& menu)
{
    menu.SetResourceFile(MAIN_MENU_RESOURCES);
    MainMenuInstance = &menu;
    SetModule(MODULE_MAIN_MENU, &menu);
    AppendActiveModule(&menu);
    menu.Open(MODULE_MAIN_MENU);
}

}  // namespace menutest
