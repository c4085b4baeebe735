// CSoundDecoder: reads 16-bit PCM frames from a sound file or a memory block
// through libsndfile, which recognises the format from the bytes (WAV, Ogg
// Vorbis, FLAC, AIFF and the rest it knows). Sources with more than two
// channels yield their first two.
#pragma once
#include <sndfile.h>  // Required for: SNDFILE, sf_count_t

#include <string>
#include <vector>

class CSoundDecoder {
public:
    CSoundDecoder() = default;
    ~CSoundDecoder();
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;

    // False when the file cannot be opened (it is opened only when it is a
    // regular file) or is no sound file it knows.
    // Float sources are read scaled (see ScaleFloatReads) unless `scaled` is
    // false.
    bool OpenFile(const std::string& hostPath, bool scaled = true);
    // The block is read in place and must outlive the decoder. False as above.
    bool OpenMemory(const unsigned char* data, size_t size, bool scaled = true);
    void Close();

    // Float sources (Ogg Vorbis, float WAV) are read scaled by their own
    // peak, so that full scale maps to full scale instead of wrapping.
    // Finding the peak decodes the whole source once; reading then goes on
    // where it was. Integer sources (PCM, A-law, u-law; FLAC) read the same
    // either way, so they skip the search.
    void ScaleFloatReads();
    // Back to the first frame; false when the source cannot seek.
    bool Rewind();

    int Channels() const { return m_channels; }  // 1 or 2
    int Rate() const { return m_rate; }
    // Total frames as the file header states them; 0 when unknown. A damaged
    // header may still claim more than the file holds: Read is what counts.
    sf_count_t Frames() const { return m_frames; }

    // Reads up to `frames` frames into out (Channels() values per frame);
    // the frames read, 0 at the end or on an error.
    sf_count_t Read(short* out, sf_count_t frames);

private:
    static sf_count_t VioLength(void* user);
    static sf_count_t VioSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t VioRead(void* ptr, sf_count_t count, void* user);
    static sf_count_t VioWrite(const void* ptr, sf_count_t count, void* user);
    static sf_count_t VioTell(void* user);
    bool Start(SF_INFO& info, bool scaled);

    SNDFILE* m_file = nullptr;
    int m_fd = -1;  // the open sound file, or -1 (a memory source)
    const unsigned char* m_data = nullptr;
    sf_count_t m_size = 0;
    sf_count_t m_position = 0;
    int m_sourceChannels = 0;
    int m_channels = 0;
    int m_rate = 0;
    sf_count_t m_frames = 0;
    bool m_integerSource = false;  // samples stored as integers: scaling changes nothing
    std::vector<short> m_scratch;  // interleaved frames of a source with more than two channels
};
