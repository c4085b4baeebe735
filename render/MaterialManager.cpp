/*
 * Keeps a table of shared materials per manager, reached by the static functions through the
 * module's owning ResourceHandle. AddMaterial either counts another user of an entry with the same
 * name or builds a new entry, loading its textures through the texture manager. GetVertexFormat
 * derives a mesh's vertex layout from which texture slots loaded and from the vertex-colour flag.
 */
#include "render/MaterialManager.h"

#include "platform/d3d8/D3D8.h"
#include "render/TextureManager.h"

CMaterialManager::~CMaterialManager()
{
    for (MaterialEntry* entry : m_entries) {
        if (entry == nullptr) {
            continue;
        }
        // Textures are given back only while a texture manager exists; the entries are freed
        // either way.
        if (TextureManagerInstance != nullptr) {
            for (const ResourceHandle& texture : entry->textures) {
                TextureManagerInstance->ReleaseTexture(texture);
            }
        }
        delete entry;
    }
    m_entries.clear();
}

CMaterialManager* CMaterialManager::FromHandle(const ResourceHandle& manager)
{
    return manager.valid ? static_cast<CMaterialManager*>(manager.object) : nullptr;
}

const MaterialEntry* CMaterialManager::GetEntry(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return nullptr;
    }
    return m_entries[index];
}

bool CMaterialManager::AddMaterial(const ResourceHandle& manager, ResourceHandle& material, const MaterialDesc& desc)
{
    CMaterialManager* self = FromHandle(manager);
    if (self == nullptr) {
        return false;
    }
    std::vector<MaterialEntry*>& entries = self->m_entries;
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        // The first entry with the same name wins, and the new description's states, flags and
        // textures are ignored; an empty name matches another empty name.
        if (entries[slot] != nullptr && entries[slot]->name == desc.name) {
            entries[slot]->refCount += 1;
            material = ResourceHandle(static_cast<int>(slot), true);
            return true;
        }
    }

    MaterialEntry* entry = new MaterialEntry();
    entry->name = desc.name;
    entry->states = desc.states;
    entry->flags = desc.flags;
    entry->refCount = 1;
    for (int i = 0; i < MATERIAL_TEXTURE_COUNT; ++i) {
        // A name found nowhere still gives a valid handle (the built-in texture).
        if (!desc.textureNames[i].empty() && TextureManagerInstance != nullptr) {
            TextureManagerInstance->LoadTexture(entry->textures[i], desc.textureNames[i]);
        }
    }

    // Takes the first null slot so existing handles keep their indices: with slots [A, null, B]
    // the new entry goes to slot 1.
    size_t slot = 0;
    while (slot < entries.size() && entries[slot] != nullptr) {
        ++slot;
    }
    if (slot == entries.size()) {
        entries.push_back(entry);
    } else {
        entries[slot] = entry;
    }
    material = ResourceHandle(static_cast<int>(slot), true);
    return true;
}

unsigned CMaterialManager::GetVertexFormat(const ResourceHandle& manager, const ResourceHandle& material)
{
    const CMaterialManager* self = FromHandle(manager);
    if (self == nullptr) {
        return 0;
    }
    const MaterialEntry* entry = material.valid ? self->GetEntry(material.index) : nullptr;
    if (entry == nullptr) {
        return D3DFVF_XYZ | D3DFVF_DIFFUSE;
    }

    // Alpha blending does not change the layout: every lit mesh keeps its
    // normals.
    unsigned fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    // The texture-coordinate count follows the highest valid slot among the first three, not how
    // many are valid: slots 0 and 2 valid give three sets, and slot 3 is never looked at.
    if (entry->textures[2].valid) {
        fvf |= D3DFVF_TEX3;
    } else if (entry->textures[1].valid) {
        fvf |= D3DFVF_TEX2;
    } else if (entry->textures[0].valid) {
        fvf |= D3DFVF_TEX1;
    }
    if (entry->flags & MATERIAL_VERTEX_COLOUR) {
        fvf |= D3DFVF_DIFFUSE;
    }
    return fvf;
}

bool CreateMaterialManager(ResourceHandle& manager)
{
    // Refusing a live handle keeps the manager it already holds from being lost.
    if (manager.valid) {
        return false;
    }
    manager.object = new CMaterialManager();
    manager.valid = true;
    return true;
}

bool DestroyMaterialManager(ResourceHandle& manager)
{
    if (!manager.valid) {
        return false;
    }
    delete static_cast<CMaterialManager*>(manager.object);
    manager.object = nullptr;
    manager.valid = false;
    return true;
}
