// The sound stand-in's resampler on its own: what comes through of a tone in
// the band, what is left of one the output cannot hold, and the shape of its
// output (length, alignment, pieces, equal rates).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "platform/fmod/Resampler.h"

namespace {

const double PI = 3.14159265358979323846;
const int MIX_RATE = 44100;

// Pushes `in` (interleaved) through a resampler in pieces of `piece` frames.
std::vector<float> Resample(int from, int to, int channels, const std::vector<float>& in, size_t piece)
{
    CResampler resampler(from, to, channels);
    std::vector<float> out;
    const size_t width = static_cast<size_t>(channels);
    const size_t frames = in.size() / width;
    for (size_t at = 0; at < frames; at += piece)
        resampler.Push(in.data() + at * width, std::min(piece, frames - at), out);
    resampler.Finish(out);
    return out;
}

std::vector<float> Tone(int rate, double frequency, double amplitude, size_t frames)
{
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i)
        tone[i] = static_cast<float>(amplitude * std::sin(2.0 * PI * frequency * static_cast<double>(i) / rate));
    return tone;
}

// `count` values of white noise between -peak and peak, the same every run.
std::vector<float> Noise(unsigned seed, size_t count, float peak)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-peak, peak);
    std::vector<float> values(count);
    for (float& value : values)
        value = noise(random);
    return values;
}

// A steady stretch of the output, away from both ends, its Kaiser window
// (beta 16: side lobes below -150 dB, so that a full-scale tone hides
// nothing at -90 dB a few hertz away), and the window's sum.
const size_t STRETCH_FIRST = 4096;
const size_t STRETCH_FRAMES = 32768;
const size_t FFT_SIZE = 2 * STRETCH_FRAMES;  // zero-padded: a tone between bins loses under 0.3 dB
const double KAISER_BETA = 16.0;
const size_t SOURCE_FRAMES_AT_MIX_RATE = 2 * STRETCH_FIRST + STRETCH_FRAMES;

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 100 && term > sum * 1e-18; ++k) {
        term *= x * x / (4.0 * k * k);
        sum += term;
    }
    return sum;
}

const std::vector<double>& Window()
{
    static const std::vector<double> window = [] {
        std::vector<double> w(STRETCH_FRAMES);
        for (size_t i = 0; i < w.size(); ++i) {
            const double r = 2.0 * static_cast<double>(i) / static_cast<double>(w.size() - 1) - 1.0;
            w[i] = BesselI0(KAISER_BETA * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(KAISER_BETA);
        }
        return w;
    }();
    return window;
}

double WindowSum()
{
    return std::accumulate(Window().begin(), Window().end(), 0.0);
}

// The amplitude of `frequency` in the stretch (a single-bin DFT there).
double ToneLevel(const std::vector<float>& out, int rate, double frequency)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < STRETCH_FRAMES; ++i) {
        const double phase = -2.0 * PI * frequency * static_cast<double>(i) / rate;
        sum += Window()[i] * static_cast<double>(out[STRETCH_FIRST + i]) * std::polar(1.0, phase);
    }
    return 2.0 * std::abs(sum) / WindowSum();
}

void Fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * PI / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

// The amplitude of the loudest component of the stretch anywhere from 0 Hz
// to the output's Nyquist frequency, leaving out `held` (a tone that is
// meant to come through) and its window's main lobe; a negative `held`
// leaves out nothing.
double LoudestElsewhere(const std::vector<float>& out, int rate, double held)
{
    std::vector<std::complex<double>> spectrum(FFT_SIZE, 0.0);
    for (size_t i = 0; i < STRETCH_FRAMES; ++i)
        spectrum[i] = Window()[i] * static_cast<double>(out[STRETCH_FIRST + i]);
    Fft(spectrum);
    const double binHz = static_cast<double>(rate) / FFT_SIZE;
    const double lobeHz = 16.0 * binHz;  // the main lobe is 10.4 bins either side
    double loudest = 0.0;
    for (size_t bin = 0; bin <= FFT_SIZE / 2; ++bin) {
        if (held >= 0.0 && std::fabs(static_cast<double>(bin) * binHz - held) <= lobeHz)
            continue;
        loudest = std::max(loudest, std::abs(spectrum[bin]));
    }
    return 2.0 * loudest / WindowSum();
}

double Decibels(double level, double reference)
{
    return 20.0 * std::log10(std::max(level, 1e-30) / reference);
}

}  // namespace

