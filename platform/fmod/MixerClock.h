// IMixerClock: the time the sound library stand-in's timeline runs on, in
// seconds. The mixer reads the machine's steady clock unless it is given
// another when it is made (a test that places calls on exact moments).
#pragma once

class IMixerClock {
public:
    virtual ~IMixerClock() = default;
    virtual double Seconds() = 0;
};
