#include "game/HighScoreTable.h"

#include <zlib.h>  // Required for: compress2, uncompress

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "platform/win32/Win32.h"

int HighScores[HIGH_SCORE_COUNT] = {};
std::string HighScoreNames[HIGH_SCORE_COUNT];
std::string PlayerName;

namespace {

const char* const kKey = "Software\\Plindor";
const size_t kRecordSize = 24;
const size_t kBufferSize = 80;
const int kHighestScore = 999999;
// How long a save waits for another program's write to the store to end.
const DWORD kLockWaitMilliseconds = 5000;

struct Entry {
    int score;
    std::string name;
};

// The names entered since the table was loaded that no save has stored yet.
std::vector<Entry> g_newEntries;

struct Table {
    int scores[HIGH_SCORE_COUNT] = {};
    std::string names[HIGH_SCORE_COUNT];
};

enum class StoreState { TABLE, NONE, DAMAGED, UNREADABLE };

// What the registry holds: for a damaged store, the first record that fails
// and why.
struct Reading {
    StoreState state = StoreState::TABLE;
    int place = -1;
    const char* fault = "";
};

int32_t Checksum(const uint8_t* record)
{
    int32_t sum = 0;
    for (int i = 0; i < 18; ++i)
        sum += static_cast<int8_t>(record[i]);
    return sum;
}

// Where the table goes, for log lines.
const char* RegistryLocation()
{
    const char* path = Win32RegistryPath();
    return path[0] != '\0' ? path : "(no folder for settings: HOME is not set)";
}

std::string ValueName(int place)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Score%i", place);
    return name;
}

const char* const kUnreadable = "could not be read";

// Null when the place loaded, otherwise what is wrong with its value
// (kUnreadable when the registry could not be read at all).
const char* ReadPlace(HKEY key, int place, Table& table)
{
    uint8_t stored[kBufferSize] = {};
    DWORD size = kBufferSize;
    const LSTATUS queried = RegQueryValueExA(key, ValueName(place).c_str(), nullptr, nullptr, stored, &size);
    if (queried == ERROR_FILE_NOT_FOUND)
        return "is missing";
    if (queried == ERROR_MORE_DATA)
        return "is longer than 80 bytes";
    if (queried != ERROR_SUCCESS)
        return kUnreadable;
    uint8_t record[kBufferSize] = {};
    uLongf unpacked = kBufferSize;
    if (uncompress(record, &unpacked, stored, size) != Z_OK)
        return "does not decompress";
    const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(record[20]) | (static_cast<uint32_t>(record[21]) << 8) |
                                                  (static_cast<uint32_t>(record[22]) << 16) |
                                                  (static_cast<uint32_t>(record[23]) << 24));
    if (Checksum(record) != expected)
        return "has a wrong checksum";
    // The bytes need not be digits: each one counts as its distance from '0'.
    const int weights[6] = {100000, 10000, 1000, 100, 10, 1};
    int score = 0;
    for (int i = 0; i < 6; ++i)
        score += (static_cast<int>(record[i]) - '0') * weights[i];
    table.scores[place] = score;
    // Bytes 6..19 hold the name and its NUL; the zeroed buffer ends it.
    table.names[place] = std::string(reinterpret_cast<const char*>(record + 6), strnlen(reinterpret_cast<const char*>(record + 6), 14));
    return nullptr;
}

// True when not one of the ten values exists under the key.
bool NoScoreValues(HKEY key)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        DWORD size = 0;
        if (RegQueryValueExA(key, ValueName(i).c_str(), nullptr, nullptr, nullptr, &size) != ERROR_FILE_NOT_FOUND)
            return false;
    }
    return true;
}

// Reads the stored table, stopping at the first record that fails.
Reading ReadStoredTable(Table& table)
{
    Reading reading;
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS) {
        reading.state = opened == ERROR_FILE_NOT_FOUND ? StoreState::NONE : StoreState::UNREADABLE;
        return reading;
    }
    for (int i = 0; i < HIGH_SCORE_COUNT && reading.state == StoreState::TABLE; ++i) {
        if (const char* fault = ReadPlace(key, i, table)) {
            reading.state = fault == kUnreadable ? StoreState::UNREADABLE : StoreState::DAMAGED;
            reading.place = i;
            reading.fault = fault;
        }
    }
    // The launcher makes the key for its own values before any game ends.
    if (reading.state == StoreState::DAMAGED && reading.place == 0 && NoScoreValues(key))
        reading.state = StoreState::NONE;
    RegCloseKey(key);
    return reading;
}

// The folder the table goes to, for the player.
std::string RegistryFolder()
{
    const std::string path = Win32RegistryPath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(RegistryLocation()) : path.substr(0, slash);
}

HighScoreSaveProblem g_problem;

// Logs a failed save with the reason (the registry's own words unless
// given) and keeps both for the player.
void SaveFailed(const char* what, const std::string& reason = Win32RegistryFailure())
{
    g_problem.folder = RegistryFolder();
    g_problem.reason = reason;
    WriteLogEntry(LOG_ERROR, 2, "SaveHighScores: %s %s: %s\n", what, RegistryLocation(), g_problem.reason.c_str());
}

// Copies a damaged store beside the registry file (a copy that already
// holds the same bytes is used again); the end of the log line saying so.
std::string KeepCopy()
{
    const std::string copy = Win32KeepRegistryCopy();
    return copy.empty() ? std::string("could not be copied") : "is copied to " + copy;
}

