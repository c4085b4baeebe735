#include "bench/tempo/Hearing.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bench/tempo/Figures.h"

namespace tempo {

namespace {

const double PAUSE_TAIL_SECONDS = 0.5;  // how long after its resume a pause's silence may end
const double PAUSE_FOUND_SHARE = 0.5;   // of the pause's wall time: less silence than this is not its own

double Ms(long long frames)
{
    return static_cast<double>(frames) / heard::RATE * 1000.0;
}

HeardSide Measure(const heard::Sound& sound, const heard::Clock& clock, const std::vector<heard::Span>& expected,
                  const std::vector<heard::Span>& moments)
{
    HeardSide side;
    side.clock = clock;
    side.span = heard::SoundSpan(sound);
    side.known = clock.known && side.span.to > side.span.from;
    if (!side.known)
        return side;
    side.holes = heard::SilenceRuns(sound, HOLE_FRAMES, side.span, expected);
    side.clicks = heard::Clicks(sound, side.span);
    for (const heard::Click& click : side.clicks) {
        bool at = false;
        for (const heard::Span& moment : moments)
            at = at || moment.Holds(click.frame);
        side.atMoment.push_back(at);
    }
    return side;
}

// A time after the pauses before it, in the spliced session.
double Spliced(double time, const std::vector<SessionPause>& pauses, const std::vector<double>& lengths)
{
    double moved = 0.0;
    for (size_t i = 0; i < pauses.size(); ++i) {
        if (lengths[i] <= 0.0 || time <= pauses[i].time)
            continue;
        if (time <= pauses[i].resumeTime)
            return pauses[i].time - moved;
        moved += lengths[i];
    }
    return time - moved;
}

}  // namespace

bool WriteHeard(const std::string& path, const HeardRecord& record)
{
    std::ofstream out(path);
    char line[128];
    for (const heard::Arrival& a : record.game) {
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
    out << "stallswatched " << (record.stallsWatched ? 1 : 0) << '\n';
    for (const testsupport::MachineStall& stall : record.stalls) {
        std::snprintf(line, sizeof line, "stall %d %.9f %.9f\n", stall.cpu, stall.from, stall.to);
        out << line;
    }
    out.close();
    return !out.fail();
}

bool ReadHeard(const std::string& path, HeardRecord& record, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "no record of the recordings' arrivals " + path;
        return false;
    }
    record = HeardRecord();
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        heard::Arrival arrival;
        if (key == "game" && line >> arrival.time >> arrival.bytes) {
            record.game.push_back(arrival);
        } else if (key == "ref" && line >> arrival.time >> arrival.bytes) {
            record.reference.push_back(arrival);
        } else if (key == "latency") {
            double ms = 0.0;
            if (line >> ms)
                record.latencyMs.push_back(ms);
        } else if (key == "latencyerror") {
            line.get();
            std::getline(line, record.latencyError);
        } else if (key == "stallswatched") {
            int watched = 0;
            record.stallsWatched = (line >> watched) && watched != 0;
        } else if (key == "stall") {
            testsupport::MachineStall stall;
            if (line >> stall.cpu >> stall.from >> stall.to)
                record.stalls.push_back(stall);
        }
    }
    return true;
}

