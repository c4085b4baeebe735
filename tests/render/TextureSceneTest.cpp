// A texture of the game's own data, loaded by name from the packed archives
// the program embeds, drawn with the GL device offscreen: the screenshot
// shows it texel for texel at its exact size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/DeviceLayer.h"
#include "render/IndexBuffer.h"
#include "render/MainWindow.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"
#include "render/VertexBuffer.h"

#include "tests/support/StbImageWrite.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>  // Required for: the reference decode
#pragma GCC diagnostic pop

namespace {

// Field order follows SCREEN_FVF: a screen position with rhw, a diffuse colour, then one texture
// coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
const DWORD SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const DWORD CLEAR_COLOUR = 0xFF203040;

TEST(TextureSceneTest, ArchivedGameTextureIsDrawnAtItsExactSize)
{
    const char* name = "Base\\GUI\\PlindorStyle.png";
    std::string source = std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/PlindorStyle.png";
    int refWidth = 0, refHeight = 0, channels = 0;
    // The reference is decoded from the source tree with stb_image, forced to 4 channels, apart
    // from the manager's own loading path.
    stbi_uc* reference = stbi_load(source.c_str(), &refWidth, &refHeight, &channels, 4);
    ASSERT_NE(reference, nullptr) << source;

    D3D8ResetTesting();
    D3D8SelectBackend(D3D8_BACKEND_GL);
    CMainWindow window;
    ASSERT_TRUE(window.Create(nullptr, "Texture scene", 640, 480, nullptr));
    CRenderer* renderer = new CRenderer();
    // GTEST_SKIP returns from the test, so everything made so far is freed before it.
    if (!renderer->Init(&window)) {
        delete renderer;
        DestroyWindow(window.GetHandle());
        stbi_image_free(reference);
        GTEST_SKIP() << "no GL device here";
    }
    CTextureManager* manager = new CTextureManager();
    // As the game's start-up does: the six embedded archives.
    for (int i = 0; i < 6; ++i) {
        // Resource ids 117 to 122 are registered under the names "1" to "6", in that order.
        ASSERT_TRUE(RegisterArchiveResource(117 + i, "Archive", std::to_string(i + 1).c_str()));
    }
    FILE* loose = fopen("Base/GUI/PlindorStyle.png", "rb");
    // A loose file in the working folder could be loaded instead of the archived copy, so it must
    // be absent.
    ASSERT_EQ(loose, nullptr) << "the test must find the archived copy";

    ResourceHandle handle;
    ASSERT_TRUE(manager->LoadTexture(handle, name));
    const int width = manager->GetTextureWidth(handle);
    const int height = manager->GetTextureHeight(handle);
    EXPECT_EQ(width, refWidth);
    EXPECT_EQ(height, refHeight);

    // One quad at (left, top), its corners on pixel edges (the half-pixel rule).
    const int left = 17;
    const int top = 23;
    CVertexBuffer vertices;
    CIndexBuffer indices;
    ASSERT_TRUE(vertices.Create(4, SCREEN_FVF, 0));
    ASSERT_TRUE(indices.Create(6));
    // Shifting by half a pixel puts the corners on pixel edges so that texel (x, y) covers exactly
    // pixel (left + x, top + y); for example, left 17 gives x0 = 16.5.
    const float x0 = left - 0.5f, y0 = top - 0.5f, x1 = x0 + width, y1 = y0 + height;
    const ScreenVertex quad[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, 0, 0},
                                  {x1, y0, 0, 1, 0xFFFFFFFF, 1, 0},
                                  {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1},
                                  {x0, y1, 0, 1, 0xFFFFFFFF, 0, 1}};
    // The quad is written into the shadow copies first; the Upload calls then copy them into the
    // device buffers.
    memcpy(vertices.m_shadow, quad, sizeof(quad));
    // Two triangles, 0-1-2 and 0-2-3, cover the quad.
    const WORD order[6] = {0, 1, 2, 0, 2, 3};
    memcpy(indices.m_shadow, order, sizeof(order));
    renderer->UploadVertices(&vertices, 0, 0);
    renderer->UploadIndices(&indices, 0, 0);

