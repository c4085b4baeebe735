#include <cstdio>
#include <string>
#include <vector>

#include "app/MainLoop.h"
#include "bench/BenchClock.h"
#include "bench/tempo/Figures.h"
#include "bench/tempo/TempoAnalysis.h"

namespace tempo {

namespace {

const double CLOSE_FIT = 0.9999;  // listed in the detail when they fit worse
const double BIN_SECONDS = 15.0;
const double LATE_FROM_SECONDS = 90.0;

// The erase figures: median and worst, by stretches of time, the drift and
// the late ones.
void PrintEraseFigures(const std::vector<EraseFigure>& erases, double seconds)
{
    std::vector<double> times, raws, beyonds;
    for (const EraseFigure& e : erases) {
        times.push_back(e.time);
        raws.push_back(e.raw);
        beyonds.push_back(e.beyond);
    }
    std::printf("    median %+7.1f ms  worst %+7.1f ms   beyond the step lateness: median %+7.1f ms  worst %+7.1f ms\n",
                Median(raws), Worst(raws), Median(beyonds), Worst(beyonds));
    std::printf("    over time (median, with the number of erases):\n");
    for (double from = 0.0; from < seconds; from += BIN_SECONDS) {
        std::vector<double> binRaw, binBeyond;
        for (const EraseFigure& e : erases) {
            if (e.time >= from && e.time < from + BIN_SECONDS) {
                binRaw.push_back(e.raw);
                binBeyond.push_back(e.beyond);
            }
        }
        if (binRaw.empty() && from + BIN_SECONDS > seconds)
            break;  // a last stretch shorter than the others, without an erase
        if (binRaw.empty())
            std::printf("      %4.0f-%4.0f s   none\n", from, from + BIN_SECONDS);
        else
            std::printf("      %4.0f-%4.0f s  %+7.1f ms   beyond %+7.1f ms   (%zu)\n", from, from + BIN_SECONDS,
                        Median(binRaw), Median(binBeyond), binRaw.size());
    }
    std::printf("    drift: %+7.1f ms a minute   beyond the step lateness: %+7.1f ms a minute\n",
                Slope(times, raws) * 60.0, Slope(times, beyonds) * 60.0);
    std::vector<double> lateRaw, lateBeyond;
    for (const EraseFigure& e : erases) {
        if (e.time >= LATE_FROM_SECONDS) {
            lateRaw.push_back(e.raw);
            lateBeyond.push_back(e.beyond);
        }
    }
    if (lateRaw.empty())
        std::printf("    after %.0f s: no erase\n", LATE_FROM_SECONDS);
    else
        std::printf("    after %.0f s: median %+7.1f ms  worst %+7.1f ms   beyond: median %+7.1f ms  worst %+7.1f ms  "
                    "(%zu)\n",
                    LATE_FROM_SECONDS, Median(lateRaw), Worst(lateRaw), Median(lateBeyond), Worst(lateBeyond),
                    lateRaw.size());
}

}  // namespace

void PrintAnalysis(const Session& session, const Analysis& a, bool detail)
{
    std::printf("%s (%g bpm, %g beats a sweep, a half-beat %.1f ms = %.3f steps), mixer period %d frames\n",
                session.level.c_str(), a.bpm, a.repeat, a.halfBeat / RATE * 1000.0,
                a.halfBeat / RATE / static_cast<double>(MODULE_STEP_SECONDS), session.period);
    if (!a.failure.empty()) {
        std::printf("  could not measure: %s\n", a.failure.c_str());
        return;
    }
    for (const std::string& note : a.notes)
        std::printf("  note: %s\n", note.c_str());
    if (session.gameOver > 0.0)
        std::printf("  note: the game was over %.1f s after the line's start\n", session.gameOver - session.reset);

    // How well the recording is explained.
    double partWorst = 1.0, voiceWorst = 1.0, gainLow = 1.0, gainHigh = 1.0;
    size_t found = 0;
    for (const PartStart& start : a.partStarts)
        partWorst = std::min(partWorst, start.correlation);
    for (const FoundVoice& voice : a.voices) {
        if (voice.frame < 0)
            continue;
        ++found;
        voiceWorst = std::min(voiceWorst, voice.correlation);
        gainLow = std::min(gainLow, voice.gain);
        gainHigh = std::max(gainHigh, voice.gain);
    }
    std::printf("  %.1f s of the song analysed; %zu part starts found (correlation >= %.6f), %zu of %zu effect sounds "
                "(correlation >= %.6f, gain %.5f to %.5f of the model's)\n",
                a.seconds, a.partStarts.size(), partWorst, found, a.voices.size(), voiceWorst, gainLow, gainHigh);
    std::printf("  the song and the effects found leave %.1f dB of the recording unexplained (worst half second "
                "%.1f dB, at %.1f s)\n",
                a.unexplained, a.worstBlock, a.worstBlockTime);
    std::printf("  the song's first start against the line's start (the loop's clock reset): %+.1f ms\n",
                a.songAgainstLine);
    std::printf("  the loop: %d steps, at most %.1f ms behind the 0.02 s grid from the reset (%d steps more than "
                "%.0f ms), at most %.1f ms between two steps\n",
                a.stepCount, a.stepBehindMost, a.stepsBehind, STEP_BEHIND_MS, a.longestPause);
    size_t leftOut = 0;
    for (const FoundVoice& voice : a.voices)
        leftOut += voice.frame >= 0 && voice.writerBehind ? 1 : 0;
    if (a.writerKnown)
        std::printf("  the wave writer: its clock read off %d writes, at most %.1f ms behind real time (%d writes more "
                    "than a period); %zu effect sounds played while it was behind are left out below\n",
                    a.writerWrites, a.writerBehindMost, a.writerLateWrites, leftOut);

    // The song's timeline.
    std::printf("  part changes (the gap each puts into the song's timeline; > 0 the music is later):\n");
    double total = 0.0;
    const long long songStart = a.partStarts.front().frame;
    for (size_t i = 1; i < a.partStarts.size(); ++i) {
        const PartStart& before = a.partStarts[i - 1];
        const PartStart& start = a.partStarts[i];
        const double gap = static_cast<double>(before.gap) / RATE * 1000.0;
        total += gap;
        std::printf("    %6.2f s  part %d -> %d after %d pass%s: %+6.1f ms (%+6.1f ms in all)\n",
                    static_cast<double>(start.frame - songStart) / RATE, before.part + 1, start.part + 1,
                    before.passes, before.passes == 1 ? "" : "es", gap, total);
    }

    // The erases.
    std::vector<EraseFigure> counted;
    for (const EraseFigure& e : a.erases)
        if (!e.writerBehind)
            counted.push_back(e);
    std::printf("  erase sounds: %zu found of %d played; against the half-beat of the music heard that the line "
                "marked%s\n    (> 0: the erase is late; beyond: against the first step at or after that half-beat, "
                "as the step grid alone makes it up to %.1f ms late):\n",
                a.erases.size(), a.erasePlays, a.nearestOnly ? " (or the nearest, where the session does not say)" : "",
                a.stepLatenessMax);
    if (counted.size() < a.erases.size())
        std::printf("    %zu left out: played while the wave writer was behind real time\n",
                    a.erases.size() - counted.size());
    if (!counted.empty())
        PrintEraseFigures(counted, a.seconds);

    // Every effect against its step.
    std::vector<double> offsets, eraseOffsets;
    for (const FoundVoice& voice : a.voices) {
        if (voice.frame < 0 || voice.writerBehind)
            continue;
        offsets.push_back(voice.stepOffset);
        if (voice.erase)
            eraseOffsets.push_back(voice.stepOffset);
    }
    if (!offsets.empty()) {
        std::printf("  effect sounds against their step (%s; < 0: the writer mixed the sound late, into a period "
                    "already due):\n",
                    a.writerKnown ? "placed by the writer's clock" : "placed by the soonest effect");
        const auto range = std::minmax_element(offsets.begin(), offsets.end());
        std::printf("    all %zu: from %+6.1f to %+6.1f ms (5 %% to 95 %%: %+6.1f to %+6.1f ms), median %+6.1f ms: "
                    "a spread of %.1f ms\n",
                    offsets.size(), *range.first, *range.second, bench::Percentile(offsets, 0.05),
                    bench::Percentile(offsets, 0.95), Median(offsets), *range.second - *range.first);
    }
    if (!eraseOffsets.empty()) {
        const auto range = std::minmax_element(eraseOffsets.begin(), eraseOffsets.end());
        std::printf("    the %zu erase sounds: from %+6.1f to %+6.1f ms, a spread of %.1f ms\n", eraseOffsets.size(),
                    *range.first, *range.second, *range.second - *range.first);
    }

    if (!detail)
        return;
    std::printf("  part starts:\n");
    for (const PartStart& start : a.partStarts)
        std::printf("    frame %9lld  %7.3f s  part %d  correlation %.7f  passes %d  gap %+lld frames  song time %.3f s\n",
                    start.frame, static_cast<double>(start.frame - songStart) / RATE, start.part + 1,
                    start.correlation, start.passes, start.gap, start.songTime);
    std::printf("  effect sounds not found, fitting less than exactly (correlation below %.4f), or played while "
                "the writer was behind:\n",
                CLOSE_FIT);
    for (const FoundVoice& voice : a.voices) {
        const SessionPlay& play = session.plays[voice.play];
        if (voice.frame < 0 || voice.correlation < CLOSE_FIT || voice.writerBehind)
            std::printf("    played %7.3f s after the line's start  %-28s frame %9lld  correlation %.7f  gain %.5f  "
                        "against its step %+6.1f ms%s\n",
                        play.time - session.reset, BaseName(play.name).c_str(), voice.frame, voice.correlation,
                        voice.gain, voice.stepOffset, voice.writerBehind ? "  (the writer was behind)" : "");
    }
    std::printf("  erases:\n");
    for (const EraseFigure& e : a.erases)
        std::printf("    %7.3f s  half-beat %4d  %-22s %+7.2f ms  step lateness %5.2f ms  beyond %+7.2f ms  "
                    "correlation %.7f%s\n",
                    e.time, e.halfBeat, e.sound.c_str(), e.raw, e.lateness, e.beyond, e.correlation,
                    e.writerBehind ? "  (the writer was behind: left out)" : "");
}

}  // namespace tempo
