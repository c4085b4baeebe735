// The file lookup (disk, search paths, archives), XML loading and archives
// registered from the program's resources. Archives here are packed by the
// writer with the program's own key table.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "platform/win32/Resources.h"
#include "tools/packarchive/ArchiveWriter.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ScratchDirectory;
using testsupport::CurrentDirectory;

// Copies exactly size bytes, so the comparison does not rely on the trailing zero.
std::string DataOf(const ArchiveFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.data), size_t(file.size));
}

class ArchiveLookupTest : public ::testing::Test {
protected:
    // Registrations are global, so each test starts and ends with none.
    void SetUp() override { FreeArchives(); }
    void TearDown() override { FreeArchives(); }

    // Packs the given (relative path, text) files, kept outside the scratch
    // directory's lookup, and registers the archive under the name.
    void RegisterArchive(const char* name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // Each input is written under a folder named after the archive, so two archives can hold
        // files of the same name. The pair's second member is the path stored in the archive.
        std::vector<PackInput> inputs;
        for (const auto& f : files) {
            inputs.push_back({m_source.Write(std::string(name) + "/" + f.first, f.second), f.first});
        }
        // The image is kept in m_images for the fixture's lifetime, because the registered archive
        // is read from it.
        m_images.emplace_back();
        std::string error;
        // An ASSERT inside this void helper returns only from the helper. The calling test runs
        // on, with the fatal failure recorded.
        ASSERT_TRUE(BuildArchive(inputs, PackLayout(), m_images.back(), error)) << error;
        ArchiveSource source;
        source.image = m_images.back().data();
        source.size = uint32_t(m_images.back().size());
        ASSERT_TRUE(ParseArchive(source, name));
    }

    // Kept apart from m_cwd, so the lookup can never find the packed inputs on disk.
    ScratchDirectory m_source{"archive"};  // archive inputs
    ScratchDirectory m_cwd{"archive"};     // the lookup's current directory
    // Members are initialised in declaration order, and this one reads m_cwd.Path(), so it must
    // stay declared after m_cwd.
    CurrentDirectory m_inside{m_cwd.Path()};
    std::list<std::vector<uint8_t>> m_images;
};

TEST_F(ArchiveLookupTest, DiskThenSearchPathThenFirstArchive)
{
    // Both archives hold gui.xml, in different case, so registration order decides which one
    // answers.
    RegisterArchive("1", {{"GUI.XML", "from archive 1"}});
    RegisterArchive("2", {{"gui.xml", "from archive 2"}});
    ASSERT_TRUE(AddSearchPath("Paths\\"));

    ArchiveFile file;
    // Nothing is on disk yet, so archive 1, registered first, answers under the asked path.
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    EXPECT_EQ(file.file, nullptr);
    EXPECT_EQ(DataOf(file), "from archive 1");
    EXPECT_EQ(file.path, "Base\\GUI\\gui.xml");

    // The search path takes the base name alone, joined without a separator.
    m_cwd.Write("Paths/gui.xml", "from search path");
    // Once the file exists under the search path, it wins over every archive.
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    ASSERT_NE(file.file, nullptr);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.path, "Paths\\gui.xml");

    // A file at the asked path itself, relative to the current directory, wins over both.
    m_cwd.Write("Base/GUI/gui.xml", "from disk");
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    ASSERT_NE(file.file, nullptr);
    EXPECT_EQ(file.path, "Base\\GUI\\gui.xml");
    char text[32] = {};
    // Reads 9 bytes, the whole text, through the open disk file.
    EXPECT_EQ(fread(text, 1, sizeof(text) - 1, file.file), 9u);
    EXPECT_STREQ(text, "from disk");
    CloseArchiveFile(file);
    EXPECT_EQ(file.file, nullptr);

    EXPECT_FALSE(OpenArchiveFile(file, "Base\\GUI\\other.xml"));
    // Empty and null names both fail.
    EXPECT_FALSE(OpenArchiveFile(file, ""));
    EXPECT_FALSE(OpenArchiveFile(file, nullptr));
}

TEST_F(ArchiveLookupTest, SearchPathIsJoinedWithoutSeparator)
{
    ASSERT_TRUE(AddSearchPath("Paths"));
    m_cwd.Write("Paths/a.xml", "inside the folder");
    // The path was added without a trailing backslash, so Paths plus a.xml gives Pathsa.xml. That
    // file is found instead of the one inside the folder.
    m_cwd.Write("Pathsa.xml", "beside it");
    ArchiveFile file;
    ASSERT_TRUE(OpenArchiveFile(file, "Folder\\a.xml"));
    EXPECT_EQ(file.path, "Pathsa.xml");
}

