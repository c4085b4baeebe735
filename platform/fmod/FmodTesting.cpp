#include "platform/fmod/FmodTesting.h"

#include "platform/fmod/OpenALMixer.h"

namespace {

COpenALMixer& Mixer()
{
    return static_cast<COpenALMixer&>(GetDefaultFmodApi());
}

}  // namespace

void SetManualLoopbackForTesting(bool manual)
{
    Mixer().SetManualLoopback(manual);
}

bool IsLoopbackOutput()
{
    return Mixer().IsLoopback();
}

int RenderLoopbackForTesting(float* out, int frames)
{
    return Mixer().RenderManual(out, frames);
}

void SetDeferredDecodingForTesting(bool deferred)
{
    Mixer().SetDeferredDecoding(deferred);
}

void SetDecodeWaitHookForTesting(void (*hook)())
{
    Mixer().SetDecodeWaitHook(hook);
}

long long MixerPassesForTesting()
{
    return Mixer().MixerPasses();
}

bool FeederAsleepForTesting()
{
    return Mixer().FeederAsleep();
}