void PutIntoPlace(int place, int score, const std::string& name)
{
    for (int i = HIGH_SCORE_COUNT - 1; i > place; --i) {
        HighScores[i] = HighScores[i - 1];
        HighScoreNames[i] = HighScoreNames[i - 1];
    }
    HighScores[place] = score;
    HighScoreNames[place] = name;
}

void UseTable(const Table& table)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = table.scores[i];
        HighScoreNames[i] = table.names[i];
    }
}

// The save proper, while the registry's write lock is held.
bool SaveLocked()
{
    Table stored;
    const Reading reading = ReadStoredTable(stored);
    if (reading.state == StoreState::TABLE) {
        UseTable(stored);
        for (const Entry& entry : g_newEntries) {
            const int place = HighScorePlace(entry.score);
            if (place >= 0)
                PutIntoPlace(place, entry.score, entry.name);
        }
    } else if (reading.state == StoreState::DAMAGED) {
        // Its copy is kept beside it, so the table in memory takes its place.
        WriteLogEntry(LOG_ERROR, 2, "SaveHighScores: Score%i %s; the table in memory replaces the stored one, which %s\n",
                      reading.place, reading.fault, KeepCopy().c_str());
    }
    if (!WriteHighScoreTable())
        return false;
    g_newEntries.clear();
    return true;
}

}  // namespace

void ResetHighScores()
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = 1100 - 100 * i;
        HighScoreNames[i] = i % 2 == 0 ? "tolvin" : "Kelvane";
    }
}

int HighScorePlace(int score)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        if (HighScores[i] < score)
            return i;
    }
    return -1;
}

void InsertHighScore(int place, int score, const std::string& name)
{
    if (place < 0 || place >= HIGH_SCORE_COUNT)
        return;
    PutIntoPlace(place, score, name);
    g_newEntries.push_back({score, name});
}

std::vector<uint8_t> BuildHighScoreRecord(int score, const std::string& name)
{
    std::vector<uint8_t> record(kRecordSize, 0);
    const int clamped = score < 0 ? 0 : (score > kHighestScore ? kHighestScore : score);
    char text[32];
    std::snprintf(text, sizeof(text), "%06i", clamped);
    std::memcpy(record.data(), text, 6);
    const std::string cut = name.substr(0, HIGH_SCORE_NAME_CHARS);
    std::memcpy(record.data() + 6, cut.data(), cut.size());
    const uint32_t sum = static_cast<uint32_t>(Checksum(record.data()));
    for (int i = 0; i < 4; ++i)
        record[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    return record;
}

void LoadHighScores()
{
    g_newEntries.clear();
    Table table;
    const Reading reading = ReadStoredTable(table);
    // A store too large to read was moved aside unread by the registry.
    const std::string moved = Win32TakeMovedRegistry();
    if (!moved.empty())
        WriteLogEntry(LOG_ERROR, 2, "LoadHighScores: %s was larger than 16 MB; it is moved unread to %s%s\n",
                      RegistryLocation(), moved.c_str(),
                      reading.state == StoreState::NONE ? " and the table starts from the defaults" : "");
    if (reading.state == StoreState::TABLE) {
        UseTable(table);
        return;
    }
    ResetHighScores();
    if (reading.state == StoreState::DAMAGED)
        WriteLogEntry(LOG_ERROR, 2, "LoadHighScores: Score%i %s; the table starts from the defaults and the stored one %s\n",
                      reading.place, reading.fault, KeepCopy().c_str());
    else if (reading.state == StoreState::UNREADABLE)
        WriteLogEntry(LOG_ERROR, 2, "LoadHighScores: could not read %s (%s); the table starts from the defaults\n",
                      RegistryLocation(), Win32RegistryFailure().c_str());
}

bool SaveHighScores()
{
    // The key is opened first, made when it is missing, so that the folder
    // of the store is there: a store that cannot be written fails here, with
    // the registry's reason.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        SaveFailed("could not open the high-score key in");
        return false;
    }
    RegCloseKey(key);
    // The stored table is read, merged and written over with no other
    // program's save in between: under the mutex of the store's folder,
    // which every program's write there takes.
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, RegistryFolder().c_str());
    const DWORD waited = mutex != nullptr ? WaitForSingleObject(mutex, kLockWaitMilliseconds) : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        if (mutex != nullptr)
            CloseHandle(mutex);
        SaveFailed("could not get the write lock of", waited == WAIT_TIMEOUT
                                                          ? "another program kept it locked for 5 seconds"
                                                          : "its folder could not be locked");
        return false;
    }
    const bool stored = SaveLocked();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (stored)
        g_problem = HighScoreSaveProblem();
    return stored;
}

const HighScoreSaveProblem& LastHighScoreSaveProblem()
{
    return g_problem;
}

bool WriteHighScoreTable()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        SaveFailed("could not open the high-score key in");
        return false;
    }
    bool stored = true;
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        const std::vector<uint8_t> record = BuildHighScoreRecord(HighScores[i], HighScoreNames[i]);
        uint8_t packed[kBufferSize];
        uLongf packedSize = kBufferSize;
        const uint8_t* bytes = packed;
        DWORD size = 0;
        if (compress2(packed, &packedSize, record.data(), record.size(), 9) == Z_OK) {
            size = static_cast<DWORD>(packedSize);
        } else {
            bytes = record.data();
            size = static_cast<DWORD>(record.size());
        }
        stored = RegSetValueExA(key, ValueName(i).c_str(), 0, REG_BINARY, bytes, size) == ERROR_SUCCESS && stored;
    }
    // The ten values reach the file together when the key is closed.
    stored = RegCloseKey(key) == ERROR_SUCCESS && stored;
    if (!stored)
        SaveFailed("could not store the high scores in");
    return stored;
}
