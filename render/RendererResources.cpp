// The renderer's device objects: buffers with their shadow copies, textures
// loaded by name, and their release and rebuild around a device reset.
// Records are listed by address in creation order; the renderer owns the
// shadow memory, the owners write it.
#include <algorithm>  // Required for: std::find
#include <cstring>    // Required for: memcpy
#include <string>     // Required for: std::string

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "platform/d3dx8/D3DX8.h"
#include "render/DeviceLayer.h"
#include "render/IndexBuffer.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"  // Required for: TextureEntry
#include "render/VertexBuffer.h"

namespace {

// Removes only the first match; when the item is not in the list, nothing happens.
template <typename T>
void Unlist(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Adds an address only once, so creating or loading the same record twice leaves a single entry.
template <typename T>
void List(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The pointer is set to null after the release, so a later call on the same field does nothing.
template <typename T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Clamps [first, last) to a buffer of `count` elements; last 0 means all.
// False when nothing is left to copy.
bool ClampRange(UINT count, UINT& first, UINT& last) {
    // For example, count 10 with first 2 and last 0 gives [2, 10). A first of 10 or more returns
    // false.
    if (last == 0 || last > count) last = count;
    return first < last;
}

}  // namespace

// --- Vertex buffers ---------------------------------------------------------

void CRenderer::NewVertexBuffer(CVertexBuffer* buffer) {
    // A failed creation leaves the buffer out of m_vertexBuffers, so reset recovery will not try
    // to rebuild it.
    if (!buffer) return;
    if (CreateDeviceVertexBuffer(buffer) != 0 || !buffer->m_buffer) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to Create Vertex Buffer!");
        ReleaseObject(buffer->m_buffer);
        // Without a shadow copy the record must not claim any vertices.
        buffer->m_vertexCount = 0;
        return;
    }
    // The trailing () zero-fills the shadow; its size in bytes is vertex count times stride, e.g.
    // 100 vertices of stride 32 gives 3200.
    buffer->m_shadow = new BYTE[static_cast<size_t>(buffer->m_vertexCount) * buffer->m_stride]();
    List(m_vertexBuffers, buffer);
}

void CRenderer::UploadVertices(CVertexBuffer* buffer, UINT first, UINT last) {
    // `first` and `last` are vertex indices; last 0 uploads through to the final vertex.
    if (!buffer || !ClampRange(buffer->m_vertexCount, first, last)) return;
    BYTE* locked = nullptr;
    // Lock is tried only when both the device buffer and its shadow exist; a missing one is logged
    // as a lock failure.
    if (buffer->m_buffer && buffer->m_shadow) locked = LockDeviceVertexBuffer(buffer, first, last);
    if (!locked) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to lock a vertex buffer for updating!");
        return;
    }
    // Offsets are in bytes: with stride 32, first 2 and last 5, the copy starts at byte 64 and
    // moves 96 bytes to the same offset in the locked memory.
    const size_t offset = static_cast<size_t>(first) * buffer->m_stride;
    std::memcpy(locked + offset, buffer->m_shadow + offset, static_cast<size_t>(last - first) * buffer->m_stride);
    UnlockDeviceVertexBuffer(buffer);
}

void CRenderer::DestroyVertexBuffer(CVertexBuffer* buffer) {
    if (!buffer) return;
    ReleaseObject(buffer->m_buffer);
    delete[] buffer->m_shadow;
    buffer->m_shadow = nullptr;
    Unlist(m_vertexBuffers, buffer);
}

// --- Index buffers ----------------------------------------------------------

void CRenderer::NewIndexBuffer(CIndexBuffer* buffer) {
    if (!buffer) return;
    // Unlike the vertex path, this failure is not logged; the record is reset to zero indices and
    // left unlisted.
    if (CreateDeviceIndexBuffer(buffer) != 0 || !buffer->m_buffer) {
        ReleaseObject(buffer->m_buffer);
        buffer->m_indexCount = 0;
        return;
    }
    buffer->m_shadow = new WORD[buffer->m_indexCount]();
    List(m_indexBuffers, buffer);
}

void CRenderer::UploadIndices(CIndexBuffer* buffer, UINT first, UINT last) {
    if (!buffer || !ClampRange(buffer->m_indexCount, first, last)) return;
    WORD* locked = nullptr;
    if (buffer->m_buffer && buffer->m_shadow) locked = LockDeviceIndexBuffer(buffer, first, last);
    if (!locked) {
        WriteLogEntry(LOG_ERROR, 2, "Failed to lock index buffer for updating!");
        return;
    }
    // Because both pointers are WORD*, `first` counts indices here, not bytes; only the length is
    // scaled by sizeof(WORD).
    std::memcpy(locked + first, buffer->m_shadow + first, static_cast<size_t>(last - first) * sizeof(WORD));
    UnlockDeviceIndexBuffer(buffer);
}

