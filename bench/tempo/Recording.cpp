#include "bench/tempo/Recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/fmod/MixRateReader.h"
#include "platform/fmod/SoundDecoder.h"

namespace tempo {

namespace {

// A mono source in front of the listener, mixed to stereo: 10^(-4.5 / 20)
// on each side.
const float CENTRE_PAN = 0.5956621f;
// The mixer's resampler steps in fixed point with this many fraction bits.

// A peak counts as near the best when it reaches this share of it.
const double EARLIEST_SHARE = 0.9;
const long long ENERGY_RESUM = 256;  // starts between two fresh sums of the recording's energy
// How far after it the best peak of that copy may lie: less than the time
// between two plays of one sound (the move sound, every other step).
const size_t EARLIEST_REACH = RATE / 100;

const uint16_t WAVE_PCM = 1;
const uint16_t WAVE_FLOAT = 3;
const uint16_t WAVE_EXTENSIBLE = 0xFFFE;

uint32_t Read32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Read16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void Put16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Sum of a[i] x b[i]: eight float lanes over short blocks, the blocks
// summed in double, so that a long sum keeps its precision.
double Dot(const float* a, const float* b, size_t n)
{
    const size_t BLOCK = 512;
    double sum = 0.0;
    size_t i = 0;
    while (i + 8 <= n) {
        float lanes[8] = {};
        const size_t end = std::min(n - (n - i) % 8, i + BLOCK);
        for (; i < end; i += 8)
            for (size_t k = 0; k < 8; ++k)
                lanes[k] += a[i + k] * b[i + k];
        for (float lane : lanes)
            sum += static_cast<double>(lane);
    }
    for (; i < n; ++i)
        sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    return sum;
}

}  // namespace

bool ReadWav(const std::string& path, Stereo& out, std::string& error, WavLayout* layout)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "no recording " + path;
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is no WAV file (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t data = 0, dataSize = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        const uint32_t size = Read32(chunk + 4);
        const size_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            format = Read16(chunk + 8);
            channels = Read16(chunk + 10);
            rate = Read32(chunk + 12);
            bits = Read16(chunk + 22);
            if (format == WAVE_EXTENSIBLE && size >= 40 && body + 40 <= bytes.size())
                format = Read16(chunk + 8 + 24);  // the sub-format's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = body;
            // A writer that never closed left the size unset: the data runs to the end.
            dataSize = size == 0xFFFFFFFFu || body + size > bytes.size() ? bytes.size() - body : size;
            break;
        }
        at = body + size + (size & 1);
    }
    const bool known = (format == WAVE_PCM && bits == 16) || (format == WAVE_FLOAT && bits == 32);
    if (data == 0 || !known || (channels != 1 && channels != 2) || rate != static_cast<uint32_t>(RATE)) {
        error = path + ": not 16-bit or float samples in one or two channels at 44100 Hz";
        return false;
    }
    const size_t width = bits / 8;
    const size_t frames = dataSize / (width * channels);
    if (layout != nullptr) {
        layout->dataOffset = static_cast<long long>(data);
        layout->frameBytes = static_cast<int>(width * channels);
    }
    out.samples.assign(frames * 2, 0.0f);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < 2; ++c) {
            const unsigned char* p = bytes.data() + data + (f * channels + std::min<size_t>(c, channels - 1)) * width;
            float value = 0.0f;
            if (format == WAVE_FLOAT) {
                const uint32_t word = Read32(p);
                std::memcpy(&value, &word, sizeof value);
            } else {
                value = static_cast<float>(static_cast<int16_t>(Read16(p))) / 32768.0f;
            }
            out.samples[f * 2 + c] = value;
        }
    }
    return true;
}

