// What LoadXmlDocument does with damaged and hostile files (nesting bound,
// parse-error report) and how names read from data files are kept inside the
// game folder.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/XmlNesting.h"
#include "tools/packarchive/ArchiveWriter.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

using testsupport::HangGuard;
using testsupport::HostileKind;
using testsupport::LogCapture;
using testsupport::ScratchDirectory;
using testsupport::CurrentDirectory;

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// The depth TinyXML itself reaches: the deepest element of the tree it
// builds (it keeps what it read before an error). The text is handed over
// as LoadXmlDocument hands it: zeros after it.
int ParsedDepth(const std::string& text)
{
    const std::string padded = text + std::string(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> stack = {{&document, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            const int childDepth = depth + (child->ToElement() ? 1 : 0);
            deepest = std::max(deepest, childDepth);
            stack.push_back({child, childDepth});
        }
    }
    return deepest;
}

int ScannedDepth(const std::string& text, int limit)
{
    const std::string padded = text + std::string(8, '\0');
    return XmlNestingBound(padded.c_str(), limit);
}

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(PLINDOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class XmlLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { FreeArchives(); }
    void TearDown() override { FreeArchives(); }
    // Registers an archive "1" holding the (base name, text) entries.
    void RegisterArchive(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::vector<PackInput> inputs;
        for (const auto& entry : entries) {
            inputs.push_back({m_sources.Write(entry.first, entry.second), entry.first});
        }
        m_image.clear();
        std::string error;
        ASSERT_TRUE(BuildArchive(inputs, PackLayout(), m_image, error)) << error;
        ArchiveSource source;
        source.image = m_image.data();
        source.size = uint32_t(m_image.size());
        ASSERT_TRUE(ParseArchive(source, "1"));
    }
    // The game folder and a folder beside it, as paths to build names on.
    fs::path Game() const { return m_cwd.Path(); }
    fs::path Sources() const { return m_sources.Path(); }

    ScratchDirectory m_sources{"xml-sources"};
    ScratchDirectory m_cwd{"xml"};
    CurrentDirectory m_inside{m_cwd.Path()};
    std::vector<uint8_t> m_image;
};

}  // namespace

