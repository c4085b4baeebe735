// The tempo benchmark: does the timer line keep the song's tempo, as the
// player hears it? It records what the real game plays and measures the
// erase sounds against the half-beats of the music in the recording.
//
// Each level runs in a process of its own (this program started again with
// --run): the real game in direct play (WinMain with "1024F -Base\X.xml") on
// the offscreen GL driver, its sound on the system's device, which here is
// a private PulseAudio server (tests/support/PulseServer.h) that this
// program starts for the run and ends with it: the game's stream goes to a
// null sink whose monitor parec records, beside a reference (a plain paplay
// of a sine, asked for 20 ms) on a sink of its own, recorded the same way;
// each recorded frame is placed on the wall clock by the arrival of the
// recording (heard::FitClock). Before the game the server's own latency is
// measured (a click written by pacat at a known moment, found in its
// recording). The main loop runs on the real clock; the bench only watches
// it (the step hook below reads the game's state and sets the keys), and the
// sound library's calls pass through a tap that notes when each sound
// started and each call that changed what is heard (bench/tempo/SoundTap.h).
// The run's folder keeps the recordings, what the game did when
// (session.txt), the arrivals and the probe (heard.txt), and the game's log.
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
// the recording is judged by the one judge of what a listener heard
// (tests/support/SoundJudge.h, filled by bench/tempo/Hearing.h): the game's
// holes and clicks from its first sound to the end of the play, each the
// game's own unless the reference dropped out or clicked there too, or the
// machine itself stalled, within the judge's bounds; and, with the pauses
// taken out, the music is measured (bench/tempo/TempoAnalysis.h). The
// player also pauses the game (Escape) for PAUSE_SECONDS a few times a run.
//
// The sound library is a mixer of the bench's own making, whose observer
// tells where each sound was first mixed, allocating nothing and taking no
// lock on the mixing thread; the holes are told by the recording alone.
//
// Usage: bench_tempo [--seconds S] [--busy] [--keep] [--detail] [LEVEL...]
//            both levels (or those named: Ninja, Robot), S seconds of play
//            each (default 600); --busy plays each again with every core
//            kept busy by a spinning process per core the bench starts and
//            ends; --keep keeps each run's folder (recordings, session,
//            logs) and prints where; the runs are set side by side at the end
//        bench_tempo --analyse FOLDER [--detail]
//            the analysis of a kept run again
//        bench_tempo --self-test
//            the analysis and the judging of recordings made here with known
//            offsets, holes and clicks
//        bench_tempo --run LEVEL SECONDS BUSY FOLDER
//            one recorded game (what the first form starts, with the server's
//            environment; BUSY: the spinning processes, noted)
// Exits, for the first form and --analyse, with
//   0  every run measured, and the judge's verdict PASS for each;
//   1  a run's verdict FAIL (the game dropped out or clicked where nothing
//      excuses it, or was not heard), or a run that could not be measured
//      (no recording, no song found in it);
//   3  no run failed, but the machine was too busy to judge some (the
//      judge's TOO BUSY: more of the music excused than it allows);
//   2  the command line not understood.
// --self-test exits with 1 when the analysis or the judge did not find what
// was placed. The figures themselves are printed, and each run's verdict.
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
#include "bench/tempo/Figures.h"
#include "bench/tempo/Hearing.h"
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
#include "tests/support/PulseServer.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int showCommand);

