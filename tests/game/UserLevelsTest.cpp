// User-made levels: the scan of "Mods\" as a table of folder layouts in a
// scratch current directory, the About fields, the browser's wrap-around,
// and the browser form driven through the real GUI.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainLoop.h"
#include "engine/Log.h"
#include "game/GameScreen.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "game/UserLevels.h"
#include "gui/Image.h"
#include "gui/controls/PictureBox.h"
#include "MenuTestSupport.h"
#include "render/Font.h"
#include "render/TextureManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OldTextCut.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/StbImageWrite.h"

namespace {

// Builds the text of an About.xml file. The title and the extra attributes go in exactly as given,
// with no escaping, so `more` must already be written as quoted attributes. For example,
// About("Cave") gives `<About title="Cave" />` after the XML declaration; the space before "/>" is
// left in when `more` is empty.
std::string About(const std::string& title, const std::string& more = "")
{
    return "<?xml version=\"1.0\" ?>\n<About title=\"" + title + "\" " + more + "/>\n";
}

// What the browser showed before its cut became linear: the label's text
// cut by the old cut, kept as the reference.
std::string ReferenceFit(const CLabel& label, const std::string& text)
{
    // The label's normal-state image carries the font, scale and box used for the cut. If there is
    // no image, no text description or no font, there is nothing to measure against, so the text
    // comes back uncut.
    const CImage* image = label.GetImage(STATE_NORMAL, 0);
    const ImageTextDesc* desc = image != nullptr ? image->GetTextDesc() : nullptr;
    if (desc == nullptr || desc->font == nullptr)
        return text;
    // A scale of zero is read as unscaled (1.0). The width available is the box's right minus
    // left, the same measure the browser test checks against.
    const float scale = desc->scale != 0.0f ? desc->scale : 1.0f;
    return testsupport::OldTextCut(*desc->font, text, scale, desc->right - desc->left);
}

// Keeps the titles in the scan's order, so each case compares the whole ordered list and not just
// its members.
std::vector<std::string> Titles(const std::vector<ModInfo>& mods)
{
    std::vector<std::string> titles;
    for (const ModInfo& mod : mods) titles.push_back(mod.title);
    return titles;
}

// One folder layout for the scan table. Each layout has its files (path and contents), empty
// folders to create, the expected titles in order, and optional symlinks.
struct ScanCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path, contents
    std::vector<std::string> folders;
    std::vector<std::string> titles;
    // Links in the game folder (path) to folders beside it (name), where
    // "<name>/..." files of `files` are written.
    std::vector<std::pair<std::string, std::string>> links = {};
};

TEST(UserLevelScan, FindsEveryFolderWithAnAboutElementInListingOrder)
{
    // The "three levels" case expects Alpine before Beach and Cave even though its folder is the
    // lowercase "alpine", so the order it asks for is not plain byte order of the names. The "."
    // and ".." case expects About files found through Mods itself and through the game folder.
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
        {"a folder linked in from elsewhere counts like any other",
         {{"work/Castle/About.xml", About("Castle")}, {"Mods/Cave/About.xml", About("Cave")}}, {},
         {"Castle", "Cave"}, {{"game/Mods/Castle", "work/Castle"}}},
        {"a linked Mods folder", {{"work/Mods/Cave/About.xml", About("Cave")}}, {}, {"Cave"},
         {{"game/Mods", "work/Mods"}}},
    };
    // Each case gets its own scratch root, so no files carry over from one case to the next.
    for (const ScanCase& c : cases) {
        testsupport::ScratchDirectory root;
        // Cases with links need a folder beside the game folder for their targets, so the game
        // folder becomes "game/" inside the root. Otherwise the root itself is the game folder.
        const std::string prefix = c.links.empty() ? "" : "game/";
        for (const auto& file : c.files)
            root.Write(file.first.rfind("work/", 0) == 0 ? file.first : prefix + file.first, file.second);
        for (const std::string& folder : c.folders) root.MakeFolder(prefix + folder);
        // game/ must exist before a link is created inside it. In "a linked Mods folder" no file
        // is written under game/, so nothing else would create it.
        if (!c.links.empty()) root.MakeFolder("game");
        // Arguments are target first, then link: the link at link.first points to link.second.
        for (const auto& link : c.links)
            std::filesystem::create_directory_symlink(root.Path() + "/" + link.second, root.Path() + "/" + link.first);
        // The scan reads "Mods" relative to the current directory, so the test moves into the game
        // folder before scanning.
        testsupport::CurrentDirectory inside(root.Path() + "/" + prefix);
        // Stops if the directory change failed, so the scan never runs against whatever directory
        // the test runner is in.
        ASSERT_TRUE(inside.Changed());
        // The loop has no SCOPED_TRACE, so the case name is streamed into the failure message
        // instead.
        EXPECT_EQ(Titles(FindUserLevels()), c.titles) << c.name;
    }
}

