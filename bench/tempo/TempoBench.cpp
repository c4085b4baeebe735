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
// stacks three such pieces in columns 7 and 8 just before the line comes
// round: the line marks their 12 squares and erases them together when it
// enters column 9, which plays a bonus erase sound and lets the song move on
// to its next part. The pieces made before the key are put aside at the
// edges. Then the recording is analysed (bench/tempo/TempoAnalysis.h).
//
// Usage: bench_tempo [--seconds S] [--period FRAMES] [--keep] [--detail] [LEVEL...]
//            both levels (or those named: Ninja, Robot), S seconds of play
//            each (default 120), the wave writer mixing FRAMES at a time
//            (default 1024, OpenAL Soft's own default); --keep keeps each
//            run's folder (recording, session, configuration, log) and
//            prints where
//        bench_tempo --analyse FOLDER [--detail]
//            the analysis of a kept run again
//        bench_tempo --self-test
//            the analysis of a recording made here with known offsets
//        bench_tempo --run LEVEL SECONDS PERIOD FOLDER
//            one recorded game (what the first form starts, up to three
//            times when a device pause spoils the recording: exit code 3)
// Exits with 1 when a level could not be measured (no recording, no song
// found in it), with 1 from --self-test when the analysis did not find what
// was placed; the figures themselves are printed, not judged.
#include <stdlib.h>    // Required for: mkdtemp, setenv, unsetenv
#include <sys/stat.h>  // Required for: stat
#include <unistd.h>    // Required for: chdir

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"
#include "bench/BenchClock.h"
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
#include "platform/win32/Win32.h"
#include "tests/support/Processes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

