// The game started where the machine cannot give it what it needs: less
// address space than it takes, threads the system will not start, a GL
// context the X server refuses. A thread it goes without (it decodes on its
// own thread then, and plays without sound when the audio device's thread
// cannot be had); wherever else its start runs out (the GL device, memory),
// it ends by itself as the game's start-up failures end:
// a notice box in the game's own words (what the library said goes to the
// log) and the exit code -1; it is never ended by an exception nobody
// caught, nor by Xlib's handler on a refused context, nor by a signal from
// its own code. (Where Mesa, the GL driver or another library it loads run
// out themselves they end the process their own way: a crash or an abort
// that the preloaded library saw come from inside one is noted, not judged.)
//
// The faults that are not the machine's own are put into the game's process
// by a preloaded library (tests/e2e/preload), which also writes every
// system message box to a file: the suite's X server has no fonts for the
// boxes, so nothing could be read off the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Session.h"

namespace e2e {
namespace {

const std::string FATAL_END = "\n\nThis application will now exit.";
const std::string NOT_ENOUGH_MEMORY = "Not enough memory." + FATAL_END;
const std::string GENERIC = "Generic application error. Enable\ndebug output for detailed information.";
// The log line of a start that could not go on, before the library's words.
const std::string CANNOT_GO_ON = "WinMain: the game cannot go on: ";

// What one start came to.
enum class Outcome {
    STARTED,         // its window was up and it had not ended
    TOLD,            // -1 after WinMain's notice: memory it could not have
    TOLD_BY_DEVICE,  // -1 after the device layer's notice: no GL device
    X_ENDED,         // Xlib's handler ended it on a refused GL context
    LIBRARY_ENDED,   // Mesa or the driver ended it (an abort, a crash inside them)
    UNCAUGHT,        // an exception nobody caught
    CRASHED,         // a signal from the game's own code
    OTHER,
};

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    static const char* const names[] = {"started", "told", "told by the device layer", "ended by Xlib",
                                        "ended by a library", "an uncaught exception", "a crash of the game's own",
                                        "other"};
    return out << names[static_cast<int>(outcome)];
}

struct Start {
    Outcome outcome = Outcome::OTHER;
    int code = -1000;
    std::string report;
    // The system message boxes it showed: the title, a line break, the text.
    std::vector<std::string> boxes;
};

std::string BoxFile(const Case& c)
{
    return c.Dir() + "/boxes.txt";
}

// Where the preloaded library notes a signal that ended the game.
std::string CrashFile(const Case& c)
{
    return c.Dir() + "/crash.txt";
}

std::vector<std::string> Boxes(const Case& c)
{
    std::vector<std::string> boxes;
    std::istringstream in(ReadWhole(BoxFile(c)));
    std::string line;
    std::string box;
    while (std::getline(in, line)) {
        if (line == "----") {
            boxes.push_back(box);
            box.clear();
        } else {
            box += (box.empty() ? "" : "\n") + line;
        }
    }
    return boxes;
}

std::string Tail(const std::string& text)
{
    return text.substr(text.size() > 400 ? text.size() - 400 : 0);
}

// Whether the crash note's first line names a library the signal came
// from: not the program, and not nowhere known.
bool NotedInALibrary(const std::string& line)
{
    return !line.empty() && line.find(" the program") == std::string::npos &&
           line.find(" nowhere known") == std::string::npos;
}

// The crash note's first line; empty when nothing was noted.
std::string CrashNoted(const Case& c)
{
    const std::string note = ReadWhole(CrashFile(c));
    return note.substr(0, note.find('\n'));
}

// Starts the game in a window with the variables set, under the wrapper
// (its words before the game's), with the preloaded faults and box record,
// and waits until it ends or has started.
Start StartWith(Case& c, const std::vector<std::string>& variables, const std::vector<std::string>& wrapper = {})
{
    Start start;
    std::vector<std::string> words = {"env", std::string("LD_PRELOAD=") + PLINDOR_E2E_FAULTS,
                                      "PLINDOR_E2E_BOXES=" + BoxFile(c)};
    words.insert(words.end(), variables.begin(), variables.end());
    words.insert(words.end(), wrapper.begin(), wrapper.end());
    if (!c.StartGame("1024F", words)) {
        start.report = "the game could not be started";
        return start;
    }
    start.code = c.WaitForExit(10.0 * PATIENCE);
    start.boxes = Boxes(c);
    if (start.code == -1000) {
        Rect window;
        const bool shown = c.GameWindow(window, 1.0);
        c.StopGame();
        start.report = shown ? "started" : "neither started nor ended";
        start.outcome = shown ? Outcome::STARTED : Outcome::OTHER;
        return start;
    }
    const std::string log = c.LogText();
    const std::string output = c.GameOutput();
    start.report = "exit " + std::to_string(start.code);
    if (output.find("terminate called") != std::string::npos) {
        start.report += ", " + Tail(output);
        start.outcome = Outcome::UNCAUGHT;
    } else if (output.find("X Error of failed request") != std::string::npos &&
               output.find("CreateContext") != std::string::npos) {
        start.report += ", " + Tail(output);
        start.outcome = Outcome::X_ENDED;
    } else if (start.code == 255 && log.find(CANNOT_GO_ON) != std::string::npos) {
        const size_t at = log.find(CANNOT_GO_ON);
        start.report += ": " + log.substr(at, log.find('\n', at) - at);
        start.outcome = Outcome::TOLD;
    } else if (start.code == 255) {
        start.report += ": the device layer's notice";
        start.outcome = Outcome::TOLD_BY_DEVICE;
    } else if (start.code == 1) {
        // Below the game, Mesa or the GL driver end the process themselves
        // when they get no memory (an X error on a request of their own, an
        // abort, a crash inside them): no program on top of them can answer
        // that.
        start.outcome = Outcome::LIBRARY_ENDED;
    } else if (start.code >= 128) {
        // A signal is a library's only where the preloaded library saw it
        // come from one (with the crash note asked for); from the game's own
        // code, or from nowhere it could tell, it is the game's.
        const std::string crash = CrashNoted(c);
        start.report += " (signal " + std::to_string(start.code - 128) + ", " +
                        (crash.empty() ? std::string("no crash note") : crash) + ")";
        start.outcome = NotedInALibrary(crash) ? Outcome::LIBRARY_ENDED
                        : crash.empty()         ? Outcome::OTHER
                                                : Outcome::CRASHED;
    } else {
        start.report += ", " + Tail(output);
    }
    return start;
}

// A start that ended with -1 did so after a notice in the game's words:
// the last box is a fatal one, and WinMain's own is the memory or the
// generic text, never what the library said.
void ExpectTheGamesWords(const Start& start)
{
    if (start.outcome != Outcome::TOLD && start.outcome != Outcome::TOLD_BY_DEVICE)
        return;
    ASSERT_FALSE(start.boxes.empty()) << start.report;
    const std::string& last = start.boxes.back();
    EXPECT_EQ(last.rfind("Error\n", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), FATAL_END.size())), FATAL_END) << last;
    if (start.outcome == Outcome::TOLD) {
        EXPECT_TRUE(last == "Error\n" + NOT_ENOUGH_MEMORY || last == "Error\n" + GENERIC + FATAL_END) << last;
        EXPECT_EQ(start.boxes.size(), 1u);
    }
}

