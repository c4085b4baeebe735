#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/ImageTestStack.h"
#include "game/HighScoreTable.h"
#include "../support/FileSizeLimit.h"
#include "../support/KillDuringWrites.h"
#include "../support/LogCapture.h"
#include "../support/ProcessesAtOnce.h"
#include "platform/win32/Win32.h"

namespace {

typedef std::vector<std::pair<int, std::string>> Entries;

// Every test gets a registry of its own; UseStore switches to another one
// inside the test's folder.
class HighScoreTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/plindor-hs-XXXXXX";
        dir = mkdtemp(pattern);
        UseStore("config");
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = 0;
            HighScoreNames[i].clear();
        }
        // Forgets the entries an earlier test inserted.
        LoadHighScores();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        unsetenv("XDG_CONFIG_HOME");
    }
    void UseStore(const std::string& name)
    {
        config = dir + "/" + name;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    std::string Folder() const { return config + "/Plindor"; }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string RegistryBytes() const { return Bytes(Folder() + "/registry.txt"); }
    // The kept copies of damaged stores, by name.
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
            if (entry.path().filename().string().rfind("registry-damaged", 0) == 0)
                copies.push_back(entry.path().string());
        std::sort(copies.begin(), copies.end());
        return copies;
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
    // Sets one value under the game's key.
    static void Store(const std::string& name, const std::vector<uint8_t>& bytes, DWORD type = REG_BINARY)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    static void Store(int place, const std::vector<uint8_t>& bytes) { Store("Score" + std::to_string(place), bytes); }
    // Takes the value out of the registry file, as a careless edit would.
    void Remove(int place)
    {
        std::istringstream lines(RegistryBytes());
        std::string kept;
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("Score" + std::to_string(place) + "=", 0) != 0)
                kept += line + "\n";
        std::ofstream(Folder() + "/registry.txt", std::ios::binary) << kept;
    }
    static std::vector<uint8_t> Pack(const std::vector<uint8_t>& bytes)
    {
        uint8_t packed[80];
        uLongf size = sizeof(packed);
        compress2(packed, &size, bytes.data(), bytes.size(), 9);
        return std::vector<uint8_t>(packed, packed + size);
    }
    // A record with its checksum put right, as its zlib stream.
    static std::vector<uint8_t> Packed(std::vector<uint8_t> record)
    {
        int32_t sum = 0;
        for (int i = 0; i < 18; ++i)
            sum += static_cast<int8_t>(record[static_cast<size_t>(i)]);
        for (int i = 0; i < 4; ++i)
            record[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(sum) >> (8 * i));
        return Pack(record);
    }
    static void UseTable(const int scores[], const std::string& name)
    {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            HighScores[i] = scores[i];
            HighScoreNames[i] = name + std::to_string(i);
        }
    }
    static void ExpectDefaults()
    {
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
            EXPECT_EQ(HighScores[i], 1100 - 100 * i);
            EXPECT_EQ(HighScoreNames[i], i % 2 == 0 ? "tolvin" : "Kelvane");
        }
    }
    // A game that ends with the score and, when it earns a place, the name.
    static void EnterName(int score, const std::string& name)
    {
        InsertHighScore(HighScorePlace(score), score, name);
    }
    // The table that the defaults followed by the entries give: ordered by
    // score, an earlier one above an equal later one, the best ten kept.
    static Entries Expected(const Entries& entries)
    {
        Entries all;
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i)
            all.push_back({1100 - 100 * i, i % 2 == 0 ? "tolvin" : "Kelvane"});
        all.insert(all.end(), entries.begin(), entries.end());
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        all.resize(HIGH_SCORE_COUNT);
        return all;
    }
    static Entries InMemory()
    {
        Entries table;
        for (int i = 0; i < HIGH_SCORE_COUNT; ++i)
            table.push_back({HighScores[i], HighScoreNames[i]});
        return table;
    }
    std::string dir;
    std::string config;
};

}  // namespace

