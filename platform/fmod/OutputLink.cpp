/*
 * Lets one of two drivers move the mixer's timeline at a time: the device's callback (DevicePull)
 * or a clock thread (Step). The device pulls while it answers, paced against real time. When it
 * stops pulling, is lost or never answers, Step takes over from the moment of its last pull and
 * pulls in chunks at the real-time rate; the device takes back over when it pulls again. All of
 * this state sits behind m_gate, while Tell queues the resulting log lines under a separate mutex
 * for the owner to take with TakeNotices.
 */
#include "platform/fmod/OutputLink.h"

#include <algorithm>  // Required for: std::copy, std::fill, std::max
#include <cmath>      // Required for: std::floor

#include "platform/fmod/OutputBackend.h"

// A rate of zero or less falls back to 44100; `now` marks the start that the first-answer wait is
// measured from.
COutputLink::COutputLink(int rate, IMixPull* pull, double now)
    : m_rate(rate > 0 ? rate : 44100), m_started(now), m_pull(pull)
{
}

void COutputLink::DevicePull(uint64_t number, bool playing, double now, float* out, int frames)
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    // Pulls from a device that is not the adopted one, or after Detach, only get silence and never
    // move the timeline; a device reporting it is not playing is also dropped as lost.
    if (m_pull == nullptr || number != m_device || !playing) {
        if (!playing)
            LoseLocked(number, now);
        std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
        return;
    }
    m_lastDevicePull = now;
    // Coming back from the silent clock starts a count of device frames, and the device is
    // reported back only after STEADY_SECONDS of them; any change of puller restarts the pacing
    // from this pull.
    const int was = m_puller.load();
    if (was == SILENT) {
        m_returning = true;
        m_returnFrames = 0;
    }
    if (was != DEVICE) {
        m_paceFrom = now;
        m_paceFrames = 0;
    }
    m_puller = DEVICE;
    // The device may pull the mix only as far as real time since m_paceFrom allows, plus a small
    // drift and head start; a device asking faster gets silence, so the timeline never runs ahead
    // of the clock. A self-paced device skips the check.
    const double made = ((now - m_paceFrom) * (1.0 + PACE_DRIFT) + PACE_AHEAD_SECONDS) * m_rate;
    if (m_selfPaced || static_cast<double>(m_paceFrames + frames) <= made) {
        m_pull->Pull(out, frames);
        m_paceFrames += frames;
    } else {
        std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    }
    m_deviceFrames += frames;
    m_returnFrames += frames;
    const int64_t steady = static_cast<int64_t>(STEADY_SECONDS * m_rate);
    if (m_returning && m_returnFrames >= steady) {
        m_returning = false;
        m_silence = NOT_SILENT;
        m_backToTell = true;
    }
}

void COutputLink::Adopt(uint64_t number, bool silent, bool selfPaced)
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    // Frames are counted anew, so a new device must answer for STEADY_SECONDS before Step grants
    // it the longer patience.
    m_device = number;
    m_selfPaced = selfPaced;
    m_deviceFrames = 0;
    m_silentDriver = silent;
}

bool COutputLink::Owns(uint64_t number)
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    return m_pull != nullptr && number == m_device;
}

void COutputLink::DeviceLost(uint64_t number)
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    LoseLocked(number, m_lastDevicePull);
}

void COutputLink::LoseLocked(uint64_t number, double now)
{
    if (m_pull == nullptr || number != m_device)
        return;
    // Later pulls from the lost device fall to silence. If the clock already drives, only the
    // reason changes; otherwise the silent clock starts from the last device pull, or the link's
    // start if none came, so the frames since then are made up.
    m_device = 0;
    m_silentDriver = false;
    m_lostToTell = true;
    const int was = m_puller.load();
    if (was == SILENT)
        m_silence = LOST;
    else
        GoSilentLocked(was == DEVICE ? m_lastDevicePull : m_started, now, LOST);
}

void COutputLink::NoDevice()
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    m_noDevice = true;
    m_silenceTold = true;  // the keeper's own line says it
}

void COutputLink::GoSilentLocked(double from, double now, Silence why)
{
    m_silentFrom = from;
    m_silentFrames = 0;
    m_silentSince = now;
    m_silence = why;
    m_returning = false;
    m_puller = SILENT;
}