// Threads the system will not start (as under an address-space limit,
// where a stack cannot be had), every one the game's own code asks for: the
// game starts all the same and plays on, its sounds decoded and its audio
// device opened on its own thread, with no box.
TEST(EndToEndLimits, ThreadsTheSystemWillNotStartLeaveTheGamePlaying)
{
    for (int error : {EAGAIN, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        Case c("refused-thread-" + std::to_string(error));
        ASSERT_TRUE(c.Ready()) << c.Error();
        const std::string note = c.Dir() + "/thread-refused.txt";
        const Start start = StartWith(c, {"PLINDOR_E2E_THREAD_ERROR=" + std::to_string(error),
                                          "PLINDOR_E2E_THREAD_NOTE=" + note});
        ASSERT_TRUE(std::filesystem::exists(note)) << "the game started no thread of its own: " << start.report;
        EXPECT_EQ(start.outcome, Outcome::STARTED) << start.report;
        EXPECT_TRUE(start.boxes.empty()) << start.report;
        EXPECT_EQ(c.LogText().find(CANNOT_GO_ON), std::string::npos) << c.LogText();
    }
}

// A GL context that the X server refuses (here an indirect one, which the
// suite's X server does not make) is the device layer's failure: the
// reference-device notice, then the fatal one, and -1; Xlib's handler,
// which would end the process with exit 1, never sees the refusal.
TEST(EndToEndLimits, AGlContextTheXServerRefusesEndsAsTheDeviceLayersFailure)
{
    Case c("refused-context");
    ASSERT_TRUE(c.Ready()) << c.Error();
    const Start start = StartWith(c, {"LIBGL_ALWAYS_INDIRECT=1"});
    EXPECT_EQ(start.outcome, Outcome::TOLD_BY_DEVICE) << start.report;
    EXPECT_EQ(start.code, 255);
    ASSERT_EQ(start.boxes.size(), 2u) << start.report;
    EXPECT_EQ(start.boxes[0], "Error\n" + GENERIC +
                                  "\n\nSwitching to the reference rasterizer,\na software device that implements the "
                                  "entire\nDirect3D feature set, but runs very slowly.");
    EXPECT_EQ(start.boxes[1], "Error\n" + GENERIC + FATAL_END);
}

// The crash note that lets the address-space case pass a library's crash
// does not pass one of the program's own: a write through a null pointer in
// the program's code and an abort it calls are the program's, and a read
// through one inside SDL is SDL's.
TEST(EndToEndLimits, TheCrashNoteTellsAProgramsOwnCrashFromALibrarys)
{
    struct Crash {
        const char* where;
        int signal;
        bool library;
    };
    for (const Crash crash : {Crash{"program", SIGSEGV, false}, Crash{"abort", SIGABRT, false},
                              Crash{"library", SIGSEGV, true}}) {
        SCOPED_TRACE(crash.where);
        Case c(std::string("crash-note-") + crash.where);
        ASSERT_TRUE(c.Ready()) << c.Error();
        Child crasher;
        ASSERT_TRUE(crasher.Start({PLINDOR_E2E_CRASHES, crash.where}, c.Dir(),
                                  {std::string("LD_PRELOAD=") + PLINDOR_E2E_FAULTS,
                                   "PLINDOR_E2E_CRASH_NOTE=" + CrashFile(c)},
                                  c.Dir() + "/crashes.out"));
        int status = 0;
        ASSERT_TRUE(crasher.Wait(20.0 * PATIENCE, &status));
        EXPECT_EQ(status, 128 + crash.signal);
        const std::string noted = CrashNoted(c);
        EXPECT_EQ(noted.rfind(std::to_string(crash.signal) + " ", 0), 0u) << noted;
        EXPECT_EQ(NotedInALibrary(noted), crash.library) << noted;
        if (crash.library) {
            EXPECT_NE(noted.find("libSDL2"), std::string::npos) << noted;
        }
    }
}

// From a limit the game cannot start under up to the first it starts with,
// in steps of 20 MB and then of 4 MB below that first start, where the
// start runs out last and in the most places: every start ends by itself,
// and one that ends with -1 has said so in the game's words. Where the
// steps fall differs between build kinds and machines; what each start
// came to is kept as a property of the test (limit_<MB>MB).
TEST(EndToEndLimits, TooLittleAddressSpaceEndsTheGameWithAMessageNotACrash)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
    const auto startUnder = [](int megabytes) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        Case c("address-space-" + std::to_string(megabytes));
        EXPECT_TRUE(c.Ready()) << c.Error();
        if (!c.Ready())
            return Outcome::OTHER;
        // Mesa's software rasteriser without its LLVM compiler: LLVM throws
        // std::bad_alloc through the driver's C code when it runs out, which
        // ends the process in the driver as "terminate called", and that
        // must stay the mark of an exception of the game's own.
        const Start start = StartWith(c, {"GALLIUM_DRIVER=softpipe", "PLINDOR_E2E_CRASH_NOTE=" + CrashFile(c)},
                                      {"prlimit", "--as=" + std::to_string(static_cast<long long>(megabytes) << 20)});
        RecordProperty("limit_" + std::to_string(megabytes) + "MB", start.report);
        EXPECT_NE(start.outcome, Outcome::UNCAUGHT) << start.report;
        EXPECT_NE(start.outcome, Outcome::CRASHED) << start.report;
        EXPECT_NE(start.outcome, Outcome::X_ENDED) << start.report;
        EXPECT_NE(start.outcome, Outcome::OTHER) << start.report;
        ExpectTheGamesWords(start);
        return start.outcome;
    };
    const int step = 20;
    int first = 0;
    for (int megabytes = 100; megabytes <= 1500 && first == 0; megabytes += step) {
        if (startUnder(megabytes) == Outcome::STARTED)
            first = megabytes;
    }
    ASSERT_NE(first, 0) << "the game never started, not even with 1.5 GB";
    for (int megabytes = first - step + 4; megabytes < first; megabytes += 4)
        startUnder(megabytes);
}

}  // namespace
}  // namespace e2e
