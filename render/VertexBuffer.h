// A vertex buffer record: a device buffer paired with a system-memory shadow
// copy. The owner writes vertices into the shadow copy (vertex i starts at
// m_shadow + i * m_stride, its elements at the offsets below) and asks the
// renderer to upload a range with CRenderer::UploadVertices. The renderer
// owns the shadow memory and lists the record so that it can rebuild the
// device buffer after a device reset; a listed record must therefore stay at
// its address, which is why records cannot be copied.
#pragma once
#include "platform/d3d8/D3D8.h"

const int VERTEX_MAX_TEXTURE_SETS = 4;

class CVertexBuffer {
public:
    CVertexBuffer();
    ~CVertexBuffer();
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    // Releases any earlier buffer, derives stride and offsets from the FVF
    // and has the renderer make the device buffer and shadow copy. False when
    // there is no renderer or the device buffer could not be made; the record
    // then has a vertex count of 0 and no shadow copy.
    bool Create(UINT vertexCount, DWORD fvf, DWORD usage);

    // Gives the device buffer and shadow copy back to the renderer (when the
    // record has a shadow copy) and zeroes every field.
    void Release();

    // Number of leading texture-coordinate sets present (0 to 4).
    UINT GetTextureSetCount() const;

    // Bounds of the first three floats of every vertex in the shadow copy.
    // Without vertices the minimum (3000, 3000, 3000) lies above the maximum
    // (-3000, -3000, -3000).
    void GetBoundingBox(D3DVECTOR& minimum, D3DVECTOR& maximum);

    // Stride and element offsets of an FVF: position (16 bytes with XYZRHW,
    // else 12), normal, diffuse, specular, then the sets of two floats (only
    // the first four get an offset). Offsets of absent elements are 0. Other
    // FVF bits (blend weights, point size, set sizes) are not counted.
    static UINT ComputeLayout(DWORD fvf, UINT* normalOffset, UINT* diffuseOffset,
                              UINT* specularOffset, UINT texCoordOffsets[VERTEX_MAX_TEXTURE_SETS]);

    IDirect3DVertexBuffer8* m_buffer;  // null when there is none
    UINT m_stream;                     // always 0
    UINT m_stride;
    DWORD m_fvf;
    UINT m_vertexCount;
    BYTE* m_shadow;                    // m_vertexCount * m_stride bytes; null when there is none
    DWORD m_usage;                     // stored only; device buffers are always write-only
    UINT m_normalOffset;
    UINT m_diffuseOffset;
    UINT m_specularOffset;
    UINT m_texCoordOffsets[VERTEX_MAX_TEXTURE_SETS];
    BYTE* m_walk;                      // walk position of GetBoundingBox
    BYTE* m_shadowEnd;                 // one past the shadow copy; null without one
};
