/*
 * Records the game's sink and the reference's sink from their monitors while a sine plays on the
 * reference sink, and reads both recordings back with their arrivals and a fitted clock. Start
 * must run first; the destructor calls Stop, which ends all three.
 */
#include "Listening.h"

#include <algorithm>
#include <fstream>

namespace e2e {

CListening::CListening(const std::string& dir, const std::string& tag, double referenceSeconds)
    : m_gamePath(dir + "/" + tag + "-game.raw"), m_referencePath(dir + "/" + tag + "-reference.raw"),
      m_sine(dir + "/reference.wav"), m_referenceSeconds(referenceSeconds)
{
}

bool CListening::Start(const testsupport::CPulseServer& server, std::string& error)
{
    // An existing sine file is reused as it stands, whatever its length, so only a directory's
    // first run writes one.
    if (!std::ifstream(m_sine).good() && !testsupport::WriteSineWav(m_sine, m_referenceSeconds)) {
        error = "cannot write the reference";
        return false;
    }
    // Both recorders start before the reference plays, so the sine's opening can reach a recording
    // already running.
    if (!m_game.Start(server, "rec.monitor", m_gamePath) || !m_reference.Start(server, "ref.monitor", m_referencePath)) {
        error = "the recordings did not start";
        return false;
    }
    if (!m_player.PlayFile(server, "ref", m_sine, REFERENCE_LATENCY_MS)) {
        error = "the reference did not start";
        return false;
    }
    return true;
}

bool CListening::WaitForRecordings(double seconds)
{
    return m_game.WaitForSound(seconds) && m_reference.WaitForSound(seconds);
}

bool CListening::Running()
{
    return m_game.Recording() && m_reference.Recording() && m_player.Playing();
}

void CListening::Stop()
{
    m_game.Stop();
    m_reference.Stop();
    m_player.Stop();
}

bool CListening::ReferenceArrivedBetween(double from, double to) const
{
    for (const heard::Arrival& arrival : m_reference.Arrivals())
        if (arrival.time > from && arrival.time < to)
            return true;
    return false;
}

Recording CListening::Read(const std::string& path, const testsupport::CPulseRecorder& recorder)
{
    Recording r;
    const std::vector<heard::Arrival> arrivals = recorder.Arrivals();
    std::string error;
    // With no arrivals no clock can be fitted, so an empty Recording stands for nothing heard, as
    // an unreadable file does.
    if (arrivals.empty() || !heard::ReadRaw(path, r.sound, error))
        return Recording();
    // Samples past the last arrival are cut: bytes over FRAME_BYTES give frames, two samples each;
    // for example 4000 bytes at 4 bytes a frame keep at most 2000 samples.
    r.sound.samples.resize(
        std::min(r.sound.samples.size(), static_cast<size_t>(arrivals.back().bytes / heard::FRAME_BYTES * 2)));
    r.clock = heard::FitClock(arrivals);
    r.arrivals = arrivals;
    return r;
}

}  // namespace e2e
