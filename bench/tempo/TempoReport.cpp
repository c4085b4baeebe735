/*
 * Turns a finished tempo Analysis, with the Session it was recorded in, into a printed report, and
 * condenses the same analysis into a TempoSummary. PrintAnalysis is the entry point. It prints the
 * header and machine load, stops early on a failure, then prints the fit figures and hands off to
 * the part-change, loop-change, erase, column and lead printers in that order, with a per-part and
 * per-sound listing only when detail is asked for. Measured and IsHole are shared by the report
 * and by Summarise, so both judge a change by the same rule. PrintAnalysis reads the first part
 * start without checking, so it expects an analysis that holds at least one part start.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainLoop.h"
#include "bench/BenchClock.h"
#include "bench/tempo/Figures.h"
#include "bench/tempo/LineModel.h"
#include "bench/tempo/TempoAnalysis.h"

namespace tempo {

namespace {

const double CLOSE_FIT = 0.9999;  // listed in the detail when they fit worse
const double BIN_SECONDS = 15.0;  // at least; a long run has ten stretches
const double LATE_FROM_SHARE = 0.75;  // the last quarter of the run, for a drift
const double HOLE_MS = 1.0;  // a change with this much silence or more is a hole

// Converts a frame count to milliseconds at RATE; negative counts give negative milliseconds,
// which the signed timeline figures rely on.
double Ms(long long frames)
{
    return static_cast<double>(frames) / RATE * 1000.0;
}

// The pointer to member picks which EraseFigure field to collect, in erase order, e.g.
// &EraseFigure::beyond in Summarise.
std::vector<double> CountedErases(const Analysis& a, double EraseFigure::*field)
{
    std::vector<double> values;
    for (const EraseFigure& e : a.erases)
        values.push_back(e.*field);
    return values;
}

// Only voices found in the recording carry a lead; a voice with a negative frame was not found and
// is left out.
std::vector<double> CountedLeads(const Analysis& a)
{
    std::vector<double> leads;
    for (const FoundVoice& voice : a.voices)
        if (voice.frame >= 0)
            leads.push_back(voice.lead);
    return leads;
}

// A change counts as measured only when the music the parts leave there is at or below
// CHANGE_LEFT_MOST; above that, its silence and skip figures are not reported as holes.
bool Measured(const PartStart& start)
{
    return start.left <= CHANGE_LEFT_MOST;
}

bool IsHole(const PartStart& start)
{
    // The parts' own silence is subtracted first, so only silence the parts do not hold counts.
    // Any nonzero skip also makes a hole, including a negative skip (the part not heard in reach).
    // An unmeasured change is never a hole.
    return Measured(start) && (Ms(start.silence - start.ownSilence) >= HOLE_MS || start.skipped != 0);
}

// Each part change as heard, with the timeline it leaves.
void PrintPartChanges(const Analysis& a)
{
    // Times of changes are printed relative to the first part start, not to the line's start.
    const long long songStart = a.partStarts.front().frame;
    const PartStart& first = a.partStarts.front();
    std::printf("  the song's first start: ");
    // A negative skip marks a part whose sound was not found within SKIP_REACH_SECONDS, so there
    // is no frame count to print.
    if (first.skipped < 0)
        std::printf("part %d not heard in its first %.0f ms\n", first.part + 1, SKIP_REACH_SECONDS * 1000.0);
    else
        std::printf("%lld frames of part %d skipped\n", first.skipped, first.part + 1);
    std::printf("  part changes as heard (silence: the run of digital silence in the music there; skipped: frames "
                "of the new part's sound never heard; timeline: the gap the change puts into the song as composed, "
                "> 0 the music is later):\n");
    // Each change's timeline gap is stored on the part before it, so the running total at change i
    // includes every gap up to and including the one that part leaves.
    double total = 0.0;
    for (size_t i = 1; i < a.partStarts.size(); ++i) {
        const PartStart& before = a.partStarts[i - 1];
        const PartStart& start = a.partStarts[i];
        const double gap = Ms(before.gap);
        total += gap;
        char queued[64] = "played at the step";
        if (start.queued)
            std::snprintf(queued, sizeof queued, "queued %.1f ms ahead", start.ahead);
        char skipped[64];
        if (start.skipped < 0)
            std::snprintf(skipped, sizeof skipped, "not heard in %.0f ms", SKIP_REACH_SECONDS * 1000.0);
        else
            std::snprintf(skipped, sizeof skipped, "%5lld frames", start.skipped);
        // The status column shows HOLE for a measured hole, blank for a measured clean change and
        // NOT MEASURED otherwise; the pass%s picks "pass " or "passes".
        std::printf("    %7.2f s  part %d -> %d after %3d pass%s, %-22s silence %6.1f ms  skipped %s  timeline "
                    "%+6.1f ms (%+6.1f ms in all)%s\n",
                    Ms(start.frame - songStart) / 1000.0, before.part + 1, start.part + 1, before.passes,
                    before.passes == 1 ? " " : "es", queued, Ms(start.silence), skipped, gap, total,
                    IsHole(start) ? "  HOLE" : Measured(start) ? "" : "  NOT MEASURED");
        if (!Measured(start))
            std::printf("      (not measured: the parts placed there leave %.1f dB of the music, the recording there is "
                        "not the mixer's rendering)\n",
                        start.left);
        if (start.ownSilence > 0)
            std::printf("      (of that silence the parts hold %.1f ms themselves)\n", Ms(start.ownSilence));
        if (start.lateOnClock != 0)
            std::printf("      (the mixer says it mixed the part's first frame %+lld frames after the clock's frame it was "
                        "set to start at)\n",
                        start.lateOnClock);
        if (start.displaced != 0)
            std::printf("      (the new part's start sounds %+lld frames off where its later frames put it)\n",
                        start.displaced);
    }
}

// The erases by the column the line entered for them.
void PrintColumns(const std::vector<EraseFigure>& erases)
{
    // Groups the erases by the line column they were marked in, from 0 to LINE_COLUMNS - 1, and
    // prints one row per column even when the column has no erase.
    std::printf("    by the column the line entered (step: the step lateness the float line gives that column's "
                "half-beat; against the half-beat and against that step, median and worst):\n");
    std::printf("      column  erases   step ms   half-beat: median   worst   step: median   worst\n");
    for (int column = 0; column < LINE_COLUMNS; ++column) {
        std::vector<double> raws, beyonds, latenesses;
        for (const EraseFigure& e : erases) {
            if (e.column != column)
                continue;
            raws.push_back(e.raw);
            beyonds.push_back(e.beyond);
            latenesses.push_back(e.lateness);
        }
        // An empty column prints a zero row; column 1 gets a note saying no erase can land there.
        if (raws.empty()) {
            std::printf("      %6d  %6d   %s\n", column, 0,
                        column == 1 ? "(none can come: the line marks a block's second column as it enters it)"
                                    : "");
            continue;
        }
        // The step ms figure is the median step lateness of that column's erases, which puts its
        // raw and beyond figures side by side.
        std::printf("      %6d  %6zu   %7.2f       %+7.1f %+7.1f        %+7.1f %+7.1f\n", column, raws.size(),
                    Median(latenesses), Median(raws), Worst(raws), Median(beyonds), Worst(beyonds));
    }
}

// The lead from each call to its sound heard, and from a move key to its sound.
void PrintLead(const Session& session, const Analysis& a)
{
    const std::vector<double> leads = CountedLeads(a);
    // Says whether leads were placed by the recording's clock or relative to the soonest effect,
    // because the two bases differ.
    std::printf("  the lead: from each effect sound's play call to its first frame heard (%s)\n",
                a.clockKnown ? "placed by the recording's clock" : "placed by the soonest effect");
    if (leads.empty()) {
        std::printf("    no effect sound to time\n");
    } else {
        // The range and percentiles are taken only when there is at least one lead, so the
        // dereferenced min and max always point at real elements.
        const auto range = std::minmax_element(leads.begin(), leads.end());
        std::printf("    %zu sounds: median %.1f ms, 5 %% to 95 %%: %.1f to %.1f ms, from %.1f to %.1f ms\n",
                    leads.size(), Median(leads), bench::Percentile(leads, 0.05), bench::Percentile(leads, 0.95),
                    *range.first, *range.second);
    }
    if (a.keyToMove.empty())
        std::printf("    a move key to its move sound heard: none found\n");
    else
        std::printf("    a move key to its move sound heard: %zu, median %.1f ms, 95 %% %.1f ms, worst %.1f ms\n",
                    a.keyToMove.size(), Median(a.keyToMove), bench::Percentile(a.keyToMove, 0.95),
                    *std::max_element(a.keyToMove.begin(), a.keyToMove.end()));
    // The observer's dropped-event count matters because sounds logged after a drop have no first
    // mixed frame to time.
    std::printf("    the mixer's observer: %lld mixing passes, %d calls waited for a decoding, streams starved: %d; "
                "events it had no room for: %lld%s\n",
                session.mixPasses, session.callsWaited, session.starved, session.eventsDropped,
                session.eventsDropped > 0 ? " (the sounds after them have no first mixed frame)" : "");
}

// The loop changes: whether the playing part lost frames there.
void PrintLoopChanges(const Analysis& a)
{
    // Worst keeps the signed shift with the largest magnitude, e.g. shifts +3 and -5 give -5; on
    // equal magnitudes the earlier one stays because the comparison is strict. Unmeasured changes
    // add to neither count.
    int measured = 0, shifted = 0;
    long long worst = 0;
    for (const LoopChange& change : a.loopChanges) {
        measured += change.measured ? 1 : 0;
        shifted += change.measured && change.shift != 0 ? 1 : 0;
        if (change.measured && std::llabs(change.shift) > std::llabs(worst))
            worst = change.shift;
    }
    std::printf("  loop changes (a looping part switched to play once: paused, set, unpaused, on every bonus): %zu, "
                "%d measured, %d where the part's later frames sound off its earlier ones (worst %+lld frames)\n",
                a.loopChanges.size(), measured, shifted, worst);
    for (const LoopChange& change : a.loopChanges)
        if (change.measured && change.shift != 0)
            std::printf("    %7.2f s  part %d  %+lld frames\n", change.time, change.part + 1, change.shift);
}

// The erase figures: median and worst, by stretches of time, the drift and
// the late ones.
void PrintEraseFigures(const std::vector<EraseFigure>& erases, double seconds)
{
    // Builds three parallel vectors, one entry per erase, so the drift slope can pair each time
    // with its figure.
    std::vector<double> times, raws, beyonds;
    for (const EraseFigure& e : erases) {
        times.push_back(e.time);
        raws.push_back(e.raw);
        beyonds.push_back(e.beyond);
    }
    std::printf("    median %+7.1f ms  worst %+7.1f ms   beyond the step lateness: median %+7.1f ms  worst %+7.1f ms\n",
                Median(raws), Worst(raws), Median(beyonds), Worst(beyonds));
    std::printf("    over time (median, with the number of erases):\n");
    // Bins are at least BIN_SECONDS long and are stretched in BIN_SECONDS steps so that a long run
    // gets about ten. For a 300 s run, 300/10/15 = 2, giving 30 s bins; for a 60 s run, ceil(0.4)
    // = 1, giving 15 s bins.
    const double bin = std::max(BIN_SECONDS, std::ceil(seconds / 10.0 / BIN_SECONDS) * BIN_SECONDS);
    // The late window starts on a bin boundary at or before 75 % of the run. For 300 s with 30 s
    // bins, floor(225/30) * 30 = 210 s.
    const double lateFrom = std::floor(seconds * LATE_FROM_SHARE / bin) * bin;
    // Each bin rescans every erase. Erases with negative times fall in no bin.
    for (double from = 0.0; from < seconds; from += bin) {
        std::vector<double> binRaw, binBeyond;
        for (const EraseFigure& e : erases) {
            if (e.time >= from && e.time < from + bin) {
                binRaw.push_back(e.raw);
                binBeyond.push_back(e.beyond);
            }
        }
        // Only a trailing partial bin with no erase is dropped; an empty bin inside the run prints
        // "none".
        if (binRaw.empty() && from + bin > seconds)
            break;  // a last stretch shorter than the others, without an erase
        if (binRaw.empty())
            std::printf("      %4.0f-%4.0f s   none\n", from, from + bin);
        else
            std::printf("      %4.0f-%4.0f s  %+7.1f ms   beyond %+7.1f ms   (%zu)\n", from, from + bin,
                        Median(binRaw), Median(binBeyond), binRaw.size());
    }
    // Erase times are in seconds and the figures in ms, so the slope is ms per second and times 60
    // gives ms a minute.
    std::printf("    drift: %+7.1f ms a minute   beyond the step lateness: %+7.1f ms a minute\n",
                Slope(times, raws) * 60.0, Slope(times, beyonds) * 60.0);
    // The late figures use every erase from lateFrom on, including any at or past the nominal end
    // of the run.
    std::vector<double> lateRaw, lateBeyond;
    for (const EraseFigure& e : erases) {
        if (e.time >= lateFrom) {
            lateRaw.push_back(e.raw);
            lateBeyond.push_back(e.beyond);
        }
    }
    if (lateRaw.empty())
        std::printf("    after %.0f s: no erase\n", lateFrom);
    else
        std::printf("    after %.0f s: median %+7.1f ms  worst %+7.1f ms   beyond: median %+7.1f ms  worst %+7.1f ms  "
                    "(%zu)\n",
                    lateFrom, Median(lateRaw), Worst(lateRaw), Median(lateBeyond), Worst(lateBeyond),
                    lateRaw.size());
}

}  // namespace

void PrintAnalysis(const Session& session, const Analysis& a, bool detail)
{
    // halfBeat is in frames. At 96 bpm, for example, it is 312.5 ms, which at 0.02 s steps is
    // 15.625 steps.
    std::printf("%s (%g bpm, %g beats a sweep, a half-beat %.1f ms = %.3f steps)%s: the song and its sounds\n",
                session.level.c_str(), a.bpm, a.repeat, a.halfBeat / RATE * 1000.0,
                a.halfBeat / RATE / static_cast<double>(MODULE_STEP_SECONDS),
                session.busy > 0 ? ", every core kept busy" : "");
    // A negative loadBefore means no load was read, and the line is left out.
    if (session.loadBefore >= 0.0)
        std::printf("  the machine's load (a minute's average): %.2f before the run, %.2f after%s\n",
                    session.loadBefore, session.loadAfter,
                    session.busy > 0 ? (", with " + std::to_string(session.busy) + " spinning processes").c_str() : "");
    // A failed analysis ends the report after the header and load; none of the figures below are
    // printed for it.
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
        // Unfound voices are skipped here, so the "n of m" count compares the found voices with
        // all voices.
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
    // Matches are derived as lineSteps minus lineMismatches, because only the mismatches are
    // counted.
    std::printf("  the line: %d of the %d steps noted where the float line model puts it\n",
                a.lineSteps - a.lineMismatches, a.lineSteps);
    if (a.clockKnown)
        std::printf("  the recording's clock: read off %d arrivals, the latest %.1f ms after its frames were heard\n",
                    a.arrivals, a.arrivalLagMost);

    PrintPartChanges(a);
    PrintLoopChanges(a);

    // The erases.
    const std::vector<EraseFigure>& counted = a.erases;
    std::printf("  erase sounds: %zu found of %d played; against the half-beat of the music heard that the line "
                "marked%s\n    (> 0: the erase is late; beyond: against the step the line entered that half-beat's "
                "column in, which the step grid and the line's float arithmetic make up to %.1f ms late):\n",
                a.erases.size(), a.erasePlays, a.nearestOnly ? " (or the nearest, where the session does not say)" : "",
                a.stepLatenessMax);
    // The erase figures and column table are printed only when there is at least one erase, which
    // keeps their medians and worsts off empty input.
    if (!counted.empty()) {
        PrintEraseFigures(counted, a.seconds);
        PrintColumns(counted);
    }

    PrintLead(session, a);

    // Every effect against its step.
    std::vector<double> offsets, eraseOffsets;
    // Offsets come only from found voices, and the erase subset is collected in the same pass.
    for (const FoundVoice& voice : a.voices) {
        if (voice.frame < 0)
            continue;
        offsets.push_back(voice.stepOffset);
        if (voice.erase)
            eraseOffsets.push_back(voice.stepOffset);
    }
    if (!offsets.empty()) {
        std::printf("  effect sounds from the start of their step to their first frame heard (%s):\n",
                    a.clockKnown ? "placed by the recording's clock" : "placed by the soonest effect");
        const auto range = std::minmax_element(offsets.begin(), offsets.end());
        // The spread is max minus min over all found effect sounds, not the 5–95 % span.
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

    // Everything below is the per-item listing, printed only when detail is requested.
    if (!detail)
        return;
    const long long songStart = a.partStarts.front().frame;
    std::printf("  part starts:\n");
    for (const PartStart& start : a.partStarts)
        std::printf("    frame %9lld  %7.3f s  part %d  correlation %.7f  passes %d  gap %+lld frames  song time %.3f s  "
                    "skipped %lld (set to pass over %lld)  silence %lld frames  its start %+lld frames off, %+lld "
                    "after the part before as heard, leaving %.1f dB\n",
                    start.frame, static_cast<double>(start.frame - songStart) / RATE, start.part + 1,
                    start.correlation, start.passes, start.gap, start.songTime, start.skipped, start.told,
                    start.silence, start.displaced, start.heardGap, start.left);
    std::printf("  effect sounds not found, or fitting less than exactly (correlation below %.4f):\n", CLOSE_FIT);
    for (const FoundVoice& voice : a.voices) {
        // voice.play indexes session.plays, so each voice must refer to a play that exists in the
        // session.
        const SessionPlay& play = session.plays[voice.play];
        // Lists a voice if it was not found (frame < 0) or fits below CLOSE_FIT.
        if (voice.frame < 0 || voice.correlation < CLOSE_FIT)
            std::printf("    played %7.3f s after the line's start  %-28s frame %9lld  correlation %.7f  gain %.5f  "
                        "lead %+6.1f ms\n",
                        play.call - session.reset, BaseName(play.name).c_str(), voice.frame, voice.correlation,
                        voice.gain, voice.lead);
    }
    std::printf("  erases:\n");
    for (const EraseFigure& e : a.erases)
        std::printf("    %7.3f s  half-beat %4d  column %2d  %-22s %+7.2f ms  step lateness %5.2f ms  beyond %+7.2f ms  "
                    "correlation %.7f\n",
                    e.time, e.halfBeat, e.column, e.sound.c_str(), e.raw, e.lateness, e.beyond, e.correlation);
}

TempoSummary Summarise(const Analysis& a)
{
    // Fields not set below keep their TempoSummary defaults, which is all a run that is not
    // measured gets.
    TempoSummary run;
    // A run counts as measured only with no failure text and at least one part start, which guards
    // the loop over changes below.
    run.measured = a.failure.empty() && !a.partStarts.empty();
    if (!run.measured)
        return run;
    run.seconds = a.seconds;
    // n part starts give n - 1 changes.
    run.changes = static_cast<int>(a.partStarts.size()) - 1;
    for (size_t i = 1; i < a.partStarts.size(); ++i) {
        const PartStart& start = a.partStarts[i];
        // The timeline shift is added before the measured check, so an unmeasured change still
        // moves the song's timeline total.
        run.shift += Ms(a.partStarts[i - 1].gap);
        if (!Measured(start)) {
            ++run.unmeasured;
            continue;
        }
        run.holes += IsHole(start) ? 1 : 0;
        run.silenceWorst = std::max(run.silenceWorst, Ms(start.silence));
        // -1 is sticky: once any measured change has a negative skip, the worst stays -1. For
        // skips 5, -1, 3 the result is -1.
        run.skippedWorst = start.skipped < 0 || run.skippedWorst < 0 ? -1 : std::max(run.skippedWorst, start.skipped);
    }
    for (const LoopChange& change : a.loopChanges) {
        ++run.loopChanges;
        if (!change.measured) {
            ++run.loopUnmeasured;
            continue;
        }
        run.loopShifted += change.shift != 0 ? 1 : 0;
        // Keeps the signed shift with the largest magnitude among measured loop changes, like the
        // report's worst.
        if (std::llabs(change.shift) > std::llabs(run.loopShiftWorst))
            run.loopShiftWorst = change.shift;
    }
    const std::vector<double> leads = CountedLeads(a);
    if (!leads.empty()) {
        run.leadMedian = Median(leads);
        run.leadMost = *std::max_element(leads.begin(), leads.end());
    }
    run.keys = static_cast<int>(a.keyToMove.size());
    if (!a.keyToMove.empty()) {
        run.keyMedian = Median(a.keyToMove);
        run.keyWorst = *std::max_element(a.keyToMove.begin(), a.keyToMove.end());
    }
    const std::vector<double> beyonds = CountedErases(a, &EraseFigure::beyond);
    // The erase count is taken from the collected beyond values, one per erase in the analysis.
    run.erases = static_cast<int>(beyonds.size());
    run.beyondMedian = Median(beyonds);
    run.beyondWorst = Worst(beyonds);
    return run;
}

}  // namespace tempo
