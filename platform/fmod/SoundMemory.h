// CSoundMemory: the machine's sound memory as the sound library stand-in
// models it, as the Direct3D stand-in models a card's texture memory: decoded
// sound is held at 16 bits a value at the mixing rate, and no more than
// FSOUND_SOUND_MEMORY_BYTES of it in all. A load that would pass the limit is
// refused as a library out of memory refuses it (FMOD_ERR_MEMORY).
//
// Safe to use from any thread: decodings charge it as they grow.
#pragma once
#include <atomic>
#include <cstdint>

class CSoundMemory {
public:
    explicit CSoundMemory(uint64_t limit) : m_limit(limit) {}

    // False (and nothing taken) when `bytes` more would pass the limit.
    bool Reserve(uint64_t bytes);
    void Release(uint64_t bytes);

    uint64_t Held() const { return m_held.load(); }
    uint64_t Peak() const { return m_peak.load(); }
    uint64_t Limit() const { return m_limit; }
    // The peak starts again from what is held now.
    void ResetPeak() { m_peak.store(m_held.load()); }

private:
    const uint64_t m_limit;
    std::atomic<uint64_t> m_held{0};
    std::atomic<uint64_t> m_peak{0};
};
