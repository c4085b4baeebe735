// The OpenGL backend draws a frame again only where it differs from the one
// shown before: every frame presented that way must be the frame drawn whole,
// and a reset must not leave anything of the old picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "tests/support/D3D8TestWindow.h"

namespace {

using Vertex = testsupport::ScreenVertex;
const DWORD VERTEX_FVF = testsupport::SCREEN_VERTEX_FVF;
const int WIDTH = 320;
const int HEIGHT = 240;
const int SPRITES = 40;

class D3D8GlFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8ResetTesting();
        m_window = testsupport::MakeD3D8TestWindow(WIDTH, HEIGHT);
        ASSERT_NE(m_window, nullptr);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        m_params = testsupport::WindowedParameters(m_window, WIDTH, HEIGHT);
        D3D8GlOptions options;
        options.keepPresentedFrames = true;
        D3D8SetGlOptions(options);
        if (m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_params,
                                &m_device) != D3D_OK)
            GTEST_SKIP() << "no GL device";
        ASSERT_EQ(m_device->CreateVertexBuffer(4 * (SPRITES + 2) * sizeof(Vertex), D3DUSAGE_WRITEONLY, VERTEX_FVF,
                                               D3DPOOL_MANAGED, &m_vb),
                  D3D_OK);
        ASSERT_EQ(m_device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_ib), D3D_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(m_ib->Lock(0, 0, &data, 0), D3D_OK);
        const WORD quad[6] = {0, 1, 2, 0, 2, 3};
        memcpy(data, quad, sizeof quad);
        m_ib->Unlock();
        // An opaque backdrop the size of the screen, and a sprite with a
        // transparent border and a half-transparent middle.
        m_backdrop = MakeTexture(WIDTH, HEIGHT, [](int x, int y) {
            return 0xff000000u | (uint32_t)(x * 255 / WIDTH) << 16 | (uint32_t)(y * 255 / HEIGHT) << 8 | 0x40u;
        });
        m_sprite = MakeTexture(16, 16, [](int x, int y) {
            if (x < 3 || y < 3 || x > 12 || y > 12)
                return 0x00ffffffu;
            return (x + y) % 4 == 0 ? 0x80ff2000u : 0xff20ff40u;
        });
    }

    void TearDown() override
    {
        for (IUnknown* object : std::vector<IUnknown*>{m_backdrop, m_sprite, m_vb, m_ib})
            if (object)
                object->Release();
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        if (m_window)
            DestroyWindow(m_window);
        D3D8ResetTesting();
    }

    template <typename Texel>
    IDirect3DTexture8* MakeTexture(int w, int h, Texel texel)
    {
        IDirect3DTexture8* texture = nullptr;
        if (m_device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
            return nullptr;
        D3DLOCKED_RECT locked;
        if (texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
            texture->UnlockRect(0);
        }
        return texture;
    }

    void Quad(int slot, float x1, float y1, float x2, float y2, DWORD colour, IDirect3DTexture8* texture)
    {
        BYTE* data = nullptr;
        ASSERT_EQ(m_vb->Lock(0, 0, &data, 0), D3D_OK);
        Vertex* v = reinterpret_cast<Vertex*>(data) + slot * 4;
        v[0] = {x1, y1, 0, 1, colour, 0, 0};
        v[1] = {x2, y1, 0, 1, colour, 1, 0};
        v[2] = {x2, y2, 0, 1, colour, 1, 1};
        v[3] = {x1, y2, 0, 1, colour, 0, 1};
        m_vb->Unlock();
        m_device->SetTexture(0, texture);
        m_device->SetStreamSource(0, m_vb, sizeof(Vertex));
        m_device->SetIndices(m_ib, (UINT)slot * 4);
        m_device->SetVertexShader(VERTEX_FVF);
        m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    }

    // The scene of one moment: backdrop, sprites of which some move with
    // the time, a fading square, all blended over what lies below.
    void DrawScene(int t)
    {
        m_device->BeginScene();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff101820, 1.0f, 0);
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        Quad(0, -0.5f, -0.5f, WIDTH - 0.5f, HEIGHT - 0.5f, 0xffffffff, m_backdrop);
        for (int i = 0; i < SPRITES; i++) {
            const bool moves = i % 5 == 0;
            const float x = (float)((i * 37 + (moves ? t * 3 : 0)) % (WIDTH - 20));
            const float y = (float)((i * 53 + (moves ? t * 2 : 0)) % (HEIGHT - 20));
            const float size = i % 3 == 0 ? 24.0f : 16.0f;
            Quad(1 + i, x - 0.5f, y - 0.5f, x + size - 0.5f, y + size - 0.5f, 0xffffffff, m_sprite);
        }
        const DWORD alpha = (DWORD)(t * 23 % 256);
        if (t % 7 != 3)  // now and then the square is not drawn at all
            Quad(SPRITES + 1, 100, 60, 180, 140, alpha << 24 | 0xffffff, nullptr);
        m_device->EndScene();
    }

    std::vector<uint32_t> Presented()
    {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(D3D8GetPresentedFrame(m_device, &pixels, &w, &h));
        return pixels;
    }

    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    IDirect3DTexture8* m_backdrop = nullptr;
    IDirect3DTexture8* m_sprite = nullptr;
    D3DPRESENT_PARAMETERS m_params = {};
};

TEST_F(D3D8GlFrameTest, EveryFrameDrawnWhereItChangedEqualsTheFrameDrawnWhole)
{
    for (int t = 1; t < 30; t++) {
        // The frame before, shown; then this one, drawn where it differs.
        DrawScene(t - 1);
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        DrawScene(t);
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        const std::vector<uint32_t> changedOnly = Presented();
        // The same frame once more, read back before it is shown: a read
        // draws what was recorded whole.
        DrawScene(t);
        std::vector<uint32_t> whole;
        UINT w = 0, h = 0;
        ASSERT_TRUE(D3D8ReadBackBuffer(m_device, &whole, &w, &h));
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(changedOnly.size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.size(); i++)
            differing += (changedOnly[i] & 0xffffff) != (whole[i] & 0xffffff);
        ASSERT_EQ(differing, 0u) << "time " << t;
        // Presenting the unchanged frame again keeps the same picture.
        DrawScene(t);
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(Presented(), changedOnly) << "time " << t;
    }
}

TEST_F(D3D8GlFrameTest, AFrameAfterAResetIsDrawnWhole)
{
    DrawScene(5);
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    const std::vector<uint32_t> before = Presented();
    // The reset gives a new, black back buffer; the same frame must not be
    // judged unchanged.
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
    DrawScene(5);
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Presented(), before);
}

}  // namespace
