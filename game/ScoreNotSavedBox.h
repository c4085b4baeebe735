// The box that tells the player at once that a new high score could not be
// saved: the folder of the store, the system's reason, and that the game
// tries again when it exits. The score stays in the table in memory. The
// box is lent to the game screen: it gives back the lines it wrote, and it
// goes away unanswered when the screen closes first.
#pragma once

class CGameScreen;

// Shows the box for the last failed save over the game screen, which closes
// (and the menu comes back) when the player answers it. False when no box
// could be shown; the caller closes the screen itself then.
bool ShowScoreNotSavedBox(CGameScreen* screen);
