/*
 * Fakes the sound library by writing each acting call as one text line in calls and answering from
 * the public settings a test fills in. Samples and streams get made-up pointer values that are
 * only ever named ("S1", "T1") through names. Channel handles come from NextHandle, which puts
 * each one in playing. StopSound and Finish take a channel out of playing and paused. Pure queries
 * such as GetMixClock, GetCurrentPosition, SampleGetLength and GetError return values without
 * recording, so tests can compare call lists.
 */
#include "tests/support/FmodRecorder.h"

#include <cstdint>  // Required for: uintptr_t

namespace {

std::string Number(long long value)
{
    return std::to_string(value);
}

}  // namespace

void CFmodRecorder::Record(const std::string& line)
{
    calls.push_back(line);
}

std::vector<std::string> CFmodRecorder::TakeCalls()
{
    std::vector<std::string> taken;
    // Swapping leaves calls empty, so the next record starts fresh without copying the old lines.
    taken.swap(calls);
    return taken;
}

std::string CFmodRecorder::NameOf(const void* object) const
{
    auto found = names.find(object);
    // Pointers that were never handed out, null among them, read as "null" in recorded lines and
    // name lookups.
    return found != names.end() ? found->second : "null";
}

void CFmodRecorder::Finish(int channel)
{
    playing.erase(channel);
    paused.erase(channel);
}

int CFmodRecorder::NextHandle()
{
    // A failed play returns -1 without moving nextChannel and without adding anything to playing.
    if (failPlays > 0) {
        --failPlays;
        return -1;
    }
    int handle = nextChannel;
    // With the default start, the handles come out as 0x1000, then 0x2001, then 0x3002.
    nextChannel += 0x1001;
    playing.insert(handle);
    return handle;
}

bool CFmodRecorder::LoadSoundLibrary()
{
    Record(loadLibraryResult ? "LoadLibrary" : "LoadLibrary failed");
    return loadLibraryResult;
}

void CFmodRecorder::FreeSoundLibrary()
{
    Record("FreeLibrary");
}

signed char CFmodRecorder::Init(int mixRate, int maxChannels, unsigned int flags)
{
    Record("Init " + Number(mixRate) + " " + Number(maxChannels) + " " + Number(flags));
    return 1;
}

void CFmodRecorder::Close()
{
    Record("Close");
}

FSOUND_SAMPLE* CFmodRecorder::SampleLoad(int index, const char* nameOrData, unsigned int mode, int offset,
                                         int length)
{
    // Memory loads are written as "memory" rather than the data pointer, so the recorded line does
    // not depend on an address.
    std::string source = (mode & FSOUND_LOADMEMORY) != 0 ? "memory" : (nameOrData ? nameOrData : "null");
    Record("Sample_Load " + Number(index) + " " + source + " " + Number(mode) + " " + Number(offset) + " " +
           Number(length));
    // Each load sets the error, and a success resets it to FMOD_ERR_NONE, so GetError reports the
    // latest load or decode.
    m_error = sampleLoadResult ? FMOD_ERR_NONE : sampleLoadError;
    if (!sampleLoadResult)
        return nullptr;
    // Fake pointers: never dereferenced, only named.
    FSOUND_SAMPLE* sample = reinterpret_cast<FSOUND_SAMPLE*>(static_cast<uintptr_t>(0x10000 + 16 * ++m_samples));
    names[sample] = "S" + Number(m_samples);
    return sample;
}

void CFmodRecorder::SampleFree(FSOUND_SAMPLE* sample)
{
    Record("Sample_Free " + NameOf(sample));
}

signed char CFmodRecorder::SampleWaitDecoded(FSOUND_SAMPLE* sample)
{
    Record("Sample_WaitDecoded " + NameOf(sample));
    // refusedDecodes is keyed by name, so a test refuses the second load's decode with "S2".
    const bool refused = refusedDecodes.count(NameOf(sample)) != 0;
    m_error = refused ? FMOD_ERR_MEMORY : FMOD_ERR_NONE;
    return refused ? 0 : 1;
}

unsigned int CFmodRecorder::SampleGetLength(FSOUND_SAMPLE* sample)
{
    auto found = sampleLengths.find(NameOf(sample));
    return found != sampleLengths.end() ? found->second : 0;
}

signed char CFmodRecorder::SampleGetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                             int* priority)
{
    auto found = sampleRates.find(NameOf(sample));
    if (frequency != nullptr)
        *frequency = found != sampleRates.end() ? found->second : 44100;
    if (volume != nullptr)
        *volume = 255;
    if (pan != nullptr)
        *pan = 128;
    if (priority != nullptr)
        *priority = 128;
    // Outputs are filled even for an unknown pointer, but only a named sample reports success.
    return names.count(sample) != 0 ? 1 : 0;
}

int CFmodRecorder::GetError()
{
    // A query: not recorded, so that call lists show only what acts.
    return m_error;
}

