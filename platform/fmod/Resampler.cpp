#include "platform/fmod/Resampler.h"

#include <algorithm>  // Required for: std::min, std::max
#include <cmath>      // Required for: std::sin, std::sqrt, std::ceil, std::floor
#include <numeric>    // Required for: std::gcd

namespace {

const double PI = 3.14159265358979323846;
// Zero crossings of the sinc on each side of the centre: the filter's
// steepness. With the window below the stop band lies near -80 dB.
const double ZERO_CROSSINGS = 10.0;
const double KAISER_BETA = 8.0;
// The pass band ends this far below the lower Nyquist frequency, so that the
// transition band lies under it and nothing above it folds back.
const double PASS_FRACTION = 0.94;
const double TABLE_STEPS = 512.0;  // table entries per input frame
const int64_t DROP_AFTER = 4096;   // input frames let go at a time
const int64_t MOST_PHASE_WEIGHTS = 1 << 20;  // a table of phases larger than this is not made

// The modified Bessel function of the first kind, order 0 (its series).
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 64; ++k) {
        term *= quarter / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

}  // namespace

CResampler::CResampler(int fromRate, int toRate, int channels)
    : m_from(std::max(fromRate, 1)), m_to(std::max(toRate, 1)), m_channels(std::max(channels, 1))
{
    if (PassesThrough())
        return;
    m_cutoff = 0.5 * PASS_FRACTION * std::min(1.0, static_cast<double>(m_to) / m_from);
    m_half = ZERO_CROSSINGS / (2.0 * m_cutoff);
    m_tableScale = TABLE_STEPS;
    const size_t entries = static_cast<size_t>(std::ceil(m_half * m_tableScale)) + 2;
    m_table.resize(entries);
    const double norm = BesselI0(KAISER_BETA);
    for (size_t i = 0; i < entries; ++i) {
        const double u = static_cast<double>(i) / m_tableScale;
        if (u >= m_half) {
            m_table[i] = 0.0f;
            continue;
        }
        const double x = 2.0 * m_cutoff * u;
        const double sinc = x == 0.0 ? 1.0 : std::sin(PI * x) / (PI * x);
        const double r = u / m_half;
        const double window = BesselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / norm;
        m_table[i] = static_cast<float>(2.0 * m_cutoff * sinc * window);
    }
    m_weights.reserve(static_cast<size_t>(2.0 * m_half) + 2);
    MakePhases();
}

void CResampler::MakePhases()
{
    const int64_t common = std::gcd(static_cast<int64_t>(m_from), static_cast<int64_t>(m_to));
    const int64_t phases = m_to / common;
    const int taps = static_cast<int>(std::floor(2.0 * m_half)) + 2;
    if (phases * taps > MOST_PHASE_WEIGHTS)
        return;
    m_phases = phases;
    m_step = m_from / common;
    m_taps = taps;
    m_phaseWeights.assign(static_cast<size_t>(phases * taps), 0.0f);
    m_phaseFirst.resize(static_cast<size_t>(phases));
    for (int64_t p = 0; p < phases; ++p) {
        // Phase p stands p x step / phases input frames past a whole frame.
        const double t = static_cast<double>(p * m_step % phases) / static_cast<double>(phases);
        int64_t first = 0;
        int count = 0;
        Weigh(t, first, count);
        m_phaseFirst[static_cast<size_t>(p)] = static_cast<int>(first);
        for (int i = 0; i < count && i < taps; ++i)
            m_phaseWeights[static_cast<size_t>(p * taps + i)] = m_weights[static_cast<size_t>(i)];
    }
}

int64_t CResampler::OutputFrames(int64_t inputFrames, int fromRate, int toRate)
{
    if (inputFrames <= 0 || fromRate <= 0 || toRate <= 0)
        return 0;
    if (fromRate == toRate)
        return inputFrames;
    return (inputFrames * toRate + fromRate - 1) / fromRate;
}

void CResampler::Weigh(double t, int64_t& first, int& count)
{
    first = static_cast<int64_t>(std::ceil(t - m_half));
    const int64_t last = static_cast<int64_t>(std::floor(t + m_half));
    count = static_cast<int>(last - first + 1);
    m_weights.resize(static_cast<size_t>(std::max(count, 0)));
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double at = std::fabs(t - static_cast<double>(first + i)) * m_tableScale;
        const size_t index = static_cast<size_t>(at);
        float weight = 0.0f;
        if (index + 1 < m_table.size()) {
            const float fraction = static_cast<float>(at - static_cast<double>(index));
            weight = m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
        }
        m_weights[static_cast<size_t>(i)] = weight;
        sum += weight;
    }
    // The weights of every output frame add up to one, so that a steady
    // input comes out exactly as steady whatever the frame's place.
    if (sum > 0.0) {
        const float scale = static_cast<float>(1.0 / sum);
        for (float& weight : m_weights)
            weight *= scale;
    }
}

