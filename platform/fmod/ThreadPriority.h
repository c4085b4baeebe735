// The sound stand-in's threads that keep time (a device's callback, the
// silent clock) or feed what the mix reads (the stream feeder) ask for a
// real-time priority where the system gives the process the right itself
// (root, or a real-time limit for the user); refused, the thread stays as it
// was. SDL asks a desktop's RealtimeKit for its audio thread as well.
#pragma once

// The priorities taken: below a sound server's own (PulseAudio takes 5),
// above every thread of ordinary priority; the feeder below the clocks.
const int SOUND_CLOCK_PRIORITY = 4;
const int SOUND_FEEDER_PRIORITY = 2;

// The calling thread is called `name` (at most 15 characters) where the
// system's tools show threads, as SDL names its own ("SDLAudio...").
void NameThisThread(const char* name);

// The calling thread runs round-robin at `priority` (at most the system's
// highest) from now on, unless it runs at a real-time priority already; its
// children start without it. A call that never waits. True when it runs at
// a real-time priority on return.
bool TakeRealTimePriority(int priority);
