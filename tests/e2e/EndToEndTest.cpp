// The real Plindor as a player runs it: under its own X server, started
// from its own directory, driven by key presses and clicks, and judged by
// regions of screenshots (what the menu, the forms and the board must show
// where the layout puts them), its exit code and its runtime log. The
// screenshots of each case stay in build/.../e2e/<case>/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Forms.h"
#include "Looks.h"
#include "Play.h"
#include "Session.h"
#include "game/HighScoreTable.h"
#include "game/MainMenuScreen.h"
#include "platform/win32/Registry.h"
#include "tests/support/AudioDriver.h"
#include "tests/support/HostileFiles.h"

namespace e2e {
namespace {

// The message box, a 400 x 220 panel, centred on the 1024 x 768 layout.
const int BOX_X = 1024 / 2 - 400 / 2;
const int BOX_Y = 768 / 2 - 220 / 2;

// Parts of the level's song strip drawn where its file lays them out.
int StripParts(const Image& image, const View& view, const StripLook& strip)
{
    int parts = 0;
    for (int i = 0; i < strip.parts; ++i) {
        const Rect r = view.Design({strip.first.x + i * strip.step, strip.first.y, strip.first.w, strip.first.h});
        const LumaStats s = Stats(image, r);
        const double area = static_cast<double>(r.w) * r.h;
        // A part's picture is mostly its coloured bar; its white icon and
        // dots are what is bright.
        if (s.deviation >= 25.0 && CountBrighter(image, r, 150) >= area / 40)
            ++parts;
    }
    return parts;
}

struct ScoreStore;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        HaveTools(MissingTools());
    }

    // Starts the game and finds its picture: in its window, or over the
    // whole display in full screen.
    View Start(Case& c, const std::string& arguments, int width, bool fullScreen)
    {
        EXPECT_TRUE(c.StartGame(arguments));
        Rect window;
        const bool found = c.GameWindow(window, 20.0 * PATIENCE);
        EXPECT_TRUE(found) << "no game window for " << arguments;
        if (fullScreen) {
            // The window opens at its own size, then goes full screen.
            for (double end = Now() + 10.0 * PATIENCE; Now() < end && window.w != c.ScreenWidth();) {
                Sleep(0.1);
                c.GameWindow(window, 5.0 * PATIENCE);
            }
            EXPECT_EQ(window.x, 0);
            EXPECT_EQ(window.y, 0);
            EXPECT_EQ(window.w, c.ScreenWidth()) << "the window does not cover the display";
            EXPECT_EQ(window.h, c.ScreenHeight());
            return FullScreenView(c.ScreenWidth(), c.ScreenHeight(), width);
        }
        EXPECT_EQ(window.w, width);
        EXPECT_EQ(window.h, width * 3 / 4);
        return WindowView(window, width);
    }
    // From the game-over form: Continue, to the name entry with the proposed
    // name (twelve wide letters fill the edit line).
    void ToNameEntry(Case& c, const View& view)
    {
        ClickButton(c, view, GameOverForm(), "Continue", GAME_OVER_X, GAME_OVER_Y);
        const Rect input = view.Design(EnterNameForm().controls.at("Input"));
        Image entry;
        ASSERT_TRUE(Await(c, "name-entry", 10.0, [&](const Image& i) {
            return TitlesShown(i, view, EnterNameForm(), 0, 0) && CountBrighter(i, input, 170) > 250;
        }, &entry)) << "no name entry with the proposed name";
        // The name begins inside its box, clear of the box's left border
        // (brighter than the border's orange).
        const Rect box = view.Design(EnterNameForm().boxes.at("Input"));
        int first = box.x + box.w;
        for (int x = box.x; x < first; ++x)
            if (CountBrighter(entry, {x, input.y, 1, input.h}, 190) > 0)
                first = x;
        EXPECT_GE(first - box.x, 4.0 * view.DesignScale()) << "the name starts on its box's border";
    }
    // Then OK on the name entry, back to the menu.
    void EnterProposedName(Case& c, const View& view)
    {
        ToNameEntry(c, view);
        if (HasFatalFailure())
            return;
        ClickButton(c, view, EnterNameForm(), "OK");
        ASSERT_TRUE(Await(c, "menu-after-game", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    }
    // From the menu, with a store that cannot be written: a game of the
    // Robot level to its end, Continue and the name's OK; the "Score not
    // saved!" box is then up over the game. `view` is the game's.
    void ToScoreNotSavedBox(Case& c, ScoreStore& store, View& view);
};

// The menu at 1024 x 768 in a window: its title and buttons; each shipped
// level from its button, through the loading screen to a board with its
// pieces and timer line; Escape shows the pause form and Resume hides it;
// Quit and Yes come back to the menu, whose Exit ends the program with 0.
TEST_F(EndToEnd, MenuPlaysBothLevelsWithPauseAndResume)
{
    Case c("MenuPlaysBothLevels");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); })) << "no menu";

    for (const char* level : {"Robot", "Ninja"}) {
        SCOPED_TRACE(level);
        const std::string tag = level;
        int x = 0;
        int y = 0;
        ButtonCentre(view, MainMenu(), level, 0, 0, x, y);
        c.Click(x, y);
        Park(c, view);
        bool loading = false;
        Image shot;
        const bool board = Await(c, tag + "-board", 30.0,
                                 [&](const Image& i) {
                                     if (LoadingShown(i, view, LoadingForm(), MainMenu())) {
                                         loading = true;
                                         WritePng(c.Dir() + "/" + tag + "-loading.png", i);
                                     }
                                     return BoardDrawn(i, view);
                                 },
                                 &shot);
        EXPECT_TRUE(loading) << "the loading screen never showed";
        ASSERT_TRUE(board) << "no board, pieces and timer line";
        const StripLook strip = ReadStrip(std::string("Base/") + level + ".xml");
        EXPECT_EQ(strip.parts, 4);
        EXPECT_EQ(StripParts(shot, view, strip), strip.parts) << "the song strip is missing";

        c.Key("Escape");
        EXPECT_TRUE(Await(c, tag + "-paused", 10.0, [&](const Image& i) {
            return TitlesShown(i, view, PausedForm(), 0, 0) &&
                   LabelsShown(i, view, PausedForm(), {"Resume", "Quit"}, 0, 0);
        })) << "Escape showed no pause form";
        ClickButton(c, view, PausedForm(), "Resume");
        EXPECT_TRUE(Await(c, tag + "-resumed", 10.0, [&](const Image& i) {
            return TitlesGone(i, view, PausedForm(), 0, 0) && BoardDrawn(i, view);
        })) << "Resume left the pause form";

        QuitGame(c, view, tag);
        ASSERT_TRUE(Await(c, tag + "-menu-again", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }))
            << "the menu did not come back";
    }
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

