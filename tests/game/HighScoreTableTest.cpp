#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures/images/ImageTestStack.h"
#include "game/HighScoreTable.h"
#include "../support/KillDuringWrites.h"
#include "tests/support/ScratchRegistry.h"
#include "platform/win32/Win32.h"

namespace {

// Every test gets a registry file of its own.
class HighScoreTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = 0;
            HighScoreNames[i].clear();
        }
    }
    static std::vector<uint8_t> Stored(int place)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        std::vector<uint8_t> bytes(80);
        DWORD size = 80;
        DWORD type = 0;
        const std::string name = "Score" + std::to_string(place);
        EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, &type, bytes.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        RegCloseKey(key);
        bytes.resize(size);
        return bytes;
    }
    static void Store(int place, const std::vector<uint8_t>& bytes)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::string name = "Score" + std::to_string(place);
        RegSetValueExA(key, name.c_str(), 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    // A record with its checksum put right, as its zlib stream.
    static std::vector<uint8_t> Packed(std::vector<uint8_t> record)
    {
        int32_t sum = 0;
        for (int i = 0; i < 18; ++i)
            sum += static_cast<int8_t>(record[static_cast<size_t>(i)]);
        for (int i = 0; i < 4; ++i)
            record[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(sum) >> (8 * i));
        uint8_t packed[80];
        uLongf size = sizeof(packed);
        compress2(packed, &size, record.data(), record.size(), 9);
        return std::vector<uint8_t>(packed, packed + size);
    }
    static void ExpectDefaults()
    {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            EXPECT_EQ(HighScores[i], 1100 - 100 * i);
            EXPECT_EQ(HighScoreNames[i], i % 2 == 0 ? "tolvin" : "Kelvane");
        }
    }
    testsupport::ScratchRegistry registry;
    const std::string dir = registry.Path();
};

}  // namespace

TEST_F(HighScoreTable, FirstStartGivesTheDefaults)
{
    LoadHighScores();
    ExpectDefaults();
}

TEST_F(HighScoreTable, SaveAndLoadRoundTrip)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = 5000 - i * 7;
        HighScoreNames[i] = "player" + std::to_string(i);
    }
    HighScoreNames[3] = "a name far longer than thirteen";
    SaveHighScores();
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = 0;
        HighScoreNames[i].clear();
    }
    LoadHighScores();
    EXPECT_EQ(HighScores[0], 5000);
    EXPECT_EQ(HighScores[9], 5000 - 63);
    EXPECT_EQ(HighScoreNames[9], "player9");
    EXPECT_EQ(HighScoreNames[3], "a name far lo");  // cut to 13 characters
}

TEST_F(HighScoreTable, TheRecordLayout)
{
    const std::vector<uint8_t> record = BuildHighScoreRecord(1234, "ab");
    const std::vector<uint8_t> expected = {'0', '0', '1', '2', '3', '4', 'a', 'b', 0, 0, 0, 0,
                                           0,   0,   0,   0,   0,   0,   0,   0,   0xED, 0x01, 0, 0};
    EXPECT_EQ(record, expected);
    // Stored as its zlib stream at level 9.
    ResetHighScores();
    HighScores[0] = 1234;
    HighScoreNames[0] = "ab";
    SaveHighScores();
    uint8_t packed[80];
    uLongf size = sizeof(packed);
    ASSERT_EQ(compress2(packed, &size, record.data(), record.size(), 9), Z_OK);
    EXPECT_EQ(Stored(0), std::vector<uint8_t>(packed, packed + size));
    // A huge score keeps its six digits out of the name.
    const std::vector<uint8_t> big = BuildHighScoreRecord(12345678, "x");
    EXPECT_EQ(std::string(big.begin(), big.begin() + 7), "999999x");
}

TEST_F(HighScoreTable, AnyDamagedValueResetsTheWholeTable)
{
    struct Case {
        const char* what;
        int place;
        std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
    };
    const Case cases[] = {
        {"one flipped byte", 7,
         [](std::vector<uint8_t> v) {
             v[v.size() / 2] ^= 0x40;
             return v;
         }},
        {"plain uncompressed record", 4, [](std::vector<uint8_t>) { return BuildHighScoreRecord(900, "tolvin"); }},
        {"longer than 80 bytes", 2, [](std::vector<uint8_t> v) {
             v.resize(81, 0);
             return v;
         }},
        {"wrong checksum", 9, [](std::vector<uint8_t>) {
             std::vector<uint8_t> r = BuildHighScoreRecord(200, "x");
             r[20] ^= 1;
             uint8_t packed[80];
             uLongf size = sizeof(packed);
             compress2(packed, &size, r.data(), r.size(), 9);
             return std::vector<uint8_t>(packed, packed + size);
         }},
        // An empty stream unpacks to nothing; the zeroed buffer's checksum is 0.
        {"empty zlib stream", 0, [](std::vector<uint8_t>) {
             uint8_t packed[80];
             uLongf size = sizeof(packed);
             compress2(packed, &size, nullptr, 0, 9);
             return std::vector<uint8_t>(packed, packed + size);
         }},
        {"record one byte long", 5, [](std::vector<uint8_t>) {
             std::vector<uint8_t> r = BuildHighScoreRecord(600, "x");
             r.push_back(0);
             return Packed(r);
         }},
        {"score above six digits", 1, [](std::vector<uint8_t>) {
             std::vector<uint8_t> r = BuildHighScoreRecord(999999, "x");
             r[5] = '9' + 1;  // 999990 + 10
             return Packed(r);
         }},
        {"negative score", 8, [](std::vector<uint8_t>) {
             std::vector<uint8_t> r = BuildHighScoreRecord(300, "x");
             r[0] = '0' - 1;
             return Packed(r);
         }},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = 7000 + i;
            HighScoreNames[i] = "kept";
        }
        SaveHighScores();
        Store(c.place, c.damage(Stored(c.place)));
        LoadHighScores();
        SCOPED_TRACE(c.what);
        ExpectDefaults();
    }
}

