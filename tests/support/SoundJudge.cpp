/*
 * Judges a recording of the game's music for holes (runs of silence of HOLE_FRAMES or more) and
 * clicks, and decides which of them are the game's own. Judge places the music, the pause windows,
 * the reference's drop-outs and clicks, and the machine's stalls on the game recording's frames
 * through its clock. Each hole outside a pause and each click is then excused or judged. The
 * verdict is TOO_BUSY when more than MOST_EXCUSED_SHARE of the music is excused, PASS when nothing
 * is judged, and FAIL otherwise. Summary and Lines turn the Judgement into text for reports.
 */
#include "tests/support/SoundJudge.h"

#include <algorithm>
#include <cstdio>

namespace heard {

namespace {

// Converts a frame count to milliseconds at RATE frames a second.
double Ms(long long frames)
{
    return static_cast<double>(frames) / RATE * 1000.0;
}

// The frames of `spans` inside `within`, each counted once.
long long Covered(std::vector<Span> spans, Span within)
{
    // The spans are taken by value, so clipping, erasing and sorting them leaves the caller's
    // vector as it was.
    for (Span& span : spans) {
        span.from = std::max(span.from, within.from);
        span.to = std::min(span.to, within.to);
    }
    spans.erase(std::remove_if(spans.begin(), spans.end(), [](const Span& s) { return s.to <= s.from; }),
                spans.end());
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // `reach` is the furthest end counted so far, so overlapping parts are counted once. For
    // example, [0,10) and [5,15) within [0,20): the first adds 10 and reach becomes 10; the second
    // starts at max(5,10)=10 and adds 5, for 15.
    long long covered = 0;
    long long reach = within.from;
    for (const Span& span : spans) {
        const long long from = std::max(span.from, reach);
        if (span.to > from)
            covered += span.to - from;
        reach = std::max(reach, span.to);
    }
    return covered;
}

// The pieces of the run outside every one of the spans.
std::vector<Run> Outside(const Run& run, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Run> pieces;
    // Walks from the run's start and moves `at` only forward, so a span inside one already passed
    // adds nothing. For example, run {100, 50} with span [120,130) gives {100,20}, then the tail
    // {130,20}.
    long long at = run.frame;
    const long long end = run.frame + run.frames;
    for (const Span& span : spans) {
        if (span.to <= at || span.from >= end)
            continue;
        if (span.from > at)
            pieces.push_back({at, span.from - at});
        at = std::max(at, span.to);
    }
    if (at < end)
        pieces.push_back({at, end - at});
    return pieces;
}

}  // namespace

const char* Judgement::VerdictName() const
{
    // Any verdict other than PASS or TOO_BUSY is named FAIL.
    switch (verdict) {
    case Verdict::PASS: return "PASS";
    case Verdict::TOO_BUSY: return "TOO BUSY";
    default: return "FAIL";
    }
}

std::string Judgement::Summary() const
{
    // snprintf cuts a longer summary to fit the buffer rather than overrunning it.
    char text[640];
    if (!heard) {
        std::snprintf(text, sizeof text, "verdict: FAIL: the game's music was not heard");
        return text;
    }
    const char* said = verdict == Verdict::PASS       ? "the game held wherever the reference held and the machine ran"
                       : verdict == Verdict::TOO_BUSY ? "the machine was too busy to judge the game"
                                                      : "the game dropped out or clicked where nothing excuses it";
    std::snprintf(text, sizeof text,
                  "verdict: %s: %s (%zu holes of %lld frames or more and %zu clicks in %.1f s of music, %d and %d of "
                  "them the game's own; %.1f %% of the music excused, at most %.0f %% judged; the reference %s, %d "
                  "holes and %d clicks; %d stalls of the machine met the music%s)",
                  VerdictName(), said, holes.size(), HOLE_FRAMES, clicks.size(),
                  static_cast<double>(music.to - music.from) / RATE, judgedHoles, judgedClicks, excusedShare * 100.0,
                  MOST_EXCUSED_SHARE * 100.0, referenceHeard ? "was heard" : "was not heard", referenceHoles,
                  referenceClicks, stallsMet, stallsWatched ? "" : " (not watched: no real-time priority for the witnesses)");
    return text;
}

std::vector<std::string> Judgement::Lines(double since) const
{
    std::vector<std::string> lines;
    char text[320];
    for (const Heard& hole : holes) {
        std::snprintf(text, sizeof text, "%s: %.1f ms of silence at %.3f s: %s", hole.judged ? "hole" : "excused hole",
                      Ms(hole.frames), hole.wall - since, hole.why.c_str());
        lines.push_back(text);
    }
    for (const Heard& click : clicks) {
        std::snprintf(text, sizeof text, "%s: a jump of %.3f against %.3f around it at %.3f s: %s",
                      click.judged ? "click" : "excused click", click.jump, click.usual, click.wall - since,
                      click.why.c_str());
        lines.push_back(text);
    }
    return lines;
}

Judgement Judge(const PlayHeard& play)
{
    Judgement out;
    out.stallsWatched = play.stallsWatched;
    // Without the game's recording or a known clock, the Judgement stays as constructed, with
    // `heard` false, and Summary then reports the music as not heard.
    if (play.game == nullptr || !play.gameClock.known)
        return out;
    const Sound& game = *play.game;
    const Clock& clock = play.gameClock;
    // The music: from its first sound to the end of the play.
    out.music = SoundSpan(game);
    out.heard = out.music.to > out.music.from;
    if (!out.heard)
        return out;
    // The music ends at the frame of playEnd, but never past the recording's last frame and never
    // before its start, so its length is never negative.
    out.music.to = std::max(out.music.from, std::min(game.Frames(), static_cast<long long>(clock.FrameOf(play.playEnd))));
    // The cast truncates the clock's fractional frame toward zero.
    auto frameOf = [&clock](double wall) { return static_cast<long long>(clock.FrameOf(wall)); };

    // Each pause's own silence, from its key to a tail after its resume.
    std::vector<Span> paused;
    // Each window runs from the pause key to PAUSE_TAIL_SECONDS after the resume. The longest
    // silence meeting it is clipped to the window, and a pause with no silence inside it gets an
    // empty Run. The same windows later cut holes out of the music.
    for (const Pause& pause : play.pauses) {
        Span window;
        window.from = frameOf(pause.key);
        window.to = frameOf(pause.resume + PAUSE_TAIL_SECONDS);
        paused.push_back(window);
        Run run = LongestSilenceMeeting(game, window);
        const long long from = std::max(run.frame, window.from), to = std::min(run.frame + run.frames, window.to);
        out.pauses.push_back(to > from ? Run{from, to - from} : Run());
    }

    // The reference's own drop-outs and clicks, on the game's recording.
    std::vector<Span> excused;
    std::vector<Span> byReference;
    if (play.reference != nullptr && play.referenceClock.known) {
        const Sound& ref = *play.reference;
        Span span = SoundSpan(ref);
        out.referenceHeard = span.to > span.from;
        if (out.referenceHeard) {
            span.to = std::max(span.from, std::min(ref.Frames(),
                                                   static_cast<long long>(play.referenceClock.FrameOf(play.playEnd))));
            // Each reference event is widened by REFERENCE_STRETCH_SECONDS on both sides before it
            // is mapped through wall time onto the game's frames. The +1 keeps the mapped end
            // exclusive.
            const long long stretch = static_cast<long long>(REFERENCE_STRETCH_SECONDS * RATE);
            auto onGame = [&](long long from, long long to) {
                Span s;
                s.from = frameOf(play.referenceClock.WallOf(static_cast<double>(from - stretch)));
                s.to = frameOf(play.referenceClock.WallOf(static_cast<double>(to + stretch))) + 1;
                return s;
            };
            for (const Run& run : SilenceRuns(ref, HOLE_FRAMES, span)) {
                ++out.referenceHoles;
                out.referenceLongest = std::max(out.referenceLongest, run.frames);
                byReference.push_back(onGame(run.frame, run.frame + run.frames));
            }
            for (const Click& click : Clicks(ref, span)) {
                ++out.referenceClicks;
                byReference.push_back(onGame(click.frame, click.frame + 1));
            }
        }
    }
    // `excused` begins with the reference's spans and gains the stalls below. It feeds only the
    // excused share; `byReference` and `stalled` decide single holes and clicks.
    excused = byReference;

    // The machine's stalls that meet the music, where they may excuse.
    std::vector<std::pair<Span, double>> stalled;
    // Stalls count only when they were watched and their frames meet the music.
    if (play.stallsWatched)
        for (const testsupport::MachineStall& stall : play.stalls) {
            const Span span = testsupport::StalledFrames(stall, clock);
            if (!span.Meets(out.music.from, out.music.to))
                continue;
            ++out.stallsMet;
            stalled.push_back({span, stall.Seconds()});
            excused.push_back(span);
        }
    // The max with 1 keeps a zero-length music span from dividing by zero.
    out.excusedShare = static_cast<double>(Covered(excused, out.music)) /
                       static_cast<double>(std::max<long long>(1, out.music.to - out.music.from));

    // Why a hole or click is not the game's, or empty when it is.
    auto excuse = [&](long long from, long long to, bool hole, std::string& why) {
        // The reference is checked first. Otherwise the longest stall meeting the span decides.
        // Any such stall excuses a click. A hole is excused only when it lasts no longer than that
        // stall plus SERVER_HOLD_SECONDS: after a 50 ms stall, a hole is excused up to 50 ms plus
        // the hold.
        if (MeetsAny(byReference, from, to)) {
            why = "where the reference dropped out or clicked too";
            return true;
        }
        double longest = -1.0;
        for (const auto& stall : stalled)
            if (stall.first.Meets(from, to))
                longest = std::max(longest, stall.second);
        if (longest < 0.0) {
            why = play.stallsWatched ? "the game's own: the reference held and the machine ran"
                                     : "the game's own: the reference held (the machine's stalls were not watched)";
            return false;
        }
        char text[160];
        if (!hole || Ms(to - from) <= (longest + SERVER_HOLD_SECONDS) * 1000.0) {
            std::snprintf(text, sizeof text, "where the machine stalled for %.1f ms", longest * 1000.0);
            why = text;
            return true;
        }
        std::snprintf(text, sizeof text,
                      "the game's own: longer than the machine's stall of %.1f ms and the %.1f ms the server holds",
                      longest * 1000.0, SERVER_HOLD_SECONDS * 1000.0);
        why = text;
        return false;
    };

    // Each silence run is split around the pause windows, and pieces shorter than HOLE_FRAMES are
    // dropped, so silence that belongs to a pause is not judged.
    for (const Run& run : SilenceRuns(game, HOLE_FRAMES, out.music)) {
        for (const Run& piece : Outside(run, paused)) {
            if (piece.frames < HOLE_FRAMES)
                continue;
            Heard hole;
            hole.frame = piece.frame;
            hole.frames = piece.frames;
            hole.wall = clock.WallOf(static_cast<double>(piece.frame));
            hole.judged = !excuse(piece.frame, piece.frame + piece.frames, true, hole.why);
            // A piece that starts after its run's start means the silence began inside a pause
            // window and went on past it.
            if (hole.judged && piece.frame != run.frame)
                hole.why += " (the pause's silence went on past its resume)";
            out.judgedHoles += hole.judged ? 1 : 0;
            out.holes.push_back(hole);
        }
    }
    for (const Click& found : Clicks(game, out.music)) {
        Heard click;
        click.frame = found.frame;
        click.wall = clock.WallOf(static_cast<double>(found.frame));
        click.jump = found.jump;
        click.usual = found.usual;
        // A click is checked as a one-frame span.
        click.judged = !excuse(found.frame, found.frame + 1, false, click.why);
        out.judgedClicks += click.judged ? 1 : 0;
        out.clicks.push_back(click);
    }

    // TOO_BUSY takes precedence over FAIL: with too much of the music excused, judged holes and
    // clicks do not decide the verdict.
    if (out.excusedShare > MOST_EXCUSED_SHARE)
        out.verdict = Verdict::TOO_BUSY;
    else
        out.verdict = out.judgedHoles == 0 && out.judgedClicks == 0 ? Verdict::PASS : Verdict::FAIL;
    return out;
}

}  // namespace heard
