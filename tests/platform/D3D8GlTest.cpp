// The OpenGL backend against read-back pixels: clear and present, Direct3D's
// pixel-centre rule, blending, alpha test, the viewport as scissor, culling
// as seen on the screen, depth, empty stages, loss and full screen.
#include <gtest/gtest.h>

#include <algorithm>  // Required for: std::swap
#include <cstring>    // Required for: memcpy

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "platform/win32/WindowInternal.h"
#include "tests/support/D3D8TestWindow.h"

namespace {

using Vertex = testsupport::ScreenVertex;
const DWORD VERTEX_FVF = testsupport::SCREEN_VERTEX_FVF;

// Each case gets its own 640 x 480 windowed device with a D24S8 depth buffer, a vertex buffer of
// exactly four vertices and an index buffer of two triangles. Every draw goes through DrawQuad,
// and every result is checked against pixels read back from the device.
class D3D8GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The testing state is reset before the GL options are set, and both happen before
        // CreateDevice, so keepPresentedFrames is in force for this device.
        // ClearPresentAndReadBack and FullScreenShowsTheBackBufferScaledWithBars read those kept
        // frames through D3D8GetPresentedFrame.
        D3D8ResetTesting();
        D3D8GlOptions options;
        options.keepPresentedFrames = true;
        D3D8SetGlOptions(options);
        // TearDown expects the live count back at this value once the buffers, device, factory and
        // every texture a case made have been released.
        m_liveAtStart = D3D8LiveObjectCount();  // other suites' objects are not ours to count
        m_window = testsupport::MakeD3D8TestWindow(640, 480);
        ASSERT_NE(m_window, nullptr);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        m_params = testsupport::WindowedParameters(m_window, 640, 480);
        // The depth buffer is what DepthRunsFromZeroToOne tests, and ClearTo always clears it
        // along with the colour.
        m_params.EnableAutoDepthStencil = TRUE;
        m_params.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_params,
                                      &m_device),
                  D3D_OK);
        // Room for only four vertices: DrawQuad overwrites the whole buffer on every draw, so two
        // quads can never share it.
        ASSERT_EQ(m_device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, VERTEX_FVF, D3DPOOL_MANAGED,
                                               &m_vb),
                  D3D_OK);
        // Twelve bytes hold six 16-bit indices, the triangles 0-1-2 and 0-2-3, which share the
        // diagonal from corner 0 to corner 2.
        ASSERT_EQ(m_device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_ib), D3D_OK);
        SetIndices({0, 1, 2, 0, 2, 3});
        // The GUI's usual stage: texture times diffuse in colour and alpha.
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }

    void TearDown() override
    {
        if (m_vb)
            m_vb->Release();
        if (m_ib)
            m_ib->Release();
        if (m_device) {
            // The buffers are still bound to the device, so after the caller's releases the device
            // holds their last references. A result of zero here means the device is gone and has
            // let them go too.
            EXPECT_EQ(m_device->Release(), 0u);
        }
        if (m_d3d)
            m_d3d->Release();
        if (m_window)
            DestroyWindow(m_window);
        // A texture a case forgot to Release would still be counted here and fail this check.
        EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart);
        D3D8ResetTesting();
    }

    // Copies indices.size() * 2 bytes into a 12-byte buffer, so at most six indices fit.
    void SetIndices(const std::vector<WORD>& indices)
    {
        BYTE* data = nullptr;
        ASSERT_EQ(m_ib->Lock(0, 0, &data, 0), D3D_OK);
        memcpy(data, indices.data(), indices.size() * 2);
        m_ib->Unlock();
    }

    // Draws a quad of four corners given clockwise on the screen from the
    // top left, unless the order says otherwise.
    HRESULT DrawQuad(const Vertex (&v)[4], IDirect3DTexture8* texture = nullptr)
    {
        // Every call copies all four corners over the one buffer and rebinds everything. It draws
        // inside its own BeginScene/EndScene pair, so a caller never opens a scene. The result is
        // DrawIndexedPrimitive's, or E_FAIL when the lock fails.
        BYTE* data = nullptr;
        if (FAILED(m_vb->Lock(0, 0, &data, 0)))
            return E_FAIL;
        memcpy(data, v, sizeof v);
        m_vb->Unlock();
        m_device->SetTexture(0, texture);
        m_device->SetStreamSource(0, m_vb, sizeof(Vertex));
        m_device->SetIndices(m_ib, 0);
        m_device->SetVertexShader(VERTEX_FVF);
        m_device->BeginScene();
        HRESULT hr = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        m_device->EndScene();
        // Unbinding afterwards keeps the device from holding a reference to the case's texture.
        // Without it, the texture a case releases would stay alive and TearDown's counts would not
        // match.
        m_device->SetTexture(0, nullptr);
        return hr;
    }

    // The corners run top-left, top-right, bottom-right, bottom-left, which is clockwise on a
    // y-down screen. u and v span 0 to 1 across the quad, and rhw is 1 for pre-transformed
    // drawing.
    static void Rect(Vertex (&v)[4], float x1, float y1, float x2, float y2, DWORD colour, float z = 0.0f)
    {
        v[0] = {x1, y1, z, 1, colour, 0, 0};
        v[1] = {x2, y1, z, 1, colour, 1, 0};
        v[2] = {x2, y2, z, 1, colour, 1, 1};
        v[3] = {x1, y2, z, 1, colour, 0, 1};
    }

    // Reads the whole back buffer on each call. Pixels are stored row by row as ARGB, and a
    // coordinate outside the buffer returns a fixed value instead of indexing past the vector.
    uint32_t Pixel(UINT x, UINT y)
    {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(D3D8ReadBackBuffer(m_device, &pixels, &w, &h));
        if (x >= w || y >= h)
            return 0xdeadbeef;
        return pixels[(size_t)y * w + x];
    }

    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_TRUE(D3D8ReadBackBuffer(m_device, &pixels, &w, &h));
        return pixels;
    }

    // The default depth of 1 is the far end, so quads at z 0 pass the depth test after a plain
    // ClearTo.
    void ClearTo(DWORD colour, float z = 1.0f)
    {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, z, 0), D3D_OK);
    }

    int m_liveAtStart = 0;
    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    D3DPRESENT_PARAMETERS m_params = {};
};

