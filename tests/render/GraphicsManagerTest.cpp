// The registry of fonts, styles and predefines: lookups by name, fallbacks,
// first-registered wins, and Shutdown.
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "render/Style.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::LogCapture;
using testsupport::ScratchDirectory;

namespace {

// Each test begins and ends with an empty registry. The fonts' textures are found through the
// scratch folder added as a search path, so the "Fonts\\" prefix the tests pass never has to
// exist.
class GraphicsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        // Clears whatever an earlier test or suite left registered, so "nothing registered" really
        // holds when each test starts. TearDown repeats it so this suite leaves nothing behind
        // either.
        IGraphicsManager::Shutdown();
        // Fonts are named after the file part of their path, and their texture
        // is found by that file part alone, here along a search path.
        ASSERT_TRUE(AddSearchPath((m_folder.Path() + "/").c_str()));
        m_folder.WritePng("Arial.png", 8, 8);
        m_folder.WritePng("Big.png", 8, 8);
        // The two fonts differ only in their glyph height, 3 and 9, which is how the lookups below
        // tell which font they got back.
        m_folder.Write("Arial.xml", "<font><char id='65' height='3'/><spacing id='65' b='1'/></font>");
        m_folder.Write("Big.xml", "<font><char id='65' height='9'/><spacing id='65' b='2'/></font>");
        // Two styles are named exactly "Base" and one "base", and both predefines are "Button".
        // This lets the tests check case sensitivity and that the first of several alike wins.
        m_document.Parse("<GUI>"
                         "<Style name='Base'/><Style name='base'/><Style name='Base'/>"
                         "<Predefine name='Button'/><Predefine name='Button'/>"
                         "</GUI>");
        const TiXmlElement* root = m_document.RootElement();
        m_styles[0] = root->FirstChildElement("Style");
        m_styles[1] = m_styles[0]->NextSiblingElement("Style");
        m_styles[2] = m_styles[1]->NextSiblingElement("Style");
        m_predefines[0] = m_document.RootElement()->FirstChildElement("Predefine");
        m_predefines[1] = m_predefines[0]->NextSiblingElement("Predefine");
    }
    void TearDown() override { IGraphicsManager::Shutdown(); }

    GraphicsStack m_stack;
    ScratchDirectory m_folder;
    TiXmlDocument m_document;
    const TiXmlElement* m_styles[3] = {};
    // These stay non-const and are compared by address with what FindPredefine returns.
    TiXmlElement* m_predefines[2] = {};
};