TEST_F(ArchiveLookupTest, SearchPathsKeepOrderAndRefuseLongTexts)
{
    // A null path and a 260-character path are both refused.
    EXPECT_FALSE(AddSearchPath(nullptr));
    EXPECT_FALSE(AddSearchPath(std::string(260, 'p').c_str()));
    EXPECT_TRUE(AddSearchPath("Second\\"));
    EXPECT_TRUE(AddSearchPath("First\\"));
    // Adding Second again succeeds but does not move it, so it stays ahead of First.
    EXPECT_TRUE(AddSearchPath("Second\\"));  // already listed: still first in order
    m_cwd.Write("First/x.png", "1");
    m_cwd.Write("Second/x.png", "2");
    ArchiveFile file;
    ASSERT_TRUE(OpenArchiveFile(file, "x.png"));
    // Both folders hold x.png, and Second, listed first, wins.
    EXPECT_EQ(file.path, "Second\\x.png");

    // A candidate of 260 characters or more is skipped, not cut.
    FreeArchives();
    std::string longPath(250, 'd');
    longPath += "\\";
    // 250 d's and a backslash make 251 characters, so with the 14-character name the candidate is
    // 265. It is skipped, and First is tried next.
    ASSERT_TRUE(AddSearchPath(longPath.c_str()));
    ASSERT_TRUE(AddSearchPath("First\\"));
    ASSERT_TRUE(OpenArchiveFile(file, "0123456789.png") == false);
    m_cwd.Write("First/0123456789.png", "3");
    ASSERT_TRUE(OpenArchiveFile(file, "0123456789.png"));
    EXPECT_EQ(file.path, "First\\0123456789.png");
}

TEST_F(ArchiveLookupTest, NamesOf260CharactersAreNeverFound)
{
    // folder (200) + backslash + file (58 or 59) = 259 or 260 characters.
    std::string folder(200, 'f');
    std::string name259 = folder + "\\" + std::string(58, 'a');
    std::string name260 = folder + "\\" + std::string(59, 'b');
    m_cwd.Write(folder + "/" + std::string(58, 'a'), "ok");
    m_cwd.Write(folder + "/" + std::string(59, 'b'), "too long");
    ArchiveFile file;
    EXPECT_TRUE(OpenArchiveFile(file, name259.c_str()));
    // The 260-character name fails even though its file exists on disk.
    EXPECT_FALSE(OpenArchiveFile(file, name260.c_str()));
}

TEST_F(ArchiveLookupTest, DirectoryOfTheSameNameIsPassedOver)
{
    RegisterArchive("1", {{"gui.xml", "<GUI/>"}});
    // A directory at the asked path is not taken as the file, so the archive answers.
    fs::create_directories(m_cwd.File("Base/GUI/gui.xml"));
    ArchiveFile file;
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    EXPECT_EQ(file.file, nullptr);
    EXPECT_EQ(DataOf(file), "<GUI/>");
}

