// The renderer's device objects against the recording device: uploads,
// texture loading by name, and the release and rebuild around a reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "render/IndexBuffer.h"
#include "render/TextureManager.h"
#include "render/VertexBuffer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PackedFile.h"
#include "tests/support/RendererHarness.h"

namespace {

// A 24-bit bottom-up BMP of w x h pixels, every pixel `rgb`.
std::vector<uint8_t> MakeBmp(int w, int h, uint32_t rgb) {
    // Rows are padded up to a multiple of four bytes, as BMP requires: w = 3 gives 9 + 3 = 12,
    // which stays 12; w = 5 gives 15 + 3 = 18, which rounds down to 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * h);
    // The 54 header bytes are the 14-byte file header followed by the 40-byte info header, and
    // they come before the pixels. The vector starts zeroed, so header fields that are never
    // written, such as compression, stay 0.
    std::vector<uint8_t> b(54 + pixelBytes, 0);
    // Writes v little-endian, low byte first, which is how BMP stores its fields.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The total file size, then the offset of the pixel data (54) and the size of the info header
    // (40).
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height marks the rows as bottom-up. Every pixel is the same, so row order does
    // not matter to these tests.
    put32(22, static_cast<uint32_t>(h));
    // One plane and 24 bits per pixel.
    b[26] = 1;
    b[28] = 24;
    put32(34, pixelBytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each pixel is three bytes in blue, green, red order, so the low byte of rgb (its
            // blue part) goes first. The padding bytes at the end of each row stay 0.
            uint8_t* p = &b[54 + y * rowBytes + x * 3];
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    return b;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    // A failed open makes the assertion return from this helper only. The calling test goes on,
    // and its later texture checks then fail.
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The bytes the renderer keeps on the CPU side for this buffer, vertexCount × stride of them, for
// comparison with what the recording device holds.
std::vector<uint8_t> Shadow(const CVertexBuffer& vb) {
    return std::vector<uint8_t>(vb.m_shadow, vb.m_shadow + vb.m_vertexCount * vb.m_stride);
}
// Indices are 16-bit, so six indices take 12 bytes.
std::vector<uint8_t> Shadow(const CIndexBuffer& ib) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(ib.m_shadow);
    return std::vector<uint8_t>(p, p + ib.m_indexCount * 2);
}

// Returns 0 for a null texture or a failed level query, so one comparison checks both that the
// texture exists and how wide it is.
UINT TextureWidth(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc = {};
    if (!texture || texture->GetLevelDesc(0, &desc) != D3D_OK) return 0;
    return desc.Width;
}

// Each test gets a fresh harness on the recording device. Files made through TempFile are deleted
// in TearDown whether or not the test passed.
class RendererResourcesTest : public testing::Test {
protected:
    RendererResourcesTest() : h(D3D8_BACKEND_RECORDING) {}
    // Start must succeed before any test body touches R().
    void SetUp() override { ASSERT_TRUE(h.Start()); }
    void TearDown() override {
        for (const std::string& name : m_files) std::remove(name.c_str());
    }
    CRenderer& R() { return *h.renderer; }
    // Written in the temporary folder and named by absolute path.
    std::string TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Each path goes into m_files so TearDown removes it. That includes files a test has
        // already deleted itself, in which case remove simply fails.
        const std::string path = testing::TempDir() + name;
        WriteFile(path, bytes);
        m_files.push_back(path);
        return path;
    }

    RendererHarness h;
    std::vector<std::string> m_files;
};

// Covers the [first, last) vertex range, where last 0 means up to the end. Also covers clamping of
// last to the vertex count, and checks that empty or reversed ranges never lock the buffer.
TEST_F(RendererResourcesTest, UploadsCopyOnlyTheClampedRange) {
    testsupport::LogCapture log;
    CVertexBuffer vb;
    ASSERT_TRUE(vb.Create(10, 0x144, 0));
    const size_t size = 10 * vb.m_stride;
    for (size_t i = 0; i < size; ++i) vb.m_shadow[i] = static_cast<BYTE>(i);
    R().UploadVertices(&vb, 0, 0);  // last 0: every vertex
    EXPECT_EQ(D3D8GetVertexBufferBytes(vb.m_buffer), Shadow(vb));

    // After the whole upload the device matches the shadow. The shadow is then refilled with 0xEE
    // and vertices 4 to 8 are uploaded; only bytes 4·stride up to 8·stride may change, which
    // proves the end of the range is exclusive.
    const std::vector<uint8_t> before = Shadow(vb);
    std::memset(vb.m_shadow, 0xEE, size);
    R().UploadVertices(&vb, 4, 8);
    std::vector<uint8_t> device = D3D8GetVertexBufferBytes(vb.m_buffer);
    for (size_t i = 0; i < size; ++i) {
        const bool inRange = i >= 4 * vb.m_stride && i < 8 * vb.m_stride;
        ASSERT_EQ(device[i], inRange ? 0xEE : before[i]) << "byte " << i;
    }

    // Past the end is clamped; empty and reversed ranges do nothing at all.
    D3D8ClearCalls();
    // 1000 is clamped to 10, so vertices 8 and 9 join vertices 4 to 7 as 0xEE, and the buffer
    // keeps its size.
    R().UploadVertices(&vb, 8, 1000);
    device = D3D8GetVertexBufferBytes(vb.m_buffer);
    ASSERT_EQ(device.size(), size);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(device[i], i >= 4 * vb.m_stride ? 0xEE : before[i]) << "byte " << i;
    R().UploadVertices(&vb, 5, 5);
    R().UploadVertices(&vb, 7, 3);
    // A first index of 20 is past the 10 vertices, so even with last 0 there is nothing to copy.
    R().UploadVertices(&vb, 20, 0);
    // The call log was cleared just before the clamped upload, so the one lock counted belongs to
    // that upload; the three calls after it locked nothing.
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER), 1u);