void CRenderer::DestroyIndexBuffer(CIndexBuffer* buffer) {
    if (!buffer) return;
    ReleaseObject(buffer->m_buffer);
    delete[] buffer->m_shadow;
    buffer->m_shadow = nullptr;
    Unlist(m_indexBuffers, buffer);
}

// --- Textures ---------------------------------------------------------------

HRESULT CRenderer::LoadTextureFile(TextureEntry* slot) {
    if (!slot) return D3DERR_INVALIDCALL;
    // Any texture the slot already holds is released first, so reloading a slot does not keep the
    // old one alive.
    ReleaseObject(slot->texture);

    ArchiveFile file;
    // The archive handle is closed on this failure path as well.
    if (!OpenArchiveFile(file, slot->name.c_str())) {
        CloseArchiveFile(file);
        WriteLogEntry(LOG_ERROR, 2, "Failed to load texture: %s\n", slot->name.c_str());
        return E_FAIL;
    }

    HRESULT result;
    // With a file handle, D3DX loads by path from a string copied before the handle is closed;
    // without one, the bytes come from the archive's memory.
    if (file.file) {
        // Load from the path the lookup opened, which is the slot's resolved name.
        const std::string path = file.path;
        CloseArchiveFile(file);
        result = D3DXCreateTextureFromFileA(GetDevice(), path.c_str(), &slot->texture);
        if (result != 0) WriteLogEntry(LOG_ERROR, 2, "Failed to load texture from file: %s\n", slot->name.c_str());
    } else {
        // The handle is closed only after creation, because D3DX reads from file.data during this
        // call.
        result = D3DXCreateTextureFromFileInMemory(GetDevice(), file.data, static_cast<UINT>(file.size), &slot->texture);
        CloseArchiveFile(file);
    }
    // On failure the slot is left null, so later release code finds nothing to release.
    if (result != 0) slot->texture = nullptr;
    return result;
}

// Only a successful load adds the slot to m_textures, which is what makes reset recovery reload it
// by name.
HRESULT CRenderer::LoadTexture(TextureEntry* slot) {
    const HRESULT result = LoadTextureFile(slot);
    if (result != 0) return result;
    List(m_textures, slot);
    return 0;
}

HRESULT CRenderer::CreateTextureFromMemory(const void* bytes, UINT byteCount, TextureEntry* slot) {
    if (!slot) return D3DERR_INVALIDCALL;
    // Slots listed through this path are reloaded by LoadTextureFile from their name after a
    // reset, not from these bytes.
    ReleaseObject(slot->texture);
    const HRESULT result = D3DXCreateTextureFromFileInMemory(GetDevice(), bytes, byteCount, &slot->texture);
    if (result != 0) {
        slot->texture = nullptr;
        WriteLogEntry(LOG_ERROR, 2, "Failed to create texture from file in memory!\n");
        return result;
    }
    List(m_textures, slot);
    return 0;
}

HRESULT CRenderer::CreateTexture(UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture8** out) {
    // Any record kept for this same pointer variable is dropped first, so creating again through
    // it does not add a second record.
    if (!out) return D3DERR_INVALIDCALL;
    ForgetRenderTarget(out);
    const HRESULT result = D3DXCreateTexture(GetDevice(), width, height, mipLevels, usage, format, pool, out);
    // Only default-pool textures are recorded; the record stores the address of the caller's
    // pointer so that recovery can write the new texture through it.
    if (result == 0 && pool == D3DPOOL_DEFAULT)
        m_renderTargets.push_back({out, width, height, mipLevels, usage, format, pool});
    return result;
}

// Records are matched by the address of the pointer variable, not by the texture it holds.
void CRenderer::ForgetRenderTarget(IDirect3DTexture8** texture) {
    for (auto it = m_renderTargets.begin(); it != m_renderTargets.end(); ++it) {
        if (it->texture == texture) {
            m_renderTargets.erase(it);
            return;
        }
    }
}

