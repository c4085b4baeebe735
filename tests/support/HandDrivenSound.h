// A sound library mixer of the test's own on a hand-driven output, installed
// behind the FSOUND_* calls for the helper's life: the engine and the game
// play on it as on the library's own, and the test renders exactly the
// frames it wants to hear, in pulls of `pullFrames` frames as a device takes
// them. Declare it before whatever plays sound, so that it goes last.
#pragma once
#include <memory>
#include <vector>

#include "platform/fmod/FmodApi.h"
#include "platform/fmod/ManualOutput.h"
#include "platform/fmod/SoundMixer.h"

namespace testsupport {

class HandDrivenSound {
public:
    explicit HandDrivenSound(MixerOptions options = MixerOptions(), int pullFrames = 512) : m_output(pullFrames)
    {
        options.output = &m_output;
        m_mixer.reset(new CSoundMixer(options));
        m_before = SetFmodApiForTesting(m_mixer.get());
    }
    ~HandDrivenSound()
    {
        SetFmodApiForTesting(m_before);
        m_mixer.reset();
    }
    HandDrivenSound(const HandDrivenSound&) = delete;
    HandDrivenSound& operator=(const HandDrivenSound&) = delete;

    // Mixes the next frames into out (interleaved stereo); the frames mixed,
    // 0 while the library is not initialised.
    int Render(float* out, int frames) { return m_output.Render(out, frames); }
    // The next frames, interleaved stereo: as many as were mixed (none
    // while the library is not initialised).
    std::vector<float> Render(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        out.resize(static_cast<size_t>(Render(out.data(), frames)) * 2);
        return out;
    }
    CSoundMixer& Mixer() { return *m_mixer; }

private:
    CManualOutput m_output;
    std::unique_ptr<CSoundMixer> m_mixer;
    IFmodApi* m_before = nullptr;
};

}  // namespace testsupport
