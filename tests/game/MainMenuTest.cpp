// The main menu over the real GUI system and its committed forms: opening,
// the status line, the sub-forms, starting a game whose level fails to load
// with the "Load error!" box, the Exit button saving the high scores, the
// default player name and the web links.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/LoadingScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "gui/controls/Button.h"
#include "gui/TextFit.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/Label.h"
#include "platform/win32/Registry.h"
#include "MenuTestSupport.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/StartedProgramsWatch.h"

namespace {

using testsupport::EnvironmentValue;

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        inside = std::make_unique<testsupport::CurrentDirectory>(game.Path());
        ASSERT_TRUE(inside->Changed());
    }
    void TearDown() override
    {
        if (opened) CloseMenu();
        inside.reset();
    }
    void OpenMenu()
    {
        menutest::OpenMainMenu(menu);
        opened = true;
        stack.Settle();
    }
    void CloseMenu()
    {
        menu.Exit();
        delete menu.m_gameScreen;
        menu.m_gameScreen = nullptr;
        MainMenuInstance = nullptr;
        opened = false;
    }
    bool Visible(int form) { return stack.FormVisible(menu.m_forms[static_cast<size_t>(form)]); }
    std::string Status() { return stack.LabelText("MainMenu", "StatusBar"); }
    bool Active(CGameModule* module)
    {
        for (CGameModule* m : GetModuleTable().active)
            if (m == module) return true;
        return false;
    }
    // A game of the Ninja level that ends with a score earning the place:
    // its name entry shown with the name typed in. Null (failed) when the
    // level did not start.
    CGameScreen* AtNameEntry(int score, int place, const char* name)
    {
        stack.Click("MainMenu", "Ninja");
        CGameScreen* screen = menu.m_gameScreen;
        if (screen == nullptr || !screen->m_errorText.empty()) {
            ADD_FAILURE() << "the level did not start";
            return nullptr;
        }
        screen->m_score = score;
        screen->m_highScorePosition = place;
        GUIShowFormAt(screen->Form(GAME_FORM_ENTER_NAME), 0, 0, true);
        stack.Settle();
        EXPECT_TRUE(SetEditLineText("EnterName", "Input", name));
        return screen;
    }

    // The game at its name entry enters the name while its store cannot be
    // written: the "Score not saved!" box is up over the game. Null (failed)
    // when it is not.
    CGameScreen* AtScoreNotSavedBox()
    {
        CGameScreen* screen = AtNameEntry(950, 2, "Quick");
        if (screen == nullptr) return nullptr;
        // A plain file where the settings folder would be.
        const std::string blocked = registry.Path() + "/blocked";
        std::ofstream(blocked) << "not a folder";
        EnvironmentValue config("XDG_CONFIG_HOME", blocked.c_str());
        stack.Click("EnterName", "OK");
        stack.Settle();
        if (!stack.FormVisible(stack.Gui()->GetMessageBoxForm()) ||
            stack.LabelText("MsgBox", "Title") != "Score not saved!") {
            ADD_FAILURE() << "no Score not saved! box";
            return nullptr;
        }
        return screen;
    }
    // The texts of the box's lines.
    std::vector<std::string> BoxLines() const
    {
        std::vector<std::string> lines;
        for (const char* name : {"Line1", "Line2", "Line3", "Line4", "Line5"})
            lines.push_back(stack.LabelText("MsgBox", name));
        return lines;
    }

    testsupport::ScratchRegistry registry;
    testsupport::ScratchDirectory game;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    testsupport::GuiStack stack{menutest::GameGui()};
    CMainMenuScreen menu;
    bool opened = false;
};

