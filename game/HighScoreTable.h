// The high-score table: ten scores with the players' names, best first, and
// the name proposed for the next entry.
#pragma once
#include <string>

const int HIGH_SCORE_COUNT = 10;

extern int HighScores[HIGH_SCORE_COUNT];
extern std::string HighScoreNames[HIGH_SCORE_COUNT];
extern std::string PlayerName;

// Scores 1100, 1000, ..., 200 with two names alternating.
void ResetHighScores();
