// A private PulseAudio server for what a player hears, and its recordings.
//
// CPulseServer: a sound server of the run's own, as a desktop's is, with
// its own runtime folder (XDG_RUNTIME_DIR, mode 700, its socket in it),
// three null sinks (`rec` for the program under test, `ref` for the
// reference, `probe` for the latency probe) at 44.1 kHz float stereo, so
// that a client of that format passes through to the monitors unchanged. It
// ends with its owner, and with the owner's process should that die first
// (each process started here is in a process group of its own and is sent
// SIGKILL when the thread that started it ends). A desktop's server's
// faults, on demand: killed and started again on the same folder (its
// clients' environment finds the new one), or stopped and continued.
//
// CPulseRecorder: parec of a sink's monitor, raw float stereo at 44.1 kHz,
// read through a pipe into a file, with the wall time each block arrived
// (heard::Arrival), from which heard::FitClock places every recorded frame
// on the wall clock.
//
// CPulsePlayer: a plain client: paplay of a file (the reference), or pacat
// fed from the caller's writes (the latency probe).
//
// Wall times are seconds of the steady clock (CLOCK_MONOTONIC), as the
// benchmarks' and the end-to-end suite's.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HeardSound.h"

namespace testsupport {

double SteadySeconds();

// A helper program: started in a process group of its own, killed when the
// starting thread ends; Stop ends it by its id (SIGTERM, then SIGKILL).
class CHelperProcess {
public:
    CHelperProcess() = default;
    ~CHelperProcess() { Stop(); }
    CHelperProcess(const CHelperProcess&) = delete;
    CHelperProcess& operator=(const CHelperProcess&) = delete;

    // argv[0] is looked for on PATH. stdinFd and stdoutFd (-1: /dev/null)
    // become the program's; its errors go to errorPath (empty: /dev/null).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd, int stdoutFd,
               const std::string& errorPath);
    bool Running();
    // Waits up to `seconds` for the program to end by itself.
    bool Wait(double seconds);
    // A stopped program is continued, so that it can end.
    void Stop(double grace = 2.0);
    // Sends the signal to the program; false when it is not running.
    bool Signal(int signal);
    // Ends it at once (SIGKILL) and waits for it.
    void Kill();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

class CPulseServer {
public:
    CPulseServer() = default;
    ~CPulseServer() { Stop(); }
    CPulseServer(const CPulseServer&) = delete;
    CPulseServer& operator=(const CPulseServer&) = delete;

    // Starts the server and waits until it answers (pactl info). False with
    // the reason when a tool is missing or the server did not come up.
    bool Start(std::string& error);
    // Ends the server and removes its folder.
    void Stop();
    // The server dies (SIGKILL) as a crashed one does, its socket left
    // behind; its folder stays, and so does every client's environment. Its
    // clients lose it: recorders and players end, and are started again.
    void Kill();
    // After Kill: a new server on the same folder and socket, waited for
    // until it answers, as Start does.
    bool StartAgain(std::string& error);
    // The server stops (SIGSTOP), as one hung on a device: its clients'
    // connections stay, and nothing they ask is answered until Continue
    // (SIGCONT). False when it is not running.
    bool Freeze();
    bool Continue();
    bool Running() { return m_daemon.Running(); }
    const std::string& Folder() const { return m_folder; }
    // What a client needs to find this server: XDG_RUNTIME_DIR and
    // PULSE_SERVER (and a HOME of its own for the tools' settings).
    std::vector<std::string> ClientEnvironment() const;
    // The game's, as the cases and the benchmark start it: ClientEnvironment,
    // with SDL's pulseaudio driver playing to the `rec` sink.
    std::vector<std::string> GameEnvironment() const;
    // The process's environment with ClientEnvironment over it.
    std::vector<std::string> Environment() const;

private:
    // Starts the daemon on m_folder and waits until it answers.
    bool Launch(std::string& error);

    std::string m_folder;
    CHelperProcess m_daemon;
};

// The programs CPulseServer needs on PATH, missing ones space separated.
std::string MissingPulseTools();

class CPulseRecorder {
public:
    CPulseRecorder() = default;
    ~CPulseRecorder() { Stop(); }
    CPulseRecorder(const CPulseRecorder&) = delete;
    CPulseRecorder& operator=(const CPulseRecorder&) = delete;

    // Records `source` (e.g. "rec.monitor") into `path`.
    bool Start(const CPulseServer& server, const std::string& source, const std::string& path);
    // Waits until the first bytes have arrived (the stream is running).
    bool WaitForSound(double seconds);
    // Whether parec still records (false once something else ended it).
    bool Recording() { return m_parec.Running(); }
    void Stop();
    // Read after Stop.
    std::vector<heard::Arrival> Arrivals() const;

private:
    CHelperProcess m_parec;
    std::thread m_reader;
    int m_pipe = -1;
    int m_file = -1;
    mutable std::mutex m_mutex;
    std::vector<heard::Arrival> m_arrivals;
    std::atomic<long long> m_bytes{0};
};

class CPulsePlayer {
public:
    CPulsePlayer() = default;
    ~CPulsePlayer() { Stop(); }
    CPulsePlayer(const CPulsePlayer&) = delete;
    CPulsePlayer& operator=(const CPulsePlayer&) = delete;

    // paplay of a sound file to the sink, with the latency asked of the server.
    bool PlayFile(const CPulseServer& server, const std::string& sink, const std::string& path, int latencyMs);
    // Whether the client still plays (false once it ended, or something else ended it).
    bool Playing() { return m_client.Running(); }
    // pacat of raw float stereo at 44.1 kHz written with Write.
    bool OpenRaw(const CPulseServer& server, const std::string& sink, int latencyMs);
    // False when the pipe is closed.
    bool Write(const float* samples, size_t frames);
    // Closes the pipe: pacat plays what it has and ends.
    void EndRaw();
    bool Wait(double seconds) { return m_client.Wait(seconds); }
    void Stop();

private:
    CHelperProcess m_client;
    int m_pipe = -1;
};

// The server's own latency: what a plain client's sound takes from its
// write to the recording. pacat, asked for 20 ms, is fed silence at real
// time (from once it has connected, with a lead of 2 ms) and a click now
// and then; the clicks are found in the recording of its sink's monitor,
// placed on the wall clock by the recording's arrivals, and set against the
// wall time of their writes. What it gives is what the stream settled at
// holding when it started (a few ms, or more when the server was slow to
// take the first writes) and the server's path from there to the
// recording, which a null sink takes as soon as it is written (within the
// recording's block of 10 ms either way).
struct ServerLatency {
    std::vector<double> ms;  // one per click found
    double median = 0.0, worst = 0.0;
    std::string error;
};
ServerLatency MeasureServerLatency(const CPulseServer& server, const std::string& folder, int clicks = 12);

// The server's own account of how long a client's playback stream holds a
// frame before its sink has played it: the stream's buffer and its sink's
// latency (pactl list sink-inputs) now, in seconds, for the first stream of
// the program named `binary` (application.process.binary); negative when
// the server lists none or does not answer within `seconds`.
double StreamLatency(const CPulseServer& server, const std::string& binary, double seconds = 5.0);

// A sine at the amplitude, mono 16-bit WAV of the length: the reference's.
bool WriteSineWav(const std::string& path, double seconds, double frequency = 441.0, double amplitude = 0.25);

}  // namespace testsupport
