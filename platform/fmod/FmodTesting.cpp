#include "platform/fmod/FmodTesting.h"

#include "platform/fmod/SoundMixer.h"

namespace {

CSoundMixer& Mixer()
{
    return static_cast<CSoundMixer&>(GetDefaultFmodApi());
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

int DeviceRestartsForTesting()
{
    return Mixer().DeviceRestarts();
}

void RecordMixEventsForTesting(bool on)
{
    Mixer().RecordMixEvents(on);
}

std::vector<MixEvent> TakeMixEventsForTesting()
{
    return Mixer().TakeMixEvents();
}

size_t DecodedSoundsHeldForTesting()
{
    return Mixer().DecodedSoundsHeld();
}

void SetMixerClockForTesting(double (*seconds)())
{
    Mixer().SetOutputClock(seconds);
}