TEST_F(MainMenuTest, OpensTheBackdropTheMainFormTheScoresAndTheLoadingScreen)
{
    OpenMenu();
    ASSERT_EQ(menu.m_forms.size(), 6u);
    for (const ResourceHandle& form : menu.m_forms) EXPECT_TRUE(form.valid);
    EXPECT_EQ(menu.m_samples.size(), 2u);
    EXPECT_TRUE(Visible(MENU_FORM_BACKDROP));
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    EXPECT_FALSE(stack.Gui()->IsModal(menu.m_forms[MENU_FORM_BACKDROP].index));
    EXPECT_TRUE(stack.Gui()->IsModal(menu.m_forms[MENU_FORM_MAIN].index));
    for (int form : {MENU_FORM_HIGH_SCORES, MENU_FORM_HELP, MENU_FORM_ABOUT, MENU_FORM_MOD})
        EXPECT_FALSE(Visible(form)) << form;

    // A fresh registry gives the default table, written with six digits.
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(stack.LabelText("HighScores", ("Name" + n).c_str()), HighScoreNames[i]);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06i", HighScores[i]);
        EXPECT_EQ(stack.LabelText("HighScores", ("Score" + n).c_str()), digits);
    }
    EXPECT_EQ(stack.LabelText("HighScores", "Score10"), "000200");

    ASSERT_NE(menu.m_loadingScreen, nullptr);
    EXPECT_EQ(GetModule(MODULE_LOADING_SCREEN), menu.m_loadingScreen);
    EXPECT_EQ(menu.m_loadingScreen->m_forms.size(), 1u);
    EXPECT_NE(StatusBarLabel, nullptr);
    menu.Render();
}

TEST_F(MainMenuTest, TheStatusLineDescribesTheButtonUnderTheMouse)
{
    OpenMenu();
    const struct {
        const char* button;
        const char* text;
    } cases[] = {
        {"Ninja", "Begin a new game, playing the Ninja themed level"},
        {"Robot", "Begin a new game, playing the Robot themed level"},
        {"Help", "View the help screen"},
        {"About", "View the Credits screen"},
        {"Scores", "View high scores"},
        {"Exit", "Quit to Windows"},
        {"tolvin", "Visit the forums for updates and new content!"},
        {"quibine", "Get the underlying game engine for free!"},
        {"vorla", "Global source of inspiration"},
        {"fmod", "Providers of the superb sound library"},
    };
    for (const auto& c : cases) {
        stack.Hover("MainMenu", c.button);
        EXPECT_EQ(Status(), c.text) << c.button;
        stack.MouseTo(2, 2);
        EXPECT_EQ(Status(), "") << c.button;
    }
    // The Mod button is disabled without user levels: it takes no hover.
    stack.Hover("MainMenu", "Mod");
    EXPECT_EQ(Status(), "");
}

TEST_F(MainMenuTest, EachSubFormReplacesTheMainFormAndItsOkBringsItBack)
{
    OpenMenu();
    const struct {
        const char* button;
        const char* form;
        int index;
    } cases[] = {{"Help", "Help", MENU_FORM_HELP}, {"About", "About", MENU_FORM_ABOUT},
                 {"Scores", "HighScores", MENU_FORM_HIGH_SCORES}};
    for (const auto& c : cases) {
        stack.Click("MainMenu", c.button);
        stack.Settle();
        EXPECT_FALSE(Visible(MENU_FORM_MAIN)) << c.button;
        EXPECT_TRUE(Visible(c.index)) << c.button;
        EXPECT_TRUE(Visible(MENU_FORM_BACKDROP)) << c.button;

        // Hovering OK leaves the status line as the click left it.
        const std::string before = Status();
        stack.Hover(c.form, "OK");
        EXPECT_EQ(Status(), before) << c.form;

        stack.Click(c.form, "OK");
        stack.Settle();
        EXPECT_TRUE(Visible(MENU_FORM_MAIN)) << c.form;
        EXPECT_FALSE(Visible(c.index)) << c.form;
        EXPECT_TRUE(Visible(MENU_FORM_BACKDROP)) << c.form;
    }
}

