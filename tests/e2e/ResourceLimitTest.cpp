// The game started with less address space than it needs, as on a machine
// with little memory or under a limit: wherever its start runs out (the GL
// device, a thread, memory), it ends by itself with a message box saying
// what failed and an exit code that is not 0; it is never ended by an
// exception nobody caught. (Where the X library, Mesa or the GL driver run
// out first they end the process themselves; that is noted, not judged.)
#include <gtest/gtest.h>

#include <string>

#include "Session.h"

namespace e2e {
namespace {

// What one start under a limit came to.
enum class Outcome { STARTED, TOLD, TOLD_BY_DEVICE, LIBRARY_ENDED, UNCAUGHT, OTHER };

Outcome StartUnder(Case& c, int megabytes, std::string& report)
{
    // Mesa's software rasteriser without its LLVM compiler: LLVM throws
    // std::bad_alloc through the driver's C code when it runs out, which
    // ends the process in the driver as "terminate called", and that must
    // stay the mark of an exception of the game's own.
    if (!c.StartGame("1024F", {"env", "GALLIUM_DRIVER=softpipe", "prlimit",
                               "--as=" + std::to_string(static_cast<long long>(megabytes) << 20)}))
        return Outcome::OTHER;
    // A message box is answered; the game's window still there after a
    // start's time means it started.
    int code = -1000;
    for (int tries = 0; tries < 30 && code == -1000; ++tries) {
        Rect box;
        for (const char* title : {"Plindor", "Error"}) {
            if (c.WindowTitled(title, box, 0.1)) {
                c.Shot(std::string("message-") + title);
                c.Key("Return");
            }
        }
        code = c.WaitForExit(0.3);
    }
    if (code == -1000) {
        Rect window;
        const bool shown = c.GameWindow(window, 1.0);
        c.StopGame();
        report = shown ? "started" : "neither started nor ended";
        return shown ? Outcome::STARTED : Outcome::OTHER;
    }
    const std::string log = c.LogText();
    const std::string output = c.GameOutput();
    report = "exit " + std::to_string(code);
    if (code == 1 && log.find("Plindor cannot go on.") != std::string::npos) {
        report += ": " + log.substr(log.find("Plindor cannot go on."), 120);
        return Outcome::TOLD;
    }
    // The device layer tells its own failure and ends with -1.
    if (code == 255)
        return Outcome::TOLD_BY_DEVICE;
    // What the game must never do: end on an exception nobody caught.
    if (output.find("terminate called") != std::string::npos) {
        report += ", " + output.substr(output.size() > 400 ? output.size() - 400 : 0);
        return Outcome::UNCAUGHT;
    }
    // Below the game, the X library, Mesa's shader compiler or the GL
    // driver end the process themselves when they get no memory (an X
    // error and exit 1, an abort, a crash inside the driver): no program on
    // top of them can answer that.
    if (code == 1 || code >= 128)
        return Outcome::LIBRARY_ENDED;
    report += ", " + output.substr(output.size() > 400 ? output.size() - 400 : 0);
    return Outcome::OTHER;
}

// From a limit the game cannot start under up to one it starts with, every
// start ends by itself; at least one of them through the game's own message
// (here a thread or memory could not be had, the case the message is for).
TEST(EndToEndLimits, TooLittleAddressSpaceEndsTheGameWithAMessageNotACrash)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
    int told = 0;
    bool started = false;
    for (int megabytes = 100; megabytes <= 1500 && !started; megabytes += 20) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        Case c("address-space-" + std::to_string(megabytes));
        ASSERT_TRUE(c.Ready()) << c.Error();
        std::string report;
        const Outcome outcome = StartUnder(c, megabytes, report);
        RecordProperty("limit_" + std::to_string(megabytes) + "MB", report);
        EXPECT_NE(outcome, Outcome::UNCAUGHT) << report;
        EXPECT_NE(outcome, Outcome::OTHER) << report;
        told += outcome == Outcome::TOLD;
        started = outcome == Outcome::STARTED;
    }
    EXPECT_TRUE(started) << "the game never started, not even with 1.5 GB";
    EXPECT_GE(told, 1) << "no limit ended the game through its own message";
}

}  // namespace
}  // namespace e2e
