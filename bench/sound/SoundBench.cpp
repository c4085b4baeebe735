// Sound stand-in figures: CPU time spent mixing 32 channels on the loopback
// device per second of audio, and the time to load a 30-second Ogg Vorbis
// sample from memory. Prints both with their targets.
#include <sys/resource.h>  // Required for: getrusage

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fmod/Fmod.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/ManualOutput.h"
#include "platform/fmod/SoundMixer.h"
#include "tests/support/WavFile.h"

namespace {

const int RATE = 44100;
const int CHANNELS = 32;

double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A stereo 16-bit WAV holding a chord, `seconds` long.
std::vector<unsigned char> MakeWav(double seconds, double pitch)
{
    const uint32_t frames = static_cast<uint32_t>(seconds * RATE);
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / RATE;
        double v = 0.2 * std::sin(2 * M_PI * pitch * t) + 0.1 * std::sin(2 * M_PI * pitch * 1.5 * t);
        short s = static_cast<short>(v * 32767);
        samples.push_back(s);
        samples.push_back(s);
    }
    return testsupport::WavBytes(RATE, 2, samples);
}

const char* Verdict(bool ok)
{
    return ok ? "ok" : "OVER TARGET";
}

}  // namespace

int main()
{
    CManualOutput output;
    MixerOptions options;
    options.output = &output;
    CSoundMixer mixer(options);
    SetFmodApiForTesting(&mixer);
    if (!LoadSoundLibrary() || !FSOUND_Init(RATE, CHANNELS, 0)) {
        std::fprintf(stderr, "bench_sound: no loopback mixer\n");
        return 1;
    }

    // 31 looping samples and one stream decoded as it plays.
    std::vector<unsigned char> wav = MakeWav(1.0, 220.0);
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                               FSOUND_LOADMEMORY, 0, static_cast<int>(wav.size()));
    std::vector<unsigned char> music = MakeWav(12.0, 330.0);
    FSOUND_STREAM* stream = FSOUND_Stream_Open(reinterpret_cast<const char*>(music.data()), FSOUND_LOADMEMORY, 0,
                                               static_cast<int>(music.size()));
    if (sample == nullptr || stream == nullptr) {
        std::fprintf(stderr, "bench_sound: test sounds refused\n");
        return 1;
    }
    int playing = 0;
    for (int i = 0; i < CHANNELS - 1; ++i) {
        int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, 1);
        FSOUND_SetLoopMode(channel, FSOUND_LOOP_NORMAL);
        FSOUND_SetVolume(channel, 40 + i * 6);
        playing += FSOUND_SetPaused(channel, 0) ? 1 : 0;
    }
    playing += FSOUND_Stream_Play(FSOUND_FREE, stream) >= 0 ? 1 : 0;

    const int seconds = 10;
    const int chunk = 1024;
    std::vector<float> out(static_cast<size_t>(chunk) * 2);
    double cpuStart = CpuSeconds();
    for (int done = 0; done < seconds * RATE; done += chunk)
        output.Render(out.data(), std::min(chunk, seconds * RATE - done));
    double cpu = CpuSeconds() - cpuStart;
    double percent = 100.0 * cpu / seconds;
    std::printf("mixing: %d channels playing, %d s of audio at %d Hz in %.3f s CPU: %.2f%% of one core "
                "(target < 5%%) %s\n",
                playing, seconds, RATE, cpu, percent, Verdict(percent < 5.0 && playing == CHANNELS));

    // The 30-second Ogg Vorbis file is made at build time.
    std::ifstream in(PLINDOR_BENCH_OGG, std::ios::binary);
    std::vector<unsigned char> ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ogg.empty()) {
        std::fprintf(stderr, "bench_sound: %s missing\n", PLINDOR_BENCH_OGG);
        return 1;
    }
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        FSOUND_SAMPLE* loaded = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(ogg.data()),
                                                   FSOUND_LOADMEMORY, 0, static_cast<int>(ogg.size()));
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (loaded == nullptr) {
            std::fprintf(stderr, "bench_sound: Ogg Vorbis sample refused\n");
            return 1;
        }
        best = std::min(best, ms);
        FSOUND_Sample_Free(loaded);
    }
    std::printf("loading: 30 s Ogg Vorbis sample (%zu bytes) from memory in %.1f ms, best of 5 (target < 150 ms) %s\n",
                ogg.size(), best, Verdict(best < 150.0));

    FSOUND_Close();
    FreeSoundLibrary();
    SetFmodApiForTesting(nullptr);
    return 0;
}
