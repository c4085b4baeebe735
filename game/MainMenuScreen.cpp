/*
 * Runs the game's menu as a module. Open binds the buttons in its table to static callbacks with
 * the menu as user pointer, fills the high-score labels, shows the backdrop and main form, starts
 * the music, scans user levels and registers a loading screen module. Each main-form callback goes
 * through MainMenuClick and each sub-form OK through SubFormButton, which play sounds and hand
 * back the menu only on a click. A level starts by showing the loading screen, setting
 * CurrentLevelPath and handing over to a new game screen; Resume later brings the menu back, after
 * the load error box when loading failed.
 */
#include "game/MainMenuScreen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>  // Required for: std::filesystem::current_path

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "engine/StringHelpers.h"
#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/LoadingScreen.h"
#include "game/StartUp.h"
#include "gui/Control.h"
#include "gui/GUISystem.h"
#include "gui/MessageBoxLoan.h"
#include "gui/TextFit.h"
#include "gui/controls/Label.h"
#include "platform/win32/Win32.h"
#include "render/Renderer.h"

const char* const MAIN_MENU_RESOURCES = "Base\\MainMenu\\Resource.xml";
const char* const MENU_VERSION_TEXT = "V1.3.0.2 RELEASE";

// The game's own pages are its README, shipped next to the programs; the
// engine stands on SDL, and the sound reads its files through libsndfile.
const MenuLinks MENU_LINKS = {
    "README.md",
    "https://www.libsdl.org/",
    "README.md",
    "https://libsndfile.github.io/libsndfile/",
};

// Open sets it; the dynamic_cast leaves it null when StatusBar is not a label, and SetStatusText
// then does nothing.
CLabel* StatusBarLabel = nullptr;

namespace {

// The default player name is cut to this many characters.
const int PLAYER_NAME_CHARS = 12;
// The file whose opener is asked for: the runtime log written at start-up.
const char* const URL_PROBE_FILE = "output.html";
const char* const LINK_PROBLEM_TITLE = "Cannot open the page";

const char* const MAIN_STATUS_NINJA = "Begin a new game, playing the Ninja themed level";
const char* const MAIN_STATUS_ROBOT = "Begin a new game, playing the Robot themed level";
const char* const MAIN_STATUS_MOD = "Choose a user made level to play";
const char* const MAIN_STATUS_HELP = "View the help screen";
const char* const MAIN_STATUS_ABOUT = "View the Credits screen";
const char* const MAIN_STATUS_SCORES = "View high scores";
const char* const MAIN_STATUS_EXIT = "Quit to Windows";
const char* const MAIN_STATUS_FORUM = "Visit the forums for updates and new content!";
const char* const MAIN_STATUS_ENGINE = "Get the underlying game engine for free!";
const char* const MAIN_STATUS_COMMUNITY = "Global source of inspiration";
const char* const MAIN_STATUS_SOUND = "Providers of the superb sound library";

// The common part of every main-menu button: null user pointers and other
// events do nothing, hovering describes the button. Returns the menu when
// the event is a click.
CMainMenuScreen* MainMenuClick(int event, void* user, const char* status)
{
    // The cast relies on every callback being bound in Open with the menu as its user pointer.
    auto* menu = static_cast<CMainMenuScreen*>(user);
    if (menu == nullptr)
        return nullptr;
    if (event == EVENT_MOUSE_ENTER) {
        menu->PlayHoverSound();
        menu->SetStatusText(status);
    } else if (event == EVENT_MOUSE_LEAVE) {
        menu->SetStatusText("");
    } else if (event == EVENT_CLICKED) {
        return menu;
    }
    return nullptr;
}

void StartLevel(CMainMenuScreen* menu, const char* level)
{
    // The loading screen goes up first because the level loads inside StartGame, and the new game
    // screen is made for CurrentLevelPath, so the path must be set before that call.
    ShowLoadingScreen();
    menu->PlayClickSound();
    CurrentLevelPath = level;
    menu->StartGame();
}

// Leaves the main form for another one of the menu.
void OpenSubForm(CMainMenuScreen* menu, int form)
{
    menu->PlayClickSound();
    // The main form is hidden before the other is shown, so the two are never up together.
    menu->HideMenuForm(MENU_FORM_MAIN);
    menu->ShowMenuForm(form);
}

// Tells the player why a link opened nothing, in the message box lent to
// the menu; true when the box is up.
bool ShowLinkProblem(CMainMenuScreen* menu, const std::string lines[MESSAGE_BOX_LINES])
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr)
        return false;
    // The menu is the box's owner, so WithdrawMessageBox in Exit can take the box away; no answer
    // callback is given.
    return LendMessageBox(*gui, menu, nullptr, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, LINK_PROBLEM_TITLE, lines);
}

