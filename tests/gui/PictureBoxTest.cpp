// Picture boxes: the quad they build and the texture references they hold,
// against the real texture manager over the recording device.
#include <gtest/gtest.h>

#include <memory>

#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/PictureBox.h"
#include "render/TextureManager.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

using namespace formtest;

namespace {

// The fixture writes four files to a scratch folder: three PNGs of distinct sizes (256 x 128, 64 x
// 64 and 32 x 32) and one holding text instead of image data. Each test loads its boxes into one
// form.
class PictureBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        first = folder.WritePng("first.png", 256, 128);
        second = folder.WritePng("second.png", 64, 64);
        third = folder.WritePng("third.png", 32, 32);
        broken = folder.Write("broken.png", "not an image");
    }

    std::unique_ptr<CPictureBox> Load(const std::string& attributes)
    {
        // Builds a PICTUREBOX element from the given attribute text and loads it into the
        // fixture's form.
        return LoadControl<CPictureBox>("<Control type=\"PICTUREBOX\" " + attributes + "/>", &form);
    }

    int Count(const std::string& path) const
    {
        // Slot 0 holds the built-in texture used when no picture loads, so the search starts at 1.
        // A path with no slot counts as 0 references, which is how a release is checked.
        for (int i = 1; i < stack.Textures()->GetSlotCount(); ++i) {
            const TextureEntry* entry = stack.Textures()->GetEntry(i);
            if (entry && entry->name == path) return entry->refCount;
        }
        return 0;
    }

    // Declared first, so it is built before and destroyed after the form and the boxes that hold
    // its textures.
    imagetest::GraphicsStack stack;
    testsupport::ScratchDirectory folder;
    CForm form;
    std::string first, second, third, broken;
};

}  // namespace

TEST_F(PictureBoxTest, ScaleSizesTheQuadButNotTheTextureRegion)
{
    struct Case {
        const char* scale;  // attribute text, or null for none
        int right, bottom;
    };
    // Width and height are multiplied by the scale, keeping the top-left corner: right 10 + 100 *
    // 1.5 = 160 and bottom 20 + 50 * 1.5 = 95; at 0.5 they are 60 and 45.
    const Case cases[] = {{nullptr, 110, 70}, {"1.5", 160, 95}, {"0.5", 60, 45}};
    for (const Case& c : cases) {
        std::string attributes = "x=\"10\" y=\"20\" width=\"100\" height=\"50\" tu=\"16\" tv=\"8\" bitmap=\"" +
                                 first + "\"";
        if (c.scale) attributes += std::string(" scale=\"") + c.scale + "\"";
        auto pic = Load(attributes);
        SCOPED_TRACE(c.scale ? c.scale : "no scale");
        EXPECT_EQ(pic->GetLeft(), 10);
        EXPECT_EQ(pic->GetTop(), 20);
        EXPECT_EQ(pic->GetRight(), c.right);
        EXPECT_EQ(pic->GetBottom(), c.bottom);
        EXPECT_EQ(pic->GetState(), STATE_NORMAL);

        const CImage* image = pic->GetImage(STATE_NORMAL, 0);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetVertexCount(), 4u);
        EXPECT_EQ(image->GetKind(), IMAGE_KIND_QUAD);
        EXPECT_EQ(image->GetTexture().index, pic->GetTexture().index);
        // Vertices sit half a pixel up and left; 0 is top-left, 3 bottom-right.
        EXPECT_FLOAT_EQ(image->GetVertex(0).x, 9.5f);
        EXPECT_FLOAT_EQ(image->GetVertex(3).x, c.right - 0.5f);
        EXPECT_FLOAT_EQ(image->GetVertex(3).y, c.bottom - 0.5f);
        // Texture coordinates use the unscaled size over the 256 x 128 picture: u runs from 16 /
        // 256 to (16 + 100) / 256 and v from 8 / 128 to (8 + 50) / 128 at every scale.
        EXPECT_FLOAT_EQ(image->GetVertex(0).u, 16.0f / 256);
        EXPECT_FLOAT_EQ(image->GetVertex(0).v, 8.0f / 128);
        EXPECT_FLOAT_EQ(image->GetVertex(3).u, 116.0f / 256);
        EXPECT_FLOAT_EQ(image->GetVertex(3).v, 58.0f / 128);
        // With no color attribute the vertices are opaque white.
        EXPECT_EQ(image->GetVertex(0).colour, 0xFFFFFFFFu);
    }
}

