// The game screen as the main loop drives it, over the real GUI system and
// the game's committed forms: Escape and the Paused form, the Confirm form,
// game over with its form, name entry and the insertion into the table, the
// hidden key; and the timer speed that a level's song gives.
#include <gtest/gtest.h>

#include <unistd.h>  // Required for: _exit

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/StartUp.h"
#include "engine/SystemTimer.h"
#include "tests/support/HandDrivenSound.h"
#include "tests/support/MixRecorder.h"
#include "platform/win32/Win32.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FlacFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

namespace {

// The smallest level the loader accepts, with an optional Song element.
std::string LevelXml(const std::string& song)
{
    const std::string image = "<Image type=\"S\" width=\"40\" height=\"40\"/>";
    const std::string four = image + image + image + image;
    return "<PAK><Settings><Origin1 x=\"0\" y=\"0\"/><Origin2 x=\"0\" y=\"0\"/></Settings><Level><Images>"
           "<Block0>" + image + "</Block0><Block1>" + image + "</Block1><Timer>" + image + "</Timer>"
           "<Combo0>" + four + "</Combo0><Combo1>" + four + "</Combo1>"
           "<Frozen0>" + image + "</Frozen0><Frozen1>" + image + "</Frozen1></Images>" +
           song + "</Level></PAK>";
}

// A slow line (one column per second) over one looping song part, so that
// nothing is erased before the stack reaches the top.
const char* const LOOPING_SONG = "<Song bpm=\"60\" repeat=\"16\"><Sample file=\"part.wav\" use=\"loop\"/></Song>";

bool g_downHeld = false;

short HeldKeys(int key)
{
    return g_downHeld && key == VK_DOWN ? static_cast<short>(0x8000) : 0;
}

// A level loaded into a game screen that is the one active module, stepped
// as the main loop steps it: the GUI, the input, the module, its exit.
class GameScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        inside = std::make_unique<testsupport::CurrentDirectory>(folder.Path());
        ASSERT_TRUE(inside->Changed());
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = 44100;
        MixerOptions options = soundOptions;
        options.observer = &recorder;
        sound = std::make_unique<testsupport::HandDrivenSound>(options);
        WriteWav(folder.Path() + "/part.wav", 4410);
        ApplyResolution(1024, 768);
        ClearInput();
        g_downHeld = false;
        SetKeyStateFunction(HeldKeys);
    }
    void TearDown() override
    {
        if (screen != nullptr) {
            if (!closed) screen->Exit();
            SetModule(MODULE_GAME, nullptr);
            delete screen;
        }
        SetKeyStateFunction(nullptr);
        ClearInput();
        GodMode = false;
        if (fakeClock) GetSystemTimer().SetClock(nullptr);
        fakeClock = false;
        sound.reset();
        GetSoundLibraryFormat().channels = 0;
        inside.reset();
        CurrentLevelPath = savedLevel;
    }

    void Open(const std::string& song = LOOPING_SONG)
    {
        folder.Write("Level.xml", LevelXml(song));
        CurrentLevelPath = "Level.xml";
        screen = new CGameScreen();
        SetModule(MODULE_GAME, screen);
        AppendActiveModule(screen);
        screen->Open(MODULE_GAME);
        ASSERT_EQ(screen->m_errorText, "");
        ASSERT_EQ(screen->m_forms.size(), 4u);
    }
    // One fixed step of the main loop, with one step of audio.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            sound->Render(882);
            stack.Gui()->Update(MODULE_STEP);
            UpdateModules(MODULE_STEP);
            if (!closed && !Active()) closed = true;
        }
    }
    // The system timer on the hand-driven clock until the case ends.
    void UseFakeClock()
    {
        testsupport::FakeClock::Reset(1000);
        GetSystemTimer().SetClock(testsupport::FakeClock::Readings());
        fakeClock = true;
    }
    void Key(WPARAM character) { DispatchWindowMessage(nullptr, WM_CHAR, character, 0); }
    bool Shown(int form) { return stack.FormVisible(screen->Form(form)); }
    bool Active()
    {
        for (CGameModule* m : GetModuleTable().active)
            if (m == screen) return true;
        return false;
    }
    // Drops every piece until the stack reaches the top. A landing latches
    // the drop key, so the key is let go for a step after each one.
    void PlayToGameOver()
    {
        for (int i = 0; i < 2000 && !screen->m_gameOver; ++i) {
            g_downHeld = !InputActions[ACTION_DROP].latch;
            Step();
        }
        g_downHeld = false;
        ASSERT_TRUE(screen->m_gameOver);
        stack.Settle();
    }
    bool SongPaused()
    {
        const int channel = GetSampleChannelOf(screen->m_song.Parts().at(0).sample);
        return channel >= 0 && FSOUND_GetPaused(channel) != 0;
    }
    bool SongPlaying()
    {
        const int channel = GetSampleChannelOf(screen->m_song.Parts().at(0).sample);
        return channel >= 0 && FSOUND_IsPlaying(channel) != 0 && FSOUND_GetPaused(channel) == 0;
    }

    MixerOptions soundOptions;
    testsupport::MixRecorder recorder;
    std::unique_ptr<testsupport::HandDrivenSound> sound;
    testsupport::ScratchRegistry registry;
    testsupport::ScratchDirectory folder;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    testsupport::GuiStack stack{menutest::GameGui()};
    CGameScreen* screen = nullptr;
    bool closed = false;
    bool fakeClock = false;
    std::string savedLevel = CurrentLevelPath;
};