// Direct play of a shipped level at each width, in a window: the first
// piece dropped with the Down key lands in columns 7 and 8 of the bottom
// two rows, exactly where the layout of that width puts those cells, and
// the rest of those rows stays empty. Quitting ends the run with 0.
struct DirectPlayCase {
    const char* level;
    int width;
};

void PrintTo(const DirectPlayCase& c, std::ostream* out)
{
    *out << c.level << " at " << c.width;
}

class DirectPlay : public EndToEnd, public ::testing::WithParamInterface<DirectPlayCase> {};

TEST_P(DirectPlay, DropsThePieceOnTheBoardAtTheLayoutOrigin)
{
    const DirectPlayCase p = GetParam();
    const std::string tag = std::string(p.level) + std::to_string(p.width);
    Case c("DirectPlay" + tag);
    ASSERT_TRUE(c.Ready()) << c.Error();
    const View view =
        Start(c, std::to_string(p.width) + "F -Base\\" + p.level + ".xml", p.width, false);
    Park(c, view);
    const Board board = BoardFor(p.width);
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }))
        << "no board: direct play shows nothing";

    auto landed = [&](const Image& i) { return PieceAtOrigin(i, view, board); };
    // The frame that shows the piece in place is the one judged: a
    // one-colour piece is a block, and the line may erase it soon after.
    c.KeyDown("Down");
    Image shot;
    const bool dropped = Await(c, "landed", 15.0, landed, &shot);
    c.KeyUp("Down");
    ASSERT_TRUE(dropped) << "no piece in columns 7-8 of rows 0-1";
    int empty = 0;
    for (int col : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15})
        empty += Classify(shot, view, CellRect(board, col, 0)) == LOOKS_EMPTY ? 1 : 0;
    EXPECT_GE(empty, 10) << "squares where the bottom row should be empty: the board is not at its origin";

    QuitGame(c, view, "quit");
    ExpectExit(c, 0, 20.0);
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, DirectPlay,
                         ::testing::Values(DirectPlayCase{"Robot", 640}, DirectPlayCase{"Robot", 800},
                                           DirectPlayCase{"Robot", 1024}, DirectPlayCase{"Ninja", 640},
                                           DirectPlayCase{"Ninja", 800}, DirectPlayCase{"Ninja", 1024}),
                         [](const ::testing::TestParamInfo<DirectPlayCase>& info) {
                             return std::string(info.param.level) + std::to_string(info.param.width);
                         });

// "$" names a song from the archives: it plays as a stream in place of the
// level's parts, so no song strip is drawn.
TEST_F(EndToEnd, SongFromTheArchivesReplacesTheLevelSong)
{
    Case c("SongOverride");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const View view = Start(c, "1024F -Base\\Robot.xml $Base\\Music\\ninja_song_part1.ogg", 1024, false);
    Park(c, view);
    Image shot;
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }, &shot));
    EXPECT_EQ(StripParts(shot, view, ReadStrip("Base/Robot.xml")), 0) << "the level's own song parts are shown";
    const std::string log = c.LogText();
    EXPECT_EQ(log.find("failed to load stream"), std::string::npos) << log;
    QuitGame(c, view, "quit");
    ExpectExit(c, 0, 20.0);
}

// The loudest stretch of 440 Hz against 500 Hz in a recording of SDL's disk
// driver, a tenth of a second at a time: how clearly the fixtures' tone was
// heard.
double ToneClarity(const std::string& recording)
{
    return testsupport::ToneClarity(testsupport::ReadDiskAudio(recording), 0, 440.0, 500.0, 44100 / 10, 44100 / 10);
}