TEST(UserLevelScan, ReadsTheSixAttributesAsWrittenAndLeavesMissingOnesEmpty)
{
    testsupport::ScratchDirectory game;
    game.Write("Mods/Full/About.xml",
               About("Full Level", "file=\"Mods\\Full\\level.xml\" icon=\"Mods\\Full\\icon.png\" graphics=\"Ann\" "
                                   "music=\"Bob\" url=\"www.example.org/full\" extra=\"ignored\""));
    // An About element with no attributes at all. It must still count as an entry, with every
    // field empty.
    game.Write("Mods/Bare/About.xml", "<?xml version=\"1.0\" ?>\n<About/>\n");
    testsupport::CurrentDirectory inside(game.Path());
    const std::vector<ModInfo> mods = FindUserLevels();
    ASSERT_EQ(mods.size(), 2u);
    // Bare is listed before Full, so it is at index 0.
    const ModInfo& bare = mods[0];
    // Concatenating all six fields and comparing with "" checks in one expectation that each field
    // is empty.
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
    // Fifty thousand unclosed `<a>` elements, with no end tag for About either. The expected
    // result is that Deep is left out of the titles and a depth message is logged.
    for (int i = 0; i < 50000; ++i) deep += "<a>";
    testsupport::ScratchDirectory root;
    root.Write("game/Mods/Deep/About.xml", deep);
    // The file path climbs out of the game folder, and the icon is an absolute path holding an
    // escaped tag. The expectations below show both being cut down to their last component.
    root.Write("game/Mods/Escape/About.xml",
               About("Escape", "file=\"..\\outside\\level.xml\" icon=\"/etc/&lt;b&gt;icon.png\""));
    root.Write("game/Mods/Good/About.xml", About("Good", "file=\"Mods\\Good\\level.xml\""));
    // The target outside the game folder really exists, so the refusal cannot come from a missing
    // file.
    root.Write("outside/level.xml", "<PAK/>");
    testsupport::CurrentDirectory inside(root.Path() + "/game");
    ASSERT_TRUE(inside.Changed());

    // The log is an HTML page. It is opened before the scan and closed after it, so the page is
    // complete when it is read back.
    const std::string page = root.Path() + "/output.html";
    CreateLogFile(page.c_str());
    const std::vector<ModInfo> mods = FindUserLevels();
    CloseRuntimeLog();

    // Escape is still listed. Only its paths are reduced, while Deep is dropped.
    EXPECT_EQ(Titles(mods), (std::vector<std::string>{"Escape", "Good"}));
    // Checked before mods[0] and mods[1] are indexed.
    ASSERT_EQ(mods.size(), 2u);
    // "..\outside\level.xml" keeps only "level.xml".
    EXPECT_EQ(mods[0].file, "level.xml");
    // The XML parser decoded `&lt;b&gt;` into "<b>", and the "/etc/" part was removed.
    EXPECT_EQ(mods[0].icon, "<b>icon.png");
    EXPECT_EQ(mods[1].file, "Mods\\Good\\level.xml");

    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The message names the About file by its path relative to the game folder, with backslashes.
    EXPECT_NE(html.find("Mods\\Deep\\About.xml is nested deeper than 256 levels"), std::string::npos);
    EXPECT_NE(html.find("Refused a path that leaves the game folder: ..\\outside\\level.xml "
                        "(in Mods\\Escape\\About.xml)"),
              std::string::npos);
    // The decoded "<b>" must show up in the page escaped again, and never as a raw tag that the
    // page would render.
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
    // Writes one About file per title. Each points at a Mods\<title>\level.xml that is never
    // written and has graphics "G <title>", so Play always reaches a load error.
    void Open(const std::vector<std::string>& titles)
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        for (const std::string& title : titles)
            game.Write("Mods/" + title + "/About.xml",
                       About(title, "file=\"Mods\\" + title + "\\level.xml\" graphics=\"G " + title + "\""));
        // The directory change comes before the menu opens, because the menu's scan reads Mods
        // from the current directory. m_mods is already filled right after Open.
        inside = std::make_unique<testsupport::CurrentDirectory>(game.Path());
        menutest::OpenMainMenu(menu);
        stack.Settle();
    }
    // Without a device, Open skipped and the menu never opened, so there is nothing to undo.
    // Otherwise the menu exits, the game screen it leaves behind is freed, and the global instance
    // pointer is cleared so the next test does not see this menu. The directory change is undone
    // last.
    void TearDown() override
    {
        if (!stack.Ready()) return;
        menu.Exit();
        delete menu.m_gameScreen;
        menu.m_gameScreen = nullptr;
        MainMenuInstance = nullptr;
        inside.reset();
    }
    // Reads the browser's position label, one-based, such as "2 of 3".
    std::string Position() { return stack.LabelText("Mod", "Label"); }
    // The control is not checked for null, so the form and control names must exist in the GUI.
    int State(const char* form, const char* name) { return stack.Gui()->GetControl(form, name)->GetState(); }

    // Members are destroyed in reverse order, so the menu goes before the GUI stack, and the
    // scratch registry outlives both.
    testsupport::ScratchRegistry registry;
    testsupport::ScratchDirectory game;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    // The GUI stack is built at construction, before Open writes any level.
    testsupport::GuiStack stack{menutest::GameGui()};
    CMainMenuScreen menu;
};