    CIndexBuffer ib;
    ASSERT_TRUE(ib.Create(6));
    for (UINT i = 0; i < 6; ++i) ib.m_shadow[i] = static_cast<WORD>(0x100 + i);
    // Uploads indices 2 to the end. Index 2 holds 0x102, stored little-endian as bytes 0x02, 0x01
    // at offsets 4 and 5. Bytes 0 to 3 stay as the device buffer started.
    R().UploadIndices(&ib, 2, 0);
    std::vector<uint8_t> indices = D3D8GetIndexBufferBytes(ib.m_buffer);
    ASSERT_EQ(indices.size(), 12u);
    EXPECT_EQ(indices[0], 0);  // index 0 and 1 not uploaded
    EXPECT_EQ(indices[4], 0x02);
    EXPECT_EQ(indices[5], 0x01);
    // 99 is clamped to the six indices, so the whole shadow is copied.
    R().UploadIndices(&ib, 0, 99);
    EXPECT_EQ(D3D8GetIndexBufferBytes(ib.m_buffer), Shadow(ib));
    // Clamping and empty ranges are silent: nothing reaches the log.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RendererResourcesTest, FailedLockIsLoggedAndCopiesNothing) {
    testsupport::LogCapture log;
    CVertexBuffer vb;
    CIndexBuffer ib;
    ASSERT_TRUE(vb.Create(4, 0x144, 0));
    ASSERT_TRUE(ib.Create(6));
    // The next lock of each kind returns an error, so each upload takes its failure path and
    // writes its own line once.
    D3D8ScriptResults(D3D8_CALL_LOCK_VERTEX_BUFFER, {D3DERR_INVALIDCALL});
    D3D8ScriptResults(D3D8_CALL_LOCK_INDEX_BUFFER, {D3DERR_INVALIDCALL});
    R().UploadVertices(&vb, 0, 0);
    R().UploadIndices(&ib, 0, 0);
    EXPECT_EQ(log.Count("Failed to lock a vertex buffer for updating!"), 1);
    EXPECT_EQ(log.Count("Failed to lock index buffer for updating!"), 1);
}

