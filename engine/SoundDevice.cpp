#include "engine/SoundDevice.h"

#include <algorithm>  // Required for: std::remove_if
#include <cstring>    // Required for: memcpy

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "engine/ResourceHandle.h"

namespace {

// Copies of the handles of every open device, in order of opening, and of
// the devices that PauseAllSound paused.
std::vector<ResourceHandle> g_openDevices;
std::vector<ResourceHandle> g_pausedDevices;
int g_openCount = 0;
bool g_libraryLoaded = false;

CSoundDevice* DeviceOf(const ResourceHandle& handle)
{
    return handle.valid ? static_cast<CSoundDevice*>(handle.object) : nullptr;
}

void RemoveDevice(std::vector<ResourceHandle>& list, const CSoundDevice* device)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [device](const ResourceHandle& entry) { return entry.object == device; }),
               list.end());
}

void WriteSoundNotice(const char* text, void* /*user*/)
{
    WriteLogEntry(LOG_PROGRESS, 1, "%s\n", text);
}

}  // namespace

SoundLibraryFormat& GetSoundLibraryFormat()
{
    static SoundLibraryFormat format;
    return format;
}

bool OpenSoundDevice(ResourceHandle& handle)
{
    if (handle.valid)
        return false;
    if (!g_libraryLoaded) {
        const SoundLibraryFormat& format = GetSoundLibraryFormat();
        // Without channels the library is never loaded, so every opening
        // initialises it again.
        if (format.channels > 0) {
            if (!LoadSoundLibrary())
                return false;
            g_libraryLoaded = true;
        }
        // The library's own word on its output (no audio device, the
        // device lost or back, no output at all) goes to the log as it comes.
        FSOUND_SetNoticeCallback(&WriteSoundNotice, nullptr);
        FSOUND_Init(format.mixRate, format.channels, 0);
    }
    CSoundDevice* device = new CSoundDevice;
    handle.object = device;
    handle.valid = true;
    ++g_openCount;
    g_openDevices.push_back(handle);
    return true;
}

void CloseSoundDevice(ResourceHandle& handle)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr)
        return;
    RemoveDevice(g_openDevices, device);
    RemoveDevice(g_pausedDevices, device);
    delete device;
    handle.Clear();
    if (g_openCount > 0 && --g_openCount == 0) {
        FSOUND_Close();
        if (g_libraryLoaded) {
            FreeSoundLibrary();
            g_libraryLoaded = false;
        }
    }
}

void UpdateSoundDevice(const ResourceHandle& handle)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr)
        return;
    std::vector<int>& channels = device->m_channels;
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [](int channel) { return !FSOUND_IsPlaying(channel); }),
                   channels.end());
}

void PauseSoundDevice(const ResourceHandle& handle)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr)
        return;
    std::vector<int>& channels = device->m_channels;
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [](int channel) {
                                      if (!FSOUND_IsPlaying(channel))
                                          return true;
                                      FSOUND_SetPaused(channel, 1);
                                      return false;
                                  }),
                   channels.end());
    device->m_paused = true;
}

void ResumeSoundDevice(const ResourceHandle& handle)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr)
        return;
    for (int channel : device->m_channels)
        FSOUND_SetPaused(channel, 0);
    device->m_paused = false;
}

void PauseAllSound()
{
    g_pausedDevices.clear();
    for (const ResourceHandle& handle : g_openDevices) {
        CSoundDevice* device = DeviceOf(handle);
        // A device paused already (the game's own pause) is left to its
        // module, so it stays paused when the window comes back.
        if (device == nullptr || device->m_paused)
            continue;
        PauseSoundDevice(handle);
        g_pausedDevices.push_back(handle);
    }
}

void ResumeAllSound()
{
    for (const ResourceHandle& handle : g_pausedDevices)
        ResumeSoundDevice(handle);
    g_pausedDevices.clear();
}

bool LoadSample(const ResourceHandle& handle, SoundSample& sample, const char* fileName)
{
    if (DeviceOf(handle) == nullptr || fileName == nullptr)
        return false;
    ArchiveFile file;
    if (!OpenArchiveFile(file, fileName)) {
        CloseArchiveFile(file);
        return false;
    }
    FSOUND_SAMPLE* loaded = nullptr;
    if (file.data == nullptr) {
        // The path the lookup opened: under a search path it differs from
        // the name as asked.
        const std::string path = file.path;
        CloseArchiveFile(file);
        loaded = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0);
    } else {
        // The library copies the bytes, so the entry can go at once.
        loaded =
            FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(file.data), FSOUND_LOADMEMORY, 0, file.size);
        CloseArchiveFile(file);
    }
    if (loaded == nullptr)
        return false;
    sample.sample = loaded;
    sample.channel = -1;
    sample.valid = true;
    return true;
}

void FreeSample(const ResourceHandle& handle, SoundSample& sample)
{
    if (DeviceOf(handle) == nullptr)
        return;
    if (sample.valid)
        FSOUND_Sample_Free(sample.sample);
    sample.sample = nullptr;
    sample.channel = -1;
    sample.valid = false;
}

bool FinishSampleLoad(const ResourceHandle& handle, SoundSample& sample)
{
    if (DeviceOf(handle) == nullptr || !sample.valid)
        return false;
    if (FSOUND_Sample_WaitDecoded(sample.sample))
        return true;
    FreeSample(handle, sample);
    return false;
}

namespace {

// Starts the record's sound paused, so that volume, loop mode and the clock
// to start at apply before it is heard; the channel, or -1.
int StartPaused(const SoundSample& sample, int loopMode, int volume, long long clock)
{
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample.sample, nullptr, 1);
    if (channel < 0)
        return channel;
    if (volume >= 0)
        FSOUND_SetVolume(channel, volume);
    if (loopMode != FSOUND_LOOP_OFF)
        FSOUND_SetLoopMode(channel, static_cast<unsigned int>(loopMode));
    if (clock >= 0)
        FSOUND_SetStartClock(channel, clock);
    FSOUND_SetPaused(channel, 0);
    return channel;
}

}  // namespace

