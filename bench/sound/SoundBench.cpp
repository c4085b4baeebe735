// Sound stand-in figures: CPU time spent mixing 32 channels on the loopback
// device per second of audio, the time to load a 30-second Ogg Vorbis
// sample from memory, and the time to load a ten-minute song part at a rate
// with no small ratio to the mixing rate beside one at 192 kHz. Prints each
// with its target.
#include <stdlib.h>        // Required for: mkdtemp
#include <sys/resource.h>  // Required for: getrusage

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

// Writes a mono 16-bit WAV file of `seconds` of a chord at `rate`, piece by
// piece (a ten-minute part at a high rate is most of a gigabyte).
bool WriteLongWav(const std::string& path, int rate, int seconds)
{
    std::ofstream out(path, std::ios::binary);
    const uint64_t frames = static_cast<uint64_t>(rate) * static_cast<uint64_t>(seconds);
    std::vector<unsigned char> header = testsupport::WavBytes(rate, 1, {});
    const uint32_t dataSize = static_cast<uint32_t>(frames * 2);
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<unsigned char>((36 + dataSize) >> (8 * i));
        header[40 + i] = static_cast<unsigned char>(dataSize >> (8 * i));
    }
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    // Two tones, each a phasor turned a step a frame and set back on its
    // circle at every piece.
    const std::complex<double> stepLow = std::polar(1.0, 2 * M_PI * 220.0 / rate);
    const std::complex<double> stepHigh = std::polar(1.0, 2 * M_PI * 3520.0 / rate);
    std::complex<double> low = 1.0;
    std::complex<double> high = 1.0;
    std::vector<int16_t> piece(65536);
    for (uint64_t done = 0; done < frames && out;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(piece.size(), frames - done));
        for (size_t i = 0; i < count; ++i) {
            piece[i] = static_cast<int16_t>(std::lrint((0.3 * low.imag() + 0.1 * high.imag()) * 32767.0));
            low *= stepLow;
            high *= stepHigh;
        }
        low /= std::abs(low);
        high /= std::abs(high);
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(count * 2));
        done += count;
    }
    return static_cast<bool>(out);
}

// Seconds from the load of the file's sample to the end of its decoding,
// or a negative figure when it is refused or comes short of its frames (of
// the source); `cpu` is the processor time the load took (on a busy
// machine the steadier figure).
double LoadSeconds(const std::string& path, unsigned int expectedFrames, double& cpu)
{
    const double cpuStart = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0);
    const bool decoded = sample != nullptr && FSOUND_Sample_WaitDecoded(sample);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpuStart;
    const bool whole = decoded && FSOUND_Sample_GetLength(sample) == expectedFrames;
    if (sample != nullptr)
        FSOUND_Sample_Free(sample);
    return whole ? seconds : -1.0;
}

// A ten-minute mono song part at 655,349 Hz (the highest rate a FLAC file
// holds, and no small ratio to the mixing rate) and one at 192 kHz, loaded
// from files; the first has 3.4 times the frames of the second, and its
// load may take at most twice as long. Best of three of each.
bool MeasureLongPartLoads()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plindor-bench-sound-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "bench_sound: no temporary folder\n");
        return false;
    }
    const std::filesystem::path folder = pattern;
    const int seconds = FSOUND_SAMPLE_MAX_SECONDS;
    const int rates[] = {192000, 655349};
    double best[2] = {1e9, 1e9};
    double bestCpu[2] = {1e9, 1e9};
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
        const std::string path = (folder / ("part" + std::to_string(rates[i]) + ".wav")).string();
        ok = WriteLongWav(path, rates[i], seconds);
        for (int run = 0; run < 3 && ok; ++run) {
            double cpu = 0.0;
            const double taken = LoadSeconds(path, static_cast<unsigned int>(rates[i]) * seconds, cpu);
            ok = taken >= 0.0;
            best[i] = std::min(best[i], taken);
            bestCpu[i] = std::min(bestCpu[i], cpu);
        }
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!ok) {
        std::fprintf(stderr, "bench_sound: a ten-minute part was not written or not loaded whole\n");
        return false;
    }
    const double ratio = best[1] / best[0];
    const double frames = static_cast<double>(rates[1]) / rates[0];
    std::printf("loading: %d s mono part from a WAV file, best of 3: %d Hz in %.2f s (%.2f s CPU), %d Hz in %.2f s "
                "(%.2f s CPU): %.2f times as long (%.2f in CPU) for %.2f times the frames (target: within 2x of the "
                "%d Hz part) %s\n",
                seconds, rates[0], best[0], bestCpu[0], rates[1], best[1], bestCpu[1], ratio, bestCpu[1] / bestCpu[0],
                frames, rates[0], Verdict(ratio <= 2.0));
    return true;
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
    if (!MeasureLongPartLoads())
        return 1;

    FSOUND_Close();
    FreeSoundLibrary();
    SetFmodApiForTesting(nullptr);
    return 0;
}
