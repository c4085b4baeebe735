// The game program's entry: parses the argument text, fills the start-up
// record, creates the application, switches to full screen when asked,
// builds the first screen and runs the main loop. A text shorter than three
// characters (the game started without the launcher) hands over to the
// launcher instead.
//
// A thread or memory that the machine cannot give (the sound library's
// feeder, say, under an address-space limit) ends the program here as the
// other start-up failures end it: a message box and the log say what failed,
// and the exit code is not 0.
#include <exception>
#include <new>
#include <memory>
#include <string>

#include "app/Application.h"
#include "engine/ArchiveFile.h"
#include "app/GameModule.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "gui/GUISystem.h"
#include "platform/win32/Win32.h"
#include "render/Renderer.h"

namespace {

void StartLauncher()
{
    _spawnl(_P_NOWAIT, "LaunchPlindor.exe", "LaunchPlindor", static_cast<const char*>(nullptr));
}

int RunGame(HINSTANCE instance, LPSTR argumentText)
{
    ApplicationDesc desc;
    desc.logFile = "output.html";
    desc.startupCallback = MountArchives;
    desc.title = "Plindor - puzzle / action / music";
    desc.icon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    desc.guiFile = "Base\\GUI\\gui.xml";
    desc.mixRate = 0;
    desc.channels = 32;

    const std::string arguments = argumentText != nullptr ? argumentText : "";
    const CommandLine line = ParseCommandLine(arguments);
    if (line.startLauncher) {
        StartLauncher();
        FreeArchives();
        return -1;
    }
    ApplyResolution(line.width, line.height);
    desc.width = ScreenWidth;
    desc.height = ScreenHeight;

    CApplication& application = GetApplication();
    if (!application.Create(instance, &desc)) {
        FreeArchives();
        return -1;
    }

    if (line.fullScreen) {
        CRenderer* renderer = application.m_renderer;
        if (renderer->ChooseDisplayMode(static_cast<UINT>(ScreenWidth), static_cast<UINT>(ScreenHeight))) {
            renderer->SwitchDisplayMode();
        } else {
            const std::string text = FullScreenMissingText(ScreenWidth);
            MessageBoxA(application.m_mainWindow.GetHandle(), text.c_str(), "We're Sorry!", MB_OK);
            StartLauncher();
            FreeArchives();
            return -1;
        }
    }

    if (CGUISystem* gui = application.m_guiSystem) {
        gui->LoadMessageBox("Base\\GUI\\MsgBox.xml");
        gui->SetScale(ResolutionScale);
    }
    InitJoystick(0);

    std::unique_ptr<CGameModule> firstScreen;
    if (!line.directPlay) {
        auto menu = std::make_unique<CMainMenuScreen>();
        menu->SetResourceFile("Base\\MainMenu\\Resource.xml");
        MainMenuInstance = menu.get();
        SetModule(MODULE_MAIN_MENU, menu.get());
        firstScreen = std::move(menu);
    } else {
        CurrentLevelPath = line.level;
        SongOverride = line.song;
        // The same screen the menu's StartGame builds: its constructor sets
        // the resource file and turns god mode off; the level loads when the
        // main loop opens it.
        auto game = std::make_unique<CGameScreen>();
        SetModule(MODULE_GAME, game.get());
        firstScreen = std::move(game);
    }

    RunMainLoop();

    FreeArchives();
    firstScreen.reset();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR argumentText, int /*showCommand*/)
{
    std::string reason;
    try {
        return RunGame(instance, argumentText);
    } catch (const std::bad_alloc&) {
        reason = "There is not enough memory.";
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    const std::string text = "Plindor cannot go on. " + reason;
    WriteLogEntry(LOG_ERROR, 2, "%s\n", text.c_str());
    MessageBoxA(nullptr, text.c_str(), "Plindor", MB_OK | MB_ICONERROR);
    FreeArchives();
    return 1;
}
