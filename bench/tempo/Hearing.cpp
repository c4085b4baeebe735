/*
 * Reads and writes the bench's per-run record of the sound server, builds the play the judge is
 * handed, takes the game's pauses out of the music, and prints what the judge heard. WriteHeard
 * writes one line per item, each led by a key word, and ReadHeard reads those lines back into a
 * HeardRecord. PlayOf joins that record with the session, and PauseSilences turns the resulting
 * judgement into one Run per session pause. SplicePauses must be given that same list, indexed in
 * step with session.pauses, because it cuts each silence from the recording and shifts every
 * session time through Spliced. PrintHearing reports the judgement, with PrintLines, LongestHoleMs
 * and ClicksAtCalls supplying the details.
 */
#include "bench/tempo/Hearing.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/tempo/Figures.h"

namespace tempo {

namespace {

double Ms(long long frames)
{
    // Frames over heard::RATE give seconds, and the factor 1000 turns them into milliseconds.
    return static_cast<double>(frames) / heard::RATE * 1000.0;
}

// A time after the pauses before it, in the spliced session.
double Spliced(double time, const std::vector<SessionPause>& pauses, const std::vector<double>& lengths)
{
    // Running total of silence already cut by earlier pauses. The loop relies on the pauses being
    // in time order and on lengths having one entry per pause.
    double moved = 0.0;
    for (size_t i = 0; i < pauses.size(); ++i) {
        // A pause with no silence taken out shifts nothing. A time at or before a pause's key is
        // not affected by that pause.
        if (lengths[i] <= 0.0 || time <= pauses[i].time)
            continue;
        // A time inside a pause, after its key and up to its resume, collapses onto the key time.
        // Example: pauses at 10 s (length 5) and 30 s (length 2) send 12 s to 10 s, 31 s to 25 s
        // and 40 s to 33 s.
        if (time <= pauses[i].resumeTime)
            return pauses[i].time - moved;
        // The shift is the silence's length, not the pause's wall time.
        moved += lengths[i];
    }
    return time - moved;
}

// The judge's lines of one kind (`first` on in `lines`, one for each of
// `found`): at most PRINTED_LINES, the game's own chosen before the
// excused, printed in their order.
void PrintLines(const std::vector<std::string>& lines, size_t first, const std::vector<heard::Heard>& found,
                const char* kind)
{
    // The first pass takes the game's own lines, up to PRINTED_LINES. The second pass fills what
    // room is left with excused ones. Example: with 25 judged and 5 excused, 20 judged are shown
    // and no excused.
    std::vector<size_t> shown;
    for (int judged = 1; judged >= 0; --judged)
        for (size_t i = 0; i < found.size() && shown.size() < PRINTED_LINES; ++i)
            if (found[i].judged == (judged == 1))
                shown.push_back(i);
    // Sorting puts the chosen indices back in the judge's order after the two passes mixed them.
    std::sort(shown.begin(), shown.end());
    for (size_t i : shown)
        if (first + i < lines.size())
            std::printf("      %s\n", lines[first + i].c_str());
    // The count of the game's own among the unshown is all judged minus the judged that were
    // shown.
    if (found.size() > shown.size()) {
        int judged = 0;
        for (const heard::Heard& one : found)
            judged += one.judged ? 1 : 0;
        for (size_t i : shown)
            judged -= found[i].judged ? 1 : 0;
        std::printf("      ... %zu more %s, %d of them the game's own\n", found.size() - shown.size(), kind, judged);
    }
}

}  // namespace

bool WriteHeard(const std::string& path, const HeardRecord& record)
{
    // A file that cannot be opened still reaches the close below, which returns false.
    std::ofstream out(path);
    char line[128];
    for (const heard::Arrival& a : record.game) {
        // %.9f keeps arrival times to the nanosecond, and 128 bytes hold the key word, the time
        // and the byte count.
        std::snprintf(line, sizeof line, "game %.9f %lld\n", a.time, a.bytes);
        out << line;
    }
    for (const heard::Arrival& a : record.reference) {
        std::snprintf(line, sizeof line, "ref %.9f %lld\n", a.time, a.bytes);
        out << line;
    }
    for (double ms : record.latencyMs)
        out << "latency " << ms << '\n';
    if (!record.latencyError.empty())
        out << "latencyerror " << record.latencyError << '\n';
    // Written as 1 or 0 under the newer key, which ReadHeard tells apart from the older
    // "stallswatched".
    out << "stallswatchedhighest " << (record.stallsWatched ? 1 : 0) << '\n';
    for (const testsupport::MachineStall& stall : record.stalls) {
        std::snprintf(line, sizeof line, "stall %d %.9f %.9f\n", stall.cpu, stall.from, stall.to);
        out << line;
    }
    out.close();
    // close flushes the stream, so a failure in any earlier write or in the flush shows here.
    return !out.fail();
}

bool ReadHeard(const std::string& path, HeardRecord& record, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "no record of the recordings' arrivals " + path;
        return false;
    }
    // The record is cleared first so nothing from a previous read survives.
    record = HeardRecord();
    std::string text;
    // Lines with an unknown key, or with fields that fail to parse, are skipped silently.
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        heard::Arrival arrival;
        // heard::Arrival is only pushed when both time and bytes parsed.
        if (key == "game" && line >> arrival.time >> arrival.bytes) {
            record.game.push_back(arrival);
        } else if (key == "ref" && line >> arrival.time >> arrival.bytes) {
            record.reference.push_back(arrival);
        } else if (key == "latency") {
            double ms = 0.0;
            if (line >> ms)
                record.latencyMs.push_back(ms);
        } else if (key == "latencyerror") {
            // Skips the single space after the key, so the error text keeps the rest of the line
            // as written.
            line.get();
            std::getline(line, record.latencyError);
        } else if (key == "stallswatchedhighest") {
            int watched = 0;
            // True only when a value parsed and is nonzero.
            record.stallsWatched = (line >> watched) && watched != 0;
        } else if (key == "stallswatched") {
            // stallsWatched stays false for such a record, so PrintHearing excuses nothing by its
            // stalls.
            record.witnessPriorityUnsaid = true;  // an older record's: at what priority, it does not say
        } else if (key == "stall") {
            testsupport::MachineStall stall;
            if (line >> stall.cpu >> stall.from >> stall.to)
                record.stalls.push_back(stall);
        }
    }
    // Returns true even when no line was valid, since only a failed open is an error.
    return true;
}

