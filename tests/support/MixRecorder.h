// An observer of a sound library mixer that keeps what it is told: where
// each sound started and ended on the output's timeline, and counts of the
// pulls, those that mixed, starved streams and calls that waited. Safe to read from
// the test's thread while the output's thread tells it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/fmod/MixObserver.h"

namespace testsupport {

class MixRecorder : public IMixObserver {
public:
    void OnMixEvent(const MixEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_recording)
            m_events.push_back(event);
    }
    void OnPull() override { ++pulls; }
    void OnMixPass() override { ++passes; }
    void OnStreamStarved() override { ++starved; }
    void OnCallWaited() override
    {
        ++waits;
        if (onWait != nullptr)
            onWait();
    }

    // Events are kept only while recording (from the start, unless set off).
    void Record(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recording = on;
        m_events.clear();
    }
    std::vector<MixEvent> TakeEvents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<MixEvent> taken;
        taken.swap(m_events);
        return taken;
    }

    std::atomic<long long> pulls{0};
    std::atomic<long long> passes{0};
    std::atomic<int> starved{0};
    std::atomic<int> waits{0};
    // Runs on the calling thread, without the library's lock, wherever a
    // call must decode, wait for a decoding or open a decoder.
    void (*onWait)() = nullptr;

private:
    std::mutex m_mutex;
    bool m_recording = true;
    std::vector<MixEvent> m_events;
};

}  // namespace testsupport
