// The sweep keeps the song's tempo: ten minutes of each shipped level, on
// the hand-driven clock and the sound library's hand-driven output, with a
// player who earns bonus erases (and with them part changes and level-ups),
// checked against what was mixed: where each song part and each bonus sound
// started and ended on the output's timeline.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "engine/Input.h"
#include "engine/SoundDevice.h"
#include "engine/SystemTimer.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "tests/support/HandDrivenSound.h"
#include "tests/support/MixRecorder.h"
#include "platform/win32/Win32.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ScratchRegistry.h"

namespace {

const int RATE = 44100;
const int STEP_FRAMES = 882;  // one 0.02 s step of sound
const int MINUTES = 10;
const int64_t TOLERANCE = RATE * 5 / 1000;  // 5 ms

// A player who earns a bonus every pass of the line: in god mode every
// piece has one colour, so each landed piece is a 2 x 2 block by itself;
// three of them stacked in one column pair just behind the line are marked
// together when it comes round and erased as twelve squares at once.
struct StackingPlayer {
    int held = -1;
    int pair = -1;     // left column of the pair being stacked
    int stacked = 0;   // pieces landed there
    bool dropping = false;

    static int PairBehindTheLine(const CGameScreen& screen)
    {
        const int line = static_cast<int>(screen.m_timerX / static_cast<float>(CellWidth));
        return std::min((line + 14) % 16, 14);
    }
    void Advance(const CGameScreen& screen)
    {
        if (screen.m_pieceRow == 11 && screen.m_spawnDelay == 2.0f) {
            // A new piece: the last one has landed. The drop key is let go
            // for a step, as a landing latches it.
            if (dropping)
                ++stacked;
            dropping = true;
            if (pair < 0 || stacked >= 3) {
                pair = PairBehindTheLine(screen);
                stacked = 0;
            }
            held = -1;
            return;
        }
        if (screen.m_pieceColumn > pair)
            held = held == VK_LEFT ? -1 : VK_LEFT;
        else if (screen.m_pieceColumn < pair)
            held = held == VK_RIGHT ? -1 : VK_RIGHT;
        else
            held = VK_DOWN;
    }
};
StackingPlayer* g_player = nullptr;

short PlayerKeys(int key)
{
    return g_player != nullptr && key == g_player->held ? static_cast<short>(0x8000) : 0;
}

// One pass of a song part as it was mixed: from its first mixed frame to
// the frame after its last, `offset` frames into its sound at the start.
struct PartPlay {
    int part = -1;
    int64_t start = -1;
    int64_t end = -1;
    int64_t offset = 0;
};

class SongTempo : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!stack.Ready()) GTEST_SKIP() << "no graphics device";
        inside = std::make_unique<testsupport::CurrentDirectory>(std::string(PLINDOR_SOURCE_DIR) + "/data");
        ASSERT_TRUE(inside->Changed());
        GetSoundLibraryFormat().channels = 32;
        GetSoundLibraryFormat().mixRate = RATE;
        MixerOptions options;
        options.observer = &recorder;
        sound = std::make_unique<testsupport::HandDrivenSound>(options);
        testsupport::FakeClock::Reset(1000);
        GetSystemTimer().SetClock(testsupport::FakeClock::Readings());
        ApplyResolution(1024, 768);
        ClearInput();
        g_player = &player;
        SetKeyStateFunction(PlayerKeys);
    }
    void TearDown() override
    {
        if (screen) {
            screen->Exit();
            SetModule(MODULE_GAME, nullptr);
            screen.reset();
        }
        SetKeyStateFunction(nullptr);
        g_player = nullptr;
        ClearInput();
        GodMode = false;
        GetSystemTimer().SetClock(nullptr);
        sound.reset();
        GetSoundLibraryFormat().channels = 0;
        inside.reset();
        CurrentLevelPath = savedLevel;
    }
    // One fixed step as the main loop runs it, after the sound of the step
    // before: the clock moves on by the step, then the GUI, input and screen.
    void Step()
    {
        const std::vector<float> mixed = sound->Render(STEP_FRAMES);
        for (int i = 0; i < STEP_FRAMES; ++i)
            silent.push_back(std::fabs(mixed[2 * size_t(i)]) < 1e-7f && std::fabs(mixed[2 * size_t(i) + 1]) < 1e-7f);
        testsupport::FakeClock::Advance(0.02);
        GetSystemTimer().Update();
        player.Advance(*screen);
        stack.Gui()->Update(MODULE_STEP);
        UpdateInput(MODULE_STEP);
        screen->Update(MODULE_STEP);
    }

    testsupport::MixRecorder recorder;
    std::unique_ptr<testsupport::HandDrivenSound> sound;
    std::vector<bool> silent;  // every frame mixed: whether it was digital silence
    testsupport::ScratchRegistry registry;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    testsupport::GuiStack stack{menutest::GameGui()};
    std::unique_ptr<CGameScreen> screen;
    StackingPlayer player;
    std::string savedLevel = CurrentLevelPath;
};

