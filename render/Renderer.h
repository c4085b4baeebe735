// The one renderer, reached through RendererInstance. It frames every
// picture, keeps the render-state stack (which is also the cache of what the
// device holds: a state reaches the device only when its value changes),
// the viewport stack for clipped drawing, the transform shadow with the
// projection, and the records of the stream, indices, vertex format and
// textures last bound. Drawing code compares against those records, binds on
// the device only on a change, and stores the new value; they are cleared at
// every frame start and around a device reset.
//
// Every vertex buffer, index buffer and loaded texture is created through
// the renderer and listed with it, so that a device reset can release and
// rebuild them without their owners noticing.
#pragma once
#include <vector>  // Required for: restore lists, viewport stack

#include "platform/d3d8/D3D8.h"
#include "render/StateBlock.h"

class CMainWindow;
class CVertexBuffer;
class CIndexBuffer;
class TiXmlElement;
struct TextureEntry;
class CRenderer;

// Levels 0-63 form the state stack; level 64 holds the defaults.
const int RENDER_STATE_LEVELS = 65;
const int RENDER_STATE_STACK_TOP = 63;
const int RENDER_DEFAULT_LEVEL = 64;
const int RENDER_TEXTURE_STAGES = 8;
const int RENDER_TRANSFORM_COUNT = 512;

// Called at the end of every restore after a device reset (the texture
// manager rebuilds its built-in texture in it).
typedef void (*RendererRestoreCallback)(CRenderer* renderer);

class CRenderer {
public:
    // Registers the reset callbacks with the device layer and becomes
    // RendererInstance when none is set.
    CRenderer();
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Creates the device for the window. False, without touching any
    // device, when the device layer could not make one (it has shown its
    // fatal notice already).
    bool Init(CMainWindow* window);

    // Frames. BeginFrame returns 0 when a frame has begun; any other result
    // means no frame (nothing else changed).
    HRESULT BeginFrame();
    HRESULT EndFrame();
    HRESULT Present();
    // Clears target and depth inside the current viewport.
    HRESULT Clear(DWORD colour, float depth);
    UINT GetScreenWidth() const;
    UINT GetScreenHeight() const;

    // Render states through the cache of the current level.
    void SetRenderState(DWORD state, DWORD value);
    void SetTextureStageState(DWORD stage, DWORD state, DWORD value);
    // Push copies the current level into the next one (no device call);
    // pop goes back one level and sends it whole; reset puts the defaults
    // into the current level and sends them whole. A push beyond level 63 or
    // a pop below level 0 is refused with a log line.
    void PushStates();
    void PopStates();
    void ResetStates();
    void LoadStateBlock(const TiXmlElement* element, StateBlock& block);

