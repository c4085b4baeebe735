// The game program's start-up values: the layout globals (designed for a
// 1024 x 768 screen and scaled once by WinMain), the level strings, and the
// command-line grammar that the launcher's mode argument follows.
#pragma once
#include <string>

struct ScreenPoint {
    int x;
    int y;
};

extern int ScreenWidth;
extern int ScreenHeight;
extern float ResolutionScale;
extern int CellWidth;
extern int CellHeight;
extern int TimerImageOffset;
extern ScreenPoint PreviewOrigin;
extern ScreenPoint BoardOrigin;
// The level file the next game screen reads; "Base\BasePak.xml" at start.
extern std::string CurrentLevelPath;
// A sound file replacing the level's song (direct play only).
extern std::string SongOverride;

class CMainMenuScreen;
extern CMainMenuScreen* MainMenuInstance;

// What the argument text asks for.
struct CommandLine {
    bool startLauncher = false;  // shorter than three characters
    int width = 1024;
    int height = 768;
    bool fullScreen = false;
    bool directPlay = false;
    std::string level;
    std::string song;
};

CommandLine ParseCommandLine(const std::string& arguments);

// Sets ScreenWidth/ScreenHeight and scales every layout value from its
// 1024-based design value (rounded: + 0.5, truncated).
void ApplyResolution(int width, int height);

// Registers the six embedded archives as "1" to "6".
void MountArchives();

// The text of the "We're Sorry!" box for a missing full-screen mode.
std::string FullScreenMissingText(int width);