// A user level whose song is a stream at 48 kHz, as most audio tools write
// it, chosen in the menu's user levels and played: the game plays it at its
// mixing rate, and the tone is heard.
TEST_F(EndToEnd, AUserLevelWhoseSongIsA48kHzStreamPlays)
{
    Case c("Stream48");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const std::string folder = c.Dir() + "/Mods/Stream48";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(PLINDOR_SOURCE_DIR) + "/tests/fixtures/sound/rates/tone-48k.ogg",
                               folder + "/tone-48k.ogg");
    std::ofstream(folder + "/About.xml") << "<About title=\"Stream48\" file=\"Mods\\Stream48\\Level.xml\" "
                                            "icon=\"Base\\Ninja\\ninja_bg_moon.png\"/>\n";
    // The README's example level, its song parts put aside for the stream.
    std::string level = ReadWhole(std::string(PLINDOR_SOURCE_DIR) + "/tests/fixtures/userlevels/Mods/Moonrise/Moonrise.xml");
    const size_t from = level.find("<Song bpm=");
    const size_t to = level.find("</Song>", from);
    ASSERT_NE(to, std::string::npos);
    level.replace(from, to + 7 - from, "<Song bpm=\"120\" repeat=\"8\" file=\"Mods\\Stream48\\tone-48k.ogg\" />");
    std::ofstream(folder + "/Level.xml") << level;
    const std::string recording = c.Dir() + "/heard.raw";
    c.RecordSoundTo(recording);

    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); })) << "no menu";
    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "mod-page", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }));
    ClickButton(c, view, ModsForm(), "Play");
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
    // The song plays for four seconds.
    Sleep(4.5);
    ASSERT_TRUE(c.GameRunning()) << c.GameOutput();
    const std::string log = c.LogText();
    EXPECT_EQ(log.find("failed to load stream"), std::string::npos) << log;
    QuitGame(c, view, "quit");
    ASSERT_TRUE(Await(c, "menu-again", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "the menu did not come back";
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
    EXPECT_GT(ToneClarity(recording), 100.0) << "the song's tone was not heard";
}

// The song of a built-in level replaced on the command line by a stream at
// 96 kHz: it plays at the mixing rate, heard, and the game goes on.
TEST_F(EndToEnd, ASongOverrideAbove48kHzPlays)
{
    Case c("Stream96");
    ASSERT_TRUE(c.Ready()) << c.Error();
    std::filesystem::copy_file(std::string(PLINDOR_SOURCE_DIR) + "/tests/fixtures/sound/rates/tone-96k.ogg",
                               c.Dir() + "/tone-96k.ogg");
    const std::string recording = c.Dir() + "/heard.raw";
    c.RecordSoundTo(recording);
    const View view = Start(c, "1024F -Base\\Robot.xml $tone-96k.ogg", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
    Sleep(2.5);
    ASSERT_TRUE(c.GameRunning()) << c.GameOutput();
    QuitGame(c, view, "quit");
    ExpectExit(c, 0, 20.0);
    EXPECT_GT(ToneClarity(recording), 100.0) << "the song's tone was not heard";
}

// A machine whose audio device cannot be had, nor SDL's silent driver (the
// device's thread refused, put into the game by the preloaded faults): the
// game plays on the sound library's silent clock, its sounds loaded and
// played unheard, the log says once that there is no device, with no box,
// and ends as it always does. Without a thread for that clock either there
// is no output at all: the library says so once, every sound the game names
// is logged as one that did not load, and the game plays on without them.
struct SilentCase {
    const char* name;
    bool threadsRefused;
    const char* said;  // the library's line, once
    bool soundsLoad;
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

class WithoutAnAudioDevice : public EndToEnd, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(WithoutAnAudioDevice, TheGamePlaysOnSilentAndTheLogSaysWhyOnce)
{
    const SilentCase& param = GetParam();
    Case c(std::string("NoAudio") + param.name);
    ASSERT_TRUE(c.Ready()) << c.Error();
    const std::string boxes = c.Dir() + "/boxes.txt";
    c.AddEnvironment(std::string("LD_PRELOAD=") + PLINDOR_E2E_FAULTS);
    c.AddEnvironment("PLINDOR_E2E_NO_AUDIO=1");
    c.AddEnvironment("PLINDOR_E2E_BOXES=" + boxes);
    if (param.threadsRefused)
        c.AddEnvironment("PLINDOR_E2E_THREAD_ERROR=" + std::to_string(EAGAIN));
    const View view = Start(c, "1024F -Base\\Robot.xml", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
    ASSERT_TRUE(c.GameRunning()) << c.GameOutput();
    // The library's line comes with the game's next call into it.
    WaitForLogLine(c, param.said, 10.0);
    ASSERT_TRUE(c.GameRunning()) << c.GameOutput();
    QuitGame(c, view, "quit");
    ExpectExit(c, 0, 20.0);
    const std::string log = c.LogText();
    EXPECT_EQ(Occurrences(log, param.said), 1u) << log;
    EXPECT_EQ(log.find("CGameModule failed to load sound: Base\\Robot\\robot_snd_move.wav") == std::string::npos,
              param.soundsLoad)
        << log;
    EXPECT_EQ(log.find("WinMain"), std::string::npos) << log;
    EXPECT_EQ(ReadWhole(boxes), "");
}

INSTANTIATE_TEST_SUITE_P(
    Machines, WithoutAnAudioDevice,
    ::testing::Values(SilentCase{"", false, "Sound: no audio device; playing on the silent output", true},
                      SilentCase{"NorThread", true,
                                 "Sound: no audio device, and no thread for the silent output; nothing plays", false}),
    [](const ::testing::TestParamInfo<SilentCase>& info) {
        return std::string(info.param.threadsRefused ? "NorAThread" : "OnItsSilentClock");
    });

// A level that does not load in direct play ends the run at once with 0,
// the error in the log and nothing else to see.
struct LoadErrorCase {
    const char* name;
    const char* arguments;
};

void PrintTo(const LoadErrorCase& c, std::ostream* out)
{
    *out << "\"" << c.arguments << "\"";
}

class DirectPlayLoadError : public EndToEnd, public ::testing::WithParamInterface<LoadErrorCase> {};

TEST_P(DirectPlayLoadError, EndsTheRunWithZeroAndLogsTheError)
{
    Case c(std::string("LoadError") + GetParam().name);
    ASSERT_TRUE(c.Ready()) << c.Error();
    const double start = Now();
    ASSERT_TRUE(c.StartGame(GetParam().arguments));
    ExpectExit(c, 0, 10.0);
    EXPECT_LT(Now() - start, 10.0 * PATIENCE);
    EXPECT_NE(c.LogText().find("Could not open xml file"), std::string::npos) << c.LogText();
}

INSTANTIATE_TEST_SUITE_P(Levels, DirectPlayLoadError,
                         ::testing::Values(LoadErrorCase{"MissingFile", "1024F -Missing.xml"},
                                           LoadErrorCase{"EmptyPath", "1024F -"},
                                           // The game's own levels go by backslashes only.
                                           LoadErrorCase{"ForwardSlashes", "1024F -Base/Robot.xml"}),
                         [](const ::testing::TestParamInfo<LoadErrorCase>& info) { return info.param.name; });

// Full screen at a smaller mode shows the whole picture scaled to the
// display: the menu's title and buttons stand where the scaled layout puts
// them, the bars beside a 4:3 picture on a wider display stay black, and
// a click on the scaled Exit button ends the program.
struct FullScreenCase {
    const char* mode;
    int width;
    int screenWidth;
    int screenHeight;
};

void PrintTo(const FullScreenCase& c, std::ostream* out)
{
    *out << c.mode << " on " << c.screenWidth << " x " << c.screenHeight;
}

class FullScreen : public EndToEnd, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreen, ShowsTheWholePictureScaledWithBars)
{
    const FullScreenCase p = GetParam();
    Case c(std::string("FullScreen") + p.mode + "On" + std::to_string(p.screenWidth), p.screenWidth, p.screenHeight);
    ASSERT_TRUE(c.Ready()) << c.Error();
    const View view = Start(c, p.mode, p.width, true);
    Park(c, view);
    Image shot;
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }, &shot))
        << "the menu is not where the scaled picture puts it (cropped or not scaled): "
        << TextReport(shot, view, MainMenu(), MENU_BUTTONS, 0, 0);
    const Rect picture = Picture(view);
    if (picture.x > 0) {
        EXPECT_EQ(CountBrighter(shot, {0, 0, picture.x, c.ScreenHeight()}, 8), 0) << "left bar";
        const int right = picture.x + picture.w;
        EXPECT_EQ(CountBrighter(shot, {right, 0, c.ScreenWidth() - right, c.ScreenHeight()}, 8), 0) << "right bar";
    }
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FullScreen,
                         ::testing::Values(FullScreenCase{"800T", 800, 1024, 768}, FullScreenCase{"640T", 640, 1024, 768},
                                           FullScreenCase{"800T", 800, 1280, 720}),
                         [](const ::testing::TestParamInfo<FullScreenCase>& info) {
                             return std::string(info.param.mode) + "On" + std::to_string(info.param.screenWidth) +
                                    "x" + std::to_string(info.param.screenHeight);
                         });

// Without an argument the game starts ./LaunchPlindor (here a stub that
// notes how it was started) without arguments and ends with -1 before it
// opens a window or a log.
TEST_F(EndToEnd, NoArgumentStartsTheLauncherAndEndsWithMinusOne)
{
    Case c("NoArgument");
    ASSERT_TRUE(c.Ready()) << c.Error();
    ASSERT_TRUE(c.StartGame(""));
    ExpectExit(c, 255, 10.0);
    const std::string noted = c.Dir() + "/launched.txt";
    for (double end = Now() + 10.0 * PATIENCE; Now() < end && !std::filesystem::exists(noted);)
        Sleep(0.05);
    std::ifstream in(noted);
    std::string arguments;
    std::string dir;
    std::getline(in, arguments);
    std::getline(in, dir);
    EXPECT_EQ(arguments, "arguments=0") << "the launcher was not started, or not without arguments";
    EXPECT_EQ(std::filesystem::canonical(dir.empty() ? "/" : dir), std::filesystem::canonical(c.Dir()));
    EXPECT_FALSE(std::filesystem::exists(c.Dir() + "/output.html"));
}

