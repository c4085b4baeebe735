// The archive reader against golden.bin, a hand-laid archive written with a
// test key table by tests/fixtures/archive/make_golden.py, independently of
// the packing tool. Damaged variants are made by XOR-ing the difference into
// the scrambled bytes, which needs no encoder.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "tests/support/LogCapture.h"

namespace {

// The table make_golden.py uses.
std::vector<uint8_t> MakeTestTable()
{
    // Builds ARCHIVE_KEY_TABLE_SIZE bytes, one per index. SetUp hands the reader only this
    // vector's data pointer, so the vector must stay alive while archives are read.
    std::vector<uint8_t> table(ARCHIVE_KEY_TABLE_SIZE);
    for (uint32_t i = 0; i < ARCHIVE_KEY_TABLE_SIZE; ++i) {
        // Each byte is 37 times the index, plus 101 for each full 256 of the index, plus 11, cut
        // to its low byte. Index 0 gives 11, index 1 gives 48, and index 256 gives 112, because
        // 256 * 37 leaves nothing in the low byte.
        table[i] = uint8_t((i * 37 + (i / 256) * 101 + 11) & 0xFF);
    }
    return table;
}

// ALPHA_TEXT is 61 bytes long. The tests compare extracted sizes against strlen of these texts, so
// both must match the stored data exactly.
const char* const ALPHA_TEXT = "Hello, archive! The quick brown fox jumps over the lazy dog.\n";
const char* const SECOND_TEXT = "<Root><Item name=\"one\"/><Item name=\"two\"/></Root>";
// The start-index fields at bytes 12 and 16 are stored XOR-ed with this mask. That is why the
// refusal cases write a value XOR GOLDEN_MASK there to make the reader see that value.
const uint32_t GOLDEN_MASK = 0x00F11707u;
// Byte offset of the catalog, which is also where the first entry begins.
const uint32_t GOLDEN_CATALOG = 178;

// Byte offsets in the image.
const size_t TAG_LENGTH_AT = 36;
// The tag's characters follow its 4-byte length at 36. With the 9-character tag they end at 49,
// where the revision starts.
const size_t TAG_AT = 40;
// The revision fills 49 to 52. The catalog offset field sits at 57, so the header ends at 61.
const size_t REVISION_AT = 49;

// A catalog entry's fields, relative to its start.
size_t EntrySize(const std::string& name, const std::string& second)
{
    // A 4-byte tag length, 8 tag characters and a 4-byte revision come first. A 4-byte length
    // precedes each name, and seven 4-byte fields close the entry. For alpha.txt this is 20 + 9 +
    // 4 + 14 + 28 = 75 bytes.
    return 4 + 8 + 4 + 4 + name.size() + 4 + second.size() + 7 * 4;
}
const size_t ENTRY1_AT = GOLDEN_CATALOG;
// 178 + 75 = 253.
const size_t ENTRY2_AT = ENTRY1_AT + EntrySize("alpha.txt", "Docs\\alpha.txt");
const size_t ENTRY_NAME_LENGTH_AT = 16;                        // after tag and revision
// Skips the 16 fixed bytes, the name length with its 9 characters, and the second-name length with
// its 14 characters. That gives 178 + 47 = 225, the first of the seven trailing fields.
const size_t ENTRY1_UNPACKED_AT = ENTRY1_AT + 16 + 4 + 9 + 4 + 14;
// Six fields further on, 249 is the last trailing field, the data offset. Its 4 bytes end exactly
// at ENTRY2_AT.
const size_t ENTRY1_OFFSET_AT = ENTRY1_UNPACKED_AT + 6 * 4;

std::vector<uint8_t> ReadGolden()
{
    // PLINDOR_FIXTURES comes from the build. A missing file gives an empty vector, which the size
    // check in SetUp reports.
    std::ifstream in(std::string(PLINDOR_FIXTURES) + "/archive/golden.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the value little-endian with no scrambling, so it only suits fields stored in the plain
// part, such as the key offset at 24 or the masked start indices at 12 and 16.
void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        image[at + i] = uint8_t(value >> (8 * i));
    }
}

// Changes plain value `from` into `to` under the scrambling at that place.
void XorU32(std::vector<uint8_t>& image, size_t at, uint32_t from, uint32_t to)
{
    // Correct only when the field currently decodes to from; otherwise the decoded value becomes
    // the old value XOR from XOR to. Changing 9 into 12 flips only the low byte, by 0x05.
    uint32_t diff = from ^ to;
    for (int i = 0; i < 4; ++i) {
        image[at + i] ^= uint8_t(diff >> (8 * i));
    }
}

class ArchiveFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test table must be installed before any parse. FreeArchives then drops registrations
        // left behind by an earlier test.
        m_table = MakeTestTable();
        SetArchiveKeyTableForTesting(m_table.data());
        FreeArchives();
        m_golden = ReadGolden();
        // 391 bytes is the whole golden image, and every offset constant above assumes this exact
        // layout.
        ASSERT_EQ(m_golden.size(), 391u) << "golden.bin missing or changed";
    }

    void TearDown() override
    {
        // Archives are freed first, so nothing registered remains once the test table is
        // withdrawn.
        FreeArchives();
        SetArchiveKeyTableForTesting(nullptr);
    }

    bool Parse(const std::vector<uint8_t>& image, const char* name = "golden")
    {
        // Copy into an exact-size buffer so that reads past the end show up
        // under the sanitizer.
        // Registered archives point into their image: keep every one alive.
        m_images.emplace_back(new uint8_t[image.size() ? image.size() : 1]);
        memcpy(m_images.back().get(), image.data(), image.size());
        ArchiveSource source;
        source.image = m_images.back().get();
        source.size = uint32_t(image.size());
        // Returns ParseArchive's result. The refusal cases show that a false result can still
        // leave a partial registration behind.
        return ParseArchive(source, name);
    }

    std::vector<uint8_t> m_table;
    std::vector<uint8_t> m_golden;
    // Each parsed image stays owned here until the fixture is destroyed, which happens after
    // FreeArchives in TearDown.
    std::list<std::unique_ptr<uint8_t[]>> m_images;
};