TEST_F(PictureBoxTest, ReplacesTheLoadedNormalImage)
{
    auto pic = LoadControl<CPictureBox>(
        "<Control type=\"PICTUREBOX\" width=\"20\" height=\"20\" color=\"0x11223344\"><Normal>"
        "<Image type=\"S\" width=\"5\" height=\"5\"/><Image type=\"S\" width=\"6\" height=\"6\"/>"
        "</Normal></Control>",
        &form);
    // Only the first Normal image is replaced, by a quad as wide as the control (20); the second
    // keeps its own width of 6.
    ASSERT_NE(pic->GetImage(STATE_NORMAL, 0), nullptr);
    EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetKind(), IMAGE_KIND_QUAD);
    EXPECT_FLOAT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetWidth(), 20.0f);
    // The color attribute 0x11223344 comes out as 0x44112233: its last byte moves to the front.
    EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetVertex(0).colour, 0x44112233u);
    ASSERT_NE(pic->GetImage(STATE_NORMAL, 1), nullptr);
    EXPECT_FLOAT_EQ(pic->GetImage(STATE_NORMAL, 1)->GetWidth(), 6.0f);
}

TEST_F(PictureBoxTest, MissingBitmapShowsTheBuiltInTexture)
{
    // A box with no bitmap and a box whose file does not exist both use slot 0, the built-in
    // texture, for the control and for its quad.
    auto none = Load("width=\"10\" height=\"10\"");
    auto missing = Load("width=\"10\" height=\"10\" bitmap=\"nowhere.png\"");
    EXPECT_EQ(none->GetTexture().index, 0);
    EXPECT_EQ(missing->GetTexture().index, 0);
    EXPECT_EQ(missing->GetImage(STATE_NORMAL, 0)->GetTexture().index, 0);
}

TEST_F(PictureBoxTest, SetBitmapMovesExactlyTheRightReferences)
{
    {
        auto pic = Load("width=\"10\" height=\"10\" bitmap=\"" + first + "\"");
        EXPECT_EQ(Count(first), 1);  // the quad shares the control's reference

        struct Step {
            const std::string* name;
            int first, second;  // reference counts afterwards
            bool builtIn;       // both now on slot 0
        };
        const std::string nowhere = "nowhere.png";
        const Step steps[] = {
            {&second, 0, 2, false},   // control and picture hold one each
            {&second, 0, 2, false},   // again: nothing gained or lost
            {&nowhere, 0, 0, true},
            {&broken, 0, 0, true},    // found but not decodable: slot 0 as well
            {&first, 2, 0, false},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(*step.name);
            // After each step the counts match the table, the quad and the control share one
            // texture index, and the quad is a sprite rather than the quad built at load.
            pic->SetBitmap(*step.name);
            EXPECT_EQ(Count(first), step.first);
            EXPECT_EQ(Count(second), step.second);
            EXPECT_EQ(pic->GetTexture().index == 0, step.builtIn);
            EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetTexture().index, pic->GetTexture().index);
            EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetKind(), IMAGE_KIND_SPRITE);
        }
    }
    // Destroying the box at the end of the block releases its references to both files.
    EXPECT_EQ(Count(first), 0);
    EXPECT_EQ(Count(second), 0);
}