namespace {

using tempo::RATE;

const char* const DATA_DIR = PLINDOR_DATA_DIR;
const char* const RECORDING = "recording.wav";
const char* const SESSION = "session.txt";
const char* const CONFIGURATION = "alsoft.conf";

const char* const LEVELS[] = {"Ninja", "Robot"};
const double DEFAULT_SECONDS = 120.0;
const int DEFAULT_PERIOD = 1024;  // OpenAL Soft's own default

const WPARAM HIDDEN_KEY = '`';  // the game's god-mode key
const int STACK_COLUMN = 7;     // the left column of the pair the blocks are stacked in
const int STACK_FULL = 6;       // rows: three pieces, 12 squares
const int ASIDE_COLUMNS[] = {0, 2, 4, 11, 13};  // left columns of the pairs for pieces put aside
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

// Rows of the column pair up to its highest square.
int PairHeight(const CGameScreen& screen, int column)
{
    for (int row = BOARD_VISIBLE_ROWS - 1; row >= 0; --row)
        for (int c = column; c <= column + 1; ++c)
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
    const double columns = std::fmod(STACK_COLUMN - line + BOARD_COLUMNS, BOARD_COLUMNS);
    const double until = columns / static_cast<double>(TimerSpeed);
    const double fall = (BOARD_ROWS - 1 - height + 0.25) * CellHeight / (FastFallSpeed * ResolutionScale);
    return until >= fall + DROP_MARGIN_SECONDS && until <= DROP_LEAD_SECONDS;
}

// One step of the scripted player, before the step reads the keys.
void Play(const CGameScreen& screen)
{
    if (!g.keySent) {
        PostMessageA(MainWindow(), WM_CHAR, HIDDEN_KEY, 0);
        g.keySent = true;
    }
    const Piece& piece = screen.m_pieces[4];  // the falling one (0 to 3 are the previews)
    if (screen.m_spawnDelay > g.lastSpawnDelay + 1.0f) {
        // A new piece (its wait starts again): to the stack when it is one
        // colour and the stack is not past its three pieces, else aside to
        // the lowest pile.
        g.target = STACK_COLUMN;
        if (!OneColour(piece) || PairHeight(screen, STACK_COLUMN) > STACK_FULL) {
            g.target = ASIDE_COLUMNS[0];
            for (int column : ASIDE_COLUMNS)
                if (PairHeight(screen, column) < PairHeight(screen, g.target))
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
        const int height = PairHeight(screen, g.target);
        g.dropping = g.dropping || g.target != STACK_COLUMN || (height < STACK_FULL && InDropWindow(screen, height));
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
        // A column of 16 is the wrap: it and the 0 after it count once.
        const int column = static_cast<int>(screen->m_timerX / static_cast<float>(CellWidth));
        if (column != g.lineColumn)
            g.lineColumns += column > g.lineColumn ? column - g.lineColumn : column + BOARD_COLUMNS - g.lineColumn;
        g.lineColumn = column;
        begun.columns = g.lineColumns;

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

bool WriteConfiguration(const std::string& folder, int period)
{
    std::ofstream out(folder + "/" + CONFIGURATION);
    out << "# The game's sound goes to a WAV file, mixed at real time.\n"
        << "[general]\n"
        << "drivers = wave\n"
        << "frequency = " << RATE << "\n"
        << "channels = stereo\n"
        << "sample-type = float32\n"
        << "period_size = " << period << "\n"
        << "[wave]\n"
        << "file = " << folder << "/" << RECORDING << "\n";
    out.close();
    return !out.fail();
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

int RunLevel(const std::string& level, double seconds, int period, const std::string& folder)
{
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

    g.seconds = seconds;
    g.session.level = level;
    g.session.levelFile = "Base\\" + level + ".xml";
    g.session.period = period;
    CSoundTap tap(GetDefaultFmodApi());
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
    if (result != 0)
        std::printf("the game ended with %d\n", result);

    g.session.initStart = tap.initStart;
    g.session.initEnd = tap.initEnd;
    for (const TapPlay& heard : tap.plays) {
        tempo::SessionPlay play;
        play.time = heard.time;
        play.volume = heard.volume;
        play.offset = heard.offset;
        auto name = g.sampleNames.find(heard.sample);
        play.name = name != g.sampleNames.end() ? name->second : "?";
        play.step = tempo::StepAt(g.session, heard.time);
        g.session.plays.push_back(play);
    }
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

// False when nothing could be measured.
bool AnalyseFolder(const std::string& folder, bool detail)
{
    tempo::Session session;
    tempo::Stereo recording;
    tempo::WavLayout layout;
    std::string error;
    if (!tempo::ReadSession(folder + "/" + SESSION, session, error) ||
        !tempo::ReadWav(folder + "/" + RECORDING, recording, error, &layout)) {
        std::printf("%s: could not measure: %s\n", session.level.empty() ? folder.c_str() : session.level.c_str(),
                    error.c_str());
        return false;
    }
    tempo::Analysis analysis;
    tempo::Analyse(session, recording, layout, DATA_DIR, analysis);
    tempo::PrintAnalysis(session, analysis, detail);
    return analysis.failure.empty();
}

// ---- Every level

int RunAll(const std::vector<std::string>& levels, double seconds, int period, bool keep, bool detail)
{
    const std::string self = testsupport::SelfPath();
    std::printf("Tempo benchmark: %.0f s of each level played by the real game, its sound recorded through "
                "OpenAL Soft's wave writer (mixing %d frames at a time), the erase sounds measured against the "
                "half-beats of the music in the recording\n\n",
                seconds, period);
    bool all = true;
    for (const std::string& level : levels) {
        char pattern[] = "/tmp/plindor-tempo-XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (folder == nullptr) {
            std::printf("%s: could not measure: no scratch folder\n", level.c_str());
            all = false;
            continue;
        }
        // A run whose recording a device pause spoiled is made again.
        int status = -1;
        for (int attempt = 0; attempt < RUN_ATTEMPTS && status != 0; ++attempt) {
            const std::string output = testsupport::RunProgram(
                {self, "--run", level, std::to_string(seconds), std::to_string(period), folder},
                testsupport::EnvironmentWith({}), &status);
            if (!output.empty())
                std::printf("%s", output.c_str());
            if (status != 0 && status != RUN_DEVICE_PAUSED)
                std::printf("%s: the recorded run ended with %d\n", level.c_str(), status);
            if (status != RUN_DEVICE_PAUSED)
                break;
        }
        all = AnalyseFolder(folder, detail) && all;
        if (keep) {
            std::printf("  kept in %s\n", folder);
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        std::printf("\n");
    }
    return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--run")
        return RunLevel(args[1], std::atof(args[2].c_str()), std::atoi(args[3].c_str()), args[4]);
    if (!args.empty() && args[0] == "--self-test")
        return tempo::SelfTest(DATA_DIR);
    if (args.size() >= 2 && args[0] == "--analyse")
        return AnalyseFolder(args[1], args.size() > 2 && args[2] == "--detail") ? 0 : 1;

    double seconds = DEFAULT_SECONDS;
    int period = DEFAULT_PERIOD;
    bool keep = false, detail = false;
    std::vector<std::string> levels;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = std::atof(args[++i].c_str());
        else if (args[i] == "--period" && i + 1 < args.size())
            period = std::atoi(args[++i].c_str());
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--detail")
            detail = true;
        else
            levels.push_back(args[i]);
    }
    if (levels.empty())
        levels.assign(std::begin(LEVELS), std::end(LEVELS));
    if (seconds <= 0.0 || period < 64 || period > 8192) {
        std::printf("usage: bench_tempo [--seconds S] [--period 64..8192] [--keep] [--detail] [LEVEL...]\n");
        return 2;
    }
    return RunAll(levels, seconds, period, keep, detail);
}