TEST_F(MainMenuTest, AFailedLevelShowsTheLoadErrorBoxAndTheMenuAfterIt)
{
    OpenMenu();
    CGUISystem* gui = stack.Gui();
    GodMode = true;
    // No level files in this game folder: the Ninja level fails inside the click.
    stack.Click("MainMenu", "Ninja");
    CGameScreen* first = menu.m_gameScreen;
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(GodMode);
    EXPECT_EQ(GetModule(MODULE_GAME), first);
    EXPECT_EQ(first->m_errorText, "Could not open xml file");
    EXPECT_TRUE(first->m_closeRequested);
    EXPECT_FALSE(Active(&menu));
    EXPECT_TRUE(gui->m_pointerShown);  // the failed load hid the loading screen again
    stack.Settle();
    EXPECT_FALSE(Visible(MENU_FORM_MAIN));
    EXPECT_FALSE(Visible(MENU_FORM_BACKDROP));

    // The next step closes the game, which resumes the menu.
    gui->m_pointerHideDelay = 5.0f;
    gui->m_pointerCountdown = 5.0f;
    first->Exit();
    EXPECT_TRUE(Active(&menu));
    EXPECT_TRUE(stack.FormVisible(gui->GetMessageBoxForm()));
    EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Load error!");
    EXPECT_EQ(stack.LabelText("MsgBox", "Line1"), "Could not open xml file");
    stack.Settle();
    EXPECT_FALSE(Visible(MENU_FORM_MAIN));

    stack.Click("MsgBox", "Ok");
    stack.Settle();
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    EXPECT_TRUE(Visible(MENU_FORM_BACKDROP));
    EXPECT_EQ(GetModule(MODULE_GAME), nullptr);
    EXPECT_EQ(menu.m_gameScreen, first);  // still held until the next game
    EXPECT_EQ(gui->m_pointerHideDelay, 0.0f);
    EXPECT_EQ(gui->m_pointerCountdown, 0.0f);

    // The next game replaces the finished one (the sanitizer build sees a leak otherwise).
    CurrentLevelPath = "Base\\missing-level.xml";
    menu.StartGame();
    ASSERT_NE(menu.m_gameScreen, nullptr);
    EXPECT_EQ(GetModule(MODULE_GAME), menu.m_gameScreen);
    EXPECT_EQ(menu.m_gameScreen->m_errorText, "Could not open xml file");
}

// A new entry shows in the table form at once; the menu's exit stores it,
// and the shutdown's second run of Exit stores the table once more.
TEST_F(MainMenuTest, ANormalReturnShowsTheNewScoresAtOnceAndEveryExitSavesThem)
{
    OpenMenu();
    menu.StartGame();
    CGameScreen* game = menu.m_gameScreen;
    ASSERT_NE(game, nullptr);
    // As if the game ended normally with a new best score, not stored yet.
    game->m_errorText.clear();
    InsertHighScore(0, 654321, "Winner");
    game->Exit();
    stack.Settle();
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
    EXPECT_EQ(stack.LabelText("HighScores", "Name1"), "Winner");
    EXPECT_EQ(stack.LabelText("HighScores", "Score1"), "654321");

    const std::string stored = Win32RegistryPath();
    EXPECT_FALSE(std::filesystem::exists(stored));
    stack.Click("MainMenu", "Exit");
    EXPECT_EQ(menu.m_gameScreen, nullptr);
    EXPECT_TRUE(menu.m_closeRequested);
    menu.Exit();
    EXPECT_EQ(menu.m_loadingScreen, nullptr);
    EXPECT_EQ(GetModule(MODULE_LOADING_SCREEN), nullptr);
    ASSERT_TRUE(std::filesystem::exists(stored));
    // The shutdown runs Exit once more: it finds no loading screen and
    // writes the table again.
    std::filesystem::remove(stored);
    menu.Exit();
    opened = false;
    MainMenuInstance = nullptr;

    ResetHighScores();
    LoadHighScores();
    EXPECT_EQ(HighScores[0], 654321);
    EXPECT_EQ(HighScoreNames[0], "Winner");
    EXPECT_EQ(HighScores[1], 1100);
}

TEST_F(MainMenuTest, TheDefaultPlayerNameComesFromUSERNAME)
{
    const struct {
        const char* value;
        const char* name;
    } cases[] = {{nullptr, "Player 1"}, {"abcdefghijklm", "abcdefghijkl"}, {"Ann", "Ann"}, {"", ""},
                 {"exactlytwelv", "exactlytwelv"}};
    for (const auto& c : cases) {
        EnvironmentValue user("USERNAME", c.value);
        PlayerName = "unchanged";
        OpenMenu();
        EXPECT_EQ(PlayerName, c.name) << (c.value != nullptr ? c.value : "(unset)");
        CloseMenu();
    }
}