// The folder on the box's last two lines: whole when it fits, broken after
// a slash when it needs both, and with its first and last names around
// "..." when it is longer still.
void PutFolderOnLines(const std::string& folder, std::string& first, std::string& second)
{
    // Fallback when there is no GUI or no line room: the whole folder on the first line and the
    // second empty, however long the folder is.
    first = folder;
    second.clear();
    CGUISystem* gui = GetGUISystem();
    LabelTextRoom room;
    if (gui == nullptr || !GetMessageBoxLineRoom(*gui, room))
        return;
    const std::vector<std::string> lines = BreakIntoLines(*room.font, folder, room.scale, room.room, 2);
    first = lines[0];
    if (lines.size() > 1)
        second = lines[1];
}

void OpenLink(CMainMenuScreen* menu, const char* setting)
{
    menu->PlayClickSound();
    const std::string address = MenuLinkAddress(setting);
    if (address.empty()) {
        // The file is looked for beside the program and in the folder the
        // game runs in; that folder is the one the player can put it in.
        std::error_code error;
        // The error_code overload does not throw; on failure the box shows "." for the folder.
        const std::string folder = std::filesystem::current_path(error).string();
        // A null setting yields an empty page name instead of being concatenated as a null
        // pointer.
        const std::string page = setting != nullptr ? setting : "";
        // Five lines, the last two left empty for PutFolderOnLines to fill with the folder.
        std::string lines[MESSAGE_BOX_LINES] = {"The page " + page + " is missing.",
                                                "It comes with the game and belongs",
                                                "in the folder the game runs in:", "", ""};
        PutFolderOnLines(error ? std::string(".") : folder, lines[3], lines[4]);
        ShowLinkProblem(menu, lines);
        return;
    }
    menu->OpenUrl(address.c_str());
}

// The OK button of a sub-form: back to the main form.
void SubFormOk(int event, void* user, int form)
{
    // Unlike the main-form buttons, these set no status text; the status line is a label of form
    // MainMenu.
    CMainMenuScreen* menu = CMainMenuScreen::SubFormButton(event, user);
    if (menu == nullptr)
        return;
    menu->PlayClickSound();
    menu->HideMenuForm(form);
    menu->ShowMenuForm(MENU_FORM_MAIN);
}

}  // namespace

CMainMenuScreen* CMainMenuScreen::SubFormButton(int event, void* user)
{
    auto* menu = static_cast<CMainMenuScreen*>(user);
    if (menu == nullptr)
        return nullptr;
    if (event == EVENT_MOUSE_ENTER)
        menu->PlayHoverSound();
    return event == EVENT_CLICKED ? menu : nullptr;
}

CMainMenuScreen::CMainMenuScreen()
{
    m_opaque = true;
}

CMainMenuScreen::~CMainMenuScreen()
{
    m_mods.clear();
}