// No file, or only the launcher's values under the key: a first start, with
// nothing to report and nothing to keep.
TEST_F(HighScoreTable, AFirstStartGivesTheDefaultsQuietly)
{
    for (bool launcherRanFirst : {false, true}) {
        SCOPED_TRACE(launcherRanFirst ? "the launcher's values only" : "no registry file");
        UseStore(launcherRanFirst ? "launcher" : "none");
        if (launcherRanFirst) {
            const DWORD resolution = 2;
            Store("Resolution", std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&resolution),
                                                     reinterpret_cast<const uint8_t*>(&resolution) + 4),
                  REG_DWORD);
        }
        testsupport::LogCapture log;
        LoadHighScores();
        ExpectDefaults();
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        EXPECT_TRUE(Copies().empty());
    }
}

TEST_F(HighScoreTable, SaveAndLoadRoundTrip)
{
    for (int i = 0; i < HIGH_SCORE_COUNT; ++i) {
        HighScores[i] = 5000 - i * 7;
        HighScoreNames[i] = "player" + std::to_string(i);
    }
    HighScoreNames[3] = "a name far longer than thirteen";
    ASSERT_TRUE(WriteHighScoreTable());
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
    ASSERT_TRUE(WriteHighScoreTable());
    EXPECT_EQ(Stored(0), Pack(record));
    // A huge score keeps its six digits out of the name.
    const std::vector<uint8_t> big = BuildHighScoreRecord(12345678, "x");
    EXPECT_EQ(std::string(big.begin(), big.begin() + 7), "999999x");
}

// Each damage resets the whole table to the defaults; the store is first
// copied beside the registry file and the log names the record and the
// fault. The menu's exit then writes the table in memory over it (the copy
// keeps the damaged bytes), and the next start loads that table quietly.
TEST_F(HighScoreTable, ADamagedStoreIsKeptLoggedAndReplacedAtTheNextSave)
{
    struct Case {
        const char* what;
        int place;
        const char* fault;
        bool newName;  // a name is entered before the exit
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"one flipped bit", 7, "does not decompress", false,
         [] {
             std::vector<uint8_t> v = Stored(7);
             v[v.size() / 2] ^= 0x10;
             Store(7, v);
         }},
        {"plain uncompressed record", 4, "does not decompress", true,
         [] { Store(4, BuildHighScoreRecord(900, "tolvin")); }},
        {"longer than 80 bytes", 2, "is longer than 80 bytes", false,
         [] {
             std::vector<uint8_t> v = Stored(2);
             v.resize(81, 0);
             Store(2, v);
         }},
        {"wrong checksum", 9, "has a wrong checksum", true,
         [] {
             std::vector<uint8_t> r = BuildHighScoreRecord(200, "x");
             r[20] ^= 1;
             Store(9, Pack(r));
         }},
        {"a value gone", 6, "is missing", false, [this] { Remove(6); }},
        {"the first value gone", 0, "is missing", true, [this] { Remove(0); }},
    };
    const int kept[HIGH_SCORE_COUNT] = {7000, 6900, 6800, 6700, 6600, 6500, 6400, 6300, 6200, 6100};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseStore("damage" + std::to_string(n++));
        UseTable(kept, "kept");
        ASSERT_TRUE(WriteHighScoreTable());
        Store("Resolution", {2, 0, 0, 0}, REG_DWORD);  // the launcher's, beside the scores
        c.damage();
        const std::string damaged = RegistryBytes();

        testsupport::LogCapture log;
        LoadHighScores();
        ExpectDefaults();
        const std::string copy = Folder() + "/registry-damaged.txt";
        EXPECT_EQ(Copies(), std::vector<std::string>{copy});
        EXPECT_EQ(Bytes(copy), damaged);
        ASSERT_EQ(log.Messages().size(), 1u);
        const std::string& line = log.Messages()[0];
        EXPECT_NE(line.find("LoadHighScores: Score" + std::to_string(c.place) + " " + c.fault), std::string::npos)
            << line;
        EXPECT_NE(line.find(copy), std::string::npos) << line;

        // The menu's exit, and the shutdown's second one.
        log.Clear();
        if (c.newName)
            EnterName(950, "new");
        EXPECT_TRUE(SaveHighScores());
        EXPECT_TRUE(SaveHighScores());
        EXPECT_NE(RegistryBytes(), damaged);
        EXPECT_EQ(Bytes(copy), damaged);
        EXPECT_EQ(Copies(), std::vector<std::string>{copy});
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("SaveHighScores: Score" + std::to_string(c.place) + " " + c.fault),
                  std::string::npos)
            << log.Messages()[0];
        EXPECT_NE(log.Messages()[0].find(copy), std::string::npos) << log.Messages()[0];

        log.Clear();
        LoadHighScores();
        EXPECT_EQ(InMemory(), Expected(c.newName ? Entries{{950, "new"}} : Entries{}));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        const std::vector<uint8_t> resolution = {2, 0, 0, 0};
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key), ERROR_SUCCESS);
        std::vector<uint8_t> value(4);
        DWORD size = 4;
        EXPECT_EQ(RegQueryValueExA(key, "Resolution", nullptr, nullptr, value.data(), &size), ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(value, resolution) << "the launcher's setting went with the damaged scores";
    }
}

