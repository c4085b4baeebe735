// libFuzzer target: sound files through the sound library stand-in, loaded
// whole as samples and fed as streams, each played for a moment on the
// hand-driven loopback output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodTesting.h"

namespace {

bool g_ready = false;

void Play(int channel)
{
    if (channel < 0) {
        return;
    }
    std::vector<float> out(2 * 2048);
    for (int i = 0; i < 4 && FSOUND_IsPlaying(channel); ++i) {
        RenderLoopbackForTesting(out.data(), 2048);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::EnterScratchWorld();
    SetManualLoopbackForTesting(true);
    g_ready = LoadSoundLibrary() && FSOUND_Init(8000, 8, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ready || size == 0 || size > 0x7FFFFFFF) {
        return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    if (FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, bytes, FSOUND_LOADMEMORY, 0, length)) {
        Play(FSOUND_PlaySound(FSOUND_FREE, sample));
        FSOUND_Sample_Free(sample);
    }
    if (FSOUND_STREAM* stream = FSOUND_Stream_Open(bytes, FSOUND_LOADMEMORY, 0, length)) {
        Play(FSOUND_Stream_Play(FSOUND_FREE, stream));
        FSOUND_Stream_Close(stream);
    }
    return 0;
}