using GameScreen = GameScreenFixture;

// The game's own time: the line and the piece move only while it plays.
struct Clock {
    float timerX;
    float fall;
    float spawn;
    bool operator==(const Clock& o) const { return timerX == o.timerX && fall == o.fall && spawn == o.spawn; }
};
Clock Now(const CGameScreen& s) { return {s.m_timerX, s.m_fallOffset, s.m_spawnDelay}; }

// What the game screen holds at each step of its load, seen from the
// loading screen's frames.
struct LoadStep {
    int percent;
    bool previewsDealt;  // the four previews hold their squares
    bool pieceTaken;     // the first piece came down from the previews
    bool operator==(const LoadStep& o) const
    {
        return percent == o.percent && previewsDealt == o.previewsDealt && pieceTaken == o.pieceTaken;
    }
};
std::ostream& operator<<(std::ostream& out, const LoadStep& step)
{
    return out << step.percent << "%" << (step.previewsDealt ? " dealt" : "") << (step.pieceTaken ? " taken" : "");
}
std::vector<LoadStep> g_loadSteps;

// Stands for the frame of the loading screen: notes the step, draws nothing.
int NoteLoadStep()
{
    const CGameModule* loading = GetModule(MODULE_LOADING_SCREEN);
    const auto* game = dynamic_cast<const CGameScreen*>(GetModule(MODULE_GAME));
    if (loading == nullptr || game == nullptr) return 1;
    bool dealt = true;
    for (int i = 0; i < 4; ++i)
        for (const Square& square : game->m_pieces[i].squares) dealt = dealt && square.image != nullptr;
    g_loadSteps.push_back({loading->m_progress, dealt, game->m_pieces[4].squares[0].image != nullptr});
    return 1;
}

// The load shows its frames at 0, 20, ... 90 and 100 %, and has dealt the
// four previews by the frame of 90 %; the first piece is taken after it.
TEST_F(GameScreen, TheLoadDealsThePreviewsBeforeItsFrameOfNinety)
{
    CGameModule loading;
    SetModule(MODULE_LOADING_SCREEN, &loading);
    MainLoopPlatform platform = *GetRealMainLoopPlatform();
    platform.beginFrame = NoteLoadStep;
    SetMainLoopPlatform(&platform);
    g_loadSteps.clear();
    struct Restore {
        ~Restore()
        {
            SetMainLoopPlatform(nullptr);
            SetModule(MODULE_LOADING_SCREEN, nullptr);
        }
    } restore;
    Open();
    const std::vector<LoadStep> expected = {
        {0, false, false},  {20, false, false}, {30, false, false}, {40, false, false}, {50, false, false},
        {60, false, false}, {70, false, false}, {80, false, false}, {90, true, false},  {100, true, true},
    };
    EXPECT_EQ(g_loadSteps, expected);
}

