/*
 * Runs a private PulseAudio server for tests in a fresh temporary folder, with three null sinks
 * (rec, ref and probe), and drives pactl and pacat against it as child processes. CHelperProcess
 * forks each tool into its own process group, points its streams at given descriptors or
 * /dev/null, polls it with non-blocking waitpid, and stops it with SIGTERM, then SIGKILL once the
 * grace time runs out. CPulseServer makes the folder, launches the daemon and waits until pactl
 * lists the probe sink; its environments aim clients at the folder's socket. CPulseRecorder copies
 * a pacat recording to a file on a thread while timestamping each read, and CPulsePlayer feeds a
 * pacat playback. MeasureServerLatency pairs the two on the probe sink to time clicks.
 */
#include "tests/support/PulseServer.h"

#include <fcntl.h>      // Required for: open, O_WRONLY, O_CREAT, O_TRUNC, O_RDONLY
#include <signal.h>     // Required for: kill, SIGTERM, SIGKILL, SIGSTOP, SIGCONT, signal, SIGPIPE
#include <stdlib.h>     // Required for: mkdtemp
#include <sys/prctl.h>  // Required for: prctl, PR_SET_PDEATHSIG
#include <sys/wait.h>   // Required for: waitpid
#include <unistd.h>     // Required for: fork, execvpe, pipe, read, write, close, dup2, setpgid, access

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Processes.h"

namespace testsupport {

namespace {

// Bounds both the wait for the server to answer and the wait for the first recorded bytes; it is
// also the time limit of each pactl try during startup.
const double START_SECONDS = 10.0;
const int RECORD_LATENCY_MS = 10;  // parec's block: how soon a recorded frame arrives
const int PROBE_LATENCY_MS = 20;
// The same sample format the recorder asks pacat for and the player writes: 32-bit float, 44100
// Hz, stereo.
const char* const SINK_FORMAT = "format=float32le rate=44100 channels=2";

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched; with "/a:/b", /a/pactl is tried and then
    // /b/pactl.
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool WriteAll(int fd, const void* data, size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t wrote = write(fd, p, bytes);
        // An interrupted write is retried; any other error or a zero-byte write gives false. A
        // partial write moves on: 10 bytes with 4 written loops again for the other 6.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        p += wrote;
        bytes -= static_cast<size_t>(wrote);
    }
    return true;
}

// pactl with `words` against the server the environment names, its output
// to `file` and back in `text` (what it wrote, if it was not done within
// the time). True when it ran and ended within `seconds`.
bool PactlText(const std::vector<std::string>& environment, const std::vector<std::string>& words,
               const std::string& file, double seconds, std::string& text)
{
    // Truncated on each call, so text holds only this run's output.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), words.begin(), words.end());
    CHelperProcess pactl;
    // No stdin, stdout to the file, and stderr discarded because the error path is empty.
    const bool started = pactl.Start(argv, environment, -1, fd, "");
    // The child works on its own duplicate of the descriptor, so the parent's copy can be closed
    // right away.
    close(fd);
    // The file is read even after a timeout, so whatever pactl managed to write still comes back
    // in text.
    const bool ended = started && pactl.Wait(seconds);
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return ended;
}

}  // namespace

double SteadySeconds()
{
    using Clock = std::chrono::steady_clock;
    // Only differences between these values carry meaning; the epoch of the steady clock is
    // arbitrary.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// ---- CHelperProcess

bool CHelperProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd,
                           int stdoutFd, const std::string& errorPath)
{
    // One object tracks one child, so any earlier child is stopped first.
    Stop();
    std::vector<std::string> args = argv, envs = env;
    // Copies are taken because ArgumentPointers needs mutable strings; the pointers are all built
    // before the fork.
    std::vector<char*> argp = ArgumentPointers(args), envp = ArgumentPointers(envs);
    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was set up.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setpgid(0, 0);
        // The child is killed if the parent dies; the getppid check covers a parent that was
        // already gone before this call.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        // /dev/null stands in for any stream that has no descriptor or path.
        const int null = open("/dev/null", O_RDWR);
        dup2(stdinFd >= 0 ? stdinFd : null, STDIN_FILENO);
        dup2(stdoutFd >= 0 ? stdoutFd : null, STDOUT_FILENO);
        // If the error file cannot be opened, stderr falls back to /dev/null.
        const int errors = errorPath.empty() ? null : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors >= 0 ? errors : null, STDERR_FILENO);
        // Drops every inherited descriptor, such as the write ends of other helpers' pipes, so
        // that a reader waiting for end of file is not held open by this child.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // The parent may ignore SIGPIPE, as MeasureServerLatency does, and an ignored signal stays
        // ignored across exec.
        signal(SIGPIPE, SIG_DFL);
        execvpe(argp[0], argp.data(), envp.data());
        // Exit code 127 tells a failed exec apart from the program's own codes.
        _exit(127);
    }
    // The parent makes the same setpgid call as the child, so the group exists whichever of them
    // runs first.
    setpgid(pid, pid);
    m_pid = pid;
    return true;
}