TEST_F(ArchiveFormatTest, GoldenArchiveReadsAsLaidOut)
{
    ASSERT_TRUE(Parse(m_golden));
    // The archive was parsed as golden and is looked up as GOLDEN, so archive names match
    // case-blind.
    ArchiveRecord* record = FindArchive("GOLDEN");
    ASSERT_NE(record, nullptr);
    // The mask is the sum of the four table bytes in the order 0, 2, 1, 3 of
    // significance, with the carry of the low byte.
    EXPECT_EQ(record->header.mask, GOLDEN_MASK);
    EXPECT_EQ(record->entryCount, 3u);
    EXPECT_EQ(record->catalogOffset, GOLDEN_CATALOG);
    ASSERT_EQ(record->entries.size(), 3u);
    auto it = record->entries.begin();
    EXPECT_EQ(it->name, "alpha.txt");
    EXPECT_EQ(it->secondName, "Docs\\alpha.txt");
    EXPECT_EQ(it->unpackedSize, strlen(ALPHA_TEXT));
    // The first entry's data starts right after the 61-byte header.
    EXPECT_EQ(it->dataOffset, 61u);
    ++it;
    EXPECT_EQ(it->name, "Second.XML");
    ++it;
    EXPECT_EQ(it->name, "empty.dat");
    // The third entry has an empty second name and no data, yet it is still listed in the catalog.
    EXPECT_EQ(it->secondName, "");
    EXPECT_EQ(it->unpackedSize, 0u);

    // Entry data restarts at the entry start index and wraps the table.
    char buffer[128] = {};
    // The folder part of the asked path is ignored and the base name matches case-blind. The
    // return value is the unpacked byte count, and the zeroed buffer lets STREQ stop right after
    // the text.
    ASSERT_EQ(ExtractArchiveEntry("golden", "Any\\Folder\\ALPHA.TXT", buffer, sizeof(buffer)),
              int(strlen(ALPHA_TEXT)));
    EXPECT_STREQ(buffer, ALPHA_TEXT);
    // Clearing first stops bytes of the longer alpha text from trailing the shorter second text.
    memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(ExtractArchiveEntry("golden", "second.xml", buffer, sizeof(buffer)), int(strlen(SECOND_TEXT)));
    EXPECT_STREQ(buffer, SECOND_TEXT);
}