double PlayEnd(const Session& session)
{
    // The quit comes first, then game over, then the last step. A negative value means the event
    // is unset.
    if (session.quit >= 0.0)
        return session.quit;
    if (session.gameOver >= 0.0)
        return session.gameOver;
    return session.steps.empty() ? -1.0 : session.steps.back().time;
}

heard::PlayHeard PlayOf(const Session& session, const HeardRecord& record, const heard::Sound& game,
                        const heard::Sound* reference)
{
    heard::PlayHeard play;
    play.game = &game;
    play.gameClock = heard::FitClock(record.game);
    play.reference = reference;
    if (reference != nullptr)
        play.referenceClock = heard::FitClock(record.reference);
    play.playEnd = PlayEnd(session);
    for (const SessionPause& pause : session.pauses)
        play.pauses.push_back({pause.time, pause.resumeTime >= pause.time ? pause.resumeTime : play.playEnd});
    play.stallsWatched = record.stallsWatched;
    play.stalls = record.stalls;
    return play;
}

std::vector<heard::Run> PauseSilences(const Session& session, const heard::Judgement& judgement)
{
    std::vector<heard::Run> silences;
    for (size_t i = 0; i < session.pauses.size(); ++i) {
        const SessionPause& pause = session.pauses[i];
        // The judgement may hold fewer pauses than the session; the missing ones count as empty
        // runs.
        heard::Run run = i < judgement.pauses.size() ? judgement.pauses[i] : heard::Run();
        // Unresumed pauses, and silence under PAUSE_FOUND_SHARE of the wall time, give frames 0.
        // Example: a 4 s pause with 1.5 s of silence falls under 2 s, so it stays in the music.
        if (pause.resumeTime < pause.time ||
            static_cast<double>(run.frames) / heard::RATE < PAUSE_FOUND_SHARE * (pause.resumeTime - pause.time))
            run = heard::Run();
        silences.push_back(run);
    }
    return silences;
}

