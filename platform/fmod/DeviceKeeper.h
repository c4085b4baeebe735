// CDeviceKeeper: the process's one thread that opens, watches, closes and
// reopens SDL's audio devices for the system's audio outputs (COutputLink),
// so that the engine's thread never waits on a sound server: SDL's audio
// start connects to the server and waits for its answer, and closing a
// device waits for the device's thread, which waits on the server (a
// stopped server holds either for as long as it is stopped).
//
// For each output it keeps: it starts SDL's audio (SDL_AudioInit, which
// follows SDL_AUDIODRIVER) and opens the default output; when none opens it
// tells the output once and tries again about once a second. A device SDL
// no longer plays (lost: the server went, the card was pulled) is closed,
// SDL's audio is started afresh, and the default output is tried again about
// once a second. An output that detached has its device closed. SDL's audio
// is stopped whenever no device is open, so that every try meets the server
// as it is then.
//
// Its rounds take no memory of the stand-in's own but a device's record as
// it opens one, and a record that cannot be had is a device that did not
// open: memory that ran out never ends the process on this thread.
//
// Every SDL audio call of the stand-in is made here (or, where this thread
// cannot be had, on the output's own caller: OpenAtOnce / CloseAtOnce). Made
// on the first Keep and never destroyed; at the program's exit it is given
// EXIT_WAIT_SECONDS to close what it was asked to, and the program ends
// without it after that, whatever the server does.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/fmod/RoundList.h"

class COutputLink;

// One device SDL opened for an output: what SDL's callback is handed, kept
// until SDL has closed the device.
struct SdlDevice {
    std::shared_ptr<COutputLink> link;
    uint64_t number = 0;         // never reused, unlike SDL's ids
    uint32_t id = 0;             // SDL's
    bool priorityTaken = false;  // by SDL's audio thread, at its first pull
};

class CDeviceKeeper {
public:
    static constexpr double RETRY_SECONDS = 1.0;
    static constexpr double WATCH_SECONDS = 0.1;
    static constexpr double EXIT_WAIT_SECONDS = 0.5;
    // The frames of each callback on a device, and on SDL's own drivers
    // without one (dummy, disk), which wait a pull's length in whole
    // milliseconds between pulls, cut short: 2 ms for the 2.9 ms of 128
    // frames, a clock nearly half again as fast as the wall clock. 1024 (23
    // ms for 23.2) keeps them within about 1 % of it.
    static const int PULL_FRAMES = 128;
    static const int SELF_PACED_PULL_FRAMES = 1024;

    static CDeviceKeeper& Instance();

    // Opens a device for the link from now on and follows it until the link
    // detaches (then wake the keeper). False when the keeper's thread cannot
    // be had.
    bool Keep(const std::shared_ptr<COutputLink>& link);
    // Looks at every output now (one has detached).
    void Wake();

    // Without the keeper's thread, on the caller's: starts SDL's audio and
    // opens the default output for the link, and closes it. Null when none
    // opens.
    static std::unique_ptr<SdlDevice> OpenAtOnce(const std::shared_ptr<COutputLink>& link);
    static void CloseAtOnce(std::unique_ptr<SdlDevice> device);

private:
    CDeviceKeeper() = default;
    struct Kept;
    void ThreadMain();
    static void WaitAtExit();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    CRoundList<Kept> m_kept;
    bool m_running = false;  // the thread started
    bool m_woken = false;
    bool m_busy = false;     // the thread has work in hand (the exit waits for it)
    std::condition_variable m_idle;
};
