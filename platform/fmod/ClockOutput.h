// CClockOutput: the silent output, for a machine without a sound card and for
// headless runs: the timeline runs on the clock and the mix is thrown away,
// so that sounds still end in real time.
#pragma once
#include "platform/fmod/Fmod.h"
#include "platform/fmod/OutputBackend.h"

class CClockOutput : public IOutputBackend {
public:
    bool Start(int /*rate*/, IMixObserver* /*observer*/) override { return true; }
    void Stop() override {}
    int OutputType() const override { return FSOUND_OUTPUT_NOSOUND; }
};
