// The Direct3D 8 and D3DX stand-ins on the GL device when memory runs out: a
// texture load fails with E_OUTOFMEMORY wherever its memory is refused (the
// texels, the decoded image, the upload's copy) and leaves nothing behind,
// and releasing a texture or the device never needs memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/d3dx8/D3DX8.h"
#include "platform/win32/Win32.h"
#include "tests/outofmemory/FailingAllocations.h"
#include "tests/support/D3D8TestWindow.h"
#include "tests/support/StbImageWrite.h"

namespace {

// Allocations this large are the loads' own: a texture's texels, a decoded
// image, the upload's copy (a 256 x 256 image takes 256 KiB in each).
const size_t LARGE = 64 * 1024;
const int SIDE = 256;

using Vertex = testsupport::ScreenVertex;
const DWORD VERTEX_FVF = testsupport::SCREEN_VERTEX_FVF;

class D3DXOutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8ResetTesting();
        m_window = testsupport::MakeD3D8TestWindow(64, 64);
        ASSERT_NE(m_window, nullptr);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS params = testsupport::WindowedParameters(m_window, 64, 64);
        if (m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                &m_device) != D3D_OK)
            GTEST_SKIP() << "no GL device";
        m_baseObjects = D3D8LiveObjectCount();
    }

    void TearDown() override
    {
        if (m_device != nullptr)
            m_device->Release();
        if (m_d3d != nullptr)
            m_d3d->Release();
        if (m_window != nullptr)
            DestroyWindow(m_window);
        D3D8ResetTesting();
    }

    // A texture of one opaque colour, uploaded.
    IDirect3DTexture8* SolidTexture(DWORD argb)
    {
        IDirect3DTexture8* texture = nullptr;
        if (m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
            return nullptr;
        D3DLOCKED_RECT locked = {};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &argb, 4);
        texture->UnlockRect(0);
        return texture;
    }

    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    int m_baseObjects = 0;
};

enum ImageKind { IMAGE_PNG, IMAGE_BMP, IMAGE_JPEG };

// A SIDE x SIDE picture in the file format asked for.
std::vector<unsigned char> Picture(ImageKind kind)
{
    std::vector<unsigned char> pixels((size_t)SIDE * SIDE * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    std::vector<unsigned char> file;
    switch (kind) {
    case IMAGE_PNG:
        stbi_write_png_to_func(AppendBytes, &file, SIDE, SIDE, 4, pixels.data(), SIDE * 4);
        break;
    case IMAGE_BMP:
        stbi_write_bmp_to_func(AppendBytes, &file, SIDE, SIDE, 4, pixels.data());
        break;
    case IMAGE_JPEG:
        stbi_write_jpg_to_func(AppendBytes, &file, SIDE, SIDE, 4, pixels.data(), 90);
        break;
    }
    return file;
}

class LoadOutOfMemory : public D3DXOutOfMemoryTest, public ::testing::WithParamInterface<ImageKind> {};

// Each large allocation of a load refused in turn: the load says so and
// leaves no texture and no texture memory taken; nothing is thrown. With
// the upload's copy refused, the texture's own unlock fails, and the texture
// is given up without another upload.
TEST_P(LoadOutOfMemory, EachLargeAllocationRefusedFailsTheLoadAndLeavesNothing)
{
    const std::vector<unsigned char> file = Picture(GetParam());
    ASSERT_FALSE(file.empty());
    HRESULT result = D3D_OK;
    IDirect3DTexture8* texture = nullptr;
    bool threw = false;
    const int refusedRuns = oomtest::SweepAllocationFailures(
        LARGE,
        [&] {
            try {
                result = D3DXCreateTextureFromFileInMemory(m_device, file.data(), (UINT)file.size(), &texture);
            } catch (...) {
                threw = true;
            }
        },
        [&](bool refused) {
            EXPECT_FALSE(threw);
            if (refused) {
                EXPECT_EQ(result, E_OUTOFMEMORY);
                EXPECT_EQ(texture, nullptr);
                EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
                EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 0u);
            } else {
                ASSERT_EQ(result, D3D_OK);
                ASSERT_NE(texture, nullptr);
                D3DSURFACE_DESC desc = {};
                texture->GetLevelDesc(0, &desc);
                EXPECT_EQ(desc.Width, (UINT)SIDE);
                texture->Release();
                texture = nullptr;
            }
        });
    // At least the texels and the upload's copy of them were refused.
    EXPECT_GE(refusedRuns, 2);
}

