#include "platform/fmod/MixerTimeline.h"

#include <algorithm>  // Required for: std::min, std::max

#include "platform/fmod/SteadyClock.h"

namespace {

// How many pulls' worth of frames a moment may run ahead of the last pull:
// enough for a device that takes two pulls at a time.
const int64_t REACH_PULLS = 4;

}  // namespace

void CMixerTimeline::Start(int rate, bool realTime)
{
    m_rate = rate > 0 ? rate : 44100;
    m_realTime = realTime;
    m_reach = 0;
    m_lastFrames = 0;
    m_mixed = 0;
    m_pulls = 0;
    m_pulledAt = 0.0;
    m_pulled = false;
    m_lastMoment = 0;
}

int64_t CMixerTimeline::Moment()
{
    int64_t moment = m_mixed;
    if (m_realTime && m_pulled) {
        const double since = std::max(0.0, SteadySeconds() - m_pulledAt);
        moment += std::min(static_cast<int64_t>(since * m_rate), m_reach);
    }
    m_lastMoment = std::max(m_lastMoment, moment);
    return m_lastMoment;
}

void CMixerTimeline::BeginPull()
{
    m_pulledAt = SteadySeconds();
    m_pulled = true;
}

uint64_t CMixerTimeline::ChangePulls() const
{
    if (!m_realTime || m_lastFrames <= 0)
        return 0;
    return static_cast<uint64_t>((CHANGE_FRAMES + m_lastFrames - 1) / m_lastFrames);
}

void CMixerTimeline::EndPull(int frames)
{
    m_lastFrames = std::max(frames, 1);
    m_reach = REACH_PULLS * m_lastFrames;
    m_mixed += frames;
    ++m_pulls;
}
