/*
 * Keeps a table of reference-counted texture slots, with slot 0 reserved for a built-in
 * checkerboard made from a bitmap built in memory. LoadTexture resolves a name through the archive
 * lookup and reuses a slot by the name asked for or by the resolved name. Otherwise it allocates a
 * slot and has LoadSlot create the texture, from disk or from archive data, through the renderer.
 * ReleaseTexture counts references down, and FreeSlot frees the entry, its texture and every
 * remembered name that points at it. The built-in texture must be in slot 0 before any other slot
 * is allocated, so LoadTexture and MakeRenderTarget both create it first.
 */
#include "render/TextureManager.h"

#include <climits>    // Required for: INT_MIN

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "platform/d3d8/D3D8.h"
#include "render/Renderer.h"

CTextureManager* TextureManagerInstance = nullptr;

namespace {

// Writes the low `bytes` bytes of value, least significant first, which is how the bitmap format
// stores its numbers; for example 246 with 4 bytes gives F6 00 00 00.
void PutLittleEndian(unsigned char* at, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    }
}

// A complete bitmap file: 54-byte header, 8 x 8 pixels at 24 bits, rows from
// the bottom up, single black and white pixels with the first of the bottom
// row black.
struct EmergencyBitmap {
    // 246 bytes: 54 of headers and 192 of pixels, which are 8 rows of 8 pixels at 3 bytes each. A
    // row of 24 bytes is already a multiple of 4, so rows need no padding.
    unsigned char bytes[CTextureManager::EMERGENCY_IMAGE_SIZE] = {};

    EmergencyBitmap()
    {
        bytes[0] = 'B';
        bytes[1] = 'M';
        PutLittleEndian(bytes + 2, CTextureManager::EMERGENCY_IMAGE_SIZE, 4);
        PutLittleEndian(bytes + 10, 54, 4);   // offset of the pixels
        PutLittleEndian(bytes + 14, 40, 4);   // info header size
        PutLittleEndian(bytes + 18, 8, 4);    // width
        PutLittleEndian(bytes + 22, 8, 4);    // height (positive: bottom-up)
        PutLittleEndian(bytes + 26, 1, 2);    // planes
        PutLittleEndian(bytes + 28, 24, 2);   // bits a pixel
        PutLittleEndian(bytes + 34, 192, 4);  // pixel bytes
        PutLittleEndian(bytes + 38, 2834, 4); // pixels a metre, x
        PutLittleEndian(bytes + 42, 2834, 4); // pixels a metre, y
        for (int row = 0; row < 8; ++row) {
            for (int x = 0; x < 8; ++x) {
                // Row 0 is the bottom row, so pixel (0, 0) is black and its neighbours alternate.
                // All three colour bytes get the same shade.
                unsigned char shade = (row + x) % 2 == 0 ? 0x00 : 0xFF;
                unsigned char* pixel = bytes + 54 + row * 24 + x * 3;
                pixel[0] = pixel[1] = pixel[2] = shade;
            }
        }
    }
};

}  // namespace

const unsigned char* CTextureManager::EmergencyImage()
{
    // Built once on first use and kept for the program's life, so the returned pointer stays
    // valid.
    static const EmergencyBitmap image;
    return image.bytes;
}

CTextureManager::CTextureManager()
{
    // A second manager constructed while one is registered does not replace it.
    if (TextureManagerInstance == nullptr) {
        TextureManagerInstance = this;
    }
}

CTextureManager::~CTextureManager()
{
    // Starts at 1 because slot 0 points at the m_builtIn member, which must not be deleted; the
    // built-in texture is released separately below.
    for (size_t i = 1; i < m_slots.size(); ++i) {
        if (m_slots[i] != nullptr) {
            FreeSlot(static_cast<int>(i));
        }
    }
    if (RendererInstance != nullptr) {
        RendererInstance->ReleaseTexture(&m_builtIn);
    } else if (m_builtIn.texture != nullptr) {
        m_builtIn.texture->Release();
        m_builtIn.texture = nullptr;
    }
    if (TextureManagerInstance == this) {
        TextureManagerInstance = nullptr;
    }
    m_slots.clear();
}

void CTextureManager::CreateEmergencyTexture()
{
    CRenderer* renderer = RendererInstance;
    if (renderer != nullptr) {
        // Registered on every call so the renderer's restore callback is in place. Any earlier
        // built-in texture goes to the renderer's ReleaseTexture before a new one is made.
        renderer->SetRestoreCallback(OnTexturesRestored);
        renderer->ReleaseTexture(&m_builtIn);
    }
    if (m_slots.empty()) {
        // Only on an empty table, so m_builtIn becomes slot 0; on a rebuild the slot already
        // exists.
        m_slots.push_back(&m_builtIn);
    }
    HRESULT result = E_FAIL;
    if (renderer != nullptr) {
        result = renderer->CreateTextureFromMemory(EmergencyImage(), EMERGENCY_IMAGE_SIZE, &m_builtIn);
    }
    // On failure the built-in texture stays null, and the next LoadTexture or MakeRenderTarget
    // tries again.
    if (result != D3D_OK) {
        WriteLogEntry(LOG_ERROR, 2, "Texture Manager failed to create emergency alternative: %s\n",
                      m_builtIn.name.c_str());
    }
}