bool COutputLink::Step(double now, bool onTime, float* scratch, double& next)
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    if (m_pull == nullptr)
        return false;
    switch (m_puller.load()) {
    case NOBODY:
        // Waits for the device's first pull a while: calls made meanwhile
        // act on frame 0, and are heard whole once it answers.
        if (!m_noDevice && now - m_started < FIRST_ANSWER_SECONDS) {
            next = m_started + FIRST_ANSWER_SECONDS;
            return true;
        }
        GoSilentLocked(m_started, now, m_noDevice ? NO_DEVICE : NO_ANSWER);
        break;
    case DEVICE: {
        // A step that wakes late restarts the watch from now, so the clock's own lateness is not
        // taken for the device's silence.
        if (!onTime)
            m_watchFrom = now;
        // The start waits a while for a device that has not answered yet;
        // after a loss the clock keeps time through a new one's wait.
        const bool answered = m_deviceFrames >= static_cast<int64_t>(STEADY_SECONDS * m_rate);
        const double patience = answered || m_returning ? NO_ANSWER_SECONDS : START_WAIT_SECONDS;
        const double quiet = now - std::max(m_lastDevicePull, m_watchFrom);
        if (quiet < patience) {
            next = now + std::max(patience - quiet, 0.001);
            return true;
        }
        // The silent clock picks up at the last device pull, and a reason already set, such as
        // LOST, is kept.
        GoSilentLocked(m_lastDevicePull, now, m_silence != NOT_SILENT ? m_silence : NO_ANSWER);
        break;
    }
    default:
        break;
    }
    // Real time makes a frame every 1 / rate seconds from m_silentFrom on.
    const int64_t made = static_cast<int64_t>(std::floor((now - m_silentFrom) * m_rate));
    if (made - m_silentFrames >= SILENT_PULL_FRAMES) {
        m_pull->Pull(scratch, SILENT_PULL_FRAMES);
        m_silentFrames += SILENT_PULL_FRAMES;
        next = now;
        return true;
    }
    next = m_silentFrom + static_cast<double>(m_silentFrames + SILENT_PULL_FRAMES) / m_rate;
    return true;
}

void COutputLink::Tell(double now)
{
    // Lines are chosen under m_gate but queued only after it is let go, as Notice takes its own
    // mutex.
    const char* lines[2] = {nullptr, nullptr};
    {
        std::lock_guard<CPriorityLock> gate(m_gate);
        if (m_lostToTell) {
            m_lostToTell = false;
            m_silenceTold = true;
            lines[0] = "Sound: the audio device was lost; playing on the silent output until it is back";
        } else if (m_puller.load() == SILENT && m_silence == NO_ANSWER && !m_silenceTold &&
                   now - m_silentSince >= NOTICE_SECONDS) {
            m_silenceTold = true;
            lines[0] = "Sound: the audio device does not answer; playing on the silent output until it does";
        }
        // The return is reported only if the silence was; the first steady answer after a start
        // with no device gets its own line.
        if (m_backToTell) {
            m_backToTell = false;
            if (m_silenceTold)
                lines[1] = m_noDevice && !m_hadAnswer ? "Sound: an audio device answered; playing on it"
                                                      : "Sound: the audio device is back";
            m_silenceTold = false;
        }
        if (m_deviceFrames >= static_cast<int64_t>(STEADY_SECONDS * m_rate))
            m_hadAnswer = true;
    }
    for (const char* line : lines)
        if (line != nullptr)
            Notice(line);
}

void COutputLink::Detach()
{
    std::lock_guard<CPriorityLock> gate(m_gate);
    // After this, device pulls give silence and Step returns false, so neither touches the mixer
    // again.
    m_pull = nullptr;
    m_detached = true;
}

void COutputLink::Notice(const char* text)
{
    std::lock_guard<std::mutex> lock(m_noticeMutex);
    // Lines past NOTICES_KEPT are dropped until taken; the atomic flag lets TakeNotices return
    // without the lock when nothing waits.
    if (m_noticeCount < NOTICES_KEPT)
        m_notices[m_noticeCount++] = text;
    m_noticed = true;
}

void COutputLink::TakeNotices(std::vector<std::string>& notices)
{
    if (!m_noticed.load())
        return;
    const char* taken[NOTICES_KEPT] = {};
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_noticeMutex);
        count = m_noticeCount;
        std::copy(m_notices, m_notices + count, taken);
        m_noticeCount = 0;
        m_noticed = false;
    }
    // The texts become the engine's own outside the lock the clock takes.
    for (int i = 0; i < count; ++i)
        notices.emplace_back(taken[i]);
}