TEST_F(MainMenuTest, ALinkOpensItsPageWithTheDesktopOpener)
{
    testsupport::ScratchDirectory tools;
    const std::string record = tools.Path() + "/record.txt";
    const std::string opener =
        tools.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp'\n/bin/mv '" + record +
                                    ".tmp' '" + record + "'\n");
    chmod(opener.c_str(), 0755);
    EnvironmentValue path("PATH", tools.Path().c_str());
    OpenMenu();

    // Without the runtime log to ask about, nothing is started; a box says so.
    {
        testsupport::StartedProgramsWatch started;
        stack.Click("MainMenu", "quibine");
        EXPECT_TRUE(started.WaitUntilEnded(10.0)) << "an opener still runs";
    }
    EXPECT_FALSE(std::ifstream(record).good()) << "the page was opened";
    stack.Settle();
    EXPECT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
    stack.Click("MsgBox", "Ok");
    stack.Settle();

    game.Write("output.html", "<html></html>");
    // The game's own pages are the README shipped with it, opened as a file.
    game.Write("README.md", "# Plindor\n");
    const std::string readme = "file://" + game.Path() + "/README.md";
    const struct {
        const char* button;
        std::string address;
    } cases[] = {{"tolvin", readme}, {"quibine", "https://www.libsdl.org/"}, {"vorla", readme},
                 {"fmod", "https://libsndfile.github.io/libsndfile/"}};
    for (const auto& c : cases) {
        std::remove(record.c_str());
        stack.Click("MainMenu", c.button);
        std::string text;
        for (int i = 0; i < 500 && text.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::stringstream read;
            read << std::ifstream(record).rdbuf();
            text = read.str();
        }
        EXPECT_EQ(text, c.address + "\n") << c.button;
    }
    EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
}

// Without an opener on the system, or without the README, a link says so in
// a message box instead of leaving the player with nothing.
TEST_F(MainMenuTest, ALinkThatCannotOpenSaysWhy)
{
    testsupport::ScratchDirectory emptyPath;
    EnvironmentValue path("PATH", emptyPath.Path().c_str());
    game.Write("output.html", "<html></html>");
    OpenMenu();
    const struct {
        const char* button;
        bool readme;
        const char* line1;
    } cases[] = {{"quibine", true, "No program to open web pages"},
                 {"fmod", false, "No program to open web pages"},
                 {"tolvin", false, "The page README.md is missing."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.readme)
            game.Write("README.md", "# Plindor\n");
        else
            std::remove((game.Path() + "/README.md").c_str());
        stack.Click("MainMenu", c.button);
        stack.Settle();
        EXPECT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Cannot open the page");
        EXPECT_EQ(stack.LabelText("MsgBox", "Line1"), c.line1);
        stack.Click("MsgBox", "Ok");
        stack.Settle();
        EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    }
}

// A page missing beside the game names the folder it belongs in, the one
// the game runs in, on the box's last two lines: whole when it fits, broken
// after a slash when it needs both, and with its start and its last names
// around "..." when it is longer still. Every line fits its label.
TEST_F(MainMenuTest, AMissingPageNamesTheFolderItBelongsIn)
{
    game.Write("output.html", "<html></html>");
    OpenMenu();
    const struct {
        const char* name;
        std::string below;  // the folder the game runs in, below the game's scratch folder
        bool whole;         // the folder is shown whole over the two lines
    } cases[] = {
        {"short", "", true},
        {"two lines", "levels/plindor", true},
        {"longer still",
         "a-rather-long-folder-name/with/several/levels/of/folders/and-then-some-more/and-more/plindor", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.below.empty()) game.MakeFolder(c.below);
        testsupport::CurrentDirectory there(game.Path() + "/" + c.below);
        ASSERT_TRUE(there.Changed());
        const std::string folder = std::filesystem::current_path().string();
        stack.Click("MainMenu", "tolvin");
        stack.Settle();
        ASSERT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        const std::string line4 = stack.LabelText("MsgBox", "Line4");
        const std::string line5 = stack.LabelText("MsgBox", "Line5");
        if (c.whole) {
            EXPECT_EQ(line4 + line5, folder);
            if (!line5.empty()) {
                EXPECT_EQ(line4.back(), '/');
            }
        } else {
            EXPECT_EQ(folder.compare(0, line4.size(), line4), 0) << line4;
            ASSERT_GT(line5.size(), 4u);
            EXPECT_EQ(line5.substr(0, 4), ".../") << line5;
            EXPECT_EQ(folder.substr(folder.size() - (line5.size() - 3)), line5.substr(3));
        }
        for (const char* name : {"Line1", "Line2", "Line3", "Line4", "Line5"}) {
            auto* label = dynamic_cast<CLabel*>(stack.Gui()->GetControl("MsgBox", name));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(CutTextToLabel(*label, label->GetText()), label->GetText()) << name << " is wider than its label";
        }
        stack.Click("MsgBox", "Ok");
        stack.Settle();
    }
}

