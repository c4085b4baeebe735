// The sound library stand-in: the FSOUND_* calls the engine makes, mixed here
// in software and pulled by the system's audio device through SDL, with
// libsndfile decoding WAV, Ogg Vorbis, FLAC and the other formats it sniffs
// from the bytes, and libsoxr bringing every rate to the mixing rate.
//
// Rules every caller can rely on:
// - Channel handles carry the channel index in their low 12 bits and a
//   generation above it; a handle whose channel has since been reused by
//   another sound is stale and acts on nothing (false / no effect).
// - A paused channel counts as playing; a finished one does not.
// - Failures return null, false or -1. The library writes nothing itself:
//   what it has to say of its output (FSOUND_SetNoticeCallback) is handed to
//   its caller, on the caller's thread.
// - The frames the device has been handed are the one timeline. A sound
//   played starts on the frame of its call's moment (the frames handed so
//   far and the time since), so every sound reaches the speakers with the
//   same latency, one pull of the device (128 frames) and the device's own.
// - Changes take effect at the mix, not at the call: a pause or resume of a
//   sounding channel two whole pulls after it is asked (and at least 512
//   frames of them), together with every
//   other one asked meanwhile (so a pause undone at once costs nothing, and
//   a device's channels pause on one frame); stops, pauses, resumes and
//   volume changes ramp over about 3 ms, so that no edge clicks.
// - Every source is played at the mixing rate: samples are decoded whole at
//   it, streams while they play, whatever their own rate (1 kHz to 768 kHz),
//   channels (the first two of more) and sample format.
// - The caller's thread never waits on the sound server: the device is opened
//   and closed on a thread of the library's. Until it answers (a while at
//   first), while there is none, and whenever it is lost or does not answer,
//   a silent clock pulls the mix in real time, so sounds still play and end
//   and a song's parts still follow one another; a lost device is tried
//   again about once a second, and the mix goes on there on the same
//   timeline. Tests choose a driver with SDL's own SDL_AUDIODRIVER.
#pragma once

struct FSOUND_SAMPLE;   // a decoded sample held by the library
struct FSOUND_STREAM;   // a stream source, decoded while it plays
struct FSOUND_DSPUNIT;  // effect unit; never used, only passed as null

// Channel arguments.
#define FSOUND_FREE (-1)  // pick any free channel (and, for samples, a new slot)
#define FSOUND_ALL (-3)   // every channel, for FSOUND_SetPaused

// Loop modes.
#define FSOUND_LOOP_OFF 0x00000001
#define FSOUND_LOOP_NORMAL 0x00000002

// Load mode: the name argument is a memory block of the given length.
#define FSOUND_LOADMEMORY 0x00008000

// Stands in for loading the library file by name with all of its entry
// points; always true. Calls nest: the last free closes the library.
bool LoadSoundLibrary();
void FreeSoundLibrary();

// Creates the mixer with the mixing rate (Hz) and the number of channels,
// and starts the output: the system's audio device once it has opened, the
// silent clock until then and while there is none. A second call replaces
// the first. False when no output can be had (no thread for the silent
// clock, and no device either): the library then plays nothing, and every
// load fails.
signed char FSOUND_Init(int mixRate, int maxChannels, unsigned int flags);
// Stops every channel, frees every sample and stream and the mixer.
void FSOUND_Close();

// Loads and decodes a whole sample from a file name, or from memory with
// FSOUND_LOADMEMORY (the bytes are copied). Index FSOUND_FREE. Null on failure.
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* nameOrData, unsigned int mode, int offset,
                                  int length);
// Stops every channel playing the sample, then frees it.
void FSOUND_Sample_Free(FSOUND_SAMPLE* sample);

// The stand-in's own additions. The library this stands in for returned from
// a sample's load with the sample decoded; here the decoding goes on on a
// thread of its own after the load has returned (so a caller's other loading
// overlaps it), and the first play of the sample waits for it. A caller that
// must not wait inside that play (the game resets its clock after a level's
// load and then starts the music) waits here first.
// True once the sample is decoded and ready to play; false when it is not
// the library's or its decoding was refused (FSOUND_GetError says why).
signed char FSOUND_Sample_WaitDecoded(FSOUND_SAMPLE* sample);

// The longest sample the library decodes whole, in seconds at the source's
// own rate. A source whose header states a longer sound is refused by its
// load; one whose length is unknown stops decoding at the limit, and its
// sample is refused by the wait above and never plays.
#define FSOUND_SAMPLE_MAX_SECONDS 600

// The machine's sound memory: decoded sound is held at 16 bits a value at
// the mixing rate, and no more than this much of it in all. A sample whose
// header states more than is left is refused by its load, one of unknown
// length by the wait once its decoding passes what is left.
#define FSOUND_SOUND_MEMORY_BYTES (512ull * 1024 * 1024)

