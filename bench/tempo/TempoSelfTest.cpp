#include "bench/tempo/TempoSelfTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"
#include "bench/tempo/TempoAnalysis.h"

namespace tempo {

namespace {

const int SELF_TEST_PERIOD = 1024;

}  // namespace

int SelfTest(const std::string& dataDir)
{
    Session session;
    session.level = "Ninja";
    session.levelFile = "Base\\Ninja.xml";
    session.period = SELF_TEST_PERIOD;
    session.initStart = session.initEnd = 100.0;
    session.reset = 101.0;
    const double seconds = 26.0;
    LevelMusic music;
    std::string error;
    if (!ReadLevelMusic(dataDir, session.levelFile, music, error)) {
        std::printf("self-test: %s\n", error.c_str());
        return 1;
    }
    // A line that keeps time; each erase's step is given its half-beat below.
    const double halfBeatSeconds = 30.0 / music.bpm;
    for (int n = 1; n * 0.02 < seconds; ++n) {
        SessionStep step;
        step.time = session.reset + n * 0.02;
        step.columns = static_cast<int>(std::floor((n - 1) * 0.02 / halfBeatSeconds));
        session.steps.push_back(step);
    }
    Stereo part1, part2, erase10, erase16, drop;
    const struct {
        std::string file;
        Stereo* voice;
    } files[] = {{music.parts[0], &part1}, {music.parts[1], &part2}, {music.erases[0], &erase10},
                 {music.erases[1], &erase16}, {music.effects[2], &drop}};
    for (const auto& file : files) {
        std::string name = file.file;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!RenderVoice(dataDir + "/" + name, *file.voice, error)) {
            std::printf("self-test: %s\n", error.c_str());
            return 1;
        }
    }
    Stereo recording;
    recording.samples.assign(static_cast<size_t>((seconds + 2.0) * RATE) * 2, 0.0f);
    std::mt19937 random(7);
    // A sound heard at `frame`: its wall time is up to one period earlier,
    // or, played while the writer was held up, `late` seconds after its place.
    auto place = [&](const std::string& name, const Stereo& voice, long long frame, int volume, int loops,
                     double late = 0.0) {
        for (int pass = 0; pass < loops; ++pass)
            AddVoice(recording, voice, frame + pass * voice.Frames(), volume / 255.0);
        SessionPlay play;
        const double early = std::uniform_real_distribution<double>(0.0, session.period)(random);
        play.time = session.initEnd + (frame - early + session.period) / RATE;
        if (late > 0.0)
            play.time = session.initEnd + static_cast<double>(frame + session.period) / RATE + late;
        play.volume = volume;
        play.name = name;
        play.step = StepAt(session, play.time);
        session.plays.push_back(play);
        return play.step;
    };
    const long long songStart = static_cast<long long>((session.reset - session.initEnd) * RATE) + 333;
    const long long gap = 1234;
    const long long secondStart = songStart + part1.Frames() + gap;
    place(music.parts[0], part1, songStart, 200, 1);
    const double halfBeat = RATE * 30.0 / music.bpm;
    struct Placed {
        long long frame;
        double offsetMs;
    };
    std::vector<Placed> placed;
    const double offsets[] = {0.0, 7.5, -3.0, 15.25, 31.0, 2.0, 190.0, -8.0};  // one past a quarter beat
    const int stalled = 5;  // the erase played while the writer was held up
    const double stallLength = 0.15;
    double stallFrom = 0.0;
    for (int i = 0; i < 8; ++i) {
        const long long anchor = i < 4 ? songStart : secondStart;
        const double beatAt = anchor + (3 + 7 * (i % 4)) * halfBeat;
        const long long frame = static_cast<long long>(std::llround(beatAt + offsets[i] / 1000.0 * RATE));
        if (i == 2)
            place(music.effects[2], drop, frame - 2000, 210, 1);  // a drop sound under the erase's start
        if (i == stalled)
            stallFrom = session.initEnd + static_cast<double>(frame + session.period) / RATE - 0.03;
        const int step = place(i % 2 == 0 ? music.erases[0] : music.erases[1], i % 2 == 0 ? erase10 : erase16, frame,
                               230, 1, i == stalled ? 0.05 : 0.0);
        // The line has marked that half-beat when the step after the erase begins.
        if (step >= 0 && step + 1 < static_cast<int>(session.steps.size()))
            session.steps[static_cast<size_t>(step) + 1].columns =
                (i < 4 ? 0 : static_cast<int>(std::llround(part1.Frames() / halfBeat))) + 3 + 7 * (i % 4);
        placed.push_back({frame, (frame - beatAt) / RATE * 1000.0});
        if (i == 3)
            place(music.parts[1], part2, secondStart, 200, 2);
    }
    std::sort(session.plays.begin(), session.plays.end(),
              [](const SessionPlay& a, const SessionPlay& b) { return a.time < b.time; });
    session.quit = session.initEnd + (secondStart + 1.5 * part2.Frames() + session.period) / RATE;
    // The writer: a period written a little after real time has passed its
    // end, and those due while it was held up all at once afterwards.
    const WavLayout layout{68, 8};
    for (long long k = 0; (k + 1) * session.period <= recording.Frames(); ++k) {
        const double due = session.initEnd + static_cast<double>((k + 1) * session.period) / RATE;
        double time = due + std::uniform_real_distribution<double>(0.0, 0.3 * session.period / RATE)(random);
        if (due >= stallFrom && due < stallFrom + stallLength)
            time = stallFrom + stallLength;
        if (!session.written.empty())
            time = std::max(time, session.written.back().time);
        session.written.push_back({time, layout.dataOffset + (k + 1) * session.period * layout.frameBytes});
    }

    Analysis analysis;
    Analyse(session, recording, layout, dataDir, analysis);
    PrintAnalysis(session, analysis, true);
    bool ok = analysis.failure.empty() && analysis.partStarts.size() == 2 && analysis.erases.size() == placed.size();
    if (ok) {
        ok = analysis.partStarts[0].frame == songStart && analysis.partStarts[1].frame == secondStart &&
             analysis.partStarts[0].gap == gap;
        for (size_t i = 0; i < placed.size(); ++i)
            ok = ok && std::fabs(analysis.erases[i].raw - placed[i].offsetMs) < 1e-6 &&
                 analysis.erases[i].writerBehind == (i == stalled);
        for (const FoundVoice& voice : analysis.voices)
            ok = ok && voice.frame >= 0;
    }
    std::printf("self-test: part starts at frames %lld and %lld with a gap of %lld frames, %zu erases at known "
                "offsets, one played while the writer was held up: %s\n",
                songStart, secondStart, gap, placed.size(), ok ? "all found as placed" : "NOT found as placed");
    return ok ? 0 : 1;
}

}  // namespace tempo
