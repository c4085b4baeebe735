// The tempo benchmark: does the timer line keep the song's tempo, as the
// player hears it? It records what the real game plays and measures the
// erase sounds against the half-beats of the music in the recording.
//
// Each level runs in a process of its own (this program started again with
// --run): the real game in direct play (WinMain with "1024F -Base\X.xml") on
// the offscreen GL driver, its sound on the system device, which an OpenAL
// Soft configuration (ALSOFT_CONF, written here) makes the wave writer: the
// mix goes to a WAV file at real time, sample for sample. The main loop runs
// on the real clock; the bench only watches it (the step hook below reads
// the game's state and sets the keys), the sound library's calls pass
// through a tap that notes when each sound started (bench/tempo/SoundTap.h),
// and a thread notes when the recording grows, which gives the writer's
// clock. The run's folder keeps the recording, what the game did when
// (session.txt), the configuration and the game's log.
//
// The scripted player switches god mode on with the hidden key, so that
// every new piece is one colour and lands as a 2 x 2 block by itself, and
// stacks three such pieces in a pair of columns just before the line comes
// round: the line marks their 12 squares and erases them together when it
// enters the column after the pair, which plays a bonus erase sound and lets
// the song move on to its next part. Each erase moves the stack one column
// on (from the pair 10-11, whose erase comes on entering column 12, round to
// 14-15, erased on the wrap into column 0, and on from 0-1), so that the
// erases come on entering every column the line can erase in: all but
// column 1, whose squares the line always marks as it enters it (a block's
// left column is column 0). The pieces made before the key are put aside,
// in one layer across the columns 0 to 9, and the stacks stand on them;
// a pair whose two columns stand at different heights is passed over. Then
// the recording is analysed (bench/tempo/TempoAnalysis.h).
//
// The sound library is a mixer of the bench's own making, whose observer
// tells the device's underruns and the stand-in's lead; OpenAL Soft's own log
// (written to the run's folder) tells the period the device mixes.
//
// Usage: bench_tempo [--seconds S] [--period FRAMES|none]... [--busy] [--keep] [--detail] [LEVEL...]
//            both levels (or those named: Ninja, Robot), S seconds of play
//            each (default 120), the wave writer mixing FRAMES at a time
//            (default 1024, OpenAL Soft's own default; none: the
//            configuration sets no period, so the stand-in asks for its
//            own), each period given in turn; --busy plays each again with
//            every core kept busy by a spinning process per core the bench
//            starts and ends; --keep keeps each run's folder (recording,
//            session, configuration, logs) and prints where; the runs are
//            set side by side at the end
//        bench_tempo --analyse FOLDER [--detail]
//            the analysis of a kept run again
//        bench_tempo --self-test
//            the analysis of a recording made here with known offsets
//        bench_tempo --run LEVEL SECONDS PERIOD BUSY FOLDER
//            one recorded game (what the first form starts, up to three
//            times when a device pause spoils the recording: exit code 3;
//            PERIOD 0: none set; BUSY: the spinning processes, noted)
// Exits with 1 when a level could not be measured (no recording, no song
// found in it), with 1 from --self-test when the analysis did not find what
// was placed; the figures themselves are printed, not judged.
#include <stdlib.h>     // Required for: mkdtemp, setenv, unsetenv
#include <signal.h>     // Required for: kill, SIGKILL
#include <sys/prctl.h>  // Required for: prctl, PR_SET_PDEATHSIG (the spinning processes end with the bench)
#include <sys/stat.h>   // Required for: stat
#include <sys/wait.h>   // Required for: waitpid
#include <unistd.h>     // Required for: chdir, fork, getpid, getppid

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "bench/BenchClock.h"
#include "bench/tempo/LineModel.h"
#include "bench/tempo/Recording.h"
#include "bench/tempo/Session.h"
#include "bench/tempo/SoundTap.h"
#include "bench/tempo/TempoAnalysis.h"
#include "bench/tempo/TempoSelfTest.h"
#include "engine/ArchiveFile.h"
#include "engine/Input.h"
#include "engine/SoundDevice.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "platform/fmod/FmodApi.h"
#include "platform/fmod/SoundMixer.h"
#include "platform/win32/Win32.h"
#include "tests/support/Processes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