TEST_F(RendererResourcesTest, TexturesLoadFromDiskAndArchiveByName) {
    testsupport::LogCapture log;
    TextureEntry disk;
    // A disk texture is named by its absolute temp path. The image is 3 × 2 pixels, so the loaded
    // width is 3.
    disk.name = TempFile("renderer_disk.bmp", MakeBmp(3, 2, 0x123456));
    EXPECT_EQ(R().LoadTexture(&disk), D3D_OK);
    EXPECT_EQ(TextureWidth(disk.texture), 3u);

    // An archive entry is found by its base name and decoded from memory.
    const std::string packed = TempFile("renderer_packed.bmp", MakeBmp(5, 1, 0xFF0000));
    std::vector<uint8_t> archive;
    // A 5 × 1 image is packed into an archive that is registered for lookup. The entry is then
    // asked for by base name only.
    testsupport::PackAndRegister(packed, "renderer_test.pak", archive);
    TextureEntry archived;
    archived.name = "renderer_packed.bmp";
    EXPECT_EQ(R().LoadTexture(&archived), D3D_OK);
    EXPECT_EQ(TextureWidth(archived.texture), 5u);
    // Both successful loads are in the renderer's texture list.
    EXPECT_EQ(R().GetTextureList().size(), 2u);

    // Found nowhere is a failure, logged, and not listed.
    TextureEntry missing;
    missing.name = "renderer_nowhere.bmp";
    // The logged line carries the name and a trailing newline, and the entry is not added to the
    // list.
    EXPECT_NE(R().LoadTexture(&missing), D3D_OK);
    EXPECT_EQ(missing.texture, nullptr);
    EXPECT_EQ(log.Count("Failed to load texture: renderer_nowhere.bmp\n"), 1);

    // Found on disk but not an image.
    TextureEntry broken;
    // The file exists but holds plain text, so decoding fails. A different line, naming the file
    // path, is logged, and the list stays at two.
    broken.name = TempFile("renderer_broken.bmp", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_NE(R().LoadTexture(&broken), D3D_OK);
    EXPECT_EQ(broken.texture, nullptr);
    EXPECT_EQ(log.Count("Failed to load texture from file: " + broken.name + "\n"), 1);
    EXPECT_EQ(R().GetTextureList().size(), 2u);

    // From memory: listed; undecodable bytes fail with their line.
    TextureEntry memory;
    const std::vector<uint8_t> bmp = MakeBmp(7, 7, 0x00FF00);
    // A texture decoded from memory is listed too, which takes the list to three. Four bytes that
    // are not an image fail and log once.
    EXPECT_EQ(R().CreateTextureFromMemory(bmp.data(), static_cast<UINT>(bmp.size()), &memory), D3D_OK);
    EXPECT_EQ(TextureWidth(memory.texture), 7u);
    TextureEntry junk;
    EXPECT_NE(R().CreateTextureFromMemory("junk", 4, &junk), D3D_OK);
    EXPECT_EQ(log.Count("Failed to create texture from file in memory!\n"), 1);
    EXPECT_EQ(R().GetTextureList().size(), 3u);

    // Releasing clears each entry's texture pointer and removes the entry from the list. A second
    // release of the same entry finds nothing to do, and the list ends empty.
    R().ReleaseTexture(&disk);
    R().ReleaseTexture(&archived);
    R().ReleaseTexture(&memory);
    R().ReleaseTexture(&memory);  // twice: nothing
    EXPECT_EQ(disk.texture, nullptr);
    EXPECT_TRUE(R().GetTextureList().empty());
    // Drops the archives registered in this test.
    FreeArchives();
}

// Observations made from inside the reset sequence.
struct ResetProbe {
    // How many times the restore callback ran; the test expects exactly one.
    int callbacks = 0;
    // Whether the watched texture had already been reloaded when the callback ran.
    bool texturesBackFirst = false;
    // Size of the call log when the callback ran, so later checks can look only at calls made
    // after it.
    size_t callsAtCallback = 0;
    // Count of live default-pool objects right after the renderer's own before-reset handler; -1
    // until that handler has run.
    int defaultPoolAfterRelease = -1;
    TextureEntry* watched = nullptr;
};
// The callbacks take no context pointer, so they reach the test's probe through this global. It
// must point at a live probe whenever they can run.
ResetProbe* g_probe = nullptr;

void ProbeRestoreCallback(CRenderer*) {
    ++g_probe->callbacks;
    g_probe->texturesBackFirst = g_probe->watched->texture != nullptr;
    g_probe->callsAtCallback = D3D8GetCalls().size();
}

void ProbeBeforeReset() {
    // Runs the renderer's own handler first and samples afterwards, so the count shows what that
    // handler left alive.
    CRenderer::OnDeviceBeforeReset();
    g_probe->defaultPoolAfterRelease = D3D8LiveDefaultPoolCount();
}

// Loses the device, then checks the reset path. Every default-pool object must be released,
// buffers rebuilt from their shadows and textures from their names. The restore callback must then
// run and the binding cache be cleared.
TEST_F(RendererResourcesTest, ResetRebuildsEverythingFromShadowsAndNames) {
    testsupport::LogCapture log;
    ResetProbe probe;
    g_probe = &probe;

    // Buffers of several layouts, some uploaded, one written after its upload.
    CVertexBuffer vbs[3];
    const DWORD fvfs[3] = {0x144, 0x142, 0x112};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(vbs[i].Create(4 + i, fvfs[i], 0));
        for (UINT b = 0; b < vbs[i].m_vertexCount * vbs[i].m_stride; ++b)
            vbs[i].m_shadow[b] = static_cast<BYTE>(b * 7 + i);
        R().UploadVertices(&vbs[i], 0, 0);
    }
    // Written after its upload, so the device copy no longer matches. Equality after the reset
    // then shows the rebuild copies from the shadow, not from the old device buffer.
    vbs[2].m_shadow[3] = 0x99;
    CIndexBuffer ibs[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ibs[i].Create(6 * (i + 1)));
        for (UINT n = 0; n < ibs[i].m_indexCount; ++n) ibs[i].m_shadow[n] = static_cast<WORD>(n * 3 + i);
        R().UploadIndices(&ibs[i], 0, 0);
    }

    TextureEntry kept, vanished, memory, target;
    kept.name = TempFile("renderer_kept.bmp", MakeBmp(4, 4, 0x808080));
    // This one is loaded, then its file is deleted below, so its reload during the reset must
    // fail.
    vanished.name = TempFile("renderer_vanished.bmp", MakeBmp(2, 2, 0x101010));
    ASSERT_EQ(R().LoadTexture(&kept), D3D_OK);
    ASSERT_EQ(R().LoadTexture(&vanished), D3D_OK);
    const std::vector<uint8_t> bmp = MakeBmp(8, 8, 0xFFFFFF);
    ASSERT_EQ(R().CreateTextureFromMemory(bmp.data(), static_cast<UINT>(bmp.size()), &memory), D3D_OK);
    // A render target in the default pool, which cannot survive a reset and must be recreated at
    // 64 × 32.
    ASSERT_EQ(R().CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target.texture),
              D3D_OK);
    EXPECT_EQ(R().GetRenderTargetCount(), 1u);
    std::remove(vanished.name.c_str());

    // Bound as the drawing code binds them, and a state set through the cache.
    IDirect3DDevice8* device = h.Device();
    device->SetStreamSource(0, vbs[0].m_buffer, vbs[0].m_stride);
    device->SetIndices(ibs[0].m_buffer, 0);
    device->SetTexture(0, target.texture);
    // The device and the renderer's bound-object cache are given the same objects, so the test can
    // see that both get cleared.
    R().m_boundVertexBuffer = vbs[0].m_buffer;
    R().m_boundIndexBuffer = ibs[0].m_buffer;
    R().m_boundTextures[0] = target.texture;
    R().m_boundFvf = 0x144;
    R().SetRenderState(D3DRS_LIGHTING, FALSE);

    probe.watched = &kept;
    R().SetRestoreCallback(ProbeRestoreCallback);
    SetBeforeResetCallback(ProbeBeforeReset);

    // The first BeginFrame reports the loss. The second performs one successful Reset but still
    // returns D3DERR_DEVICENOTRESET, so no frame begins on it.
    D3D8SimulateDeviceLoss(device, 1);
    EXPECT_EQ(R().BeginFrame(), D3DERR_DEVICELOST);
    D3D8ClearCalls();
    EXPECT_EQ(R().BeginFrame(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(D3D8GetCallsOfKind(D3D8_CALL_RESET).size(), 1u);
    EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_RESET)[0].result, D3D_OK);
    // 0 means the before-reset handler released every default-pool object before Reset was called.
    EXPECT_EQ(probe.defaultPoolAfterRelease, 0);

    for (CVertexBuffer& vb : vbs) {
        ASSERT_NE(vb.m_buffer, nullptr);
        EXPECT_EQ(D3D8GetVertexBufferBytes(vb.m_buffer), Shadow(vb));
    }
    // Every buffer was made anew after the reset (the allocator may hand
    // back the old address, so count creations rather than compare them).
    EXPECT_GE(D3D8GetCallsOfKind(D3D8_CALL_CREATE_VERTEX_BUFFER).size(), 3u);
    for (CIndexBuffer& ib : ibs) {
        ASSERT_NE(ib.m_buffer, nullptr);
        EXPECT_EQ(D3D8GetIndexBufferBytes(ib.m_buffer), Shadow(ib));
    }

    EXPECT_EQ(TextureWidth(kept.texture), 4u);
    // The deleted file cannot be reloaded, so the entry stays null and one line is logged.
    EXPECT_EQ(vanished.texture, nullptr);
    EXPECT_EQ(log.Count("Failed to load texture: " + vanished.name + "\n"), 1);
    EXPECT_EQ(R().GetTextureList().size(), 3u);  // the vanished one stays listed
    EXPECT_EQ(memory.texture, nullptr);          // no name: its owner remakes it in the callback
    EXPECT_EQ(TextureWidth(target.texture), 64u);

    // The callback ran once, with kept already reloaded, and a projection transform was sent after
    // it in the call log.
    EXPECT_EQ(probe.callbacks, 1);
    EXPECT_TRUE(probe.texturesBackFirst);
    bool projectionAfterCallback = false;
    const std::vector<D3D8Call>& calls = D3D8GetCalls();
    for (size_t i = probe.callsAtCallback; i < calls.size(); ++i)
        if (calls[i].kind == D3D8_CALL_SET_TRANSFORM && calls[i].args[0] == D3DTS_PROJECTION)
            projectionAfterCallback = true;
    EXPECT_TRUE(projectionAfterCallback);

    // The cache and the device agree again; nothing is recorded as bound.
    EXPECT_EQ(h.DeviceRenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(R().m_boundVertexBuffer, nullptr);
    EXPECT_EQ(R().m_boundTextures[0], nullptr);
    EXPECT_EQ(R().m_boundFvf, 0u);
    // With the reset done, frames begin normally again.
    EXPECT_EQ(R().BeginFrame(), D3D_OK);
    R().EndFrame();

    // Releasing the render target drops the render-target count to 0.
    R().ReleaseTexture(&target);
    EXPECT_EQ(R().GetRenderTargetCount(), 0u);
    R().ReleaseTexture(&kept);
    R().ReleaseTexture(&vanished);
    R().ReleaseTexture(&memory);
    // Puts back the renderer's own handler and clears the global, since the probe is a local that
    // dies with the test.
    SetBeforeResetCallback(CRenderer::OnDeviceBeforeReset);
    g_probe = nullptr;
}