Hearing Hear(const Session& session, const heard::Sound& game, const heard::Clock& gameClock,
             const heard::Sound& reference, const heard::Clock& referenceClock,
             const std::vector<testsupport::MachineStall>& stalls)
{
    Hearing out;
    // Each pause's silence: the longest run from its key to a little after
    // its resume's.
    std::vector<heard::Span> expected;
    for (const SessionPause& pause : session.pauses) {
        heard::Run run;
        if (gameClock.known && pause.resumeTime > pause.time) {
            heard::Span window;
            window.from = static_cast<long long>(gameClock.FrameOf(pause.time));
            window.to = static_cast<long long>(gameClock.FrameOf(pause.resumeTime + PAUSE_TAIL_SECONDS));
            run = heard::LongestSilenceMeeting(game, window);
            if (static_cast<double>(run.frames) / heard::RATE < PAUSE_FOUND_SHARE * (pause.resumeTime - pause.time))
                run = heard::Run();
        }
        out.pauses.push_back(run);
        if (run.frames > 0)
            expected.push_back({run.frame, run.frame + run.frames});
    }
    // The moments a click may come from: every call that changed what is heard.
    std::vector<heard::Span> moments;
    for (const SessionCall& call : session.calls) {
        heard::Span moment;
        moment.from = static_cast<long long>(gameClock.FrameOf(call.time - MOMENT_BEFORE_SECONDS));
        moment.to = static_cast<long long>(gameClock.FrameOf(call.time + MOMENT_AFTER_SECONDS));
        moments.push_back(moment);
    }
    out.game = Measure(game, gameClock, expected, moments);
    out.reference = Measure(reference, referenceClock, {}, {});
    // The machine's stalls, where they meet the music.
    if (out.game.known)
        for (const testsupport::MachineStall& stall : stalls) {
            const heard::Span span = testsupport::StalledFrames(stall, gameClock);
            if (!span.Meets(out.game.span.from, out.game.span.to))
                continue;
            out.stalls.push_back(stall);
            out.stalled.push_back(span);
        }
    for (const heard::Run& run : out.game.holes)
        out.gameHolesStalled += heard::MeetsAny(out.stalled, run.frame, run.frame + run.frames) ? 1 : 0;
    for (const heard::Click& click : out.game.clicks)
        out.gameClicksStalled += heard::MeetsAny(out.stalled, click.frame, click.frame + 1) ? 1 : 0;
    // The reference's holes and clicks on the game's recording.
    if (out.game.known && out.reference.known) {
        auto onGame = [&](long long from, long long to) {
            heard::Span span;
            span.from = static_cast<long long>(gameClock.FrameOf(referenceClock.WallOf(static_cast<double>(from))));
            span.to = static_cast<long long>(gameClock.FrameOf(referenceClock.WallOf(static_cast<double>(to)))) + 1;
            return span;
        };
        const long long margin = heard::CLICK_WINDOW;
        for (const heard::Run& run : out.reference.holes)
            out.referenceOut.push_back(onGame(run.frame - margin, run.frame + run.frames + margin));
        for (const heard::Click& click : out.reference.clicks)
            out.referenceOut.push_back(onGame(click.frame - margin, click.frame + margin));
        for (const heard::Run& run : out.game.holes)
            out.gameHolesWithReference += heard::MeetsAny(out.referenceOut, run.frame, run.frame + run.frames) ? 1 : 0;
        // What lies close to the reference's own holes and clicks is the
        // machine's (heard::REFERENCE_STRETCH_SECONDS).
        const long long stretch = static_cast<long long>(heard::REFERENCE_STRETCH_SECONDS * heard::RATE);
        auto alone = [&](long long from, long long to) {
            return !heard::MeetsAny(out.referenceOut, from - stretch, to + stretch) &&
                   !heard::MeetsAny(out.stalled, from, to);
        };
        for (const heard::Run& run : out.game.holes)
            out.gameHolesAlone += alone(run.frame, run.frame + run.frames) ? 1 : 0;
        for (const heard::Click& click : out.game.clicks)
            out.gameClicksAlone += alone(click.frame, click.frame + 1) ? 1 : 0;
    } else if (out.game.known) {
        out.gameHolesAlone = static_cast<int>(out.game.holes.size()) - out.gameHolesStalled;
        out.gameClicksAlone = static_cast<int>(out.game.clicks.size()) - out.gameClicksStalled;
    }
    return out;
}

void SplicePauses(Session& session, heard::Sound& recording, const std::vector<heard::Run>& pauses)
{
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
    auto move = [&](double& time) {
        if (time >= 0.0)
            time = Spliced(time, order, lengths);
    };
    for (SessionPlay& play : session.plays) {
        const double ahead = play.time - play.call;
        move(play.call);
        play.time = play.call + ahead;
        play.step = StepAt(session, play.call);
    }
    for (double& key : session.keys)
        move(key);
    for (SessionCall& call : session.calls)
        move(call.time);
    move(session.gameOver);
    move(session.quit);
    session.pauses.clear();
}