// The same damage found again uses the copy it has; a different one gets a
// copy of its own, and the earlier copy keeps what it held.
TEST_F(HighScoreTable, EveryDifferentDamageKeepsItsOwnCopy)
{
    ResetHighScores();
    ASSERT_TRUE(WriteHighScoreTable());
    std::vector<uint8_t> first = Stored(3);
    first[first.size() / 2] ^= 0x01;
    Store(3, first);
    const std::string firstDamage = RegistryBytes();
    LoadHighScores();
    LoadHighScores();
    ASSERT_EQ(Copies().size(), 1u);

    Store(5, BuildHighScoreRecord(1, "plain"));
    const std::string secondDamage = RegistryBytes();
    testsupport::LogCapture log;
    LoadHighScores();
    LoadHighScores();
    const std::vector<std::string> copies = {Folder() + "/registry-damaged-2.txt", Folder() + "/registry-damaged.txt"};
    ASSERT_EQ(Copies(), copies);
    EXPECT_EQ(Bytes(copies[1]), firstDamage);
    EXPECT_EQ(Bytes(copies[0]), secondDamage);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_NE(log.Messages()[0].find(copies[0]), std::string::npos) << log.Messages()[0];
    EXPECT_NE(log.Messages()[1].find(copies[0]), std::string::npos) << log.Messages()[1];
}

// As long as the checksum matches, the six score bytes are read by their
// distance from '0' and the record's length does not matter.
TEST_F(HighScoreTable, ScoreBytesAreReadByTheDigitArithmetic)
{
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> record;
        int score;
        const char* name;
    };
    const Case cases[] = {
        {"a byte past '9'",
         [] {
             std::vector<uint8_t> r = BuildHighScoreRecord(0, "odd");
             r[5] = '0' + 12;
             return Packed(r);
         },
         12, "odd"},
        {"above six digits",
         [] {
             std::vector<uint8_t> r = BuildHighScoreRecord(999999, "big");
             r[5] = '9' + 1;
             return Packed(r);
         },
         1000000, "big"},
        {"below '0'",
         [] {
             std::vector<uint8_t> r = BuildHighScoreRecord(300, "low");
             r[0] = '0' - 1;
             return Packed(r);
         },
         -100000 + 300, "low"},
        {"one byte longer",
         [] {
             std::vector<uint8_t> r = BuildHighScoreRecord(600, "long");
             r.push_back(0x7f);
             return Packed(r);
         },
         600, "long"},
        // The zeroed buffer: six bytes of 0, an empty name, a sum of 0.
        {"an empty stream", [] { return Pack({}); }, -48 * 111111, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        Store(4, c.record());
        testsupport::LogCapture log;
        LoadHighScores();
        EXPECT_EQ(HighScores[4], c.score);
        EXPECT_EQ(HighScoreNames[4], c.name);
        EXPECT_EQ(HighScores[3], 800);
        EXPECT_EQ(HighScores[5], 600);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(Copies().empty());
    }
}