    ASSERT_EQ(renderer->BeginFrame(), 0);
    renderer->Clear(CLEAR_COLOUR, 1.0f);
    renderer->SetRenderState(D3DRS_ZENABLE, FALSE);
    renderer->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    renderer->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    renderer->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The pixel takes the texel's colour alone, and point filtering keeps neighbouring texels from
    // blending, so each screen pixel can match one reference texel exactly.
    renderer->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    renderer->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    renderer->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    renderer->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    IDirect3DDevice8* device = GetDevice();
    device->SetTexture(0, manager->GetTexture(handle));
    device->SetStreamSource(0, vertices.m_buffer, vertices.m_stride);
    device->SetIndices(indices.m_buffer, 0);
    device->SetVertexShader(SCREEN_FVF);
    EXPECT_EQ(renderer->DrawIndexed(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    renderer->EndFrame();

    std::vector<uint32_t> pixels;
    UINT screenWidth = 0, screenHeight = 0;
    // The back buffer is read before Present.
    ASSERT_TRUE(D3D8ReadBackBuffer(device, &pixels, &screenWidth, &screenHeight));
    ASSERT_EQ(screenWidth, 640u);
    ASSERT_EQ(screenHeight, 480u);
    renderer->Present();

    // Kept in the build tree for a look (RGBA rows, top down).
    std::vector<unsigned char> shot(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Each pixel's red is taken from bits 16 to 23, green from bits 8 to 15 and blue from the
        // low byte, and alpha is written as opaque.
        shot[i * 4] = static_cast<unsigned char>(pixels[i] >> 16);
        shot[i * 4 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        shot[i * 4 + 2] = static_cast<unsigned char>(pixels[i]);
        shot[i * 4 + 3] = 0xFF;
    }
    stbi_write_png(PLINDOR_SHOTS_DIR "/texture_scene.png", 640, 480, 4, shot.data(), 640 * 4);

    // Only the low 24 bits (red, green and blue) are compared; alpha is ignored.
    auto screen = [&](int x, int y) { return pixels[static_cast<size_t>(y) * screenWidth + x] & 0xFFFFFF; };
    int wrong = 0;
    // Both loops stop after five mismatches to keep the failure output short.
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            const stbi_uc* t = reference + (static_cast<size_t>(y) * refWidth + x) * 4;
            // The reference RGBA texel is packed into the same red, green, blue order as the
            // screen value.
            uint32_t expected = (uint32_t(t[0]) << 16) | (uint32_t(t[1]) << 8) | t[2];
            if (screen(left + x, top + y) != expected) {
                ADD_FAILURE() << "texel " << x << "," << y << " shows " << std::hex << screen(left + x, top + y)
                              << " instead of " << expected;
                ++wrong;
            }
        }
    }
    // Nothing drawn beyond the texture's own size.
    for (int x = left - 1; x <= left + width; ++x) {
        EXPECT_EQ(screen(x, top - 1), CLEAR_COLOUR & 0xFFFFFF) << x;
        EXPECT_EQ(screen(x, top + height), CLEAR_COLOUR & 0xFFFFFF) << x;
    }
    for (int y = top - 1; y <= top + height; ++y) {
        EXPECT_EQ(screen(left - 1, y), CLEAR_COLOUR & 0xFFFFFF) << y;
        EXPECT_EQ(screen(left + width, y), CLEAR_COLOUR & 0xFFFFFF) << y;
    }

    // The texture and buffers are unbound from the device before they are released.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    manager->ReleaseTexture(handle);
    delete manager;
    vertices.Release();
    indices.Release();
    delete renderer;
    DestroyWindow(window.GetHandle());
    FreeArchives();
    D3D8ResetTesting();
    stbi_image_free(reference);
}

}  // namespace
