// CSystemTimer: the program's one frame clock. It measures seconds since a
// start point with the high-resolution counter (the multimedia timer when
// there is none), the time between two frames, can be paused and resumed by
// the window so that minimised or dragged time is not counted, and ticks its
// CCallbackTimer listeners whenever it measures a frame.
#pragma once
#include <cstdint>  // Required for: int64_t
#include <string>
#include <vector>

#include "platform/win32/Types.h"

class CCallbackTimer;

// The clock readings the timer uses. The default is the Win32 stand-in's
// counter and multimedia timer; tests hand in their own to control time.
struct TimerClock {
    BOOL (*queryFrequency)(LARGE_INTEGER* frequency);
    BOOL (*queryCounter)(LARGE_INTEGER* count);
    DWORD (*readMilliseconds)();
};

// Kept for the profile report; nothing in the program creates one.
struct ProfileSection {
    std::string name;  // at most 63 characters
    int totalCalls = 0;
    double durations[255] = {};
};

class CSystemTimer {
public:
    // Logs which clock it uses (one log line) and resets. A null clock means
    // the platform clock.
    explicit CSystemTimer(const TimerClock* clock = nullptr);
    virtual ~CSystemTimer();

    // Seconds since the start point.
    double GetTime() const;
    // Measures one frame and ticks the listeners.
    void Update();
    // Start point := now; last time := 0.
    void Reset();
    // Both do nothing when already in that state.
    void Pause();
    void Resume();

    float GetFrameDelta() const { return m_frameDelta; }
    double GetLastTime() const { return m_lastTime; }
    bool IsPaused() const { return m_paused; }
    static double GetDoubleClickSeconds();

    // Appends unless already listed.
    void AddListener(CCallbackTimer* timer);
    // Removes the first occurrence; nothing when absent.
    void RemoveListener(CCallbackTimer* timer);
    bool HasListener(const CCallbackTimer* timer) const;

    // Writes the profile sections to the log (nothing when there are none).
    void DumpProfile();

    // Switches to another clock (null: the platform clock) without logging,
    // asks it for a counter again and resets. For tests.
    void SetClock(const TimerClock* clock);

    double m_lastTime = 0.0;
    double m_startTime = 0.0;
    float m_frameDelta = 0.0f;
    bool m_paused = false;
    bool m_counterAvailable = false;
    int64_t m_counterFrequency = 0;
    int64_t m_startCount = 0;
    std::vector<CCallbackTimer*> m_listeners;
    std::vector<ProfileSection> m_profileSections;

private:
    void QueryCounter();

    TimerClock m_clock;
};

// The one system timer, built on the first call.
CSystemTimer& GetSystemTimer();
// The system timer when it has been built and not yet destroyed, else null;
// lets destructors that run at program exit avoid building it again.
CSystemTimer* FindSystemTimer();
