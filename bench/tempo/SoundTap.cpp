#include "bench/tempo/SoundTap.h"

#include "bench/BenchClock.h"

bool CSoundTap::LoadSoundLibrary()
{
    return m_real.LoadSoundLibrary();
}

void CSoundTap::FreeSoundLibrary()
{
    m_real.FreeSoundLibrary();
}

signed char CSoundTap::Init(int mixRate, int maxChannels, unsigned int flags)
{
    const double start = bench::WallSeconds();
    const signed char made = m_real.Init(mixRate, maxChannels, flags);
    if (made != 0 && initStart < 0.0) {
        initStart = start;
        initEnd = bench::WallSeconds();
    }
    return made;
}

void CSoundTap::Close()
{
    m_waiting.clear();
    m_real.Close();
}

FSOUND_SAMPLE* CSoundTap::SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset, int length)
{
    return m_real.SampleLoad(index, nameOrData, mode, offset, length);
}

void CSoundTap::SampleFree(FSOUND_SAMPLE* sample)
{
    m_real.SampleFree(sample);
}

signed char CSoundTap::SampleWaitDecoded(FSOUND_SAMPLE* sample)
{
    return m_real.SampleWaitDecoded(sample);
}

unsigned int CSoundTap::SampleGetLength(FSOUND_SAMPLE* sample)
{
    return m_real.SampleGetLength(sample);
}

signed char CSoundTap::SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan, int* priority)
{
    return m_real.SampleGetDefaults(sample, frequency, volume, pan, priority);
}

int CSoundTap::GetError()
{
    return m_real.GetError();
}

int CSoundTap::PlaySound(int channel, FSOUND_SAMPLE* sample, bool exCall, FSOUND_DSPUNIT* dsp, bool startPaused)
{
    const int started = m_real.PlaySound(channel, sample, exCall, dsp, startPaused);
    const double now = bench::WallSeconds();
    if (started < 0)
        return started;
    TapPlay play;
    play.time = now;
    play.sample = sample;
    if (startPaused)
        m_waiting[started] = play;
    else
        plays.push_back(play);
    return started;
}

signed char CSoundTap::SetVolume(int channel, int volume)
{
    auto waiting = m_waiting.find(channel);
    if (waiting != m_waiting.end())
        waiting->second.volume = volume;
    return m_real.SetVolume(channel, volume);
}

signed char CSoundTap::SetLoopMode(int channel, unsigned int loopMode)
{
    return m_real.SetLoopMode(channel, loopMode);
}

signed char CSoundTap::SetPaused(int channel, bool paused)
{
    const signed char done = m_real.SetPaused(channel, paused);
    const double now = bench::WallSeconds();
    auto waiting = m_waiting.find(channel);
    if (!paused && done != 0 && waiting != m_waiting.end()) {
        waiting->second.time = now;
        plays.push_back(waiting->second);
        m_waiting.erase(waiting);
    }
    return done;
}

signed char CSoundTap::GetPaused(int channel)
{
    return m_real.GetPaused(channel);
}

signed char CSoundTap::IsPlaying(int channel)
{
    return m_real.IsPlaying(channel);
}

unsigned int CSoundTap::GetCurrentPosition(int channel)
{
    return m_real.GetCurrentPosition(channel);
}

signed char CSoundTap::SetCurrentPosition(int channel, unsigned int offset)
{
    auto waiting = m_waiting.find(channel);
    if (waiting != m_waiting.end())
        waiting->second.offset = offset;
    return m_real.SetCurrentPosition(channel, offset);
}

signed char CSoundTap::StopSound(int channel)
{
    return m_real.StopSound(channel);
}

long long CSoundTap::GetMixClock()
{
    return m_real.GetMixClock();
}

long long CSoundTap::GetEndClock(int channel)
{
    return m_real.GetEndClock(channel);
}

signed char CSoundTap::SetStartClock(int channel, long long clock)
{
    return m_real.SetStartClock(channel, clock);
}

int CSoundTap::GetOutput()
{
    return m_real.GetOutput();
}

signed char CSoundTap::GetMemoryStats(unsigned int* current, unsigned int* most)
{
    return m_real.GetMemoryStats(current, most);
}

FSOUND_STREAM* CSoundTap::StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length)
{
    return m_real.StreamOpen(nameOrData, mode, offset, length);
}

int CSoundTap::StreamPlay(int channel, FSOUND_STREAM* stream)
{
    return m_real.StreamPlay(channel, stream);
}

signed char CSoundTap::StreamStop(FSOUND_STREAM* stream)
{
    return m_real.StreamStop(stream);
}

signed char CSoundTap::StreamClose(FSOUND_STREAM* stream)
{
    return m_real.StreamClose(stream);
}
