// The Direct3D 8 stand-in's rules as the recording backend keeps them: the
// reference counting of objects and bindings, Reset's refusal while
// default-pool objects live, checked draws, scripts and simulated loss.
#include <gtest/gtest.h>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"

namespace {

// Each case gets a recording-backend device with no window: 640 x 480, with a D16 depth buffer.
// TearDown requires the device to release to zero and the live count to return to its starting
// value, so a case must release all it makes.
class D3D8RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8ResetTesting();
        m_liveAtStart = D3D8LiveObjectCount();  // other suites' objects are not ours to count
        // The backend is chosen after the reset and before Direct3DCreate8, so the factory and
        // device are recording ones.
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        m_params.Windowed = TRUE;
        m_params.BackBufferWidth = 640;
        m_params.BackBufferHeight = 480;
        m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
        m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_params.EnableAutoDepthStencil = TRUE;
        m_params.AutoDepthStencilFormat = D3DFMT_D16;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &m_params,
                                      &m_device),
                  D3D_OK);
        // Calls made while setting up are dropped, so the counts a case checks hold only its own
        // calls.
        D3D8ClearCalls();
    }

    void TearDown() override
    {
        // A case that releases the device itself sets m_device to null, and then TearDown skips
        // this step.
        if (m_device) {
            EXPECT_EQ(m_device->Release(), 0u);
        }
        m_d3d->Release();
        EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart);
        D3D8ResetTesting();
    }

    // A quad of four pre-transformed vertices and six indices, bound.
    void BindQuad(IDirect3DVertexBuffer8** vb, IDirect3DIndexBuffer8** ib, UINT vertices = 4)
    {
        // 28 is the vertex stride, used both to size the buffer and in SetStreamSource, and 0x144
        // is the format given both here and to SetVertexShader. A smaller vertices count makes a
        // buffer too short for the quad's indices.
        ASSERT_EQ(m_device->CreateVertexBuffer(vertices * 28, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, vb), D3D_OK);
        // Twelve bytes hold the six 16-bit indices written below.
        ASSERT_EQ(m_device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ib), D3D_OK);
        BYTE* data = nullptr;
        ASSERT_EQ((*ib)->Lock(0, 0, &data, 0), D3D_OK);
        const WORD indices[6] = {0, 1, 2, 0, 2, 3};
        memcpy(data, indices, sizeof indices);
        (*ib)->Unlock();
        m_device->SetStreamSource(0, *vb, 28);
        m_device->SetIndices(*ib, 0);
        m_device->SetVertexShader(0x144);
    }

    int m_liveAtStart = 0;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_params = {};
};

// A plain TEST, so it does its own reset and backend choice. A version of 120 yields null; with
// 220, the one reference is released to zero.
TEST(D3D8CreateTest, OnlySdkVersion220GivesAnObject)
{
    D3D8ResetTesting();
    D3D8SelectBackend(D3D8_BACKEND_RECORDING);
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(220);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    D3D8ResetTesting();
}

TEST_F(D3D8RecordingTest, StatesAreStoredRecordedAndRangeChecked)
{
    EXPECT_EQ(m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA), D3D_OK);
    EXPECT_EQ(m_device->SetTextureStageState(7, D3DTSS_RESULTARG, 5), D3D_OK);
    // Each of these is out of range: render state 180, stage 8 past the last stage 7, and stage
    // state 29.
    EXPECT_EQ(m_device->SetRenderState((D3DRENDERSTATETYPE)180, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)29, 1), D3DERR_INVALIDCALL);

    DWORD value = 0;
    m_device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, (DWORD)D3DBLEND_BOTHSRCALPHA);
    m_device->GetTextureStageState(7, D3DTSS_RESULTARG, &value);
    EXPECT_EQ(value, 5u);
    // A state no backend draws is still stored.
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0x123456);
    m_device->GetRenderState(D3DRS_FOGCOLOR, &value);
    EXPECT_EQ(value, 0x123456u);

    // Refused calls are recorded too. Of the three SetRenderState calls, the second is the one
    // refused, and the stage-state count of 3 includes its two refusals.
    const std::vector<D3D8Call> calls = D3D8GetCallsOfKind(D3D8_CALL_SET_RENDER_STATE);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], (uint32_t)D3DRS_SRCBLEND);
    EXPECT_EQ(calls[0].args[1], (uint32_t)D3DBLEND_BOTHSRCALPHA);
    EXPECT_EQ(calls[1].result, D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_SET_TEXTURE_STAGE_STATE), 3u);
}

