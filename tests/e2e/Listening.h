// What a listener hears of a private PulseAudio server
// (tests/support/PulseServer.h): the game's sink (`rec`) and the
// reference's (`ref`), each recorded from its monitor, and the reference
// itself, a plain paplay of a sine asked for 20 ms, playing on `ref`. A
// killed server ends all three; the next run of a server has its own.
#pragma once
#include <string>
#include <vector>

#include "tests/support/HeardSound.h"
#include "tests/support/PulseServer.h"

namespace e2e {

// A recording read while it goes on, or after it ended: its frames as far
// as the arrivals reach, and its wall clock (unknown: nothing arrived).
struct Recording {
    heard::Sound sound;
    heard::Clock clock;
    std::vector<heard::Arrival> arrivals;
};

class CListening {
public:
    static const int REFERENCE_LATENCY_MS = 20;

    // The recordings go to `dir` (named after `tag`), the reference's sine
    // of `referenceSeconds` beside them.
    CListening(const std::string& dir, const std::string& tag, double referenceSeconds);
    ~CListening() { Stop(); }
    CListening(const CListening&) = delete;
    CListening& operator=(const CListening&) = delete;

    // The recordings and the reference started, without waiting for a
    // sound: a new server's sink may take its time. False with the reason.
    bool Start(const testsupport::CPulseServer& server, std::string& error);
    // Waits until both recordings have had their first bytes.
    bool WaitForRecordings(double seconds);
    // Whether all three still run (false once something else ended one).
    bool Running();
    void Stop();
    Recording Game() const { return Read(m_gamePath, m_game); }
    Recording Reference() const { return Read(m_referencePath, m_reference); }
    // Whether the reference's recording got anything between the two wall times.
    bool ReferenceArrivedBetween(double from, double to) const;

private:
    static Recording Read(const std::string& path, const testsupport::CPulseRecorder& recorder);

    std::string m_gamePath, m_referencePath, m_sine;
    double m_referenceSeconds;
    testsupport::CPulseRecorder m_game, m_reference;
    testsupport::CPulsePlayer m_player;
};

}  // namespace e2e