// The scan reads the text as the parser does, in either of its readings of
// characters, so the depth it finds is the depth the parser builds, also
// where the parser stops at an error part of the way.
TEST(XmlNestingBound, IsTheDepthTheParserReaches)
{
    struct Case {
        const char* label;
        std::string text;
        int depth;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"siblings and empty tags", "<a><b/><c><d/><d x='1'/></c><e></e></a>", 3},
        {"declaration and comments", "<?xml version=\"1.0\" encoding='UTF-8'?><!-- <x><x><x> --><a><b/></a>", 2},
        {"quoted markup", "<a t=\"</a></a>\" u='<b><b>'><c s=\"/>\"><d/></c></a>", 3},
        {"cdata and unknown nodes", "<a><![CDATA[<b><b><b>]]><!DOCTYPE <q>><c/></a>", 2},
        {"a comment does not end inside its own start", "<a><!--><b>--><c><d/></c></a>", 3},
        {"text with entities", "<a>x &amp; &lt;b&gt; &#65; &#x42; caf\xC3\xA9<b/></a>", 2},
        {"numeric entity that swallows markup", "<a v=\"&#x\"><b><b>x1;\"><c/></a>", 2},
        {"decimal entity that swallows markup", "<a>&#<b><b>#12;<c><d/></c></a>", 3},
        {"broken numeric entity", "<a><b>&#1x;<c/></b></a>", 2},
        // Without a declaration every byte is a character.
        {"Windows-1252 letters", "<a t='caf\xE9 \xE0 la cr\xE8me'>\xE4\xDF<b><c/></b></a>", 3},
        {"broken multi-byte character", "<a v=\"\xE2\"><b><b><b></b></b></b>\"/></a>", 4},
        // A declaration without an encoding, or naming UTF-8, reads UTF-8 from
        // there on: a Windows-1252 letter takes the bytes after it along.
        {"Windows-1252 letter in UTF-8", "<?xml version=\"1.0\"?><a t='Caf\xE9 au lait'><b><c/></b></a>", 3},
        {"Windows-1252 letter that takes its quote along",
         "<?xml version=\"1.0\"?><a t=\"caf\xE9\" u=\"x\"><b><c/></b></a>", 1},
        {"a lead byte that takes the '<' along", "<?xml version='1.0'?><a>\xE2<b<c><d/></c></a>", 3},
        {"other encodings read bytes", "<?xml version='1.0' encoding='windows-1252'?><a t=\"caf\xE9\"><b/></a>", 2},
        {"an encoding named through an entity",
         "<?xml encoding='&#85;TF-8'?><a t=\"caf\xE9\" u=\"x\"><b><c/></b></a>", 1},
        {"byte-order mark: UTF-8", "\xEF\xBB\xBF<a t=\"caf\xE9\" u=\"x\"><b/></a>", 1},
        {"byte-order marks read as blanks in UTF-8", "\xEF\xBB\xBF<a \xEF\xBB\xBFx='1'\xEF\xBF\xBE>\xEF\xBB\xBF<b/></a \xEF\xBF\xBF>", 2},
        {"byte-order mark as a name without one at the start", "<a>\xEF\xBB\xBF<b/></a>", 2},
        {"names outside ASCII", "<a\xC3\xA9><b\xE9 \xE9t\xE9='1'><c/></b\xE9></a\xC3\xA9>", 3},
        {"unquoted values", "<a v=x w=1.5><b u=2/><c><d e=f/></c></a>", 3},
        {"unquoted value with a quote in it", "<a v=x\"y\"><b/></a>", 1},
        {"unquoted value before a stray '/'", "<a v=x/y><b/></a>", 1},
        {"unclosed elements", "<a><b><c><d>", 4},
        {"stray end tags at the top", "</a></a><a><b/></a>", 2},
        {"end tags with blanks before '>'", "<a><b></b ></a\n><c><d/></c>", 2},
        {"mismatched end tag", "<a><b></a><c><d/></c></b></a>", 2},
        {"end tag that only starts with the name", "<a><b></bc><c><d/></c></b></a>", 2},
        {"repeated attribute", "<a x='1' y='2' x='3'><b/></a>", 1},
        {"text at the top level", "<a/>text<b><c/></b>", 1},
        {"a name that does not start with a letter", "<a><b 1x='1'><c/></b></a>", 2},
        {"declaration with a stray quote", "<?xml version=\"1.0\" other=\"a>b\"?><a/>", 0},
        {"declaration inside an element", "<a><?xml version='1.0'?><b><c/></b></a>", 3},
        {"zero byte ends the text", std::string("<a><b/>\0<c><c><c>", 17), 2},
        {"a character across the end", "<?xml version='1.0'?><a>\xE2<", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ParsedDepth(c.text), c.depth);
        EXPECT_EQ(ScannedDepth(c.text, 100), c.depth);
    }
    EXPECT_EQ(XmlNestingBound(Nested(10).c_str(), 9), 10);
    EXPECT_EQ(XmlNestingBound(Nested(10).c_str(), 10), 10);
    EXPECT_EQ(XmlNestingBound(Nested(50000).c_str(), XML_MAX_DEPTH), XML_MAX_DEPTH + 1);
}

TEST(XmlNestingBound, EveryShippedFileIsFollowedExactly)
{
    // The game's own XML nests a few levels deep and its tags have a few
    // attributes, far below the limits.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(PLINDOR_SOURCE_DIR) + "/data")) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int depth = ParsedDepth(text);
        EXPECT_EQ(ScannedDepth(text, XML_MAX_DEPTH), depth) << entry.path();
        EXPECT_LT(depth, 16) << entry.path();
        size_t widest = 0;
        XmlNestingBound((text + std::string(8, '\0')).c_str(), XML_MAX_DEPTH, &widest);
        EXPECT_LT(widest, XML_MAX_ATTRIBUTES / 8) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 20);
}

