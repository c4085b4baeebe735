#include "platform/fmod/Resampler.h"

#include <soxr.h>  // Required for: soxr_create, soxr_process, soxr_delete

#include <algorithm>  // Required for: std::max, std::min
#include <new>        // Required for: std::bad_alloc

namespace {

// Output frames asked of libsoxr beyond those the input can complete: what
// it still holds of earlier input comes out in the same call.
const size_t SPARE_FRAMES = 1024;

}  // namespace

void CResampler::SoxrDelete::operator()(soxr* resampler) const
{
    soxr_delete(resampler);
}

CResampler::CResampler(int fromRate, int toRate, int channels)
    : m_from(std::max(fromRate, 1)), m_to(std::max(toRate, 1)), m_channels(std::max(channels, 1))
{
}

int64_t CResampler::OutputFrames(int64_t inputFrames, int fromRate, int toRate)
{
    if (inputFrames <= 0 || fromRate <= 0 || toRate <= 0)
        return 0;
    if (fromRate == toRate)
        return inputFrames;
    return (inputFrames * toRate + fromRate - 1) / fromRate;
}

void CResampler::Start()
{
    // The high quality (20 bits): linear in phase, flat to 0.01 dB up to
    // 0.9137 of the lower Nyquist frequency, everything from that Nyquist
    // frequency on rejected. One thread: the resampler runs on the decoding
    // thread that calls it, never on threads of libsoxr's own. (Its work per
    // source frame is the same at any rate: a source at a higher rate takes
    // longer as it holds more frames.)
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    m_soxr.reset(soxr_create(m_from, m_to, static_cast<unsigned>(m_channels), &error, &io, &quality, &runtime));
    // Valid rates and channel counts leave only memory for it to lack.
    if (!m_soxr || error != nullptr)
        throw std::bad_alloc();
}

void CResampler::Process(const float* in, size_t frames, std::vector<float>& out)
{
    const size_t width = static_cast<size_t>(m_channels);
    const int64_t owed = OutputFrames(m_received, m_from, m_to);
    size_t used = 0;
    for (;;) {
        const size_t left = frames - used;
        const size_t room = left * static_cast<size_t>(m_to) / static_cast<size_t>(m_from) + SPARE_FRAMES;
        if (m_scratch.size() < room * width)
            m_scratch.resize(room * width);
        size_t taken = 0;
        size_t given = 0;
        const soxr_error_t error = in != nullptr
            ? soxr_process(m_soxr.get(), in + used * width, left, &taken, m_scratch.data(), room, &given)
            : soxr_process(m_soxr.get(), nullptr, 0, nullptr, m_scratch.data(), room, &given);
        if (error != nullptr)
            throw std::bad_alloc();
        used += taken;
        // The filter's tail may run past the last frame owed: it goes.
        const size_t kept = std::min(given, static_cast<size_t>(std::max<int64_t>(owed - m_made, 0)));
        out.insert(out.end(), m_scratch.begin(), m_scratch.begin() + static_cast<long>(kept * width));
        m_made += static_cast<int64_t>(kept);
        const bool drained = in != nullptr ? given < room : given == 0;
        if (used >= frames && drained)
            return;
    }
}

void CResampler::Push(const float* in, size_t frames, std::vector<float>& out)
{
    if (frames == 0 || in == nullptr || m_finished)
        return;
    if (PassesThrough()) {
        out.insert(out.end(), in, in + frames * static_cast<size_t>(m_channels));
        m_received += static_cast<int64_t>(frames);
        return;
    }
    if (!m_soxr)
        Start();
    m_received += static_cast<int64_t>(frames);
    Process(in, frames, out);
}

void CResampler::Finish(std::vector<float>& out)
{
    if (m_finished)
        return;
    m_finished = true;
    if (PassesThrough() || m_received == 0)
        return;
    Process(nullptr, 0, out);
    // A sample's decoding may be kept long after its end: the filter's
    // state (a few hundred kilobytes) goes now.
    m_soxr.reset();
    std::vector<float>().swap(m_scratch);
    // libsoxr's count of the whole may fall a frame short of ours.
    const int64_t owed = OutputFrames(m_received, m_from, m_to);
    if (m_made < owed) {
        out.resize(out.size() + static_cast<size_t>(owed - m_made) * static_cast<size_t>(m_channels), 0.0f);
        m_made = owed;
    }
}