TEST_F(D3D8GlTest, ClearPresentAndReadBack)
{
    ClearTo(0xFF336699);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(m_device, &pixels, &w, &h));
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    // Every one of the 640 x 480 pixels must be exactly the clear colour, alpha included.
    for (uint32_t p : pixels)
        ASSERT_EQ(p, 0xFF336699u);
    // After Present, the kept frame shows the same colour; (320, 240) is its centre pixel.
    ASSERT_TRUE(D3D8GetPresentedFrame(m_device, &pixels, &w, &h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(pixels[(size_t)240 * w + 320], 0xFF336699u);
}

TEST_F(D3D8GlTest, PreTransformedQuadFollowsThePixelCentreRuleTexelForTexel)
{
    // 32 x 16 texels, each a distinct colour.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(32, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
                D3DCOLOR_ARGB(255, x * 8, y * 16, 200);
    texture->UnlockRect(0);

    ClearTo(0xFF000000);
    Vertex v[4];
    // Under the pixel-centre rule, edges at 9.5 and 41.5 cover the centres of pixels 10 through 41
    // (32 columns), and 19.5 to 35.5 covers rows 20 through 35 (16 rows). Each pixel then takes
    // exactly one texel: pixel (10, 20) is texel (0, 0) and pixel (41, 35) is texel (31, 15).
    Rect(v, 9.5f, 19.5f, 41.5f, 35.5f, 0xFFFFFFFF);
    ASSERT_EQ(DrawQuad(v, texture), D3D_OK);
    const std::vector<uint32_t> pixels = Pixels();
    // The scan runs two pixels past the quad on each side to prove nothing was drawn outside it.
    for (int y = 18; y < 38; y++) {
        for (int x = 8; x < 44; x++) {
            const bool inside = x >= 10 && x <= 41 && y >= 20 && y <= 35;
            // For example, pixel (12, 21) is texel (2, 1), giving ARGB(255, 16, 16, 200).
            const uint32_t expected = inside ? D3DCOLOR_ARGB(255, (x - 10) * 8, (y - 20) * 16, 200) : 0xFF000000u;
            ASSERT_EQ(pixels[(size_t)y * 640 + x], expected) << x << "," << y;
        }
    }
    texture->Release();
}

TEST_F(D3D8GlTest, BothSrcAlphaBlendsWithSourceAlphaWhateverTheDestinationBlend)
{
    ClearTo(0xFF0000FF);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    Vertex v[4];
    // Source alpha 0x80 is 128. BOTHSRCALPHA weights the source by alpha and the destination by
    // one minus alpha, whatever DESTBLEND says. Red is 255 * 128/255 ≈ 128 and the cleared blue is
    // 255 * 127/255 ≈ 127, hence the tolerance of one.
    Rect(v, -0.5f, -0.5f, 99.5f, 99.5f, 0x80FF0000);
    ASSERT_EQ(DrawQuad(v), D3D_OK);
    const uint32_t p = Pixel(50, 50);
    EXPECT_NEAR((int)(p >> 16 & 0xff), 128, 1);
    EXPECT_EQ((int)(p >> 8 & 0xff), 0);
    EXPECT_NEAR((int)(p & 0xff), 127, 1);
}

TEST_F(D3D8GlTest, AlphaTestGreaterThanZeroDropsOnlyFullyTransparentPixels)
{
    ClearTo(0xFF000000);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0);
    Vertex v[4];
    // Alpha 0 fails the GREATER-than-0 test, so the black clear stays.
    Rect(v, -0.5f, -0.5f, 9.5f, 9.5f, 0x00FFFFFF);
    DrawQuad(v);
    // Alpha 1 passes, and with blending off the white is written unchanged; only the colour bits
    // are compared.
    Rect(v, 19.5f, -0.5f, 29.5f, 9.5f, 0x01FFFFFF);
    DrawQuad(v);
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(25, 5) & 0x00FFFFFFu, 0x00FFFFFFu);
}