bool CHelperProcess::Running()
{
    if (m_pid <= 0)
        return false;
    // Reaps the child once it has ended and clears the pid, so no later signal can reach a reused
    // pid. The exit status is not kept.
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool CHelperProcess::Wait(double seconds)
{
    const double end = SteadySeconds() + seconds;
    while (Running()) {
        if (SteadySeconds() > end)
            return false;
        // Polls every 5 ms; when no child is running, the loop never runs and the result is true.
        SleepSeconds(0.005);
    }
    return true;
}

void CHelperProcess::Stop(double grace)
{
    if (!Running())
        return;
    kill(m_pid, SIGTERM);
    // SIGCONT lets a frozen process wake up and act on the SIGTERM.
    kill(m_pid, SIGCONT);
    if (!Wait(grace))
        Kill();
    m_pid = -1;
}

bool CHelperProcess::Signal(int signal)
{
    return Running() && kill(m_pid, signal) == 0;
}

void CHelperProcess::Kill()
{
    if (!Running())
        return;
    kill(m_pid, SIGKILL);
    // Blocks until the killed child is reaped, retrying when interrupted.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

// ---- CPulseServer

std::string MissingPulseTools()
{
    std::string missing;
    // With only pactl and paplay absent, the result is "pactl paplay".
    for (const char* tool : {"pulseaudio", "pactl", "parec", "pacat", "paplay"})
        if (!OnPath(tool))
            missing += (missing.empty() ? "" : " ") + std::string(tool);
    return missing;
}

bool CPulseServer::Start(std::string& error)
{
    Stop();
    const std::string missing = MissingPulseTools();
    if (!missing.empty()) {
        error = "missing: " + missing;
        return false;
    }
    // mkdtemp replaces the XXXXXX in place. The folder holds the socket, the logs and the home
    // folder.
    char pattern[] = "/tmp/plindor-pulse-XXXXXX";  // mkdtemp makes it mode 700
    if (mkdtemp(pattern) == nullptr) {
        error = "no folder for the sound server";
        return false;
    }
    m_folder = pattern;
    std::filesystem::create_directories(m_folder + "/home");
    return Launch(error);
}

bool CPulseServer::StartAgain(std::string& error)
{
    // StartAgain keeps the folder, so the socket path and the client environments stay the same
    // after Kill.
    if (m_folder.empty()) {
        error = "the sound server was never started";
        return false;
    }
    if (m_daemon.Running()) {
        error = "the sound server still runs";
        return false;
    }
    return Launch(error);
}

bool CPulseServer::Launch(std::string& error)
{
    // Only this run's own processes reach the socket, in a folder of mode
    // 700: no cookie is needed. Running as root it warns and goes on.
    const std::vector<std::string> argv = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
        "-L", "module-native-protocol-unix auth-anonymous=1",
        "-L", std::string("module-null-sink sink_name=rec ") + SINK_FORMAT,
        "-L", std::string("module-null-sink sink_name=ref ") + SINK_FORMAT,
        "-L", std::string("module-null-sink sink_name=probe ") + SINK_FORMAT};
    // Stdout is discarded and stderr goes to the log, which becomes part of the error message if
    // the server never answers.
    if (!m_daemon.Start(argv, Environment(), -1, -1, m_folder + "/pulseaudio.log")) {
        error = "the sound server did not start";
        return false;
    }
    // Up once it answers and lists its sinks.
    const double end = SteadySeconds() + START_SECONDS;
    // Gives up early if the daemon exits.
    while (SteadySeconds() < end && m_daemon.Running()) {
        std::string text;
        PactlText(Environment(), {"list", "short", "sinks"}, m_folder + "/sinks.txt", START_SECONDS, text);
        // The probe sink showing up in the sink list is taken as readiness.
        if (text.find("probe") != std::string::npos)
            return true;
        SleepSeconds(0.05);
    }
    // The log is read before Stop, because Stop deletes the folder.
    std::ifstream log(m_folder + "/pulseaudio.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    error = "the sound server did not answer: " + text;
    Stop();
    return false;
}

void CPulseServer::Kill()
{
    m_daemon.Kill();
}

bool CPulseServer::Freeze()
{
    return m_daemon.Signal(SIGSTOP);
}

bool CPulseServer::Continue()
{
    return m_daemon.Signal(SIGCONT);
}

void CPulseServer::Stop()
{
    m_daemon.Stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

std::vector<std::string> CPulseServer::ClientEnvironment() const
{
    // The socket lives at <folder>/pulse/native. The client config points at /dev/null so no
    // outside client settings apply.
    return {"XDG_RUNTIME_DIR=" + m_folder, "PULSE_SERVER=unix:" + m_folder + "/pulse/native",
            "PULSE_CLIENTCONFIG=/dev/null"};
}

std::vector<std::string> CPulseServer::GameEnvironment() const
{
    std::vector<std::string> environment = ClientEnvironment();
    // The game plays into the rec sink; SDL is told to use its PulseAudio driver.
    environment.push_back("PULSE_SINK=rec");
    environment.push_back("SDL_AUDIODRIVER=pulseaudio");
    return environment;
}

std::vector<std::string> CPulseServer::Environment() const
{
    std::vector<std::string> changes = ClientEnvironment();
    changes.push_back("HOME=" + m_folder + "/home");
    changes.push_back("XDG_CONFIG_HOME=" + m_folder + "/home");
    // These entries replace same-named variables in this process's environment, and the rest is
    // inherited.
    return EnvironmentWith(changes);
}

// ---- CPulseRecorder

bool CPulseRecorder::Start(const CPulseServer& server, const std::string& source, const std::string& path)
{
    Stop();
    int fds[2];
    // If the pipe fails, the file stays open until Stop closes it.
    m_file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (m_file < 0 || pipe(fds) != 0)
        return false;
    // parec under its other name (pacat --record): programs that end every
    // parec on the machine by name leave this one be.
    const bool started = m_parec.Start({"pacat", "--record", "--raw", "--format=float32le", "--rate=44100", "--channels=2",
                                        "--latency-msec=" + std::to_string(RECORD_LATENCY_MS), "-d", source},
                                       server.Environment(), -1, fds[1], path + ".log");
    // The parent drops its write end so the reader gets end of file once pacat exits.
    close(fds[1]);
    m_pipe = fds[0];
    if (!started)
        return false;
    // Counters are reset before the reader thread exists, so it never races this reset.
    m_bytes.store(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.clear();
    }
    // Each read of up to 64 KiB records its steady time together with the running byte total, then
    // appends the bytes to the file. Two reads of 3528 bytes give (t1, 3528) and (t2, 7056).
    m_reader = std::thread([this] {
        std::vector<char> block(1 << 16);
        long long total = 0;
        for (;;) {
            const ssize_t got = read(m_pipe, block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const double now = SteadySeconds();
            total += got;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_arrivals.push_back({now, total});
            }
            // Published after the arrival is stored, so once WaitForSound sees bytes, Arrivals
            // already holds them.
            m_bytes.store(total);
            if (!WriteAll(m_file, block.data(), static_cast<size_t>(got)))
                break;
        }
    });
    return true;
}

bool CPulseRecorder::WaitForSound(double seconds)
{
    const double end = SteadySeconds() + seconds;
    // Fails early if pacat has ended without delivering anything.
    while (m_bytes.load() == 0) {
        if (SteadySeconds() > end || !m_parec.Running())
            return false;
        SleepSeconds(0.002);
    }
    return true;
}

void CPulseRecorder::Stop()
{
    // Ending pacat closes the pipe's last writer, so the reader reads zero and leaves before the
    // join.
    m_parec.Stop();
    if (m_reader.joinable())
        m_reader.join();  // parec gone, the pipe ends
    if (m_pipe >= 0)
        close(m_pipe);
    if (m_file >= 0)
        close(m_file);
    m_pipe = m_file = -1;
}

std::vector<heard::Arrival> CPulseRecorder::Arrivals() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
}

// ---- CPulsePlayer

bool CPulsePlayer::PlayFile(const CPulseServer& server, const std::string& sink, const std::string& path,
                            int latencyMs)
{
    // Ends any earlier client and raw pipe first.
    Stop();
    // paplay under its other name (pacat --playback of a file), which
    // programs that end every paplay on the machine by name leave be.
    return m_client.Start({"pacat", "--playback", "--file-format", "--latency-msec=" + std::to_string(latencyMs),
                           "-d", sink, path},
                          server.Environment(), -1, -1, path + ".log");
}

bool CPulsePlayer::OpenRaw(const CPulseServer& server, const std::string& sink, int latencyMs)
{
    Stop();
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // pacat reads its stdin from the pipe's read end, and the parent keeps the write end.
    const bool started =
        m_client.Start({"pacat", "--playback", "--raw", "--format=float32le", "--rate=44100", "--channels=2",
                        "--latency-msec=" + std::to_string(latencyMs), "-d", sink},
                       server.Environment(), fds[0], -1, "");
    close(fds[0]);
    m_pipe = fds[1];
    return started;
}

bool CPulsePlayer::Write(const float* samples, size_t frames)
{
    // frames counts stereo frames, each FRAME_BYTES long.
    return m_pipe >= 0 && WriteAll(m_pipe, samples, frames * heard::FRAME_BYTES);
}

void CPulsePlayer::EndRaw()
{
    // Closing the write end gives pacat end of input, so it can finish playing and exit.
    if (m_pipe >= 0)
        close(m_pipe);
    m_pipe = -1;
}

void CPulsePlayer::Stop()
{
    EndRaw();
    m_client.Stop();
}

// ---- The server's own latency

ServerLatency MeasureServerLatency(const CPulseServer& server, const std::string& folder, int clicks)
{
    ServerLatency out;
    const double CONNECT_SECONDS = 0.3;
    const double LEAD_SECONDS = 0.002;  // written ahead of real time
    const double FIRST_SECONDS = 0.5;   // the stream settles
    const double SPACING_SECONDS = 0.2;
    const float CLICK_LEVEL = 0.8f;
    // A write to a pacat that has ended then fails instead of killing the test. The setting stays
    // in force for the whole process.
    signal(SIGPIPE, SIG_IGN);  // a pacat that ended is told by the write
    CPulseRecorder recorder;
    const std::string path = folder + "/probe.raw";
    // Records the probe sink's monitor, so the recorder hears what the player writes.
    if (!recorder.Start(server, "probe.monitor", path) || !recorder.WaitForSound(START_SECONDS)) {
        out.error = "the probe's recording did not start";
        return out;
    }
    CPulsePlayer client;
    if (!client.OpenRaw(server, "probe", PROBE_LATENCY_MS)) {
        out.error = "pacat did not start";
        return out;
    }
    // Written at real time with a short lead, from once pacat has
    // connected: the stream starts when its 20 ms have come and holds that
    // much from then on, as a plain client's does.
    SleepSeconds(CONNECT_SECONDS);
    std::vector<double> writes;
    std::vector<float> block;
    const double t0 = SteadySeconds();
    // The run length in seconds: with five clicks it is 0.5 + 1.0 + 0.2 = 1.7.
    const double end = FIRST_SECONDS + SPACING_SECONDS * clicks + 0.2;
    long long written = 0;
    for (double now = t0; now - t0 < end; now = SteadySeconds()) {
        // Frames due so far at the sample rate, 2 ms ahead. At 0.1 s elapsed and 44100 Hz this
        // gives 4498, and the block holds the frames since the last write, two floats each.
        const long long due = static_cast<long long>((now - t0 + LEAD_SECONDS) * heard::RATE);
        if (due > written) {
            block.assign(static_cast<size_t>(2 * (due - written)), 0.0f);
            const double next = FIRST_SECONDS + SPACING_SECONDS * static_cast<double>(writes.size());
            // Click k is due at 0.5 + 0.2k seconds. The block's first frame is set to 0.8 in both
            // channels, and the time is noted just before the write.
            if (static_cast<int>(writes.size()) < clicks && now - t0 >= next) {
                block[0] = block[1] = CLICK_LEVEL;
                writes.push_back(SteadySeconds());
            }
            if (!client.Write(block.data(), block.size() / 2))
                break;
            written = due;
        }
        SleepSeconds(0.001);
    }
    client.EndRaw();
    client.Wait(2.0);
    // Leaves time for the last audio to reach the recorder before it stops.
    SleepSeconds(0.1);
    recorder.Stop();
    heard::Sound sound;
    if (!heard::ReadRaw(path, sound, out.error))
        return out;
    // Fitted from the read timestamps, the clock turns a recorded frame index into steady time
    // through WallOf.
    const heard::Clock clock = heard::FitClock(recorder.Arrivals());
    size_t k = 0;
    for (long long f = 0; f < sound.Frames() && k < writes.size(); ++f) {
        // A click is found where the left channel reaches half the click level, 0.4.
        if (std::fabs(sound.samples[static_cast<size_t>(2 * f)]) < CLICK_LEVEL / 2)
            continue;
        out.ms.push_back((clock.WallOf(static_cast<double>(f)) - writes[k]) * 1000.0);
        ++k;
        // Skips half the click spacing, 4410 frames at 44100 Hz, so the same click is not matched
        // twice.
        f += static_cast<long long>(SPACING_SECONDS / 2 * heard::RATE);
    }
    if (out.ms.empty()) {
        out.error = "no click of the probe was heard";
        return out;
    }
    std::vector<double> sorted = out.ms;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this takes the upper middle value: four values give sorted[2].
    out.median = sorted[sorted.size() / 2];
    out.worst = sorted.back();
    return out;
}

double StreamLatency(const CPulseServer& server, const std::string& binary, double seconds)
{
    std::string text;
    // -1 when pactl fails or overruns the time.
    if (!PactlText(server.Environment(), {"list", "sink-inputs"}, server.Folder() + "/sink-inputs.txt", seconds, text))
        return -1.0;
    // One block a stream, each from its "Sink Input #" heading.
    const std::string heading = "Sink Input #";
    for (size_t at = text.find(heading); at != std::string::npos;) {
        const size_t next = text.find(heading, at + heading.size());
        const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        // Only the first stream whose process binary matches is used.
        if (block.find("application.process.binary = \"" + binary + "\"") == std::string::npos)
            continue;
        double total = 0.0;
        for (const char* name : {"Buffer Latency: ", "Sink Latency: "}) {
            const size_t field = block.find(name);
            if (field == std::string::npos)
                return -1.0;
            // The microsecond figure divided by a million gives seconds: 20000 becomes 0.02. If
            // either field is missing, the result is -1.
            total += std::atof(block.c_str() + field + std::strlen(name)) / 1e6;  // microseconds
        }
        return total;
    }
    return -1.0;
}

bool WriteSineWav(const std::string& path, double seconds, double frequency, double amplitude)
{
    std::ofstream out(path, std::ios::binary);
    // Fractional frames are dropped.
    const uint32_t frames = static_cast<uint32_t>(seconds * heard::RATE);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size is 36 plus the data bytes, with two bytes per mono frame: one second at 44100
    // Hz gives 88200 data bytes and 88236 here.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    // The fmt chunk: PCM, one channel, the rate, a byte rate of twice the rate, a block align of 2
    // and 16 bits per sample.
    u16(1);
    u16(1);
    u32(heard::RATE);
    u32(heard::RATE * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    // Samples are written in blocks of one second.
    std::vector<int16_t> samples(static_cast<size_t>(heard::RATE));
    const double step = 2.0 * M_PI * frequency / heard::RATE;
    for (uint32_t f = 0; f < frames;) {
        const uint32_t n = std::min<uint32_t>(frames - f, static_cast<uint32_t>(samples.size()));
        for (uint32_t i = 0; i < n; ++i)
            samples[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(step * (f + i) + 0.3)));
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(n * 2));
        f += n;
    }
    out.close();
    // True only if no write or the close failed.
    return !out.fail();
}

}  // namespace testsupport