TEST_F(HighScoreTable, ScoreBytesNeedNotBeDigits)
{
    ResetHighScores();
    SaveHighScores();
    std::vector<uint8_t> record = BuildHighScoreRecord(0, "odd");
    record[5] = '0' + 12;  // the digit arithmetic gives 12
    const uint32_t sum = 0 + '0' * 5 + ('0' + 12) + 'o' + 'd' + 'd';
    for (int i = 0; i < 4; ++i)
        record[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    uint8_t packed[80];
    uLongf size = sizeof(packed);
    compress2(packed, &size, record.data(), record.size(), 9);
    Store(0, std::vector<uint8_t>(packed, packed + size));
    LoadHighScores();
    EXPECT_EQ(HighScores[0], 12);
    EXPECT_EQ(HighScoreNames[0], "odd");
}

TEST_F(HighScoreTable, AFailedSaveIsLoggedAndKeepsTheStoredTable)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i)
        HighScores[i] = 3000 - i;
    ASSERT_TRUE(SaveHighScores());

    // The settings folder is replaced by a plain file.
    const std::string folder = dir + "/Plindor";
    ASSERT_EQ(std::rename(folder.c_str(), (dir + "/kept").c_str()), 0);
    std::ofstream(folder) << "in the way";
    imagetest::LogCapture log;
    HighScores[0] = 99;
    EXPECT_FALSE(SaveHighScores());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("SaveHighScores"), std::string::npos) << log.messages[0];
    EXPECT_NE(log.messages[0].find(folder), std::string::npos) << log.messages[0];

    std::remove(folder.c_str());
    ASSERT_EQ(std::rename((dir + "/kept").c_str(), folder.c_str()), 0);
    LoadHighScores();
    EXPECT_EQ(HighScores[0], 3000);
}

// A child process saves two tables in turn without end and is killed at
// random moments; after every kill the stored table must read back as one of
// the two, whole: never a mix of both, never damaged (which would load as
// the defaults).
TEST_F(HighScoreTable, AKillDuringTheSaveLeavesTheOldOrTheNewTable)
{
    struct Table {
        int scores[HIGH_SCORE_COUNT];
        std::string names[HIGH_SCORE_COUNT];
    };
    Table tables[2];
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            tables[t].scores[i] = (t + 1) * 10000 - i * 10;
            tables[t].names[i] = (t == 0 ? "old" : "new") + std::to_string(i);
        }
    }
    auto use = [](const Table& table) {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = table.scores[i];
            HighScoreNames[i] = table.names[i];
        }
    };
    auto which = [&]() {
        for (int t = 0; t < 2; ++t) {
            bool same = true;
            for (int i = 0; i < HIGH_SCORE_COUNT; ++i)
                same = same && HighScores[i] == tables[t].scores[i] && HighScoreNames[i] == tables[t].names[i];
            if (same)
                return t;
        }
        return -1;
    };
    use(tables[0]);
    ASSERT_TRUE(SaveHighScores());

    // How long one save takes here, so that the kills fall all over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        SaveHighScores();
    const auto perSave = (std::chrono::steady_clock::now() - start) / 5;
    const long long spanMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(perSave).count() * 3 + 5000;

    std::mt19937 random(18);
    std::uniform_int_distribution<long long> delay(0, spanMicros);
    const int kills = 240;
    int seen[2] = {0, 0};
    for (int k = 0; k < kills; ++k) {
        auto save = [&](int turn) {
            use(tables[turn % 2]);
            SaveHighScores();
        };
        ASSERT_TRUE(KillDuringRepeatedWrites(save, 1 + k % 2, delay(random))) << "kill " << k;

        LoadHighScores();
        const int found = which();
        ASSERT_GE(found, 0) << "kill " << k << " left a table that is neither old nor new";
        ++seen[found];
    }
    // The kills fell both between and inside the saves of either table.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}
