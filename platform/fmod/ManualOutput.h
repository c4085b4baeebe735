// CManualOutput: an output driven by hand: the timeline moves only as its
// owner renders, in pulls of at most `pullFrames` frames each, as a device
// would take them. Tests, benchmarks and the sound fuzz target make one and
// hand it to the mixer they make (MixerOptions::output).
#pragma once
#include <algorithm>  // Required for: std::min

#include "platform/fmod/Fmod.h"
#include "platform/fmod/OutputBackend.h"

class CManualOutput : public IOutputBackend {
public:
    explicit CManualOutput(int pullFrames = 512) : m_pullFrames(pullFrames > 0 ? pullFrames : 512) {}

    bool Start(int /*rate*/, IMixPull* pull) override
    {
        m_pull = pull;
        return true;
    }
    void Stop() override { m_pull = nullptr; }
    int OutputType() const override { return FSOUND_OUTPUT_NOSOUND; }
    bool RealTime() const override { return false; }

    // Mixes the next frames into out (interleaved stereo, 2 x frames values).
    // The frames mixed: 0 while the mixer does not run.
    int Render(float* out, int frames)
    {
        if (m_pull == nullptr || out == nullptr || frames <= 0)
            return 0;
        for (int done = 0; done < frames;) {
            const int step = std::min(m_pullFrames, frames - done);
            m_pull->Pull(out + static_cast<long>(done) * 2, step);
            done += step;
        }
        return frames;
    }

private:
    int m_pullFrames;
    IMixPull* m_pull = nullptr;
};