namespace {

using tempo::RATE;

const char* const DATA_DIR = PLINDOR_DATA_DIR;
const char* const GAME_RECORDING = "game.raw";
const char* const REFERENCE_RECORDING = "reference.raw";
const char* const REFERENCE_SOUND = "reference.wav";
const char* const SESSION = "session.txt";
const char* const HEARD = "heard.txt";

const char* const LEVELS[] = {"Ninja", "Robot"};
const double DEFAULT_SECONDS = 600.0;
const double PAUSE_SECONDS = 2.0;    // each pause of the scripted player
const double PAUSE_SPACING = 150.0;  // about this far apart, at least one a run
const double REFERENCE_EXTRA_SECONDS = 90.0;  // the reference plays on past the game's start-up and end
const double TAIL_SECONDS = 0.3;     // recorded past the game's end
const int REFERENCE_LATENCY_MS = 20;
// Room for the mixer's observer's events (a start and an end of every
// sound), made before the mixer starts: far more than a level plays.
const size_t MIX_EVENTS_A_SECOND = 100;
const size_t MIX_EVENTS_MORE = 10000;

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
    // Pauses: when the next is due (s after the reset), and the one under way.
    double pauseEvery = 0.0;
    double nextPause = 0.0;
    bool paused = false;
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
        if (g.held == toward)
            g.session.keys.push_back(bench::WallSeconds());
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
        if (!g.closing && !screen->m_gameOver) {
            // A pause: Escape, and again PAUSE_SECONDS later.
            if (!g.paused && now - g.session.reset >= g.nextPause) {
                PostMessageA(MainWindow(), WM_CHAR, 27, 0);
                tempo::SessionPause pause;
                pause.step = static_cast<int>(g.session.steps.size());
                pause.time = now;
                g.session.pauses.push_back(pause);
                g.paused = true;
                g.held = -1;
            } else if (g.paused && now - g.session.pauses.back().time >= PAUSE_SECONDS) {
                PostMessageA(MainWindow(), WM_CHAR, 27, 0);
                g.session.pauses.back().resumeStep = static_cast<int>(g.session.steps.size());
                g.session.pauses.back().resumeTime = now;
                g.paused = false;
                g.nextPause += g.pauseEvery;
            }
        }
        if (!g.closing && !g.paused)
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

// The machine's load average over the last minute; -1 when it cannot be read.
double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return in ? load : -1.0;
}

int RunLevel(const std::string& level, double seconds, int busy, const std::string& folder)
{
    g.session.loadBefore = LoadAverage();
    if (chdir(folder.c_str()) != 0) {
        std::printf("cannot use the folder %s\n", folder.c_str());
        return 1;
    }
    // The sound goes to the system's device: the server the environment
    // names (headless, the stand-in would take a silent device).
    unsetenv("PLINDOR_HEADLESS");
    unsetenv("ALSOFT_CONF");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    g.seconds = seconds;
    g.session.level = level;
    g.session.levelFile = "Base\\" + level + ".xml";
    g.session.busy = busy;
    const int pauses = std::max(1, static_cast<int>(std::lround(seconds / PAUSE_SPACING)));
    g.pauseEvery = seconds / (pauses + 1);
    g.nextPause = g.pauseEvery;
    // The sound library: a mixer of the bench's own, on the system's device,
    // whose observer the bench reads, behind the tap.
    CMixWatch watchMix(static_cast<size_t>(std::max(0.0, seconds)) * MIX_EVENTS_A_SECOND + MIX_EVENTS_MORE);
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

    static char instanceToken;
    std::string command = "1024F -" + g.session.levelFile;
    std::vector<char> arguments(command.begin(), command.end());
    arguments.push_back('\0');
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&instanceToken), nullptr, arguments.data(), 1);
    SetKeyStateFunction(nullptr);
    SetMainLoopPlatform(nullptr);
    SetFmodApiForTesting(before);
    mixer.reset();  // nothing is told after this
    if (result != 0)
        std::printf("the game ended with %d\n", result);
    g.session.loadAfter = LoadAverage();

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
    for (const TapCall& call : tap.calls) {
        tempo::SessionCall noted;
        noted.time = call.time;
        noted.kind = call.kind;
        noted.value = call.value;
        auto name = g.sampleNames.find(call.sample);
        noted.name = name != g.sampleNames.end() ? name->second : "?";
        g.session.calls.push_back(noted);
    }
    g.session.starved = watchMix.Starved();
    g.session.mixPasses = watchMix.Passes();
    g.session.callsWaited = watchMix.Waited();
    g.session.eventsDropped = watchMix.Dropped();
    if (!tempo::WriteSession(folder + "/" + SESSION, g.session)) {
        std::printf("cannot write the session\n");
        return 1;
    }
    return 0;
}

// ---- Analysis

// What one run gave, to set the runs beside one another.
struct RunResult {
    std::string level;
    int busy = 0;
    double loadBefore = -1.0, loadAfter = -1.0;
    bool measured = false;  // the recordings read and the song found in the game's
    heard::Judgement judgement;
    int clicksAtCalls = 0;
    tempo::TempoSummary tempo;
    double latencyMedian = -1.0, latencyWorst = -1.0;
};

double LongestMs(const std::vector<heard::Run>& runs)
{
    long long longest = 0;
    for (const heard::Run& run : runs)
        longest = std::max(longest, run.frames);
    return static_cast<double>(longest) / heard::RATE * 1000.0;
}

