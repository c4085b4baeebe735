// The judge of what was heard (tests/support/SoundJudge.h) on recordings
// made here with known holes, clicks, pauses and stalls: a sine for the
// game's music, another for the reference, both heard from wall time 100 s,
// the play ending 20 s later. No server, no game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/SoundJudge.h"

namespace {

const double HEARD_AT = 100.0;
const double PLAY_SECONDS = 20.0;

heard::Sound Sine(double seconds, double hz)
{
    heard::Sound sound;
    const long long frames = static_cast<long long>(seconds * heard::RATE);
    sound.samples.resize(static_cast<size_t>(2 * frames));
    for (long long f = 0; f < frames; ++f) {
        const float v = static_cast<float>(0.3 * std::sin(2.0 * M_PI * hz * static_cast<double>(f) / heard::RATE));
        sound.samples[static_cast<size_t>(2 * f)] = v;
        sound.samples[static_cast<size_t>(2 * f + 1)] = v;
    }
    return sound;
}

long long FrameAt(double seconds)
{
    return static_cast<long long>(seconds * heard::RATE);
}

// Exact silence from `at` s into the play, for `ms`, faded out before and
// in after over RAMP frames, as the game's pause does, so that its edges
// do not click.
const long long RAMP = 132;
void Hole(heard::Sound& sound, double at, double ms)
{
    const long long from = FrameAt(at), to = std::min(sound.Frames(), from + FrameAt(ms / 1000.0));
    for (long long f = std::max(0LL, from - RAMP); f < std::min(sound.Frames(), to + RAMP); ++f) {
        const float gain = f < from ? static_cast<float>(from - f) / RAMP
                           : f >= to ? static_cast<float>(f - to + 1) / RAMP
                                     : 0.0f;
        sound.samples[static_cast<size_t>(2 * f)] *= gain;
        sound.samples[static_cast<size_t>(2 * f + 1)] *= gain;
    }
}

// A jump far beyond the sine's own steps, at `at` s.
void Jump(heard::Sound& sound, double at)
{
    const size_t i = static_cast<size_t>(2 * FrameAt(at));
    sound.samples[i] = sound.samples[i + 1] = 0.95f;
}

struct Case {
    const char* name;
    void (*make)(heard::Sound& game, heard::Sound& reference, heard::PlayHeard& play);
    heard::Verdict verdict;
    int judgedHoles;  // -1: not checked
    int judgedClicks;
};

void Stall(heard::PlayHeard& play, double at, double ms)
{
    testsupport::MachineStall stall;
    stall.from = HEARD_AT + at;
    stall.to = stall.from + ms / 1000.0;
    play.stalls.push_back(stall);
}

void Pause(heard::PlayHeard& play, double key, double resume)
{
    play.pauses.push_back({HEARD_AT + key, HEARD_AT + resume});
}

const Case CASES[] = {
    {"TheMusicWhole", [](heard::Sound&, heard::Sound&, heard::PlayHeard&) {}, heard::Verdict::PASS, 0, 0},
    {"AHoleWhereTheReferenceHeld", [](heard::Sound& g, heard::Sound&, heard::PlayHeard&) { Hole(g, 7.0, 40.0); },
     heard::Verdict::FAIL, 1, -1},
    {"AClickWhereTheReferenceHeld", [](heard::Sound& g, heard::Sound&, heard::PlayHeard&) { Jump(g, 5.0); },
     heard::Verdict::FAIL, 0, 1},
    {"AHoleWithinATenthOfASecondOfTheReferencesOwn",
     [](heard::Sound& g, heard::Sound& r, heard::PlayHeard&) {
         Hole(g, 7.0, 40.0);
         Hole(r, 7.06, 20.0);
     },
     heard::Verdict::PASS, 0, 0},
    {"AHoleHalfASecondFromTheReferencesOwn",
     [](heard::Sound& g, heard::Sound& r, heard::PlayHeard&) {
         Hole(g, 7.0, 40.0);
         Hole(r, 7.5, 20.0);
     },
     heard::Verdict::FAIL, 1, -1},
    // What the busy audio thread made: a stall as long as the hole, seen by
    // a witness that was not above it, and so not watched.
    {"AHoleAtAStallThatWasNotWatched",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 7.0, 40.0);
         Stall(p, 6.99, 61.0);
         p.stallsWatched = false;
     },
     heard::Verdict::FAIL, 1, -1},
    {"AHoleNoLongerThanTheStallAndTheServersHold",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 7.0, 40.0);
         Stall(p, 6.99, 20.0);
     },
     heard::Verdict::PASS, 0, 0},
    {"AHoleLongerThanTheStallAndTheServersHold",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 7.0, 80.0);
         Stall(p, 6.99, 20.0);
     },
     heard::Verdict::FAIL, 1, -1},
    {"AClickAtAStall",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Jump(g, 7.0);
         Stall(p, 6.99, 15.0);
     },
     heard::Verdict::PASS, 0, 0},
    {"TheMusicStoppingForGoodHalfWay",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard&) { Hole(g, 10.0, (PLAY_SECONDS + 1.0 - 10.0) * 1000.0); },
     heard::Verdict::FAIL, 1, -1},
    {"APausesSilenceEndingSoonAfterItsResume",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 8.01, 2050.0);
         Pause(p, 8.0, 10.0);
     },
     heard::Verdict::PASS, 0, 0},
    {"APausesSilenceGoingOnLongAfterItsResume",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 8.01, 2300.0);
         Pause(p, 8.0, 10.0);
     },
     heard::Verdict::FAIL, 1, -1},
    // A drop-out of the reference every half second excuses a tenth of a
    // second either side of each: too much to say anything of the game.
    {"AReferenceThatDroppedOutThroughout",
     [](heard::Sound&, heard::Sound& r, heard::PlayHeard&) {
         for (double at = 0.25; at < PLAY_SECONDS; at += 0.5)
             Hole(r, at, 10.0);
     },
     heard::Verdict::TOO_BUSY, 0, 0},
    {"StallsThroughout",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard& p) {
         Hole(g, 7.0, 20.0);
         for (double at = 0.5; at < PLAY_SECONDS; at += 0.5)
             Stall(p, at, 30.0);
     },
     heard::Verdict::TOO_BUSY, 0, -1},
    {"NoMusicAtAll",
     [](heard::Sound& g, heard::Sound&, heard::PlayHeard&) { std::fill(g.samples.begin(), g.samples.end(), 0.0f); },
     heard::Verdict::FAIL, 0, 0},
};