// Sources above the mixing rate keep the whole audible band and lose what
// the output cannot hold instead of folding it back; a source below it
// keeps its band and gains no image above it.
TEST(Resampler, TheBandComesThroughFlatAndNothingFoldsBack)
{
    const double amplitude = 0.5;
    const struct {
        int from;
        double inBand;               // Hz: comes through within 0.5 dB
        std::vector<double> beyond;  // Hz: leaves nothing above -90 dB
    } cases[] = {
        {48000, 20000.0, {22500.0, 23900.0}},
        {96000, 20000.0, {22500.0, 30000.0, 47000.0}},
        {192000, 20000.0, {22500.0, 60000.0, 95000.0}},
        // A rate of no small ratio to the mixing rate, with tones up to its
        // own top.
        {655349, 20000.0, {22500.0, 150000.0, 300000.0}},
        // Its own Nyquist frequency is 11.025 kHz: a tone near it must not
        // come back as its image above it (10.8 kHz as 11.25 kHz).
        {22050, 10000.0, {10800.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz");
        const size_t frames = SOURCE_FRAMES_AT_MIX_RATE * static_cast<size_t>(c.from) / MIX_RATE;
        const std::vector<float> passed = Resample(c.from, MIX_RATE, 1, Tone(c.from, c.inBand, amplitude, frames), 4096);
        ASSERT_GE(passed.size(), SOURCE_FRAMES_AT_MIX_RATE - 1);
        const double level = Decibels(ToneLevel(passed, MIX_RATE, c.inBand), amplitude);
        EXPECT_NEAR(level, 0.0, 0.5) << "a tone at " << c.inBand << " Hz";
        for (double tone : c.beyond) {
            const std::vector<float> out =
                Resample(c.from, MIX_RATE, 1, Tone(c.from, tone, amplitude, frames), 4096);
            const double held = tone < MIX_RATE / 2.0 ? tone : -1.0;
            EXPECT_LT(Decibels(LoudestElsewhere(out, MIX_RATE, held), amplitude), -90.0)
                << "what a tone at " << tone << " Hz left in the output band";
        }
    }
}

// N input frames make OutputFrames(N) output frames, and a click at input
// frame k comes out at output frame k x to / from (within a frame), at the
// start of the sound as far into it, on its own channel: no delay is added
// and the clock does not drift, whatever the ratio of rates.
TEST(Resampler, OutputHasItsLengthAndStandsWhereItsInputDoes)
{
    const struct {
        int from;
        int to;
        int seconds;
    } cases[] = {{8000, MIX_RATE, 1},  {11025, MIX_RATE, 1}, {22050, MIX_RATE, 1}, {48000, MIX_RATE, 1},
                 {96000, MIX_RATE, 1}, {192000, MIX_RATE, 1}, {1000, MIX_RATE, 2}, {768000, MIX_RATE, 1},
                 // No small ratio to the mixing rate, and long: the clock of
                 // an awkward ratio must hold over a whole song part.
                 {655349, MIX_RATE, 60}, {MIX_RATE, 48000, 1}, {MIX_RATE, 22050, 1}};
    const size_t block = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz to " << c.to << " Hz");
        // An odd count, so that the last output frame is a partial one.
        const int64_t frames = static_cast<int64_t>(c.from) * c.seconds + 7;
        const int64_t early = 5;                   // on the left channel
        const int64_t late = frames - c.from / 3;  // on the right
        CResampler resampler(c.from, c.to, 2);
        std::vector<float> out;
        std::vector<float> in(2 * block);
        for (int64_t at = 0; at < frames; at += static_cast<int64_t>(block)) {
            const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block), frames - at));
            std::fill(in.begin(), in.end(), 0.0f);
            if (early >= at && early < at + static_cast<int64_t>(count))
                in[2 * static_cast<size_t>(early - at)] = 1.0f;
            if (late >= at && late < at + static_cast<int64_t>(count))
                in[2 * static_cast<size_t>(late - at) + 1] = 1.0f;
            resampler.Push(in.data(), count, out);
        }
        resampler.Finish(out);
        ASSERT_EQ(static_cast<int64_t>(out.size()), 2 * CResampler::OutputFrames(frames, c.from, c.to));
        auto loudestFrame = [&out](int channel) {
            size_t best = 0;
            for (size_t i = 0; i < out.size() / 2; ++i)
                if (std::fabs(out[2 * i + size_t(channel)]) > std::fabs(out[2 * best + size_t(channel)]))
                    best = i;
            return static_cast<double>(best);
        };
        const double ratio = static_cast<double>(c.to) / c.from;
        EXPECT_NEAR(loudestFrame(0), static_cast<double>(early) * ratio, 1.0) << "the early click";
        EXPECT_NEAR(loudestFrame(1), static_cast<double>(late) * ratio, 1.0) << "the late click";
    }
}

// The pieces the input comes in change nothing of the output, to the bit.
TEST(Resampler, PiecesOfAnySizeGiveTheSameOutput)
{
    const std::vector<float> in = Noise(7, 2 * 20011, 0.9f);
    for (int from : {48000, 22050, 655349}) {
        SCOPED_TRACE(testing::Message() << from << " Hz");
        const std::vector<float> whole = Resample(from, MIX_RATE, 2, in, in.size());
        EXPECT_EQ(static_cast<int64_t>(whole.size()), 2 * CResampler::OutputFrames(20011, from, MIX_RATE));
        for (size_t piece : {size_t(1), size_t(3), size_t(1000), size_t(4096)})
            EXPECT_TRUE(Resample(from, MIX_RATE, 2, in, piece) == whole) << "in pieces of " << piece;
    }
}

// Equal rates leave every value as it was, even beyond full scale, and no
// filter runs: the shipped files at the mixing rate play sample for sample.
TEST(Resampler, EqualRatesPassThroughUntouched)
{
    std::vector<float> in = Noise(11, 2 * 5003, 2.0f);
    in[0] = -0.0f;
    in[1] = 1e-40f;  // below the smallest normal float
    CResampler resampler(MIX_RATE, MIX_RATE, 2);
    EXPECT_TRUE(resampler.PassesThrough());
    for (size_t piece : {size_t(1), size_t(777), in.size()}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        const std::vector<float> out = Resample(MIX_RATE, MIX_RATE, 2, in, piece);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
    }
}
