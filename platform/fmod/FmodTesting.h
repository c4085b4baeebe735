// Test seams of the sound library stand-in.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/fmod/ChannelTable.h"
#include "platform/fmod/FmodApi.h"

// Installs another implementation behind the FSOUND_* calls (null puts the
// mixer back); returns the one installed before.
IFmodApi* SetFmodApiForTesting(IFmodApi* api);

// With manual set before the library is loaded, the output is the loopback
// device and nothing advances it but RenderLoopbackForTesting.
void SetManualLoopbackForTesting(bool manual);

// True while the output is a loopback device (manual or clocked).
bool IsLoopbackOutput();

// Mixes the next frames of the manual loopback device into out (interleaved
// stereo floats, 2 x frames values) and feeds the playing streams as a real
// output would. Returns the frames mixed: 0 without a manual loopback mixer.
int RenderLoopbackForTesting(float* out, int frames);

// With deferred set, a sample loaded from then on is not decoded until it
// is first needed (its first play, or FSOUND_Sample_WaitDecoded), and then
// on the thread that needs it: a machine on which no decoding is ever over
// before its sound is wanted.
void SetDeferredDecodingForTesting(bool deferred);
// The hook runs on the calling thread wherever a call must decode, or wait
// for a decoding, before it can go on: a sample's first play or wait while
// its decoding is not over, a stream's opening of its decoder. It runs with
// the library's lock held and must not call the library. Null: none.
void SetDecodeWaitHookForTesting(void (*hook)());

// Passes the mixer has made over its channels: the feeder thread's, and the
// hand-driven renders of the manual loopback device. While every sound is
// held paused no pass is made (after the one that renders the pause).
long long MixerPassesForTesting();
// True while the feeder thread sleeps until a sound is played, paused,
// stopped or freed.
bool FeederAsleepForTesting();
// Times the system's device ran dry since FSOUND_Init (the machine stalled
// the feeder thread) and was started again a longer lead ahead.
int DeviceRestartsForTesting();

// With recording on, every sound's first mixed frame and the frame after its
// last are kept, on the output's timeline (frames since FSOUND_Init), until
// taken: where a sound was heard, whatever the calls around it said.
void RecordMixEventsForTesting(bool on);
std::vector<MixEvent> TakeMixEventsForTesting();

// Decoded sounds the library holds: samples of one source share one.
size_t DecodedSoundsHeldForTesting();

// The moment of every call, in seconds, read from `seconds` in place of the
// steady clock (null puts the steady clock back): the output's timeline runs
// on it, so a test can place calls on exact moments.
void SetMixerClockForTesting(double (*seconds)());
