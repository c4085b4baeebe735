// Disk access of the Win32 stand-in: backslash paths, case-blind components,
// the 260-character limit and the directory search.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the path tests: a scratch folder named "files" that the test's current directory is
// set to, so relative Win32 paths resolve inside it.
class FilesTest : public ::testing::Test {
protected:
    void Write(const std::string& relative, const std::string& text) { m_scratch.Write(relative, text); }

    // Drains a FindFirstFileA/FindNextFileA search and returns the names in the order the search
    // gives them; when attributes is given, it gets each entry's dwFileAttributes at the same
    // index. An empty result covers both "nothing matched" and "folder missing", since both give
    // INVALID_HANDLE_VALUE.
    std::vector<std::string> List(const char* pattern, std::vector<DWORD>* attributes = nullptr)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(pattern, &data);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.push_back(data.cFileName);
            if (attributes) {
                attributes->push_back(data.dwFileAttributes);
            }
        } while (FindNextFileA(search, &data));
        // One more FindNextFileA after the loop must still fail: a search that has run out stays
        // exhausted and does not start again.
        EXPECT_FALSE(FindNextFileA(search, &data));
        FindClose(search);
        return names;
    }

    // Members are built in declaration order, so m_root and m_inside both use the scratch folder
    // after it exists.
    testsupport::ScratchDirectory m_scratch{"files"};
    const fs::path m_root = m_scratch.Path();
    testsupport::CurrentDirectory m_inside{m_scratch.Path()};
};

TEST_F(FilesTest, PathsResolveWithBackslashesAndAnyCase)
{
    Write("Base/GUI/Gui.XML", "<GUI/>");
    struct Case {
        const char* asked;
        const char* resolved;  // null: not found
    };
    // A null resolved means ResolveHostPath must return false and leave its output untouched. The
    // Other\.. case passes although Other does not exist, because "." and ".." are applied to the
    // text before the disk is searched.
    const Case cases[] = {
        {"Base\\GUI\\Gui.XML", "Base/GUI/Gui.XML"},
        {"base\\gui\\gui.xml", "Base/GUI/Gui.XML"},
        {"BASE/GUI/GUI.XML", "Base/GUI/Gui.XML"},
        {".\\Base\\GUI\\gui.xml", "Base/GUI/Gui.XML"},
        {"Base\\Other\\..\\GUI\\.\\gui.xml", "Base/GUI/Gui.XML"},  // no Other needed
        {"base\\gui", "Base/GUI"},
        {"Base\\Other\\Gui.XML", nullptr},
        {"Base\\GUI\\Gui.XML\\x", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "(null)");
        // Preset so a failing lookup is seen to leave the output string alone.
        std::string host = "untouched";
        EXPECT_EQ(ResolveHostPath(c.asked, host), c.resolved != nullptr);
        EXPECT_EQ(host, c.resolved ? c.resolved : "untouched");
    }

    // Absolute host paths work too, with only the missing part matched case-blind.
    std::string host;
    // Only the components below m_root differ in case here, so this checks that an absolute prefix
    // is taken as given and only the rest is matched case-blind.
    std::string absolute = (m_root / "base" / "GUI" / "gui.xml").string();
    ASSERT_TRUE(ResolveHostPath(absolute.c_str(), host));
    EXPECT_EQ(host, (m_root / "Base" / "GUI" / "Gui.XML").string());
}

TEST_F(FilesTest, ACaseBlindLookupSeesEveryChangeOfAFolderItListedBefore)
{
    // An old folder: its listing is kept after the first case-blind match.
    Write("Data/Old.txt", "old");
    // Data's time is set 30 s back so the folder looks old, and its listing is kept after the
    // first case-blind match.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(30);
    fs::last_write_time(m_root / "Data", past);
    std::string host;
    ASSERT_TRUE(ResolveHostPath("data\\OLD.TXT", host));
    EXPECT_EQ(host, "Data/Old.txt");
    const struct {
        const char* change;
        const char* lookup;
        const char* expected;  // null: found nowhere
    } steps[] = {
        {"add", "data\\NEW.TXT", "Data/New.txt"},
        {"remove", "data\\old.txt", nullptr},
        {"rename", "data\\NEWER.TXT", "Data/Newer.txt"},
    };
    for (const auto& step : steps) {
        const std::string change = step.change;
        if (change == "add")
            Write("Data/New.txt", "new");
        else if (change == "remove")
            fs::remove(m_root / "Data/Old.txt");
        else
            fs::rename(m_root / "Data/New.txt", m_root / "Data/Newer.txt");
        // Even when the folder's time is set back again afterwards, as an
        // unpacker might.
        fs::last_write_time(m_root / "Data", past + std::chrono::seconds(1 + (&step - steps)));
        std::string found;
        const bool ok = ResolveHostPath(step.lookup, found);
        EXPECT_EQ(ok, step.expected != nullptr) << step.change;
        // Found names are compared only when a match was expected, so a wrong "found" is reported
        // once, by the check above.
        if (ok && step.expected) {
            EXPECT_EQ(found, step.expected) << step.change;
        }
    }
}