void CRenderer::ReleaseTexture(TextureEntry* slot) {
    if (!slot) return;
    ReleaseObject(slot->texture);
    Unlist(m_textures, slot);
    // The slot's own texture field may have been given to CreateTexture, so its render-target
    // record is dropped as well.
    ForgetRenderTarget(&slot->texture);
}

// --- Reset recovery ---------------------------------------------------------

namespace {

// Drops every binding on the device, so that the device holds no reference
// to a default-pool object across a reset.
void UnbindAll(IDirect3DDevice8* device) {
    if (!device) return;
    // Every stage up to RENDER_TEXTURE_STAGES is cleared, together with stream 0 and the index
    // binding.
    for (DWORD stage = 0; stage < static_cast<DWORD>(RENDER_TEXTURE_STAGES); ++stage) device->SetTexture(stage, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
}

}  // namespace

void CRenderer::ReleaseDeviceResources() {
    UnbindAll(GetDevice());
    ClearBindings();
    // Device objects are released while the records stay listed, with shadows and names kept for
    // RestoreDeviceResources.
    for (CVertexBuffer* buffer : m_vertexBuffers) ReleaseObject(buffer->m_buffer);
    for (CIndexBuffer* buffer : m_indexBuffers) ReleaseObject(buffer->m_buffer);
    for (TextureEntry* slot : m_textures) ReleaseObject(slot->texture);
    // Default-pool textures must be gone before the device can be reset.
    for (RenderTargetRecord& target : m_renderTargets) ReleaseObject(*target.texture);
}

void CRenderer::RestoreDeviceResources() {
    // Releasing first means every device object is rebuilt from scratch, even when
    // OnDeviceBeforeReset did not run.
    ReleaseDeviceResources();
    for (CVertexBuffer* buffer : m_vertexBuffers) {
        // Arguments 0 and 0 upload the whole shadow, because ClampRange turns last 0 into the
        // vertex count.
        CreateDeviceVertexBuffer(buffer);
        UploadVertices(buffer, 0, 0);
    }
    for (CIndexBuffer* buffer : m_indexBuffers) {
        CreateDeviceIndexBuffer(buffer);
        UploadIndices(buffer, 0, 0);
    }
    // LoadTextureFile does not add to m_textures, so reloading never duplicates entries in the
    // list being walked.
    for (TextureEntry* slot : m_textures) LoadTextureFile(slot);
    // Each target is rebuilt with its recorded size, format and pool, and written through the
    // stored pointer address.
    for (RenderTargetRecord& target : m_renderTargets) {
        D3DXCreateTexture(GetDevice(), target.width, target.height, target.mipLevels, target.usage, target.format,
                          target.pool, target.texture);
    }
    // The callback runs after every buffer and texture has been recreated, so it can use them.
    if (m_restoreCallback) m_restoreCallback(this);
    SetProjection(m_fieldOfView, 0.0f, m_nearPlane, m_farPlane);
    // A reset puts the device's states back to its own defaults; send the
    // current level so the cache tells the truth again.
    ApplyStateBlock(m_levels[m_currentLevel]);
}

// Unlike ReleaseDeviceResources, this frees the shadows and zeroes the counts too; the records
// themselves belong to their owners and are not deleted.
void CRenderer::DestroyAllResources() {
    UnbindAll(GetDevice());
    ClearBindings();
    for (CVertexBuffer* buffer : m_vertexBuffers) {
        ReleaseObject(buffer->m_buffer);
        delete[] buffer->m_shadow;
        buffer->m_shadow = nullptr;
        buffer->m_shadowEnd = nullptr;
        buffer->m_walk = nullptr;
        buffer->m_vertexCount = 0;
    }
    for (CIndexBuffer* buffer : m_indexBuffers) {
        ReleaseObject(buffer->m_buffer);
        delete[] buffer->m_shadow;
        buffer->m_shadow = nullptr;
        buffer->m_indexCount = 0;
    }
    for (TextureEntry* slot : m_textures) ReleaseObject(slot->texture);
    for (RenderTargetRecord& target : m_renderTargets) ReleaseObject(*target.texture);
    // The lists are cleared only after the loops above have used them to reach every object.
    m_vertexBuffers.clear();
    m_indexBuffers.clear();
    m_textures.clear();
    m_renderTargets.clear();
}

void CRenderer::OnDeviceBeforeReset() {
    // Does nothing when no renderer instance exists.
    if (RendererInstance) RendererInstance->ReleaseDeviceResources();
}

void CRenderer::OnDeviceAfterReset() {
    if (RendererInstance) RendererInstance->RestoreDeviceResources();
}