namespace {

using tempo::RATE;

const char* const DATA_DIR = PLINDOR_DATA_DIR;
const char* const RECORDING = "recording.wav";
const char* const SESSION = "session.txt";
const char* const CONFIGURATION = "alsoft.conf";
const char* const OPENAL_LOG = "openal.log";

const char* const LEVELS[] = {"Ninja", "Robot"};
const double DEFAULT_SECONDS = 120.0;
const int DEFAULT_PERIOD = 1024;  // OpenAL Soft's own default

const WPARAM HIDDEN_KEY = '`';  // the game's god-mode key
const int FIRST_STACK = 10;     // the left column of the first pair the blocks are stacked in (clear of those aside)
const int STACK_FULL = 6;       // rows: three pieces, 12 squares
const int STACK_PAIRS = BOARD_COLUMNS - 1;  // left columns 0 to 14
const int ASIDE_COLUMNS[] = {0, 2, 4, 6, 8};  // left columns of the pairs for pieces put aside
// A stack is started no earlier than this before the line reaches it, so
// that the piece after it, which waits 2 s and then falls on its own, finds
// the stack erased.
const double DROP_LEAD_SECONDS = 2.0;
const double DROP_MARGIN_SECONDS = 0.1;
const int WATCH_MICROSECONDS = 500;  // how often the recording's size is looked at
const int RUN_DEVICE_PAUSED = 3;     // a recorded run's exit code when a device pause spoiled the recording
const int RUN_ATTEMPTS = 3;

// ---- One recorded game (--run)

// Watches the recording grow, for the writer's clock: every change of its
// size with the wall time it was seen.
class CRecordingWatch {
public:
    void Start(const std::string& path)
    {
        m_thread = std::thread([this, path] {
            long long last = -1;
            while (!m_stop.load()) {
                struct stat status = {};
                if (stat(path.c_str(), &status) == 0 && status.st_size != last) {
                    last = status.st_size;
                    written.push_back({bench::WallSeconds(), last});
                }
                std::this_thread::sleep_for(std::chrono::microseconds(WATCH_MICROSECONDS));
            }
        });
    }
    // Read `written` only after this.
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    std::vector<tempo::SessionWrite> written;

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

struct RunState {
    const MainLoopPlatform* real = nullptr;
    double seconds = DEFAULT_SECONDS;
    tempo::Session session;
    std::map<FSOUND_SAMPLE*, std::string> sampleNames;
    bool closing = false;
    bool keySent = false;
    int lineColumn = 0;   // the line starts inside column 0
    int lineColumns = 0;
    // The stack: its pair's left column, the height it was begun on, and
    // whether it has been filled (its erase is due when the line enters the
    // column after the pair).
    int stack = FIRST_STACK;
    int base = 0;
    bool begun = false;
    bool full = false;
    // Scripted keys.
    int held = -1;
    float lastSpawnDelay = -1.0f;
    int target = -1;
    bool release = false;
    bool dropping = false;
};
RunState g;

CGameScreen* GameScreen()
{
    for (CGameModule* module : GetModuleTable().active)
        if (auto* screen = dynamic_cast<CGameScreen*>(module))
            return screen;
    return nullptr;
}

HWND MainWindow()
{
    return GetApplication().m_mainWindow.GetHandle();
}

short BenchKeyState(int key)
{
    return key == g.held ? static_cast<short>(0x8000) : 0;
}

// Rows of the columns from `first` to `last` up to their highest square.
int PairHeight(const CGameScreen& screen, int first, int last)
{
    for (int row = BOARD_VISIBLE_ROWS - 1; row >= 0; --row)
        for (int c = first; c <= last; ++c)
            if (screen.Cell(c, row).colour != COLOR_EMPTY)
                return row + 1;
    return 0;
}

bool OneColour(const Piece& piece)
{
    for (const Square& square : piece.squares)
        if (square.colour != piece.squares[0].colour)
            return false;
    return true;
}

// Whether a piece dropped now lands in the stack before the line reaches
// it, and late enough that the piece after it cannot land there first.
bool InDropWindow(const CGameScreen& screen, int height)
{
    const double line = static_cast<double>(screen.m_timerX) / CellWidth;
    const double columns = std::fmod(g.stack - line + BOARD_COLUMNS, BOARD_COLUMNS);
    const double until = columns / static_cast<double>(TimerSpeed);
    const double fall = (BOARD_ROWS - 1 - height + 0.25) * CellHeight / (FastFallSpeed * ResolutionScale);
    return until >= fall + DROP_MARGIN_SECONDS && until <= DROP_LEAD_SECONDS;
}

// Whether a stack may be begun on the pair: both columns as high, and room
// for the stack and a piece above it.
bool StackFits(const CGameScreen& screen, int column)
{
    const int left = PairHeight(screen, column, column);
    return left == PairHeight(screen, column + 1, column + 1) && left + STACK_FULL + 2 <= BOARD_VISIBLE_ROWS;
}

// The next pair on from `after` that a stack fits on (`after` itself last),
// begun on the height it stands at.
void MoveStack(const CGameScreen& screen, int after)
{
    int column = after;
    for (int step = 1; step <= STACK_PAIRS; ++step) {
        column = (after + step) % STACK_PAIRS;
        if (StackFits(screen, column))
            break;
    }
    if (g.target == g.stack)
        g.target = column;  // the piece waiting over the old stack begins the new one
    g.stack = column;
    g.base = PairHeight(screen, column, column + 1);
    g.begun = false;
    g.full = false;
}

// Keeps the stack's state: filled once three pieces stand on its base, and
// done once the line has entered the column after it (its erase is due).
void TrackStack(const CGameScreen& screen)
{
    if (PairHeight(screen, g.stack, g.stack + 1) >= g.base + STACK_FULL)
        g.full = true;
    if (g.full && g.lineColumn == (g.stack + 2) % BOARD_COLUMNS)
        MoveStack(screen, g.stack);
}

// A new piece: the one before it has landed where it was sent. One sent to
// the stack begins it; one put aside into the pair before the stack was
// begun moves the stack on from there (or leaves it on a new base).
void NoteLanding(const CGameScreen& screen)
{
    if (g.target < 0)
        return;
    if (g.target == g.stack)
        g.begun = true;
    else if (!g.begun && g.target + 1 >= g.stack && g.target <= g.stack + 1)
        MoveStack(screen, g.stack - 1 + STACK_PAIRS);
}

// One step of the scripted player, before the step reads the keys.
void Play(const CGameScreen& screen)
{
    if (!g.keySent) {
        PostMessageA(MainWindow(), WM_CHAR, HIDDEN_KEY, 0);
        g.keySent = true;
    }
    TrackStack(screen);
    const Piece& piece = screen.m_pieces[4];  // the falling one (0 to 3 are the previews)
    if (screen.m_spawnDelay > g.lastSpawnDelay + 1.0f) {
        // A new piece (its wait starts again): to the stack when it is one
        // colour and the stack is not past its three pieces, else aside to
        // the lowest pile.
        NoteLanding(screen);
        g.target = g.stack;
        if (!OneColour(piece) || PairHeight(screen, g.stack, g.stack + 1) > g.base + STACK_FULL) {
            g.target = ASIDE_COLUMNS[0];
            for (int column : ASIDE_COLUMNS)
                if (PairHeight(screen, column, column + 1) < PairHeight(screen, g.target, g.target + 1))
                    g.target = column;
        }
        g.release = true;  // the drop key must come up between two pieces
        g.dropping = false;
    }
    g.lastSpawnDelay = screen.m_spawnDelay;
    if (g.release) {
        g.held = -1;
        g.release = false;
    } else if (screen.m_pieceColumn != g.target) {
        const int toward = screen.m_pieceColumn > g.target ? VK_LEFT : VK_RIGHT;
        g.held = g.held == toward ? -1 : toward;  // one column per press
    } else {
        const int height = PairHeight(screen, g.target, g.target + 1);
        g.dropping = g.dropping || g.target != g.stack ||
                     (height < g.base + STACK_FULL && InDropWindow(screen, height));
        g.held = g.dropping ? VK_DOWN : -1;
    }
}

// Which file each of the level's samples holds, from the level file: the
// song's parts in file order, and the sound slots by their elements.
void NoteSampleNames(const CGameScreen& screen)
{
    if (!g.sampleNames.empty())
        return;
    ArchiveFile file;
    TiXmlDocument level;
    const bool read = LoadXmlDocument(file, level, g.session.levelFile.c_str());
    CloseArchiveFile(file);
    const TiXmlElement* root = read ? level.FirstChildElement("PAK") : nullptr;
    const TiXmlElement* theme = root != nullptr ? root->FirstChildElement("Level") : nullptr;
    if (theme == nullptr)
        return;
    if (const TiXmlElement* song = theme->FirstChildElement("Song")) {
        size_t part = 0;
        for (const TiXmlElement* sample = song->FirstChildElement("Sample"); sample != nullptr;
             sample = sample->NextSiblingElement("Sample"), ++part) {
            if (part < screen.m_song.Parts().size() && sample->Attribute("file") != nullptr)
                g.sampleNames[screen.m_song.Parts()[part].sample->sample] = sample->Attribute("file");
        }
    }
    const char* slots[GAME_SOUND_SLOTS] = {"Rotate", "Move", "Drop", "Remove10", "Remove16", "Remove20", "Remove24",
                                           "Remove0"};
    const TiXmlElement* sounds = theme->FirstChildElement("Sounds");
    for (int slot = 0; slot < GAME_SOUND_SLOTS && sounds != nullptr; ++slot) {
        const TiXmlElement* sound = sounds->FirstChildElement(slots[slot]);
        const int index = screen.m_sounds[slot].sampleIndex;
        if (sound != nullptr && sound->Attribute("file") != nullptr && index >= 0 &&
            index < static_cast<int>(screen.m_samples.size()))
            g.sampleNames[screen.m_samples[static_cast<size_t>(index)].sample] = sound->Attribute("file");
    }
}

void StepHook(float step)
{
    const double now = bench::WallSeconds();
    tempo::SessionStep begun;
    begun.time = now;
    if (CGameScreen* screen = GameScreen()) {
        tempo::CountColumns(g.lineColumn, static_cast<int>(screen->m_timerX / static_cast<float>(CellWidth)),
                            g.lineColumns);
        begun.columns = g.lineColumns;
        g.session.cellWidth = CellWidth;
        g.session.lineSpeed = TimerSpeed;

        NoteSampleNames(*screen);
        if (screen->m_gameOver && g.session.gameOver < 0.0)
            g.session.gameOver = now;
        const bool over = g.session.gameOver >= 0.0 || now - g.session.reset >= g.seconds;
        if (over && !g.closing) {
            g.closing = true;
            g.session.quit = now;
            g.held = -1;
            PostMessageA(MainWindow(), WM_CLOSE, 0, 0);
        }
        if (!g.closing)
            Play(*screen);
    }
    g.session.steps.push_back(begun);
    g.real->updateGui(step);
}

void ResetHook()
{
    g.real->resetTimer();
    g.session.reset = bench::WallSeconds();
}

// The wave writer's configuration; a period of 0 sets none, which leaves
// the period to the stand-in's own configuration.
bool WriteConfiguration(const std::string& folder, int period)
{
    std::ofstream out(folder + "/" + CONFIGURATION);
    out << "# The game's sound goes to a WAV file, mixed at real time.\n"
        << "[general]\n"
        << "drivers = wave\n"
        << "frequency = " << RATE << "\n"
        << "channels = stereo\n"
        << "sample-type = float32\n";
    if (period > 0)
        out << "period_size = " << period << "\n";
    out << "[wave]\n"
        << "file = " << folder << "/" << RECORDING << "\n";
    out.close();
    return !out.fail();
}

// The period the device mixes, from OpenAL Soft's log ("Post-reset: ...,
// 1024 update size x3"), which it writes out when the program ends; 0 when
// the log does not say.
int DevicePeriod(const std::string& logPath)
{
    std::ifstream in(logPath);
    std::string line;
    int period = 0;
    while (std::getline(in, line)) {
        const size_t reset = line.find("Post-reset:");
        const size_t size = line.find(" update size", reset == std::string::npos ? 0 : reset);
        if (reset == std::string::npos || size == std::string::npos)
            continue;
        const size_t number = line.find_last_of(' ', size - 1);
        period = std::atoi(line.c_str() + (number == std::string::npos ? 0 : number + 1));
    }
    return period;
}

// The machine's load average over the last minute; -1 when it cannot be read.
double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return in ? load : -1.0;
}

// Whether the recording still starts as a WAV file: the wave writer, stopped
// and started again (a device pause and resume), leaves its file position
// in the header and writes over it.
bool HeaderIntact(const std::string& path)
{
    char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    return in && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

int RunLevel(const std::string& level, double seconds, int period, int busy, const std::string& folder)
{
    g.session.loadBefore = LoadAverage();
    if (chdir(folder.c_str()) != 0 || !WriteConfiguration(folder, period)) {
        std::printf("cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    // The sound goes to the system's device, which the configuration makes
    // the wave writer; headless, the stand-in would take a silent device.
    unsetenv("PLINDOR_HEADLESS");
    setenv("ALSOFT_CONF", (folder + "/" + CONFIGURATION).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // OpenAL Soft's own account of the device, the period it mixes among it.
    setenv("ALSOFT_LOGLEVEL", "3", 1);
    setenv("ALSOFT_LOGFILE", (folder + "/" + OPENAL_LOG).c_str(), 1);

    g.seconds = seconds;
    g.session.level = level;
    g.session.levelFile = "Base\\" + level + ".xml";
    g.session.periodAsked = period;
    g.session.busy = busy;
    // The sound library: a mixer of the bench's own, on the system's device,
    // whose observer the bench reads, behind the tap.
    CMixWatch watchMix;
    MixerOptions options;
    options.observer = &watchMix;
    auto mixer = std::make_unique<CSoundMixer>(options);
    CSoundTap tap(*mixer);
    IFmodApi* before = SetFmodApiForTesting(&tap);
    g.real = GetRealMainLoopPlatform();
    MainLoopPlatform wrapped = *g.real;
    wrapped.updateGui = StepHook;
    wrapped.resetTimer = ResetHook;
    SetMainLoopPlatform(&wrapped);
    SetKeyStateFunction(BenchKeyState);

    // A spoiled recording of an earlier attempt would mislead the watch.
    std::remove((folder + "/" + RECORDING).c_str());
    CRecordingWatch watch;
    watch.Start(folder + "/" + RECORDING);
    static char instanceToken;
    std::string command = "1024F -" + g.session.levelFile;
    std::vector<char> arguments(command.begin(), command.end());
    arguments.push_back('\0');
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, arguments.data(), 1);
    watch.Stop();
    g.session.written = watch.written;
    SetKeyStateFunction(nullptr);
    SetMainLoopPlatform(nullptr);
    SetFmodApiForTesting(before);
    mixer.reset();  // nothing is told after this
    if (result != 0)
        std::printf("the game ended with %d\n", result);
    g.session.loadAfter = LoadAverage();

    g.session.period = period;  // until the device's own word is read (its log is written out at the exit)
    g.session.initStart = tap.initStart;
    g.session.initEnd = tap.initEnd;
    // The frame each channel's sound was first mixed at, as the mixer said,
    // in the order the channel's sounds came.
    std::map<int, std::vector<long long>> mixedAt;
    for (const MixEvent& event : watchMix.Events())
        if (event.start && event.sample != nullptr)
            mixedAt[event.handle].push_back(event.frame);
    std::map<int, size_t> mixedTaken;
    for (const TapPlay& heard : tap.plays) {
        tempo::SessionPlay play;
        play.time = heard.time;
        play.call = heard.call;
        play.volume = heard.volume;
        play.offset = heard.offset;
        play.clock = heard.clock;
        play.ahead = heard.ahead;
        const std::vector<long long>& starts = mixedAt[heard.channel];
        size_t& taken = mixedTaken[heard.channel];
        play.mixed = taken < starts.size() ? starts[taken++] : -1;
        auto name = g.sampleNames.find(heard.sample);
        play.name = name != g.sampleNames.end() ? name->second : "?";
        play.step = tempo::StepAt(g.session, heard.call);
        g.session.plays.push_back(play);
    }
    for (const CMixWatch::Lead& lead : watchMix.Leads())
        g.session.leads.push_back({lead.time, lead.frames});
    g.session.restarts = watchMix.Restarts();
    g.session.starved = watchMix.Starved();
    if (!tempo::WriteSession(folder + "/" + SESSION, g.session)) {
        std::printf("cannot write the session\n");
        return 1;
    }
    if (!HeaderIntact(folder + "/" + RECORDING)) {
        std::printf("%s: the output device was paused and resumed during the run (the sound stand-in pauses it "
                    "while every sound is held, as for a moment when a sound is started paused with nothing else "
                    "playing): the wave writer cannot pause, it wrote the sound after over its own header and "
                    "restarted its clock\n",
                    level.c_str());
        return RUN_DEVICE_PAUSED;
    }
    return 0;
}

// ---- Analysis

// Prints the figures of a kept run; its summary says whether anything could
// be measured.
tempo::RunSummary AnalyseFolder(const std::string& folder, bool detail)
{
    tempo::Session session;
    tempo::Stereo recording;
    tempo::WavLayout layout;
    std::string error;
    const bool read = tempo::ReadSession(folder + "/" + SESSION, session, error);
    // The period the device mixes, as OpenAL Soft reported it.
    const int period = DevicePeriod(folder + "/" + OPENAL_LOG);
    if (period > 0)
        session.period = period;
    if (read && session.period <= 0)
        error = "the device's period is not known (no period set, and OpenAL Soft's log does not say)";
    if (!read || session.period <= 0 || !tempo::ReadWav(folder + "/" + RECORDING, recording, error, &layout)) {
        std::printf("%s: could not measure: %s\n", session.level.empty() ? folder.c_str() : session.level.c_str(),
                    error.c_str());
        tempo::RunSummary failed;
        failed.level = session.level.empty() ? folder : session.level;
        return failed;
    }
    tempo::Analysis analysis;
    tempo::Analyse(session, recording, layout, DATA_DIR, analysis);
    tempo::PrintAnalysis(session, analysis, detail);
    return tempo::Summarise(session, analysis);
}

// ---- Every level

// Every core kept busy while it lives: a spinning process per core, each
// ended by its id when this goes (and with the bench, should it end first).
class CBusyCores {
public:
    explicit CBusyCores(int count)
    {
        const pid_t parent = getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~CBusyCores()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    CBusyCores(const CBusyCores&) = delete;
    CBusyCores& operator=(const CBusyCores&) = delete;
    int Count() const { return static_cast<int>(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// One level recorded and measured at one period setting, quiet or busy.
tempo::RunSummary RunOne(const std::string& level, double seconds, int period, bool busy, bool keep, bool detail)
{
    char pattern[] = "/tmp/plindor-tempo-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
        std::printf("%s: could not measure: no scratch folder\n", level.c_str());
        tempo::RunSummary failed;
        failed.level = level;
        return failed;
    }
    // A run whose recording a device pause spoiled is made again.
    int status = -1;
    for (int attempt = 0; attempt < RUN_ATTEMPTS && status != 0; ++attempt) {
        std::unique_ptr<CBusyCores> cores;
        if (busy)
            cores = std::make_unique<CBusyCores>(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
        const std::string output = testsupport::RunProgram(
            {testsupport::SelfPath(), "--run", level, std::to_string(seconds), std::to_string(period),
             std::to_string(cores != nullptr ? cores->Count() : 0), folder},
            testsupport::EnvironmentWith({}), &status);
        cores.reset();
        if (!output.empty())
            std::printf("%s", output.c_str());
        if (status != 0 && status != RUN_DEVICE_PAUSED)
            std::printf("%s: the recorded run ended with %d\n", level.c_str(), status);
        if (status != RUN_DEVICE_PAUSED)
            break;
    }
    tempo::RunSummary summary = AnalyseFolder(folder, detail);
    if (keep) {
        std::printf("  kept in %s\n", folder);
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::printf("\n");
    return summary;
}

int RunAll(const std::vector<std::string>& levels, double seconds, const std::vector<int>& periods, bool busy,
           bool keep, bool detail)
{
    std::string settings;
    for (int period : periods)
        settings += (settings.empty() ? "" : ", ") + (period > 0 ? std::to_string(period) : std::string("none"));
    std::printf("Tempo benchmark: %.0f s of each level played by the real game, its sound recorded through "
                "OpenAL Soft's wave writer (period settings: %s%s), what a listener hears measured in the recording: "
                "the part changes, the erase sounds against the half-beats of the music, the lead of every sound\n\n",
                seconds, settings.c_str(), busy ? "; each again with every core kept busy" : "");
    std::vector<tempo::RunSummary> runs;
    for (const std::string& level : levels) {
        for (int period : periods) {
            runs.push_back(RunOne(level, seconds, period, false, keep, detail));
            if (busy)
                runs.push_back(RunOne(level, seconds, period, true, keep, detail));
        }
    }
    tempo::PrintSummaries(runs);
    bool all = true;
    for (const tempo::RunSummary& run : runs)
        all = all && run.measured;
    return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 6 && args[0] == "--run")
        return RunLevel(args[1], std::atof(args[2].c_str()), std::atoi(args[3].c_str()), std::atoi(args[4].c_str()),
                        args[5]);
    if (args.size() == 6 && args[0] == "--fit") {
        tempo::Stereo rec, voice; std::string err; tempo::ReadWav(args[1] + "/recording.wav", rec, err);
        tempo::RenderVoice(std::string(DATA_DIR) + "/" + args[2], voice, err);
        const long long at = std::atoll(args[3].c_str());
        for (long long first = 0; first < voice.Frames(); first += std::atoll(args[5].c_str())) {
            double corr = 0; const double gain = tempo::FitGain(rec, voice, at, &corr, std::atoll(args[4].c_str()), first);
            std::printf("  from %7lld: gain %.4f corr %.4f\n", first, gain, corr);
        }
        return 0;
    }
    if (args.size() == 6 && args[0] == "--probe") {
        tempo::Stereo rec, voice; std::string err; tempo::ReadWav(args[1] + "/recording.wav", rec, err);
        tempo::RenderVoice(std::string(DATA_DIR) + "/" + args[2], voice, err);
        const long long probe = std::atoll(args[5].c_str());
        tempo::Stereo stretch = tempo::Slice(voice, probe, probe + 8192);
        for (double t = std::atof(args[3].c_str()); t < std::atof(args[4].c_str()); t += 1.0) {
            const tempo::Match m = tempo::FindVoice(rec, stretch, (long long)(t * 44100), (long long)((t + 1.0) * 44100), 8192);
            std::printf("%6.1f s: best at %lld (%.3f s) corr %.4f -> frame 0 at %.3f s\n", t, m.frame, m.frame / 44100.0, m.correlation, (m.frame - probe) / 44100.0);
        }
        return 0;
    }
    if (!args.empty() && args[0] == "--self-test")
        return tempo::SelfTest(DATA_DIR);
    if (args.size() >= 2 && args[0] == "--analyse")
        return AnalyseFolder(args[1], args.size() > 2 && args[2] == "--detail").measured ? 0 : 1;

    double seconds = DEFAULT_SECONDS;
    std::vector<int> periods;
    bool keep = false, detail = false, busy = false, usable = true;
    std::vector<std::string> levels;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::atof(args[++i].c_str());
        } else if (args[i] == "--period" && i + 1 < args.size()) {
            const std::string value = args[++i];
            const int period = value == "none" ? 0 : std::atoi(value.c_str());
            usable = usable && (period == 0 ? value == "none" : period >= 64 && period <= 8192);
            periods.push_back(period);
        } else if (args[i] == "--busy") {
            busy = true;
        } else if (args[i] == "--keep") {
            keep = true;
        } else if (args[i] == "--detail") {
            detail = true;
        } else {
            levels.push_back(args[i]);
        }
    }
    if (levels.empty())
        levels.assign(std::begin(LEVELS), std::end(LEVELS));
    if (periods.empty())
        periods.push_back(DEFAULT_PERIOD);
    if (seconds <= 0.0 || !usable) {
        std::printf("usage: bench_tempo [--seconds S] [--period 64..8192|none]... [--busy] [--keep] [--detail] "
                    "[LEVEL...]\n");
        return 2;
    }
    return RunAll(levels, seconds, periods, busy, keep, detail);
}
