// CSampleBank: the sound library stand-in's samples. A sample's source is
// decoded whole at the mixing rate, after its load has returned (the load
// reads only enough to see that the source holds sound), on a thread of the
// decode pool; its first play or an explicit wait then waits for the
// decoding, or decodes it itself when no pool thread has taken it yet.
//
// Samples loaded from the same source share one decoded sound: the same
// file (by its identity on disk, whatever name it was found under) or the
// same bytes (an archived entry handed in from memory). The decoded sound is
// held as long as one of its samples is, so two thousand loads of one file
// decode it once, hold it once, and free it with the last of them.
//
// The bank models the machine's sound memory (CSoundMemory): a source whose
// header states more sound than is left is refused by its load, one whose
// length is unknown by the wait once its decoding passes what is left; and a
// sample longer than FSOUND_SAMPLE_MAX_SECONDS is refused the same way
// (FMOD_ERR_MEMORY both).
//
// The work is split so that the mixer's lock is held only while a prepared
// result is installed: Identify and Prepare (opening and reading a source)
// run without it, everything else with it. Decodings run without it too.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CDecodePool;
class CDecodeJob;
class CSoundMemory;
class CSoundDecoder;
struct FSOUND_SAMPLE;
struct SampleDecodeJob;
struct SampleSound;

// A decoded sound at the mixing rate, shared by every sample of its source
// and by the channels playing it.
struct SoundData {
    std::vector<int16_t> pcm;  // interleaved frames of `channels` values
    int channels = 1;          // 1 or 2
    int sourceRate = 0;        // the source's own rate
    int64_t sourceFrames = 0;  // the source's frames that were decoded
    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(pcm.size()) / channels : 0; }
};

// Where a sample's source is and what tells it from others: worked out
// without the lock.
struct SampleSource {
    std::string key;
    std::string hostPath;                      // a file, or empty
    const unsigned char* bytes = nullptr;      // a memory source (the caller's block)
    size_t size = 0;
};

// A source opened and found to hold sound, ready to be decoded.
struct PreparedSound {
    PreparedSound();
    ~PreparedSound();
    std::string key;
    std::string hostPath;
    std::shared_ptr<const std::vector<unsigned char>> bytes;  // a memory source's own copy
    std::unique_ptr<CSoundDecoder> decoder;                   // open at the first frame
    int mixRate = 0;
};

class CSampleBank {
public:
    CSampleBank(std::shared_ptr<CSoundMemory> memory, CDecodePool& pool);
    ~CSampleBank();
    CSampleBank(const CSampleBank&) = delete;
    CSampleBank& operator=(const CSampleBank&) = delete;

    // Without the lock. False with the reason in `error` when the source is
    // no file or block that can be read.
    static bool Identify(const char* nameOrData, unsigned int mode, int offset, int length, SampleSource& source,
                         int& error);
    // Without the lock: opens the source at `mixRate`. Null with the reason
    // in `error` (FMOD_ERR_FILE_BAD, FMOD_ERR_MEMORY for a stated length
    // past the longest sample).
    static std::unique_ptr<PreparedSound> Prepare(const SampleSource& source, int mixRate, int& error);

    // A new sample of an already held sound of the source, or null.
    FSOUND_SAMPLE* Share(const SampleSource& source);
    // A new sample of the prepared source, its decoding started; null with
    // FMOD_ERR_MEMORY when its stated length does not fit the sound memory.
    FSOUND_SAMPLE* Add(std::unique_ptr<PreparedSound> prepared, int& error);
    // Forgets the sample. What it held is handed back, to be let go of once
    // the lock is (the last sample of a sound frees its decoded frames).
    std::shared_ptr<void> Free(FSOUND_SAMPLE* sample);
    bool Owns(FSOUND_SAMPLE* sample) const { return m_samples.count(sample) != 0; }

    // The sample's decoded sound once ready, or null: then either `pending`
    // is the decoding to run or wait for without the lock (call Ready again
    // after it), or the sound holds nothing to play and `error` says why.
    // A decoding just installed is handed back in `finished`, to be let go
    // of once the lock is.
    std::shared_ptr<const SoundData> Ready(FSOUND_SAMPLE* sample, int& error, std::shared_ptr<CDecodeJob>& pending,
                                           std::shared_ptr<CDecodeJob>& finished);
    // The source's rate and stated or decoded length, decoded or not; false
    // when the sample is not the bank's.
    bool Describe(FSOUND_SAMPLE* sample, int& sourceRate, int64_t& sourceFrames) const;

    // Frees every sample; what they held is handed back as by Free.
    std::shared_ptr<void> Clear();

private:
    std::shared_ptr<SampleSound> Find(const SampleSource& source);
    void ForgetExpired(const std::string& key);
    FSOUND_SAMPLE* NewSample(std::shared_ptr<SampleSound> sound);

    std::shared_ptr<CSoundMemory> m_memory;
    CDecodePool& m_pool;
    std::set<FSOUND_SAMPLE*> m_samples;
    // Sounds by identity; several entries of one key when different bytes
    // share a hash.
    std::unordered_multimap<std::string, std::weak_ptr<SampleSound>> m_sounds;
};