// The two levels as a modder copies and edits them, with about 130 elements
// each: a title with a Windows-1252 letter, a value without quotes. Each is
// read whole, as the parser reads it; only nesting deeper than the limit is
// refused.
TEST_F(XmlLoadingTest, EditedCopiesOfTheShippedLevelsLoadWhole)
{
    const auto elements = [](const TiXmlNode* node) {
        int count = 0;
        std::vector<const TiXmlNode*> open = {node};
        while (!open.empty()) {
            const TiXmlNode* at = open.back();
            open.pop_back();
            for (const TiXmlNode* child = at->FirstChild(); child; child = child->NextSibling()) {
                count += child->ToElement() ? 1 : 0;
                open.push_back(child);
            }
        }
        return count;
    };
    struct Edit {
        const char* label;
        const char* from;
        const char* to;
    };
    const Edit edits[] = {
        {"accented title", "<PAK>", "<PAK title=\"Caf\xE9 \xE0 la cr\xE8me, gr\xFC\xDF Gott\">"},
        {"accented comment", "<PAK>", "<!-- Fran\xE7ois' R\xF6" "bot -->\n<PAK>"},
        {"unquoted values", "<Origin1 x=\"180\" y=\"600\" />", "<Origin1 x=180 y=600 />"},
    };
    for (const char* level : {"Robot", "Ninja"}) {
        const std::string original = ReadSource(std::string("data/Base/") + level + ".xml");
        TiXmlDocument shipped;
        shipped.Parse(original.c_str());
        ASSERT_FALSE(shipped.Error()) << level;
        const int count = elements(&shipped);
        EXPECT_GT(count, 100) << level;
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(level) + ", " + edit.label);
            std::string text = original;
            const size_t at = text.find(edit.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, strlen(edit.from), edit.to);
            m_cwd.Write("Mods/Copy/level.xml", text);
            LogCapture log;
            ArchiveFile file;
            TiXmlDocument document;
            ASSERT_TRUE(LoadXmlDocument(file, document, "Mods\\Copy\\level.xml"));
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
            ASSERT_NE(document.FirstChildElement("PAK"), nullptr);
            EXPECT_EQ(elements(&document), count);
            CloseArchiveFile(file);
        }
    }

    // The limit itself holds: 256 levels are read, 257 are not.
    for (int depth : {XML_MAX_DEPTH, XML_MAX_DEPTH + 1}) {
        SCOPED_TRACE(depth);
        m_cwd.Write("Deep.xml", "<?xml version=\"1.0\"?><PAK title=\"\xE9t\xE9\">" + Nested(depth - 1) + "</PAK>");
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        ASSERT_TRUE(LoadXmlDocument(file, document, "Deep.xml"));
        EXPECT_EQ(document.RootElement() != nullptr, depth <= XML_MAX_DEPTH);
        EXPECT_EQ(log.Messages().size(), depth <= XML_MAX_DEPTH ? 0u : 1u);
        CloseArchiveFile(file);
    }
}

TEST_F(XmlLoadingTest, DocumentsNestedTooDeeplyAreRefusedWithALogLine)
{
    // Fifty thousand levels overflowed the parser's stack.
    m_cwd.Write("Deep.xml", "<About title='x'>" + Nested(50000) + "</About>");
    std::string unclosed;
    for (int i = 0; i < 50000; ++i) unclosed += "<a>";
    m_cwd.Write("Unclosed.xml", unclosed);
    m_cwd.Write("Fine.xml", "<About title='x'>" + Nested(XML_MAX_DEPTH - 1) + "</About>");

    for (const char* name : {"Deep.xml", "Unclosed.xml"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        EXPECT_TRUE(LoadXmlDocument(file, document, name));
        EXPECT_EQ(document.RootElement(), nullptr);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], std::string("XML file ") + name + " is nested deeper than 256 levels and was not read\n");
        CloseArchiveFile(file);
    }
    LogCapture log;
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Fine.xml"));
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Attribute("title"), "x");
    EXPECT_TRUE(log.Messages().empty());
}