TEST_F(D3D8GlTest, ViewportClipsDrawingAndClearing)
{
    ClearTo(0xFF000000);
    // The viewport covers pixels 100 to 139 across and 50 to 79 down.
    const D3DVIEWPORT8 viewport = {100, 50, 40, 30, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // This clear reaches only the viewport, so (99, 50) keeps the first clear's black.
    ClearTo(0xFF00FF00);
    Vertex v[4];
    // The quad runs to the screen's corner but is cut at the viewport. The checks then test each
    // edge: (100, 50) is green because the quad starts at 110, and (139, 79) is the last pixel
    // inside.
    Rect(v, 110 - 0.5f, 60 - 0.5f, 640, 480, 0xFFFF0000);
    ASSERT_EQ(DrawQuad(v), D3D_OK);
    EXPECT_EQ(Pixel(99, 50), 0xFF000000u);
    EXPECT_EQ(Pixel(100, 50), 0xFF00FF00u);
    EXPECT_EQ(Pixel(110, 60), 0xFFFF0000u);
    EXPECT_EQ(Pixel(139, 79), 0xFFFF0000u);
    EXPECT_EQ(Pixel(140, 79), 0xFF000000u);
    EXPECT_EQ(Pixel(139, 80), 0xFF000000u);
    // 600 + 50 reaches past the 640-pixel-wide back buffer, so the device refuses this viewport.
    const D3DVIEWPORT8 outside = {600, 0, 50, 10, 0.0f, 1.0f};
    EXPECT_EQ(m_device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

TEST_F(D3D8GlTest, CullingIsJudgedAsSeenOnTheScreen)
{
    const struct {
        DWORD cull;
        bool mirrored;  // corners given counter-clockwise on the screen
        bool drawn;
    } cases[] = {
        {D3DCULL_CCW, false, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, false},
        {D3DCULL_CW, true, true},   {D3DCULL_NONE, true, true},
    };
    for (const auto& c : cases) {
        ClearTo(0xFF000000);
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        Vertex v[4];
        Rect(v, 9.5f, 9.5f, 29.5f, 29.5f, 0xFFFFFFFF);
        if (c.mirrored)
            std::swap(v[1], v[3]);
        ASSERT_EQ(DrawQuad(v), D3D_OK);
        // (20, 20) lies inside the quad's pixels 10 to 29. CCW culling drops only the mirrored
        // quad, CW only the plain one, and NONE drops neither.
        EXPECT_EQ(Pixel(20, 20), c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << c.cull << " " << c.mirrored;
    }
}

TEST_F(D3D8GlTest, EmptyStageSamplesWhiteAndDisabledStagePassesDiffuse)
{
    ClearTo(0xFF000000);
    Vertex v[4];
    Rect(v, -0.5f, -0.5f, 9.5f, 9.5f, 0xFF2080C0);
    // DrawQuad passes no texture, and the empty stage samples white, so multiplying by it leaves
    // the vertex colour unchanged.
    DrawQuad(v);
    EXPECT_EQ(Pixel(5, 5), 0xFF2080C0u);

    // A black texture under MODULATE gives black; with the stage disabled the
    // vertex colour comes through whatever the texture holds.
    IDirect3DTexture8* black = nullptr;
    // The texture is never locked; the test expects the content it was created with to draw as
    // black.
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &black), D3D_OK);
    DrawQuad(v, black);
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);
    // COLOROP stays disabled for the rest of this case only; the next case gets a new device.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawQuad(v, black);
    EXPECT_EQ(Pixel(5, 5), 0xFF2080C0u);
    black->Release();
}

TEST_F(D3D8GlTest, DepthRunsFromZeroToOne)
{
    Vertex v[4];
    Rect(v, -0.5f, -0.5f, 9.5f, 9.5f, 0xFFFFFFFF, 0.5f);
    // With a depth-0 clear, the quad at z 0.5 lies behind what is stored and is hidden. After the
    // depth-1 clear it lies in front and is drawn.
    ClearTo(0xFF000000, 0.0f);
    DrawQuad(v);
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);  // behind a depth-0 clear
    ClearTo(0xFF000000, 1.0f);
    DrawQuad(v);
    EXPECT_EQ(Pixel(5, 5), 0xFFFFFFFFu);
    // With depth testing off, the depth-0 clear no longer hides the quad.
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ClearTo(0xFF000000, 0.0f);
    DrawQuad(v);
    EXPECT_EQ(Pixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(D3D8GlTest, EveryTextureFormatDrawsItsColour)
{
    const struct {
        D3DFORMAT format;
        uint32_t texel;  // as stored, little-endian
        uint32_t drawn;  // ARGB read back (the back buffer has no alpha)
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0xFF123456u, 0xFF123456u}, {D3DFMT_X8R8G8B8, 0x00123456u, 0xFF123456u},
        {D3DFMT_R8G8B8, 0x00123456u, 0xFF123456u},   {D3DFMT_R5G6B5, 0xF800u, 0xFFFF0000u},
        {D3DFMT_R5G6B5, 0x07E0u, 0xFF00FF00u},       {D3DFMT_A1R5G5B5, 0x801Fu, 0xFF0000FFu},
        {D3DFMT_X1R5G5B5, 0x7C00u, 0xFFFF0000u},     {D3DFMT_A4R4G4B4, 0xF0F0u, 0xFF00FF00u},
    };
    Vertex v[4];
    // The single texel is stretched over pixels 0 to 3, and pixel (1, 1) is read from inside it.
    Rect(v, -0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    for (const auto& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // R8G8B8 copies three bytes, one texel's size; every other format copies one row of the 1
        // x 1 texture. Traced: R5G6B5 0xF800 sets all five red bits and reads back 0xFFFF0000, and
        // A4R4G4B4 0xF0F0 has alpha F, red 0, green F, blue 0, which reads back green.
        memcpy(locked.pBits, &c.texel, c.format == D3DFMT_R8G8B8 ? 3 : locked.Pitch);
        texture->UnlockRect(0);
        ClearTo(0xFF000000);
        ASSERT_EQ(DrawQuad(v, texture), D3D_OK);
        EXPECT_EQ(Pixel(1, 1), c.drawn) << c.format << " " << std::hex << c.texel;
        texture->Release();
    }
}

TEST_F(D3D8GlTest, StageZeroAddressingAndFilteringApply)
{
    // Two texels, red and green, stretched over 64 pixels with u from 0 to 2.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    Vertex v[4];
    Rect(v, -0.5f, -0.5f, 63.5f, 3.5f, 0xFFFFFFFF);
    // u now runs 0 to 2 across 64 pixels, so the centre of pixel x samples u = (x + 0.5) / 32, and
    // each texel spans 16 pixels per repeat.
    for (Vertex& corner : v)
        corner.u *= 2.0f;

    const struct {
        DWORD address;
        DWORD filter;
        UINT x;
        uint32_t expected;
    } cases[] = {
        {D3DTADDRESS_WRAP, D3DTEXF_POINT, 40, 0xFFFF0000u},   // the second repeat starts red again
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 40, 0xFF00FF00u},  // beyond 1 the edge texel
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 15, 0xFFFF0000u},  // the first texel covers pixels 0 to 15
        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 16, 0xFF00FF00u},
    };
    // Traced: at pixel 40, u ≈ 1.27; WRAP folds it to 0.27, the red texel, while CLAMP holds it at
    // 1, the green edge texel. At pixel 15, u ≈ 0.48 gives red, and at pixel 16, u ≈ 0.52 gives
    // green.
    for (const auto& c : cases) {
        m_device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
        m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
        m_device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
        ClearTo(0xFF000000);
        ASSERT_EQ(DrawQuad(v, texture), D3D_OK);
        EXPECT_EQ(Pixel(c.x, 1), c.expected) << c.address << " " << c.filter << " at " << c.x;
    }
    // Linear filtering blends the two texels between their centres (pixels
    // 7.5 and 23.5).
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    ClearTo(0xFF000000);
    ASSERT_EQ(DrawQuad(v, texture), D3D_OK);
    const uint32_t mid = Pixel(15, 1);
    EXPECT_GT(mid >> 16 & 0xff, 40u);
    EXPECT_GT(mid >> 8 & 0xff, 40u);
    texture->Release();
}

