/*
 * Names the calling thread, and moves it to round-robin real-time scheduling capped at the
 * system's highest round-robin priority.
 */
#include "platform/fmod/ThreadPriority.h"

#include <pthread.h>  // Required for: pthread_setname_np
#include <sched.h>    // Required for: sched_getscheduler, sched_setscheduler

#include <algorithm>  // Required for: std::min

void NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

bool TakeRealTimePriority(int priority)
{
    // The reset-on-fork bit is masked off, so a thread already on FIFO or round-robin keeps its
    // policy and counts as real-time.
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR)
        return true;
    sched_param param = {};
    param.sched_priority = std::min(priority, sched_get_priority_max(SCHED_RR));
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}