TEST_F(ArchiveLookupTest, LoadXmlDocumentFromDiskAndArchive)
{
    // The archive holds one well-formed and one broken XML text, and the disk holds the same pair.
    RegisterArchive("1", {{"good.xml", "<GUI><TPaths/></GUI>"}, {"broken.xml", "<GUI><TPaths></GUI>"}});
    m_cwd.Write("Disk/Good.xml", "<MODULE><Settings/></MODULE>");
    m_cwd.Write("Disk/Broken.xml", "<MODULE><Settings>");

    struct Case {
        const char* name;
        bool found;
        const char* root;  // null: no root element
    };
    const Case cases[] = {
        {"Base\\GUI\\good.xml", true, "GUI"},
        {"Base\\GUI\\broken.xml", true, nullptr},
        {"disk\\good.xml", true, "MODULE"},  // folder case differs: matched case-blind
        {"Disk\\Broken.xml", true, nullptr},
        {"Base\\GUI\\missing.xml", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFile file;
        TiXmlDocument document;
        // Returns whether the file was found, even when its text does not parse. A broken text
        // leaves the document without a root element.
        EXPECT_EQ(LoadXmlDocument(file, document, c.name), c.found);
        TiXmlElement* root = document.RootElement();
        if (c.root) {
            ASSERT_NE(root, nullptr);
            EXPECT_STREQ(root->Value(), c.root);
        } else {
            EXPECT_EQ(root, nullptr);
        }
        // Each case closes the file that LoadXmlDocument filled.
        CloseArchiveFile(file);
    }
}

TEST_F(ArchiveLookupTest, ArchivesFromTheProgramsResources)
{
    RegisterArchive("scratch", {{"Res.txt", "resource data"}});
    // The reference stays valid after FreeArchives, because m_images still owns the bytes.
    const std::vector<uint8_t>& image = m_images.back();
    FreeArchives();

    // Ids clear of the game's own resources, which this test program carries too.
    RegisterResourceBlob(MAKEINTRESOURCEA(217), "Archive", image.data(), DWORD(image.size()));
    RegisterResourceBlob(MAKEINTRESOURCEA(218), "Archive", "not an archive", 14);
    RegisterResourceBlob(MAKEINTRESOURCEA(219), "Archive", nullptr, 0);
    EXPECT_TRUE(RegisterArchiveResource(217, "ARCHIVE", "1"));  // type names compare case-blind
    EXPECT_FALSE(RegisterArchiveResource(218, "Archive", "2"));
    EXPECT_FALSE(RegisterArchiveResource(219, "Archive", "3"));
    EXPECT_FALSE(RegisterArchiveResource(220, "Archive", "4"));
    // The right id with the wrong type is refused.
    EXPECT_FALSE(RegisterArchiveResource(217, "Other", "5"));
    EXPECT_NE(FindArchive("1"), nullptr);
    // The failed registration of 218 leaves no archive behind.
    EXPECT_EQ(FindArchive("2"), nullptr);

    ArchiveFile file;
    ASSERT_TRUE(OpenArchiveFile(file, "Data\\res.TXT"));
    EXPECT_EQ(DataOf(file), "resource data");
    // Lookup by base name is case-blind and finds archive 1.
    EXPECT_EQ(FindArchiveForFile("RES.txt"), FindArchive("1"));

    FreeArchives();
    // FreeArchives also drops the archive registered from a resource.
    EXPECT_FALSE(OpenArchiveFile(file, "Data\\res.TXT"));
    FreeArchives();  // a second call finds nothing to free
    for (int id : {217, 218, 219}) {
        UnregisterResourceBlob(MAKEINTRESOURCEA(id), "Archive");
    }
    // After unregistering, the resource lookup finds nothing, so no fake resource is left for
    // later tests.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(217), "Archive"), nullptr);
}

// The build packs data/ into resources 117 to 122 and links them, with the
// icon, into the program; mounted as the game mounts them, the GUI file is
// found inside the executable, and a loose copy on disk wins over it.
TEST_F(ArchiveLookupTest, GameDataIsServedFromTheExecutable)
{
    const char* names[] = {"1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < 6; ++i) {
        // Resources 117 to 122 are mounted as archives 1 to 6.
        EXPECT_TRUE(RegisterArchiveResource(117 + i, "Archive", names[i])) << names[i];
    }
    ArchiveFile file;
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    EXPECT_EQ(file.file, nullptr);
    // gui.xml comes from the first of the six archives.
    EXPECT_EQ(FindArchiveForFile("gui.xml"), FindArchive("1"));
    std::ifstream source(std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/gui.xml", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // The packed GUI file must match the source tree's copy byte for byte.
    EXPECT_EQ(DataOf(file), expected);

    m_cwd.Write("Base/GUI/gui.xml", "<GUI/>");
    ASSERT_TRUE(OpenArchiveFile(file, "Base\\GUI\\gui.xml"));
    // A loose copy at the asked path is opened from disk instead.
    EXPECT_NE(file.file, nullptr);

    HRSRC icon = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_ICON);
    ASSERT_NE(icon, nullptr);
    // More than 8 bytes, so reading bytes 1 to 3 stays inside the resource.
    ASSERT_GT(SizeofResource(nullptr, icon), 8u);
    const unsigned char* png = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, icon)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png) + 1, 3), "PNG");
}

TEST(ArchiveBaseName, OnlyBackslashSeparates)
{
    struct Case {
        const char* path;
        int offset;
    };
    // The result is the offset just past the last backslash; for Base\GUI\gui.xml that is 9.
    // Forward slashes do not count, a trailing backslash gives the full length, and empty or null
    // text gives 0.
    const Case cases[] = {
        {"Base\\GUI\\gui.xml", 9}, {"gui.xml", 0}, {"Base/GUI/gui.xml", 0}, {"Folder\\", 7}, {"", 0}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BaseNameOffset(c.path), c.offset) << (c.path ? c.path : "(null)");
    }
}

}  // namespace