class SoundJudge : public testing::TestWithParam<Case> {};

// The play of the two recordings, both heard from HEARD_AT to its end.
heard::PlayHeard PlayOf(const heard::Sound& game, const heard::Sound& reference)
{
    heard::PlayHeard play;
    play.game = &game;
    play.gameClock.known = true;
    play.gameClock.start = HEARD_AT;
    play.reference = &reference;
    play.referenceClock = play.gameClock;
    play.playEnd = HEARD_AT + PLAY_SECONDS;
    return play;
}

TEST_P(SoundJudge, TellsTheGameFromTheMachine)
{
    const Case& c = GetParam();
    heard::Sound game = Sine(PLAY_SECONDS + 1.0, 440.0), reference = Sine(PLAY_SECONDS + 1.0, 523.0);
    heard::PlayHeard play = PlayOf(game, reference);
    play.stallsWatched = true;
    c.make(game, reference, play);
    const heard::Judgement j = heard::Judge(play);
    std::string lines;
    for (const std::string& line : j.Lines(HEARD_AT))
        lines += "\n  " + line;
    EXPECT_EQ(j.verdict, c.verdict) << j.Summary() << lines;
    if (c.judgedHoles >= 0) {
        EXPECT_EQ(j.judgedHoles, c.judgedHoles) << j.Summary() << lines;
    }
    if (c.judgedClicks >= 0) {
        EXPECT_EQ(j.judgedClicks, c.judgedClicks) << j.Summary() << lines;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, SoundJudge, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The excused share is measured on the music: a quarter of it excused by
// the reference's drop-outs reads as a quarter.
TEST(SoundJudgeShare, IsTheShareOfTheMusicExcused)
{
    heard::Sound game = Sine(PLAY_SECONDS + 1.0, 440.0), reference = Sine(PLAY_SECONDS + 1.0, 523.0);
    for (double at = 0.5; at < PLAY_SECONDS / 2; at += 0.4)
        Hole(reference, at, 10.0);
    const heard::Judgement j = heard::Judge(PlayOf(game, reference));
    EXPECT_NEAR(j.excusedShare, 24 * 0.21 / PLAY_SECONDS, 0.01) << j.Summary();
    EXPECT_EQ(j.referenceHoles, 24);
}

}  // namespace
