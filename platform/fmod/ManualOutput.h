// CManualOutput: an output driven by hand: the timeline moves only as its
// owner renders frames, which come back mixed. Tests, benchmarks and the
// sound fuzz target make one and hand it to the mixer they make.
#pragma once
#include "platform/fmod/Fmod.h"
#include "platform/fmod/OutputBackend.h"

class CManualOutput : public IOutputBackend {
public:
    bool Start(int /*rate*/, IMixObserver* /*observer*/) override { return true; }
    void Stop() override {}
    int OutputType() const override { return FSOUND_OUTPUT_NOSOUND; }
    bool HandDriven() const override { return true; }
    void Attach(IMixPull* pull) override { m_pull = pull; }

    // Mixes the next frames into out (interleaved stereo, 2 x frames values).
    // The frames mixed: 0 while the mixer does not run.
    int Render(float* out, int frames) { return m_pull != nullptr ? m_pull->Pull(out, frames) : 0; }

private:
    IMixPull* m_pull = nullptr;
};