TEST_F(FilesTest, OpenReadsOnlyRegularFilesUnder260Characters)
{
    Write("Data/file.bin", "abc");
    fs::create_directories(m_root / "Data" / "folder.bin");
    // The 200-character folder plus a separator and 58 or 59 characters gives names of 259 and 260
    // characters. The 259-character one must open; the 260-character one must fail to open,
    // resolve and search.
    std::string folder(200, 'f');
    Write(folder + "/" + std::string(58, 'a'), "259");
    Write(folder + "/" + std::string(59, 'b'), "260");

    FILE* file = OpenHostFile("data\\FILE.bin", "rb");
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(fread(text, 1, 3, file), 3u);
    EXPECT_STREQ(text, "abc");
    fclose(file);

    // Folders exist on disk but are no regular file, so a read open gives null for them as for a
    // missing name.
    EXPECT_EQ(OpenHostFile("Data\\folder.bin", "rb"), nullptr);
    EXPECT_EQ(OpenHostFile("Data", "rb"), nullptr);
    EXPECT_EQ(OpenHostFile("Data\\missing.bin", "rb"), nullptr);

    std::string name259 = folder + "\\" + std::string(58, 'a');
    std::string name260 = folder + "\\" + std::string(59, 'b');
    file = OpenHostFile(name259.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file) {
        fclose(file);
    }
    EXPECT_EQ(OpenHostFile(name260.c_str(), "rb"), nullptr);
    std::string host;
    EXPECT_FALSE(ResolveHostPath(name260.c_str(), host));
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA(name260.c_str(), &data), INVALID_HANDLE_VALUE);
}