// The menu and the user-level browser at 640 x 480 in a window. The
// version text stands in the picture's top-left corner, its first glyph
// reaching the edge, every glyph drawn and its full stops bright. Of two
// user levels, one names a 128 x 128 icon and one names none: the icon
// fills the picture box whole (its border along all four edges, its centre
// in the middle); the level without one shows the black and white
// checkerboard that stands for a missing picture.
TEST_F(EndToEnd, MenuAndUserLevelPagesAt640)
{
    Case c("MenuAndUserLevelPagesAt640");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const uint32_t border = 0xD03030;
    const uint32_t centre = 0x30C060;
    const int size = 128;
    const int rim = 12;
    Image icon;
    icon.width = icon.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool edge = x < rim || y < rim || x >= size - rim || y >= size - rim;
            icon.pixels.push_back(edge ? border : centre);
        }
    // The titles are saved in Windows-1252, as the README asks: "Café" with
    // its é the one byte 0xE9, and "Caf".
    auto about = [&](const std::string& folder, const std::string& title, const std::string& extra) {
        std::filesystem::create_directories(c.Dir() + "/Mods/" + folder);
        std::ofstream(c.Dir() + "/Mods/" + folder + "/About.xml")
            << "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\n<About title=\"" << title
            << "\" file=\"Base\\Robot.xml\" " << extra << "/>\n";
    };
    about("WithIcon", "Caf\xE9", "icon=\"Mods\\WithIcon\\icon.png\"");
    ASSERT_TRUE(WritePng(c.Dir() + "/Mods/WithIcon/icon.png", icon));
    about("WithoutIcon", "Caf", "");

    const View view = Start(c, "640F", 640, false);
    Park(c, view);
    Image menu;
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }, &menu)) << "no menu";
    const std::string version = MENU_VERSION_TEXT;
    const std::vector<Rect> glyphs = GlyphBoxes("GuiFont", version, 0, 0, 640.0 / 1024.0);
    ASSERT_EQ(glyphs.size(), version.size());
    EXPECT_GT(Stats(menu, view.Back({0, 0, 2, glyphs[0].h})).max, 150) << "the version text is off the corner";
    for (size_t k = 0; k < version.size(); ++k) {
        if (version[k] != ' ') {
            EXPECT_GT(Stats(menu, view.Back(glyphs[k])).max, 150) << "glyph " << k << " of " << version;
        }
    }

    const Rect box = ModsForm().controls.at("Pic");
    auto inside = [&](int x, int y, int w, int h) { return view.Design({box.x + x, box.y + y, w, h}); };
    auto mostly = [](const Image& i, const Rect& r, uint32_t colour) {
        return CountNear(i, r, colour, 24) * 10 >= r.w * r.h * 9;
    };
    auto iconWhole = [&](const Image& i) {
        const int in = 3;
        const int across = rim - 2 * in;
        const int along = box.w - 2 * rim;
        return mostly(i, inside(rim * 2, rim * 2, box.w - rim * 4, box.h - rim * 4), centre) &&
               mostly(i, inside(rim, in, along, across), border) &&                      // top
               mostly(i, inside(rim, box.h - rim + in, along, across), border) &&        // bottom
               mostly(i, inside(in, rim, across, along), border) &&                      // left
               mostly(i, inside(box.w - rim + in, rim, across, along), border);          // right
    };
    // The 8 x 8 checkerboard magnified and filtered: grey all over, with
    // light and dark spots.
    auto checkerboard = [&](const Image& i) {
        const Rect r = inside(0, 0, box.w, box.h);
        int grey = 0;
        int light = 0;
        int dark = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const uint32_t p = i.At(x, y);
                const int l = Luma(p);
                grey += std::max({Red(p), Green(p), Blue(p)}) - std::min({Red(p), Green(p), Blue(p)}) < 12 ? 1 : 0;
                light += l > 170 ? 1 : 0;
                dark += l < 90 ? 1 : 0;
            }
        const int area = r.w * r.h;
        return grey * 10 >= area * 9 && light * 10 >= area && dark * 10 >= area;
    };
    auto pageShown = [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0) && (iconWhole(i) || checkerboard(i)); };

    ClickButton(c, view, MainMenu(), "Mod");
    Image first;
    ASSERT_TRUE(Await(c, "mod-page-1", 10.0, pageShown, &first)) << "no user-level page with a picture";
    ClickButton(c, view, ModsForm(), "Next");
    Image second;
    // The other page: the picture changes from one kind to the other.
    const bool firstHasIcon = iconWhole(first);
    ASSERT_TRUE(Await(c, "mod-page-2", 10.0,
                      [&](const Image& i) { return pageShown(i) && iconWhole(i) != firstHasIcon; }, &second))
        << "Next did not show the other level's picture";
    EXPECT_TRUE(iconWhole(firstHasIcon ? first : second)) << "the icon is not shown whole";
    EXPECT_TRUE(checkerboard(firstHasIcon ? second : first)) << "the level without an icon shows no checkerboard";
    // The centred title "Café" reaches as far past "Caf" as its é's box
    // reaches past the f's: the é is drawn.
    const Rect title = view.Design(ModsForm().controls.at("Title"));
    auto titleInk = [&](const Image& i, int& from, int& to) {
        from = title.x + title.w;
        to = title.x - 1;
        for (int x = title.x; x < title.x + title.w; ++x)
            for (int y = title.y; y < title.y + title.h; ++y)
                if (Red(i.At(x, y)) - Blue(i.At(x, y)) > 60) {  // the title's orange over the blue panel
                    from = std::min(from, x);
                    to = std::max(to, x);
                }
    };
    int cafeFrom = 0, cafeTo = 0, cafFrom = 0, cafTo = 0;
    titleInk(firstHasIcon ? first : second, cafeFrom, cafeTo);
    titleInk(firstHasIcon ? second : first, cafFrom, cafTo);
    const std::vector<Rect> boxes = GlyphBoxes("DisplayFont", "Caf\xE9", 0, 0, view.DesignScale());
    ASSERT_EQ(boxes.size(), 4u);
    const int wider = (boxes[3].x + boxes[3].w) - (boxes[2].x + boxes[2].w);
    ASSERT_GT(wider, 4);
    EXPECT_GT(cafTo, cafFrom) << "no title \"Caf\" on its page";
    EXPECT_NEAR((cafeTo - cafeFrom) - (cafTo - cafFrom), wider, 3) << "the title \"Caf\xE9\" is not drawn with its \xE9";
    WritePng(c.Dir() + "/mod-with-icon.png", firstHasIcon ? first : second);
    WritePng(c.Dir() + "/mod-without-icon.png", firstHasIcon ? second : first);

    ClickButton(c, view, ModsForm(), "Cancel");
    ASSERT_TRUE(Await(c, "menu-again", 10.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

// A link box answered, then a user level whose file is missing: the "Load
// error!" box shows its error on the first line and nothing on the other
// four, which the link box had filled. No program opens web pages here, so
// the link's box says so.
TEST_F(EndToEnd, ALinkBoxThenAFailedLevelShowsOneLine)
{
    Case c("ALinkBoxThenAFailedLevelShowsOneLine");
    ASSERT_TRUE(c.Ready()) << c.Error();
    std::filesystem::create_directories(c.Dir() + "/no-programs");
    c.SetProgramPath(c.Dir() + "/no-programs");
    std::filesystem::create_directories(c.Dir() + "/Mods/Broken");
    std::ofstream(c.Dir() + "/Mods/Broken/About.xml")
        << "<About title=\"Broken\" file=\"Mods\\Broken\\missing.xml\"/>\n";

    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    Image menu;
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }, &menu)) << "no menu";

    // The box is centred: at 1024 x 768 its 400 x 220 lie from 312, 274.
    const int boxX = 512 - 200;
    const int boxY = 384 - 110;
    const FormLook& box = MessageBoxForm();
    auto lineLit = [&](const Image& i, int line) {
        const Rect r = box.controls.at("Line" + std::to_string(line));
        return CountBrighter(i, view.Design({boxX + r.x, boxY + r.y, r.w, r.h}), 150);
    };
    auto boxWithLines = [&](const Image& i, int lines) {
        if (!LabelsShown(i, view, box, {"Ok"}, boxX, boxY))
            return false;
        for (int line = 1; line <= 5; ++line)
            if ((lineLit(i, line) >= 12) != (line <= lines))
                return false;
        return true;
    };

    ClickButton(c, view, MainMenu(), "quibine");
    Image linkBox;
    ASSERT_TRUE(Await(c, "link-box", 10.0, [&](const Image& i) { return boxWithLines(i, 3); }, &linkBox))
        << "no link box with three lines (lit: " << lineLit(linkBox, 1) << " " << lineLit(linkBox, 2) << " "
        << lineLit(linkBox, 3) << " " << lineLit(linkBox, 4) << " " << lineLit(linkBox, 5) << ")";
    // Its empty lines stand over the menu's buttons and their labels, and
    // show the plain panel: nothing behind the box comes through.
    const Rect line4 = box.controls.at("Line4");
    const Rect line5 = box.controls.at("Line5");
    const Rect empty = view.Design({boxX + line4.x, boxY + line4.y + 4, line4.w, line5.y + line5.h - line4.y - 4});
    const LumaStats behind = Stats(menu, empty);
    const LumaStats panel = Stats(linkBox, empty);
    EXPECT_GE(behind.deviation, 10.0) << "the menu behind the box's empty lines is not busy";
    EXPECT_LE(panel.deviation, 1.0) << "the menu reads through the box";
    EXPECT_LE(panel.max - panel.mean, 4.0) << "the menu reads through the box";
    ClickButton(c, view, box, "Ok", boxX, boxY);
    ASSERT_TRUE(Await(c, "menu-after-link", 10.0, [&](const Image& i) { return MenuDrawn(i, view); }));

    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "mod-page", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }));
    ClickButton(c, view, ModsForm(), "Play");
    Image loadError;
    ASSERT_TRUE(Await(c, "load-error", 20.0, [&](const Image& i) { return boxWithLines(i, 1); }, &loadError))
        << "the load-error box does not show one line (lit: " << lineLit(loadError, 1) << " " << lineLit(loadError, 2)
        << " " << lineLit(loadError, 3) << " " << lineLit(loadError, 4) << " " << lineLit(loadError, 5) << ")";
    EXPECT_NE(c.LogText().find("Could not open xml file"), std::string::npos);
    ClickButton(c, view, box, "Ok", boxX, boxY);
    ASSERT_TRUE(Await(c, "menu-after-error", 10.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

// The high-score table as the registry holds it for this case.
class TableInRegistry {
public:
    explicit TableInRegistry(const std::string& configHome)
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    }
    ~TableInRegistry()
    {
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Stores a table with the names "a" to "j" in the folder's registry.
void SeedTable(const std::string& configHome, const std::vector<int>& scores)
{
    TableInRegistry registry(configHome);
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = scores[static_cast<size_t>(i)];
        HighScoreNames[i] = std::string(1, static_cast<char>('a' + i));
    }
    WriteHighScoreTable();
}

// A whole game from the menu to game over: the Down key drops every piece
// until the stack reaches the top; the game-over form, then name entry
// with the proposed name; the table form shows the new entry in its place
// with the old one shifted down, and after a restart the same rows look
// the same. The registry is seeded so that any game scores into place 9.
TEST_F(EndToEnd, GameOverNameEntryAndTheTableAfterARestart)
{
    Case c("HighScoreAfterRestart");
    ASSERT_TRUE(c.Ready()) << c.Error();
    SeedTable(c.Config(), {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 20, 10});
    const FormLook& table = ScoresForm();
    auto row = [&](const View& view, int place, const char* column) {
        return view.Design(table.controls.at(std::string(column) + std::to_string(place)));
    };
    auto tableShown = [&](const View& view) {
        return [&table, view](const Image& i) { return TitlesShown(i, view, table, 0, 0); };
    };
    // The table form, at rest after its lead-in: its rows the same in two
    // screenshots in a row.
    auto showTable = [&](const View& view, const std::string& name) {
        ClickButton(c, view, MainMenu(), "Scores");
        EXPECT_TRUE(Await(c, name + "-wait", 10.0, tableShown(view)));
        Rect rows = row(view, 1, "Name");
        for (int place = 1; place <= 10; ++place) {
            for (const char* column : {"Name", "Score"}) {
                const Rect r = row(view, place, column);
                const int x2 = std::max(rows.x + rows.w, r.x + r.w);
                const int y2 = std::max(rows.y + rows.h, r.y + r.h);
                rows.x = std::min(rows.x, r.x);
                rows.y = std::min(rows.y, r.y);
                rows.w = x2 - rows.x;
                rows.h = y2 - rows.y;
            }
        }
        bool still = false;
        Image shot = c.WaitForRest(name, 10.0, rows, &still);
        EXPECT_TRUE(still) << name << ": the table did not come to rest";
        ClickButton(c, view, table, "OK");
        EXPECT_TRUE(Await(c, name + "-back", 10.0, [&](const Image& i) { return MenuDrawn(i, view); }));
        return shot;
    };

    View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    const Image before = showTable(view, "table-before");

    ClickButton(c, view, MainMenu(), "Robot");
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
    Image shot;
    ASSERT_TRUE(PlayToGameOver(c, view, &shot)) << "no game-over form";
    EXPECT_TRUE(LabelsShown(shot, view, GameOverForm(), {"Continue"}, GAME_OVER_X, GAME_OVER_Y));
    EnterProposedName(c, view);
    if (HasFatalFailure())
        return;
    const Image after = showTable(view, "table-after");

    // Place 9 holds the long name now, place 10 the old place 9 ("i");
    // the places above are as they were.
    EXPECT_GT(CountBrighter(after, row(view, 9, "Name"), 170), 3 * CountBrighter(before, row(view, 9, "Name"), 170) + 50);
    EXPECT_FALSE(SameRegion(before, after, row(view, 9, "Score")));
    EXPECT_LT(CountBrighter(after, row(view, 10, "Name"), 170), 80);
    for (int place = 1; place <= 8; ++place) {
        EXPECT_TRUE(SameRegion(before, after, row(view, place, "Name"))) << place;
        EXPECT_TRUE(SameRegion(before, after, row(view, place, "Score"))) << place;
    }
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
    {
        TableInRegistry registry(c.Config());
        LoadHighScores();
        EXPECT_EQ(HighScoreNames[8], "WWWWWWWWWWWW");
        EXPECT_GE(HighScores[8], 60);
        EXPECT_EQ(HighScoreNames[9], "i");
        EXPECT_EQ(HighScores[9], 20);
    }

    view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu-restarted", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    const Image restarted = showTable(view, "table-restarted");
    for (int place = 1; place <= 10; ++place) {
        EXPECT_TRUE(SameRegion(after, restarted, row(view, place, "Name"))) << place;
        EXPECT_TRUE(SameRegion(after, restarted, row(view, place, "Score"))) << place;
    }
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

// A game folder a careless modder left behind: user levels whose About file
// is a FIFO or a 2 GB file, one linked in from a folder outside, and loose
// files of the game's own data that are FIFOs. The menu opens as ever (a
// FIFO once kept its window black for good) and lists the sound user level
// and the linked one; the first plays with the game's own pictures and music
// in place of the FIFOs, and the linked one plays as well.
TEST_F(EndToEnd, HostileFilesInTheGameFolderNeitherHangNorStopTheGame)
{
    using testsupport::HostileKind;
    Case c("HostileFiles");
    ASSERT_TRUE(c.Ready()) << c.Error();
    namespace fs = std::filesystem;
    const fs::path dir = c.Dir();
    const fs::path outside = dir.string() + "-outside";
    std::error_code ignored;
    fs::remove_all(outside, ignored);
    fs::create_directories(outside);
    std::ofstream(outside / "About.xml") << "<About title=\"Out\" file=\"Base\\Robot.xml\"/>";
    fs::copy(std::string(PLINDOR_SOURCE_DIR) + "/tests/fixtures/userlevels/Mods", dir / "Mods", fs::copy_options::recursive);
    ASSERT_TRUE(testsupport::MakeHostile(dir / "Mods" / "Fifo" / "About.xml", HostileKind::Fifo));
    ASSERT_TRUE(testsupport::MakeHostile(dir / "Mods" / "Big" / "About.xml", HostileKind::Oversized));
    ASSERT_TRUE(testsupport::MakeHostile(dir / "Mods" / "Out", HostileKind::LinkOut, outside));
    ASSERT_TRUE(testsupport::MakeHostile(dir / "Base" / "Robot" / "robot_block_black.png", HostileKind::Fifo));
    ASSERT_TRUE(testsupport::MakeHostile(dir / "Base" / "Music" / "robot_song_part1.ogg", HostileKind::Fifo));

    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "no menu: " << c.LogText();
    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "mods", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }))
        << "no user-level browser";
    ClickButton(c, view, ModsForm(), "Play");
    Image shot;
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }, &shot))
        << "the user level does not play";
    // (The level is the README's example, a fixture beside the data.)
    const StripLook strip = ReadStrip("../tests/fixtures/userlevels/Mods/Moonrise/Moonrise.xml");
    EXPECT_EQ(strip.parts, 3);
    EXPECT_EQ(StripParts(shot, view, strip), strip.parts) << "the song strip is missing parts";
    QuitGame(c, view, "moonrise");
    ASSERT_TRUE(Await(c, "menu-again", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    // The browser opens on the level shown last; the next is the linked one.
    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "mods-again", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }));
    ClickButton(c, view, ModsForm(), "Next");
    ClickButton(c, view, ModsForm(), "Play");
    ASSERT_TRUE(Await(c, "linked-board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }))
        << "the linked user level does not play: " << c.LogText();
    QuitGame(c, view, "linked");
    ASSERT_TRUE(Await(c, "menu-last", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);

    const std::string log = c.LogText();
    for (const std::string line :
         {"Not a regular file, not read: Mods\\Fifo\\About.xml", "XML file Mods\\Big\\About.xml is larger than 16 MB",
          "Not a regular file, not read: Base\\Robot\\robot_block_black.png",
          "Not a regular file, not read: Base\\Music\\robot_song_part1.ogg"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("Refused a path"), std::string::npos) << "a link was refused";
    fs::remove_all(outside, ignored);
}

// A user level whose About file names a level file that is not there:
// Play shows the "Load error!" box with the loader's text and nothing of
// the menu, output.html holds that text as its one line on the failure,
// and the box's Ok brings the main menu back.
TEST_F(EndToEnd, AUserLevelWithoutItsLevelFileShowsTheLoadErrorBox)
{
    Case c("LoadErrorBox");
    ASSERT_TRUE(c.Ready()) << c.Error();
    std::filesystem::create_directories(c.Dir() + "/Mods/Gone");
    std::ofstream(c.Dir() + "/Mods/Gone/About.xml") << "<About title=\"Gone\" file=\"Mods\\Gone\\Gone.xml\"/>\n";

    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); })) << "no menu";
    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "mods", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }))
        << "no user-level browser";
    ClickButton(c, view, ModsForm(), "Play");
    // The box (Base/GUI/MsgBox.xml, 400 x 220) is centred on the screen; its
    // title and lines are labels in the colours of that file.
    const FormLook& box = MessageBoxForm();
    const int x = (1024 - 400) / 2;
    const int y = (768 - 220) / 2;
    const TextLook title{box.controls.at("Title"), 0xE0A040};
    const TextLook line{box.controls.at("Line1"), 0xF2F0E8};
    const auto boxShown = [&](const Image& i) {
        return LabelsShown(i, view, box, {"Ok"}, x, y) && TextPixels(i, view, title, x, y) >= 40 &&
               TextPixels(i, view, line, x, y) >= 80 && TitlesGone(i, view, MainMenu(), 0, 0);
    };
    ASSERT_TRUE(Await(c, "load-error", 20.0, boxShown)) << "no Load error! box: " << c.LogText();
    const std::string log = c.LogText();
    const size_t failure = log.find("Could not open xml file");
    EXPECT_NE(failure, std::string::npos) << log;
    EXPECT_EQ(log.find("Could not open xml file", failure + 1), std::string::npos) << log;

    ClickButton(c, view, box, "Ok", x, y);
    ASSERT_TRUE(Await(c, "menu-again", 10.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "Ok did not bring the menu back";
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

// The X server goes away under a running game: Xlib ends the program, and
// even on that way out everything the game holds is freed (the leak checker
// of the sanitizer build once found the GUI's styles left behind).
TEST_F(EndToEnd, TheGameEndsCleanlyWhenItsDisplayGoesAway)
{
    Case c("DisplayGone");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); })) << "no menu";
    c.StopServer();
    // Xlib's own exit code for a lost display.
    ExpectExit(c, 1, 30.0);
}

