// Picture boxes: the quad they build and the texture references they hold,
// against the real texture manager over the recording device.
#include <gtest/gtest.h>

#include <memory>

#include "gui/Form.h"
#include "gui/Image.h"
#include "gui/controls/PictureBox.h"
#include "render/TextureManager.h"
#include "tests/fixtures/images/ImageTestStack.h"
#include "tests/gui/FormTestSupport.h"
#include "tests/support/ScratchDirectory.h"

using namespace formtest;

namespace {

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
        return LoadControl<CPictureBox>("<Control type=\"PICTUREBOX\" " + attributes + "/>", &form);
    }

    int Count(const std::string& path) const
    {
        for (int i = 1; i < stack.Textures()->GetSlotCount(); ++i) {
            const TextureEntry* entry = stack.Textures()->GetEntry(i);
            if (entry && entry->name == path) return entry->refCount;
        }
        return 0;
    }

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
        EXPECT_FLOAT_EQ(image->GetVertex(0).u, 16.0f / 256);
        EXPECT_FLOAT_EQ(image->GetVertex(0).v, 8.0f / 128);
        EXPECT_FLOAT_EQ(image->GetVertex(3).u, 116.0f / 256);
        EXPECT_FLOAT_EQ(image->GetVertex(3).v, 58.0f / 128);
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
    ASSERT_NE(pic->GetImage(STATE_NORMAL, 0), nullptr);
    EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetKind(), IMAGE_KIND_QUAD);
    EXPECT_FLOAT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetWidth(), 20.0f);
    EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetVertex(0).colour, 0x44112233u);
    ASSERT_NE(pic->GetImage(STATE_NORMAL, 1), nullptr);
    EXPECT_FLOAT_EQ(pic->GetImage(STATE_NORMAL, 1)->GetWidth(), 6.0f);
}

TEST_F(PictureBoxTest, MissingBitmapShowsTheBuiltInTexture)
{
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
            pic->SetBitmap(*step.name);
            EXPECT_EQ(Count(first), step.first);
            EXPECT_EQ(Count(second), step.second);
            EXPECT_EQ(pic->GetTexture().index == 0, step.builtIn);
            EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetTexture().index, pic->GetTexture().index);
            EXPECT_EQ(pic->GetImage(STATE_NORMAL, 0)->GetKind(), IMAGE_KIND_SPRITE);
        }
    }
    EXPECT_EQ(Count(first), 0);
    EXPECT_EQ(Count(second), 0);
}

// A box loaded without a picture has texture coordinates for the 8 x 8
// built-in texture (a 128 box spans it 16 times); the picture given later
// must fill the box once, whatever its own size.
TEST_F(PictureBoxTest, SetBitmapShowsTheWholePictureAtTheBoxSize)
{
    const struct {
        const char* attributes;
        const std::string* picture;
    } cases[] = {
        {"x=\"448\" y=\"214\" width=\"128\" height=\"128\"", &second},
        {"x=\"448\" y=\"214\" width=\"128\" height=\"128\"", &first},
        {"width=\"100\" height=\"50\" tu=\"16\" tv=\"8\" bitmap=\"FIRST\"", &third},
    };
    for (const auto& c : cases) {
        std::string attributes = c.attributes;
        const size_t marker = attributes.find("FIRST");
        if (marker != std::string::npos)
            attributes.replace(marker, 5, first);
        SCOPED_TRACE(attributes + " <- " + *c.picture);
        auto pic = Load(attributes);
        CImage* image = pic->GetImage(STATE_NORMAL, 0);
        const int left = image->GetLeft(), top = image->GetTop(), right = image->GetRight(), bottom = image->GetBottom();
        pic->SetBitmap(*c.picture);
        ASSERT_EQ(image->GetVertexCount(), 4u);
        for (uint32_t v = 0; v < 4; ++v) {
            const ImageVertex& vertex = image->GetVertex(v);
            const bool rightColumn = v >= 2, bottomRow = v % 2 == 1;
            EXPECT_FLOAT_EQ(vertex.u, rightColumn ? 1.0f : 0.0f) << v;
            EXPECT_FLOAT_EQ(vertex.v, bottomRow ? 1.0f : 0.0f) << v;
        }
        EXPECT_EQ(image->GetLeft(), left);
        EXPECT_EQ(image->GetTop(), top);
        EXPECT_EQ(image->GetRight(), right);
        EXPECT_EQ(image->GetBottom(), bottom);
    }
}

TEST_F(PictureBoxTest, FailedSetBitmapNeverReleasesAnotherOwnersSlot)
{
    ResourceHandle other;
    {
        auto pic = Load("width=\"10\" height=\"10\" bitmap=\"" + first + "\"");
        pic->SetBitmap("nowhere.png");
        // The slot freed above is reused by someone else's texture.
        ASSERT_TRUE(stack.Textures()->LoadTexture(other, third));
        ASSERT_EQ(Count(third), 1);
    }
    EXPECT_EQ(Count(third), 1);
    stack.Textures()->ReleaseTexture(other);
}

TEST_F(PictureBoxTest, FormReleasesItsPictureBoxes)
{
    const std::string path = folder.Write(
        "pictures.xml", "<FORM><Name name=\"Pictures\"/><Controls><Control type=\"PICTUREBOX\" name=\"a\" "
                        "width=\"10\" height=\"10\" bitmap=\"" + first +
                            "\"/><Control type=\"PICTUREBOX\" name=\"b\" width=\"10\" height=\"10\" "
                            "bitmap=\"" + first + "\"/></Controls></FORM>");
    auto* loaded = new CForm();
    ASSERT_TRUE(loaded->Load(path));
    EXPECT_EQ(Count(first), 2);
    static_cast<CPictureBox*>(loaded->GetControl("b"))->SetBitmap(second);
    EXPECT_EQ(Count(first), 1);
    EXPECT_EQ(Count(second), 2);
    CForm::Destroy(loaded);
    EXPECT_EQ(Count(first), 0);
    EXPECT_EQ(Count(second), 0);
}