TEST_F(GameScreen, EscapePausesAndEscapeOrResumeGoesOn)
{
    const struct {
        const char* how;
        bool byButton;
    } cases[] = {{"Escape", false}, {"Resume button", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TearDown();
        screen = nullptr;
        closed = false;
        SetUp();
        Open();
        Step(5);
        ASSERT_TRUE(SongPlaying());
        const Clock before = Now(*screen);

        Key(27);
        EXPECT_TRUE(screen->m_paused);
        stack.Settle();
        EXPECT_TRUE(Shown(GAME_FORM_PAUSED));
        EXPECT_TRUE(stack.Gui()->IsModal(screen->Form(GAME_FORM_PAUSED).index));
        EXPECT_TRUE(SongPaused());
        Step(25);
        EXPECT_TRUE(Now(*screen) == before) << "the game moved while paused";
        EXPECT_TRUE(SongPaused());

        if (c.byButton)
            stack.Click("Paused", "Resume");
        else
            Key(27);
        EXPECT_FALSE(screen->m_paused);
        stack.Settle();
        EXPECT_FALSE(Shown(GAME_FORM_PAUSED));
        EXPECT_TRUE(SongPlaying());
        Step(25);
        EXPECT_GT(screen->m_timerX, before.timerX);
        EXPECT_FALSE(Now(*screen) == before);
    }
}

TEST_F(GameScreen, QuitAsksAndNoGoesBackWhileYesEndsTheGame)
{
    Open();
    Step(2);
    Key(27);
    stack.Settle();
    stack.Click("Paused", "Quit");
    stack.Settle();
    EXPECT_FALSE(Shown(GAME_FORM_PAUSED));
    EXPECT_TRUE(Shown(GAME_FORM_CONFIRM));
    EXPECT_TRUE(stack.Gui()->IsModal(screen->Form(GAME_FORM_CONFIRM).index));

    stack.Click("Confirm", "No");
    stack.Settle();
    EXPECT_FALSE(Shown(GAME_FORM_CONFIRM));
    EXPECT_TRUE(Shown(GAME_FORM_PAUSED));
    EXPECT_TRUE(screen->m_paused);
    Step(3);
    EXPECT_TRUE(Active());

    stack.Click("Paused", "Quit");
    stack.Settle();
    stack.Click("Confirm", "Yes");
    EXPECT_TRUE(screen->m_closeRequested);
    Step();
    EXPECT_TRUE(closed) << "the screen did not exit on the next step";
    EXPECT_TRUE(screen->m_forms.empty());
    EXPECT_EQ(CurrentLevelPath, "");
}

TEST_F(GameScreen, EscapeOverTheConfirmFormResumesAndHidesBoth)
{
    Open();
    Key(27);
    stack.Settle();
    stack.Click("Paused", "Quit");
    stack.Settle();
    Key(27);
    stack.Settle();
    EXPECT_FALSE(screen->m_paused);
    EXPECT_FALSE(Shown(GAME_FORM_PAUSED));
    EXPECT_FALSE(Shown(GAME_FORM_CONFIRM));
}

TEST_F(GameScreen, GameOverShowsItsFormAndStopsThePlay)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) HighScores[i] = 0;
    Open();
    PlayToGameOver();
    EXPECT_EQ(screen->m_score, 60);  // six landings of 10, nothing erased
    EXPECT_TRUE(Shown(GAME_FORM_GAME_OVER));
    EXPECT_TRUE(stack.Gui()->IsModal(screen->Form(GAME_FORM_GAME_OVER).index));
    CControl* next = stack.Gui()->GetControl("GameOver", "Continue");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetLeft(), 256 + 156);  // the form stands at (256, 300)
    EXPECT_EQ(next->GetTop(), 300 + 104);
    EXPECT_EQ(stack.Gui()->m_pointerHideDelay, 0.0f);  // the pointer stays visible
    EXPECT_EQ(screen->m_highScorePosition, 0);

    const float line = screen->m_timerX;
    Step(25);
    EXPECT_EQ(screen->m_timerX, line) << "the line moves after game over";

    // Escape still pauses over the game-over form; Quit and Yes end the game.
    Key(27);
    stack.Settle();
    EXPECT_TRUE(Shown(GAME_FORM_PAUSED));
    EXPECT_TRUE(Shown(GAME_FORM_GAME_OVER));
    stack.Click("Paused", "Quit");
    stack.Settle();
    stack.Click("Confirm", "Yes");
    Step();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Shown(GAME_FORM_ENTER_NAME));
}