// Two games share one store and both reach a new high score; then their OK
// presses in the name entry come within a few milliseconds of each other.
// Both new names are stored at once, in their places by score, and the
// places above them are as they were; so they stay after A exits and B
// exits last.
TEST_F(EndToEnd, TwoGamesEnteringTheirNamesAtOnceKeepBothNewScores)
{
    Case a("SharedStoreA");
    ASSERT_TRUE(a.Ready()) << a.Error();
    Case b("SharedStoreB");
    ASSERT_TRUE(b.Ready()) << b.Error();
    b.ShareConfigOf(a);
    b.SetPlayerName("MMMMMMMMMMMM");
    SeedTable(a.Config(), {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 2, 1});

    const View viewB = Start(b, "1024F", 1024, false);
    Park(b, viewB);
    ASSERT_TRUE(Await(b, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, viewB); }));
    const View viewA = Start(a, "1024F", 1024, false);
    Park(a, viewA);
    ASSERT_TRUE(Await(a, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, viewA); }));

    auto play = [&](Case& c, const View& view) {
        ClickButton(c, view, MainMenu(), "Robot");
        ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
        Image shot;
        ASSERT_TRUE(PlayToGameOver(c, view, &shot)) << "no game-over form";
        ToNameEntry(c, view);
    };
    play(a, viewA);
    if (HasFatalFailure())
        return;
    play(b, viewB);
    if (HasFatalFailure())
        return;
    // Both pointers on OK and both buttons held down; then both are let go
    // at once (a button acts when it is let go).
    int x[2] = {};
    int y[2] = {};
    ButtonCentre(viewA, EnterNameForm(), "OK", 0, 0, x[0], y[0]);
    ButtonCentre(viewB, EnterNameForm(), "OK", 0, 0, x[1], y[1]);
    a.MouseTo(x[0], y[0]);
    b.MouseTo(x[1], y[1]);
    Sleep(0.1);
    a.Xdotool({"mousedown", "1"});
    b.Xdotool({"mousedown", "1"});
    Sleep(0.1);
    Child upA;
    Child upB;
    ASSERT_TRUE(a.StartXdotool({"mouseup", "1"}, upA));
    ASSERT_TRUE(b.StartXdotool({"mouseup", "1"}, upB));
    int status = 0;
    EXPECT_TRUE(upA.Wait(20.0, &status) && status == 0);
    EXPECT_TRUE(upB.Wait(20.0, &status) && status == 0);
    Park(a, viewA);
    Park(b, viewB);
    ASSERT_TRUE(Await(a, "menu-after-game", 20.0, [&](const Image& i) { return MenuDrawn(i, viewA); }));
    ASSERT_TRUE(Await(b, "menu-after-game", 20.0, [&](const Image& i) { return MenuDrawn(i, viewB); }));

    const auto expectBoth = [](const std::string& when) {
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(HighScores[i], 9000 - 1000 * i) << when << " " << i;
            EXPECT_EQ(HighScoreNames[i], std::string(1, static_cast<char>('a' + i))) << when << " " << i;
        }
        const std::vector<std::string> last = {HighScoreNames[8], HighScoreNames[9]};
        EXPECT_TRUE(last == std::vector<std::string>({"WWWWWWWWWWWW", "MMMMMMMMMMMM"}) ||
                    last == std::vector<std::string>({"MMMMMMMMMMMM", "WWWWWWWWWWWW"}))
            << when << ": " << last[0] << ", " << last[1];
        EXPECT_GE(HighScores[8], HighScores[9]) << when;
        EXPECT_GT(HighScores[9], 2) << when;
    };
    {
        TableInRegistry registry(a.Config());
        LoadHighScores();
        expectBoth("after the name entries");
    }
    ClickButton(a, viewA, MainMenu(), "Exit");
    ExpectExit(a, 0, 20.0);
    ClickButton(b, viewB, MainMenu(), "Exit");
    ExpectExit(b, 0, 20.0);
    TableInRegistry registry(a.Config());
    LoadHighScores();
    expectBoth("after both exits");
}