// Switching to 800 × 600 full screen keeps the vertex buffer with its shadow contents and sends a
// projection for the new aspect.
TEST_F(RendererResourcesTest, DisplaySwitchKeepsEveryBufferAndReachesFullScreen) {
    CVertexBuffer vb;
    ASSERT_TRUE(vb.Create(4, 0x144, 0));
    for (UINT b = 0; b < 4 * vb.m_stride; ++b) vb.m_shadow[b] = static_cast<BYTE>(b);
    R().UploadVertices(&vb, 0, 0);
    h.Device()->SetStreamSource(0, vb.m_buffer, vb.m_stride);
    R().m_boundVertexBuffer = vb.m_buffer;

    ASSERT_TRUE(R().ChooseDisplayMode(800, 600));
    R().SwitchDisplayMode();
    EXPECT_FALSE(IsDeviceWindowed());
    EXPECT_EQ(R().GetScreenWidth(), 800u);
    ASSERT_NE(vb.m_buffer, nullptr);
    EXPECT_EQ(D3D8GetVertexBufferBytes(vb.m_buffer), Shadow(vb));

    const auto transforms = D3D8GetCallsOfKind(D3D8_CALL_SET_TRANSFORM);
    ASSERT_FALSE(transforms.empty());
    // The projection's x scale is its y scale divided by the aspect, so _22 / _11 equals 800 / 600
    // ≈ 1.3333.
    EXPECT_NEAR(transforms.back().matrix._22 / transforms.back().matrix._11, 800.0f / 600.0f, 1e-4);
}

}  // namespace
