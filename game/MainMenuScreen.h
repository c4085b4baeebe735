// CMainMenuScreen: the game's menu (module id 2). It shows the backdrop and
// the main menu form, keeps the high-score form filled, describes the button
// under the mouse in its status line, opens the help, credits, high-score
// and user-level forms, starts games, opens the project's web pages, shows
// the "Load error!" box when a level failed to load, and ends the program
// from its "Exit" button. It owns the loading screen and the screen of the
// last game.
#pragma once
#include <string>
#include <vector>

#include "app/GameModule.h"
#include "game/UserLevels.h"

class CControl;
class CGameScreen;
class CLabel;
class CLoadingScreen;

// The menu's forms by their position in its module file.
const int MENU_FORM_BACKDROP = 0;
const int MENU_FORM_MAIN = 1;
const int MENU_FORM_HIGH_SCORES = 2;
const int MENU_FORM_HELP = 3;
const int MENU_FORM_ABOUT = 4;
const int MENU_FORM_MOD = 5;
// Its sounds and its stream.
const int MENU_SOUND_HOVER = 0;
const int MENU_SOUND_CLICK = 1;
const int MENU_STREAM_MUSIC = 0;

// The module file WinMain gives the menu.
extern const char* const MAIN_MENU_RESOURCES;
// Drawn in the top-left corner over the menu.
extern const char* const MENU_VERSION_TEXT;

// The pages behind the four link buttons: each a web address, or the name of
// a file shipped next to the programs, opened as a local file.
struct MenuLinks {
    const char* forum;         // the game's own notes, updates and new content
    const char* engine;        // the home page of the library the engine is built on
    const char* community;     // the game's own notes on making levels
    const char* soundLibrary;  // the sound library's home page
};
extern const MenuLinks MENU_LINKS;

// The address a link setting stands for: a web address as it is, a shipped
// file as its file:// address (the program's folder first, then the current
// directory); empty when that file is nowhere.
std::string MenuLinkAddress(const char* setting);

// The status-line label of form MainMenu; null when the form has none.
extern CLabel* StatusBarLabel;

class CMainMenuScreen : public CGameModule {
public:
    CMainMenuScreen();
    // Frees the user-level list; deletes neither the game nor the loading screen.
    ~CMainMenuScreen() override;

    void Open(int id) override;
    void Exit() override;
    void Resume() override;
    void Render() override;

    // Replaces the held game screen by a new one for CurrentLevelPath and
    // starts it (the level loads inside this call).
    void StartGame();
    // Brings the menu back after a game.
    void ReturnToMenu();
    // Writes the high-score table into the labels of form HighScores.
    void FillHighScoreForm();
    void SetStatusText(const std::string& text);
    // Opens a web address with the desktop's opener of ".html" files,
    // minimising the game's window first. When there is no opener the window
    // stays and a message box says so; false then.
    bool OpenUrl(const char* address);

    // User levels.
    void ScanMods();
    void ShowModPage();
    void NextMod();
    void PreviousMod();

    // Show form n modal at (0, 0); hide it with its lead-out.
    void ShowMenuForm(int index);
    void HideMenuForm(int index);
    void PlayHoverSound();
    void PlayClickSound();

    // Main menu callbacks (user pointer: the menu).
    static void OnMenuNinja(CControl* control, int event, void* user);
    static void OnMenuRobot(CControl* control, int event, void* user);
    static void OnMenuMod(CControl* control, int event, void* user);
    static void OnMenuHelp(CControl* control, int event, void* user);
    static void OnMenuAbout(CControl* control, int event, void* user);
    static void OnMenuScores(CControl* control, int event, void* user);
    static void OnMenuExit(CControl* control, int event, void* user);
    static void OnMenuForumLink(CControl* control, int event, void* user);
    static void OnMenuEngineLink(CControl* control, int event, void* user);
    static void OnMenuCommunityLink(CControl* control, int event, void* user);
    static void OnMenuSoundLibraryLink(CControl* control, int event, void* user);
    static void OnHighScoresOk(CControl* control, int event, void* user);
    static void OnHelpOk(CControl* control, int event, void* user);
    static void OnAboutOk(CControl* control, int event, void* user);
    // The common part of the sub-form buttons: hovering plays the hover
    // sound; returns the menu when the event is a click, otherwise null.
    static CMainMenuScreen* SubFormButton(int event, void* user);
    static void OnModPlay(CControl* control, int event, void* user);
    static void OnModCancel(CControl* control, int event, void* user);
    static void OnModNext(CControl* control, int event, void* user);
    static void OnModPrev(CControl* control, int event, void* user);
    // The "Load error!" box's answer: back to the menu whatever it was.
    static void OnLoadErrorClosed(int result);

    CGameScreen* m_gameScreen = nullptr;
    CLoadingScreen* m_loadingScreen = nullptr;
    std::vector<ModInfo> m_mods;
    int m_currentMod = -1;
};