TEST_F(D3D8RecordingTest, BindingsHoldReferencesUntilReplacedOrTheDeviceGoes)
{
    IDirect3DTexture8* a = nullptr;
    IDirect3DTexture8* b = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b), D3D_OK);
    m_device->SetTexture(0, a);
    // The count of two is the caller's reference plus the binding's.
    EXPECT_EQ(D3D8PeekRefCount(a), 2u);
    m_device->SetTexture(0, a);  // binding again keeps one reference
    EXPECT_EQ(D3D8PeekRefCount(a), 2u);
    m_device->SetTexture(0, b);
    // Replacing the binding drops a's reference and adds one to b.
    EXPECT_EQ(D3D8PeekRefCount(a), 1u);
    EXPECT_EQ(D3D8PeekRefCount(b), 2u);
    EXPECT_EQ(a->Release(), 0u);

    // The caller lets go while bound: the device keeps it alive.
    EXPECT_EQ(b->Release(), 1u);
    IDirect3DBaseTexture8* bound = nullptr;
    // GetTexture adds a reference, which is let go again after the comparison.
    m_device->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(b));
    bound->Release();
    // Two objects are live: the device, and b held only by its binding. Releasing the device drops
    // that binding and frees b.
    EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart + 2);  // the device and b
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    EXPECT_EQ(D3D8LiveObjectCount(), m_liveAtStart);
}