TEST_F(ArchiveFormatTest, LookupServesEntryWithTrailingZeroUnderTheNameAsked)
{
    ASSERT_TRUE(Parse(m_golden));
    ArchiveFile file;
    // Found in the archive even though that folder does not exist. file stays null because the
    // bytes come from memory.
    ASSERT_TRUE(OpenArchiveFile(file, "NoSuchFolder\\Alpha.Txt"));
    EXPECT_EQ(file.file, nullptr);
    ASSERT_NE(file.data, nullptr);
    // path keeps the name as asked, not the name stored in the catalog.
    EXPECT_EQ(file.path, "NoSuchFolder\\Alpha.Txt");
    EXPECT_EQ(file.size, int(strlen(ALPHA_TEXT)));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), size_t(file.size)), ALPHA_TEXT);
    // The byte just past size is zero, so data can be read as a C string.
    EXPECT_EQ(file.data[file.size], 0);

    // A moved file hands over its bytes once; both ends close cleanly.
    ArchiveFile moved(std::move(file));
    EXPECT_EQ(file.data, nullptr);
    ASSERT_NE(moved.data, nullptr);
    EXPECT_EQ(moved.path, "NoSuchFolder\\Alpha.Txt");
    file = std::move(moved);
    EXPECT_EQ(moved.data, nullptr);
    // Closing clears data, size and path together.
    CloseArchiveFile(file);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.size, 0);
    EXPECT_TRUE(file.path.empty());
    CloseArchiveFile(file);  // a cleared file is left alone
}

TEST_F(ArchiveFormatTest, EntryOfSizeZeroIsNeverFound)
{
    ASSERT_TRUE(Parse(m_golden));
    ArchiveFile file;
    // empty.dat is in the catalog with size 0, as the first test shows, but both open and extract
    // treat it as absent.
    EXPECT_FALSE(OpenArchiveFile(file, "empty.dat"));
    char buffer[4];
    EXPECT_EQ(ExtractArchiveEntry("golden", "empty.dat", buffer, sizeof(buffer)), 0);
}

TEST_F(ArchiveFormatTest, ExtractionRefusesWithoutWritingAnything)
{
    ASSERT_TRUE(Parse(m_golden));
    const int alphaSize = int(strlen(ALPHA_TEXT));
    std::vector<char> buffer(128, 'x');
    // A capacity one byte short of the text is refused with 0 and leaves the 'x' fill untouched.
    // The last call shows that a capacity equal to the size is enough, so extraction needs no room
    // for a terminator.
    EXPECT_EQ(ExtractArchiveEntry("golden", "alpha.txt", buffer.data(), alphaSize - 1), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(128, 'x'));
    // A null buffer, an unknown archive name and an unknown entry all give 0.
    EXPECT_EQ(ExtractArchiveEntry("golden", "alpha.txt", nullptr, 128), 0);
    EXPECT_EQ(ExtractArchiveEntry("other", "alpha.txt", buffer.data(), 128), 0);
    EXPECT_EQ(ExtractArchiveEntry("golden", "beta.txt", buffer.data(), 128), 0);
    EXPECT_EQ(ExtractArchiveEntry("golden", "alpha.txt", buffer.data(), alphaSize), alphaSize);
}

struct RefusalCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    // result is ParseArchive's return value. registered and entries describe what stays registered
    // afterwards, because catalog damage keeps the entries read before it.
    bool result;
    bool registered;
    size_t entries;  // catalog entries kept when registered
};