void SplicePauses(Session& session, heard::Sound& recording, const std::vector<heard::Run>& pauses)
{
    // Seconds of silence per pause, parallel to pauses and to session.pauses, as Spliced expects.
    std::vector<double> lengths;
    for (const heard::Run& run : pauses)
        lengths.push_back(static_cast<double>(run.frames) / heard::RATE);
    // The recording: each pause's silence cut, the last first.
    for (size_t i = pauses.size(); i-- > 0;) {
        if (pauses[i].frames <= 0)
            continue;
        auto from = recording.samples.begin() + 2 * pauses[i].frame;
        recording.samples.erase(from, from + 2 * pauses[i].frames);
    }
    // The session: the paused steps go, the times after move back.
    const std::vector<SessionPause> order = session.pauses;
    std::vector<SessionStep> steps;
    for (size_t k = 0; k < session.steps.size(); ++k) {
        bool paused = false;
        // A step is dropped when it falls after a spliced pause's step and at or before its resume
        // step. The key press step itself stays.
        for (size_t i = 0; i < order.size(); ++i)
            paused = paused || (lengths[i] > 0.0 && static_cast<int>(k) > order[i].step &&
                                static_cast<int>(k) <= order[i].resumeStep);
        if (paused)
            continue;
        SessionStep step = session.steps[k];
        step.time = Spliced(step.time, order, lengths);
        steps.push_back(step);
    }
    session.steps = steps;
    // Negative times mean unset and are left alone.
    auto move = [&](double& time) {
        if (time >= 0.0)
            time = Spliced(time, order, lengths);
    };
    for (SessionPlay& play : session.plays) {
        // A play keeps its lead from call to sounding. Only the call is spliced, so a play
        // sounding inside a pause is not collapsed.
        const double ahead = play.time - play.call;
        move(play.call);
        play.time = play.call + ahead;
        // Recomputed against the already spliced steps.
        play.step = StepAt(session, play.call);
    }
    for (double& key : session.keys)
        move(key);
    for (SessionCall& call : session.calls)
        move(call.time);
    move(session.gameOver);
    move(session.quit);
    // The pauses are gone from the session once their silence is cut, so PrintHearing reports none
    // after a splice.
    session.pauses.clear();
}

double LongestHoleMs(const heard::Judgement& judgement)
{
    // Holes judged and excused alike count.
    long long longest = 0;
    for (const heard::Heard& hole : judgement.holes)
        longest = std::max(longest, hole.frames);
    return Ms(longest);
}

int ClicksAtCalls(const Session& session, const heard::Judgement& judgement)
{
    // Each click counts once, however many calls it is near. The window runs from
    // MOMENT_BEFORE_SECONDS before a call to MOMENT_AFTER_SECONDS after it.
    int at = 0;
    for (const heard::Heard& click : judgement.clicks) {
        bool near = false;
        for (const SessionCall& call : session.calls)
            near = near || (click.wall >= call.time - MOMENT_BEFORE_SECONDS && click.wall <= call.time + MOMENT_AFTER_SECONDS);
        at += near ? 1 : 0;
    }
    return at;
}

