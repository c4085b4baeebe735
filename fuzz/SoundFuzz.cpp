// libFuzzer target: sound files through the sound library stand-in, loaded
// whole as samples and fed as streams, each played for a moment on a
// hand-driven output. The mixing rate and the size of each render come from
// the input too (from its length and bytes, so that a seed stays a valid
// file): sources of every rate meet mixing rates above and below their own,
// and streams are drained and refilled in pieces of every size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/ManualOutput.h"
#include "platform/fmod/SoundMixer.h"

namespace {

const int MIX_RATES[] = {8000, 11025, 22050, 44100, 48000, 96000};

CManualOutput g_output;
std::unique_ptr<CSoundMixer> g_mixer;
bool g_ready = false;
int g_rate = 0;

void Play(int channel, int chunk)
{
    if (channel < 0) {
        return;
    }
    std::vector<float> out(2 * static_cast<size_t>(chunk));
    // About a fifth of a second, whatever the pieces.
    for (int done = 0; done < g_rate / 5 && FSOUND_IsPlaying(channel); done += chunk) {
        g_output.Render(out.data(), chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::EnterScratchWorld();
    MixerOptions options;
    options.output = &g_output;
    options.decodeThreads = 0;  // every decoding on this thread: one input, one run
    g_mixer.reset(new CSoundMixer(options));
    SetFmodApiForTesting(g_mixer.get());
    g_ready = LoadSoundLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ready || size == 0 || size > 0x7FFFFFFF) {
        return 0;
    }
    unsigned sum = 0;
    for (size_t i = 0; i < size; i += 97) {
        sum = sum * 31 + data[i];
    }
    const int rate = MIX_RATES[size % (sizeof(MIX_RATES) / sizeof(MIX_RATES[0]))];
    const int chunk = 1 + static_cast<int>(sum % 4096);
    if (rate != g_rate && !FSOUND_Init(rate, 8, 0)) {
        return 0;
    }
    g_rate = rate;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    if (FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, bytes, FSOUND_LOADMEMORY, 0, length)) {
        Play(FSOUND_PlaySound(FSOUND_FREE, sample), chunk);
        FSOUND_Sample_Free(sample);
    }
    if (FSOUND_STREAM* stream = FSOUND_Stream_Open(bytes, FSOUND_LOADMEMORY, 0, length)) {
        Play(FSOUND_Stream_Play(FSOUND_FREE, stream), chunk);
        FSOUND_Stream_Close(stream);
    }
    return 0;
}
