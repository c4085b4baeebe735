#include "game/HighScoreTable.h"

int HighScores[HIGH_SCORE_COUNT] = {1100, 1000, 900, 800, 700, 600, 500, 400, 300, 200};
std::string HighScoreNames[HIGH_SCORE_COUNT] = {"tolvin", "Kelvane", "tolvin", "Kelvane", "tolvin",
                                                "Kelvane", "tolvin", "Kelvane", "tolvin", "Kelvane"};
std::string PlayerName = "Player 1";

void ResetHighScores()
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = 1100 - 100 * i;
        HighScoreNames[i] = i % 2 == 0 ? "tolvin" : "Kelvane";
    }
}