void PrintHearing(const Session& session, const HeardRecord& record, const heard::PlayHeard& play,
                  const heard::Judgement& j, const std::vector<heard::Run>& spliced)
{
    std::printf("  through the sound server (the game's sink recorded from its monitor, the reference, a paplay of "
                "a sine asked for 20 ms, on a sink of its own, measured the same way):\n");
    if (!record.latencyMs.empty()) {
        // Best and worst are the smallest and largest probe latencies.
        const auto range = std::minmax_element(record.latencyMs.begin(), record.latencyMs.end());
        std::printf("    the server's own latency (pacat asked for 20 ms, a click written at a known moment to its "
                    "frame heard; what its stream settled at holding, and the path from there, which a null sink "
                    "takes at once): %zu clicks, median %.1f ms, best %.1f ms, worst %.1f ms\n",
                    record.latencyMs.size(), Median(record.latencyMs), *range.first, *range.second);
    } else {
        std::printf("    the server's own latency: not measured (%s)\n", record.latencyError.c_str());
    }
    if (j.heard)
        std::printf("    game      %.1f s of music, from its first sound to the end of the play: %zu runs of exact "
                    "silence of %lld frames or more (longest %.1f ms), %d of them the game's own; %zu clicks (%d at "
                    "a pause, resume, stop or volume change), %d of them the game's own; the recording's clock read "
                    "off %d arrivals, the latest %.1f ms late\n",
                    static_cast<double>(j.music.to - j.music.from) / heard::RATE, j.holes.size(), heard::HOLE_FRAMES,
                    LongestHoleMs(j), j.judgedHoles, j.clicks.size(), ClicksAtCalls(session, j), j.judgedClicks,
                    play.gameClock.arrivals, play.gameClock.lagMost * 1000.0);
    else
        std::printf("    game      no music heard%s\n", play.gameClock.known ? "" : " (no arrival of the recording)");
    if (j.referenceHeard)
        std::printf("    reference %d runs of exact silence (longest %.1f ms), %d clicks; the recording's clock read "
                    "off %d arrivals, the latest %.1f ms late; what lies within %.0f ms of each is not judged\n",
                    j.referenceHoles, Ms(j.referenceLongest), j.referenceClicks, play.referenceClock.arrivals,
                    play.referenceClock.lagMost * 1000.0, heard::REFERENCE_STRETCH_SECONDS * 1000.0);
    else
        std::printf("    reference not heard: nothing is excused by it\n");
    const std::vector<std::string> lines = j.Lines(session.reset);
    // The lines are printed only when the judge gave one per hole and click, so the offsets passed
    // to PrintLines line up.
    if (lines.size() == j.holes.size() + j.clicks.size() && !lines.empty()) {
        std::printf("    as the judge heard them (s after the line's start):\n");
        PrintLines(lines, 0, j.holes, "holes");
        PrintLines(lines, j.holes.size(), j.clicks, "clicks");
    }
    // An old record's unstated priority takes precedence over the watched flag, and its stalls are
    // only counted.
    if (record.witnessPriorityUnsaid) {
        std::printf("    the machine's stalls: %zu in a record that does not say its witnesses ran at the highest "
                    "real-time priority (written before the bench said it; they may have run below the game's audio "
                    "thread): none excuses anything\n",
                    record.stalls.size());
    } else if (!record.stallsWatched) {
        std::printf("    the machine's stalls: not watched (the system grants the witnesses no real-time priority): "
                    "none excuses anything\n");
    } else {
        double longest = 0.0;
        for (const testsupport::MachineStall& stall : record.stalls)
            longest = std::max(longest, stall.Seconds());
        std::printf("    the machine's stalls (a processor that ran nothing, not even a witness at the highest "
                    "real-time priority, for %.0f ms or more): %zu while the game ran, the longest %.1f ms; %d met the "
                    "music\n",
                    testsupport::CStallWitness::STALL_SECONDS * 1000.0, record.stalls.size(), longest * 1000.0,
                    j.stallsMet);
        // Stall times are printed from session.reset, like the other times here.
        for (size_t i = 0; i < record.stalls.size() && i < PRINTED_LINES; ++i)
            std::printf("      stall at %8.3f s after the line's start: processor %d, %6.1f ms\n",
                        record.stalls[i].from - session.reset, record.stalls[i].cpu, record.stalls[i].Seconds() * 1000.0);
        if (record.stalls.size() > PRINTED_LINES)
            std::printf("      ... %zu more\n", record.stalls.size() - PRINTED_LINES);
    }
    for (size_t i = 0; i < session.pauses.size(); ++i) {
        const SessionPause& pause = session.pauses[i];
        const heard::Run found = i < j.pauses.size() ? j.pauses[i] : heard::Run();
        // A pause counts as taken only when PauseSilences kept frames for it.
        const bool taken = i < spliced.size() && spliced[i].frames > 0;
        char resumed[64] = "never resumed: the run ended in it";
        if (pause.resumeTime >= pause.time)
            std::snprintf(resumed, sizeof resumed, "again %.2f s later", pause.resumeTime - pause.time);
        std::string what = "no silence of its own found";
        // A silence found but not taken means the pause was either never resumed or under the
        // share.
        if (found.frames > 0)
            what = "silent for " + std::to_string(static_cast<int>(Ms(found.frames))) + " ms, " +
                   (taken                            ? "taken out of the music"
                    : pause.resumeTime < pause.time ? "left in the music"
                                                    : "less than half its time: left in the music");
        std::printf("    pause %zu (Escape at %.2f s, %s): %s\n", i + 1, pause.time - session.reset, resumed,
                    what.c_str());
    }
}

}  // namespace tempo
