// The high-score table: ten scores with the players' names, best first, and
// the name proposed for the next entry. Stored under the current user's key
// "Software\Plindor" as "Score0".."Score9": each a 24-byte record (six
// score digits, the name, a checksum) compressed with zlib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

const int HIGH_SCORE_COUNT = 10;
// Longest name a record holds.
const int HIGH_SCORE_NAME_CHARS = 13;

extern int HighScores[HIGH_SCORE_COUNT];
extern std::string HighScoreNames[HIGH_SCORE_COUNT];
extern std::string PlayerName;

// Fills the table from the registry; any missing or damaged value (one
// over 80 bytes, one that does not decompress, or a wrong checksum) resets
// the whole table to the defaults.
void LoadHighScores();
// Writes the ten values in one atomic registry write: afterwards the stored
// table is the old one or this one, never a mix. False, with a log line,
// when they could not be stored.
bool SaveHighScores();
// Scores 1100, 1000, ..., 200 with two names alternating.
void ResetHighScores();

// The 24 plain bytes of one record; scores above 999999 are stored as
// 999999 and names are cut to 13 characters, so the fields never overlap.
std::vector<uint8_t> BuildHighScoreRecord(int score, const std::string& name);