bool CTextureManager::LoadTexture(ResourceHandle& handle, const std::string& fileName)
{
    return LoadTexture(handle, fileName.c_str());
}

bool CTextureManager::LoadTexture(ResourceHandle& handle, const char* fileName)
{
    if (m_builtIn.texture == nullptr) {
        CreateEmergencyTexture();
    }
    const char* requested = fileName != nullptr ? fileName : "";
    // A name asked for before shares its slot without a lookup; most
    // textures are asked for many times while a level loads.
    const auto known = m_requested.find(requested);
    // The cached slot must still be in use, and slot 0 is never taken from the cache; FreeSlot
    // erases the names of freed slots. Example: "x" loads into slot 3 with count 1 and is cached.
    // A second request for "x" raises the count to 2 here, and two releases bring it to 1 and then
    // free slot 3, dropping "x" from the cache.
    if (known != m_requested.end() && known->second > 0 && known->second < GetSlotCount() &&
        m_slots[static_cast<size_t>(known->second)] != nullptr) {
        ++m_slots[static_cast<size_t>(known->second)]->refCount;
        handle = ResourceHandle(known->second, true);
        return true;
    }
    ArchiveFile file;
    // The lookup finds neither the empty name nor a directory.
    if (!OpenArchiveFile(file, requested)) {
        // The file is closed even when opening failed. The handle names slot 0 without raising its
        // count.
        CloseArchiveFile(file);
        handle = ResourceHandle(0, true);
        WriteLogEntry(LOG_ERROR, 2, "CTextureManager;  Could not locate texture: %s\n", requested);
        return false;
    }
    std::string resolved = file.path;
    CloseArchiveFile(file);

    // A different name that resolves to the same file shares that file's slot. Slot 0 is never
    // matched, so the built-in entry is never handed out this way.
    int shared = FindSlot(resolved);
    if (shared > 0) {
        ++m_slots[static_cast<size_t>(shared)]->refCount;
        handle = ResourceHandle(shared, true);
        m_requested[requested] = shared;
        return true;
    }

    // AllocateSlot sets the count to 1, which is the reference this call returns.
    int slot = AllocateSlot();
    m_slots[static_cast<size_t>(slot)]->name = resolved;
    if (!LoadSlot(slot)) {
        FreeSlot(slot);
        // Slot 0, as for a missing file: the caller's handle must not keep the
        // number just freed, or a later release would take another owner's
        // reference once the slot is reused.
        handle = ResourceHandle(0, true);
        return false;
    }
    handle = ResourceHandle(slot, true);
    m_requested[requested] = slot;
    return true;
}

bool CTextureManager::LoadSlot(int slot)
{
    if (slot < 0 || slot >= GetSlotCount() || m_slots[static_cast<size_t>(slot)] == nullptr) {
        return false;
    }
    TextureEntry* entry = m_slots[static_cast<size_t>(slot)];
    // A slot that already has a texture is left as it is.
    if (entry->texture != nullptr) {
        return true;
    }
    CRenderer* renderer = RendererInstance;
    ArchiveFile file;
    OpenArchiveFile(file, entry->name.c_str());
    HRESULT result = E_FAIL;
    bool fromDisk = false;
    if (file.file == nullptr && file.data == nullptr) {
        CloseArchiveFile(file);
        return false;
    }
    // A file on disk is closed before the renderer loads the entry. Archive data is passed while
    // the file is still open, and the file is closed only afterwards.
    if (file.file != nullptr) {
        CloseArchiveFile(file);
        fromDisk = true;
        if (renderer != nullptr) {
            result = renderer->LoadTexture(entry);
        }
    } else {
        if (renderer != nullptr) {
            result = renderer->CreateTextureFromMemory(file.data, static_cast<UINT>(file.size), entry);
        }
        CloseArchiveFile(file);
    }
    if (result == D3D_OK) {
        return true;
    }
    // The message tells which of the two paths failed.
    if (fromDisk) {
        WriteLogEntry(LOG_ERROR, 2, "Texture Manager failed to create texture: %s\n", entry->name.c_str());
    } else {
        WriteLogEntry(LOG_ERROR, 2, "Texture Manager failed to build archived texture: %s\n", entry->name.c_str());
    }
    return false;
}

