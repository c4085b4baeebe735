// The packing tool's writer against the engine's reader, and the tool's
// refusal of base-name clashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "tools/packarchive/ArchiveWriter.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// Bytes that compress poorly, so the stored data is long enough to cross the
// key table's wrap point.
std::string NoisyText(size_t size, uint32_t seed)
{
    // Fills size bytes from a linear congruential sequence started at seed, taking the top byte of
    // each new state. The same seed always gives the same text.
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return text;
}

class ArchiveWriterTest : public ::testing::Test {
protected:
    void SetUp() override { FreeArchives(); }
    void TearDown() override { FreeArchives(); }
};

TEST_F(ArchiveWriterTest, RoundTripAcrossLayouts)
{
    testsupport::ScratchDirectory tree{"writer"};
    const std::string gui = "<GUI><TPaths><Path name=\"Base\\GUI\\\"/></TPaths></GUI>";
    const std::string noise = NoisyText(30000, 7);
    // The third input has an empty stored path, yet it is still found later by its base name.
    std::vector<PackInput> inputs = {
        {tree.Write("Base/GUI/Gui.Xml", gui), "Base\\GUI\\Gui.Xml"},
        {tree.Write("Base/Music/song.bin", noise), "Base\\Music\\song.bin"},
        {tree.Write("one.txt", "1"), ""},
    };
    // The four layouts are the default, all zeros, the largest key offset with both start indices
    // at the table's last index, and a mixed case. Fields are in the order key offset, header
    // index, entry index, as the trace shows.
    const PackLayout layouts[] = {
        PackLayout(),
        {0, 0, 0},
        {ARCHIVE_MAX_KEY_OFFSET, ARCHIVE_KEY_TABLE_SIZE - 1, ARCHIVE_KEY_TABLE_SIZE - 1},
        {1000, 5, 12000},
    };
    for (const PackLayout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << "key offset " << layout.keyOffset << ", header index "
                                        << layout.headerStartIndex << ", entry index " << layout.entryStartIndex);
        // Each layout registers its own archive 1 from scratch.
        FreeArchives();
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(BuildArchive(inputs, layout, image, error)) << error;
        // In every layout, the image begins with this 8-character literal.
        ASSERT_EQ(std::string(image.begin(), image.begin() + 8), "quibquib");
        ArchiveSource source;
        source.image = image.data();
        source.size = uint32_t(image.size());
        ASSERT_TRUE(ParseArchive(source, "1"));

        ArchiveRecord* record = FindArchive("1");
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->entries.size(), 3u);
        EXPECT_EQ(record->entries.front().name, "Gui.Xml");  // base name only, case kept
        // The second name keeps the full stored path.
        EXPECT_EQ(record->entries.front().secondName, "Base\\GUI\\Gui.Xml");

        ArchiveFile file;
        // Asked for in a different case; path echoes the asked name.
        ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
        EXPECT_EQ(file.path, "Base\\GUI\\gui.xml");
        ASSERT_EQ(file.size, int(gui.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), gui.size()), gui);
        // The served data has a zero byte just past its size.
        EXPECT_EQ(file.data[file.size], 0);

        ASSERT_TRUE(OpenArchiveFile(file, "SONG.BIN"));
        ASSERT_EQ(file.size, int(noise.size()));
        // Compared with == so that a failure does not print 30,000 bytes.
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(file.data), noise.size()) == noise);

        ASSERT_TRUE(OpenArchiveFile(file, "one.txt"));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data), 1), "1");
    }
}

TEST_F(ArchiveWriterTest, ArchiveReadFromAFile)
{
    testsupport::ScratchDirectory tree{"writer"};
    // With an empty stored path, the entry is found below by its base name alone.
    std::vector<PackInput> inputs = {{tree.Write("a/file.txt", "from a file archive"), ""}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildArchive(inputs, PackLayout(), image, error)) << error;
    std::string archivePath = tree.File("packed.bin");
    std::ofstream(archivePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                       std::streamsize(image.size()));

    FILE* disk = fopen(archivePath.c_str(), "rb");
    ASSERT_NE(disk, nullptr);
    ArchiveSource source;
    // The archive is given as an open file rather than as an image.
    source.file = disk;
    ASSERT_TRUE(ParseArchive(source, archivePath.c_str()));
    // The file is closed right after parsing, yet the extraction below still succeeds.
    fclose(disk);
    char buffer[64] = {};
    // 19 is the length of the text. The asked name matches case-blind.
    EXPECT_EQ(ExtractArchiveEntry(archivePath.c_str(), "FILE.TXT", buffer, sizeof(buffer)), 19);
    EXPECT_STREQ(buffer, "from a file archive");

    // The file shrinks after registration: the entry's data (right after the
    // 61 bytes of header) no longer lies inside it.
    fs::resize_file(archivePath, 70);
    // Extraction reads the file again, so the shrunk file makes it return 0.
    EXPECT_EQ(ExtractArchiveEntry(archivePath.c_str(), "file.txt", buffer, sizeof(buffer)), 0);
}

TEST_F(ArchiveWriterTest, BaseNameClashesAreRefused)
{
    testsupport::ScratchDirectory tree{"writer"};
    // block.png and Block.PNG differ only in case, and that counts as a clash.
    std::vector<PackInput> inputs = {{tree.Write("Ninja/block.png", "a"), ""}, {tree.Write("Robot/Block.PNG", "b"), ""}};
    tree.Write("Robot/unique.png", "c");
    tree.Write("Ninja/.gitkeep", "");
    // The .gitkeep in both folders is not reported, as the single clash below shows.
    tree.Write("Robot/.gitkeep", "");
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(BuildArchive(inputs, PackLayout(), image, error));
    EXPECT_NE(error.find("clash"), std::string::npos) << error;

    // Scans the whole tree, including unique.png and both .gitkeep files.
    std::vector<std::string> clashes = FindBaseNameClashes(tree.Path());
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_NE(clashes[0].find("Ninja/block.png"), std::string::npos) << clashes[0];
    EXPECT_NE(clashes[0].find("Robot/Block.PNG"), std::string::npos) << clashes[0];

    // The tool fails the build step and names the files.
    std::string log = tree.File("out.txt");
    // The tool's stderr goes to out.txt inside the tree, and a nonzero exit fails the build step.
    std::string command = std::string(PLINDOR_PACKARCHIVE) + " check-clashes " + tree.Path() + " 2> " + log;
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream in(log);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("unique base names"), std::string::npos) << message;
    EXPECT_NE(message.find("Robot/Block.PNG"), std::string::npos) << message;

    fs::remove(tree.File("Robot/Block.PNG"));
    fs::remove(log);
    // With Block.PNG gone, the only repeated base name is .gitkeep, and no clash is reported.
    EXPECT_TRUE(FindBaseNameClashes(tree.Path()).empty());
}

}  // namespace