bool WriteWav(const std::string& path, const Stereo& sound)
{
    std::vector<unsigned char> bytes;
    const uint32_t dataSize = static_cast<uint32_t>(sound.samples.size() * 4);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    Put32(bytes, 36 + dataSize);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(bytes, 16);
    Put16(bytes, WAVE_FLOAT);
    Put16(bytes, 2);
    Put32(bytes, RATE);
    Put32(bytes, RATE * 8);
    Put16(bytes, 8);
    Put16(bytes, 32);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put32(bytes, dataSize);
    for (float value : sound.samples) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        Put32(bytes, word);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool RenderVoice(const std::string& hostPath, Stereo& out, std::string& error)
{
    std::unique_ptr<CSoundDecoder> decoder(new CSoundDecoder);
    if (!decoder->OpenFile(hostPath)) {
        error = "cannot decode " + hostPath;
        return false;
    }
    // The frames the mixer plays: the source read at the mixing rate, as the
    // stand-in reads it.
    CMixRateReader reader(std::move(decoder), RATE);
    const int channels = reader.Channels();
    std::vector<int16_t> pcm;
    while (reader.ReadBlock(pcm)) {
    }
    const long long frames = static_cast<long long>(pcm.size()) / channels;
    if (frames == 0) {
        error = hostPath + " holds no sound";
        return false;
    }
    const float pan = channels == 1 ? CENTRE_PAN : 1.0f;
    out.samples.clear();
    out.samples.reserve(static_cast<size_t>(frames) * 2);
    for (long long frame = 0; frame < frames; ++frame)
        for (int c = 0; c < 2; ++c)
            out.samples.push_back(static_cast<float>(pcm[static_cast<size_t>(frame * channels + std::min(c, channels - 1))]) /
                                  32768.0f * pan);
    return true;
}

Match FindVoice(const Stereo& recording, const Stereo& voice, long long from, long long to, long long head,
                bool earliest)
{
    Match best;
    head = std::min(head, voice.Frames());
    from = std::max(from, 0LL);
    to = std::min(to, recording.Frames() - head);
    if (head <= 0 || from > to)
        return best;
    const size_t width = static_cast<size_t>(head) * 2;
    const double voiceEnergy = Dot(voice.samples.data(), voice.samples.data(), width);
    const float* x = recording.samples.data();
    // The recording's energy under the head, slid along with the start.
    double energy = Dot(x + from * 2, x + from * 2, width);
    std::vector<double> correlations(static_cast<size_t>(to - from + 1));
    for (long long start = from; start <= to; ++start) {
        if (start > from) {
            const float* gone = x + (start - 1) * 2;
            const float* come = x + (start - 1) * 2 + width;
            energy += static_cast<double>(come[0]) * come[0] + static_cast<double>(come[1]) * come[1] -
                      static_cast<double>(gone[0]) * gone[0] - static_cast<double>(gone[1]) * gone[1];
        }
        const double product = Dot(x + start * 2, voice.samples.data(), width);
        // The running sum loses what it once held when the recording goes
        // from loud to silent (a residual after the voices are taken away):
        // it is summed afresh now and then, and whenever it is too small
        // for the product it has to go with.
        if ((start - from) % ENERGY_RESUM == 0 || product * product > energy * voiceEnergy)
            energy = Dot(x + start * 2, x + start * 2, width);
        const double scale = std::sqrt(std::max(energy, 0.0) * voiceEnergy);
        correlations[static_cast<size_t>(start - from)] = scale > 0.0 ? product / scale : 0.0;
    }
    size_t at = static_cast<size_t>(std::max_element(correlations.begin(), correlations.end()) - correlations.begin());
    if (earliest) {
        // The first start near the best, then the best close to it: a tonal
        // sound also correlates well a few of its cycles off its start.
        const double nearBest = EARLIEST_SHARE * correlations[at];
        size_t first = 0;
        while (correlations[first] < nearBest)
            ++first;
        const size_t last = std::min(correlations.size(), first + EARLIEST_REACH);
        at = static_cast<size_t>(std::max_element(correlations.begin() + static_cast<long>(first),
                                                  correlations.begin() + static_cast<long>(last)) -
                                 correlations.begin());
    }
    best.frame = from + static_cast<long long>(at);
    best.correlation = correlations[at];
    return best;
}

double FitGain(const Stereo& recording, const Stereo& voice, long long at, double* correlation, long long frames)
{
    const long long length = frames < 0 ? voice.Frames() : std::min(frames, voice.Frames());
    const long long first = std::max(at, 0LL);
    const long long last = std::min(at + length, recording.Frames());
    if (last <= first) {
        *correlation = 0.0;
        return 0.0;
    }
    const size_t width = static_cast<size_t>(last - first) * 2;
    const float* x = recording.samples.data() + first * 2;
    const float* v = voice.samples.data() + (first - at) * 2;
    const double product = Dot(x, v, width);
    const double voiceEnergy = Dot(v, v, width);
    const double energy = Dot(x, x, width);
    *correlation = energy > 0.0 && voiceEnergy > 0.0 ? product / std::sqrt(energy * voiceEnergy) : 0.0;
    return voiceEnergy > 0.0 ? product / voiceEnergy : 0.0;
}

void AddVoice(Stereo& recording, const Stereo& voice, long long at, double scale, long long frames)
{
    const long long length = frames < 0 ? voice.Frames() : std::min(frames, voice.Frames());
    const long long first = std::max(at, 0LL);
    const long long last = std::min(at + length, recording.Frames());
    const float gain = static_cast<float>(scale);
    for (long long f = first; f < last; ++f) {
        recording.samples[static_cast<size_t>(f * 2)] += gain * voice.samples[static_cast<size_t>((f - at) * 2)];
        recording.samples[static_cast<size_t>(f * 2 + 1)] += gain * voice.samples[static_cast<size_t>((f - at) * 2 + 1)];
    }
}

double Energy(const Stereo& sound, long long from, long long to)
{
    from = std::max(from, 0LL);
    to = std::min(to, sound.Frames());
    if (to <= from)
        return 0.0;
    const float* x = sound.samples.data() + from * 2;
    return Dot(x, x, static_cast<size_t>(to - from) * 2);
}

}  // namespace tempo