// The silence the level's song parts hold themselves, as the stand-in's
// decoder gives them.
std::string OwnSilenceNote(const std::string& levelFile)
{
    tempo::LevelMusic music;
    std::string error;
    if (!tempo::ReadLevelMusic(DATA_DIR, levelFile, music, error))
        return "the song parts' own silence: " + error;
    std::string note = "the song parts' own runs of exact silence of " + std::to_string(heard::HOLE_FRAMES) +
                       " frames or more (lead-in and tail included):";
    for (const std::string& part : music.parts) {
        std::string path = part;
        std::replace(path.begin(), path.end(), '\\', '/');
        tempo::Stereo voice;
        if (!tempo::RenderVoice(std::string(DATA_DIR) + "/" + path, voice, error)) {
            note += " " + tempo::BaseName(part) + " not decoded;";
            continue;
        }
        heard::Sound sound;
        sound.samples = std::move(voice.samples);
        const std::vector<heard::Run> runs = heard::OwnSilence(sound, heard::HOLE_FRAMES);
        char text[128];
        std::snprintf(text, sizeof text, " %s %zu (longest %.1f ms);", tempo::BaseName(part).c_str(), runs.size(),
                      LongestMs(runs));
        note += text;
    }
    return note;
}

// Prints the figures of a kept run and the judge's verdict on it; its
// result says whether anything could be measured.
RunResult AnalyseFolder(const std::string& folder, bool detail)
{
    RunResult result;
    tempo::Session session;
    tempo::HeardRecord record;
    heard::Sound game, reference;
    std::string error;
    const bool read = tempo::ReadSession(folder + "/" + SESSION, session, error) &&
                      tempo::ReadHeard(folder + "/" + HEARD, record, error) &&
                      heard::ReadRaw(folder + "/" + GAME_RECORDING, game, error);
    result.level = session.level.empty() ? folder : session.level;
    result.busy = session.busy;
    result.loadBefore = session.loadBefore;
    result.loadAfter = session.loadAfter;
    if (!read) {
        std::printf("%s: could not measure: %s\n", result.level.c_str(), error.c_str());
        return result;
    }
    const bool referenceRead = heard::ReadRaw(folder + "/" + REFERENCE_RECORDING, reference, error);
    const heard::PlayHeard play = tempo::PlayOf(session, record, game, referenceRead ? &reference : nullptr);
    result.judgement = heard::Judge(play);
    const std::vector<heard::Run> pauses = tempo::PauseSilences(session, result.judgement);

    // The music with the pauses taken out, for its tempo: the game's
    // recording is cut where it lies, once judged (the play's sound is not
    // read after this).
    tempo::Session spliced = session;
    tempo::SplicePauses(spliced, game, pauses);
    tempo::Stereo recording;
    recording.samples = std::move(game.samples);
    tempo::Analysis analysis;
    tempo::Analyse(spliced, recording, play.gameClock, DATA_DIR, analysis);
    tempo::PrintAnalysis(spliced, analysis, detail);
    tempo::PrintHearing(session, record, play, result.judgement, pauses);
    std::printf("    %s\n", OwnSilenceNote(session.levelFile).c_str());
    std::printf("  %s\n", result.judgement.Summary().c_str());

    result.measured = play.gameClock.known && analysis.failure.empty();
    result.clicksAtCalls = tempo::ClicksAtCalls(session, result.judgement);
    result.tempo = tempo::Summarise(analysis);
    if (!record.latencyMs.empty()) {
        result.latencyMedian = tempo::Median(record.latencyMs);
        result.latencyWorst = *std::max_element(record.latencyMs.begin(), record.latencyMs.end());
    }
    return result;
}

