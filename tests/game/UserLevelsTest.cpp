// User-made levels: the scan of "Mods\" as a table of folder layouts in a
// scratch current directory, the About fields, the browser's wrap-around,
// and the browser form driven through the real GUI.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Log.h"

#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "game/UserLevels.h"
#include "MenuTestSupport.h"

namespace {

std::string About(const std::string& title, const std::string& more = "")
{
    return "<?xml version=\"1.0\" ?>\n<About title=\"" + title + "\" " + more + "/>\n";
}

std::vector<std::string> Titles(const std::vector<ModInfo>& mods)
{
    std::vector<std::string> titles;
    for (const ModInfo& mod : mods) titles.push_back(mod.title);
    return titles;
}

struct ScanCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    std::vector<std::string> folders;
    std::vector<std::string> titles;
};

TEST(UserLevelScan, FindsEveryFolderWithAnAboutElementInListingOrder)
{
    const std::vector<ScanCase> cases = {
        {"no Mods folder", {}, {}, {}},
        {"empty Mods folder", {}, {"Mods"}, {}},
        {"three levels", {{"Mods/Cave/About.xml", About("Cave")}, {"Mods/alpine/About.xml", About("Alpine")},
                          {"Mods/Beach/About.xml", About("Beach")}}, {}, {"Alpine", "Beach", "Cave"}},
        {"folders without a usable About file are skipped",
         {{"Mods/Good/About.xml", About("Good")},
          {"Mods/NoRoot/About.xml", "<?xml version=\"1.0\" ?>\n<Level title=\"x\"/>\n"},
          {"Mods/Broken/About.xml", "<About title=\"unterminated\""},
          {"Mods/readme.txt", "a file directly under Mods is no entry"}},
         {"Mods/Empty"}, {"Good"}},
        {"About files reached through . and ..",
         {{"Mods/About.xml", About("Through dot")}, {"About.xml", About("Through dotdot")},
          {"Mods/Zed/About.xml", About("Zed")}}, {}, {"Through dot", "Through dotdot", "Zed"}},
        {"an About element that is not the first top-level element still counts",
         {{"Mods/Late/About.xml", "<?xml version=\"1.0\" ?>\n<!-- notes -->\n<About title=\"Late\"/>\n"}}, {},
         {"Late"}},
    };
    for (const ScanCase& c : cases) {
        menutest::TempFolder game;
        for (const auto& file : c.files) game.Write(file.first, file.second);
        for (const std::string& folder : c.folders) game.MakeFolder(folder);
        menutest::CurrentDirectory inside(game.Path());
        ASSERT_TRUE(inside.Changed());
        EXPECT_EQ(Titles(FindUserLevels()), c.titles) << c.name;
    }
}

TEST(UserLevelScan, ReadsTheSixAttributesAsWrittenAndLeavesMissingOnesEmpty)
{
    menutest::TempFolder game;
    game.Write("Mods/Full/About.xml",
               About("Full Level", "file=\"Mods\\Full\\level.xml\" icon=\"Mods\\Full\\icon.png\" graphics=\"Ann\" "
                                   "music=\"Bob\" url=\"www.example.org/full\" extra=\"ignored\""));
    game.Write("Mods/Bare/About.xml", "<?xml version=\"1.0\" ?>\n<About/>\n");
    menutest::CurrentDirectory inside(game.Path());
    const std::vector<ModInfo> mods = FindUserLevels();
    ASSERT_EQ(mods.size(), 2u);
    const ModInfo& bare = mods[0];
    EXPECT_EQ(bare.title + bare.file + bare.icon + bare.graphics + bare.music + bare.url, "");
    const ModInfo& full = mods[1];
    EXPECT_EQ(full.title, "Full Level");
    EXPECT_EQ(full.file, "Mods\\Full\\level.xml");
    EXPECT_EQ(full.icon, "Mods\\Full\\icon.png");
    EXPECT_EQ(full.graphics, "Ann");
    EXPECT_EQ(full.music, "Bob");
    EXPECT_EQ(full.url, "www.example.org/full");
}

TEST(UserLevelScan, HostileAboutFilesNeitherCrashTheScanNorLeaveTheGameFolder)
{
    // Nested 50,000 deep, an About file overflowed the parser's stack at
    // every start; names that climb out of the game folder were played and
    // shown from outside it; markup in a name became markup in the log page.
    std::string deep = "<?xml version=\"1.0\" ?>\n<About title=\"Deep\">";
    for (int i = 0; i < 50000; ++i) deep += "<a>";
    menutest::TempFolder root;
    root.Write("game/Mods/Deep/About.xml", deep);
    root.Write("game/Mods/Escape/About.xml",
               About("Escape", "file=\"..\\outside\\level.xml\" icon=\"/etc/&lt;b&gt;icon.png\""));
    root.Write("game/Mods/Good/About.xml", About("Good", "file=\"Mods\\Good\\level.xml\""));
    root.Write("outside/level.xml", "<PAK/>");
    menutest::CurrentDirectory inside(root.Path() + "/game");
    ASSERT_TRUE(inside.Changed());

    const std::string page = root.Path() + "/output.html";
    CreateLogFile(page.c_str());
    const std::vector<ModInfo> mods = FindUserLevels();
    CloseRuntimeLog();

    EXPECT_EQ(Titles(mods), (std::vector<std::string>{"Escape", "Good"}));
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].file, "level.xml");
    EXPECT_EQ(mods[0].icon, "<b>icon.png");
    EXPECT_EQ(mods[1].file, "Mods\\Good\\level.xml");

    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Mods\\Deep\\About.xml is nested deeper than 256 levels"), std::string::npos);
    EXPECT_NE(html.find("Refused a path that leaves the game folder: ..\\outside\\level.xml "
                        "(in Mods\\Escape\\About.xml)"),
              std::string::npos);
    EXPECT_NE(html.find("/etc/&lt;b&gt;icon.png"), std::string::npos);
    EXPECT_EQ(html.find("<b>icon"), std::string::npos);
}

