/*
 * Feeds one play of a stream. Fill moves decoded blocks from the mix-rate reader into a pending
 * buffer and copies them into the frame queue, keeping whatever did not fit for the next call.
 * Detach takes the same mutex, so it waits for a fill in progress to finish.
 */
#include "platform/fmod/StreamSource.h"

#include "platform/fmod/SoundDecoder.h"

CStreamSource::CStreamSource(std::unique_ptr<CSoundDecoder> decoder, int mixRate, size_t queueFrames)
    : m_reader(std::move(decoder), mixRate),
      m_queue(queueFrames, m_reader.Channels()),
      m_sourceRate(m_reader.SourceRate())
{
}

void CStreamSource::Fill(size_t frames)
{
    std::lock_guard<std::mutex> lock(m_decoding);
    const size_t width = static_cast<size_t>(m_reader.Channels());
    while (!m_detached.load() && !m_queuedToEnd.load()) {
        const size_t pendingFrames = m_pending.size() / width;
        if (m_pendingFrom < pendingFrames) {
            m_pendingFrom += m_queue.Write(m_pending.data() + m_pendingFrom * width, pendingFrames - m_pendingFrom);
            if (m_pendingFrom < pendingFrames)
                return;  // the queue is full
        }
        if (m_readerDone) {
            m_queuedToEnd.store(true);
            return;
        }
        // Capacity minus Space is the queued count: with capacity 4096 and space 1000, 3096 frames
        // are queued, so Fill(2048) stops here.
        if (m_queue.Capacity() - m_queue.Space() >= frames)
            return;
        m_pending.clear();
        m_pendingFrom = 0;
        // After a false ReadBlock, the last block is still queued on the next turn before
        // QueuedToEnd is set.
        m_readerDone = !m_reader.ReadBlock(m_pending);
    }
}

void CStreamSource::Detach()
{
    std::lock_guard<std::mutex> lock(m_decoding);
    m_detached.store(true);
}
