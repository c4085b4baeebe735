/*
 * Writes a Session as text, one line per fact or event with a leading keyword, and reads it back
 * for the analysis. WriteSession puts the form number first and gives times nine decimals.
 * ReadSession dispatches on each line's first word, ignores words it does not know, and uses the
 * form to tell whether play lines carry an extra start frame. StepAt maps a time to the running
 * step by binary search over the steps' start times.
 */
#include "bench/tempo/Session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tempo {

namespace {

// The file's form: 2, the play lines without the frame a sound was set to
// start from (which nothing sets any more); 1, before the form was written.
const int SESSION_FORM = 2;

}  // namespace

// upper_bound finds the first step begun after the time, and the one before it is running. A time
// equal to a step's start gives that step, and a time before the first gives -1. The steps must be
// in time order: with steps at 1.0, 1.5 and 2.0 and time 1.5, after is index 2 and the result is
// 1.
int StepAt(const Session& session, double time)
{
    const auto after = std::upper_bound(session.steps.begin(), session.steps.end(), time,
                                        [](double t, const SessionStep& step) { return t < step.time; });
    return static_cast<int>(after - session.steps.begin()) - 1;
}

bool WriteSession(const std::string& path, const Session& session)
{
    std::ofstream out(path);
    // Each formatted part fits in 256 bytes, and names are streamed on their own so their length
    // never counts against it.
    char line[256];
    out << "session " << SESSION_FORM << '\n';
    out << "level " << session.level << ' ' << session.levelFile << '\n';
    out << "busy " << session.busy << '\n';
    std::snprintf(line, sizeof line, "load %.2f %.2f\nline %d %.9g\n", session.loadBefore, session.loadAfter,
                  session.cellWidth, static_cast<double>(session.lineSpeed));
    out << line;
    std::snprintf(line, sizeof line, "init %.9f %.9f\nreset %.9f\n", session.initStart, session.initEnd,
                  session.reset);
    out << line;
    for (const SessionStep& step : session.steps) {
        std::snprintf(line, sizeof line, "step %.9f %d\n", step.time, step.columns);
        out << line;
    }
    for (const SessionPlay& play : session.plays) {
        // The trailing blank separates the numbers from the name, which ReadSession takes as the
        // rest of the line, so names with spaces survive.
        std::snprintf(line, sizeof line, "play %.9f %.9f %d %d %lld %lld %lld ", play.time, play.call, play.step,
                      play.volume, play.clock, play.ahead, play.mixed);
        out << line << play.name << '\n';
    }
    for (const SessionPause& pause : session.pauses) {
        std::snprintf(line, sizeof line, "pause %d %.9f %d %.9f\n", pause.step, pause.time, pause.resumeStep,
                      pause.resumeTime);
        out << line;
    }
    for (double key : session.keys) {
        std::snprintf(line, sizeof line, "key %.9f\n", key);
        out << line;
    }
    for (const SessionCall& call : session.calls) {
        std::snprintf(line, sizeof line, "call %.9f %c %d ", call.time, call.kind, call.value);
        out << line << call.name << '\n';
    }
    out << "mixer " << session.starved << ' ' << session.mixPasses << ' ' << session.callsWaited << ' '
        << session.eventsDropped << '\n';
    std::snprintf(line, sizeof line, "gameover %.9f\nquit %.9f\n", session.gameOver, session.quit);
    out << line;
    out.close();
    // A failure of any write or of the close shows in the stream's fail state.
    return !out.fail();
}

bool ReadSession(const std::string& path, Session& session, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "no session file " + path;
        return false;
    }
    // The session is reset first, so fields a file lacks keep their defaults, such as initEnd at
    // -1, which the check below rejects.
    session = Session();
    // Files with no session line are form 1, and the writer puts that line first, so the form is
    // known before any play line is read.
    int form = 1;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream line(text);
        std::string key;
        line >> key;
        if (key == "session") {
            line >> form;
        } else if (key == "level") {
            line >> session.level >> session.levelFile;
        } else if (key == "busy") {
            line >> session.busy;
        } else if (key == "load") {
            line >> session.loadBefore >> session.loadAfter;
        } else if (key == "line") {
            line >> session.cellWidth >> session.lineSpeed;
        } else if (key == "init") {
            line >> session.initStart >> session.initEnd;
        } else if (key == "reset") {
            line >> session.reset;
        } else if (key == "step") {
            SessionStep step;
            line >> step.time >> step.columns;
            session.steps.push_back(step);
        } else if (key == "play") {
            SessionPlay play;
            line >> play.time >> play.call >> play.step >> play.volume;
            long long startFrame = 0;  // form 1's, no longer read
            if (form < 2)
                line >> startFrame;
            line >> play.clock >> play.ahead >> play.mixed;
            line.get();  // the blank before the name, which runs to the end of the line
            std::getline(line, play.name);
            session.plays.push_back(play);
        } else if (key == "pause") {
            SessionPause pause;
            line >> pause.step >> pause.time >> pause.resumeStep >> pause.resumeTime;
            session.pauses.push_back(pause);
        } else if (key == "key") {
            double time = 0.0;
            line >> time;
            session.keys.push_back(time);
        } else if (key == "call") {
            SessionCall call;
            line >> call.time >> call.kind >> call.value;
            line.get();
            std::getline(line, call.name);
            session.calls.push_back(call);
        } else if (key == "mixer") {
            line >> session.starved >> session.mixPasses >> session.callsWaited >> session.eventsDropped;
        } else if (key == "gameover") {
            line >> session.gameOver;
        } else if (key == "quit") {
            line >> session.quit;
        }
    }
    // initEnd stays -1 unless an init line set it, so a run whose mixer never started is refused.
    if (session.initEnd < 0.0) {
        error = "the session has no mixer start (the sound library never started)";
        return false;
    }
    return true;
}

}  // namespace tempo