// One bit flipped in one stored record: the game starts with the default
// table and says so in its log, naming the record, and a copy of the
// damaged store lies beside it; Exit writes the table in memory over the
// damaged store, so the next start reads the default table without a word.
TEST_F(EndToEnd, ADamagedRecordIsCopiedLoggedAndReplacedAtExit)
{
    Case c("DamagedRecord");
    ASSERT_TRUE(c.Ready()) << c.Error();
    SeedTable(c.Config(), {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 20, 10});
    {
        TableInRegistry registry(c.Config());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        BYTE value[80];
        DWORD size = sizeof value;
        ASSERT_EQ(RegQueryValueExA(key, "Score3", nullptr, nullptr, value, &size), ERROR_SUCCESS);
        value[size / 2] ^= 0x04;
        RegSetValueExA(key, "Score3", 0, REG_BINARY, value, size);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    const std::string live = c.Config() + "/Plindor/registry.txt";
    const std::string copy = c.Config() + "/Plindor/registry-damaged.txt";
    const std::string damaged = ReadWhole(live);
    ASSERT_FALSE(damaged.empty());

    View view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);

    EXPECT_NE(ReadWhole(live), damaged) << "the damaged store was left in place";
    EXPECT_EQ(ReadWhole(copy), damaged) << "no copy of the damaged store";
    std::string log = c.LogText();
    EXPECT_NE(log.find("LoadHighScores: Score3 "), std::string::npos) << log;
    EXPECT_NE(log.find("SaveHighScores: Score3 "), std::string::npos) << log;
    EXPECT_NE(log.find(copy), std::string::npos) << log;
    {
        TableInRegistry registry(c.Config());
        LoadHighScores();
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            EXPECT_EQ(HighScores[i], 1100 - 100 * i) << i;
            EXPECT_EQ(HighScoreNames[i], i % 2 == 0 ? "tolvin" : "Kelvane") << i;
        }
    }

    // The next start finds a sound store and says nothing about it.
    view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu-again", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
    log = c.LogText();
    EXPECT_EQ(log.find("LoadHighScores"), std::string::npos) << log;
}

