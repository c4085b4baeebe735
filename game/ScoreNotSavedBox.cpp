#include "game/ScoreNotSavedBox.h"

#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/StartUp.h"
#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"

namespace {

const char* const TITLE = "Score not saved!";
const char* const FIRST_LINE = "Your score could not be saved.";
const char* const LAST_LINE = "The game tries again when you exit.";
const size_t BOX_LINES = 5;

// The screen waiting for the box to be answered.
CGameScreen* g_waitingScreen = nullptr;

void OnScoreNotSavedClosed(int /*result*/)
{
    CGameScreen* screen = g_waitingScreen;
    g_waitingScreen = nullptr;
    if (screen != nullptr)
        screen->RequestClose();
}

int Advance(const CFont& font, char ch)
{
    return font.GetCharAdvance(static_cast<unsigned char>(ch));
}

// Width of the text at the scale, as the text image measures it.
int Scaled(long long advances, float scale)
{
    return static_cast<int>(static_cast<float>(advances) * scale);
}

}  // namespace

std::vector<std::string> BreakIntoLines(const std::string& text, const CFont& font, float scale, int width,
                                        size_t maxLines)
{
    std::vector<std::string> lines;
    std::string line;
    long long lineAdvance = 0;
    // Where the line may break (just after a space or a slash) and the
    // advance of what lies before it.
    size_t breakAt = std::string::npos;
    long long breakAdvance = 0;
    for (char ch : text) {
        const int advance = Advance(font, ch);
        if (!line.empty() && Scaled(lineAdvance + advance, scale) > width) {
            if (breakAt != std::string::npos && breakAt < line.size()) {
                lines.push_back(line.substr(0, breakAt));
                line.erase(0, breakAt);
                lineAdvance -= breakAdvance;
            } else {
                lines.push_back(line);
                line.clear();
                lineAdvance = 0;
            }
            breakAt = std::string::npos;
        }
        line += ch;
        lineAdvance += advance;
        if (ch == ' ' || ch == '/') {
            breakAt = line.size();
            breakAdvance = lineAdvance;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    if (lines.size() <= maxLines || maxLines == 0)
        return lines;
    lines.resize(maxLines);
    std::string& last = lines.back();
    long long lastAdvance = 0;
    for (char ch : last)
        lastAdvance += Advance(font, ch);
    const long long dots = 3LL * Advance(font, '.');
    while (!last.empty() && Scaled(lastAdvance + dots, scale) > width) {
        lastAdvance -= Advance(font, last.back());
        last.pop_back();
    }
    last += "...";
    return lines;
}

bool ShowScoreNotSavedBox(CGameScreen* screen)
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr)
        return false;
    const HighScoreSaveProblem& problem = LastHighScoreSaveProblem();
    std::vector<std::string> folder = {"Folder: " + problem.folder};
    std::vector<std::string> reason = {"Reason: " + problem.reason};
    // The width of the box's lines in the GUI's first font (the one the
    // box's form uses); without them each text keeps one line.
    CForm* box = gui->GetForm(gui->GetMessageBoxForm().index);
    const CControl* label = box != nullptr ? box->GetControl("Line1") : nullptr;
    const CFont* font = IGraphicsManager::GetDefaultFont();
    if (label != nullptr && font != nullptr) {
        const float scale = ResolutionScale > 0.0f ? ResolutionScale : 1.0f;
        // The folder takes what the other lines leave, at least one line.
        reason = BreakIntoLines(reason[0], *font, scale, label->GetWidth(), BOX_LINES - 3);
        folder = BreakIntoLines(folder[0], *font, scale, label->GetWidth(), BOX_LINES - 2 - reason.size());
    }
    std::vector<std::string> lines = {FIRST_LINE};
    lines.insert(lines.end(), folder.begin(), folder.end());
    lines.insert(lines.end(), reason.begin(), reason.end());
    lines.push_back(LAST_LINE);
    lines.resize(BOX_LINES);
    if (!gui->ShowMessageBox(OnScoreNotSavedClosed, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, TITLE, lines[0].c_str(),
                             lines[1].c_str(), lines[2].c_str(), lines[3].c_str(), lines[4].c_str()))
        return false;
    g_waitingScreen = screen;
    return true;
}