// Every bonus sound's first mixed frame falls on the half-beat grid of the
// song as it was mixed: the line is moved in 0.02 s steps, so it sees a
// half-beat up to a step late, and the sound must come within 5 ms of that
// window. And the song's timeline goes on without a gap or an overlap
// through every part change and level-up.
TEST_P(SongTempo, BonusSoundsFallOnTheSongsHalfBeatsForTenMinutes)
{
    CurrentLevelPath = GetParam();
    screen = std::make_unique<CGameScreen>();
    SetModule(MODULE_GAME, screen.get());
    AppendActiveModule(screen.get());
    recorder.Record(true);
    GodMode = true;  // one colour for every piece, the first four too
    screen->Open(MODULE_GAME);
    ASSERT_EQ(screen->m_errorText, "");
    const SongProgress& song = screen->m_song;
    ASSERT_EQ(song.Parts().size(), 4u);

    // What the sounds are: the song's parts by their samples, the bonus sounds.
    std::map<FSOUND_SAMPLE*, int> parts;
    std::vector<int64_t> partLengths;
    for (size_t i = 0; i < song.Parts().size(); ++i) {
        parts[song.Parts()[i].sample->sample] = static_cast<int>(i);
        partLengths.push_back(FSOUND_Sample_GetLength(song.Parts()[i].sample->sample));
    }
    std::vector<FSOUND_SAMPLE*> bonuses;
    for (int slot : {SOUND_REMOVE10, SOUND_REMOVE16, SOUND_REMOVE20, SOUND_REMOVE24}) {
        const int index = screen->m_sounds[slot].sampleIndex;
        ASSERT_GE(index, 0);
        bonuses.push_back(screen->m_samples[static_cast<size_t>(index)].sample);
    }

    const int steps = MINUTES * 60 * 50;
    for (int i = 0; i < steps && !screen->m_gameOver; ++i)
        Step();
    if (screen->m_gameOver) {
        std::string rows;
        for (const std::string& row : BoardRows(*screen)) rows += row + "\n";
        FAIL() << "the player lost before ten minutes, at " << screen->m_score << " points, level " << song.Level() << ":\n" << rows;
    }
    sound->Render(STEP_FRAMES);

    // The song as it was mixed: each part's passes, in order.
    std::vector<PartPlay> plays;
    std::vector<int64_t> bonusStarts;
    for (const MixEvent& event : recorder.TakeEvents()) {
        auto part = parts.find(event.sample);
        if (part != parts.end()) {
            if (event.start) {
                plays.push_back({part->second, event.frame, -1, event.offset});
            } else {
                ASSERT_FALSE(plays.empty());
                plays.back().end = event.frame;
            }
        } else if (event.start && std::find(bonuses.begin(), bonuses.end(), event.sample) != bonuses.end()) {
            bonusStarts.push_back(event.frame);
        }
    }
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.front().start, 0) << "the song does not start with the clock";
    EXPECT_EQ(plays.front().offset, 0);
    // Each part starts from its first frame on the frame after the last of
    // the one before, with no silence between: the music's own time goes on
    // through the change, and nothing of it is skipped.
    int64_t songStart = plays.front().start;  // the music's time 0 on the timeline
    int64_t composed = 0;                     // music played before the current part
    std::vector<int64_t> origins;             // each play's part time 0 on the timeline
    for (size_t i = 0; i < plays.size(); ++i) {
        const PartPlay& play = plays[i];
        SCOPED_TRACE("part change " + std::to_string(i));
        origins.push_back(play.start - play.offset);
        EXPECT_EQ(play.start - play.offset, songStart + composed) << "the song's timeline broke at a part change";
        EXPECT_EQ(play.offset, 0) << "the part's start was skipped";
        if (i > 0) {
            EXPECT_EQ(play.start, plays[i - 1].end) << "a gap or an overlap between two parts";
            // What was mixed around the change: no run of digital silence.
            int64_t run = 0;
            int64_t longest = 0;
            for (int64_t f = std::max<int64_t>(play.start - STEP_FRAMES, 0);
                 f < std::min<int64_t>(play.start + STEP_FRAMES, static_cast<int64_t>(silent.size())); ++f) {
                run = silent[static_cast<size_t>(f)] ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            EXPECT_LT(longest, RATE / 1000) << "silence at the part change";
        }
        if (i + 1 < plays.size()) {
            ASSERT_GE(play.end, 0);
            const int64_t length = partLengths[static_cast<size_t>(play.part)];
            const int64_t played = play.end - (play.start - play.offset);
            EXPECT_EQ(played % length, 0) << "a part ended inside a pass";
            composed += played;
        }
    }

    // The half-beat grid of each part's passes; every bonus sound's lateness
    // against it.
    TiXmlDocument level;
    std::string levelFile = GetParam();
    std::replace(levelFile.begin(), levelFile.end(), '\\', '/');
    ASSERT_TRUE(level.LoadFile(levelFile.c_str()));
    double bpm = 0.0;
    TiXmlHandle(&level).FirstChild("PAK").FirstChild("Level").FirstChild("Song").ToElement()->QueryDoubleAttribute("bpm", &bpm);
    ASSERT_GT(bpm, 0.0);
    const double halfBeat = RATE * 30.0 / bpm;
    int checked = 0;
    int64_t worst = 0;
    for (int64_t start : bonusStarts) {
        size_t play = 0;
        while (play + 1 < plays.size() && plays[play + 1].start <= start)
            ++play;
        const int64_t length = partLengths[static_cast<size_t>(plays[play].part)];
        const int64_t inPass = (start - origins[play]) % length;
        double late = inPass - halfBeat * static_cast<int64_t>(inPass / halfBeat);
        if (late > halfBeat - TOLERANCE)
            late -= halfBeat;
        SCOPED_TRACE("bonus sound at " + std::to_string(start / static_cast<double>(RATE)) + " s");
        EXPECT_GE(late, -TOLERANCE) << "early against the music";
        EXPECT_LE(late, STEP_FRAMES + TOLERANCE) << "late against the music";
        worst = std::max<int64_t>(worst, static_cast<int64_t>(late));
        ++checked;
    }
    RecordProperty("bonus_sounds", checked);
    RecordProperty("part_plays", static_cast<int>(plays.size()));
    RecordProperty("worst_lateness_frames", static_cast<int>(worst));
    RecordProperty("level", song.Level());
    EXPECT_GE(checked, MINUTES * 6) << "the player earned too few bonuses";
    EXPECT_GE(song.Level(), 4) << "the song went round too few times";
}

INSTANTIATE_TEST_SUITE_P(Shipped, SongTempo, ::testing::Values("Base\\Ninja.xml", "Base\\Robot.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("Ninja") != std::string::npos ? "Ninja" : "Robot";
                         });

}  // namespace