// The link boxes borrow the one message box and leave it as they found it
// once they are answered: a level that fails to load afterwards shows its
// error on the first line and nothing of the link box on the others.
TEST_F(MainMenuTest, ALinkBoxThenAFailedLevelShowsOneLine)
{
    testsupport::ScratchDirectory emptyPath;
    EnvironmentValue path("PATH", emptyPath.Path().c_str());
    game.Write("output.html", "<html></html>");
    OpenMenu();
    const char* const lines[] = {"Line1", "Line2", "Line3", "Line4", "Line5"};
    std::vector<std::string> asLoaded;
    for (const char* line : lines) asLoaded.push_back(stack.LabelText("MsgBox", line));

    // No README beside the game, and no opener for the web pages.
    for (const char* button : {"tolvin", "quibine"}) {
        SCOPED_TRACE(button);
        std::vector<std::string> before;
        for (const char* line : lines) before.push_back(stack.LabelText("MsgBox", line));
        const std::string title = stack.LabelText("MsgBox", "Title");
        stack.Click("MainMenu", button);
        stack.Settle();
        ASSERT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_NE(stack.LabelText("MsgBox", "Line2"), asLoaded[1]);
        stack.Click("MsgBox", "Ok");
        stack.Settle();
        EXPECT_EQ(stack.LabelText("MsgBox", "Title"), title);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(stack.LabelText("MsgBox", lines[i]), before[i]) << lines[i];

        stack.Click("MainMenu", "Ninja");
        ASSERT_NE(menu.m_gameScreen, nullptr);
        stack.Settle();
        menu.m_gameScreen->Exit();
        ASSERT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Load error!");
        EXPECT_EQ(stack.LabelText("MsgBox", "Line1"), "Could not open xml file");
        for (size_t i = 1; i < asLoaded.size(); ++i)
            EXPECT_EQ(stack.LabelText("MsgBox", lines[i]), asLoaded[i]) << lines[i];
        stack.Click("MsgBox", "Ok");
        stack.Settle();
        ASSERT_TRUE(Visible(MENU_FORM_MAIN));
    }
}

// The game screen's module file, which the menu's games open: four forms by
// position with the controls the game screen wires up.
TEST_F(MainMenuTest, TheGameScreenDataListsItsFourFormsWithTheirControls)
{
    CGameModule module;
    module.SetResourceFile("Base\\Game\\GameResources.xml");
    module.Open(MODULE_GAME);
    ASSERT_EQ(module.m_forms.size(), 4u);
    const char* names[] = {"GameOver", "EnterName", "Paused", "Confirm"};
    for (size_t i = 0; i < 4; ++i) {
        CForm* form = stack.Gui()->GetForm(module.m_forms[i].index);
        ASSERT_NE(form, nullptr) << names[i];
        EXPECT_EQ(form->GetName(), names[i]);
    }
    const std::pair<const char*, const char*> buttons[] = {
        {"GameOver", "Continue"}, {"EnterName", "OK"}, {"Paused", "Resume"},
        {"Paused", "Quit"},       {"Confirm", "Yes"},  {"Confirm", "No"}};
    for (const auto& b : buttons)
        EXPECT_NE(dynamic_cast<CButton*>(stack.Gui()->GetControl(b.first, b.second)), nullptr) << b.second;
    EXPECT_NE(dynamic_cast<CEditLine*>(stack.Gui()->GetControl("EnterName", "Input")), nullptr);
    // A 13-character name fits the edit line.
    ASSERT_TRUE(SetEditLineText("EnterName", "Input", "abcdefghijklm"));
    std::string name;
    ASSERT_TRUE(GetEditLineText("EnterName", "Input", name));
    EXPECT_EQ(name, "abcdefghijklm");
    module.Exit();
}

