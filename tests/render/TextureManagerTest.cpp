// The texture manager over the real renderer and the recording device (a CPU
// texture backend), with images written to a temporary folder and an archive
// built in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>  // Required for: mkdir
#include <unistd.h>    // Required for: getpid, rmdir

#include "engine/ArchiveFile.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/DeviceLayer.h"
#include "render/MainWindow.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"

#include "tests/support/LogCapture.h"
#include "tests/support/PackedFile.h"
#include "tests/support/StbImageWrite.h"

namespace {

// Encodes a width by height RGBA image, every byte 0x80, as a PNG in memory; AppendBytes adds each
// chunk to png, and each row is width times 4 bytes.
std::vector<unsigned char> MakePng(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 0x80);
    std::vector<unsigned char> png;
    stbi_write_png_to_func(AppendBytes, &png, width, height, 4, pixels.data(), width * 4);
    return png;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* out = fopen(path.c_str(), "wb");
    // A fatal assertion in a void helper returns only from the helper; the calling test keeps
    // running with the failure recorded.
    ASSERT_NE(out, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

// Installed as the device sleep function in SetUp, so any sleep the device layer asks for returns
// at once.
void NoSleep(DWORD) {}

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording backend is selected before the window and renderer exist, so the device
        // they create is the recording one.
        D3D8ResetTesting();
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        SetDeviceSleepFunction(NoSleep);
        ASSERT_TRUE(m_window.Create(nullptr, "Texture test", 640, 480, nullptr));
        m_renderer = new CRenderer();
        ASSERT_TRUE(m_renderer->Init(&m_window));
        // Live device objects right after the renderer starts; TearDown expects the count to be
        // back at this value once the manager is gone.
        m_baseObjects = D3D8LiveObjectCount();

        // The process id makes the folder name unique, so runs in parallel do not share or delete
        // each other's files.
        m_folder = "textures_" + std::to_string(getpid());
        ASSERT_EQ(mkdir(m_folder.c_str(), 0755), 0);
        WriteFile(m_folder + "/a.png", MakePng(5, 3));
        WriteFile(m_folder + "/b.png", MakePng(16, 4));
        // Forty 'x' bytes are not a PNG, so decoding this file fails.
        WriteFile(m_folder + "/bad.png", std::vector<unsigned char>(40, 'x'));
        // TearDown removes exactly these files before rmdir, which fails if the folder is not
        // empty, so a test that writes another file adds its name here.
        m_files = {"a.png", "b.png", "bad.png"};

        m_manager = new CTextureManager();
        // Clearing here means setup's messages do not count in any test's log checks.
        m_log.Clear();  // what the test itself logs, from here on
    }

    void TearDown() override
    {
        m_log.Stop();
        // The manager is deleted before the object count is compared so that its textures are
        // already released; m_renderer is null only when SetUp stopped before creating it.
        delete m_manager;
        if (m_renderer != nullptr) {
            EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects) << "textures left behind";
        }
        delete m_renderer;
        DestroyWindow(m_window.GetHandle());
        FreeArchives();
        SetDeviceSleepFunction(nullptr);
        D3D8ResetTesting();
        for (const std::string& name : m_files) {
            remove((m_folder + "/" + name).c_str());
        }
        rmdir(m_folder.c_str());
    }

    // Builds the name with a backslash; the same file spelt with a slash is a different name to
    // the manager.
    std::string Name(const char* file) const { return m_folder + "\\" + file; }

    // Builds an archive holding one image under the base name and registers it.
    void RegisterArchiveWith(const std::string& baseName, int width, int height)
    {
        WriteFile(m_folder + "/" + baseName, MakePng(width, height));
        // The archive's bytes stay in the fixture's m_archive until TearDown calls FreeArchives.
        testsupport::PackAndRegister(m_folder + "/" + baseName, "1", m_archive);
    }

    CMainWindow m_window;
    CRenderer* m_renderer = nullptr;
    CTextureManager* m_manager = nullptr;
    int m_baseObjects = 0;
    std::string m_folder;
    std::vector<std::string> m_files;
    testsupport::LogCapture m_log;
    std::vector<uint8_t> m_archive;
};

