// Styles: reading Style elements, lookups and texture references, against
// the real texture manager over the recording device.
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>

#include "render/GraphicsManager.h"
#include "render/Style.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;
using testsupport::LogCapture;
using testsupport::ScratchDirectory;

namespace {

// Each test gets a fresh fixture: a graphics stack, a scratch folder holding skin.png (64 by 32)
// and other.png (16 by 16), and one document that every Parse call reuses.
class StyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later step loads textures through this stack, so a stack that is not ready stops
        // the test before the images are written or the body runs.
        ASSERT_TRUE(m_stack.Ready());
        m_folder.WritePng("skin.png", 64, 32);
        m_folder.WritePng("other.png", 16, 16);
    }

    // Parses the XML with {skin} and {other} replaced by the scratch
    // textures' paths and returns its root element.
    const TiXmlElement* Parse(std::string xml)
    {
        for (const char* key : {"{skin}", "{other}"}) {
            const std::string path = m_folder.File(std::string(key) == "{skin}" ? "skin.png" : "other.png");
            // Each pass searches from the start of the string again, because the replacement
            // changes the string's length; the loop ends when find returns npos.
            for (size_t at = xml.find(key); at != std::string::npos; at = xml.find(key)) {
                xml.replace(at, std::string(key).size(), path);
            }
        }
        // The returned root belongs to m_document, so it is only valid until the next Parse, which
        // clears and rebuilds the tree.
        m_document.Clear();
        m_document.Parse(xml.c_str());
        return m_document.RootElement();
    }

    // Reference count of the slot that holds the texture, 0 when none does.
    int References(const std::string& name) const
    {
        // Slot 0 is skipped. The name is compared with the full path from File, because entries
        // keep the name exactly as it was passed to the load.
        for (int slot = 1; slot < m_stack.Textures()->GetSlotCount(); ++slot) {
            const TextureEntry* entry = m_stack.Textures()->GetEntry(slot);
            if (entry != nullptr && entry->name == m_folder.File(name)) {
                return entry->refCount;
            }
        }
        return 0;
    }

    // Members are destroyed in reverse order, so the document and folder go before the stack they
    // were used with.
    GraphicsStack m_stack;
    ScratchDirectory m_folder;
    TiXmlDocument m_document;
};