// Only regular files are opened for reading, and what is none is known
// before anything can block: a FIFO without a writer, a socket, a folder and
// a device each come back at once with the reason.
TEST_F(FilesTest, ReadOpensTellWhatIsNoRegularFileWithoutWaiting)
{
    using testsupport::HostileKind;
    Write("Data/file.bin", "abc");
    struct Case {
        const char* name;  // under Data
        HostileKind kind;
    };
    const Case cases[] = {
        {"fifo.bin", HostileKind::Fifo},
        {"socket.bin", HostileKind::Socket},
        {"folder.bin", HostileKind::Folder},
        {"device.bin", HostileKind::Device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces Data/<name> with the kind under test, each case under its own name.
        ASSERT_TRUE(testsupport::MakeHostile(m_root / "Data" / c.name, c.kind));
        const std::string name = std::string("data\\") + c.name;
        HostOpenFailure failure = HOST_OPEN_NONE;
        FILE* file = nullptr;
        int fd = -1;
        // Both opens run under the guard; Hung() must stay false, so neither call may block on a
        // FIFO without a writer or on a device.
        testsupport::HangGuard guard(m_root, 20.0);
        guard.Run([&] {
            file = OpenHostFile(name.c_str(), "rb", &failure);
            // Takes the host path directly, with no Win32 mapping, and must give -1 for each kind,
            // like OpenHostFile.
            fd = OpenRegularHostFile((m_root / "Data" / c.name).string());
        });
        EXPECT_FALSE(guard.Hung());
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(failure, HOST_OPEN_NOT_REGULAR);
        EXPECT_EQ(fd, -1);
        // Only reached when an open wrongly succeeded; closes it so the next case starts clean.
        if (file) fclose(file);
        if (fd >= 0) close(fd);
    }
    HostOpenFailure failure = HOST_OPEN_NONE;
    EXPECT_EQ(OpenHostFile("Data\\missing.bin", "rb", &failure), nullptr);
    EXPECT_EQ(failure, HOST_OPEN_MISSING);

    // A regular file opens for ordinary, waiting reads.
    FILE* file = OpenHostFile("DATA\\file.bin", "rb", &failure);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(failure, HOST_OPEN_NONE);
    // The descriptor must not be left in non-blocking mode, so reads of a regular file wait as
    // ordinary reads do.
    EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
    fclose(file);
}

// Symbolic links are followed wherever they lead; "." and ".." go by the
// text, as on Windows, so a ".." after a link goes back to the folder that
// holds the link, not to the parent of where it leads. What a link leads to
// is still read only when it is a regular file.
TEST_F(FilesTest, LinksAreFollowedAndDotsGoByTheText)
{
    const fs::path outside = m_root / "outside";
    Write("outside/secret.txt", "outside");
    Write("real.txt", "beside the link's target");
    Write("game/Mods/S/real.txt", "inside");
    // dir leads outside the game folder; following it is expected.
    fs::create_directory_symlink(outside, m_root / "game" / "Mods" / "S" / "dir");
    fs::create_symlink(m_root / "game" / "Mods" / "S" / "real.txt", m_root / "game" / "Mods" / "S" / "alias.txt");
    ASSERT_TRUE(testsupport::MakeHostile(outside / "pipe", testsupport::HostileKind::Fifo));
    // A link to a FIFO: it is followed, but what it leads to is no regular file, so the open fails
    // with HOST_OPEN_NOT_REGULAR.
    fs::create_symlink(outside / "pipe", m_root / "game" / "Mods" / "S" / "pipe.txt");
    // Relative paths now start in game, so "..\\real.txt" is m_root/real.txt.
    fs::current_path(m_root / "game");
    struct Case {
        const char* path;
        const char* text;  // null: not read
        HostOpenFailure failure;
    };
    const Case cases[] = {
        {"Mods\\S\\dir\\secret.txt", "outside", HOST_OPEN_NONE},
        {"MODS\\s\\Dir\\SECRET.txt", "outside", HOST_OPEN_NONE},
        {"Mods\\S\\alias.txt", "inside", HOST_OPEN_NONE},
        {"Mods\\S\\dir\\..\\real.txt", "inside", HOST_OPEN_NONE},
        {"Mods\\S\\dir\\..\\..\\S\\.\\real.txt", "inside", HOST_OPEN_NONE},
        {"..\\real.txt", "beside the link's target", HOST_OPEN_NONE},
        {"Mods\\S\\pipe.txt", nullptr, HOST_OPEN_NOT_REGULAR},
        {"Mods\\S\\dir\\missing.txt", nullptr, HOST_OPEN_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Preset to a value no case expects, so every call must store its own outcome,
        // HOST_OPEN_NONE on success included.
        HostOpenFailure failure = HOST_OPEN_FAILED;
        FILE* file = OpenHostFile(c.path, "rb", &failure);
        EXPECT_EQ(failure, c.failure);
        ASSERT_EQ(file != nullptr, c.text != nullptr);
        if (file != nullptr) {
            char text[64] = {};
            EXPECT_EQ(std::string(text, fread(text, 1, sizeof(text), file)), c.text);
            fclose(file);
        }
    }
    // MapHostPath keeps the text rule for a file that does not exist yet.
    EXPECT_EQ(MapHostPath("Mods\\S\\dir\\..\\new.txt"), "Mods/S/new.txt");
}

TEST_F(FilesTest, WritingCreatesInTheExistingFolderWhateverItsCase)
{
    fs::create_directories(m_root / "Saves");
    // The existing Saves folder is reused whatever the case asked; no second saves folder is made.
    FILE* file = OpenHostFile("saves\\Score.txt", "wb");
    ASSERT_NE(file, nullptr);
    fputs("1", file);
    fclose(file);
    EXPECT_TRUE(fs::is_regular_file(m_root / "Saves" / "Score.txt"));
    EXPECT_EQ(MapHostPath("SAVES\\new.txt"), "Saves/new.txt");
    // With no match on disk the path keeps the case it was given, only its backslashes turned.
    EXPECT_EQ(MapHostPath("Nowhere\\new.txt"), "Nowhere/new.txt");
}

TEST_F(FilesTest, DirectorySearchListsDotsFirstThenByName)
{
    Write("Mods/Zeta/About.xml", "<About/>");
    Write("Mods/alpha/About.xml", "<About/>");
    Write("Mods/readme.txt", "text");
    Write("Mods/.hidden", "h");
    Write("Mods/noext", "n");

    std::vector<DWORD> attributes;
    std::vector<std::string> names = List("mods\\*.*", &attributes);
    // Dots come first, then names compared case-blind: ".hidden" sorts before letters, and "Zeta"
    // after "readme.txt" although an upper-case Z would sort first byte by byte.
    const std::vector<std::string> expected = {".", "..", ".hidden", "alpha", "noext", "readme.txt", "Zeta"};
    ASSERT_EQ(names, expected);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        bool folder = names[i] == "." || names[i] == ".." || names[i] == "alpha" || names[i] == "Zeta";
        EXPECT_EQ((attributes[i] & FILE_ATTRIBUTE_DIRECTORY) != 0, folder);
        EXPECT_EQ((attributes[i] & FILE_ATTRIBUTE_SYSTEM), 0u);
        // Only a name starting with a dot is marked hidden, the "." and ".." entries excepted; no
        // entry is ever marked as a system file.
        EXPECT_EQ((attributes[i] & FILE_ATTRIBUTE_HIDDEN) != 0, names[i] == ".hidden");
    }

    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Mods\\*.TXT", {"readme.txt"}},
        {"Mods\\?eta", {"Zeta"}},
        {"Mods\\*", {".", "..", ".hidden", "alpha", "noext", "readme.txt", "Zeta"}},
        {"Mods\\ALPHA\\About.xml", {"About.xml"}},  // no wildcard: tests one path
        {"Mods\\zeta", {"Zeta"}},
        {"Mods\\*.png", {}},
        {"Missing\\*.*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(List(c.pattern), c.names);
    }

    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("Mods\\readme.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // "text" is 4 bytes, all in the low word of the size.
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_TRUE(FindClose(search));
    // Closing an invalid handle reports failure rather than succeeding quietly.
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
