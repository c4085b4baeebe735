/*
 * Passes each sound call through to the wrapped IFmodApi while stamping wall times for the tempo
 * benchmark, and collects the mixer observer's reports. A play started paused waits in m_waiting,
 * where it picks up the volume and start frame set meanwhile. It moves to plays only when an
 * unpause succeeds. m_channelSample keeps the sample last played per channel so that later noted
 * calls can name it. CMixWatch stores events in preallocated slots using relaxed atomics, to be
 * read only after mixing stops.
 */
#include "bench/tempo/SoundTap.h"

#include <algorithm>

#include "bench/BenchClock.h"

CMixWatch::CMixWatch(size_t capacity) : m_events(capacity) {}

void CMixWatch::OnMixEvent(const MixEvent& event)
{
    // Every call gets its own slot index, even across threads; a claim past the room still
    // advances the count so Dropped sees it, and that event is discarded (capacity 100: the 101st
    // call claims slot 100 and writes nothing).
    const size_t slot = m_claimed.fetch_add(1, std::memory_order_relaxed);
    if (slot < m_events.size())
        m_events[slot] = event;
}

void CMixWatch::OnMixPass()
{
    m_passes.fetch_add(1, std::memory_order_relaxed);
}

void CMixWatch::OnStreamStarved()
{
    m_starved.fetch_add(1, std::memory_order_relaxed);
}

void CMixWatch::OnCallWaited()
{
    m_waited.fetch_add(1, std::memory_order_relaxed);
}

std::vector<MixEvent> CMixWatch::Events() const
{
    // Claims can exceed the room, so the count is clamped: 130 claims with room for 100 return 100
    // events.
    const size_t written = std::min(m_claimed.load(), m_events.size());
    return std::vector<MixEvent>(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(written));
}

long long CMixWatch::Dropped() const
{
    const size_t claimed = m_claimed.load();
    // Claimed minus the clamped count cannot go below zero: 0 while within the room, 30 in the
    // example above.
    return static_cast<long long>(claimed - std::min(claimed, m_events.size()));
}

int CMixWatch::Starved() const
{
    return m_starved.load();
}

long long CMixWatch::Passes() const
{
    return m_passes.load();
}

int CMixWatch::Waited() const
{
    return m_waited.load();
}

void CSoundTap::Note(char kind, int channel, int value)
{
    TapCall call;
    // A channel never played through this tap leaves the sample null.
    call.time = bench::WallSeconds();
    call.kind = kind;
    call.value = value;
    auto sample = m_channelSample.find(channel);
    call.sample = sample != m_channelSample.end() ? sample->second : nullptr;
    calls.push_back(call);
}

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
    // Only a successful Init with a positive rate replaces the 44100 default, which SetPaused uses
    // to turn clock frames into seconds.
    if (made != 0 && mixRate > 0)
        m_rate = mixRate;
    // Only the first successful Init sets the pair, and start is read before the call, so the span
    // covers the whole making.
    if (made != 0 && initStart < 0.0) {
        initStart = start;
        initEnd = bench::WallSeconds();
    }
    return made;
}

void CSoundTap::Close()
{
    // Plays still waiting are dropped, never reaching plays, since they were never heard.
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
    // A negative channel is a failure and is passed back with nothing recorded.
    if (started < 0)
        return started;
    // Keyed by the channel actually used, which may differ from the one asked for.
    m_channelSample[started] = sample;
    TapPlay play;
    play.time = play.call = now;
    play.sample = sample;
    play.channel = started;
    if (startPaused)
        m_waiting[started] = play;
    else
        plays.push_back(play);
    return started;
}

signed char CSoundTap::SetVolume(int channel, int volume)
{
    auto waiting = m_waiting.find(channel);
    // While the channel waits, its volume goes onto the pending play rather than into calls, since
    // nothing is heard yet.
    if (waiting != m_waiting.end())
        waiting->second.volume = volume;
    else
        Note('V', channel, volume);
    return m_real.SetVolume(channel, volume);
}

signed char CSoundTap::SetLoopMode(int channel, unsigned int loopMode)
{
    // A loop mode set on a waiting channel is not noted.
    if (m_waiting.find(channel) == m_waiting.end())
        Note('L', channel, static_cast<int>(loopMode));
    return m_real.SetLoopMode(channel, loopMode);
}

signed char CSoundTap::SetPaused(int channel, bool paused)
{
    auto waiting = m_waiting.find(channel);
    const bool heard = !paused && waiting != m_waiting.end();
    // The clock's frame and the wall time of the same moment, just before
    // the call acts on it.
    const long long clock = heard && waiting->second.clock >= 0 ? m_real.GetMixClock() : -1;
    const double now = bench::WallSeconds();
    const signed char done = m_real.SetPaused(channel, paused);
    // Noted only for channels not waiting, so pausing a waiting channel is neither noted nor
    // releases it.
    if (!heard && waiting == m_waiting.end())
        Note('P', channel, paused ? 1 : 0);
    // A failed unpause leaves the play waiting.
    if (heard && done != 0) {
        TapPlay& play = waiting->second;
        play.call = now;
        // Start frame 10000, mixer clock 8000, rate 44100: ahead is 2000, and time is now + 0.045
        // s. Ahead is negative if the frame has already passed, and 0 with no start frame.
        play.ahead = play.clock >= 0 && clock >= 0 ? play.clock - clock : 0;
        play.time = now + static_cast<double>(play.ahead) / m_rate;
        plays.push_back(play);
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

signed char CSoundTap::StopSound(int channel)
{
    // Noted before forwarding, whatever the call returns.
    Note('S', channel, 0);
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
    const signed char set = m_real.SetStartClock(channel, clock);
    auto waiting = m_waiting.find(channel);
    // Kept only for a waiting channel and only when the real call succeeded; it is what makes
    // SetPaused read the mixer clock.
    if (set != 0 && waiting != m_waiting.end())
        waiting->second.clock = clock;
    return set;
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
