#include "engine/CallbackTimer.h"

#include "engine/SystemTimer.h"

CCallbackTimer::CCallbackTimer() = default;

CCallbackTimer::~CCallbackTimer()
{
    // At program exit the system timer may already be gone.
    if (CSystemTimer* timer = FindSystemTimer())
        timer->RemoveListener(this);
}

void CCallbackTimer::Start(float interval, TimerCallback callback, void* user)
{
    if (interval != 0.0f)
        m_interval = interval;
    if (callback)
        m_callback = callback;
    if (user)
        m_user = user;
    m_elapsed = 0.0f;
    m_remaining = m_interval;
    m_stopped = false;
    GetSystemTimer().AddListener(this);
}

void CCallbackTimer::Stop()
{
    m_stopped = true;
}

void CCallbackTimer::Tick(float dt)
{
    m_remaining -= dt;
    m_elapsed += dt;
    if (m_remaining <= 0.0f) {
        if (m_callback)
            m_callback(m_interval, m_elapsed, m_user);
        // The overshoot is dropped: at most one call per tick.
        m_remaining = m_interval;
    }
}
