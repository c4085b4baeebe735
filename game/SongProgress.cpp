#include "game/SongProgress.h"

#include "engine/SoundDevice.h"

const SongPart* SongProgress::CurrentPart() const
{
    return m_index >= 0 && m_index < static_cast<int>(m_parts.size()) ? &m_parts[static_cast<size_t>(m_index)]
                                                                       : nullptr;
}

SongPart* SongProgress::Current()
{
    return const_cast<SongPart*>(static_cast<const SongProgress&>(*this).CurrentPart());
}

void SongProgress::LeaveOutPartsNotLoaded()
{
    std::vector<bool> keep;
    std::vector<SongPart> kept;
    for (const SongPart& part : m_parts) {
        keep.push_back(part.sample == nullptr || part.sample->valid);
        if (keep.back())
            kept.push_back(part);
    }
    if (kept.size() == m_parts.size())
        return;
    m_parts = std::move(kept);
    m_strip.KeepImages(keep);
}

void SongProgress::Start(const ResourceHandle& device)
{
    if (m_started || m_parts.empty())
        return;
    m_index = 0;
    PlayCurrentPart(device);
    m_started = true;
}

void SongProgress::PlayCurrentPart(const ResourceHandle& device)
{
    SongPart* part = Current();
    if (part == nullptr)
        return;
    int mode = SONG_LOOP;
    if (part->loop == 0) {
        mode = SONG_ONCE;
        m_advanceRequested = true;
    }
    const int following = m_followingIndex == m_index ? m_following : -1;
    if (m_following >= 0 && following < 0)
        StopSampleChannel(device, m_following);
    m_following = -1;
    m_followingIndex = -1;
    if (part->sample == nullptr)
        return;
    // Set to follow the part before, it has sounded since that part's end.
    if (following >= 0)
        TakeSampleChannel(*part->sample, following);
    else
        PlaySample(device, *part->sample, mode, part->volume);
    // A part that plays once is followed from its start on.
    if (m_advanceRequested)
        QueueFollowing(device);
}

void SongProgress::RequestAdvance(const ResourceHandle& device)
{
    if (!m_started)
        return;
    m_advanceRequested = true;
    SongPart* part = Current();
    if (part != nullptr && part->loop != 0 && part->sample != nullptr)
        SetSampleLoopMode(*part->sample, SONG_ONCE);
    // The part that follows is set at once, so that it follows the end of
    // the pass even when the pass ends before the next step.
    QueueFollowing(device);
}

void SongProgress::QueueFollowing(const ResourceHandle& device)
{
    const SongPart* current = CurrentPart();
    if (m_halted || m_following >= 0 || current == nullptr || current->sample == nullptr)
        return;
    const long long end = GetSampleEndClock(*current->sample);
    if (end < 0)
        return;
    // After the last part the song starts again from its first.
    const int next = m_index + 1 < static_cast<int>(m_parts.size()) ? m_index + 1 : 0;
    const SongPart& part = m_parts[static_cast<size_t>(next)];
    if (part.sample == nullptr)
        return;
    m_following = PlaySampleAt(device, *part.sample, part.loop != 0 ? SONG_LOOP : SONG_ONCE, part.volume, end);
    m_followingIndex = m_following >= 0 ? next : -1;
}

int SongProgress::Step(const ResourceHandle& device)
{
    const SongPart* current = CurrentPart();
    if (!m_advanceRequested || !m_started || m_halted)
        return 0;
    if (current != nullptr && GetSampleChannelOf(current->sample) != -1) {
        QueueFollowing(device);
        return 0;
    }
    ++m_index;
    m_advanceRequested = false;
    m_strip.StartScroll();
    if (m_index < static_cast<int>(m_parts.size())) {
        PlayCurrentPart(device);
        return m_parts[static_cast<size_t>(m_index)].animup;
    }
    ++m_level;
    m_started = false;
    Start(device);
    m_strip.SlideBack(static_cast<int>(m_parts.size()));
    return 0;
}

void SongProgress::Halt(const ResourceHandle& device)
{
    m_halted = true;
    if (m_following >= 0) {
        // A part already heard plays out, as the one before it did; one
        // still waiting for its start goes.
        SongPart& part = m_parts[static_cast<size_t>(m_followingIndex)];
        if (SampleChannelBegun(m_following) && part.sample != nullptr)
            TakeSampleChannel(*part.sample, m_following);
        else
            StopSampleChannel(device, m_following);
    }
    m_following = -1;
    m_followingIndex = -1;
}