std::string KindName(const ::testing::TestParamInfo<ImageKind>& info)
{
    const char* const names[] = {"Png", "Bmp", "Jpeg"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadOutOfMemory, ::testing::Values(IMAGE_PNG, IMAGE_BMP, IMAGE_JPEG), KindName);

// The last release of a texture that the recorded frame still draws draws
// that frame first; with no memory at all, the draws go to GL one by one,
// and the picture is the one asked for.
TEST_F(D3DXOutOfMemoryTest, ATextureReleasedWhileItsFrameDrawsItDrawsTheFrameWithoutMemory)
{
    const int QUADS = 8;
    IDirect3DTexture8* texture = SolidTexture(0xFF3366CCu);
    ASSERT_NE(texture, nullptr);
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(QUADS * 4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, VERTEX_FVF,
                                           D3DPOOL_MANAGED, &vertices),
              D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
              D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
    for (int q = 0; q < QUADS; ++q) {
        const float x1 = (float)(q * 8), x2 = x1 + 8.0f;
        const Vertex quad[4] = {{x1, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                {x2, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                {x2, 8, 0, 1, 0xFFFFFFFFu, 1, 1},
                                {x1, 8, 0, 1, 0xFFFFFFFFu, 0, 1}};
        memcpy(data + q * sizeof quad, quad, sizeof quad);
    }
    vertices->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    const WORD quadIndices[6] = {0, 1, 2, 0, 2, 3};
    memcpy(data, quadIndices, sizeof quadIndices);
    indices->Unlock();

    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    m_device->SetTexture(0, texture);
    m_device->SetStreamSource(0, vertices, sizeof(Vertex));
    m_device->SetVertexShader(VERTEX_FVF);
    m_device->BeginScene();
    for (int q = 0; q < QUADS; ++q) {
        m_device->SetIndices(indices, (UINT)(q * 4));
        ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    }
    m_device->SetTexture(0, nullptr);
    {
        const oomtest::FailingAllocations failing(1);
        EXPECT_EQ(texture->Release(), 0u);
        EXPECT_GT(failing.Refused(), 0) << "the frame was drawn without needing memory";
    }
    m_device->EndScene();

    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(m_device, &pixels, &w, &h));
    for (int q = 0; q < QUADS; ++q)
        EXPECT_EQ(pixels[(size_t)4 * w + (size_t)q * 8 + 4] & 0xFFFFFFu, 0x3366CCu) << "quad " << q;
    EXPECT_EQ(pixels[(size_t)12 * w + 4] & 0xFFFFFFu, 0u) << "below the quads";
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    vertices->Release();
    indices->Release();
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

// A device with resources still alive goes away without memory; the
// resources it leaves are released later.
TEST_F(D3DXOutOfMemoryTest, ADeviceGoesAwayWithoutMemory)
{
    IDirect3DTexture8* texture = SolidTexture(0xFFFFFFFFu);
    ASSERT_NE(texture, nullptr);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, VERTEX_FVF, D3DPOOL_MANAGED, &vertices), D3D_OK);
    m_device->SetTexture(0, texture);
    m_device->SetStreamSource(0, vertices, sizeof(Vertex));
    {
        const oomtest::FailingAllocations failing(1);
        EXPECT_EQ(m_device->Release(), 0u);
    }
    m_device = nullptr;
    texture->Release();
    vertices->Release();
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects - 1) << "the device is gone";
}

}  // namespace