// What the runs say together (the usage's exit codes): 1 when one failed or
// could not be measured, else 3 when the machine was too busy to judge one,
// else 0.
int ExitCode(const std::vector<RunResult>& runs)
{
    bool busy = false;
    for (const RunResult& run : runs) {
        if (!run.measured || run.judgement.verdict == heard::Verdict::FAIL)
            return 1;
        busy = busy || run.judgement.verdict == heard::Verdict::TOO_BUSY;
    }
    return busy ? 3 : 0;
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

// One level recorded and measured, quiet or busy: a server of its own, the
// probe of its latency, the recordings and the reference, then the game.
RunResult RunOne(const std::string& level, double seconds, bool busy, bool keep, bool detail)
{
    RunResult failed;
    failed.level = level;
    failed.busy = busy ? 1 : 0;
    char pattern[] = "/tmp/plindor-tempo-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::printf("%s: could not measure: no scratch folder\n", level.c_str());
        return failed;
    }
    const std::string folder = made;
    testsupport::CPulseServer server;
    std::string error;
    if (!server.Start(error)) {
        std::printf("%s: could not measure: %s\n", level.c_str(), error.c_str());
        return failed;
    }
    std::unique_ptr<CBusyCores> cores;
    if (busy)
        cores = std::make_unique<CBusyCores>(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    tempo::HeardRecord record;
    const testsupport::ServerLatency latency = testsupport::MeasureServerLatency(server, folder);
    record.latencyMs = latency.ms;
    record.latencyError = latency.error;

    const std::string sine = folder + "/" + REFERENCE_SOUND;
    testsupport::CPulseRecorder gameRecorder, referenceRecorder;
    testsupport::CPulsePlayer player;
    if (!testsupport::WriteSineWav(sine, seconds + REFERENCE_EXTRA_SECONDS) ||
        !gameRecorder.Start(server, "rec.monitor", folder + "/" + GAME_RECORDING) ||
        !referenceRecorder.Start(server, "ref.monitor", folder + "/" + REFERENCE_RECORDING) ||
        !gameRecorder.WaitForSound(5.0) || !referenceRecorder.WaitForSound(5.0) ||
        !player.PlayFile(server, "ref", sine, REFERENCE_LATENCY_MS)) {
        std::printf("%s: could not measure: the recordings or the reference did not start\n", level.c_str());
        return failed;
    }
    std::vector<std::string> environment = server.GameEnvironment();
    testsupport::CStallWitness witness;
    const bool watching = witness.Start();
    int status = -1;
    const std::string output = testsupport::RunProgram(
        {testsupport::SelfPath(), "--run", level, std::to_string(seconds),
         std::to_string(cores != nullptr ? cores->Count() : 0), folder},
        testsupport::EnvironmentWith(environment), &status);
    std::this_thread::sleep_for(std::chrono::duration<double>(TAIL_SECONDS));
    if (!gameRecorder.Recording() || !referenceRecorder.Recording() || !player.Playing())
        std::printf("%s: a recording or the reference ended before the game did: something else ended its program\n",
                    level.c_str());
    player.Stop();
    gameRecorder.Stop();
    referenceRecorder.Stop();
    witness.Stop();
    record.stallsWatched = watching && witness.RealTime();
    record.stalls = witness.Stalls();
    cores.reset();
    server.Stop();
    record.game = gameRecorder.Arrivals();
    record.reference = referenceRecorder.Arrivals();
    std::remove(sine.c_str());
    if (!output.empty())
        std::printf("%s", output.c_str());
    if (status != 0)
        std::printf("%s: the recorded run ended with %d\n", level.c_str(), status);
    RunResult result = failed;
    if (tempo::WriteHeard(folder + "/" + HEARD, record))
        result = AnalyseFolder(folder, detail);
    else
        std::printf("%s: could not measure: cannot write %s\n", level.c_str(), HEARD);
    if (keep) {
        std::printf("  kept in %s\n", folder.c_str());
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::printf("\n");
    return result;
}

void PrintResults(const std::vector<RunResult>& runs)
{
    std::printf("The runs side by side (holes: runs of exact silence of %lld frames or more in the music, from its "
                "first sound to the end of the play, the pauses' own left out: the game's own / all, with the "
                "longest; clicks: the game's own / all, and those at a call; excused: the share of the music the "
                "reference's drop-outs and the machine's stalls excused, at most %.0f %% judged; ref: the reference's "
                "holes, with the longest, / clicks; stalls: the machine's that met the music; server: the server's "
                "own latency, median/worst; key: a move key to its sound heard, median/worst; changes: part changes "
                "with holes; loops: loop changes where the part's frames moved; erases: against their step, median "
                "and worst; the verdict the judge's):\n",
                heard::HOLE_FRAMES, heard::MOST_EXCUSED_SHARE * 100.0);
    const char* const row = "  %-6s %-5s %-9s %-16s %-13s %-8s %-17s %-9s %-11s %-15s %-9s %-8s %-16s %s\n";
    std::printf(row, "level", "cores", "load", "holes", "clicks", "excused", "ref holes/clicks", "stalls", "server ms",
                "key ms", "changes", "loops", "erases ms", "verdict");
    for (const RunResult& run : runs) {
        char load[32] = "?";
        if (run.loadBefore >= 0.0)
            std::snprintf(load, sizeof load, "%.1f-%.1f", run.loadBefore, run.loadAfter);
        const heard::Judgement& j = run.judgement;
        if (!j.heard && !run.measured) {
            std::printf("  %-6s %-5s %-9s not measured\n", run.level.c_str(), run.busy > 0 ? "busy" : "quiet", load);
            continue;
        }
        char holes[32], clicks[32], excused[16], ref[32], stalls[16], server[32];
        char key[32] = "-", changes[32] = "-", loops[32] = "-", erases[32] = "-";
        std::snprintf(holes, sizeof holes, "%d/%zu (%.1f ms)", j.judgedHoles, j.holes.size(),
                      tempo::LongestHoleMs(j));
        std::snprintf(clicks, sizeof clicks, "%d/%zu (%d)", j.judgedClicks, j.clicks.size(), run.clicksAtCalls);
        std::snprintf(excused, sizeof excused, "%.2f %%", j.excusedShare * 100.0);
        if (j.referenceHeard)
            std::snprintf(ref, sizeof ref, "%d (%.1f ms)/%d", j.referenceHoles,
                          static_cast<double>(j.referenceLongest) / heard::RATE * 1000.0, j.referenceClicks);
        else
            std::snprintf(ref, sizeof ref, "not heard");
        if (j.stallsWatched)
            std::snprintf(stalls, sizeof stalls, "%d", j.stallsMet);
        else
            std::snprintf(stalls, sizeof stalls, "unwatched");
        std::snprintf(server, sizeof server, "%.1f/%.1f", run.latencyMedian, run.latencyWorst);
        if (run.tempo.measured) {
            std::snprintf(key, sizeof key, "%.1f/%.1f (%d)", run.tempo.keyMedian, run.tempo.keyWorst, run.tempo.keys);
            std::snprintf(changes, sizeof changes, "%d of %d", run.tempo.holes, run.tempo.changes);
            std::snprintf(loops, sizeof loops, "%d of %d", run.tempo.loopShifted, run.tempo.loopChanges);
            std::snprintf(erases, sizeof erases, "%+.1f/%+.1f (%d)", run.tempo.beyondMedian, run.tempo.beyondWorst,
                          run.tempo.erases);
        }
        std::printf(row, run.level.c_str(), run.busy > 0 ? "busy" : "quiet", load, holes, clicks, excused, ref, stalls,
                    server, key, changes, loops, erases, run.measured ? j.VerdictName() : "not measured");
    }
}

int RunAll(const std::vector<std::string>& levels, double seconds, bool busy, bool keep, bool detail)
{
    std::printf("Tempo benchmark: %.0f s of each level played by the real game%s, its sound recorded through a "
                "private PulseAudio server beside a plain paplay reference: the holes and clicks a listener hears, "
                "judged against the reference and the machine's stalls, the part and loop changes, the erase sounds "
                "against the half-beats of the music, the lead of every sound\n\n",
                seconds, busy ? ", quiet and with every core kept busy" : "");
    std::vector<RunResult> runs;
    for (const std::string& level : levels) {
        runs.push_back(RunOne(level, seconds, false, keep, detail));
        if (busy)
            runs.push_back(RunOne(level, seconds, true, keep, detail));
    }
    PrintResults(runs);
    const int code = ExitCode(runs);
    std::printf("\nexit %d: %s\n", code,
                code == 0   ? "every run measured and passed"
                : code == 3 ? "no run failed, but the machine was too busy to judge some"
                            : "a run failed, or could not be measured");
    return code;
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
        return ExitCode({AnalyseFolder(args[1], args.size() > 2 && args[2] == "--detail")});

    double seconds = DEFAULT_SECONDS;
    bool keep = false, detail = false, busy = false;
    std::vector<std::string> levels;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::atof(args[++i].c_str());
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
    if (seconds <= 0.0) {
        std::printf("usage: bench_tempo [--seconds S] [--busy] [--keep] [--detail] [LEVEL...]\n");
        return 2;
    }
    return RunAll(levels, seconds, busy, keep, detail);
}
