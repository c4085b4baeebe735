// A module's material manager: the materials its meshes registered, shared by
// name (exact compare), each holding its textures, state block and flags for
// the manager's lifetime. The module holds the manager in an owning
// ResourceHandle (`object`, live while `valid`); material handles are slot
// indices into the manager's table. Nothing applies a material to the device.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

#include "engine/ResourceHandle.h"
#include "render/Material.h"
#include "render/StateBlock.h"

struct MaterialEntry {
    std::string name;
    ResourceHandle textures[MATERIAL_TEXTURE_COUNT];  // texture-manager slots; invalid for an empty name
    StateBlock states;
    uint32_t flags = 0;
    int refCount = 0;  // 1 when created, +1 per later AddMaterial of the name
};

class CMaterialManager {
public:
    CMaterialManager() = default;
    // Releases the textures of every entry and frees every entry.
    virtual ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    // Registers the description under its name, or shares the first entry of
    // that name. False, with `material` untouched, when the manager handle is
    // not live; otherwise true with a valid material handle.
    static bool AddMaterial(const ResourceHandle& manager, ResourceHandle& material, const MaterialDesc& desc);

    // The vertex format a mesh of the material uses: 0 when the manager handle
    // is not live, 0x42 (position, diffuse) for a handle that names no entry.
    static unsigned GetVertexFormat(const ResourceHandle& manager, const ResourceHandle& material);

    // The manager of a live handle, else null.
    static CMaterialManager* FromHandle(const ResourceHandle& manager);

    // The entry of a slot, or null for an index that names no entry.
    const MaterialEntry* GetEntry(int index) const;
    int GetSlotCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<MaterialEntry*> m_entries;  // null marks an empty slot
};

// Creates an empty manager into the handle. False when the handle is already
// live (nothing changed).
bool CreateMaterialManager(ResourceHandle& manager);

// Deletes the manager of a live handle and clears the handle. False when the
// handle is not live.
bool DestroyMaterialManager(ResourceHandle& manager);
