// CMixRateReader: a sound source's frames at the mixing rate, as the 16-bit
// values (one or two a frame) the mixer plays: the decoder's floats,
// resampled when the source has another rate, rounded and clipped to 16
// bits. Samples are read whole through it and streams while they play, so
// both sound alike.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fmod/Resampler.h"
#include "platform/fmod/SoundDecoder.h"

class CMixRateReader {
public:
    // Takes an open decoder, at its first frame.
    CMixRateReader(std::unique_ptr<CSoundDecoder> decoder, int mixRate);

    // Decodes one block of the source and appends the frames it makes (none
    // or a few at the start, while the resampler fills). False once the
    // source has given its last frame and everything owed has been appended.
    bool ReadBlock(std::vector<int16_t>& out);

    int Channels() const { return m_channels; }
    int SourceRate() const { return m_sourceRate; }
    // Frames of the source decoded so far.
    int64_t SourceFrames() const { return m_sourceFrames; }
    // The frames at the mixing rate that `sourceFrames` of this source make.
    int64_t MixFrames(int64_t sourceFrames) const;

    static const int BLOCK_FRAMES = 4096;  // source frames decoded at a time

private:
    void Append(const std::vector<float>& frames, std::vector<int16_t>& out) const;

    std::unique_ptr<CSoundDecoder> m_decoder;
    CResampler m_resampler;
    int m_channels;
    int m_sourceRate;
    int m_mixRate;
    int64_t m_sourceFrames = 0;
    bool m_ended = false;
    std::vector<float> m_block;
    std::vector<float> m_resampled;
};
