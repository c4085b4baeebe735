// CSoundDecoder: reads the frames of a sound file or a memory block through
// libsndfile, which recognises the format from the bytes (WAV, Ogg Vorbis,
// FLAC, AIFF and the rest it knows), as floats of full scale 1 whatever the
// source stores: 8 to 32-bit integers or floats. A float source's values
// beyond full scale come through as they are (the mixer clips them). Sources
// with more than two channels yield their first two (front left and right).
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
    bool OpenFile(const std::string& hostPath);
    // The block is read in place and must outlive the decoder. False as above.
    bool OpenMemory(const unsigned char* data, size_t size);
    void Close();

    // Back to the first frame; false when the source cannot seek.
    bool Rewind();

    int Channels() const { return m_channels; }  // 1 or 2
    int Rate() const { return m_rate; }
    // Total frames as the file header states them; 0 when unknown. A damaged
    // header may still claim more than the file holds: Read is what counts.
    sf_count_t Frames() const { return m_frames; }

    // Reads up to `frames` frames into out (Channels() values per frame);
    // the frames read, 0 at the end or on an error.
    sf_count_t Read(float* out, sf_count_t frames);

private:
    static sf_count_t VioLength(void* user);
    static sf_count_t VioSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t VioRead(void* ptr, sf_count_t count, void* user);
    static sf_count_t VioWrite(const void* ptr, sf_count_t count, void* user);
    static sf_count_t VioTell(void* user);
    bool Start(const SF_INFO& info);

    SNDFILE* m_file = nullptr;
    int m_fd = -1;  // the open sound file, or -1 (a memory source)
    const unsigned char* m_data = nullptr;
    sf_count_t m_size = 0;
    sf_count_t m_position = 0;
    int m_sourceChannels = 0;
    int m_channels = 0;
    int m_rate = 0;
    sf_count_t m_frames = 0;
    std::vector<float> m_scratch;  // interleaved frames of a source with more than two channels
};