// A 60-point game against tables that place it at 0, in the middle
// (below an equal score), last, or nowhere.
TEST_F(GameScreen, ContinueEntersTheNameAndOkInsertsTheScoreAtItsPlace)
{
    const struct {
        std::vector<int> table;
        int position;
        const char* typed;  // null: keep the proposed name
    } cases[] = {
        {{50, 40, 30, 25, 20, 15, 10, 5, 2, 1}, 0, nullptr},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 5, "Grace"},
        {{1100, 1000, 900, 800, 700, 600, 500, 400, 300, 59}, 9, nullptr},
        {{1100, 1000, 900, 800, 700, 600, 500, 400, 300, 60}, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        TearDown();
        screen = nullptr;
        closed = false;
        SetUp();
        std::vector<std::string> names;
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = c.table[static_cast<size_t>(i)];
            HighScoreNames[i] = "name" + std::to_string(i);
            names.push_back(HighScoreNames[i]);
        }
        PlayerName = "Ada";
        Open();
        PlayToGameOver();
        ASSERT_EQ(screen->m_score, 60);
        EXPECT_EQ(screen->m_highScorePosition, c.position);

        stack.Click("GameOver", "Continue");
        stack.Settle();
        EXPECT_FALSE(Shown(GAME_FORM_GAME_OVER));
        if (c.position < 0) {
            EXPECT_FALSE(Shown(GAME_FORM_ENTER_NAME));
            Step();
            EXPECT_TRUE(closed);
            for (int i = 0; i < HIGH_SCORE_COUNT; ++i) EXPECT_EQ(HighScores[i], c.table[static_cast<size_t>(i)]);
            continue;
        }
        ASSERT_TRUE(Shown(GAME_FORM_ENTER_NAME));
        std::string proposed;
        ASSERT_TRUE(GetEditLineText("EnterName", "Input", proposed));
        EXPECT_EQ(proposed, "Ada");
        if (c.typed != nullptr) {
            ASSERT_TRUE(SetEditLineText("EnterName", "Input", c.typed));
        }
        const std::string name = c.typed != nullptr ? c.typed : "Ada";

        stack.Click("EnterName", "OK");
        stack.Settle();
        EXPECT_FALSE(Shown(GAME_FORM_ENTER_NAME));
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            const size_t at = static_cast<size_t>(i);
            if (i < c.position) {
                EXPECT_EQ(HighScores[i], c.table[at]) << i;
                EXPECT_EQ(HighScoreNames[i], names[at]) << i;
            } else if (i == c.position) {
                EXPECT_EQ(HighScores[i], 60);
                EXPECT_EQ(HighScoreNames[i], name);
            } else {
                EXPECT_EQ(HighScores[i], c.table[at - 1]) << i;
                EXPECT_EQ(HighScoreNames[i], names[at - 1]) << i;
            }
        }
        EXPECT_EQ(PlayerName, name);
        Step();
        EXPECT_TRUE(closed);
    }
}

TEST_F(GameScreen, HiddenKeyTwiceLeavesGodModeOffAndTheScoreOutOfTheTable)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) HighScores[i] = 0;
    Open();
    Key('`');
    EXPECT_TRUE(GodMode);
    EXPECT_TRUE(screen->m_highScoreDisabled);
    Key('`');
    EXPECT_FALSE(GodMode);
    EXPECT_TRUE(screen->m_highScoreDisabled);
    Key('x');  // any other character does nothing
    EXPECT_FALSE(GodMode);
    EXPECT_FALSE(screen->m_paused);

    PlayToGameOver();
    EXPECT_EQ(screen->m_highScorePosition, -1) << "a disabled game entered the table";
    Key('`');
    EXPECT_FALSE(GodMode) << "the hidden key acted after game over";
    stack.Click("GameOver", "Continue");
    stack.Settle();
    EXPECT_FALSE(Shown(GAME_FORM_ENTER_NAME));
    Step();
    EXPECT_TRUE(closed);
}