void CResampler::Produce(std::vector<float>& out, int64_t available)
{
    const size_t width = static_cast<size_t>(m_channels);
    const int64_t owed = m_finished ? OutputFrames(m_received, m_from, m_to) : INT64_MAX;
    // Frames from here on to the last received are silence not kept.
    const int64_t stored = m_base + static_cast<int64_t>(m_input.size() / width);
    while (m_made < owed) {
        const int64_t whole = m_made * m_from / m_to;
        const double t = static_cast<double>(whole) + static_cast<double>(m_made * m_from % m_to) / m_to;
        const int64_t needed = static_cast<int64_t>(std::floor(t + m_half));
        if (!m_finished && needed >= available)
            break;
        const size_t at = out.size();
        out.resize(at + width, 0.0f);
        if (static_cast<int64_t>(std::ceil(t - m_half)) > m_lastSound) {
            // Nothing but silence under the filter, and so for every later
            // frame the input received reaches: those come at once.
            int64_t silent = m_made + 1;
            if (m_finished) {
                silent = owed;
            } else {
                const double reach = (static_cast<double>(available) - m_half) * m_to / m_from;
                silent = std::max<int64_t>(silent, static_cast<int64_t>(reach) - 2);
            }
            out.resize(at + static_cast<size_t>(silent - m_made) * width, 0.0f);
            m_made = silent;
            continue;
        }
        int64_t first = 0;
        int count = 0;
        const float* weights = nullptr;
        if (m_phases > 0) {
            const int64_t phase = m_made % m_phases;
            first = whole + m_phaseFirst[static_cast<size_t>(phase)];
            count = m_taps;
            weights = m_phaseWeights.data() + phase * m_taps;
        } else {
            Weigh(t, first, count);
            weights = m_weights.data();
        }
        float* into = out.data() + at;
        if (first >= m_base && first + count <= stored) {
            const float* source = m_input.data() + static_cast<size_t>(first - m_base) * width;
            if (width == 1) {
                float sum = 0.0f;
                for (int i = 0; i < count; ++i)
                    sum += source[i] * weights[i];
                into[0] = sum;
            } else {
                for (int i = 0; i < count; ++i)
                    for (size_t c = 0; c < width; ++c)
                        into[c] += source[static_cast<size_t>(i) * width + c] * weights[i];
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const int64_t frame = first + i;
                if (frame < m_base || frame >= stored)
                    continue;  // before the first frame, after the last, or silence not kept
                const float* source = m_input.data() + static_cast<size_t>(frame - m_base) * width;
                for (size_t c = 0; c < width; ++c)
                    into[c] += source[c] * weights[i];
            }
        }
        ++m_made;
    }
    // Input frames no later output frame reaches are let go (silence not
    // kept goes with them).
    const int64_t whole = m_made * m_from / m_to;
    const int64_t keepFrom = static_cast<int64_t>(std::floor(static_cast<double>(whole) - m_half)) - 1;
    if (m_input.empty()) {
        if (keepFrom > m_base)
            m_base = std::min(keepFrom, m_received);
    } else if (keepFrom - m_base >= DROP_AFTER) {
        const int64_t drop = std::min(keepFrom, stored) - m_base;
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(drop * m_channels));
        m_base += drop;
    }
}

void CResampler::Push(const float* in, size_t frames, std::vector<float>& out)
{
    if (frames == 0 || in == nullptr || m_finished)
        return;
    const size_t width = static_cast<size_t>(m_channels);
    if (PassesThrough()) {
        out.insert(out.end(), in, in + frames * width);
        m_received += static_cast<int64_t>(frames);
        return;
    }
    int64_t last = -1;  // the block's last frame that is not silence
    for (size_t i = frames * width; i > 0; --i) {
        if (in[i - 1] != 0.0f) {
            last = static_cast<int64_t>((i - 1) / width);
            break;
        }
    }
    if (last >= 0) {
        // Silence received since the last frame kept is kept now, before it.
        const int64_t stored = m_base + static_cast<int64_t>(m_input.size() / width);
        m_input.insert(m_input.end(), static_cast<size_t>(m_received - stored) * width, 0.0f);
        m_input.insert(m_input.end(), in, in + frames * width);
        m_lastSound = m_received + last;
    }
    m_received += static_cast<int64_t>(frames);
    Produce(out, m_received);
}

void CResampler::Finish(std::vector<float>& out)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!PassesThrough())
        Produce(out, m_received);
}