TEST_F(TextureManagerTest, SameNameSharesOneDecodedSlotUntilTheLastRelease)
{
    ResourceHandle first, second;
    ASSERT_TRUE(m_manager->LoadTexture(first, Name("a.png")));
    // The CreateTexture count after the first load; the second load of the same name must not add
    // to it.
    uint32_t decodes = D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE);
    ASSERT_TRUE(m_manager->LoadTexture(second, Name("a.png")));
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE), decodes) << "a shared texture is decoded once";

    EXPECT_GT(first.index, 0);
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(m_manager->GetEntry(first.index)->refCount, 2);
    EXPECT_EQ(m_manager->GetEntry(first.index)->name, Name("a.png"));

    m_manager->ReleaseTexture(first);
    ASSERT_NE(m_manager->GetTexture(second), nullptr);
    EXPECT_EQ(m_manager->GetTextureWidth(second), 5);
    m_manager->ReleaseTexture(second);
    EXPECT_EQ(m_manager->GetEntry(first.index), nullptr);

    ResourceHandle next;
    ASSERT_TRUE(m_manager->LoadTexture(next, Name("b.png")));
    EXPECT_EQ(next.index, first.index) << "the freed slot number is reused";
    EXPECT_EQ(m_manager->GetTextureWidth(next), 16);
    EXPECT_EQ(m_manager->GetTextureHeight(next), 4);
    EXPECT_TRUE(m_log.Messages().empty());
}

TEST_F(TextureManagerTest, ALoadedNameIsSharedFromTheTableAndLookedUpAgainOnceFreed)
{
    // gone.png is listed for TearDown even though the test deletes it, because removing a file
    // that is already gone does nothing harmful.
    WriteFile(m_folder + "/gone.png", MakePng(4, 4));
    m_files.push_back("gone.png");
    ResourceHandle first, second, slotOnly, again;
    ASSERT_TRUE(m_manager->LoadTexture(first, Name("gone.png")));
    // The file goes: a name already loaded does not need it any more.
    remove((m_folder + "/gone.png").c_str());
    ASSERT_TRUE(m_manager->LoadTexture(second, Name("gone.png")));
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(m_manager->GetEntry(first.index)->refCount, 2);
    // Another texture taking the freed slot number is not found under the
    // old name.
    m_manager->ReleaseTexture(first);
    m_manager->ReleaseTexture(second);
    // a.png takes the freed slot number, so the next load of gone.png finds no entry under that
    // name, looks on disk and fails.
    ASSERT_TRUE(m_manager->LoadTexture(slotOnly, Name("a.png")));
    EXPECT_EQ(slotOnly.index, first.index);
    EXPECT_FALSE(m_manager->LoadTexture(again, Name("gone.png")));
    EXPECT_EQ(again.index, 0);
    EXPECT_EQ(m_log.Count("CTextureManager;  Could not locate texture: " + Name("gone.png") + "\n"), 1);
    m_manager->ReleaseTexture(slotOnly);
}

TEST_F(TextureManagerTest, NameFoundNowhereGivesSlotZeroThatNoReleaseFrees)
{
    struct Case {
        std::string name;
        bool folder;  // found on disk, but not as a file: the lookup says so first
    };
    // The cases are a name that does not exist, an empty name, and the folder itself with and
    // without a trailing backslash.
    const Case cases[] = {{"nowhere.png", false}, {"", false}, {m_folder, true}, {m_folder + "\\", true}};
    for (const Case& c : cases) {
        const std::string& name = c.name;
        SCOPED_TRACE(name);
        m_log.Clear();
        // The handle starts as (7, false) to show that a failure overwrites both fields: index 0
        // and valid true.
        ResourceHandle handle(7, false);
        EXPECT_FALSE(m_manager->LoadTexture(handle, name));
        EXPECT_EQ(handle.index, 0);
        EXPECT_TRUE(handle.valid);
        std::vector<std::string> expected;
        if (c.folder) expected.push_back("Not a regular file, not read: " + name + "\n");
        expected.push_back("CTextureManager;  Could not locate texture: " + name + "\n");
        EXPECT_EQ(m_log.Messages(), expected);
        // Slot 0 holds the built-in 8 by 8 texture; repeated releases of it never remove it.
        for (int i = 0; i < 5; ++i) {
            m_manager->ReleaseTexture(handle);
        }
        ASSERT_NE(m_manager->GetTexture(handle), nullptr);
        EXPECT_EQ(m_manager->GetTextureWidth(handle), 8);
        EXPECT_EQ(m_manager->GetTextureHeight(handle), 8);
    }
    ResourceHandle nullName;
    // The cast selects the const char pointer overload. A null name adds no slot, so only slot 0
    // exists and the count stays 1.
    EXPECT_FALSE(m_manager->LoadTexture(nullName, static_cast<const char*>(nullptr)));
    EXPECT_EQ(nullName.index, 0);
    EXPECT_EQ(m_manager->GetSlotCount(), 1);
}

