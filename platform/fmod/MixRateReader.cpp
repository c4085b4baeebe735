/*
 * Turns a decoder's float frames into 16-bit frames at the mixing rate. ReadBlock decodes one
 * block, pushes it through the resampler, and Append rounds and clips the result onto the caller's
 * vector. Once the decoder gives nothing, the resampler is flushed once and the reader reports its
 * end.
 */
#include "platform/fmod/MixRateReader.h"

#include <cmath>  // Required for: std::lrint

// The resampler reads rate and channels through m_decoder, which is declared, and so set, before
// it; the moved-from parameter holds nothing by then.
CMixRateReader::CMixRateReader(std::unique_ptr<CSoundDecoder> decoder, int mixRate)
    : m_decoder(std::move(decoder)),
      m_resampler(m_decoder->Rate(), mixRate, m_decoder->Channels()),
      m_channels(m_decoder->Channels()),
      m_sourceRate(m_decoder->Rate()),
      m_mixRate(mixRate)
{
}

int64_t CMixRateReader::MixFrames(int64_t sourceFrames) const
{
    return CResampler::OutputFrames(sourceFrames, m_sourceRate, m_mixRate);
}

void CMixRateReader::Append(const std::vector<float>& frames, std::vector<int16_t>& out) const
{
    const size_t at = out.size();
    out.resize(at + frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // For example 0.5f gives 16384, while 1.0f gives 32768, which is clipped to 32767.
        const float scaled = frames[i] * 32768.0f;
        // Beyond full scale (a float source, or the filter's ripple on a
        // full-scale edge) the value is clipped, never wrapped.
        long value = 0;
        if (scaled >= 32767.0f)
            value = 32767;
        else if (scaled <= -32768.0f)
            value = -32768;
        else if (scaled == scaled)  // a damaged float source may hold NaN: silence
            value = std::lrint(scaled);
        out[at + i] = static_cast<int16_t>(value);
    }
}

bool CMixRateReader::ReadBlock(std::vector<int16_t>& out)
{
    if (m_ended)
        return false;
    m_block.resize(static_cast<size_t>(BLOCK_FRAMES) * static_cast<size_t>(m_channels));
    const sf_count_t got = m_decoder->Read(m_block.data(), BLOCK_FRAMES);
    m_resampled.clear();
    if (got > 0) {
        m_sourceFrames += got;
        m_resampler.Push(m_block.data(), static_cast<size_t>(got), m_resampled);
    } else {
        m_resampler.Finish(m_resampled);
        m_ended = true;
    }
    Append(m_resampled, out);
    // A flush that yields frames returns true, and the next call returns false at once.
    return !m_ended || !m_resampled.empty();
}
