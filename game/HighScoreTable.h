// The high-score table: ten scores with the players' names, best first, and
// the name proposed for the next entry. Stored under the current user's key
// "Software\Plindor" as "Score0".."Score9": each a 24-byte record (six
// score digits, the name, a checksum) compressed with zlib.
//
// Several programs may share the store. A save therefore reads the stored
// table again and puts this run's new entries into it, so it never erases
// what another program stored since this one loaded; it does so holding the
// named mutex of the store's folder (CreateMutexA), the registry's write
// lock, so two saves at one moment are made one after the other, and
// nothing a program leaves behind on disk can keep a save from it. A store
// that does not read back as a table is copied beside the registry file
// before anything can replace it and the log names the record and the
// fault; the next save writes the table in memory over it.
// A registry file too large to be a store is moved aside unread.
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

// Fills the table from the registry and forgets the entries of the last
// table. A missing key, or a key without any score value (the launcher's
// alone), is a first start: the defaults. Any other missing or damaged value
// resets the whole table to the defaults as well, with one log line naming
// it and the copy of the store kept beside it.
void LoadHighScores();
// Stores the table: the entries inserted since the load, put into the table
// as it is stored now by the same place rule (the table in memory becomes
// that table); the table in memory as it stands when nothing is stored or
// the store is damaged or cannot be read. True when the ten values were
// written; false, with a log line and LastHighScoreSaveProblem, when they
// could not be (also when another program's save held the store for 5
// seconds), and the new entries wait for the next save.
bool SaveHighScores();

// Why the last save failed, for the player: the folder of the store and
// the system's reason ("No space left on device"); both empty once a save
// has stored the table.
struct HighScoreSaveProblem {
    std::string folder;
    std::string reason;
};
const HighScoreSaveProblem& LastHighScoreSaveProblem();
// Writes the table in memory as it stands over whatever is stored, the ten
// values in one atomic registry write. False, with a log line, on failure.
bool WriteHighScoreTable();
// Scores 1100, 1000, ..., 200 with two names alternating.
void ResetHighScores();

// The place a score earns in the table in memory: the first whose score is
// below it, so an equal score goes below; -1 when it beats none.
int HighScorePlace(int score);
// A new entry at the place (0..9; anything else does nothing): the places
// below move down one and the last drops out. The entry is this run's
// until a save has stored it.
void InsertHighScore(int place, int score, const std::string& name);

// The 24 plain bytes of one record; scores above 999999 are stored as
// 999999 and names are cut to 13 characters, so the fields never overlap.
std::vector<uint8_t> BuildHighScoreRecord(int score, const std::string& name);