int CTextureManager::FindSlot(const std::string& name) const
{
    // Linear search, first match wins; -1 when no used slot has the name.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] != nullptr && m_slots[i]->name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTextureManager::FindFreeSlot() const
{
    // Reuses the lowest freed index before growing the table. Slot 0 is never free once the
    // built-in entry is in it.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] == nullptr) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTextureManager::AllocateSlot()
{
    TextureEntry* entry = new TextureEntry();
    // The new entry starts with one reference, owned by the caller of LoadTexture or
    // MakeRenderTarget.
    entry->refCount = 1;
    int slot = FindFreeSlot();
    if (slot >= 0) {
        m_slots[static_cast<size_t>(slot)] = entry;
        return slot;
    }
    m_slots.push_back(entry);
    return GetSlotCount() - 1;
}

void CTextureManager::FreeSlot(int slot)
{
    TextureEntry* entry = m_slots[static_cast<size_t>(slot)];
    if (RendererInstance != nullptr) {
        RendererInstance->ReleaseTexture(entry);
    } else if (entry->texture != nullptr) {
        entry->texture->Release();
    }
    delete entry;
    m_slots[static_cast<size_t>(slot)] = nullptr;
    // Several requested names can point at one slot, so every name mapped to it is erased, not
    // just one.
    for (auto it = m_requested.begin(); it != m_requested.end();) {
        if (it->second == slot)
            it = m_requested.erase(it);
        else
            ++it;
    }
}

void CTextureManager::ReleaseTexture(const ResourceHandle& handle)
{
    if (!handle.valid || handle.index < 0 || handle.index >= GetSlotCount() ||
        m_slots[static_cast<size_t>(handle.index)] == nullptr) {
        return;
    }
    TextureEntry* entry = m_slots[static_cast<size_t>(handle.index)];
    // Checked after the range tests, so a valid slot-0 handle counts down instead of freeing
    // m_builtIn.
    if (handle.index == 0) {
        // The built-in texture only counts down; it is never freed.
        if (entry->refCount > INT_MIN) {
            --entry->refCount;
        }
        return;
    }
    // Any count other than 1 just drops by one; only the last reference frees the slot.
    if (entry->refCount != 1) {
        --entry->refCount;
        return;
    }
    FreeSlot(handle.index);
}

bool CTextureManager::MakeRenderTarget(ResourceHandle& handle, int width, int height)
{
    // Set first so that every failure path returns index -1.
    handle = ResourceHandle(-1, true);
    // Keeps slot 0 for the built-in texture when the target comes first.
    if (m_builtIn.texture == nullptr) {
        CreateEmergencyTexture();
    }
    int slot = AllocateSlot();
    TextureEntry* entry = m_slots[static_cast<size_t>(slot)];
    HRESULT result = E_FAIL;
    // A negative size never reaches the renderer and ends in failure.
    if (RendererInstance != nullptr && width >= 0 && height >= 0) {
        result = RendererInstance->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 0,
                                                 D3DUSAGE_RENDERTARGET, D3DFMT_R8G8B8, D3DPOOL_DEFAULT,
                                                 &entry->texture);
    }
    if (result != D3D_OK) {
        WriteLogEntry(LOG_ERROR, 2, "Texture Manager failed to create render target\n");
        // The slot would otherwise stay taken with a count nobody can release.
        FreeSlot(slot);
        return false;
    }
    handle = ResourceHandle(slot, true);
    return true;
}

const TextureEntry* CTextureManager::GetEntry(int index) const
{
    if (index < 0 || index >= GetSlotCount()) {
        return nullptr;
    }
    return m_slots[static_cast<size_t>(index)];
}

IDirect3DTexture8* CTextureManager::GetTexture(const ResourceHandle& handle) const
{
    // Only the index is used; handle.valid is not consulted.
    const TextureEntry* entry = GetEntry(handle.index);
    return entry != nullptr ? entry->texture : nullptr;
}

int CTextureManager::GetTextureWidth(const ResourceHandle& handle) const
{
    IDirect3DTexture8* texture = GetTexture(handle);
    D3DSURFACE_DESC desc = {};
    // Mip level 0 is the full-size image; a failed query gives 0, the same as a missing texture.
    if (texture == nullptr || texture->GetLevelDesc(0, &desc) != D3D_OK) {
        return 0;
    }
    return static_cast<int>(desc.Width);
}

int CTextureManager::GetTextureHeight(const ResourceHandle& handle) const
{
    IDirect3DTexture8* texture = GetTexture(handle);
    D3DSURFACE_DESC desc = {};
    if (texture == nullptr || texture->GetLevelDesc(0, &desc) != D3D_OK) {
        return 0;
    }
    return static_cast<int>(desc.Height);
}

void CTextureManager::OnTexturesRestored(CRenderer* /*renderer*/)
{
    // A static callback has no object, so it works through the registered manager.
    if (TextureManagerInstance != nullptr) {
        TextureManagerInstance->CreateEmergencyTexture();
    }
}