// The parser looks each attribute up among those of its tag before it adds
// it: a tag of a million attributes kept it busy for hours, and 200,000 for many minutes. Such a
// file is refused as a too deeply nested one is, also where the tag ends in
// an error the parser would only have reached at the end; a tag at the
// limit is read.
TEST_F(XmlLoadingTest, TagsOfTooManyAttributesAreRefusedWithALogLine)
{
    const auto attributes = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=''";
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {"Wide.xml", "<About title='x'><Item" + attributes(200000) + "/></About>", false},
        {"Unclosed.xml", "<About title='x'><Item" + attributes(200000), false},
        {"Repeated.xml", "<About title='x'><Item" + attributes(200000) + " a0=''/></About>", false},
        {"AtTheLimit.xml", "<About title='x'><Item" + attributes(XML_MAX_ATTRIBUTES) + "/></About>", true},
        {"ManyNarrowTags.xml", "<About title='x'>" + [&] {
             std::string items;
             for (int i = 0; i < 1000; ++i) items += "<Item" + attributes(20) + "/>";
             return items;
         }() + "</About>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_cwd.Write(c.name, c.text);
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        EXPECT_TRUE(LoadXmlDocument(file, document, c.name));
        EXPECT_EQ(document.RootElement() != nullptr, c.read);
        if (c.read) {
            EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        } else {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], std::string("XML file ") + c.name +
                                        " has a tag of more than 256 attributes and was not read\n");
        }
        CloseArchiveFile(file);
    }
}

// Whatever stands on disk under a name without being a regular file is
// passed over as a missing file is, at once and with a line naming it: the
// lookup goes on to the archives. A FIFO once held the game at this open
// for ever.
TEST_F(XmlLoadingTest, WhatIsNoRegularFileIsPassedOverWithALine)
{
    RegisterArchive({{"About.xml", "<About title='archived'/>"}});
    for (HostileKind kind : {HostileKind::Fifo, HostileKind::Socket, HostileKind::Folder, HostileKind::Device}) {
        SCOPED_TRACE(testsupport::HostileKindName(kind));
        ASSERT_TRUE(testsupport::MakeHostile(Game() / "Mods" / "X" / "About.xml", kind));
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        bool loaded = false;
        HangGuard guard(m_cwd.Path(), 20.0);
        guard.Run([&] { loaded = LoadXmlDocument(file, document, "Mods\\X\\About.xml"); });
        EXPECT_FALSE(guard.Hung());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(file.file, nullptr);
        ASSERT_NE(document.RootElement(), nullptr);
        EXPECT_STREQ(document.RootElement()->Attribute("title"), "archived");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Not a regular file, not read: Mods\\X\\About.xml\n"});
        CloseArchiveFile(file);
    }
}

// A file larger than any data file is refused before a byte of it is read;
// one of exactly the limit is read. (The files are the XML followed by
// zeros, kept sparse: the text ends at the first zero byte.)
TEST_F(XmlLoadingTest, FilesOverTheSizeLimitAreRefusedUnread)
{
    const auto sized = [this](const std::string& name, std::uintmax_t size) {
        fs::resize_file(m_cwd.Write(name, "<About title='whole'/>"), size);
    };
    ASSERT_TRUE(testsupport::MakeHostile(Game() / "Mods" / "Big" / "About.xml", HostileKind::Oversized));
    sized("over.xml", std::uintmax_t(XML_MAX_BYTES) + 1);
    sized("limit.xml", std::uintmax_t(XML_MAX_BYTES));

    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"Mods\\Big\\About.xml", true}, Case{"over.xml", true}, Case{"limit.xml", false}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        ASSERT_TRUE(LoadXmlDocument(file, document, c.name));
        EXPECT_STREQ(document.Value(), c.name);
        if (c.refused) {
            EXPECT_EQ(document.RootElement(), nullptr);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string("XML file ") + c.name +
                                                          " is larger than 16 MB and was not read\n"});
        } else {
            ASSERT_NE(document.RootElement(), nullptr);
            EXPECT_STREQ(document.RootElement()->Attribute("title"), "whole");
            EXPECT_TRUE(log.Messages().empty());
        }
        CloseArchiveFile(file);
    }
}