TEST_F(TextureManagerTest, TwoSpellingsOfOnePathGetTwoSlots)
{
    ResourceHandle backslash, slash;
    // Names are compared as strings, not as paths, so the two spellings of one file load it twice.
    ASSERT_TRUE(m_manager->LoadTexture(backslash, m_folder + "\\a.png"));
    ASSERT_TRUE(m_manager->LoadTexture(slash, m_folder + "/a.png"));
    EXPECT_NE(backslash.index, slash.index);
    EXPECT_EQ(m_manager->GetEntry(backslash.index)->refCount, 1);
    EXPECT_EQ(m_manager->GetEntry(slash.index)->refCount, 1);
    m_manager->ReleaseTexture(backslash);
    m_manager->ReleaseTexture(slash);
}

TEST_F(TextureManagerTest, SizesAreZeroForHandlesThatNameNoTexture)
{
    ResourceHandle loaded, freed;
    ASSERT_TRUE(m_manager->LoadTexture(loaded, Name("a.png")));
    ASSERT_TRUE(m_manager->LoadTexture(freed, Name("b.png")));
    m_manager->ReleaseTexture(freed);
    // The cases are a negative index, a freed slot, the first index past the table and an index
    // far beyond it.
    const ResourceHandle cases[] = {ResourceHandle(-1, true), freed, ResourceHandle(m_manager->GetSlotCount(), true),
                                    ResourceHandle(1000, true)};
    for (const ResourceHandle& handle : cases) {
        SCOPED_TRACE(handle.index);
        EXPECT_EQ(m_manager->GetTextureWidth(handle), 0);
        EXPECT_EQ(m_manager->GetTextureHeight(handle), 0);
        EXPECT_EQ(m_manager->GetTexture(handle), nullptr);
        m_manager->ReleaseTexture(handle);  // harmless
    }
    EXPECT_EQ(m_manager->GetTextureWidth(loaded), 5);
    EXPECT_EQ(m_manager->GetTextureHeight(loaded), 3);
    m_manager->ReleaseTexture(loaded);
}

TEST_F(TextureManagerTest, UndecodableFileLeavesTheHandleOnSlotZeroNotOnTheFreedSlot)
{
    // Starts as (-1, false) so the assertions show that the failure writes slot 0 and valid true.
    ResourceHandle bad(-1, false);
    EXPECT_FALSE(m_manager->LoadTexture(bad, Name("bad.png")));
    EXPECT_EQ(bad.index, 0);
    EXPECT_TRUE(bad.valid);
    EXPECT_EQ(m_log.Count("Texture Manager failed to create texture: " + Name("bad.png") + "\n"), 1);
    // Slot 1 was taken for bad.png and freed again when creating the texture failed.
    EXPECT_EQ(m_manager->GetEntry(1), nullptr) << "the slot taken for the file is free again";

    // Another owner gets the freed slot; releasing the failed handle twice must
    // not take that owner's reference.
    ResourceHandle other;
    ASSERT_TRUE(m_manager->LoadTexture(other, Name("a.png")));
    EXPECT_EQ(other.index, 1);
    // Releasing bad only touches slot 0, so the reference that other holds on slot 1 stays at 1.
    m_manager->ReleaseTexture(bad);
    m_manager->ReleaseTexture(bad);
    ASSERT_NE(m_manager->GetEntry(other.index), nullptr);
    EXPECT_EQ(m_manager->GetEntry(other.index)->refCount, 1);
    m_manager->ReleaseTexture(other);
}

TEST_F(TextureManagerTest, ArchivedTextureKeepsTheNameAsAskedAndDecodesFromMemory)
{
    RegisterArchiveWith("packed.png", 12, 6);
    ResourceHandle handle;
    // The archive finds the image even though the folder and the letter case differ from
    // packed.png, and the entry keeps the name as it was asked.
    ASSERT_TRUE(m_manager->LoadTexture(handle, "Some\\Folder\\PACKED.png"));
    EXPECT_EQ(m_manager->GetEntry(handle.index)->name, "Some\\Folder\\PACKED.png");
    EXPECT_EQ(m_manager->GetTextureWidth(handle), 12);
    EXPECT_EQ(m_manager->GetTextureHeight(handle), 6);
    m_manager->ReleaseTexture(handle);
}

