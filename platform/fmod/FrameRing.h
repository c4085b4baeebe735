// CFrameRing: a queue of 16-bit frames (interleaved, one or two values each)
// between one writer and one reader on different threads, without a lock:
// the stream feeder writes a stream's frames at the mixing rate, the mixer
// reads them. Each side moves only its own counter.
#pragma once
#include <algorithm>  // Required for: std::min
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CFrameRing {
public:
    CFrameRing(size_t frames, int channels)
        : m_capacity(frames), m_channels(static_cast<size_t>(channels)), m_data(frames * m_channels)
    {
    }

    int Channels() const { return static_cast<int>(m_channels); }
    size_t Capacity() const { return m_capacity; }

    // Writer: frames that fit now; copies up to `frames` of them in.
    size_t Space() const { return m_capacity - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire)); }
    size_t Write(const int16_t* frames, size_t count)
    {
        const size_t written = m_written.load(std::memory_order_relaxed);
        count = std::min(count, Space());
        for (size_t i = 0; i < count; ++i) {
            const size_t at = (written + i) % m_capacity * m_channels;
            for (size_t c = 0; c < m_channels; ++c)
                m_data[at + c] = frames[i * m_channels + c];
        }
        m_written.store(written + count, std::memory_order_release);
        return count;
    }

    // Reader: frames waiting; the value of channel c of waiting frame i.
    size_t Available() const { return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed); }
    // The waiting frames that lie in one piece from the first on: their
    // values, and how many (`count`).
    const int16_t* Contiguous(size_t& count) const
    {
        const size_t read = m_read.load(std::memory_order_relaxed);
        const size_t at = read % m_capacity;
        count = std::min(Available(), m_capacity - at);
        return m_data.data() + at * m_channels;
    }
    void Consume(size_t count) { m_read.store(m_read.load(std::memory_order_relaxed) + count, std::memory_order_release); }

private:
    size_t m_capacity;
    size_t m_channels;
    std::vector<int16_t> m_data;
    std::atomic<size_t> m_written{0};
    std::atomic<size_t> m_read{0};
};