TEST_F(D3D8GlTest, SimulatedLossIsRecoveredByAReset)
{
    // The first query reports the loss, later ones report DEVICENOTRESET, and Present fails until
    // a Reset.
    D3D8SimulateDeviceLoss(m_device, 1);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The Reset also shrinks the back buffer, and the read-back size follows it; pixels.back() is
    // pixel (319, 199).
    m_params.BackBufferWidth = 320;
    m_params.BackBufferHeight = 200;
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
    ClearTo(0xFFFFFF00);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(m_device, &pixels, &w, &h));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(pixels.back(), 0xFFFFFF00u);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3D8GlTest, FullScreenShowsTheBackBufferScaledWithBars)
{
    // A 16:10 back buffer on whatever the window's drawable is in full screen
    // (the display's size, or the window's own where the video driver keeps it).
    D3DPRESENT_PARAMETERS full = m_params;
    full.Windowed = FALSE;
    full.BackBufferWidth = 640;
    full.BackBufferHeight = 400;
    ASSERT_EQ(m_device->Reset(&full), D3D_OK);
    ClearTo(0xFFFFFFFF);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8GetPresentedFrame(m_device, &pixels, &w, &h));
    // Win32LetterboxRect gives where the 640 x 400 picture sits inside the presented frame. The
    // picture's centre and its two corners must be white, and any bars beside it black.
    const SDL_Rect picture = Win32LetterboxRect((int)w, (int)h, 640, 400);
    ASSERT_GT(picture.w, 0);
    auto at = [&](int x, int y) { return pixels[(size_t)y * w + x] & 0x00FFFFFFu; };
    EXPECT_EQ(at(picture.x + picture.w / 2, picture.y + picture.h / 2), 0x00FFFFFFu);
    EXPECT_EQ(at(picture.x, picture.y), 0x00FFFFFFu);
    EXPECT_EQ(at(picture.x + picture.w - 1, picture.y + picture.h - 1), 0x00FFFFFFu);
    if (picture.y > 0) {
        EXPECT_EQ(at(w / 2, picture.y - 1), 0u);
        EXPECT_EQ(at(w / 2, picture.y + picture.h), 0u);
    }
    if (picture.x > 0) {
        EXPECT_EQ(at(picture.x - 1, h / 2), 0u);
    }
    // Returns the device to windowed mode before TearDown releases it.
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
}

}  // namespace