// A save that cannot be made: the log line and the problem the player is
// shown name the folder and the system's reason, the stored table stays as
// it was, byte for byte, and the new name is stored by the next save once
// the cause is gone. Root writes into read-only folders, so the causes are
// made otherwise: a plain file where the settings folder goes, a limit on
// the size of the files this program may write (the write fails part way),
// and another program holding the store for longer than a save waits.
TEST_F(HighScoreTable, AFailedSaveSaysWhyKeepsTheStoreAndTheNewNameWaitsForTheNextSave)
{
    struct Cause {
        const char* what;
        const char* reason;
        std::function<void()> make;
        std::function<void()> undo;
    };
    std::unique_ptr<testsupport::FileSizeLimit> limit;
    int holder = -1;
    const std::string parked = dir + "/parked";
    const Cause causes[] = {
        {"a file where the folder goes", "Not a directory",
         [&] {
             ASSERT_EQ(std::rename(Folder().c_str(), parked.c_str()), 0);
             std::ofstream(Folder()) << "in the way";
         },
         [&] {
             std::remove(Folder().c_str());
             ASSERT_EQ(std::rename(parked.c_str(), Folder().c_str()), 0);
         }},
        {"a write that fails part way", "File too large",
         [&] {
             limit = std::make_unique<testsupport::FileSizeLimit>(100);
             ASSERT_TRUE(limit->Set());
         },
         [&] { limit.reset(); }},
        {"another program holding the store", "another program kept it locked for 5 seconds",
         [&] {
             holder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(flock(holder, LOCK_EX), 0);
         },
         [&] { close(holder); }},
    };
    int n = 0;
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        UseStore("failed" + std::to_string(n++));
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        LoadHighScores();
        const std::string before = RegistryBytes();

        cause.make();
        testsupport::LogCapture log;
        EnterName(5000, "later");
        const bool stored = SaveHighScores();
        const HighScoreSaveProblem problem = LastHighScoreSaveProblem();
        cause.undo();
        EXPECT_FALSE(stored);
        EXPECT_EQ(problem.folder, Folder());
        EXPECT_EQ(problem.reason, cause.reason);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("SaveHighScores"), std::string::npos) << log.Messages()[0];
        EXPECT_NE(log.Messages()[0].find(Folder()), std::string::npos) << log.Messages()[0];
        EXPECT_NE(log.Messages()[0].find(cause.reason), std::string::npos) << log.Messages()[0];
        EXPECT_EQ(RegistryBytes(), before);
        // The entry stays in the table in memory meanwhile.
        EXPECT_EQ(InMemory(), Expected({{5000, "later"}}));

        EXPECT_TRUE(SaveHighScores());
        EXPECT_TRUE(LastHighScoreSaveProblem().reason.empty());
        LoadHighScores();
        EXPECT_EQ(InMemory(), Expected({{5000, "later"}}));
    }
}

// Two programs enter their names and save at the same moment, round after
// round: every entry of both is stored.
TEST_F(HighScoreTable, TwoProgramsSavingAtTheSameMomentKeepEveryEntry)
{
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        UseStore("together" + std::to_string(round));
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        const Entries entries = {{2000 + round, "first"}, {3000 + round, "second"}};
        ASSERT_TRUE(testsupport::RunAtOnce(
            2, [](int) { LoadHighScores(); },
            [&entries](int i) {
                EnterName(entries[static_cast<size_t>(i)].first, entries[static_cast<size_t>(i)].second);
                return SaveHighScores() ? 0 : 1;
            }));
        LoadHighScores();
        EXPECT_EQ(InMemory(), Expected(entries));
    }
}

// A registry file far too large to be a store (a sparse 2 GB one) is not
// read: it is renamed beside itself, the log says where, the table starts
// from the defaults, and the exit writes a store of the right size.
TEST_F(HighScoreTable, AStoreTooLargeToBeOneIsMovedAsideAndTheDefaultsUsed)
{
    ResetHighScores();
    ASSERT_TRUE(WriteHighScoreTable());
    const std::string path = Folder() + "/registry.txt";
    const off_t size = off_t(2048) * 1024 * 1024;
    ASSERT_EQ(truncate(path.c_str(), size), 0);

    testsupport::LogCapture log;
    LoadHighScores();
    ExpectDefaults();
    const std::string aside = Folder() + "/registry-damaged.txt";
    EXPECT_EQ(Copies(), std::vector<std::string>{aside});
    EXPECT_EQ(std::filesystem::file_size(aside), static_cast<uintmax_t>(size));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find(path + " was larger than 16 MB"), std::string::npos) << log.Messages()[0];
    EXPECT_NE(log.Messages()[0].find(aside), std::string::npos) << log.Messages()[0];
    EXPECT_NE(log.Messages()[0].find("the table starts from the defaults"), std::string::npos) << log.Messages()[0];

    EnterName(5000, "after");
    EXPECT_TRUE(SaveHighScores());
    EXPECT_LT(std::filesystem::file_size(path), 4096u);
    LoadHighScores();
    EXPECT_EQ(InMemory(), Expected({{5000, "after"}}));
    std::filesystem::remove(aside);
}

