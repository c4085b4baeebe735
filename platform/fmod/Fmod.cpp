// FSOUND_* entry points: each forwards to the installed implementation.
#include "platform/fmod/Fmod.h"

#include "platform/fmod/FmodApi.h"

namespace {

// Null means no implementation has been installed, and every call then goes to
// GetDefaultFmodApi(). Only SetFmodApiForTesting changes it.
IFmodApi* g_installed = nullptr;
// While this is null, Tell returns before calling TakeNotices, so no notices are taken from the
// implementation.
FSOUND_NOTICECALLBACK g_notice = nullptr;
void* g_noticeUser = nullptr;

// The fallback is checked on each call, so setting the installed implementation back to null
// returns to the default.
IFmodApi& Installed()
{
    return g_installed != nullptr ? *g_installed : GetDefaultFmodApi();
}

// Hands the library's lines to the caller's callback, on the caller's thread.
void Tell(IFmodApi& api)
{
    if (g_notice == nullptr)
        return;
    // All pending lines are moved into this local list first. The callback is then called once per
    // line, in the order they were taken.
    std::vector<std::string> notices;
    api.TakeNotices(notices);
    for (const std::string& text : notices)
        g_notice(text.c_str(), g_noticeUser);
}

// Every call passes on what the library has had to say since the last.
IFmodApi& Api()
{
    // Notices from earlier calls reach the caller before this call's own work runs, on the
    // caller's thread.
    IFmodApi& api = Installed();
    Tell(api);
    return api;
}

}  // namespace

// The new callback and user pointer are used from the next Tell onward.
void FSOUND_SetNoticeCallback(FSOUND_NOTICECALLBACK callback, void* user)
{
    g_notice = callback;
    g_noticeUser = user;
}

// Returns the implementation it replaces, so that a test can put it back afterwards.
IFmodApi* SetFmodApiForTesting(IFmodApi* api)
{
    IFmodApi* previous = g_installed;
    g_installed = api;
    return previous;
}

bool LoadSoundLibrary()
{
    return Api().LoadSoundLibrary();
}

void FreeSoundLibrary()
{
    Api().FreeSoundLibrary();
}

signed char FSOUND_Init(int mixRate, int maxChannels, unsigned int flags)
{
    IFmodApi& api = Api();
    const signed char started = api.Init(mixRate, maxChannels, flags);
    // Lines produced by the initialisation itself are handed over now rather than waiting for the
    // caller's next call.
    Tell(api);
    return started;
}

void FSOUND_Close()
{
    IFmodApi& api = Api();
    api.Close();
    // Lines produced by closing are handed over at once, because no further call may follow.
    Tell(api);
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* nameOrData, unsigned int mode, int offset, int length)
{
    return Api().SampleLoad(index, nameOrData, mode, offset, length);
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample)
{
    Api().SampleFree(sample);
}

signed char FSOUND_Sample_WaitDecoded(FSOUND_SAMPLE* sample)
{
    return Api().SampleWaitDecoded(sample);
}

unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample)
{
    return Api().SampleGetLength(sample);
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri)
{
    return Api().SampleGetDefaults(sample, deffreq, defvol, defpan, defpri);
}

int FSOUND_GetError()
{
    return Api().GetError();
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample)
{
    // This differs from FSOUND_PlaySoundEx only in its arguments: the third argument is false
    // here, there is no effect unit, and the sound starts unpaused.
    return Api().PlaySound(channel, sample, false, nullptr, false);
}

int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sample, FSOUND_DSPUNIT* dsp, signed char startPaused)
{
    return Api().PlaySound(channel, sample, true, dsp, startPaused != 0);
}

signed char FSOUND_StopSound(int channel)
{
    return Api().StopSound(channel);
}

signed char FSOUND_SetVolume(int channel, int volume)
{
    return Api().SetVolume(channel, volume);
}

signed char FSOUND_SetLoopMode(int channel, unsigned int loopMode)
{
    return Api().SetLoopMode(channel, loopMode);
}

signed char FSOUND_SetPaused(int channel, signed char paused)
{
    // Any nonzero value pauses and zero resumes, so callers may pass any truthy signed char.
    return Api().SetPaused(channel, paused != 0);
}

signed char FSOUND_GetPaused(int channel)
{
    return Api().GetPaused(channel);
}

signed char FSOUND_IsPlaying(int channel)
{
    return Api().IsPlaying(channel);
}

unsigned int FSOUND_GetCurrentPosition(int channel)
{
    return Api().GetCurrentPosition(channel);
}

long long FSOUND_GetMixClock()
{
    return Api().GetMixClock();
}

long long FSOUND_GetEndClock(int channel)
{
    return Api().GetEndClock(channel);
}

signed char FSOUND_SetStartClock(int channel, long long clock)
{
    return Api().SetStartClock(channel, clock);
}

int FSOUND_GetOutput()
{
    return Api().GetOutput();
}

signed char FSOUND_GetMemoryStats(unsigned int* currentAlloced, unsigned int* maxAlloced)
{
    return Api().GetMemoryStats(currentAlloced, maxAlloced);
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset, int length)
{
    return Api().StreamOpen(nameOrData, mode, offset, length);
}

int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream)
{
    return Api().StreamPlay(channel, stream);
}

signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream)
{
    return Api().StreamStop(stream);
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* stream)
{
    return Api().StreamClose(stream);
}
