// The sound layer: one CSoundDevice per module records the channels that the
// module started, so that its sounds pause, resume and end together. Samples
// are loaded whole; streams are opened at their first play. Files are found
// through the file lookup (disk, search paths, archives).
//
// Every function taking a device handle does nothing (false) when the handle
// is not valid. The sound library is set up by the first device that opens
// and shut down by the last one that closes. Nothing here writes to the log:
// callers report failures.
#pragma once
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/fmod/Fmod.h"

struct ResourceHandle;

// How the first device that opens sets up the sound library: the mixing rate
// in Hz and the channel count (0 or below: the library file is not loaded).
// The application fills it from its start-up record.
struct SoundLibraryFormat {
    int mixRate = 44100;
    int channels = 0;
};
SoundLibraryFormat& GetSoundLibraryFormat();

class CSoundDevice {
public:
    // Channel handles this device has started, in order; finished ones are
    // dropped by UpdateSoundDevice and PauseSoundDevice.
    std::vector<int> m_channels;
    bool m_paused = false;
};

// One loaded sample of a module.
struct SoundSample {
    FSOUND_SAMPLE* sample = nullptr;
    int channel = -1;  // channel handle it last started on, -1 for none
    bool valid = false;
};

// One stream (music) of a module; opened at its first play. Destroying the
// record frees only the name: CloseStream releases the rest.
struct SoundStream {
    std::string fileName;
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
    unsigned char* memoryCopy = nullptr;  // archived bytes the open stream reads
    bool valid = false;
};

// False when the handle already holds a device or the sound library cannot
// be loaded; otherwise the handle owns a new device.
bool OpenSoundDevice(ResourceHandle& handle);
// Deletes the device and clears the handle; the last close shuts the library down.
void CloseSoundDevice(ResourceHandle& handle);
// Drops every channel that is no longer playing.
void UpdateSoundDevice(const ResourceHandle& handle);
// Pauses every playing channel of the device (dropping finished ones).
void PauseSoundDevice(const ResourceHandle& handle);
void ResumeSoundDevice(const ResourceHandle& handle);

// The window's pause of all sound: pauses every open device not already
// paused and remembers them; ResumeAllSound resumes only those.
void PauseAllSound();
void ResumeAllSound();

// False when the file is found nowhere or the library gives no sample (it
// cannot be decoded, or is longer than the library holds).
bool LoadSample(const ResourceHandle& handle, SoundSample& sample, const char* fileName);
void FreeSample(const ResourceHandle& handle, SoundSample& sample);
// Waits until the record's sample is decoded and ready to play: the library
// decodes a sample after its load has returned, and a first play would
// otherwise wait for it. True when it is ready; false for an invalid record,
// or when the library refused the decoding (a sound of unknown length past
// the sound memory): the sample is then freed and the record is no longer
// valid, as after a load that failed.
bool FinishSampleLoad(const ResourceHandle& handle, SoundSample& sample);
// Loop mode FSOUND_LOOP_OFF (1) or FSOUND_LOOP_NORMAL (2); volume 0-255, or
// -1 to keep the sample's own. A play that gets no channel changes nothing.
void PlaySample(const ResourceHandle& handle, SoundSample& sample, int loopMode, int volume);
// Plays the record's sound on a channel of the device that sounds from
// `clock` on the sound library's clock (FSOUND_GetMixClock), with volume and
// loop mode as PlaySample takes them; a clock already past starts it as far
// into its sound as it is late. The record is left as it was, so that a
// sound can be set to follow one of its own record: TakeSampleChannel hands
// the channel to it. The channel, or -1 when none could be had.
int PlaySampleAt(const ResourceHandle& handle, const SoundSample& sample, int loopMode, int volume, long long clock);
// The record plays on `channel` from now on (one PlaySampleAt gave).
void TakeSampleChannel(SoundSample& sample, int channel);
// Stops a channel the device started; the device's channel list drops it
// at its next update.
void StopSampleChannel(const ResourceHandle& handle, int channel);
// Whether a channel that PlaySampleAt set to sound from a clock has begun:
// the library's clock has passed its start, which a pause before it delays.
// False for a stale handle.
bool SampleChannelBegun(int channel);
// Where the current pass of the record's sound ends on the sound library's
// clock (or, once it has ended, where it did): -1 when the record plays
// nothing or the end is not fixed (paused).
long long GetSampleEndClock(const SoundSample& sample);
// Channel := -1 once the record's channel has stopped playing.
void RefreshSampleChannel(SoundSample& sample);
int GetSampleChannel(const SoundSample& sample);
// The same for a held record pointer; -1 for null.
int GetSampleChannelOf(const SoundSample* sample);
// Changes the loop mode of the record's channel while it is paused, so a
// looping sample switched off ends after its current pass.
void SetSampleLoopMode(SoundSample& sample, int loopMode);

// Fills the record (no stream opened yet); false only without a device.
bool CreateStream(const ResourceHandle& handle, SoundStream& stream, const char* fileName);
// Opens the stream when it is not open yet (PlayStream does it otherwise):
// the open reads the source's start and readies its decoder,
// so a caller that times the play (the game starts its music right after the
// clock's reset) opens it first. False when no stream could be opened (the
// next play tries again).
bool OpenStream(const ResourceHandle& handle, SoundStream& stream);
// Opens the stream when needed and plays it; volume 0-255 or -1.
void PlayStream(const ResourceHandle& handle, SoundStream& stream, int volume);
// Stops the stream; it stays open for the next play.
void StopStream(const ResourceHandle& handle, SoundStream& stream);
void CloseStream(const ResourceHandle& handle, SoundStream& stream);