TEST_F(UserLevelMenu, ThreeLevelsBrowseWithWrapAround)
{
    Open({"Aa", "Bb", "Cc"});
    ASSERT_EQ(menu.m_mods.size(), 3u);
    EXPECT_EQ(menu.m_currentMod, 0);
    // Three levels found, so the main menu's button is enabled.
    EXPECT_NE(State("MainMenu", "Mod"), STATE_DISABLED);

    stack.Click("MainMenu", "Mod");
    stack.Settle();
    EXPECT_FALSE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN]));
    EXPECT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MOD]));
    // Position is one-based while m_currentMod is zero-based: index 0 is shown as "1 of 3".
    EXPECT_EQ(Position(), "1 of 3");
    EXPECT_EQ(stack.LabelText("Mod", "Title"), "Aa");
    EXPECT_EQ(stack.LabelText("Mod", "Graphics"), "G Aa");

    // Prev from the first level wraps to the last one.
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
    // "2 of 3" on screen is index 1; Cancel leaves it unchanged.
    EXPECT_EQ(menu.m_currentMod, 1);
}

TEST_F(UserLevelMenu, ASingleLevelKeepsShowingOneOfOne)
{
    Open({"Solo"});
    stack.Click("MainMenu", "Mod");
    stack.Settle();
    // With one level, the buttons stay enabled and wrap to the same level, as in the {0, 1, 0, 0}
    // row.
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
    // -1 is the no-level index, matching the {-1, 0, -1, -1} row.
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
    // Moves to "Two", so Play must load the shown level rather than the first one.
    stack.Click("Mod", "Next");
    // Capture starts before the click, so it records the messages of the load that Play runs.
    testsupport::LogCapture log;
    stack.Click("Mod", "Play");
    ASSERT_NE(menu.m_gameScreen, nullptr);
    // The level file does not exist: the load fails inside the click, and
    // its one line in the log is the box's text.
    EXPECT_EQ(menu.m_gameScreen->m_errorText, "Could not open xml file");
    const std::vector<std::string>& messages = log.Messages();
    // The load error must appear as its own message in the log.
    const auto failure = std::find(messages.begin(), messages.end(), "Could not open xml file");
    ASSERT_NE(failure, messages.end()) << ::testing::PrintToString(messages);
    // The failure line must be followed by a separate message holding only a newline.
    ASSERT_NE(failure + 1, messages.end());
    EXPECT_EQ(failure[1], "\n");
    // No logged message may name the level file's path.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("level.xml"), std::string::npos) << message;
    // The failed screen has already asked to close, which is what sends control back to the menu.
    EXPECT_TRUE(menu.m_gameScreen->m_closeRequested);
}

