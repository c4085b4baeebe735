/*
 * Holds the layout globals at their 1024 x 768 design values, plus the start-up helpers that
 * WinMain uses. ParseCommandLine reads the mode argument, ApplyResolution rescales the globals
 * from the chosen width, MountArchives is handed to the application as its startup callback, and
 * FullScreenMissingText words the notice shown when the full-screen mode is not available.
 */
#include "game/StartUp.h"

#include "engine/ArchiveFile.h"
#include "engine/StringHelpers.h"

int ScreenWidth = 1024;
int ScreenHeight = 768;
float ResolutionScale = 1.0f;
int CellWidth = 40;
int CellHeight = 40;
int TimerImageOffset = 40;
ScreenPoint PreviewOrigin = {20, 80};
ScreenPoint BoardOrigin = {180, 600};
std::string CurrentLevelPath = "Base\\BasePak.xml";
std::string SongOverride;
CMainMenuScreen* MainMenuInstance = nullptr;

namespace {

int Scaled(int designValue)
{
    // Rounds by adding 0.5 and truncating. At 800 wide the scale is 0.78125, so 40 gives 31.25 +
    // 0.5 = 31.75, which truncates to 31, and 180 gives 141.125, which truncates to 141.
    return static_cast<int>(static_cast<float>(designValue) * ResolutionScale + 0.5f);
}

// The token after the first occurrence of the marker, up to the next blank.
bool FindToken(const std::string& text, char marker, std::string& token)
{
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    const size_t start = at + 1;
    // A marker followed at once by a blank, or standing at the text's end, yields an empty token
    // and still returns true.
    size_t end = text.find(' ', start);
    if (end == std::string::npos)
        end = text.size();
    token = StrMid(text, static_cast<int>(start), static_cast<int>(end - start));
    return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::string& arguments)
{
    CommandLine line;
    if (arguments.size() < 3) {
        line.startLauncher = true;
        return line;
    }
    int prefix = 0;
    const std::string first3 = StrLeft(arguments, 3);
    if (first3 == "512") {
        line.width = 512;
        prefix = 3;
    } else if (first3 == "640") {
        line.width = 640;
        prefix = 3;
    } else if (first3 == "800") {
        line.width = 800;
        prefix = 3;
    } else if (StrLeft(arguments, 4) == "1024") {
        line.width = 1024;
        prefix = 4;
    }
    // A text with none of the four prefixes keeps width 1024 and prefix 0, so the 'T' test reads
    // its first character. Heights follow as 512 gives 384, 640 gives 480, 800 gives 600 and 1024
    // gives 768. For example, "800T -level.xml" asks for 800 x 600, full screen, with direct play
    // of level.xml.
    line.height = line.width * 3 / 4;
    // The size check covers a text that is only the prefix, such as "800".
    line.fullScreen = static_cast<size_t>(prefix) < arguments.size() && arguments[prefix] == 'T';
    // Direct play depends on the first '-' anywhere in the text, and the song on the first '$'.
    line.directPlay = FindToken(arguments, '-', line.level);
    FindToken(arguments, '$', line.song);
    return line;
}

void ApplyResolution(int width, int height)
{
    ScreenWidth = width;
    ScreenHeight = height;
    // The scale comes from the width alone; the height is stored as given.
    ResolutionScale = static_cast<float>(width) / 1024.0f;
    CellHeight = Scaled(40);
    // Cells stay square, both sides taken from the scaled height.
    CellWidth = CellHeight;
    TimerImageOffset = Scaled(40);
    PreviewOrigin = {Scaled(20), Scaled(80)};
    BoardOrigin = {Scaled(180), Scaled(600)};
}

void MountArchives()
{
    RegisterArchiveResource(117, "Archive", "1");
    RegisterArchiveResource(118, "Archive", "2");
    RegisterArchiveResource(119, "Archive", "3");
    RegisterArchiveResource(120, "Archive", "4");
    RegisterArchiveResource(121, "Archive", "5");
    RegisterArchiveResource(122, "Archive", "6");
}

std::string FullScreenMissingText(int width)
{
    std::string part;
    switch (width) {
    case 1024: part = "of 1024 x 768 as required for \"High Resolution\". "; break;
    case 800: part = "of 800 x 600 as required for \"Medium Resolution\". "; break;
    case 640: part = "of 640 x 480 as required for \"Low Resolution\". "; break;
    // Any other width, 512 included, gets the generic wording.
    default: part = "as required. "; break;
    }
    return "This computer does not support a fullscreen video mode " + part +
           "\nPlease try an alternative resolution or running in a desktop window.";
}