// The built-in level from the Ninja button, with the game's own data in the
// game folder: the level loads inside the click behind the loading screen.
TEST_F(MainMenuTest, NinjaStartsTheBuiltInLevelBehindTheLoadingScreen)
{
    const std::error_code error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    OpenMenu();
    stack.Click("MainMenu", "Ninja");
    ASSERT_NE(menu.m_gameScreen, nullptr);
    EXPECT_EQ(menu.m_gameScreen->m_errorText, "");
    EXPECT_FALSE(menu.m_gameScreen->m_closeRequested);
    EXPECT_TRUE(Active(menu.m_gameScreen));
    EXPECT_FALSE(Active(&menu));
    EXPECT_EQ(menu.m_loadingScreen->m_progress, 100);
    EXPECT_TRUE(stack.Gui()->m_pointerShown);
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(menu.m_loadingScreen->m_forms[0]));
    EXPECT_FALSE(Visible(MENU_FORM_MAIN));

    // Quitting the game brings the menu back without a box.
    menu.m_gameScreen->Exit();
    stack.Settle();
    EXPECT_TRUE(Active(&menu));
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
}

// A name entered after a game is in the registry at once, before the menu
// exits (the program may be killed before it does); without a menu (direct
// play) nothing is written.
TEST_F(MainMenuTest, ANameEnteredIsStoredAtOnce)
{
    const std::error_code error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    OpenMenu();
    for (bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "with the menu" : "direct play");
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        CGameScreen* screen = AtNameEntry(950, 2, "Quick");
        ASSERT_NE(screen, nullptr);
        if (!withMenu)
            MainMenuInstance = nullptr;
        stack.Click("EnterName", "OK");
        MainMenuInstance = &menu;
        EXPECT_EQ(HighScoreNames[2], "Quick");

        ResetHighScores();
        LoadHighScores();
        EXPECT_EQ(HighScores[2], withMenu ? 950 : 900);
        EXPECT_EQ(HighScoreNames[2], withMenu ? "Quick" : "tolvin");
        EXPECT_EQ(HighScores[3], withMenu ? 900 : 800);
        screen->Exit();
        stack.Settle();
    }
}