TEST_F(StyleTest, ReadsFramesAndIconsInDocumentOrder)
{
    CStyle style;
    // Two frames share the name Window, the icon's width has trailing letters and its height is
    // negative, and Bare has no attributes other than its name.
    ASSERT_TRUE(style.Load(Parse("<Style name='Base'>"
                                 "<FrameStyles>"
                                 "<Frame name='Window' texture='{skin}' x='1' y='2' width='8' height='9'/>"
                                 "<Frame name='Window' texture='{other}' x='50'/>"
                                 "</FrameStyles>"
                                 "<IconStyles><Icon name='Stop' texture='{skin}' x='16' y='0' width='12abc' height='-3'/>"
                                 "<Icon name='Bare'/></IconStyles>"
                                 "</Style>")));
    EXPECT_EQ(style.GetName(), "Base");
    ASSERT_EQ(style.GetFrames().size(), 2u);
    ASSERT_EQ(style.GetIcons().size(), 2u);

    const FrameStyle* window = style.FindFrame("Window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, &style.GetFrames()[0]);  // the first of two alike
    EXPECT_EQ(window->x, 1);
    EXPECT_EQ(window->y, 2);
    EXPECT_EQ(window->width, 8);
    EXPECT_EQ(window->height, 9);
    EXPECT_TRUE(window->texture.valid);
    EXPECT_EQ(m_stack.Textures()->GetTextureWidth(window->texture), 64);

    const IconStyle* stop = style.FindIcon("Stop");
    ASSERT_NE(stop, nullptr);
    // Only the leading digits of '12abc' are used, and the negative height is kept as written, not
    // clamped.
    EXPECT_EQ(stop->width, 12);
    EXPECT_EQ(stop->height, -3);
    // Two elements naming the same file share one slot, so their handles have the same index.
    EXPECT_EQ(stop->texture.index, window->texture.index);

    // No texture and no numbers: an unset handle (slot 0, not valid) and zeros.
    const IconStyle* bare = style.FindIcon("Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->texture.index, 0);
    EXPECT_FALSE(bare->texture.valid);
    EXPECT_EQ(bare->x + bare->y + bare->width + bare->height, 0);

    // Frames then icons, one handle each, unset ones included.
    ASSERT_EQ(style.GetTextureReferences().size(), 4u);
    // Entry 3 is Bare's handle: Window and Window come first, then Stop, then Bare.
    EXPECT_FALSE(style.GetTextureReferences()[3].valid);
}

TEST_F(StyleTest, LookupsAreExactAndCaseSensitive)
{
    CStyle style;
    ASSERT_TRUE(style.Load(Parse("<Style name='x'><IconStyles><Icon name='QMark'/></IconStyles></Style>")));
    // Capture starts after Load, so the check below covers only the lookups: failed lookups,
    // including the null one, log nothing.
    LogCapture log;
    EXPECT_NE(style.FindIcon("QMark"), nullptr);
    EXPECT_EQ(style.FindIcon("qMark"), nullptr);
    EXPECT_EQ(style.FindIcon("QMar"), nullptr);
    EXPECT_EQ(style.FindIcon("QMarks"), nullptr);
    // A null name gives nullptr like any other name that does not match.
    EXPECT_EQ(style.FindIcon(nullptr), nullptr);
    EXPECT_EQ(style.FindFrame("QMark"), nullptr);  // only icons: no frames at all
    EXPECT_TRUE(style.GetFrames().empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(StyleTest, TwoElementsOnOneTextureTakeTwoReferencesAndDestroyingReleasesBoth)
{
    ResourceHandle mine;
    {
        CStyle style;
        ASSERT_TRUE(style.Load(Parse("<Style name='s'><IconStyles>"
                                     "<Icon name='a' texture='{skin}'/><Icon name='b' texture='{skin}'/>"
                                     "</IconStyles></Style>")));
        // Each element holds its own reference, so two elements on one file make a count of 2.
        EXPECT_EQ(References("skin.png"), 2);
        // Someone else holds the texture too.
        ASSERT_TRUE(m_stack.Textures()->LoadTexture(mine, m_folder.File("skin.png")));
        // A load from outside the style finds the same path and shares the slot, raising the count
        // to 3.
        EXPECT_EQ(References("skin.png"), 3);
    }
    // When the style goes out of scope it releases both of its references, leaving only this
    // test's reference.
    EXPECT_EQ(References("skin.png"), 1);
    m_stack.Textures()->ReleaseTexture(mine);
    // The last release frees the slot, so References finds no entry and returns 0.
    EXPECT_EQ(References("skin.png"), 0);
}

TEST_F(StyleTest, AnElementWithoutANameFailsTheStyleAndGivesEveryReferenceBack)
{
    struct Case {
        const char* xml;
        const char* styleMessage;
    };
    // In the first case the nameless frame comes after two frames on skin.png and holds the only
    // reference to other.png; the second case puts the nameless element among the icons.
    const Case cases[] = {
        {"<Style name='s'><FrameStyles><Frame name='a' texture='{skin}'/><Frame name='b' texture='{skin}'/>"
         "<Frame texture='{other}'/><Frame name='c' texture='{skin}'/></FrameStyles>"
         "<IconStyles><Icon name='i' texture='{skin}'/></IconStyles></Style>",
         "CGUISystem::CStyle : Cannot create a frame style with no name!"},
        {"<Style name='s'><IconStyles><Icon name='i' texture='{skin}'/><Icon texture='{other}'/></IconStyles></Style>",
         "CGUISystem::CStyle : Cannot create an icon style with no name!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // AddStyle is static: a failed load leaves nothing registered under "s".
        EXPECT_FALSE(IGraphicsManager::AddStyle(Parse(c.xml)));
        // The style's own message comes first and the manager's line follows it, with nothing in
        // between.
        const std::vector<std::string> expected = {c.styleMessage, "IGraphicsManager:  Could not load style. (G)"};
        EXPECT_EQ(log.Messages(), expected);
        EXPECT_EQ(IGraphicsManager::FindStyle("s"), nullptr);
        // The nameless element's own reference and those of the elements
        // read before it are all gone.
        EXPECT_EQ(References("skin.png"), 0);
        EXPECT_EQ(References("other.png"), 0);
    }
}

}  // namespace