void PrintHearing(const Session& session, const Hearing& h, const HeardRecord& record)
{
    std::printf("  through the sound server (the game's sink recorded from its monitor, the reference, a paplay of "
                "a sine asked for 20 ms, on a sink of its own, measured the same way):\n");
    if (!record.latencyMs.empty()) {
        const auto range = std::minmax_element(record.latencyMs.begin(), record.latencyMs.end());
        std::printf("    the server's own latency (pacat asked for 20 ms, a click written at a known moment to its "
                    "frame heard; what its stream settled at holding, and the path from there, which a null sink "
                    "takes at once): %zu clicks, median %.1f ms, best %.1f ms, worst %.1f ms\n",
                    record.latencyMs.size(), Median(record.latencyMs), *range.first, *range.second);
    } else {
        std::printf("    the server's own latency: not measured (%s)\n", record.latencyError.c_str());
    }
    auto side = [&](const char* name, const HeardSide& s) {
        if (!s.known) {
            std::printf("    %-9s no sound recorded\n", name);
            return;
        }
        long long longest = 0;
        for (const heard::Run& run : s.holes)
            longest = std::max(longest, run.frames);
        int atMoments = 0;
        for (bool at : s.atMoment)
            atMoments += at ? 1 : 0;
        std::printf("    %-9s %.1f s of sound: %zu runs of exact silence of %lld frames or more (longest %.1f ms), "
                    "%zu clicks (%d at a pause, resume, stop or volume change); the recording's clock read off %d "
                    "arrivals, the latest %.1f ms late\n",
                    name, static_cast<double>(s.span.to - s.span.from) / heard::RATE, s.holes.size(), HOLE_FRAMES,
                    Ms(longest), s.clicks.size(), atMoments, s.clock.arrivals, s.clock.lagMost * 1000.0);
    };
    side("game", h.game);
    side("reference", h.reference);
    if (h.game.known) {
        const double songStart = h.game.clock.WallOf(static_cast<double>(h.game.span.from));
        auto stalled = [&](long long from, long long to) {
            return heard::MeetsAny(h.stalled, from, to) ? " (where the machine stalled)" : "";
        };
        for (size_t i = 0; i < h.game.holes.size() && i < 20; ++i) {
            const heard::Run& run = h.game.holes[i];
            const double wall = h.game.clock.WallOf(static_cast<double>(run.frame));
            std::printf("      hole at %8.3f s of the recording (%8.3f s after the line's start, %8.3f s into the "
                        "music): %6lld frames, %6.1f ms%s\n",
                        static_cast<double>(run.frame) / heard::RATE, wall - session.reset, wall - songStart,
                        run.frames, Ms(run.frames), stalled(run.frame, run.frame + run.frames));
        }
        if (h.game.holes.size() > 20)
            std::printf("      ... %zu more\n", h.game.holes.size() - 20);
        for (size_t i = 0; i < h.game.clicks.size() && i < 20; ++i) {
            const heard::Click& click = h.game.clicks[i];
            std::printf("      click at %8.3f s of the recording (%8.3f s after the line's start): a jump of %.3f "
                        "against %.3f around it%s%s\n",
                        static_cast<double>(click.frame) / heard::RATE,
                        h.game.clock.WallOf(static_cast<double>(click.frame)) - session.reset, click.jump, click.usual,
                        h.game.atMoment[i] ? " (at a call)" : "", stalled(click.frame, click.frame + 1));
        }
        if (h.game.holes.size() > 0)
            std::printf("      %d of the game's holes meet one of the reference's\n", h.gameHolesWithReference);
    }
    if (!record.stallsWatched) {
        std::printf("    the machine's stalls: not watched (the system grants the witnesses no real-time priority)\n");
    } else {
        double longest = 0.0;
        for (const testsupport::MachineStall& stall : h.stalls)
            longest = std::max(longest, stall.Seconds());
        std::printf("    the machine's stalls (a processor that ran nothing for %.0f ms or more): %zu while the music "
                    "played, the longest %.1f ms; %d of the game's holes and %d of its clicks meet one\n",
                    testsupport::CStallWitness::STALL_SECONDS * 1000.0, h.stalls.size(), longest * 1000.0,
                    h.gameHolesStalled, h.gameClicksStalled);
        for (size_t i = 0; i < h.stalls.size() && i < 10; ++i)
            std::printf("      stall at %8.3f s after the line's start: processor %d, %6.1f ms\n",
                        h.stalls[i].from - session.reset, h.stalls[i].cpu, h.stalls[i].Seconds() * 1000.0);
        if (h.stalls.size() > 10)
            std::printf("      ... %zu more\n", h.stalls.size() - 10);
    }
    if (h.reference.known)
        for (size_t i = 0; i < h.reference.holes.size() && i < 10; ++i)
            std::printf("      reference hole at %8.3f s after the line's start: %6.1f ms\n",
                        h.reference.clock.WallOf(static_cast<double>(h.reference.holes[i].frame)) - session.reset,
                        Ms(h.reference.holes[i].frames));
    for (size_t i = 0; i < h.pauses.size() && i < session.pauses.size(); ++i)
        std::printf("    pause %zu (Escape at %.2f s, again %.2f s later): %s\n", i + 1,
                    session.pauses[i].time - session.reset, session.pauses[i].resumeTime - session.pauses[i].time,
                    h.pauses[i].frames > 0
                        ? ("silent for " + std::to_string(static_cast<int>(Ms(h.pauses[i].frames))) +
                           " ms, taken out of the music")
                              .c_str()
                        : "no silence of its own found");
    if (!h.ownSilenceNote.empty())
        std::printf("    %s\n", h.ownSilenceNote.c_str());
}

bool Verdict(const Hearing& h, std::string& line)
{
    const bool never = h.game.known && h.game.holes.empty() && h.game.clicks.empty();
    const bool held = h.game.known && h.gameHolesAlone == 0 && h.gameClicksAlone == 0;
    const bool referenceHeld = h.reference.known && h.reference.holes.empty() && h.reference.clicks.empty();
    char text[640];
    std::snprintf(text, sizeof text,
                  "verdict: %s: the game %s (%zu silence runs of %lld frames or more, %zu clicks inside the music; "
                  "%d and %d of them more than %.0f s from the reference's own and clear of the machine's %zu "
                  "stalls); the reference %s (%zu silence runs, %zu clicks)",
                  held ? "PASS" : "FAIL",
                  !h.game.known ? "was not heard"
                  : never       ? "never dropped out nor clicked"
                  : held        ? "held wherever the reference held and the machine ran"
                                : "dropped out or clicked where the reference held and the machine ran",
                  h.game.holes.size(), HOLE_FRAMES, h.game.clicks.size(), h.gameHolesAlone, h.gameClicksAlone,
                  heard::REFERENCE_STRETCH_SECONDS, h.stalls.size(), !h.reference.known ? "was not heard" : referenceHeld ? "held" : "itself dropped out or clicked",
                  h.reference.holes.size(), h.reference.clicks.size());
    line = text;
    return held;
}

}  // namespace tempo