void CMainMenuScreen::Open(int id)
{
    // The base call comes first; every later step that indexes m_forms or m_streams checks its
    // size, so a module file with fewer forms or streams only leaves those parts out.
    CGameModule::Open(id);

    // The scores are read before the labels are filled from them.
    LoadHighScores();
    FillHighScoreForm();

    CGUISystem* gui = GetGUISystem();
    if (gui != nullptr) {
        struct Binding {
            const char* form;
            const char* control;
            ControlCallback callback;
        };
        // Each entry names a form, a control on it and the callback it gets; all are bound with
        // this menu as user pointer, which MainMenuClick and SubFormButton cast back.
        static const Binding BINDINGS[] = {
            {"MainMenu", "Ninja", OnMenuNinja},
            {"MainMenu", "Robot", OnMenuRobot},
            {"MainMenu", "Mod", OnMenuMod},
            {"MainMenu", "Help", OnMenuHelp},
            {"MainMenu", "About", OnMenuAbout},
            {"MainMenu", "Scores", OnMenuScores},
            {"MainMenu", "Exit", OnMenuExit},
            {"MainMenu", "tolvin", OnMenuForumLink},
            {"MainMenu", "quibine", OnMenuEngineLink},
            {"MainMenu", "vorla", OnMenuCommunityLink},
            {"MainMenu", "fmod", OnMenuSoundLibraryLink},
            {"HighScores", "OK", OnHighScoresOk},
            {"Help", "OK", OnHelpOk},
            {"About", "OK", OnAboutOk},
            {"Mod", "Play", OnModPlay},
            {"Mod", "Cancel", OnModCancel},
            {"Mod", "Next", OnModNext},
            {"Mod", "Prev", OnModPrev},
        };
        for (const Binding& binding : BINDINGS)
            gui->SetControlCallback(binding.form, binding.control, binding.callback, this);
        StatusBarLabel = dynamic_cast<CLabel*>(gui->GetControl("MainMenu", "StatusBar"));

        // The backdrop appears at once, without delay, and the main form is shown modal over it;
        // both sit at (0, 0).
        if (m_forms.size() > MENU_FORM_BACKDROP)
            gui->ShowFormAtNoDelay(m_forms[MENU_FORM_BACKDROP], 0, 0);
        if (m_forms.size() > MENU_FORM_MAIN)
            gui->ShowFormAt(m_forms[MENU_FORM_MAIN], 0, 0, true);
    } else {
        StatusBarLabel = nullptr;
    }

    if (m_streams.size() > MENU_STREAM_MUSIC)
        PlayStream(m_soundDevice, m_streams[MENU_STREAM_MUSIC], -1);

    ScanMods();

    // The loading screen is created here and registered under MODULE_LOADING_SCREEN; Exit
    // unregisters it before deleting it.
    m_loadingScreen = new CLoadingScreen();
    m_loadingScreen->SetResourceFile(LOADING_SCREEN_RESOURCES);
    SetModule(MODULE_LOADING_SCREEN, m_loadingScreen);

    // With USERNAME unset the name is Player 1; otherwise StrLeft cuts the account name to
    // PLAYER_NAME_CHARS characters.
    const char* user = std::getenv("USERNAME");
    if (user == nullptr)
        PlayerName = "Player 1";
    else
        PlayerName = StrLeft(user, PLAYER_NAME_CHARS);
}

void CMainMenuScreen::Exit()
{
    // A link box goes with the menu (at the program's end).
    WithdrawMessageBox(this);
    // Unregistering before the delete keeps the module table from holding a freed pointer; nulling
    // the field makes a second Exit skip the delete.
    SetModule(MODULE_LOADING_SCREEN, nullptr);
    if (m_loadingScreen != nullptr) {
        delete m_loadingScreen;
        m_loadingScreen = nullptr;
    }
    // Also when the shutdown runs Exit a second time after the Exit button.
    SaveHighScores();
    if (m_streams.size() > MENU_STREAM_MUSIC)
        StopStream(m_soundDevice, m_streams[MENU_STREAM_MUSIC]);
    CGameModule::Exit();
}

void CMainMenuScreen::Resume()
{
    bool boxShown = false;
    // A non-empty m_errorText on the last game screen means its level failed to load; the box's
    // answer, OnLoadErrorClosed, then calls ReturnToMenu later instead of now.
    if (m_gameScreen != nullptr && !m_gameScreen->m_errorText.empty()) {
        if (CGUISystem* gui = GetGUISystem())
            boxShown = gui->ShowMessageBox(OnLoadErrorClosed, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, "Load error!",
                                           m_gameScreen->m_errorText.c_str());
    }
    // Without a box to answer the menu would never come back.
    if (!boxShown)
        ReturnToMenu();
    CGameModule::Resume();
}

void CMainMenuScreen::ReturnToMenu()
{
    // Only unregisters the game module; m_gameScreen stays alive until the next StartGame or the
    // Exit button deletes it.
    SetModule(MODULE_GAME, nullptr);
    if (CGUISystem* gui = GetGUISystem()) {
        gui->m_pointerHideDelay = 0.0f;
        gui->m_pointerCountdown = 0.0f;
    }
    // The labels are rewritten from the table, which the finished game may have changed.
    FillHighScoreForm();
    if (m_streams.size() > MENU_STREAM_MUSIC)
        PlayStream(m_soundDevice, m_streams[MENU_STREAM_MUSIC], -1);
    // Backdrop and main form come back as in Open, the main form through ShowMenuForm so the
    // user-levels button is disabled again when no level was found.
    if (m_forms.size() > MENU_FORM_BACKDROP)
        GUIShowForm(m_forms[MENU_FORM_BACKDROP]);
    ShowMenuForm(MENU_FORM_MAIN);
}