TEST_F(XmlLoadingTest, ArchivedTextEndsAtItsFirstZeroByte)
{
    // A broken multi-byte character right before a zero byte made the
    // parser step over the zero and read on into markup the nesting scan
    // never saw.
    static const char ZERO_INSIDE[] = "\xEF\xBB\xBF<a>\xEF\0\0<b><c/></b></a>";  // byte-order mark: UTF-8
    const std::string entry(ZERO_INSIDE, sizeof(ZERO_INSIDE) - 1);
    m_cwd.Write("packed/zero.xml", entry);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildArchive({{m_cwd.File("packed/zero.xml"), "zero.xml"}}, PackLayout(), image,
                             error))
        << error;
    fs::remove_all(m_cwd.File("packed"));
    ArchiveSource source;
    source.image = image.data();
    source.size = uint32_t(image.size());
    ASSERT_TRUE(ParseArchive(source, "1"));

    LogCapture log;
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Levels\\zero.xml"));
    ASSERT_NE(file.data, nullptr);
    EXPECT_EQ(document.RootElement(), nullptr);  // "<a>" and a broken character: unclosed
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("XML error in Levels\\zero.xml", 0), 0u);
    CloseArchiveFile(file);
}

TEST_F(XmlLoadingTest, ParseErrorsAreLoggedWithRowColumnAndDescription)
{
    m_cwd.Write("Levels/Broken.xml", "<PAK>\r\n  <Settings>\r\n  </Setings>\r\n</PAK>\r\n");
    m_cwd.Write("Levels/Empty.xml", "");
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Levels\\Broken.xml", "XML error in Levels\\Broken.xml at row 3, column 3: Error reading end tag.\n"},
        {"Levels\\Empty.xml", "XML error in Levels\\Empty.xml at row 0, column 0: Error document empty.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ArchiveFile file;
        TiXmlDocument document;
        EXPECT_TRUE(LoadXmlDocument(file, document, c.name));
        EXPECT_EQ(document.RootElement(), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.expected});
        EXPECT_STREQ(document.Value(), c.name);  // the document knows which file it is
        CloseArchiveFile(file);
    }
}

TEST(PathContainment, PathsThatLeaveTheCurrentDirectoryAreNotContained)
{
    struct Case {
        const char* path;
        bool contained;
    };
    const Case cases[] = {
        {"Base\\Ninja.xml", true},
        {"Mods\\Castle\\level.xml", true},
        {"Mods\\..\\About.xml", true},
        {"Mods/./x/../y.png", true},
        {"a\\b\\..\\..\\c", true},
        {"..\\secret.xml", false},
        {"Mods\\..\\..\\secret.xml", false},
        {"a/../../b", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"C:\\Windows\\win.ini", false},
        {"c:relative", false},
        {"..", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsContainedPath(c.path), c.contained) << c.path;
    }
    EXPECT_FALSE(IsContainedPath(nullptr));
}

TEST(PathContainment, RefusedPathsKeepOnlyTheirLastComponentAndAreLogged)
{
    struct Case {
        const char* path;
        const char* kept;
    };
    const Case cases[] = {
        {"Base\\Game\\block.png", "Base\\Game\\block.png"},
        {"..\\..\\etc\\passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"C:\\Games\\Plindor\\Base\\Ninja\\block.png", "block.png"},
        {"..", ""},
        {"C:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        EXPECT_EQ(ConfineDataPath(c.path, "Mods\\Evil\\level.xml"), c.kept);
        if (IsContainedPath(c.path)) {
            EXPECT_TRUE(log.Messages().empty());
        } else {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string("Refused a path that leaves the game folder: ") +
                                                          c.path + " (in Mods\\Evil\\level.xml)\n"});
        }
    }
}

