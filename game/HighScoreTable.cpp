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

int32_t Checksum(const uint8_t* record)
{
    int32_t sum = 0;
    for (int i = 0; i < 18; ++i)
        sum += static_cast<int8_t>(record[i]);
    return sum;
}

// Where the table goes, for the log line of a failed save.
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

bool LoadPlace(HKEY key, int place)
{
    uint8_t stored[kBufferSize] = {};
    DWORD size = kBufferSize;
    if (RegQueryValueExA(key, ValueName(place).c_str(), nullptr, nullptr, stored, &size) != ERROR_SUCCESS)
        return false;
    uint8_t record[kBufferSize] = {};
    uLongf unpacked = kBufferSize;
    if (uncompress(record, &unpacked, stored, size) != Z_OK)
        return false;
    const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(record[20]) | (static_cast<uint32_t>(record[21]) << 8) |
                                                  (static_cast<uint32_t>(record[22]) << 16) |
                                                  (static_cast<uint32_t>(record[23]) << 24));
    if (Checksum(record) != expected)
        return false;
    // The bytes need not be digits: each one counts as its distance from '0'.
    const int weights[6] = {100000, 10000, 1000, 100, 10, 1};
    int score = 0;
    for (int i = 0; i < 6; ++i)
        score += (static_cast<int>(record[i]) - '0') * weights[i];
    HighScores[place] = score;
    // Bytes 6..19 hold the name and its NUL; the zeroed buffer ends it.
    HighScoreNames[place] = std::string(reinterpret_cast<const char*>(record + 6), strnlen(reinterpret_cast<const char*>(record + 6), 14));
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
    HKEY key = nullptr;
    bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (ok) {
        for (int i = 0; i < HIGH_SCORE_COUNT && ok; ++i)
            ok = LoadPlace(key, i);
        RegCloseKey(key);
    }
    if (!ok)
        ResetHighScores();
}

bool SaveHighScores()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        WriteLogEntry(LOG_ERROR, 2, "SaveHighScores: could not open the high-score key in %s\n", RegistryLocation());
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
        WriteLogEntry(LOG_ERROR, 2, "SaveHighScores: could not store the high scores in %s\n", RegistryLocation());
    return stored;
}