void CMainMenuScreen::Render()
{
    if (RendererInstance != nullptr)
        RendererInstance->Clear(m_colour, 0.0f);
    if (CGUISystem* gui = GetGUISystem()) {
        gui->Render();
        // The version text is drawn after the GUI so it lies over the forms, at the top-left
        // corner and scaled by ResolutionScale.
        gui->DrawGUIText(nullptr, 0, 0, 0xFFFFFFFFu, MENU_VERSION_TEXT, ResolutionScale);
    }
}

void CMainMenuScreen::StartGame()
{
    // Only one game screen is held: the previous one is deleted before its replacement is created.
    if (m_gameScreen != nullptr) {
        delete m_gameScreen;
        m_gameScreen = nullptr;
    }
    m_gameScreen = new CGameScreen();
    // Each new game starts with GodMode off.
    GodMode = false;
    SetModule(MODULE_GAME, m_gameScreen);
    HideMenuForm(MENU_FORM_BACKDROP);
    HideMenuForm(MENU_FORM_MAIN);
    if (m_streams.size() > MENU_STREAM_MUSIC)
        StopStream(m_soundDevice, m_streams[MENU_STREAM_MUSIC]);
    // The menu hides itself last, after the game module is registered and the menu forms and music
    // are gone.
    CGameModule::Hide();
}

void CMainMenuScreen::FillHighScoreForm()
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr)
        return;
    // Row i of the table goes to labels Name(i+1) and Score(i+1), so row 0 fills Name1 and Score1;
    // controls that are missing or not labels are skipped.
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        const std::string number = std::to_string(i + 1);
        if (auto* name = dynamic_cast<CLabel*>(gui->GetControl("HighScores", ("Name" + number).c_str())))
            name->SetText(HighScoreNames[i]);
        if (auto* score = dynamic_cast<CLabel*>(gui->GetControl("HighScores", ("Score" + number).c_str()))) {
            char digits[16];
            // Scores are zero-padded to six digits: 4200 shows as 004200, while a score above
            // 999999 prints in full; 16 bytes hold any int with its sign.
            std::snprintf(digits, sizeof digits, "%06i", HighScores[i]);
            score->SetText(digits);
        }
    }
}

void CMainMenuScreen::SetStatusText(const std::string& text)
{
    if (StatusBarLabel != nullptr)
        StatusBarLabel->SetText(text);
}

// Null gives an empty address. A setting containing :// counts as a web address and is returned
// unchanged; any other, such as a shipped file name, is turned into a local file address by
// Win32LocalFileAddress.
std::string MenuLinkAddress(const char* setting)
{
    if (setting == nullptr)
        return std::string();
    if (std::strstr(setting, "://") != nullptr)
        return setting;
    return Win32LocalFileAddress(setting);
}

bool CMainMenuScreen::OpenUrl(const char* address)
{
    char program[MAX_PATH + 1] = {};
    // FindExecutableA returns a value above 32 on success; the zero-filled buffer also catches a
    // success that names no program.
    const HINSTANCE found = FindExecutableA(URL_PROBE_FILE, "", program);
    if (reinterpret_cast<intptr_t>(found) <= 32 || program[0] == '\0') {
        // Minimising would leave the player with nothing to look at.
        const std::string lines[MESSAGE_BOX_LINES] = {"No program to open web pages", "was found on this system",
                                                      "(xdg-open and a browser).", "", ""};
        ShowLinkProblem(this, lines);
        return false;
    }
    MinimiseMainWindow();
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.hwnd = GetApplication().m_mainWindow.GetHandle();
    info.lpVerb = "open";
    // The opener itself is launched with the address as its parameter, instead of the address
    // being opened directly.
    info.lpFile = program;
    info.lpParameters = address;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    // The result of ShellExecuteExA is not checked, so true means only that an opener was found.
    ShellExecuteExA(&info);
    return true;
}

