// CSdlOutput: the system's audio device through SDL's audio, as a sound
// card is to its program: it keeps time whatever the server behind it does.
// 128 frames of interleaved float stereo at the mixing rate a callback, which
// SDL converts to whatever the device takes; SDL picks the driver
// (PulseAudio, ALSA, ...; SDL_AUDIODRIVER chooses one, "dummy" a silent one
// that pulls in real time, "disk" one that writes what it is handed to a
// file).
//
// The engine's thread never waits on the sound server: the device is
// opened, watched, closed and reopened by the device keeper's thread
// (CDeviceKeeper), and while there is no device, or it does not answer, the
// silent clock (CSilentClock) pulls the mix in real time (COutputLink says
// who pulls when). A device that is lost is tried again about once a second,
// and the mix goes on there on the same timeline. What happened to the
// device is said in the log, a line each time (TakeNotices).
//
// Where the keeper's thread cannot be had, the device is opened and closed
// on the caller's thread as a plain SDL program does, and nothing follows a
// lost one; where no device opens then either, there is no output.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/fmod/OutputBackend.h"

class COutputLink;
struct SdlDevice;

class CSdlOutput : public IOutputBackend {
public:
    CSdlOutput();
    ~CSdlOutput() override;
    CSdlOutput(const CSdlOutput&) = delete;
    CSdlOutput& operator=(const CSdlOutput&) = delete;

    bool Start(int rate, IMixPull* pull) override;
    void Stop() override;
    int OutputType() const override;
    bool RealTime() const override { return true; }
    void TakeNotices(std::vector<std::string>& notices) override;

private:
    std::shared_ptr<COutputLink> m_link;
    bool m_kept = false;                  // the keeper has the device
    std::unique_ptr<SdlDevice> m_device;  // opened here, without the keeper
};