// Program A, a child process, enters its names while program B has the
// table loaded; then B enters its own and saves three times (its name
// entry and the two saves of its exit). Every entry of both is stored by
// the place rule, A's first, and B's table shows what is stored.
TEST_F(HighScoreTable, TwoProgramsSharingTheStoreKeepEachOthersEntries)
{
    struct Case {
        const char* what;
        Entries a;
        Entries b;
    };
    const Case cases[] = {
        {"B exits without playing", {{5000, "WINNER"}}, {}},
        {"both enter one score each", {{650, "A"}}, {{1050, "B"}}},
        {"an equal score goes below A's", {{650, "A"}}, {{650, "B"}}},
        {"A's places push B's entry out",
         {{9000, "A0"}, {9000, "A1"}, {9000, "A2"}, {9000, "A3"}, {9000, "A4"}, {9000, "A5"}, {9000, "A6"},
          {9000, "A7"}, {9000, "A8"}, {9000, "A9"}},
         {{300, "B"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseStore("shared" + std::to_string(n++));
        ResetHighScores();
        ASSERT_TRUE(WriteHighScoreTable());
        LoadHighScores();

        const pid_t a = fork();
        ASSERT_GE(a, 0);
        if (a == 0) {
            LoadHighScores();
            bool stored = true;
            for (const auto& entry : c.a) {
                EnterName(entry.first, entry.second);
                stored = SaveHighScores() && stored;
            }
            _exit(stored ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(a, &status, 0), a);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        for (const auto& entry : c.b) {
            EnterName(entry.first, entry.second);
            EXPECT_TRUE(SaveHighScores());
        }
        EXPECT_TRUE(SaveHighScores());
        EXPECT_TRUE(SaveHighScores());
        Entries all = c.a;
        all.insert(all.end(), c.b.begin(), c.b.end());
        EXPECT_EQ(InMemory(), Expected(all));
        LoadHighScores();
        EXPECT_EQ(InMemory(), Expected(all));
    }
}

// With one program the stored bytes are those of a save that writes the
// table in memory as it stands: the same games from the same store, the
// name entries and both saves of the exit, give the same registry file.
TEST_F(HighScoreTable, OneProgramStoresWhatThePlainSaveStores)
{
    const int table[HIGH_SCORE_COUNT] = {3000, 2500, 2500, 2000, 1200, 700, 650, 400, 90, 5};
    const struct {
        const char* what;
        std::function<void()> seed;
    } starts[] = {
        {"no registry file", [] {}},
        {"the launcher's values only",
         [] { Store("Fullscreen", {0, 0, 0, 0}, REG_DWORD); }},
        {"a stored table",
         [&] {
             UseTable(table, "s");
             WriteHighScoreTable();
         }},
        {"a damaged table",
         [&] {
             UseTable(table, "s");
             WriteHighScoreTable();
             Store(4, BuildHighScoreRecord(1, "plain"));
         }},
    };
    const std::vector<int> noGames;
    const std::vector<int> games = {650, 1200, 1200, 3, 99999, 650, 2500};
    int n = 0;
    for (const auto& start : starts) {
        for (const std::vector<int>* run : {&noGames, &games}) {
            SCOPED_TRACE(std::string(start.what) + (run->empty() ? ", no game" : ", seven games"));
            std::string written[2];
            for (int merged = 0; merged < 2; ++merged) {
                UseStore("run" + std::to_string(n++));
                start.seed();
                LoadHighScores();
                int game = 0;
                for (int score : *run) {
                    if (HighScorePlace(score) < 0)
                        continue;
                    EnterName(score, "game" + std::to_string(game++));
                    if (merged) {
                        ASSERT_TRUE(SaveHighScores());
                    }
                }
                for (int exit = 0; exit < 2; ++exit)
                    ASSERT_TRUE(merged ? SaveHighScores() : WriteHighScoreTable());
                written[merged] = RegistryBytes();
            }
            EXPECT_FALSE(written[0].empty());
            EXPECT_EQ(written[1], written[0]);
        }
    }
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
    ASSERT_TRUE(WriteHighScoreTable());

    // How long one save takes here, so that the kills fall all over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        WriteHighScoreTable();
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
            WriteHighScoreTable();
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