// A name is judged by its text alone: a link on the way, placed by the
// user, is followed wherever it leads, as a modder links a level into Mods
// from where they work on it; a name that climbs or is absolute is refused.
TEST_F(XmlLoadingTest, NamesThroughALinkAreFollowed)
{
    m_sources.Write("Work/level.xml", "<PAK from='work'/>");
    m_sources.Write("secret.png", "outside");
    fs::create_directories(Game() / "Mods");
    fs::create_directory_symlink(Sources() / "Work", Game() / "Mods" / "Linked");
    fs::create_symlink(Sources() / "secret.png", Game() / "Mods" / "pic.png");
    struct Case {
        const char* path;
        const char* kept;
        bool refused;
    };
    const Case cases[] = {
        {"Mods\\Linked\\level.xml", "Mods\\Linked\\level.xml", false},
        {"mods\\LINKED\\Level.xml", "mods\\LINKED\\Level.xml", false},
        {"Mods\\pic.png", "Mods\\pic.png", false},
        {"Mods\\Linked\\..\\pic.png", "Mods\\Linked\\..\\pic.png", false},  // Mods\pic.png, by the text
        {"Mods\\Linked\\..\\..\\..\\secret.png", "secret.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        EXPECT_EQ(ConfineDataPath(c.path, "Mods\\S\\level.xml"), c.kept);
        EXPECT_EQ(IsConfinedName(c.path, "Mods\\S\\level.xml"), !c.refused);
        const std::string line =
            std::string("Refused a path that leaves the game folder: ") + c.path + " (in Mods\\S\\level.xml)\n";
        const std::vector<std::string> expected = c.refused ? std::vector<std::string>{line, line} : std::vector<std::string>();
        EXPECT_EQ(log.Messages(), expected);
    }
    // What the link leads to is read.
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Mods\\Linked\\level.xml"));
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Attribute("from"), "work");
    CloseArchiveFile(file);
}

TEST_F(XmlLoadingTest, DataPathAttributesNameTheirFileInTheRefusal)
{
    m_cwd.Write("Mods/Evil/About.xml",
              "<About title='Evil' file='..\\..\\etc\\passwd' icon='Mods\\Evil\\icon.png'/>");
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Mods\\Evil\\About.xml"));
    const TiXmlElement* about = document.FirstChildElement("About");
    ASSERT_NE(about, nullptr);

    LogCapture log;
    std::string path = "untouched";
    EXPECT_FALSE(ReadDataPathAttribute(about, "music", path));
    EXPECT_EQ(path, "untouched");
    ASSERT_TRUE(ReadDataPathAttribute(about, "icon", path));
    EXPECT_EQ(path, "Mods\\Evil\\icon.png");
    ASSERT_TRUE(ReadDataPathAttribute(about, "file", path));
    EXPECT_EQ(path, "passwd");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Refused a path that leaves the game folder: ..\\..\\etc\\passwd "
                                                  "(in Mods\\Evil\\About.xml)\n"});
    CloseArchiveFile(file);

    // XML the program parses itself is no data file: its names stand.
    TiXmlDocument own;
    own.Parse("<Image texture='/tmp/scratch/skin.png'/>");
    ASSERT_TRUE(ReadDataPathAttribute(own.RootElement(), "texture", path));
    EXPECT_EQ(path, "/tmp/scratch/skin.png");
    TiXmlElement loose("Image");
    loose.SetAttribute("texture", "..\\up.png");
    ASSERT_TRUE(ReadDataPathAttribute(&loose, "texture", path));
    EXPECT_EQ(path, "..\\up.png");
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(XmlLoadingTest, SearchPathsAreNotLeftThroughSlashesInTheBaseName)
{
    m_cwd.Write("Base/GUI/inside.txt", "inside");
    m_cwd.Write("outside.txt", "outside");
    ASSERT_TRUE(AddSearchPath("Base\\GUI\\"));
    ArchiveFile file;
    EXPECT_TRUE(OpenArchiveFile(file, "Levels\\inside.txt"));
    EXPECT_EQ(file.path, "Base\\GUI\\inside.txt");
    CloseArchiveFile(file);
    // "x/../../../outside.txt" is the base name; along the search path it
    // would climb out of it.
    EXPECT_FALSE(OpenArchiveFile(file, "Levels\\x/../../../outside.txt"));
    CloseArchiveFile(file);
}
