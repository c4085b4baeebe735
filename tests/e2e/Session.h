// The world of one end-to-end case: its own X server (Xvfb on a display it
// picks itself), its own working directory under the build tree with the
// built programs linked in, its own XDG_CONFIG_HOME (the registry), and the
// real Plindor started there as a player would start it. Keys and clicks go
// through xdotool, screenshots through xwd; every named screenshot is kept
// as a PNG in the case's directory.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "Screenshot.h"

namespace e2e {

// Waits are multiplied by this: the sanitizer build runs the game slower.
extern const double PATIENCE;
// True in the sanitizer build.
extern const bool SANITIZED;

// The tools the suite needs on PATH; the missing ones, space separated.
std::string MissingTools();

// A process this suite started, in a process group of its own, so that
// stopping it also stops what it started. The destructor stops it.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // stdout and stderr go to outFile; keepFd stays open in the child.
    bool Start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
               const std::string& outFile, int keepFd = -1);
    // True when the process ended within the time; status is its exit code
    // (-1 becomes 255), or 128 + the signal that ended it.
    bool Wait(double seconds, int* status);
    bool Running();
    void Stop();
    // Once the process has ended: the most memory it held at once (its peak
    // resident set, in kilobytes), as the system reported at its end; 0 before.
    long PeakKilobytes() const { return m_done ? m_usage.ru_maxrss : 0; }

private:
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = 0;
    struct rusage m_usage = {};
};

// What a case runs on, past its name.
struct CaseOptions {
    int screenWidth = 1024;
    int screenHeight = 768;
    // The game program the case starts; empty: the suite's own build. The
    // launcher is looked for beside it.
    std::string game;
    // The X server keeps its screen in a file of the case's directory,
    // which ScreenFile reads without starting a tool.
    bool screenFile = false;
};

class Case {
public:
    // name: the directory under the suite's root; the screen size of its X server.
    explicit Case(const std::string& name, int screenWidth = 1024, int screenHeight = 768);
    Case(const std::string& name, const CaseOptions& options);
    ~Case();

    // False, with the reason in Error(), when the X server did not start.
    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    const std::string& Dir() const { return m_dir; }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    // Starts ./Plindor in the case's directory with the argument text; under
    // a wrapper command (its words before the game's), when one is given.
    bool StartGame(const std::string& argumentText, const std::vector<std::string>& wrapper = {});
    // Starts the real launcher in the case's directory in place of the game
    // (and of the stub the game would start), without the leak checker;
    // WaitForExit, GameOutput and the other game calls then concern it.
    bool StartLauncher();
    // The game's exit code once it has ended within the time, else -1000.
    int WaitForExit(double seconds);
    bool GameRunning() { return m_game.Running(); }
    void StopGame() { m_game.Stop(); }
    // The game's peak resident set in kilobytes, once it has ended; else 0.
    long GamePeakKilobytes() const { return m_game.PeakKilobytes(); }
    // The game's window on the screen (false until it is mapped).
    bool GameWindow(Rect& window, double seconds);
    // The window whose title is the text, on the screen.
    bool WindowTitled(const std::string& title, Rect& window, double seconds);

    // xdotool with the arguments, on this case's display.
    bool Xdotool(const std::vector<std::string>& args);
    // The same, started without waiting for it: the caller waits on the tool.
    bool StartXdotool(const std::vector<std::string>& args, Child& tool);
    void Key(const std::string& key) { Xdotool({"key", key}); }
    void KeyDown(const std::string& key) { Xdotool({"keydown", key}); }
    void KeyUp(const std::string& key) { Xdotool({"keyup", key}); }
    void MouseTo(int x, int y);
    // The time just before the press, after the pointer came to the place.
    double Click(int x, int y);
    // Moves the pointer out of the way of buttons (hovering recolours them).
    void ParkMouse() { MouseTo(m_screenWidth - 1, m_screenHeight - 1); }

    // Ends the case's X server, as when a display goes away under the game.
    void StopServer() { m_server.Stop(); }

    // The whole screen now; empty when xwd failed. A non-empty name keeps it as name.png.
    Image Shot(const std::string& name = "");
    // The whole screen now, read from the X server's own file of it (a case
    // made with screenFile): far quicker than a Shot, for a wait that polls
    // often. Empty when the file cannot be read.
    Image ScreenFile() const;
    // Screenshots until ok holds or the time runs out; the last one is kept
    // as name.png either way, and met says which it was.
    Image WaitFor(const std::string& name, double seconds, const std::function<bool(const Image&)>& ok, bool* met);
    // Screenshots until two in a row are the same within the rectangle (the
    // whole screen when it is empty), so that a comparison sees the picture
    // at rest; kept and reported as WaitFor does.
    Image WaitForRest(const std::string& name, double seconds, Rect region, bool* met);

    // The runtime log the game wrote in the case's directory, without its markup.
    std::string LogText() const;
    // What the game printed (sanitizer reports land here).
    std::string GameOutput() const;
    // The environment the game runs with.
    std::vector<std::string> Environment() const;
    // The folder the game keeps its registry in (XDG_CONFIG_HOME): the
    // case's own, or another case's, so that two games share one store.
    const std::string& Config() const { return m_config; }
    void ShareConfigOf(const Case& other) { m_config = other.m_config; }
    // The name the game proposes at name entry (its USERNAME).
    void SetPlayerName(const std::string& name) { m_playerName = name; }
    // The folders the game finds programs in (its PATH, where the desktop's
    // opener of web pages is looked for); the suite's own PATH unless set.
    void SetProgramPath(const std::string& path) { m_programPath = path; }
    // Variables of the game's environment beside the case's own ones
    // ("NAME=value": a sound server's, a driver's), for the games it starts
    // from now on.
    void AddEnvironment(const std::string& variable) { m_extraEnvironment.push_back(variable); }
    void AddEnvironment(const std::vector<std::string>& entries)
    {
        m_extraEnvironment.insert(m_extraEnvironment.end(), entries.begin(), entries.end());
    }
    // The game's sound written to `file` by SDL's disk driver as it pulls it
    // in real time: interleaved stereo floats at the mixing rate.
    void RecordSoundTo(const std::string& file)
    {
        AddEnvironment("SDL_AUDIODRIVER=disk");
        AddEnvironment("SDL_DISKAUDIOFILE=" + file);
    }

private:
    bool StartServer();

    std::string m_name;
    std::string m_dir;
    int m_screenWidth;
    int m_screenHeight;
    std::string m_gameProgram;
    std::string m_launcherProgram;
    bool m_screenFile = false;
    std::string m_display;
    std::string m_config;
    std::string m_playerName = "WWWWWWWWWWWW";
    std::string m_programPath;
    std::vector<std::string> m_extraEnvironment;
    Child m_server;
    Child m_game;
    int m_games = 0;
    bool m_ready = false;
    std::string m_error;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadWhole(const std::string& path);

// Seconds since an arbitrary start.
double Now();
void Sleep(double seconds);

}  // namespace e2e