// Of these misses, only FindFont with a real name logs. The null font name, the null style and the
// unknown predefine return null silently.
TEST_F(GraphicsManagerTest, LookupsWithoutAnyRegistrationGiveNull)
{
    LogCapture log;
    EXPECT_EQ(IGraphicsManager::GetDefaultFont(), nullptr);
    EXPECT_EQ(IGraphicsManager::FindFont(nullptr), nullptr);
    EXPECT_EQ(IGraphicsManager::FindFont("Arial"), nullptr);
    EXPECT_EQ(IGraphicsManager::FindStyle(nullptr), nullptr);
    EXPECT_EQ(IGraphicsManager::FindPredefine("Button"), nullptr);
    const std::vector<std::string> expected = {"IGraphicsManager:  Could not find font 'Arial'."};
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(GraphicsManagerTest, LookupTable)
{
    ASSERT_TRUE(IGraphicsManager::AddFont("Fonts\\Arial.png"));
    ASSERT_TRUE(IGraphicsManager::AddFont("Fonts\\Big.png"));
    // A duplicate and a font whose files do not exist are both accepted, so AddFont's result does
    // not show whether the font loaded.
    ASSERT_TRUE(IGraphicsManager::AddFont("Fonts\\Arial.png"));
    ASSERT_TRUE(IGraphicsManager::AddFont("Fonts\\missing.png"));  // registered anyway
    for (const TiXmlElement* style : m_styles) {
        ASSERT_TRUE(IGraphicsManager::AddStyle(style));
    }
    ASSERT_TRUE(IGraphicsManager::AddPredefine("Button", m_predefines[0]));
    ASSERT_TRUE(IGraphicsManager::AddPredefine("Button", m_predefines[1]));

    // The fonts by registration order, identified by their glyph height.
    CFont* arial = IGraphicsManager::GetDefaultFont();
    ASSERT_NE(arial, nullptr);
    // Height 3 shows the default font is the first one registered, not the later "Big".
    EXPECT_EQ(arial->GetMaxGlyphHeight(), 3);

    struct FontCase {
        const char* name;
        int height;  // of the font found
        bool logged;
    };
    // Font names match regardless of case. A partial name or one with a trailing space logs and
    // falls back to the default font; null falls back without a log. "missing" is still found,
    // with height 0.
    const FontCase fonts[] = {
        {"Arial", 3, false},   {"ARIAL", 3, false}, {"big", 9, false},
        {"Bi", 3, true},       {"Arial ", 3, true}, {nullptr, 3, false},
        {"missing", 0, false},
    };
    for (const FontCase& c : fonts) {
        LogCapture log;
        CFont* font = IGraphicsManager::FindFont(c.name);
        ASSERT_NE(font, nullptr) << (c.name ? c.name : "null");
        EXPECT_EQ(font->GetMaxGlyphHeight(), c.height) << (c.name ? c.name : "null");
        // This covers the fallbacks too: any case expecting height 3 must return the first Arial,
        // never its duplicate.
        if (c.height == 3) {
            EXPECT_EQ(font, arial) << "the first of two alike";
        }
        const std::vector<std::string> expected =
            c.logged ? std::vector<std::string>{std::string("IGraphicsManager:  Could not find font '") + c.name + "'."}
                     : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), expected) << (c.name ? c.name : "null");
    }

    struct StyleCase {
        const char* name;
        int index;  // into m_styles; -1: none
    };
    // Unlike fonts, style names are case-sensitive and a miss gives null instead of a fallback. A
    // null name gives null without a log.
    const StyleCase styles[] = {{"Base", 0}, {"base", 1}, {"BASE", -1}, {"Bas", -1}, {nullptr, -1}};
    for (const StyleCase& c : styles) {
        LogCapture log;
        CStyle* style = IGraphicsManager::FindStyle(c.name);
        const std::string label = c.name ? c.name : "null";
        if (c.index < 0) {
            EXPECT_EQ(style, nullptr) << label;
            const std::vector<std::string> expected =
                c.name ? std::vector<std::string>{"IGraphicsManager:  Could not find style '" + label + "'."}
                       : std::vector<std::string>{};
            EXPECT_EQ(log.Messages(), expected) << label;
        } else {
            ASSERT_NE(style, nullptr) << label;
            EXPECT_EQ(style->GetName(), m_styles[c.index]->Attribute("name"));
            EXPECT_TRUE(log.Messages().empty()) << label;
        }
    }
    // Of the two styles named "Base", the first registered is found.
    CStyle* first = IGraphicsManager::FindStyle("Base");
    EXPECT_EQ(IGraphicsManager::FindStyle("Base"), first);

    LogCapture log;
    // Predefines also keep the first registered for a name and match case-sensitively, and their
    // misses log nothing.
    EXPECT_EQ(IGraphicsManager::FindPredefine("Button"), m_predefines[0]);
    EXPECT_EQ(IGraphicsManager::FindPredefine("button"), nullptr);
    EXPECT_EQ(IGraphicsManager::FindPredefine(nullptr), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(GraphicsManagerTest, ShutdownDeletesEverythingAndReleasesTheTextures)
{
    ASSERT_TRUE(IGraphicsManager::AddFont("Fonts\\Arial.png"));
    ASSERT_TRUE(IGraphicsManager::AddStyle(m_styles[0]));
    ASSERT_TRUE(IGraphicsManager::AddPredefine("Button", m_predefines[0]));
    // A positive slot with a live entry shows the font holds a texture; after Shutdown that slot's
    // entry must be gone.
    const int textureSlot = IGraphicsManager::GetDefaultFont()->GetTexture().index;
    ASSERT_GT(textureSlot, 0);
    ASSERT_NE(m_stack.Textures()->GetEntry(textureSlot), nullptr);

    IGraphicsManager::Shutdown();
    EXPECT_EQ(IGraphicsManager::GetDefaultFont(), nullptr);
    EXPECT_EQ(IGraphicsManager::FindStyle("Base"), nullptr);
    EXPECT_EQ(IGraphicsManager::FindPredefine("Button"), nullptr);
    EXPECT_EQ(m_stack.Textures()->GetEntry(textureSlot), nullptr);
    // The elements stay with their document.
    EXPECT_STREQ(m_predefines[0]->Attribute("name"), "Button");
}

}  // namespace