void PlaySample(const ResourceHandle& handle, SoundSample& sample, int loopMode, int volume)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr || !sample.valid)
        return;
    // The handle is kept whole (index and generation), so that pausing or
    // stopping it later can never reach another sound that reused the channel.
    const int channel = volume < 0 && loopMode == FSOUND_LOOP_OFF ? FSOUND_PlaySound(FSOUND_FREE, sample.sample)
                                                                 : StartPaused(sample, loopMode, volume, -1);
    if (channel < 0)
        return;
    sample.channel = channel;
    device->m_channels.push_back(channel);
}

int PlaySampleAt(const ResourceHandle& handle, const SoundSample& sample, int loopMode, int volume, long long clock)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr || !sample.valid || clock < 0)
        return -1;
    const int channel = StartPaused(sample, loopMode, volume, clock);
    if (channel >= 0)
        device->m_channels.push_back(channel);
    return channel;
}

void TakeSampleChannel(SoundSample& sample, int channel)
{
    if (sample.valid)
        sample.channel = channel;
}

void StopSampleChannel(const ResourceHandle& handle, int channel)
{
    if (DeviceOf(handle) != nullptr && channel >= 0)
        FSOUND_StopSound(channel);
}

bool SampleChannelBegun(int channel)
{
    // Before its start the channel stands at its sound's first frame; the
    // library tells its place for the moment of the call.
    return channel >= 0 && FSOUND_GetCurrentPosition(channel) > 0;
}

long long GetSampleEndClock(const SoundSample& sample)
{
    if (!sample.valid || sample.channel < 0)
        return -1;
    return FSOUND_GetEndClock(sample.channel);
}

void RefreshSampleChannel(SoundSample& sample)
{
    if (sample.channel >= 0 && !FSOUND_IsPlaying(sample.channel))
        sample.channel = -1;
}

int GetSampleChannel(const SoundSample& sample)
{
    return sample.channel;
}

int GetSampleChannelOf(const SoundSample* sample)
{
    return sample != nullptr ? sample->channel : -1;
}

void SetSampleLoopMode(SoundSample& sample, int loopMode)
{
    if (!sample.valid)
        return;
    bool wasPaused = FSOUND_GetPaused(sample.channel) != 0;
    if (!wasPaused)
        FSOUND_SetPaused(sample.channel, 1);
    FSOUND_SetLoopMode(sample.channel, static_cast<unsigned int>(loopMode));
    if (!wasPaused)
        FSOUND_SetPaused(sample.channel, 0);
}

bool CreateStream(const ResourceHandle& handle, SoundStream& stream, const char* fileName)
{
    if (DeviceOf(handle) == nullptr || fileName == nullptr)
        return false;
    stream.fileName = fileName;
    stream.stream = nullptr;
    stream.channel = -1;
    stream.memoryCopy = nullptr;
    stream.valid = true;
    return true;
}

bool OpenStream(const ResourceHandle& handle, SoundStream& stream)
{
    if (DeviceOf(handle) == nullptr || !stream.valid)
        return false;
    if (stream.stream != nullptr)
        return true;
    ArchiveFile file;
    if (!OpenArchiveFile(file, stream.fileName.c_str())) {
        CloseArchiveFile(file);
        stream.stream = FSOUND_Stream_Open(stream.fileName.c_str(), 0, 0, 0);
    } else if (file.data == nullptr) {
        std::string path = file.path;
        CloseArchiveFile(file);
        stream.stream = FSOUND_Stream_Open(path.c_str(), 0, 0, 0);
    } else {
        // The library reads a memory stream in place while it plays, so
        // the record keeps its own copy of the entry.
        stream.memoryCopy = new unsigned char[static_cast<size_t>(file.size)];
        std::memcpy(stream.memoryCopy, file.data, static_cast<size_t>(file.size));
        stream.stream = FSOUND_Stream_Open(reinterpret_cast<const char*>(stream.memoryCopy), FSOUND_LOADMEMORY, 0,
                                           file.size);
        CloseArchiveFile(file);
    }
    if (stream.stream == nullptr) {
        delete[] stream.memoryCopy;
        stream.memoryCopy = nullptr;
        return false;  // the next play tries again
    }
    return true;
}

void PlayStream(const ResourceHandle& handle, SoundStream& stream, int volume)
{
    CSoundDevice* device = DeviceOf(handle);
    if (device == nullptr || !OpenStream(handle, stream))
        return;
    // The handle is kept whole (index and generation), as for samples, so
    // that stopping or pausing it later never reaches a sound that reused
    // the channel.
    int channel = FSOUND_Stream_Play(FSOUND_FREE, stream.stream);
    stream.channel = channel;
    if (channel < 0)
        return;
    device->m_channels.push_back(channel);
    if (volume >= 0)
        FSOUND_SetVolume(channel, volume);
}

void StopStream(const ResourceHandle& handle, SoundStream& stream)
{
    if (DeviceOf(handle) == nullptr || !stream.valid)
        return;
    if (stream.stream != nullptr)
        FSOUND_Stream_Stop(stream.stream);
    stream.channel = -1;
}

void CloseStream(const ResourceHandle& handle, SoundStream& stream)
{
    if (DeviceOf(handle) == nullptr || !stream.valid)
        return;
    if (stream.stream != nullptr)
        FSOUND_Stream_Close(stream.stream);
    delete[] stream.memoryCopy;
    stream.stream = nullptr;
    stream.channel = -1;
    stream.memoryCopy = nullptr;
}