// The timer line's speed, 16 / repeat x bpm / 60 columns per second, from
// the song of each game; a song that gives no usable speed keeps the
// previous game's.
TEST_F(GameScreen, TheSongSetsTheTimerSpeedOrKeepsThePreviousOne)
{
    const float previous = 3.5f;
    const struct {
        const char* song;
        float speed;
    } cases[] = {
        {"<Song bpm=\"120\" repeat=\"8\"/>", 4.0f},
        {"<Song bpm=\"90\" repeat=\"16\"/>", 1.5f},
        {"<Song bpm=\"1e7\" repeat=\"1\"/>", static_cast<float>(16.0 * 1e7 / 60.0)},  // fast, but a speed
        {"", previous},                                  // no song
        {"<Song repeat=\"8\"/>", previous},              // no tempo
        {"<Song bpm=\"120\"/>", previous},               // no repeat
        {"<Song bpm=\"120\" repeat=\"0\"/>", previous},  // an infinite speed
        {"<Song bpm=\"0\" repeat=\"8\"/>", previous},    // a line that never moves
        {"<Song bpm=\"-120\" repeat=\"8\"/>", previous},
        {"<Song bpm=\"1e300\" repeat=\"1e-300\"/>", previous},  // overflows a double
        {"<Song bpm=\"1e40\" repeat=\"1\"/>", previous},        // beyond what a float holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        TearDown();
        screen = nullptr;
        closed = false;
        SetUp();
        TimerSpeed = previous;
        Open(c.song);
        EXPECT_EQ(TimerSpeed, c.speed);
    }
}

// The clock's readings (milliseconds) at each decoding that the game's
// thread did or waited for; each is charged a whole second of the clock.
std::vector<int64_t> g_decodeWaits;

void ChargeDecodeWait()
{
    LARGE_INTEGER now{};
    testsupport::FakeClock::Readings()->queryCounter(&now);
    g_decodeWaits.push_back(now.QuadPart);
    testsupport::FakeClock::Advance(1.0);
}