// A name entered while its store cannot be written: the player is told at
// once, over the game, in the message box, with the folder and the reason;
// the entry is in the table in memory and the game waits for the box. Its
// Ok closes the game, the menu lists the entry, and the exit stores it once
// the store can be written again.
TEST_F(MainMenuTest, ANameThatCannotBeStoredIsToldInABoxAndTheMenuComesAfterIt)
{
    const std::error_code error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    OpenMenu();
    ResetHighScores();
    ASSERT_TRUE(WriteHighScoreTable());
    CGameScreen* screen = AtNameEntry(950, 2, "Quick");
    ASSERT_NE(screen, nullptr);

    const auto StoreBytes = [] {
        std::ifstream in(Win32RegistryPath(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    const std::string before = StoreBytes();
    // A plain file where the settings folder would be.
    const std::string blocked = registry.Path() + "/blocked";
    std::ofstream(blocked) << "not a folder";
    {
        EnvironmentValue config("XDG_CONFIG_HOME", blocked.c_str());
        stack.Click("EnterName", "OK");
        stack.Settle();
        EXPECT_EQ(HighScoreNames[2], "Quick");
        EXPECT_FALSE(stack.FormVisible(screen->Form(GAME_FORM_ENTER_NAME)));
        ASSERT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Score not saved!");
        EXPECT_EQ(stack.LabelText("MsgBox", "Line1"), "Your score could not be saved.");
        // The folder, broken after a slash where it does not fit one line.
        std::string folder = stack.LabelText("MsgBox", "Line2");
        std::string next = stack.LabelText("MsgBox", "Line3");
        if (next.rfind("Reason: ", 0) != 0)
            folder += next;
        else
            next.clear();
        EXPECT_EQ(folder, "Folder: " + blocked + "/Plindor");
        EXPECT_EQ(stack.LabelText("MsgBox", next.empty() ? "Line3" : "Line4"), "Reason: Not a directory");
        EXPECT_EQ(stack.LabelText("MsgBox", next.empty() ? "Line4" : "Line5"), "The game tries again when you exit.");
        EXPECT_FALSE(screen->m_closeRequested) << "the game went on before the box was read";

        stack.Click("MsgBox", "Ok");
        EXPECT_TRUE(screen->m_closeRequested);
        screen->Exit();
        stack.Settle();
        EXPECT_TRUE(Visible(MENU_FORM_MAIN));
        EXPECT_EQ(stack.LabelText("HighScores", "Name3"), "Quick");
    }
    EXPECT_EQ(StoreBytes(), before) << "the store changed although it could not be written";

    // The exit stores it, now that the store can be written.
    CloseMenu();
    ResetHighScores();
    LoadHighScores();
    EXPECT_EQ(HighScores[2], 950);
    EXPECT_EQ(HighScoreNames[2], "Quick");
}

// The score box belongs to its game. Escape still pauses the game under it
// (a game that is over can be paused), and Quit and Yes end the game: the
// box goes with it, unanswered, and gives back its lines. The next game
// plays without it, and a press where its Ok was reaches no one (the old
// box's answer once called the deleted game).
TEST_F(MainMenuTest, TheScoreBoxGoesAwayWithItsGame)
{
    const std::error_code error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    OpenMenu();
    ResetHighScores();
    ASSERT_TRUE(WriteHighScoreTable());
    const std::vector<std::string> asLoaded = BoxLines();
    const std::string title = stack.LabelText("MsgBox", "Title");
    CGameScreen* first = AtScoreNotSavedBox();
    ASSERT_NE(first, nullptr);

    DispatchWindowMessage(nullptr, WM_CHAR, 27, 0);
    stack.Settle();
    EXPECT_TRUE(first->m_paused);
    ASSERT_TRUE(stack.FormVisible(first->Form(GAME_FORM_PAUSED)));
    stack.Click("Paused", "Quit");
    stack.Settle();
    stack.Click("Confirm", "Yes");
    ASSERT_TRUE(first->m_closeRequested);
    first->Exit();
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm())) << "the box outlived its game";
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
    EXPECT_TRUE(stack.Gui()->IsModal(menu.m_forms[MENU_FORM_MAIN].index));
    EXPECT_EQ(stack.LabelText("MsgBox", "Title"), title);
    EXPECT_EQ(BoxLines(), asLoaded);

    // The first game is deleted when the next one starts, and its memory
    // may well hold the next: the two are told apart by what they hold.
    // The first ended with its score in place 2; the next starts with none.
    ASSERT_EQ(first->m_score, 950);
    ASSERT_EQ(first->m_highScorePosition, 2);
    stack.Click("MainMenu", "Robot");
    first = nullptr;
    CGameScreen* second = menu.m_gameScreen;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_score, 0);
    EXPECT_EQ(second->m_highScorePosition, -1);
    ASSERT_EQ(second->m_errorText, "");
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
    stack.Click("MsgBox", "Ok");
    EXPECT_FALSE(second->m_closeRequested);
    EXPECT_TRUE(Active(second));
    second->Exit();
    stack.Settle();
    EXPECT_TRUE(Visible(MENU_FORM_MAIN));
}

// The score box writes all five lines and gives them back, whether it is
// answered or goes with its game: a level that fails to load afterwards
// shows its error on the first line and the box's own texts on the others.
TEST_F(MainMenuTest, AScoreBoxThenAFailedLevelShowsOneLine)
{
    const std::error_code error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    OpenMenu();
    const std::vector<std::string> asLoaded = BoxLines();
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "gone with its game");
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        CGameScreen* screen = AtScoreNotSavedBox();
        ASSERT_NE(screen, nullptr);
        EXPECT_NE(BoxLines()[4], asLoaded[4]);
        if (answered) {
            stack.Click("MsgBox", "Ok");
            EXPECT_TRUE(screen->m_closeRequested);
        }
        screen->Exit();
        stack.Settle();
        ASSERT_TRUE(Visible(MENU_FORM_MAIN));

        CurrentLevelPath = "Base\\missing-level.xml";
        menu.StartGame();
        ASSERT_NE(menu.m_gameScreen, nullptr);
        menu.m_gameScreen->Exit();
        stack.Settle();
        ASSERT_TRUE(stack.FormVisible(stack.Gui()->GetMessageBoxForm()));
        EXPECT_EQ(stack.LabelText("MsgBox", "Title"), "Load error!");
        std::vector<std::string> expected = asLoaded;
        expected[0] = "Could not open xml file";
        EXPECT_EQ(BoxLines(), expected);
        stack.Click("MsgBox", "Ok");
        stack.Settle();
        ASSERT_TRUE(Visible(MENU_FORM_MAIN));
    }
}

}  // namespace
