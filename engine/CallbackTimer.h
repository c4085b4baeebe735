// CCallbackTimer: a periodic timer ticked by the system timer. Each time its
// interval has run out it calls its callback once (interval, seconds since
// Start, user pointer); the overshoot is dropped.
#pragma once

typedef void (*TimerCallback)(float interval, float elapsed, void* user);

class CCallbackTimer {
public:
    CCallbackTimer();
    // Takes the timer off the system timer's list.
    virtual ~CCallbackTimer();

    // An interval of 0, a null callback or a null user pointer keeps the
    // previous one. Clears elapsed time, arms the interval and lists the timer
    // with the system timer.
    void Start(float interval, TimerCallback callback, void* user);
    // The system timer takes the timer off its list at its next update.
    void Stop();
    // Called by the system timer with the frame time.
    void Tick(float dt);

    bool IsStopped() const { return m_stopped; }
    float GetInterval() const { return m_interval; }
    float GetElapsed() const { return m_elapsed; }
    float GetRemaining() const { return m_remaining; }

    bool m_stopped = false;
    float m_interval = -1.0f;
    float m_elapsed = 0.0f;
    float m_remaining = 0.0f;
    TimerCallback m_callback = nullptr;
    void* m_user = nullptr;
};
