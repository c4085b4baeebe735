#include "game/ScoreNotSavedBox.h"

#include <string>
#include <vector>

#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "gui/GUISystem.h"
#include "gui/MessageBoxLoan.h"
#include "gui/TextFit.h"

namespace {

const char* const TITLE = "Score not saved!";
const char* const FIRST_LINE = "Your score could not be saved.";
const char* const LAST_LINE = "The game tries again when you exit.";
// The lines between the first and the last hold the folder and the reason.
const size_t MIDDLE_LINES = MESSAGE_BOX_LINES - 2;

void OnScoreNotSavedClosed(void* owner, int /*result*/)
{
    static_cast<CGameScreen*>(owner)->RequestClose();
}

}  // namespace

bool ShowScoreNotSavedBox(CGameScreen* screen)
{
    CGUISystem* gui = GetGUISystem();
    if (gui == nullptr || screen == nullptr)
        return false;
    const HighScoreSaveProblem& problem = LastHighScoreSaveProblem();
    std::vector<std::string> folder = {"Folder: " + problem.folder};
    std::vector<std::string> reason = {"Reason: " + problem.reason};
    // The folder comes first: it takes what it needs but one line, which
    // the reason keeps; without a text image each keeps one line.
    LabelTextRoom room;
    if (GetMessageBoxLineRoom(*gui, room)) {
        folder = BreakIntoLines(*room.font, folder[0], room.scale, room.room, MIDDLE_LINES - 1);
        reason = BreakIntoLines(*room.font, reason[0], room.scale, room.room, MIDDLE_LINES - folder.size());
    }
    std::vector<std::string> lines = {FIRST_LINE};
    lines.insert(lines.end(), folder.begin(), folder.end());
    lines.insert(lines.end(), reason.begin(), reason.end());
    lines.push_back(LAST_LINE);
    lines.resize(MESSAGE_BOX_LINES);
    return LendMessageBox(*gui, screen, OnScoreNotSavedClosed, MSGBOX_OK, MSGBOX_ICON_EXCLAMATION, TITLE,
                          lines.data());
}
