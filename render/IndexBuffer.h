// An index buffer record: a device buffer of 16-bit indices paired with a
// system-memory shadow copy that the owner writes and the renderer uploads
// (CRenderer::UploadIndices) and rebuilds after a device reset. A listed
// record must stay at its address, so records cannot be copied.
#pragma once
#include "platform/d3d8/D3D8.h"

class CIndexBuffer {
public:
    CIndexBuffer();
    ~CIndexBuffer();
    CIndexBuffer(const CIndexBuffer&) = delete;
    CIndexBuffer& operator=(const CIndexBuffer&) = delete;

    // Releases any earlier buffer and has the renderer make a device buffer
    // and shadow copy of `indexCount` indices. False when there is no
    // renderer or creation failed; the record then has a count of 0 and no
    // shadow copy.
    bool Create(UINT indexCount);

    // Gives the buffer back to the renderer (when it has a shadow copy) and
    // zeroes every field.
    void Release();

    IDirect3DIndexBuffer8* m_buffer;  // null when there is none
    UINT m_indexCount;
    WORD* m_shadow;                   // m_indexCount indices; null when there is none
};