TEST_F(D3D8RecordingTest, ResourcesOutliveTheirDeviceSafely)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0x144, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    BYTE* data = nullptr;
    // The buffer stays usable after its device is gone; byte 63 is the last of its 64.
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    data[63] = 1;
    vb->Unlock();
    D3DLOCKED_RECT rect;
    EXPECT_EQ(texture->LockRect(0, &rect, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3D8RecordingTest, ResetIsRefusedWhileDefaultPoolObjectsLive)
{
    const int poolAtStart = D3D8LiveDefaultPoolCount();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(28, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    m_device->SetStreamSource(0, vb, 28);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Only the default-pool vertex buffer adds to the count; the managed texture does not.
    EXPECT_EQ(D3D8LiveDefaultPoolCount(), poolAtStart + 1);

    EXPECT_EQ(m_device->Reset(&m_params), D3DERR_INVALIDCALL);
    // A count of one means the binding still holds the buffer, so it stays live and Reset stays
    // refused.
    EXPECT_EQ(vb->Release(), 1u);  // still bound: the binding counts too
    EXPECT_EQ(m_device->Reset(&m_params), D3DERR_INVALIDCALL);
    // Unbinding drops the last reference, which frees the buffer and lets the next Reset succeed.
    m_device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(D3D8LiveDefaultPoolCount(), poolAtStart);

    D3DPRESENT_PARAMETERS bigger = m_params;
    bigger.BackBufferWidth = 800;
    bigger.BackBufferHeight = 600;
    EXPECT_EQ(m_device->Reset(&bigger), D3D_OK);
    // A reset puts the device's states back to their defaults.
    DWORD lighting = 0;
    m_device->GetRenderState(D3DRS_LIGHTING, &lighting);
    // LIGHTING was set to FALSE above; after the Reset it reads TRUE again.
    EXPECT_EQ(lighting, (DWORD)TRUE);
    D3DVIEWPORT8 viewport;
    m_device->GetViewport(&viewport);
    // The viewport follows the new 800 x 600 back buffer.
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(D3D8GetPresentParameters(m_device).BackBufferHeight, 600u);
    // A managed texture survives the Reset and is released to zero afterwards.
    EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(D3D8RecordingTest, SimulatedLossReportsLostThenNotResetUntilAResetSucceeds)
{
    // In this run, Present and Reset both fail with DEVICELOST while the device reports lost. It
    // goes on reporting DEVICENOTRESET until a Reset succeeds, and after that everything returns
    // D3D_OK.
    D3D8SimulateDeviceLoss(m_device, 2);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Reset(&m_params), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&m_params), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3D8RecordingTest, ScriptedResultsComeFirstThenNormalBehaviour)
{
    // Scripted results are handed out in order for their call kind; once the list is used up,
    // calls behave normally.
    D3D8ScriptResults(D3D8_CALL_CREATE_VERTEX_BUFFER, {E_OUTOFMEMORY});
    D3D8ScriptResults(D3D8_CALL_TEST_COOPERATIVE_LEVEL, {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET});
    // Starting from a non-null value shows that a failed create writes null into the out pointer.
    IDirect3DVertexBuffer8* vb = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    EXPECT_EQ(m_device->CreateVertexBuffer(28, 0, 0x144, D3DPOOL_DEFAULT, &vb), E_OUTOFMEMORY);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(28, 0, 0x144, D3DPOOL_DEFAULT, &vb), D3D_OK);
    vb->Release();
}

// A script can force a success, but not one that would write through a
// missing pointer or past the texture's levels.
TEST_F(D3D8RecordingTest, ScriptedSuccessStillRefusesCallsItCannotCarryOut)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3D8ScriptResults(D3D8_CALL_LOCK_TEXTURE, {D3D_OK, D3D_OK, D3D_OK});
    D3DLOCKED_RECT rect;
    rect.Pitch = 99;
    // Level 5 is past the texture's single level, so the lock is refused even though success was
    // scripted, and pBits is nulled.
    EXPECT_EQ(texture->LockRect(5, &rect, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(rect.pBits, nullptr);
    EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    // Pitch 16 is four texels of four bytes each.
    ASSERT_EQ(texture->LockRect(0, &rect, nullptr, 0), D3D_OK);  // a valid call still gets its bits
    EXPECT_NE(rect.pBits, nullptr);
    EXPECT_EQ(rect.Pitch, 16);
    texture->UnlockRect(0);
    texture->Release();

    D3D8ScriptResults(D3D8_CALL_RESET, {D3D_OK});
    // A null parameter block is refused despite the scripted success; the next Reset succeeds.
    EXPECT_EQ(m_device->Reset(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->Reset(&m_params), D3D_OK);

    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    D3D8ScriptResults(D3D8_CALL_LOCK_VERTEX_BUFFER, {D3D_OK, D3D_OK});
    D3D8ScriptResults(D3D8_CALL_LOCK_INDEX_BUFFER, {D3D_OK});
    BYTE* bits = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bits, 0), D3D_OK);
    EXPECT_NE(bits, nullptr);  // the caller is about to write through it
    vb->Unlock();
    // An offset of 60 plus 8 bytes reaches byte 68 of a 64-byte buffer.
    EXPECT_EQ(vb->Lock(60, 8, &bits, 0), D3DERR_INVALIDCALL);  // past the end
    EXPECT_EQ(bits, nullptr);
    // Bytes 4 to 12 end exactly at the end of the 12-byte index buffer.
    ASSERT_EQ(ib->Lock(4, 8, &bits, 0), D3D_OK);
    EXPECT_NE(bits, nullptr);
    ib->Unlock();
    vb->Release();
    ib->Release();
}

TEST_F(D3D8RecordingTest, DrawsAreCheckedAgainstTheBoundBuffers)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Nothing is bound yet, so the draw is refused.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // nothing bound
    BindQuad(&vb, &ib, 4);
    // The draw is refused because no BeginScene has been called.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // no scene
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Three primitives would read indices past the index buffer.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 3), D3DERR_INVALIDCALL);
    // A base vertex index that moves index 3 past the vertex buffer.
    m_device->SetIndices(ib, 1);
    // With a base vertex index of 1, index 3 names vertex 4, past a buffer of four vertices.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    m_device->EndScene();
    // A second EndScene, with no scene open, is refused.
    EXPECT_EQ(m_device->EndScene(), D3DERR_INVALIDCALL);
    // All five draws are counted, refused ones included.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_DRAW_INDEXED_PRIMITIVE), 5u);
    // Unbinding first makes the two Release calls the last references, so the buffers are freed
    // before TearDown counts.
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(D3D8RecordingTest, TexturesHaveTheirLevelsAndFormats)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // With levels 0, the full chain is made: 64x16, 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1.
    EXPECT_EQ(texture->GetLevelCount(), 7u);  // 64 x 16 down to 1 x 1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(5, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(texture->LockRect(0, &rect, nullptr, 0), D3D_OK);
    // The pitch of 256 is 64 texels times 4 bytes.
    EXPECT_EQ(rect.Pitch, 256);
    static_cast<uint32_t*>(rect.pBits)[1] = 0xff00ff00u;
    texture->UnlockRect(0);
    const std::vector<uint8_t> bytes = D3D8GetTextureBytes(texture);
    // Only level 0's bytes come back: 64 * 16 * 4.
    ASSERT_EQ(bytes.size(), 64u * 16u * 4u);
    // Texel 1 fills bytes 4 to 7; stored little-endian, its green byte is byte 5.
    EXPECT_EQ(bytes[4 + 1], 0xffu);
    texture->Release();

    const struct {
        D3DFORMAT format;
        DWORD usage;
        D3DPOOL pool;
        HRESULT result;
    } cases[] = {
        {D3DFMT_R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3D_OK},
        {D3DFMT_R5G6B5, 0, D3DPOOL_MANAGED, D3D_OK},
        {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {D3DFMT_D16, 0, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* t = nullptr;
        // A render target must be in the default pool, and D16 is refused as a managed texture.
        EXPECT_EQ(m_device->CreateTexture(100, 50, 0, c.usage, c.format, c.pool, &t), c.result) << c.format;
        if (t)
            t->Release();
    }
}

}  // namespace