TEST_F(ArchiveFormatTest, RefusalsAndPartialCatalogs)
{
    // Damage to the tag, revision or key fields, or a cut before byte 61, refuses the whole
    // archive. Damage inside the catalog returns false but keeps the archive registered with the
    // entries read before the damage.
    const RefusalCase cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, true, true, 3},
        {"type tag differs in its last letter", [](std::vector<uint8_t>& b) { b[TAG_AT + 8] ^= 'e' ^ 'f'; }, false,
         false, 0},
        {"type tag over 11 characters",
         [](std::vector<uint8_t>& b) { XorU32(b, TAG_LENGTH_AT, 9, 12); }, false, false, 0},
        {"revision", [](std::vector<uint8_t>& b) { XorU32(b, REVISION_AT, ARCHIVE_REVISION, 0xABCD0002u); }, false,
         false, 0},
        {"key offset 12,285", [](std::vector<uint8_t>& b) { PutU32(b, 24, 12285); }, false, false, 0},
        {"key table 1", [](std::vector<uint8_t>& b) { PutU32(b, 28, 1); }, false, false, 0},
        {"header start index 12,288",
         [](std::vector<uint8_t>& b) { PutU32(b, 16, 12288u ^ GOLDEN_MASK); }, false, false, 0},
        {"entry start index 12,288",
         [](std::vector<uint8_t>& b) { PutU32(b, 12, 12288u ^ GOLDEN_MASK); }, false, false, 0},
        {"cut inside the plain header", [](std::vector<uint8_t>& b) { b.resize(35); }, false, false, 0},
        {"cut inside the scrambled header", [](std::vector<uint8_t>& b) { b.resize(REVISION_AT + 2); }, false,
         false, 0},
        {"cut inside the second catalog entry", [](std::vector<uint8_t>& b) { b.resize(ENTRY2_AT + 20); }, false,
         true, 1},
        {"catalog offset past the end",
         [](std::vector<uint8_t>& b) { XorU32(b, 57, GOLDEN_CATALOG, 5000); }, false, true, 0},
        {"bad tag of the second entry", [](std::vector<uint8_t>& b) { b[ENTRY2_AT + 4] ^= 'B' ^ 'X'; }, false,
         true, 1},
        {"second entry name of 260 characters",
         [](std::vector<uint8_t>& b) { XorU32(b, ENTRY2_AT + ENTRY_NAME_LENGTH_AT, 10, 260); }, false, true, 1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's registration, so FindArchive sees only this case's archive.
        FreeArchives();
        // Each case damages its own copy of the golden bytes.
        std::vector<uint8_t> image = m_golden;
        c.damage(image);
        EXPECT_EQ(Parse(image), c.result);
        ArchiveRecord* record = FindArchive("golden");
        // This ASSERT ends the whole test at the first case whose registration differs.
        ASSERT_EQ(record != nullptr, c.registered);
        if (record) {
            EXPECT_EQ(record->entries.size(), c.entries);
        }
        // alpha.txt is the first entry, so it survives in every case that keeps at least one
        // entry.
        if (c.entries >= 1) {
            // The entries read before the damage are still served.
            ArchiveFile file;
            EXPECT_TRUE(OpenArchiveFile(file, "alpha.txt"));
        }
    }
}

TEST_F(ArchiveFormatTest, RegisteredNameOf260CharactersIsRefused)
{
    // 260 characters are refused and 259 accepted. A null from FindArchiveForFile shows the
    // refused parse registered nothing.
    EXPECT_FALSE(Parse(m_golden, std::string(260, 'n').c_str()));
    EXPECT_EQ(FindArchiveForFile("alpha.txt"), nullptr);
    EXPECT_TRUE(Parse(m_golden, std::string(259, 'n').c_str()));
}

struct DamagedEntryCase {
    const char* what;
    // Zero leaves the stored offset of 61 unchanged; no case needs 0 as a new offset.
    uint32_t offsetField;  // 0: keep
    // This always replaces the stored unpacked size of 61.
    uint32_t unpackedField;
};

