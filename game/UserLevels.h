// User-made levels: folders under "Mods\" in the current directory, each
// describing its level in "About.xml" (root element About with the
// attributes title, file, icon, graphics, music and url). The main menu
// scans them once when it opens and browses them on its form "Mod".
#pragma once
#include <string>
#include <vector>

class CLabel;
class TiXmlDocument;

// One user level; every field is empty unless its About file gives it.
struct ModInfo {
    std::string title;
    std::string file;      // the level file, resolved from the current directory
    std::string music;
    std::string graphics;
    std::string url;       // shown only; nothing opens it
    std::string icon;      // texture name of the browser's picture
};

// The listing pattern of the user levels' folder.
extern const char* const USER_LEVEL_PATTERN;

// The text as the label can show it inside its box: whole when it fits,
// otherwise cut after the longest start that fits with "..." after it.
std::string FitLabelText(const CLabel& label, const std::string& text);

// Reads the first top-level About element of a document into info; false
// (info untouched) when the document has none.
bool ReadModInfo(const TiXmlDocument& document, ModInfo& info);

// Every folder entry of "Mods\" without the system attribute (the "." and
// ".." entries included), in listing order, whose About file loads and has
// an About element. Empty when the folder is missing. An entry whose About
// file lies outside the game folder (a link out) is skipped with one log
// line; otherwise only the XML loading logs (a broken, oversized or
// unreadable About file).
std::vector<ModInfo> FindUserLevels();

// The browser's position after Next or Prev, wrapping at both ends; -1 for
// an empty list.
int NextModIndex(int current, int count);
int PreviousModIndex(int current, int count);