// The main menu's "User levels" button over whole games: a real level is
// played for a few seconds and left, a level that fails to load comes back
// with its box, and a sub-form returns; after each the button is on exactly
// when the scan found a level.
TEST(UserLevelButton, FollowsTheScanAfterEveryReturnToTheMenu)
{
    struct Case {
        const char* name;
        // The button must be enabled exactly when this is true.
        bool userLevel;  // a Mods folder with one level that plays the Robot level
    };
    for (const Case& c : {Case{"no Mods folder", false}, Case{"one user level", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchRegistry registry;
        testsupport::ScratchDirectory game;
        // Links the game's data into the scratch folder, so Base\Robot.xml and the Ninja level can
        // load there.
        const std::error_code error = menutest::LinkGameData(game.Path());
        ASSERT_FALSE(error) << error.message();
        if (c.userLevel) game.Write("Mods/Gears/About.xml", About("Gears", "file=\"Base\\Robot.xml\""));
        testsupport::CurrentDirectory inside(game.Path());
        ASSERT_TRUE(inside.Changed());
        testsupport::GuiStack stack{menutest::GameGui()};
        // Skipping here ends the whole test, including any remaining case.
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        CMainMenuScreen menu;
        menutest::OpenMainMenu(menu);
        stack.Settle();
        CControl* button = stack.Gui()->GetControl("MainMenu", "Mod");
        ASSERT_NE(button, nullptr);
        // Checked at each return to the menu; `when` names the point that failed.
        const auto expectButton = [&](const char* when) {
            EXPECT_EQ(button->GetState() != STATE_DISABLED, c.userLevel) << when;
        };
        expectButton("at start");

        // A whole game: started from the menu, played, left.
        if (c.userLevel) {
            stack.Click("MainMenu", "Mod");
            stack.Settle();
            stack.Click("Mod", "Play");
        } else {
            stack.Click("MainMenu", "Ninja");
        }
        ASSERT_NE(menu.m_gameScreen, nullptr);
        ASSERT_EQ(menu.m_gameScreen->m_errorText, "");
        // 150 updates of 0.02 s each is three seconds of game time.
        for (int step = 0; step < 150; ++step) UpdateModules(0.02f);
        // The close flag is set directly. The next update lets the screen act on it and hand back
        // to the menu.
        menu.m_gameScreen->m_closeRequested = true;
        UpdateModules(0.02f);
        stack.Settle();
        ASSERT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN]));
        expectButton("after a game");

        // A level that fails to load comes back through its box.
        CurrentLevelPath = "Base\\missing-level.xml";
        // Base\missing-level.xml does not exist, so the load fails and the error text is filled
        // inside StartGame.
        menu.StartGame();
        ASSERT_FALSE(menu.m_gameScreen->m_errorText.empty());
        // One update and a settle bring up the message box, and its Ok takes the menu back.
        UpdateModules(0.02f);
        stack.Settle();
        stack.Click("MsgBox", "Ok");
        stack.Settle();
        ASSERT_TRUE(stack.FormVisible(menu.m_forms[MENU_FORM_MAIN]));
        expectButton("after a failed load");

        // A plain sub-form round trip, checking that the button survives it too.
        stack.Click("MainMenu", "Help");
        stack.Settle();
        stack.Click("Help", "OK");
        stack.Settle();
        expectButton("after the help page");

        // The same cleanup as the fixture's TearDown, which this test does not use.
        menu.Exit();
        delete menu.m_gameScreen;
        menu.m_gameScreen = nullptr;
        MainMenuInstance = nullptr;
    }
}