// The box the game shows over itself: its title in the title colour and
// at least `lines` of its five lines holding text, and its Ok button.
bool MessageBoxShown(const Image& image, const View& view, int lines, std::string* report = nullptr)
{
    const FormLook& box = MessageBoxForm();
    const TextLook title = {box.controls.at("Title"), 0xE0A040};
    int written = 0;
    std::string counts;
    for (int i = 1; i <= 5; ++i) {
        const TextLook line = {box.controls.at("Line" + std::to_string(i)), 0xF2F0E8};
        const int pixels = TextPixels(image, view, line, BOX_X, BOX_Y);
        counts += " line" + std::to_string(i) + "=" + std::to_string(pixels);
        written += pixels >= 40 ? 1 : 0;
    }
    const int titlePixels = TextPixels(image, view, title, BOX_X, BOX_Y);
    if (report != nullptr)
        *report = "title=" + std::to_string(titlePixels) + counts;
    return titlePixels >= 40 && written >= lines && LabelsShown(image, view, box, {"Ok"}, BOX_X, BOX_Y);
}

// The score store of a case, seeded with a table that any game's score
// enters, and made one that cannot be written: a plain file stands where
// its folder was, which is kept aside until Writable puts it back.
struct ScoreStore {
    explicit ScoreStore(Case& c) : folder(c.Config() + "/Plindor"), kept(c.Config() + "/Plindor-kept")
    {
        SeedTable(c.Config(), {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 20, 10});
    }
    bool Blocked()
    {
        if (std::rename(folder.c_str(), kept.c_str()) != 0)
            return false;
        std::ofstream(folder) << "in the way";
        return true;
    }
    bool Writable()
    {
        std::remove(folder.c_str());
        return std::rename(kept.c_str(), folder.c_str()) == 0;
    }
    const std::string folder;
    const std::string kept;
};