namespace {

// The card's texture memory: four 4096 x 4096 A8R8G8B8 textures (64 MB
// each) fill the 256 MB; every level of a chain counts and a format of two
// bytes a texel takes half; the last Release gives the bytes back, a
// binding keeps them, a Reset leaves the count as it was, and a texture
// that outlives its device no longer counts anywhere.
TEST_F(D3D8RecordingTest, TexturesPastTheCardsMemoryFailWithOutOfVideoMemory)
{
    const uint64_t MB = uint64_t(1) << 20;
    IDirect3DTexture8* full[4] = {};
    for (IDirect3DTexture8*& texture : full)
        ASSERT_EQ(m_device->CreateTexture(4096, 4096, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Four 4096 * 4096 * 4-byte textures, at 64 MB each, make 256 MB.
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 256 * MB);
    // Starting from a non-null value shows that each refusal writes null.
    IDirect3DTexture8* refused = reinterpret_cast<IDirect3DTexture8*>(1);
    struct Refused {
        const char* what;
        UINT side, levels;
        D3DFORMAT format;
        D3DPOOL pool;
    } rows[] = {
        {"one texel more", 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"a system-memory texture", 4, 1, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM},
        {"a render target", 16, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.what);
        const DWORD usage = row.pool == D3DPOOL_DEFAULT ? D3DUSAGE_RENDERTARGET : 0;
        EXPECT_EQ(m_device->CreateTexture(row.side, row.side, row.levels, usage, row.format, row.pool, &refused),
                  D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(refused, nullptr);
    }
    // Seven calls in all: the four that succeeded and the three refused.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE), 7u);

    // One released: its 64 MB take a 2048 x 2048 chain (16 MB and a third
    // more for its levels) and 2048 x 2048 R5G6B5 ones (8 MB each) until full.
    full[3]->Release();
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 192 * MB);
    IDirect3DTexture8* chain = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2048, 2048, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &chain), D3D_OK);
    const uint64_t chainBytes = D3D8TextureMemoryInUse(m_device) - 192 * MB;
    uint64_t expected = 0;
    // The chain's sum runs from 2048 down to 1: (4^12 − 1)/3 = 5,592,405 texels, times 4, is
    // 22,369,620 bytes, about 21.3 MB.
    for (uint64_t side = 2048; side >= 1; side /= 2)
        expected += side * side * 4;
    EXPECT_EQ(chainBytes, expected);
    std::vector<IDirect3DTexture8*> small;
    IDirect3DTexture8* next = nullptr;
    while (m_device->CreateTexture(2048, 2048, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &next) == D3D_OK)
        small.push_back(next);
    // Traced: 67,108,864 − 22,369,620 leaves 44,739,244 bytes. Dividing by 8,388,608 gives 5 whole
    // R5G6B5 textures before the sixth is refused.
    EXPECT_EQ(small.size(), size_t((64 * MB - chainBytes) / (8 * MB)));

    // Bound, a released texture keeps its memory until the binding goes; a
    // Reset (no default-pool objects live) changes nothing.
    ASSERT_EQ(m_device->SetTexture(0, chain), D3D_OK);
    const uint64_t before = D3D8TextureMemoryInUse(m_device);
    chain->Release();
    // b's case again: the binding holds the last reference, so the memory stays counted.
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), before);
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), before - chainBytes);
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), before - chainBytes);

    // Textures that outlive their device give their memory back with it.
    for (IDirect3DTexture8* texture : small)
        texture->Release();
    // full[0] to full[2] are still live when the device goes, and they are released only
    // afterwards.
    m_device->Release();
    m_device = nullptr;
    for (int i = 0; i < 3; i++)
        full[i]->Release();
}

}  // namespace