int CFmodRecorder::PlaySound(int channel, FSOUND_SAMPLE* sample, bool exCall, FSOUND_DSPUNIT* dsp,
                             bool startPaused)
{
    int handle = NextHandle();
    if (exCall) {
        Record("PlaySoundEx " + Number(channel) + " " + NameOf(sample) + " " + (dsp ? "dsp" : "null") + " " +
               (startPaused ? "paused" : "playing") + " -> " + Number(handle));
        // Only a handle actually given out is marked paused; a -1 from failPlays is not.
        if (startPaused && handle >= 0)
            paused.insert(handle);
    } else {
        Record("PlaySound " + Number(channel) + " " + NameOf(sample) + " -> " + Number(handle));
    }
    return handle;
}

signed char CFmodRecorder::SetVolume(int channel, int volume)
{
    Record("SetVolume " + Number(channel) + " " + Number(volume));
    // Like the other channel setters, the call is recorded first and then fails for any channel
    // not in playing.
    return playing.count(channel) ? 1 : 0;
}

signed char CFmodRecorder::SetLoopMode(int channel, unsigned int loopMode)
{
    Record("SetLoopMode " + Number(channel) + " " + Number(loopMode));
    return playing.count(channel) ? 1 : 0;
}

signed char CFmodRecorder::SetPaused(int channel, bool pause)
{
    Record("SetPaused " + Number(channel) + " " + (pause ? "1" : "0"));
    // For an unknown channel, the call is recorded but the paused set is left unchanged.
    if (playing.count(channel) == 0)
        return 0;
    if (pause)
        paused.insert(channel);
    else
        paused.erase(channel);
    return 1;
}

signed char CFmodRecorder::GetPaused(int channel)
{
    Record("GetPaused " + Number(channel));
    // This reads paused alone, which Finish and StopSound clear together with playing.
    return paused.count(channel) ? 1 : 0;
}

signed char CFmodRecorder::IsPlaying(int channel)
{
    // Asked every step; recorded like the rest so that tests see the order.
    Record("IsPlaying " + Number(channel));
    return playing.count(channel) ? 1 : 0;
}

unsigned int CFmodRecorder::GetCurrentPosition(int channel)
{
    auto found = positions.find(channel);
    return found != positions.end() ? found->second : 0;
}

signed char CFmodRecorder::StopSound(int channel)
{
    Record("StopSound " + Number(channel));
    // This is checked before Finish, because Finish erases the channel.
    const bool known = playing.count(channel) != 0;
    Finish(channel);
    return known ? 1 : 0;
}

long long CFmodRecorder::GetMixClock()
{
    return clock;
}

long long CFmodRecorder::GetEndClock(int channel)
{
    Record("GetEndClock " + Number(channel));
    auto found = endClocks.find(channel);
    // Channels with no entry in endClocks answer -1.
    return found != endClocks.end() ? found->second : -1;
}

signed char CFmodRecorder::SetStartClock(int channel, long long at)
{
    Record("SetStartClock " + Number(channel) + " " + Number(at));
    return playing.count(channel) ? 1 : 0;
}

int CFmodRecorder::GetOutput()
{
    return output;
}

signed char CFmodRecorder::GetMemoryStats(unsigned int* current, unsigned int* most)
{
    if (current != nullptr)
        *current = 0;
    if (most != nullptr)
        *most = 0;
    return 1;
}

FSOUND_STREAM* CFmodRecorder::StreamOpen(const char* nameOrData, unsigned int mode, int offset, int length)
{
    std::string source = (mode & FSOUND_LOADMEMORY) != 0 ? "memory" : (nameOrData ? nameOrData : "null");
    Record("Stream_Open " + source + " " + Number(mode) + " " + Number(offset) + " " + Number(length));
    // A refused open leaves m_error unchanged and names nothing.
    if (!streamOpenResult)
        return nullptr;
    FSOUND_STREAM* stream = reinterpret_cast<FSOUND_STREAM*>(static_cast<uintptr_t>(0x90000 + 16 * ++m_streams));
    names[stream] = "T" + Number(m_streams);
    return stream;
}

int CFmodRecorder::StreamPlay(int channel, FSOUND_STREAM* stream)
{
    // Streams share the channel handle scheme, so failPlays also makes a stream play return -1.
    int handle = NextHandle();
    Record("Stream_Play " + Number(channel) + " " + NameOf(stream) + " -> " + Number(handle));
    return handle;
}

signed char CFmodRecorder::StreamStop(FSOUND_STREAM* stream)
{
    Record("Stream_Stop " + NameOf(stream));
    // Stopping or closing a stream leaves its channel in playing; only StopSound or Finish removes
    // it.
    return 1;
}

signed char CFmodRecorder::StreamClose(FSOUND_STREAM* stream)
{
    Record("Stream_Close " + NameOf(stream));
    return 1;
}
