// CStreamSource: one play of a stream: its source read at the mixing rate,
// and the queue of frames kept ahead of the mixer. The stream feeder fills
// the queue on its own thread (and the play fills its start before the
// mixer sees it); the mixer only reads what is queued, never decodes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fmod/FrameRing.h"
#include "platform/fmod/MixRateReader.h"

class CSoundDecoder;

class CStreamSource {
public:
    // Takes an open decoder at its first frame; the queue holds `queueFrames`.
    CStreamSource(std::unique_ptr<CSoundDecoder> decoder, int mixRate, size_t queueFrames);

    // Decodes until at least `frames` are queued, the queue is full or the
    // source has given its last frame. Nothing once the source is let go of.
    void Fill(size_t frames);
    // True when a quarter of the queue or more is free and the source has
    // more to give: the stream feeder then tops it up.
    bool WantsFeeding() const
    {
        return !m_detached.load() && !m_queuedToEnd.load() && m_queue.Space() >= m_queue.Capacity() / 4;
    }
    // The stream feeder decodes no more of it. Waits for a decoding in hand, so that
    // once this returns nothing reads the source's bytes any more.
    void Detach();
    bool Detached() const { return m_detached.load(); }

    // The mixer's side: the queued frames, and whether the source has been
    // queued to its end (then an empty queue is the stream's end).
    CFrameRing& Queue() { return m_queue; }
    bool QueuedToEnd() const { return m_queuedToEnd.load(); }

    int Channels() const { return m_queue.Channels(); }
    int SourceRate() const { return m_sourceRate; }

private:
    std::mutex m_decoding;  // held while frames are decoded into the queue
    CMixRateReader m_reader;
    CFrameRing m_queue;
    std::vector<int16_t> m_pending;  // decoded frames that did not fit yet
    size_t m_pendingFrom = 0;        // first of them not yet queued (in frames)
    bool m_readerDone = false;
    int m_sourceRate;
    std::atomic<bool> m_queuedToEnd{false};
    std::atomic<bool> m_detached{false};
};
