// CSdlOutput: the system's audio device through SDL's audio: 128 frames of
// interleaved float stereo at the mixing rate a callback, which SDL converts
// to whatever the device takes. SDL picks the driver
// (PulseAudio, ALSA, ...; SDL_AUDIODRIVER chooses one, "dummy" a silent one
// that pulls in real time, "disk" one that writes what it is handed to a
// file). When no device opens, the output opens the dummy driver itself,
// so the game plays on silently and its sounds still end in real time.
//
// SDL's own drivers without a device, dummy and disk, wait a pull's length
// in whole milliseconds between pulls, cut short: 2 ms for the 2.9 ms of
// 128 frames, a clock nearly half again as fast as the wall clock, under
// which songs would move on to their next parts early. They are opened with
// SILENT_PULL_FRAMES (23 ms for 23.2), within about 1 % of it.
//
// The callback runs on SDL's audio thread: it hands the buffer to the pull
// and clips what the mix made beyond full scale, nothing more (at its first
// pull the thread also takes a real-time priority where it may).
#pragma once
#include <SDL_audio.h>  // Required for: SDL_AudioDeviceID

#include "platform/fmod/OutputBackend.h"

class CSdlOutput : public IOutputBackend {
public:
    static const int PULL_FRAMES = 128;
    static const int SILENT_PULL_FRAMES = 1024;
    // The real-time priority the callback's thread takes where the system
    // lets it: below a sound server's own (PulseAudio takes 5), above every
    // thread of ordinary priority.
    static constexpr int THREAD_PRIORITY = 4;

    CSdlOutput() = default;
    ~CSdlOutput() override;
    CSdlOutput(const CSdlOutput&) = delete;
    CSdlOutput& operator=(const CSdlOutput&) = delete;

    bool Start(int rate, IMixPull* pull) override;
    void Stop() override;
    int OutputType() const override;
    bool RealTime() const override { return true; }
    // The frames of each callback of the device opened (0 when none is).
    int PullFrames() const { return m_pullFrames; }

private:
    static void Callback(void* user, Uint8* stream, int length);
    bool Open(int rate, const char* driver);

    IMixPull* m_pull = nullptr;
    SDL_AudioDeviceID m_device = 0;
    bool m_silent = false;  // on the dummy driver
    int m_pullFrames = 0;
    bool m_prioritySet = false;  // by the callback's thread, at its first pull
};