void CMainMenuScreen::ShowMenuForm(int index)
{
    // An index outside m_forms shows nothing, but the user-levels check below still runs for the
    // main form.
    if (index >= 0 && index < static_cast<int>(m_forms.size()))
        GUIShowFormAt(m_forms[static_cast<size_t>(index)], 0, 0, true);
    // Showing a form enables its buttons again: the user-levels button
    // stays off while the scan found no level.
    if (index == MENU_FORM_MAIN && m_mods.empty()) {
        CGUISystem* gui = GetGUISystem();
        if (CControl* button = gui != nullptr ? gui->GetControl("MainMenu", "Mod") : nullptr)
            button->Disable();
    }
}

void CMainMenuScreen::HideMenuForm(int index)
{
    if (index >= 0 && index < static_cast<int>(m_forms.size()))
        GUIHideForm(m_forms[static_cast<size_t>(index)], true);
}

void CMainMenuScreen::PlayHoverSound()
{
    PlaySound(MENU_SOUND_HOVER, FSOUND_LOOP_OFF, -1);
}

void CMainMenuScreen::PlayClickSound()
{
    PlaySound(MENU_SOUND_CLICK, FSOUND_LOOP_OFF, -1);
}

void CMainMenuScreen::OnMenuNinja(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_NINJA))
        StartLevel(menu, "Base\\Ninja.xml");
}

void CMainMenuScreen::OnMenuRobot(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_ROBOT))
        StartLevel(menu, "Base\\Robot.xml");
}

void CMainMenuScreen::OnMenuMod(CControl* /*control*/, int event, void* user)
{
    // Unlike OpenSubForm, this fills the user-level page with ShowModPage before the Mod form is
    // shown.
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_MOD)) {
        menu->PlayClickSound();
        menu->HideMenuForm(MENU_FORM_MAIN);
        menu->ShowModPage();
        menu->ShowMenuForm(MENU_FORM_MOD);
    }
}

void CMainMenuScreen::OnMenuHelp(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_HELP))
        OpenSubForm(menu, MENU_FORM_HELP);
}

void CMainMenuScreen::OnMenuAbout(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_ABOUT))
        OpenSubForm(menu, MENU_FORM_ABOUT);
}

void CMainMenuScreen::OnMenuScores(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_SCORES))
        OpenSubForm(menu, MENU_FORM_HIGH_SCORES);
}

void CMainMenuScreen::OnMenuExit(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_EXIT)) {
        // The last game's screen is deleted here, since neither Exit nor the destructor deletes
        // it; RequestClose then ends the program.
        if (menu->m_gameScreen != nullptr) {
            delete menu->m_gameScreen;
            menu->m_gameScreen = nullptr;
        }
        menu->PlayClickSound();
        menu->RequestClose();
    }
}

void CMainMenuScreen::OnMenuForumLink(CControl* /*control*/, int event, void* user)
{
    // Each link button passes its own MENU_LINKS entry to OpenLink, which resolves it with
    // MenuLinkAddress.
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_FORUM))
        OpenLink(menu, MENU_LINKS.forum);
}

void CMainMenuScreen::OnMenuEngineLink(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_ENGINE))
        OpenLink(menu, MENU_LINKS.engine);
}

void CMainMenuScreen::OnMenuCommunityLink(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_COMMUNITY))
        OpenLink(menu, MENU_LINKS.community);
}

void CMainMenuScreen::OnMenuSoundLibraryLink(CControl* /*control*/, int event, void* user)
{
    if (CMainMenuScreen* menu = MainMenuClick(event, user, MAIN_STATUS_SOUND))
        OpenLink(menu, MENU_LINKS.soundLibrary);
}

void CMainMenuScreen::OnHighScoresOk(CControl* /*control*/, int event, void* user)
{
    // On a click the high-score form is hidden and the main form shown again, through SubFormOk.
    SubFormOk(event, user, MENU_FORM_HIGH_SCORES);
}

void CMainMenuScreen::OnHelpOk(CControl* /*control*/, int event, void* user)
{
    SubFormOk(event, user, MENU_FORM_HELP);
}

void CMainMenuScreen::OnAboutOk(CControl* /*control*/, int event, void* user)
{
    SubFormOk(event, user, MENU_FORM_ABOUT);
}

void CMainMenuScreen::OnLoadErrorClosed(int /*result*/)
{
    // The box's callback gets no menu pointer, so it reaches the menu through MainMenuInstance;
    // when that is null the answer does nothing.
    if (MainMenuInstance != nullptr)
        MainMenuInstance->ReturnToMenu();
}