void EndToEnd::ToScoreNotSavedBox(Case& c, ScoreStore& store, View& view)
{
    view = Start(c, "1024F", 1024, false);
    Park(c, view);
    ASSERT_TRUE(Await(c, "menu", 30.0, [&](const Image& i) { return MenuDrawn(i, view); }));
    ASSERT_TRUE(store.Blocked());

    ClickButton(c, view, MainMenu(), "Robot");
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }));
    Image shot;
    ASSERT_TRUE(PlayToGameOver(c, view, &shot)) << "no game-over form";
    ClickButton(c, view, GameOverForm(), "Continue", GAME_OVER_X, GAME_OVER_Y);
    ASSERT_TRUE(Await(c, "name-entry", 10.0, [&](const Image& i) { return TitlesShown(i, view, EnterNameForm(), 0, 0); }))
        << "no name entry";
    ClickButton(c, view, EnterNameForm(), "OK");
    std::string report;
    ASSERT_TRUE(Await(c, "score-not-saved", 10.0, [&](const Image& i) {
        return MessageBoxShown(i, view, 4, &report) && !MenuDrawn(i, view);
    })) << "no box over the game: " << report;
}

// The settings folder turns into a plain file under the running game (as a
// folder that cannot be written): the name entered is not stored, and the
// game says so at once in its message box over the game, with the folder
// and the system's reason; its Ok brings the menu back. Once the folder is
// back, Exit stores the name.
TEST_F(EndToEnd, AScoreThatCannotBeSavedIsToldInABoxAndStoredAtExit)
{
    Case c("ScoreNotSaved");
    ASSERT_TRUE(c.Ready()) << c.Error();
    ScoreStore store(c);
    View view;
    ToScoreNotSavedBox(c, store, view);
    if (HasFatalFailure())
        return;
    const std::string log = c.LogText();
    EXPECT_NE(log.find("SaveHighScores: could not"), std::string::npos) << log;
    EXPECT_NE(log.find(store.folder), std::string::npos) << log;
    EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;

    ClickButton(c, view, MessageBoxForm(), "Ok", BOX_X, BOX_Y);
    // (The box would cover the middle of the menu's buttons.)
    ASSERT_TRUE(Await(c, "menu-after-box", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "the menu did not come back after the box";

    ASSERT_TRUE(store.Writable());
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
    TableInRegistry registry(c.Config());
    LoadHighScores();
    EXPECT_EQ(HighScoreNames[8], "WWWWWWWWWWWW") << "the exit did not store the name";
    EXPECT_EQ(HighScoreNames[9], "i");
}

// The score box goes with the game it was shown for. A game over, a name,
// Ok, and the box is up over the game; Escape still pauses the game under
// it, and Quit and Yes end the game. The menu comes back, and the next game
// plays without the old box over it; a press where its Ok was reaches no
// one (the old box's answer once went to the deleted game, which stopped
// the sanitizer build), and the new game plays on to its own end.
TEST_F(EndToEnd, TheScoreBoxGoesAwayWithItsGame)
{
    Case c("ScoreBoxGoesWithItsGame");
    ASSERT_TRUE(c.Ready()) << c.Error();
    ScoreStore store(c);
    View view;
    ToScoreNotSavedBox(c, store, view);
    if (HasFatalFailure())
        return;

    QuitGame(c, view, "box");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Await(c, "menu-after-quit", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "the menu did not come back";

    std::string report;
    ClickButton(c, view, MainMenu(), "Robot");
    ASSERT_TRUE(Await(c, "second-board", 30.0, [&](const Image& i) {
        return BoardDrawn(i, view) && !MessageBoxShown(i, view, 2, &report);
    })) << "no new game without the old box: " << report;
    ClickButton(c, view, MessageBoxForm(), "Ok", BOX_X, BOX_Y);
    Sleep(1.0);
    ASSERT_TRUE(Await(c, "second-game-goes-on", 10.0, [&](const Image& i) {
        return BoardDrawn(i, view) && !MessageBoxShown(i, view, 2) && !MenuDrawn(i, view);
    })) << "the new game did not go on";
    Image shot;
    ASSERT_TRUE(PlayToGameOver(c, view, &shot)) << "the new game did not play to its end";
    ASSERT_TRUE(store.Writable());
    // Its score may or may not earn a place.
    ClickButton(c, view, GameOverForm(), "Continue", GAME_OVER_X, GAME_OVER_Y);
    bool nameEntry = false;
    ASSERT_TRUE(Await(c, "after-second-game", 10.0, [&](const Image& i) {
        nameEntry = TitlesShown(i, view, EnterNameForm(), 0, 0);
        return nameEntry || MenuDrawn(i, view);
    })) << "neither the name entry nor the menu after the new game";
    if (nameEntry)
        ClickButton(c, view, EnterNameForm(), "OK");
    ASSERT_TRUE(Await(c, "menu-after-second-game", 20.0, [&](const Image& i) { return MenuDrawn(i, view); }))
        << "the menu did not come back after the new game";
    ClickButton(c, view, MainMenu(), "Exit");
    ExpectExit(c, 0, 20.0);
}

}  // namespace
}  // namespace e2e
