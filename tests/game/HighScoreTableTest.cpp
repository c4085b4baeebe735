#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/HighScoreTable.h"
#include "platform/win32/Win32.h"

namespace {

// Every test gets a registry file of its own.
class HighScoreTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/plindor-hs-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = 0;
            HighScoreNames[i].clear();
        }
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("XDG_CONFIG_HOME");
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
    static void ExpectDefaults()
    {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            EXPECT_EQ(HighScores[i], 1100 - 100 * i);
            EXPECT_EQ(HighScoreNames[i], i % 2 == 0 ? "tolvin" : "Kelvane");
        }
    }
    std::string dir;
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