// A texture the card has no room for is a file that does not become a
// texture: slot 0 and the manager's line, from disk and from an archive
// alike; a release gives its room back, and the same name then loads.
TEST_F(TextureManagerTest, ATextureTheCardHasNoRoomForGivesSlotZeroAndItsLogLine)
{
    // At 4 bytes a texel, packed is 12 by 6 by 4 = 288 bytes, b is 256 and a is 60.
    RegisterArchiveWith("packed.png", 12, 6);  // 288 bytes
    ResourceHandle b;
    ASSERT_TRUE(m_manager->LoadTexture(b, Name("b.png")));  // 256 bytes
    const uint64_t used = D3D8TextureMemoryInUse(GetDevice());
    // The card gets 100 bytes beyond what is now in use: a's 60 fits and leaves 40, which is too
    // little for packed's 288.
    D3D8SetCardTextureMemory(used + 100);
    ResourceHandle a, packed, shared;
    ASSERT_TRUE(m_manager->LoadTexture(a, Name("a.png")));  // 60 bytes: fits
    EXPECT_FALSE(m_manager->LoadTexture(packed, "packed.png"));
    EXPECT_EQ(packed.index, 0);
    ASSERT_TRUE(m_manager->LoadTexture(shared, Name("b.png")));  // shared: no new texels
    EXPECT_EQ(shared.index, b.index);
    EXPECT_EQ(m_log.Count("Texture Manager failed to build archived texture: packed.png\n"), 1);
    // Only a's 60 bytes were added; the failed archive texture and the shared b left nothing
    // behind.
    EXPECT_EQ(D3D8TextureMemoryInUse(GetDevice()), used + 60);

    // Released, b's room takes the archived one.
    m_manager->ReleaseTexture(shared);
    m_manager->ReleaseTexture(b);
    // With both references to b gone, the free room is 100 - 60 + 256 = 296, so packed's 288 fits
    // and 8 bytes are left, too few for b's 256 below.
    ASSERT_TRUE(m_manager->LoadTexture(packed, "packed.png"));
    EXPECT_GT(packed.index, 0);
    EXPECT_EQ(m_manager->GetTextureWidth(packed), 12);
    EXPECT_FALSE(m_manager->LoadTexture(b, Name("b.png")));
    EXPECT_EQ(b.index, 0);
    // A file from disk that fails logs "failed to create texture", while an archived one logs
    // "failed to build archived texture".
    EXPECT_EQ(m_log.Count("Texture Manager failed to create texture: " + Name("b.png") + "\n"), 1);
    for (const ResourceHandle& handle : {a, packed})
        m_manager->ReleaseTexture(handle);
}

TEST_F(TextureManagerTest, RenderTargetsNeverTakeSlotZeroAndAFailureFreesTheSlot)
{
    ResourceHandle target;
    ASSERT_TRUE(m_manager->MakeRenderTarget(target, 64, 32));
    EXPECT_EQ(target.index, 1);
    EXPECT_NE(m_manager->GetTexture(ResourceHandle(0, true)), nullptr) << "slot 0 is the built-in texture";
    EXPECT_EQ(m_manager->GetEntry(target.index)->name, "");
    EXPECT_EQ(m_manager->GetTextureWidth(target), 64);
    EXPECT_EQ(m_manager->GetTextureHeight(target), 32);

    // The next CreateTexture call is scripted to fail with out of video memory.
    D3D8ScriptResults(D3D8_CALL_CREATE_TEXTURE, {D3DERR_OUTOFVIDEOMEMORY});
    ResourceHandle failed(5, false);
    EXPECT_FALSE(m_manager->MakeRenderTarget(failed, 64, 32));
    // A failed render target sets the index to -1, unlike a failed texture load, which sets 0.
    EXPECT_EQ(failed.index, -1);
    EXPECT_EQ(m_log.Count("Texture Manager failed to create render target\n"), 1);
    EXPECT_EQ(m_manager->GetEntry(2), nullptr) << "the failed target's slot is free";

    ResourceHandle texture;
    ASSERT_TRUE(m_manager->LoadTexture(texture, Name("a.png")));
    EXPECT_EQ(texture.index, 2);
    m_manager->ReleaseTexture(target);
    m_manager->ReleaseTexture(texture);
    // Once both releases are done, no default-pool object is left on the device.
    EXPECT_EQ(D3D8LiveDefaultPoolCount(), 0);
}

