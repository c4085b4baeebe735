// The game program's entry: parses the argument text, fills the start-up
// record, creates the application, switches to full screen when asked,
// builds the first screen and runs the main loop. A text shorter than three
// characters (the game started without the launcher) hands over to the
// launcher instead.
//
// Memory that the machine cannot give, or any other failure a library throws
// through the game, ends the program as the other start-up failures end it:
// the notice box in the game's words, "Not enough memory." or the generic
// one, and the exit code -1; the library's own words go to the log. (A sound
// device or thread that cannot be had is no such failure: the game plays on
// without sound.)
#include <exception>
#include <memory>
#include <new>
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
#include "render/DeviceLayer.h"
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

// The notice of a start-up that cannot go on, with the device layer's words
// for the code; the library's words (what it threw) go to the log only.
int EndUnableToGoOn(const char* libraryWords, HRESULT code)
{
    WriteLogEntry(LOG_ERROR, 2, "WinMain: the game cannot go on: %s\n", libraryWords);
    const std::string text = std::string(GetDeviceErrorText(code)) + "\n\nThis application will now exit.";
    MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONERROR);
    FreeArchives();
    return -1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR argumentText, int /*showCommand*/)
{
    try {
        return RunGame(instance, argumentText);
    } catch (const std::bad_alloc& failure) {
        return EndUnableToGoOn(failure.what(), E_OUTOFMEMORY);
    } catch (const std::exception& failure) {
        return EndUnableToGoOn(failure.what(), E_FAIL);
    }
}
