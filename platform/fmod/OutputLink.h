// COutputLink: who pulls the mix for the system's audio output (CSdlOutput)
// now, of those that may: SDL's callback of the device the output has, or
// the silent clock (CSilentClock) while it has none or its device does not
// answer. The frames pulled are the mixer's one timeline whoever pulls them:
// a device takes the timeline up where the silent clock leaves it, and the
// silent clock where a device leaves it, from the moment the device last
// pulled, so that the song's parts still follow one another on the sample
// and time goes on through the silence.
//
// Every pull passes the link's gate, a priority lock, together with every
// change of who pulls, so that no frame of the timeline is pulled twice or
// skipped and nothing pulls once the output has let go (Detach). Lock order:
// the gate, then the mixer's lock inside the pull; the engine's thread takes
// the gate only to detach, without the mixer's lock.
//
// From its start until its device first pulls, nobody pulls: calls act on
// frame 0, so that a sound played while the device opens is heard whole once
// it has. When no device answers within FIRST_ANSWER_SECONDS, or the keeper
// says none opens, the silent clock takes the timeline from the start on. A
// device that SDL no longer plays is lost; one that has not pulled for
// NO_ANSWER_SECONDS while the clock itself ran on time does not answer (a
// stopped or hung sound server). In either case the silent clock goes on
// from its last pull; a later pull of the output's device takes the mix back.
//
// A device that has just opened pulls a few times and may then wait, up to
// seconds, while the server's sink wakes (a sink resuming from idle, or one
// that was rendering long blocks for nobody): it answers once it has pulled
// STEADY_SECONDS of frames. Until then, at the start, the timeline waits for
// it as it did for its opening, for at most START_WAIT_SECONDS (longer than
// such a sink's wait; a server stopped meanwhile is then a device that does
// not answer, and the silent clock goes on from the device's last pull);
// after a loss, the silent clock keeps time through the wait.
//
// A device of a server or a card is handed no more of the mix than real
// time makes from when it took the timeline (its first pull, or its taking
// it back from the silent clock), PACE_AHEAD_SECONDS more for what it holds
// ahead, and PACE_DRIFT of it for a card's clock that runs fast; beyond that
// it is handed silence. A server that was stopped asks, once it goes on,
// for all the time it missed at once (a null sink renders it in one go),
// and the music would otherwise run that far ahead of the game.
//
// The log hears of it in a line each time: the device lost; a device that
// has not answered for NOTICE_SECONDS (shorter silences go unsaid); no device
// at the first try (the keeper's line); and, after any of these, the device
// back once it answers again.
//
// The link is shared (std::shared_ptr) by the output, the silent clock, the
// device keeper and each device record SDL calls back with, and lives as long
// as the last of them. What the output has to say for the log is queued here
// by the clock and the keeper as the stand-in's own texts, never on a
// callback, and taken by the engine's side (TakeNotices).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fmod/PriorityLock.h"

class IMixPull;

class COutputLink {
public:
    static constexpr double FIRST_ANSWER_SECONDS = 0.5;
    static constexpr double NO_ANSWER_SECONDS = 0.3;
    static constexpr double STEADY_SECONDS = 0.5;
    static constexpr double START_WAIT_SECONDS = 2.5;
    static constexpr double NOTICE_SECONDS = 1.0;
    // The silent clock's pulls: short enough that a second of them is
    // within about 1 % of the frames real time makes.
    static const int SILENT_PULL_FRAMES = 512;
    static constexpr double PACE_AHEAD_SECONDS = 0.05;
    static constexpr double PACE_DRIFT = 0.002;

    // Pulls from `pull` at `rate` from now (the steady clock's seconds).
    COutputLink(int rate, IMixPull* pull, double now);
    COutputLink(const COutputLink&) = delete;
    COutputLink& operator=(const COutputLink&) = delete;

    int Rate() const { return m_rate; }

    // ---- SDL's callback (a device's audio thread): allocates, logs and
    // waits for nothing but the gate.
    // Device `number` asks for `frames` at `now`; `playing`: SDL still plays
    // it. Pulls them into `out` when it is the output's device, taking the
    // mix over from the silent clock; silence otherwise. A device that SDL no
    // longer plays is lost.
    void DevicePull(uint64_t number, bool playing, double now, float* out, int frames);