    // Perspective projection; an aspect below 0.1 means screen width / height.
    void SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane);
    // Copies shadow transform `number` (0-511). False, leaving `out`
    // unchanged, for a number outside that range.
    bool GetTransform(UINT number, D3DMATRIX& out) const;

    // With clip set, the viewport is cut to the top of the stack; a viewport
    // wholly outside it is refused (false, nothing pushed or sent). The
    // first entry of the stack is not sent to the device.
    bool PushViewport(const D3DVIEWPORT8& viewport, bool clip);
    // Goes back to the entry below the top; the last entry is sent again
    // and stays.
    void PopViewport();

    HRESULT DrawIndexed(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                        UINT primitiveCount);

    // Selects the first full-screen mode of the size in 32-bit colour,
    // preferring hardware, then mixed, then software processing. False when
    // there is none (nothing selected).
    bool ChooseDisplayMode(UINT width, UINT height);
    // Flips between windowed and full-screen presentation with the
    // selected mode, rebuilding every device object around it.
    void SwitchDisplayMode();

    // Buffers. NewVertexBuffer/NewIndexBuffer make the device buffer and the
    // shadow copy and list the record; on failure the record keeps no shadow
    // copy, a count of 0 and is not listed ("Failed to Create Vertex
    // Buffer!" is logged for vertex buffers). Uploads copy elements first to
    // last - 1 (last 0 means all), clamped to the buffer; an empty range
    // does nothing. Destroy releases both copies and unlists the record;
    // destroying twice does nothing the second time.
    void NewVertexBuffer(CVertexBuffer* buffer);
    void UploadVertices(CVertexBuffer* buffer, UINT first, UINT last);
    void DestroyVertexBuffer(CVertexBuffer* buffer);
    void NewIndexBuffer(CIndexBuffer* buffer);
    void UploadIndices(CIndexBuffer* buffer, UINT first, UINT last);
    void DestroyIndexBuffer(CIndexBuffer* buffer);

    // Textures (the texture manager's entry points). LoadTexture loads the
    // slot's texture from its name and lists the slot; LoadTextureFile only
    // loads (a name found nowhere fails with E_FAIL). CreateTextureFromMemory
    // decodes an image file held in memory into the slot and lists it.
    // Each returns the Direct3D result, 0 on success.
    HRESULT LoadTexture(TextureEntry* slot);
    HRESULT LoadTextureFile(TextureEntry* slot);
    HRESULT CreateTextureFromMemory(const void* bytes, UINT byteCount, TextureEntry* slot);
    // An empty texture made with D3DX. One made in the default pool (a
    // render target) is remembered under the address `out` with its size,
    // levels, usage and format: it is released before a device reset and
    // made again at *out afterwards (its contents are not kept). `out` must
    // therefore be the slot's own texture field (&slot->texture), which
    // ReleaseTexture forgets again. Nothing else is listed.
    HRESULT CreateTexture(UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** out);
    // Releases the slot's texture, sets it to none and unlists the slot.
    void ReleaseTexture(TextureEntry* slot);

    // Reset recovery. Release frees every listed device object (shadow
    // copies, names and lists stay) and unbinds everything; Restore releases,
    // rebuilds buffers from their shadow copies, reloads textures by name,
    // remakes render targets, calls the restore callback, sends the
    // projection and the current state level again. DestroyAllResources frees
    // device objects and shadow copies and empties the lists.
    void ReleaseDeviceResources();
    void RestoreDeviceResources();
    void DestroyAllResources();
    static void OnDeviceBeforeReset();
    static void OnDeviceAfterReset();

    void SetRestoreCallback(RendererRestoreCallback callback) { m_restoreCallback = callback; }
    RendererRestoreCallback GetRestoreCallback() const { return m_restoreCallback; }

    // Inspection (tests and tools).
    int GetCurrentLevel() const { return m_currentLevel; }
    const StateBlock& GetStateLevel(int level) const { return m_levels[level]; }
    const std::vector<D3DVIEWPORT8>& GetViewportStack() const { return m_viewports; }
    const std::vector<CVertexBuffer*>& GetVertexBufferList() const { return m_vertexBuffers; }
    const std::vector<CIndexBuffer*>& GetIndexBufferList() const { return m_indexBuffers; }
    const std::vector<TextureEntry*>& GetTextureList() const { return m_textures; }
    size_t GetRenderTargetCount() const { return m_renderTargets.size(); }

    // Records of the last binding, read and written directly by the drawing
    // code; null or 0 after BeginFrame and after a reset.
    IDirect3DVertexBuffer8* m_boundVertexBuffer;
    IDirect3DIndexBuffer8* m_boundIndexBuffer;
    DWORD m_boundFvf;
    IDirect3DTexture8* m_boundTextures[RENDER_TEXTURE_STAGES];

private:
    // A default-pool texture made by CreateTexture, remade after a reset.
    struct RenderTargetRecord {
        IDirect3DTexture8** texture;
        UINT width;
        UINT height;
        UINT mipLevels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };

    void ClearBindings();
    void ForgetRenderTarget(IDirect3DTexture8** texture);

    StateBlock m_levels[RENDER_STATE_LEVELS];
    int m_currentLevel;
    std::vector<CVertexBuffer*> m_vertexBuffers;
    std::vector<CIndexBuffer*> m_indexBuffers;
    std::vector<TextureEntry*> m_textures;
    std::vector<RenderTargetRecord> m_renderTargets;
    float m_fieldOfView;
    float m_aspect;
    float m_nearPlane;
    float m_farPlane;
    RendererRestoreCallback m_restoreCallback;
    D3DMATRIX m_transforms[RENDER_TRANSFORM_COUNT];
    std::vector<D3DVIEWPORT8> m_viewports;
};

// The one renderer; null while there is none.
extern CRenderer* RendererInstance;