// The clock is reset when the level has loaded and the music starts right
// after: a song several minutes long, still decoding when the rest of the
// level is built, must not put its decoding between the two, or the sweep
// runs ahead of its music by that time for the whole game. Here the clock
// is the hand-driven one and the sound library decodes nothing before a
// sound is needed, charging each decoding on the game's thread a second of
// that clock: how fast this machine decodes plays no part. The main loop's
// first step measures the time since the reset; the song's first mixed
// frame must come within that one step of the clock's zero.
TEST_F(GameScreen, ALongSongStartsWithTheClock)
{
    const int minutes = 3;
    ASSERT_TRUE(WriteWav(folder.Path() + "/long.wav", minutes * 60 * 44100));
    const struct {
        const char* what;
        const char* song;
    } cases[] = {
        {"song part", "<Song bpm=\"60\" repeat=\"16\"><Sample file=\"long.wav\" use=\"loop\"/></Song>"},
        {"stream", "<Song bpm=\"60\" repeat=\"16\" file=\"long.wav\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        screen = nullptr;
        closed = false;
        // A machine on which no decoding is ever over before its sound is
        // wanted: the samples are decoded by the first call that needs them.
        soundOptions.decodeThreads = 0;
        recorder.onWait = ChargeDecodeWait;
        SetUp();
        UseFakeClock();
        g_decodeWaits.clear();
        Open(c.song);
        const double sinceReset = GetSystemTimer().GetTime();
        std::vector<float> mixed(882 * 2);
        ASSERT_EQ(sound->Render(mixed.data(), 882), 882);
        int first = -1;
        for (size_t i = 0; i < mixed.size() && first < 0; ++i)
            if (std::fabs(mixed[i]) > 1e-4f) first = static_cast<int>(i / 2);
        ASSERT_GE(first, 0) << "the song did not start";
        ASSERT_FALSE(g_decodeWaits.empty()) << "the song was never decoded on the game's thread";
        for (int64_t reading : g_decodeWaits)
            EXPECT_LT(reading, GetSystemTimer().m_startCount) << "a decoding after the clock's reset";
        EXPECT_LT(sinceReset + first / 44100.0, 0.02) << "the music starts after the clock";
    }
}

// A small sound memory (300000 bytes: 3.4 s of mono at the mixing rate) and
// parts of either length that it cannot all hold: a stated length past what
// is left is refused by the load, an unknown one by the wait at the load's
// end. Either is a sound that did not load: named once in the log, left out
// of the song, the strip and the sound slots. The level plays as the same
// level does whose refused part names a file found nowhere.
TEST_F(GameScreen, PartsTheSoundMemoryRefusesAreLeftOutAsPartsThatDidNotLoad)
{
    const int rate = 44100;
    folder.Write("a.flac", testsupport::SilentFlac(rate, 1, rate, false));          // fits
    folder.Write("b.flac", testsupport::SilentFlac(rate, 1, 2 * rate, true));       // fits
    folder.Write("c.flac", testsupport::SilentFlac(rate, 1, 3 * rate / 2, false));  // past the memory at its wait
    folder.Write("d.flac", testsupport::SilentFlac(rate, 1, 2 * rate, true));       // past the memory at its load
    folder.Write("e.flac", testsupport::SilentFlac(rate, 1, rate / 2, false));      // past the memory at its wait
    struct Seen {
        std::vector<int> loops;
        std::vector<std::vector<float>> strip;  // x, y and width of each image
        std::vector<std::string> failures;
        int rotateSound = 0;
        bool playing = false;
    };
    const auto load = [&](const std::string& third) {
        TearDown();
        screen = nullptr;
        closed = false;
        soundOptions.soundMemory = 300000;
        soundOptions.decodeThreads = 0;  // each sample decoded by its wait, in order
        SetUp();
        testsupport::LogCapture log;
        Open("<Song bpm=\"60\" repeat=\"16\"><Sample file=\"a.flac\" use=\"loop\"/><Sample file=\"" + third +
             "\" use=\"loop\"/><Sample file=\"b.flac\" use=\"once\"/><Sample file=\"d.flac\" use=\"loop\"/></Song>"
             "<Display><Song x=\"100\" y=\"700\" width=\"50\"><Once><Image type=\"S\" width=\"20\" height=\"10\"/>"
             "</Once><Loop><Image type=\"S\" width=\"30\" height=\"10\"/></Loop></Song></Display>"
             "<Sounds><Rotate file=\"e.flac\"/></Sounds>");
        Seen seen;
        for (const SongPart& part : screen->m_song.Parts()) {
            EXPECT_TRUE(part.sample->valid);
            seen.loops.push_back(part.loop);
        }
        for (const CImage* image : screen->m_song.Strip().Images())
            seen.strip.push_back({image->GetX(), image->GetY(), image->GetWidth()});
        for (const std::string& message : log.Messages())
            if (message.find("failed to load sound") != std::string::npos) seen.failures.push_back(message);
        seen.rotateSound = screen->m_sounds[SOUND_ROTATE].sampleIndex;
        seen.playing = SongPlaying();
        return seen;
    };
    const Seen refused = load("c.flac");
    const Seen missing = load("nowhere.flac");
    EXPECT_EQ(refused.loops, std::vector<int>({1, 0}));
    EXPECT_EQ(refused.failures, std::vector<std::string>({"CGameModule failed to load sound: d.flac\n",
                                                          "CGameModule failed to load sound: c.flac\n",
                                                          "CGameModule failed to load sound: e.flac\n"}));
    EXPECT_EQ(refused.rotateSound, -1);
    EXPECT_TRUE(refused.playing);
    EXPECT_EQ(refused.strip, missing.strip);
    ASSERT_EQ(refused.strip.size(), 2u);
    EXPECT_EQ(refused.strip[1][0] - refused.strip[0][0], 50.0f);
    EXPECT_EQ(refused.strip[1][2], 20.0f);  // the once image, of the once part
    EXPECT_EQ(missing.loops, refused.loops);
    EXPECT_EQ(missing.failures, std::vector<std::string>({"CGameModule failed to load sound: nowhere.flac\n",
                                                          "CGameModule failed to load sound: d.flac\n",
                                                          "CGameModule failed to load sound: e.flac\n"}));
    EXPECT_EQ(missing.rotateSound, -1);
}

// Direct play's "$" song: a stream in place of the level's parts.
TEST_F(GameScreen, ASongOverridePlaysInPlaceOfTheLevelsParts)
{
    SongOverride = "part.wav";
    Open();
    EXPECT_TRUE(screen->m_song.Parts().empty());
    EXPECT_TRUE(screen->m_song.Strip().Images().empty());
    ASSERT_GE(screen->m_songStream, 0);
    EXPECT_EQ(screen->m_streams.at(static_cast<size_t>(screen->m_songStream)).fileName, "part.wav");
    screen->Exit();
    closed = true;
    EXPECT_EQ(SongOverride, "") << "the override outlived its game";
}

// In a fresh process, so that no earlier game has set the speed: a first
// game whose level has no song sweeps at one column per second.
TEST_F(GameScreen, AFirstGameWithoutASongSweepsAtOneColumnPerSecond)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Open("");
            Step(50);
            // _exit: the child leaves without the leak check and the
            // destructors of the parent's world.
            _exit(std::fabs(screen->m_timerX - static_cast<float>(CellWidth)) < 1.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
