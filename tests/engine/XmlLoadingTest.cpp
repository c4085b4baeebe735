// What LoadXmlDocument does with damaged and hostile files (nesting bound,
// parse-error report) and how names read from data files are kept inside the
// game folder.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/XmlNesting.h"
#include "engine/Log.h"
#include "tools/packarchive/ArchiveWriter.h"
#include "tests/support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ScratchDirectory;
using testsupport::CurrentDirectory;

class CapturedLog {
public:
    CapturedLog() { SetLogCapture(&Capture, this); }
    ~CapturedLog() { SetLogCapture(nullptr, nullptr); }
    std::vector<std::string> lines;

private:
    static void Capture(LogStyle, int, const char* message, void* user)
    {
        static_cast<CapturedLog*>(user)->lines.push_back(message);
    }
};

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// The depth TinyXML itself reaches: the deepest element of the tree it
// builds (it keeps what it read before an error).
int ParsedDepth(const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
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

class XmlLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { FreeArchives(); }
    void TearDown() override { FreeArchives(); }
    ScratchDirectory m_cwd{"xml"};
    CurrentDirectory m_inside{m_cwd.Path()};
};

}  // namespace

TEST(XmlNestingBound, NeverBelowWhatTheParserReachesAndExactForPlainXml)
{
    struct Case {
        const char* label;
        std::string text;
        bool exact;  // plain XML: the bound is the depth itself
    };
    const Case cases[] = {
        {"empty", "", true},
        {"siblings and empty tags", "<a><b/><c><d/><d x='1'/></c><e></e></a>", true},
        {"declaration and comments", "<?xml version=\"1.0\" encoding='UTF-8'?><!-- <x><x><x> --><a><b/></a>", true},
        {"quoted markup", "<a t=\"</a></a>\" u='<b><b>'><c s=\"/>\"><d/></c></a>", true},
        {"cdata and unknown nodes", "<a><![CDATA[<b><b><b>]]><!DOCTYPE <q>><c/></a>", true},
        {"text with entities", "<a>x &amp; &lt;b&gt; &#65; &#x42; caf\xC3\xA9<b/></a>", true},
        {"numeric entity that swallows markup", "<a v=\"&#x\"><b><b>x1;\"><c/></a>", true},
        {"decimal entity that swallows markup", "<a>&#<b><b>#12;<c><d/></c></a>", true},
        {"broken multi-byte character", "<a v=\"\xE2\"><b><b><b></b></b></b>\"/></a>", false},
        {"unquoted value", "<a v=x><b><c/></b></a>", false},
        {"name outside ascii", "<a\xC3\xA9><b><c/></b></a\xC3\xA9>", false},
        {"byte order marks", "\xEF\xBB\xBF<a>\xEF\xBB\xBF<b/></a>", true},
        {"unclosed elements", "<a><b><c><d>", true},
        {"stray end tags at the top", "</a></a><a><b/></a>", true},
        {"mismatched end tag", "<a><b></a><c><d/></c></b></a>", false},
        {"declaration with a stray quote", "<?xml version=\"1.0\" other=\"a>b\"?><a/>", false},
        {"zero byte ends the text", std::string("<a><b/>\0<c><c><c>", 17), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int actual = ParsedDepth(c.text);
        const int bound = XmlNestingBound(c.text.c_str(), 100);
        EXPECT_GE(bound, actual);
        if (c.exact) {
            EXPECT_EQ(bound, actual);
        }
    }
    EXPECT_EQ(XmlNestingBound(Nested(10).c_str(), 9), 10);
    EXPECT_EQ(XmlNestingBound(Nested(10).c_str(), 10), 10);
    EXPECT_EQ(XmlNestingBound(Nested(50000).c_str(), XML_MAX_DEPTH), XML_MAX_DEPTH + 1);
}

TEST(XmlNestingBound, EveryShippedFileIsFollowedExactly)
{
    // The game's own XML never takes the scan off the parser's reading, so
    // its bound is its depth, far below the limit.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(PLINDOR_SOURCE_DIR) + "/data")) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int depth = ParsedDepth(text);
        EXPECT_EQ(XmlNestingBound(text.c_str(), XML_MAX_DEPTH), depth) << entry.path();
        EXPECT_LT(depth, 16) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 20);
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
        CapturedLog log;
        ArchiveFile file;
        TiXmlDocument document;
        EXPECT_TRUE(LoadXmlDocument(file, document, name));
        EXPECT_EQ(document.RootElement(), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], std::string("XML file ") + name + " is nested deeper than 256 levels and was not read\n");
        CloseArchiveFile(file);
    }
    CapturedLog log;
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Fine.xml"));
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Attribute("title"), "x");
    EXPECT_TRUE(log.lines.empty());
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

    CapturedLog log;
    ArchiveFile file;
    TiXmlDocument document;
    ASSERT_TRUE(LoadXmlDocument(file, document, "Levels\\zero.xml"));
    ASSERT_NE(file.data, nullptr);
    EXPECT_EQ(document.RootElement(), nullptr);  // "<a>" and a broken character: unclosed
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("XML error in Levels\\zero.xml", 0), 0u);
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
        CapturedLog log;
        ArchiveFile file;
        TiXmlDocument document;
        EXPECT_TRUE(LoadXmlDocument(file, document, c.name));
        EXPECT_EQ(document.RootElement(), nullptr);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.expected});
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
        CapturedLog log;
        EXPECT_EQ(ConfineDataPath(c.path, "Mods\\Evil\\level.xml"), c.kept);
        if (IsContainedPath(c.path)) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(log.lines, std::vector<std::string>{std::string("Refused a path that leaves the game folder: ") +
                                                          c.path + " (in Mods\\Evil\\level.xml)\n"});
        }
    }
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

    CapturedLog log;
    std::string path = "untouched";
    EXPECT_FALSE(ReadDataPathAttribute(about, "music", path));
    EXPECT_EQ(path, "untouched");
    ASSERT_TRUE(ReadDataPathAttribute(about, "icon", path));
    EXPECT_EQ(path, "Mods\\Evil\\icon.png");
    ASSERT_TRUE(ReadDataPathAttribute(about, "file", path));
    EXPECT_EQ(path, "passwd");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Refused a path that leaves the game folder: ..\\..\\etc\\passwd "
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
    EXPECT_EQ(log.lines.size(), 1u);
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