// What the browser shows stays inside its dialog: a title or an address too
// long for its label is cut with "...", exactly where the cut that measured
// every start again put it. A level's icon is drawn whole in the
// picture box; a level without one gives the box an empty name, which shows
// the texture manager's stand-in (slot 0).
TEST_F(UserLevelMenu, LongTextsAreCutToTheirLabelsAndTheIconFillsThePicture)
{
    // The title grows by " and on" until it is at least 4000 characters long, far wider than any
    // label.
    std::string longTitle = "A user level whose title goes on and on and never seems to end at all";
    while (longTitle.size() < 4000) longTitle += " and on";
    const std::string longUrl = "https://www.example.org/a/very/long/address/that/does/not/fit/the/label.html";
    game.Write("Mods/Long/About.xml", About(longTitle, "url=\"" + longUrl + "\""));
    // Pic has an icon and a short address, so its page covers both the text-fits case and the
    // real-icon case.
    game.Write("Mods/Pic/About.xml", About("Pic", "icon=\"Mods\\Pic\\icon.png\" url=\"www.example.org\""));
    game.MakeFolder("Mods/Pic");
    // A 64 by 64 RGBA picture with every byte set to 200. Each row is 64 × 4 = 256 bytes, the last
    // argument to the writer. A return of 0 from the writer means failure.
    std::vector<unsigned char> rgba(64 * 64 * 4, 200);
    ASSERT_NE(stbi_write_png((game.Path() + "/Mods/Pic/icon.png").c_str(), 64, 64, 4, rgba.data(), 64 * 4), 0);
    // No extra levels are written; the menu opens over the two above.
    Open({});
    ASSERT_EQ(menu.m_mods.size(), 2u);
    // The order of the two is not assumed. If Long is not first, NextMod moves to it before the
    // browser opens.
    if (menu.m_mods[0].title != longTitle)
        menu.NextMod();
    stack.Click("MainMenu", "Mod");
    stack.Settle();
    ASSERT_EQ(menu.m_mods[static_cast<size_t>(menu.m_currentMod)].title, longTitle);

    auto* picture = dynamic_cast<CPictureBox*>(stack.Gui()->GetControl("Mod", "Pic"));
    ASSERT_NE(picture, nullptr);
    // The first page shows Long; the Next at the end of the loop moves to Pic for the second.
    for (int page = 0; page < 2; ++page) {
        const ModInfo& mod = menu.m_mods[static_cast<size_t>(menu.m_currentMod)];
        SCOPED_TRACE(mod.title);
        for (const char* name : {"Title", "Url"}) {
            auto* label = dynamic_cast<CLabel*>(stack.Gui()->GetControl("Mod", name));
            ASSERT_NE(label, nullptr);
            const ImageTextDesc* desc = label->GetImage(STATE_NORMAL, 0)->GetTextDesc();
            const std::string full = std::string(name) == "Title" ? mod.title : mod.url;
            const std::string shown = label->GetText();
            // The shown text must match the reference cut character for character.
            EXPECT_EQ(shown, ReferenceFit(*label, full)) << name;
            const float scale = desc->scale != 0.0f ? desc->scale : 1.0f;
            // Whatever is shown must fit within the label's box at its scale.
            EXPECT_LE(desc->font->GetTextWidth(shown, scale), desc->right - desc->left) << name;
            // Text that fits is shown whole. Otherwise it ends in "..." and everything before the
            // dots is a prefix of the full text.
            if (desc->font->GetTextWidth(full, scale) <= desc->right - desc->left) {
                EXPECT_EQ(shown, full) << name;
            } else {
                // More than three characters means at least one character of the text is kept
                // before the "...".
                ASSERT_GT(shown.size(), 3u) << name;
                EXPECT_EQ(shown.substr(shown.size() - 3), "...") << name;
                EXPECT_EQ(full.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << name;
            }
        }
        // The picture's image uses the box's own texture, and corners 0 and 3 map u and v from 0
        // to 1, so the whole texture is drawn.
        const CImage* image = picture->GetImage(STATE_NORMAL, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetTexture().index, picture->GetTexture().index);
        EXPECT_FLOAT_EQ(image->GetVertex(0).u, 0.0f);
        EXPECT_FLOAT_EQ(image->GetVertex(3).u, 1.0f);
        EXPECT_FLOAT_EQ(image->GetVertex(3).v, 1.0f);
        if (mod.icon.empty()) {
            // With no icon, the box shows texture slot 0.
            EXPECT_EQ(picture->GetTexture().index, 0);
        } else {
            // With an icon, the entry must exist at a slot above 0 and be named after icon.png.
            const TextureEntry* entry = TextureManagerInstance->GetEntry(picture->GetTexture().index);
            ASSERT_NE(entry, nullptr);
            EXPECT_GT(picture->GetTexture().index, 0);
            EXPECT_NE(entry->name.find("icon.png"), std::string::npos) << entry->name;
        }
        // Moves to the other level for the next page.
        stack.Click("Mod", "Next");
    }
}

// The README's user-level example, kept as a fixture: the files the README
// shows are the fixture's, and the level they make is found, shown and
// played from a game folder.
TEST_F(UserLevelMenu, TheReadmeExampleIsFoundAndPlays)
{
    const std::string fixture = std::string(PLINDOR_FIXTURES) + "/userlevels";
    // Reads a whole file in binary; a file that cannot be opened gives an empty string.
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string readme = read(std::string(PLINDOR_SOURCE_DIR) + "/README.md");
    for (const char* file : {"Mods/Moonrise/About.xml", "Mods/Moonrise/Moonrise.xml"}) {
        // Each example in the README is the backquoted path, a colon, a blank line and an xml
        // fence. The body runs from there to the next fence.
        const std::string heading = std::string("`") + file + "`:\n\n```xml\n";
        const size_t start = readme.find(heading);
        ASSERT_NE(start, std::string::npos) << file;
        const size_t body = start + heading.size();
        const size_t end = readme.find("```", body);
        ASSERT_NE(end, std::string::npos) << file;
        // The README block and the fixture file must match byte for byte.
        EXPECT_EQ(readme.substr(body, end - body), read(fixture + "/" + file)) << file;
    }

    std::error_code error;
    // The error_code overload reports a failure in `error` instead of throwing.
    std::filesystem::copy(fixture + "/Mods", game.Path() + "/Mods", std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    error = menutest::LinkGameData(game.Path());
    ASSERT_FALSE(error) << error.message();
    // No extra levels are written; the scan finds only the copied example.
    Open({});
    ASSERT_EQ(menu.m_mods.size(), 1u);
    EXPECT_EQ(menu.m_mods[0].title, "Moonrise");
    stack.Click("MainMenu", "Mod");
    stack.Settle();
    EXPECT_EQ(Position(), "1 of 1");
    EXPECT_EQ(stack.LabelText("Mod", "Title"), "Moonrise");
    auto* picture = dynamic_cast<CPictureBox*>(stack.Gui()->GetControl("Mod", "Pic"));
    ASSERT_NE(picture, nullptr);
    // Slot 0 is what a missing icon shows, so an index above 0 means the example's icon was
    // loaded.
    EXPECT_GT(picture->GetTexture().index, 0) << "the example's icon was not found";
    stack.Click("Mod", "Play");
    ASSERT_NE(menu.m_gameScreen, nullptr);
    EXPECT_EQ(menu.m_gameScreen->m_errorText, "");
    EXPECT_FALSE(menu.m_gameScreen->m_closeRequested);
    EXPECT_EQ(menu.m_gameScreen->m_song.Parts().size(), 3u);
    // As the README says at the example: the game starts with the sky and
    // the moon of the level's icon, and the mountains wait for the song.
    CGameScreen& screen = *menu.m_gameScreen;
    // The expected texture names, in the order of the screen's background layers.
    const char* const layers[] = {"ninja_bg_sky.png", "ninja_bg_moon.png", "ninja_bg_mountains.png"};
    ASSERT_EQ(screen.m_backgroundLayers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TextureEntry* entry = TextureManagerInstance->GetEntry(screen.m_backgroundLayers[i]->GetTexture().index);
        ASSERT_NE(entry, nullptr) << layers[i];
        EXPECT_NE(entry->name.find(layers[i]), std::string::npos) << entry->name;
    }
    EXPECT_EQ(screen.m_revealedLayers, 1);
    EXPECT_EQ(screen.m_song.Parts()[1].animup, 1);
    // Leaves the game and lets the GUI settle back to the menu before TearDown runs.
    menu.m_gameScreen->Exit();
    stack.Settle();
}

}  // namespace