    // ---- the device keeper
    // Device `number` is the output's from now on (its pulls take the mix
    // over); `silent`: SDL's own silent driver, which plays nothing;
    // `selfPaced`: one of SDL's own drivers that keep time by its timers
    // (the silent one, the one that writes to a file), not a server's or a
    // card's, which is handed whatever it asks for.
    void Adopt(uint64_t number, bool silent, bool selfPaced);
    // Whether device `number` is still the output's (false once it was
    // lost, or the output let go).
    bool Owns(uint64_t number);
    // The device keeper saw it lost itself (SDL says it is stopped).
    void DeviceLost(uint64_t number);
    // The first try found no device (the keeper says so): the silent clock
    // need not wait for one.
    void NoDevice();

    // ---- the silent clock
    // One step at `now`, `onTime`: the clock has woken when it meant to
    // (a machine that held every thread up is no device's fault). Takes the
    // mix over when it is due, then pulls one pull's frames into `scratch`
    // (2 x SILENT_PULL_FRAMES values) when real time has made them due.
    // `next`: when to step again (now, for another pull at once). False
    // once the output has let go.
    bool Step(double now, bool onTime, float* scratch, double& next);
    // Turns what happened up to `now` into the log's lines.
    void Tell(double now);

    // ---- the engine's side
    // Nothing pulls once this returns (a pull under way is waited for).
    void Detach();
    bool Detached() const { return m_detached.load(); }
    // True while a device pulls the mix (SDL's silent driver included).
    bool OnDevice() const { return m_puller.load() == DEVICE; }
    bool OnSilentDriver() const { return m_silentDriver.load(); }
    // `text` lives as long as the program (a line of the stand-in's own):
    // the clock and the keeper queue it without taking memory. Beyond
    // NOTICES_KEPT lines not yet taken, later ones go unsaid.
    void Notice(const char* text);
    void TakeNotices(std::vector<std::string>& notices);
    static const int NOTICES_KEPT = 16;

private:
    enum Puller { NOBODY, SILENT, DEVICE };
    // Why the silent clock pulls.
    enum Silence { NOT_SILENT, LOST, NO_ANSWER, NO_DEVICE };

    // Under the gate: the silent clock goes on from `from`, for `why`.
    void GoSilentLocked(double from, double now, Silence why);
    // Under the gate: device `number`, if it is the output's, is lost.
    void LoseLocked(uint64_t number, double now);

    const int m_rate;
    const double m_started;
    CPriorityLock m_gate;
    // Under the gate.
    IMixPull* m_pull;
    uint64_t m_device = 0;       // the output's device (0: none)
    int64_t m_deviceFrames = 0;  // what it has pulled
    int64_t m_returnFrames = 0;  // what it has pulled since it took the mix back from the silent clock
    bool m_returning = false;    // it took the mix back: it is back once it answers
    double m_lastDevicePull = 0.0;
    bool m_selfPaced = false;    // the device keeps SDL's time, not a server's
    double m_paceFrom = 0.0;     // the device took the timeline then
    int64_t m_paceFrames = 0;    // and has been handed this much of the mix since
    double m_watchFrom = 0.0;    // the device's silence counts from here (the clock's own late wakes restart it)
    double m_silentFrom = 0.0;   // where on the wall clock the silent clock's frames begin
    int64_t m_silentFrames = 0;  // frames it has pulled since
    Silence m_silence = NOT_SILENT;
    double m_silentSince = 0.0;  // when it took over
    bool m_noDevice = false;     // the keeper found none at its first try
    // What the log is to hear, told by the clock.
    bool m_lostToTell = false;
    bool m_backToTell = false;
    bool m_silenceTold = false;  // the log heard the sound went silent, and not yet that it is back
    bool m_hadAnswer = false;    // a device has answered (the keeper found one after all)
    // Read anywhere.
    std::atomic<int> m_puller{NOBODY};
    std::atomic<bool> m_detached{false};
    std::atomic<bool> m_silentDriver{false};
    std::mutex m_noticeMutex;
    const char* m_notices[NOTICES_KEPT] = {};
    int m_noticeCount = 0;
    std::atomic<bool> m_noticed{false};
};