// Catalog values that do not fit the data: each entry is refused, and the
// lookup reports it as not found rather than handing out bad bytes.
TEST_F(ArchiveFormatTest, EntriesWhoseCatalogValuesDoNotFitAreRefused)
{
    const uint32_t alphaSize = uint32_t(strlen(ALPHA_TEXT));
    // An offset of 381 plus 61 bytes runs past the 391-byte end. The two stream cases keep the
    // data but claim one byte more or fewer than it yields. The last two sizes exceed int or leave
    // no room for the trailing zero.
    const DamagedEntryCase cases[] = {
        {"data runs past the end of the image", 391 - 10, alphaSize},
        {"data offset far outside", 0xFFFFFFF0u, alphaSize},
        {"stream shorter than the unpacked size", 0, alphaSize + 1},
        {"stream longer than the unpacked size", 0, alphaSize - 1},
        {"unpacked size above INT_MAX", 0, 0x80000000u},
        {"unpacked size without room for the zero byte", 0, 0xFFFFFFFFu},
    };
    for (const DamagedEntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreeArchives();
        std::vector<uint8_t> image = m_golden;
        if (c.offsetField) {
            XorU32(image, ENTRY1_OFFSET_AT, 61, c.offsetField);
        }
        XorU32(image, ENTRY1_UNPACKED_AT, alphaSize, c.unpackedField);
        // Parsing accepts these values; they are checked only when the entry is read.
        ASSERT_TRUE(Parse(image));
        // The catalog keeps the damaged value exactly as read.
        ASSERT_EQ(FindArchiveEntry(FindArchive("golden"), "alpha.txt")->unpackedSize, c.unpackedField);
        std::vector<char> buffer(256);
        int capacity = c.unpackedField > 256 ? INT_MAX : int(buffer.size());
        // Extraction is tried only when the claimed size fits the 256-byte buffer, so its 0 comes
        // from the data check, not the capacity check. The huge sizes are checked through
        // OpenArchiveFile alone.
        if (c.unpackedField <= 256) {
            EXPECT_EQ(ExtractArchiveEntry("golden", "alpha.txt", buffer.data(), capacity), 0);
        }
        ArchiveFile file;
        EXPECT_FALSE(OpenArchiveFile(file, "alpha.txt"));
    }
}

TEST_F(ArchiveFormatTest, SameArchiveTwiceListsTwoAndLookupUsesTheFirst)
{
    ASSERT_TRUE(Parse(m_golden, "1"));
    std::vector<uint8_t> other = m_golden;
    // The second copy claims an unpacked size of 1 for alpha, which does not fit its data.
    XorU32(other, ENTRY1_UNPACKED_AT, uint32_t(strlen(ALPHA_TEXT)), 1);  // this copy's alpha is broken
    ASSERT_TRUE(Parse(other, "1"));
    ArchiveFile file;
    // Both copies are registered as 1, and the lookup answers from the first, intact copy.
    EXPECT_TRUE(OpenArchiveFile(file, "alpha.txt"));
    // Unregistering removes only the first of the two. The broken copy remains and now answers, so
    // the open fails.
    UnregisterArchive("1");
    ASSERT_NE(FindArchive("1"), nullptr);
    EXPECT_FALSE(OpenArchiveFile(file, "alpha.txt"));
    UnregisterArchive("1");
    EXPECT_EQ(FindArchive("1"), nullptr);
    UnregisterArchive("1");  // nothing left: no effect
}

TEST_F(ArchiveFormatTest, FailuresWriteNothingToTheLog)
{
    testsupport::LogCapture log;
    std::vector<uint8_t> image = m_golden;
    // Flipping one bit of the second entry's tag stops parsing after the first entry, so
    // Second.XML is missing as well.
    image[ENTRY2_AT + 4] ^= 1;
    Parse(image);
    ArchiveFile file;
    OpenArchiveFile(file, "missing.xml");
    OpenArchiveFile(file, "Second.XML");
    char buffer[8];
    // An 8-byte buffer is too small for alpha's 61 bytes, which is another quiet refusal.
    ExtractArchiveEntry("golden", "alpha.txt", buffer, sizeof(buffer));
    log.Stop();
    EXPECT_EQ(log.Messages().size(), 0u);
}

}  // namespace
