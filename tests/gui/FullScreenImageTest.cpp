// A picture over the whole screen, drawn by the GL device offscreen at every
// width the game runs at: a quad built at the screen's size (its edges half a
// pixel left of and above the first pixel) shows texel i on pixel i, out to
// the first and last column and row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Image.h"
#include "render/SpriteRenderStates.h"
#include "tests/support/ImageTestStack.h"
#include "tests/support/ScratchDirectory.h"

using imagetest::GraphicsStack;

namespace {

// No texel below has a blue of 255, nor can filtering make one.
const uint32_t CLEAR = 0xFFFF00FF;
const uint32_t RGB = 0x00FFFFFF;

// Every texel its own colour: the low bits of x in red, of y in green, the
// high bits of both in blue.
uint32_t Texel(int x, int y)
{
    return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x >> 8) |
           uint32_t(y >> 8) << 4;
}

std::vector<uint32_t> DistinctTexels(int width, int height)
{
    std::vector<uint32_t> texels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texels[size_t(y) * width + x] = Texel(x, y);
    return texels;
}

ImageDesc WholeTexture(int width, int height, ResourceHandle texture)
{
    ImageDesc d;
    d.right = width;
    d.bottom = height;
    d.w = uint16_t(width);
    d.h = uint16_t(height);
    d.textureWidth = uint16_t(width);
    d.textureHeight = uint16_t(height);
    d.colour = 0xFFFFFFFF;
    d.flags = IMAGE_QUAD;
    d.texture = texture;
    return d;
}

struct Size {
    int width, height;
};

void PrintTo(const Size& size, std::ostream* out)
{
    *out << size.width << " x " << size.height;
}

class FullScreenImage : public ::testing::TestWithParam<Size> {};

TEST_P(FullScreenImage, BuiltAtTheScreensSizeShowsTexelIOnPixelI)
{
    const Size size = GetParam();
    testsupport::ScratchDirectory scratch("fullscreen");
    const std::string file = scratch.File("distinct.png");
    ASSERT_TRUE(testsupport::WriteArgbPng(file, DistinctTexels(size.width, size.height), unsigned(size.width),
                                          unsigned(size.height), true));
    GraphicsStack stack(D3D8_BACKEND_GL, size.width, size.height);
    ASSERT_TRUE(stack.Ready()) << "no GL device offscreen";
    ResourceHandle texture;
    ASSERT_TRUE(stack.Textures()->LoadTexture(texture, file.c_str()));

    CImage image;
    image.Create(WholeTexture(size.width, size.height, texture));
    CRenderer* renderer = stack.Renderer();
    ASSERT_EQ(renderer->BeginFrame(), 0);
    renderer->Clear(CLEAR, 1.0f);
    renderer->PushStates();
    renderer->ResetStates();
    SetSpriteRenderStates(*renderer);
    image.Render();
    renderer->PopStates();
    std::vector<uint32_t> pixels;
    UINT width = 0;
    UINT height = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(GetDevice(), &pixels, &width, &height));
    renderer->EndFrame();
    ASSERT_EQ(width, UINT(size.width));
    ASSERT_EQ(height, UINT(size.height));

    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const uint32_t got = pixels[size_t(y) * width + x] & RGB;
            if (got != (Texel(x, y) & RGB) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", texel "
                              << (Texel(x, y) & RGB) << std::dec;
        }
    }
    EXPECT_EQ(wrong, 0);
    stack.Textures()->ReleaseTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, FullScreenImage,
                         ::testing::Values(Size{640, 480}, Size{800, 600}, Size{1024, 768}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::to_string(info.param.width); });

}  // namespace
