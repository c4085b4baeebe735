// Test seams of the sound library stand-in.
#pragma once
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