// SetBitmap swaps only the texture: the quad keeps its rectangle and its
// texture coordinates, whatever the new picture's size. A box whose picture
// was found nowhere keeps coordinates made for the 8 x 8 built-in texture
// (a 128 box spans it 16 times); one loaded with a picture of its own size
// spans the whole of any picture given later.
TEST_F(PictureBoxTest, SetBitmapKeepsTheQuadsRectangleAndTextureCoordinates)
{
    const std::string square = folder.WritePng("square.png", 128, 128);
    const struct {
        std::string attributes;
        const std::string* picture;
        float uRight, vBottom;
    } cases[] = {
        {"x=\"448\" y=\"214\" width=\"128\" height=\"128\" bitmap=\"nowhere.png\"", &second, 16.0f, 16.0f},
        {"width=\"100\" height=\"50\" tu=\"16\" tv=\"8\" bitmap=\"" + first + "\"", &third, 116.0f / 256,
         58.0f / 128},
        {"x=\"448\" y=\"214\" width=\"128\" height=\"128\" bitmap=\"" + square + "\"", &second, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes + " <- " + *c.picture);
        auto pic = Load(c.attributes);
        CImage* image = pic->GetImage(STATE_NORMAL, 0);
        ASSERT_EQ(image->GetVertexCount(), 4u);
        ImageVertex before[4];
        for (uint32_t v = 0; v < 4; ++v)
            before[v] = image->GetVertex(v);
        EXPECT_FLOAT_EQ(before[3].u, c.uRight);
        EXPECT_FLOAT_EQ(before[3].v, c.vBottom);
        // SetBitmap changes only the texture, and afterwards each case has a real slot above 0.
        pic->SetBitmap(*c.picture);
        ASSERT_EQ(image->GetVertexCount(), 4u);
        EXPECT_GT(image->GetTexture().index, 0);
        EXPECT_EQ(image->GetTexture().index, pic->GetTexture().index);
        for (uint32_t v = 0; v < 4; ++v) {
            const ImageVertex& after = image->GetVertex(v);
            EXPECT_FLOAT_EQ(after.x, before[v].x) << v;
            EXPECT_FLOAT_EQ(after.y, before[v].y) << v;
            EXPECT_FLOAT_EQ(after.u, before[v].u) << v;
            EXPECT_FLOAT_EQ(after.v, before[v].v) << v;
        }
    }
}

TEST_F(PictureBoxTest, FailedSetBitmapNeverReleasesAnotherOwnersSlot)
{
    ResourceHandle other;
    {
        auto pic = Load("width=\"10\" height=\"10\" bitmap=\"" + first + "\"");
        // The failed load puts the box on slot 0 and releases the first picture, which frees its
        // slot.
        pic->SetBitmap("nowhere.png");
        // The slot freed above is reused by someone else's texture.
        ASSERT_TRUE(stack.Textures()->LoadTexture(other, third));
        ASSERT_EQ(Count(third), 1);
    }
    // Destroying the box leaves the other owner's reference alone: the count stays at 1.
    EXPECT_EQ(Count(third), 1);
    // The test's own reference is released so that none outlives the test.
    stack.Textures()->ReleaseTexture(other);
}

TEST_F(PictureBoxTest, FormReleasesItsPictureBoxes)
{
    // A form file with two boxes that show the same picture.
    const std::string path = folder.Write(
        "pictures.xml", "<FORM><Name name=\"Pictures\"/><Controls><Control type=\"PICTUREBOX\" name=\"a\" "
                        "width=\"10\" height=\"10\" bitmap=\"" + first +
                            "\"/><Control type=\"PICTUREBOX\" name=\"b\" width=\"10\" height=\"10\" "
                            "bitmap=\"" + first + "\"/></Controls></FORM>");
    auto* loaded = new CForm();
    ASSERT_TRUE(loaded->Load(path));
    // Each box holds one reference to the shared file.
    EXPECT_EQ(Count(first), 2);
    static_cast<CPictureBox*>(loaded->GetControl("b"))->SetBitmap(second);
    // Moving b to another picture drops one reference to first and gives second two, one for b and
    // one for its quad.
    EXPECT_EQ(Count(first), 1);
    EXPECT_EQ(Count(second), 2);
    // Destroying the form releases every reference its boxes held.
    CForm::Destroy(loaded);
    EXPECT_EQ(Count(first), 0);
    EXPECT_EQ(Count(second), 0);
}
