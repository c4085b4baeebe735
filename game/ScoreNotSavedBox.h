// The box that tells the player at once that a new high score could not be
// saved: the folder of the store, the system's reason, and that the game
// tries again when it exits. The score stays in the table in memory.
#pragma once
#include <string>
#include <vector>

class CFont;
class CGameScreen;

// Shows the box for the last failed save over the game screen, which closes
// (and the menu comes back) when the player answers it. False when no box
// could be shown; the caller closes the screen itself then.
bool ShowScoreNotSavedBox(CGameScreen* screen);

// The text broken into lines that are at most the width wide in the font at
// the scale, after a space or a slash where the line has one, else where the
// width runs out; at most maxLines, the last one cut and ended by "..." when
// the text needs more.
std::vector<std::string> BreakIntoLines(const std::string& text, const CFont& font, float scale, int width,
                                        size_t maxLines);