// Why the last FSOUND_Sample_Load or FSOUND_Sample_WaitDecoded failed
// (FMOD_ERR_NONE when it did not).
#define FMOD_ERR_NONE 0
#define FMOD_ERR_FILE_BAD 1  // not found, not a sound file, nothing to decode or not the library's
#define FMOD_ERR_MEMORY 2    // longer than FSOUND_SAMPLE_MAX_SECONDS, or past the sound memory
int FSOUND_GetError();

// Bytes of decoded sound the library holds (samples decoding included), and
// the most it has held since FSOUND_Init. Either pointer may be null.
signed char FSOUND_GetMemoryStats(unsigned int* currentAlloced, unsigned int* maxAlloced);

// The output the library plays on now; -1 before FSOUND_Init.
#define FSOUND_OUTPUT_NOSOUND 0  // silent: no audio device now (the silent clock, SDL's dummy driver), or driven by hand
#define FSOUND_OUTPUT_ALSA 4     // the system's audio device
int FSOUND_GetOutput();

// The sample's length in frames of its source, once decoded (this waits for
// the decoding); 0 when it holds nothing to play.
unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample);
// The sample's defaults: its source's rate in Hz, volume 255, pan 128 (the
// centre), priority 128. Any pointer may be null. False when the sample is
// not the library's.
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri);

// Plays the sample on a free channel (FSOUND_FREE); the channel handle, or -1.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample);
// The same, optionally started paused so that volume and loop mode can be set
// before anything is heard. The effect unit must be null.
int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sample, FSOUND_DSPUNIT* dsp, signed char startPaused);

// Stops the channel's sound: the channel is free at once, and its sound fades
// out over a few milliseconds. False for a stale or invalid handle.
signed char FSOUND_StopSound(int channel);
// Volume 0 (silent) to 255 (full). False for a stale or invalid handle.
signed char FSOUND_SetVolume(int channel, int volume);
// FSOUND_LOOP_OFF or FSOUND_LOOP_NORMAL; switching a looping channel off lets
// it end after its current pass. False for a stale or invalid handle.
signed char FSOUND_SetLoopMode(int channel, unsigned int loopMode);
// Pauses or resumes one channel, or every channel with FSOUND_ALL.
signed char FSOUND_SetPaused(int channel, signed char paused);
signed char FSOUND_GetPaused(int channel);
// True while the channel plays or is paused; false once it has finished or
// when the handle is stale.
signed char FSOUND_IsPlaying(int channel);
// Where the channel stands in its source, in the source's frames (within
// the current pass of a looping sample); 0 for a stale handle.
unsigned int FSOUND_GetCurrentPosition(int channel);

// The stand-in's own additions: the mixer's clock, for sounds that follow
// one another without a gap. The clock counts frames at the mixing rate
// since FSOUND_Init on the timeline every call acts on.
// The frame a call made now acts on; -1 without a mixer.
long long FSOUND_GetMixClock();
// The frame after the last of the channel's current pass (for a looping
// channel, the end of the pass it is in); for a channel that has ended, the
// frame after its last, until the channel is reused. -1 when that is not
// fixed (a paused channel, one whose pause or resume has not yet reached the
// mix, a stream's) or the handle is stale. The same whenever it is asked
// between two pulls.
long long FSOUND_GetEndClock(int channel);
// The frame of the clock a channel that was started paused, and not unpaused
// since, sounds from once it is. A frame the mix has already passed when the
// unpause reaches it starts it as far into its sound as it is late, so it
// keeps its place on the clock. Pausing a channel that waits for its start
// keeps the time it has still to wait, as a sounding channel keeps its
// place. False for a stale handle or any other channel.
signed char FSOUND_SetStartClock(int channel, long long clock);

// The stand-in's own addition: the library's word on its output, one line of
// the log at a time, as it comes: no audio device, the device lost, back,
// not answering, or no output at all. Handed to `callback` on the thread of
// the caller's next FSOUND_* call (and at the end of FSOUND_Init and
// FSOUND_Close), never on a thread of the library's; the text is the
// library's own, without a line break. Null stops it.
typedef void (*FSOUND_NOTICECALLBACK)(const char* text, void* user);
void FSOUND_SetNoticeCallback(FSOUND_NOTICECALLBACK callback, void* user);

// Opens a stream on a file name, or on a memory block with FSOUND_LOADMEMORY
// (not copied: the block must outlive the stream). The source is decoded
// while it plays, ahead of the mixer; the open readies the first play's
// decoder, so that the first play starts at once. Null on failure.
FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset, int length);
// Starts the stream from its beginning on a free channel; the channel handle,
// or -1. Playing it again while it plays starts a second channel.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
// Stops every channel of the stream; the stream stays open.
signed char FSOUND_Stream_Stop(FSOUND_STREAM* stream);
// Stops and frees the stream.
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream);
