// CSampleBank: the sound library stand-in's samples. A sample is decoded
// whole, on a thread of its own after its load has returned (the load reads
// only enough to see that the source holds sound); its first play or an
// explicit wait then waits for the decoding.
//
// Samples loaded from the same source share one decoded sound: the same
// file (by its identity on disk, whatever name it was found under) or the
// same bytes (an archived entry handed in from memory). The decoded sound is
// held as long as one of its samples is, so two thousand loads of one file
// decode it once, hold it once, and free it with the last of them.
//
// The bank models a machine with a fixed amount of sound memory: a sample
// longer than FSOUND_SAMPLE_MAX_SECONDS is refused as a library out of
// memory refuses it (FMOD_ERR_MEMORY), by its load when the source's header
// states the length, else by the wait once the decoding reaches the limit.
//
// Every call is made with the mixer's lock held; Finish lets it go while it
// waits for a decoding.
#pragma once
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct FSOUND_SAMPLE;
struct SampleDecodeJob;

// One decoded sound, shared by every sample loaded from its source.
struct DecodedSound {
    std::vector<short> pcm;  // interleaved frames of `channels` values, once ready
    int channels = 0;
    int rate = 0;
    bool ready = false;    // decoded and playable
    bool refused = false;  // its decoding passed the longest sample there is
    bool failed = false;   // ready to play nothing: no sound came of it
    std::string key;       // its identity in the bank's table
    // A memory source's bytes (the decoding reads them), which also tell two
    // sources of one hash apart; null for a file.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    std::shared_ptr<SampleDecodeJob> job;  // while decoding
    // Its decoding; the last copy of a running one waits for it when it goes.
    std::shared_future<void> decoding;

    size_t Frames() const { return channels > 0 ? pcm.size() / static_cast<size_t>(channels) : 0; }
};

class CSampleBank {
public:
    CSampleBank() = default;
    ~CSampleBank();
    CSampleBank(const CSampleBank&) = delete;
    CSampleBank& operator=(const CSampleBank&) = delete;

    // A new sample of the source, or null with the reason in `error`
    // (FMOD_ERR_FILE_BAD, FMOD_ERR_MEMORY). The bytes of a memory source are
    // copied (once per sound).
    FSOUND_SAMPLE* Load(const char* nameOrData, unsigned int mode, int offset, int length, int& error);
    // Forgets the sample; its sound goes with the last sample holding it.
    // False when the sample is not the bank's.
    bool Free(FSOUND_SAMPLE* sample);
    bool Owns(FSOUND_SAMPLE* sample) const { return m_samples.count(sample) != 0; }
    // Waits, with the lock let go, until the sample's sound is decoded. The
    // decoded sound, or null when it holds nothing to play (`error` says
    // why); also null when the sample was freed, or the bank cleared,
    // meanwhile (`alive` false).
    std::shared_ptr<DecodedSound> Finish(FSOUND_SAMPLE* sample, std::unique_lock<std::mutex>& lock, bool& alive,
                                         int& error);
    // The sound of a sample, decoded or not (null when not the bank's).
    std::shared_ptr<DecodedSound> SoundOf(FSOUND_SAMPLE* sample) const;
    // Frees every sample (waiting for the decodings that run).
    void Clear();

    // Sounds decoded and held: for tests of the sharing.
    size_t SoundsHeld();

    // With deferred set, decodings run only when first waited for, on the
    // waiting thread. The hook runs where a call must decode or wait.
    void SetDeferredDecoding(bool deferred) { m_deferred = deferred; }
    void SetDecodeWaitHook(void (*hook)()) { m_waitHook = hook; }

private:
    std::shared_ptr<DecodedSound> Find(const std::string& key, const unsigned char* bytes, size_t size);
    std::shared_ptr<DecodedSound> Start(const char* nameOrData, unsigned int mode, int offset, int length,
                                        const std::string& key, int& error);
    void ForgetExpired(const std::string& key);

    std::set<FSOUND_SAMPLE*> m_samples;
    // Sounds by identity; several entries of one key when different bytes
    // share a hash.
    std::unordered_multimap<std::string, std::weak_ptr<DecodedSound>> m_sounds;
    bool m_deferred = false;
    void (*m_waitHook)() = nullptr;
};