TEST_F(TextureManagerTest, AfterADeviceResetEverySlotHasItsTextureAgain)
{
    RegisterArchiveWith("packed.png", 12, 6);
    ResourceHandle a, b, packed, missing, target;
    ASSERT_TRUE(m_manager->LoadTexture(a, Name("a.png")));
    ASSERT_TRUE(m_manager->LoadTexture(b, Name("b.png")));
    ASSERT_TRUE(m_manager->LoadTexture(packed, "packed.png"));
    EXPECT_FALSE(m_manager->LoadTexture(missing, "nowhere.png"));
    ASSERT_TRUE(m_manager->MakeRenderTarget(target, 32, 16));
    // missing is on slot 0, so the built-in texture is checked after the reset along with the
    // others.
    const ResourceHandle all[] = {missing, a, b, packed, target};
    std::vector<std::pair<int, int>> sizes;
    for (const ResourceHandle& h : all) {
        sizes.emplace_back(m_manager->GetTextureWidth(h), m_manager->GetTextureHeight(h));
    }

    // The device is marked lost; the next BeginFrame detects it, resets the device and restores
    // the textures within that call.
    D3D8SimulateDeviceLoss(GetDevice(), 0);
    D3D8ClearCalls();
    EXPECT_EQ(m_renderer->BeginFrame(), D3DERR_DEVICENOTRESET);
    std::vector<D3D8Call> resets = D3D8GetCallsOfKind(D3D8_CALL_RESET);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].result, D3D_OK) << "every default-pool texture was released before the reset";
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE), 5u) << "each of the five textures was made again";

    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(m_manager->GetTexture(all[i]), nullptr);
        EXPECT_EQ(m_manager->GetTextureWidth(all[i]), sizes[i].first);
        EXPECT_EQ(m_manager->GetTextureHeight(all[i]), sizes[i].second);
    }
    EXPECT_EQ(m_renderer->GetRestoreCallback(), &CTextureManager::OnTexturesRestored);

    // Slot 0 shows the checkerboard again: top-left white, bottom-left black.
    std::vector<uint8_t> texels = D3D8GetTextureBytes(m_manager->GetTexture(missing));
    ASSERT_EQ(texels.size(), 8u * 8u * 4u);
    // Reads the 4 bytes of texel (x, y) as one little-endian DWORD at offset (y * 8 + x) * 4.
    auto texel = [&](int x, int y) {
        DWORD v = 0;
        memcpy(&v, &texels[static_cast<size_t>((y * 8 + x) * 4)], 4);
        return v;
    };
    // The squares alternate one texel at a time: (0,0) and (7,7) are white, while (1,0) and (0,7)
    // are black.
    EXPECT_EQ(texel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(1, 0), 0xFF000000u);
    EXPECT_EQ(texel(0, 7), 0xFF000000u);
    EXPECT_EQ(texel(7, 7), 0xFFFFFFFFu);

    for (const ResourceHandle& h : all) {
        m_manager->ReleaseTexture(h);
    }
}

TEST_F(TextureManagerTest, BuiltInImageIsA246ByteBitmapFile)
{
    const unsigned char* bmp = CTextureManager::EmergencyImage();
    // Reads a 32-bit little-endian value starting at byte at.
    auto word = [&](int at) { return bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) | (bmp[at + 3] << 24); };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // 246 bytes = a 54-byte header + 192 pixel bytes; an 8 by 8 image at 24 bits needs 24 bytes a
    // row, already a multiple of 4, so 8 rows come to 192 with no padding.
    EXPECT_EQ(word(2), 246);
    EXPECT_EQ(word(10), 54);
    EXPECT_EQ(word(14), 40);
    EXPECT_EQ(word(18), 8);
    EXPECT_EQ(word(22), 8);
    // One plane and 24 bits a pixel, followed by compression 0 and an image size of 192.
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
    EXPECT_EQ(word(30), 0);
    EXPECT_EQ(word(34), 192);
    EXPECT_EQ(word(38), 2834);
    EXPECT_EQ(word(42), 2834);
    EXPECT_EQ(bmp[54], 0x00) << "first pixel of the bottom row is black";
    // Each pixel is 3 bytes, so byte 57 is the first byte of the second pixel in the bottom row.
    EXPECT_EQ(bmp[57], 0xFF);
}

TEST_F(TextureManagerTest, DestructionReleasesEverySlotWhateverItsCount)
{
    ResourceHandle a, target;
    ASSERT_TRUE(m_manager->LoadTexture(a, Name("a.png")));
    // The second load on the same name raises the slot's count to 2, and the destructor must still
    // free it.
    ASSERT_TRUE(m_manager->LoadTexture(a, Name("a.png")));
    ASSERT_TRUE(m_manager->MakeRenderTarget(target, 8, 8));
    // The global points at the manager while it lives, and its destruction sets it back to null.
    EXPECT_EQ(TextureManagerInstance, m_manager);
    delete m_manager;
    m_manager = nullptr;
    EXPECT_EQ(TextureManagerInstance, nullptr);
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
    EXPECT_TRUE(m_renderer->GetTextureList().empty());

    // A reset with no manager left only runs the empty restore callback.
    D3D8SimulateDeviceLoss(GetDevice(), 0);
    m_renderer->BeginFrame();
    // No texture is created or leaked by that reset, so the object count stays where it was.
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

}  // namespace