TEST(UserLevelBrowser, NextAndPreviousWrapAtBothEnds)
{
    const struct {
        int current, count, next, previous;
    } cases[] = {{0, 3, 1, 2}, {1, 3, 2, 0}, {2, 3, 0, 1}, {0, 1, 0, 0}, {-1, 0, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(NextModIndex(c.current, c.count), c.next) << c.current << " of " << c.count;
        EXPECT_EQ(PreviousModIndex(c.current, c.count), c.previous) << c.current << " of " << c.count;
    }
}

// The menu opened in a game folder with user levels, over the real GUI.
class UserLevelMenu : public ::testing::Test {
protected:
    void Open(const std::vector<std::string>& titles)
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        for (const std::string& title : titles)
            game.Write("Mods/" + title + "/About.xml",
                       About(title, "file=\"Mods\\" + title + "\\level.xml\" graphics=\"G " + title + "\""));
        inside = std::make_unique<menutest::CurrentDirectory>(game.Path());
        menu.SetResourceFile(MAIN_MENU_RESOURCES);
        MainMenuInstance = &menu;
        SetModule(MODULE_MAIN_MENU, &menu);
        AppendActiveModule(&menu);
        menu.Open(MODULE_MAIN_MENU);
        stack.Settle();
    }
    void TearDown() override
    {
        if (!stack.Ready()) return;
        menu.Exit();
        delete menu.m_gameScreen;
        menu.m_gameScreen = nullptr;
        MainMenuInstance = nullptr;
        inside.reset();
    }
    std::string Position() { return stack.LabelText("Mod", "Label"); }
    int State(const char* form, const char* name) { return stack.Gui()->GetControl(form, name)->GetState(); }

    menutest::ScratchRegistry registry;
    menutest::TempFolder game;
    std::unique_ptr<menutest::CurrentDirectory> inside;
    menutest::GuiStack stack;
    CMainMenuScreen menu;
};

TEST_F(UserLevelMenu, ThreeLevelsBrowseWithWrapAround)
{
    Open({"Aa", "Bb", "Cc"});
    ASSERT_EQ(menu.m_mods.size(), 3u);
    EXPECT_EQ(menu.m_currentMod, 0);
    EXPECT_NE(State("MainMenu", "Mod"), STATE_DISABLED);

    stack.Click("MainMenu", "Mod");
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN]));
    EXPECT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MOD]));
    EXPECT_EQ(Position(), "1 of 3");
    EXPECT_EQ(stack.LabelText("Mod", "Title"), "Aa");
    EXPECT_EQ(stack.LabelText("Mod", "Graphics"), "G Aa");

    stack.Click("Mod", "Prev");
    EXPECT_EQ(Position(), "3 of 3");
    EXPECT_EQ(stack.LabelText("Mod", "Title"), "Cc");
    stack.Click("Mod", "Next");
    EXPECT_EQ(Position(), "1 of 3");
    stack.Click("Mod", "Next");
    EXPECT_EQ(Position(), "2 of 3");

    // Back keeps the position for the next visit.
    stack.Click("Mod", "Cancel");
    stack.Settle();
    EXPECT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN]));
    EXPECT_FALSE(stack.FormVisible(menu.m_forms[MENU_FORM_MOD]));
    EXPECT_EQ(menu.m_currentMod, 1);
}

TEST_F(UserLevelMenu, ASingleLevelKeepsShowingOneOfOne)
{
    Open({"Solo"});
    stack.Click("MainMenu", "Mod");
    stack.Settle();
    EXPECT_NE(State("Mod", "Next"), STATE_DISABLED);
    EXPECT_NE(State("Mod", "Prev"), STATE_DISABLED);
    EXPECT_NE(State("Mod", "Play"), STATE_DISABLED);
    stack.Click("Mod", "Next");
    EXPECT_EQ(Position(), "1 of 1");
    stack.Click("Mod", "Prev");
    EXPECT_EQ(Position(), "1 of 1");
}

TEST_F(UserLevelMenu, NoLevelsDisableTheMenuButton)
{
    Open({});
    EXPECT_TRUE(menu.m_mods.empty());
    EXPECT_EQ(menu.m_currentMod, -1);
    EXPECT_EQ(State("MainMenu", "Mod"), STATE_DISABLED);
    // An empty browser page leaves Play, Next and Prev off.
    menu.ShowModPage();
    EXPECT_EQ(State("Mod", "Play"), STATE_DISABLED);
    EXPECT_EQ(State("Mod", "Next"), STATE_DISABLED);
}

TEST_F(UserLevelMenu, PlayStartsTheShownLevelAndItsLoadErrorComesBack)
{
    Open({"One", "Two"});
    stack.Click("MainMenu", "Mod");
    stack.Settle();
    stack.Click("Mod", "Next");
    stack.Click("Mod", "Play");
    ASSERT_NE(menu.m_gameScreen, nullptr);
    // The level file does not exist: the load fails inside the click.
    EXPECT_EQ(menu.m_gameScreen->m_errorText, "Could not open xml file");
    EXPECT_TRUE(menu.m_gameScreen->m_closeRequested);
}

}  // namespace
