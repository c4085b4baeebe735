// The texture manager: the one owner of every texture. Textures are asked for
// by file name and shared by the name under which the file lookup found them
// (compared exactly), with a reference count. A name found nowhere gives slot 0,
// the built-in 8 x 8 checkerboard, so drawing never meets a missing texture;
// slot 0 is never freed by a release. Loaded textures are listed with the
// renderer, which reloads them by name after a device reset and also makes
// render targets again at their size and format.
#pragma once
#include <string>  // Required for: std::string
#include <unordered_map>  // Required for: the names already asked for
#include <vector>  // Required for: std::vector

#include "engine/ResourceHandle.h"

struct IDirect3DTexture8;
class CRenderer;

// One texture slot.
struct TextureEntry {
    std::string name;                      // resolved file name; empty for the built-in texture and render targets
    IDirect3DTexture8* texture = nullptr;  // none until loaded
    int refCount = 0;                      // 1 or more for a used slot; slot 0 starts at 0 and only goes down
};

class CTextureManager {
public:
    // Registers itself as the one manager when none is registered.
    CTextureManager();
    // Releases every slot whatever its count, then the built-in texture.
    virtual ~CTextureManager();

    // True when the texture is now available in the handle's slot (new or
    // shared). False when the name is found nowhere (handle = slot 0) or when
    // the file was found but could not become a texture (handle = slot 0 too).
    bool LoadTexture(ResourceHandle& handle, const char* fileName);
    bool LoadTexture(ResourceHandle& handle, const std::string& fileName);

    // Drops one reference; the last one frees the slot. Invalid handles,
    // indices outside the table, free slots and slot 0 are never freed.
    void ReleaseTexture(const ResourceHandle& handle);

    // A new slot with a render-target texture (R8G8B8, default pool). False
    // with handle index -1 when the target cannot be made.
    bool MakeRenderTarget(ResourceHandle& handle, int width, int height);

    // Size of mip level 0 of the slot's texture; 0 for a negative index, an
    // index past the table, a free slot or a slot without a texture.
    int GetTextureWidth(const ResourceHandle& handle) const;
    int GetTextureHeight(const ResourceHandle& handle) const;

    // The Direct3D texture of the handle's slot; null for an index that names
    // no slot, a free slot or a slot without a texture.
    IDirect3DTexture8* GetTexture(const ResourceHandle& handle) const;

    // The slot's record, or null for an index that names no used slot.
    const TextureEntry* GetEntry(int index) const;

    // Number of slots in the table, free ones included.
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }

    // (Re)makes the built-in texture in slot 0 (reserving slot 0 when the table
    // is empty) and sets the renderer's restore callback.
    void CreateEmergencyTexture();

    // Restore callback given to the renderer: rebuilds the built-in texture of
    // the one manager (nothing when there is none).
    static void OnTexturesRestored(CRenderer* renderer);

    // The 246-byte bitmap file of the built-in checkerboard.
    static const unsigned char* EmergencyImage();
    static const int EMERGENCY_IMAGE_SIZE = 246;

private:
    bool LoadSlot(int slot);
    int FindFreeSlot() const;
    int AllocateSlot();
    int FindSlot(const std::string& name) const;
    void FreeSlot(int slot);

    std::vector<TextureEntry*> m_slots;  // null marks a free slot
    TextureEntry m_builtIn;              // becomes slot 0
    // Names as asked for, with the slot they were found in, so that a
    // texture already loaded is shared without opening its file again.
    std::unordered_map<std::string, int> m_requested;
};

// The one texture manager, set by its constructor and cleared by its destructor.
extern CTextureManager* TextureManagerInstance;
