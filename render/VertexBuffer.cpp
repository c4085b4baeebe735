/*
 * Derives a vertex layout from an FVF and keeps the fields of a vertex buffer whose device buffer
 * and shadow memory the renderer makes and destroys. Create resets the record, fills the stride
 * and offsets through ComputeLayout, then hands itself to the renderer; success is judged only by
 * whether a shadow copy was set. Release hands the record back and zeroes it, and the destructor
 * calls Release.
 */
#include "render/VertexBuffer.h"

#include "render/Renderer.h"

CVertexBuffer::CVertexBuffer()
    : m_buffer(nullptr),
      m_stream(0),
      m_stride(0),
      m_fvf(0),
      m_vertexCount(0),
      m_shadow(nullptr),
      m_usage(0),
      m_normalOffset(0),
      m_diffuseOffset(0),
      m_specularOffset(0),
      m_texCoordOffsets{0, 0, 0, 0},
      m_walk(nullptr),
      m_shadowEnd(nullptr) {}

CVertexBuffer::~CVertexBuffer() { Release(); }

UINT CVertexBuffer::ComputeLayout(DWORD fvf, UINT* normalOffset, UINT* diffuseOffset, UINT* specularOffset,
                                  UINT texCoordOffsets[VERTEX_MAX_TEXTURE_SETS]) {
    UINT normal = 0, diffuse = 0, specular = 0;
    UINT sets[VERTEX_MAX_TEXTURE_SETS] = {0, 0, 0, 0};

    // XYZRHW adds a fourth float to the position. Example: XYZ, NORMAL, DIFFUSE and one set give
    // normal at 12, diffuse at 24, set 0 at 28 and a stride of 36.
    UINT stride = (fvf & D3DFVF_XYZRHW) ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        normal = stride;
        stride += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        diffuse = stride;
        stride += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        specular = stride;
        stride += 4;
    }
    // Every set takes room in the vertex; only the first four get an offset.
    const UINT setCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count comes from the FVF's texture-count field, so each set adds 8 bytes, two floats.
    for (UINT i = 0; i < setCount; ++i) {
        if (i < VERTEX_MAX_TEXTURE_SETS) sets[i] = stride;
        stride += 8;
    }

    // Any output pointer may be null to skip that offset.
    if (normalOffset) *normalOffset = normal;
    if (diffuseOffset) *diffuseOffset = diffuse;
    if (specularOffset) *specularOffset = specular;
    if (texCoordOffsets)
        for (int i = 0; i < VERTEX_MAX_TEXTURE_SETS; ++i) texCoordOffsets[i] = sets[i];
    return stride;
}

bool CVertexBuffer::Create(UINT vertexCount, DWORD fvf, DWORD usage) {
    // Any earlier buffer is given back first, so Create can be called again on the same record.
    Release();
    m_stride = ComputeLayout(fvf, &m_normalOffset, &m_diffuseOffset, &m_specularOffset, m_texCoordOffsets);
    m_fvf = fvf;
    m_vertexCount = vertexCount;
    m_usage = usage;
    // Success below is judged by m_shadow alone, which NewVertexBuffer fills. Without a renderer
    // m_shadow stays null from Release, and Create fails.
    if (RendererInstance) RendererInstance->NewVertexBuffer(this);
    if (!m_shadow) {
        // Nothing may be written through a buffer that was not made.
        m_vertexCount = 0;
        m_shadowEnd = nullptr;
        return false;
    }
    // Example: 100 vertices at a stride of 36 put the end 3600 bytes past m_shadow.
    m_shadowEnd = m_shadow + static_cast<size_t>(m_vertexCount) * m_stride;
    return true;
}

void CVertexBuffer::Release() {
    // Only a record with a shadow copy goes to the renderer, so a second Release, or one on a
    // record never created, calls nothing.
    if (m_shadow && RendererInstance) RendererInstance->DestroyVertexBuffer(this);
    m_buffer = nullptr;
    m_stream = 0;
    m_stride = 0;
    m_fvf = 0;
    m_vertexCount = 0;
    m_shadow = nullptr;
    m_usage = 0;
    m_normalOffset = 0;
    m_diffuseOffset = 0;
    m_specularOffset = 0;
    for (UINT& offset : m_texCoordOffsets) offset = 0;
    m_walk = nullptr;
    m_shadowEnd = nullptr;
}

UINT CVertexBuffer::GetTextureSetCount() const {
    UINT count = 0;
    while (count < VERTEX_MAX_TEXTURE_SETS && m_texCoordOffsets[count] != 0) ++count;
    return count;
}

void CVertexBuffer::GetBoundingBox(D3DVECTOR& minimum, D3DVECTOR& maximum) {
    // Start values that any vertex within plus or minus 3000 replaces on the first comparison.
    minimum.x = minimum.y = minimum.z = 3000.0f;
    maximum.x = maximum.y = maximum.z = -3000.0f;
    if (!m_shadow || !m_shadowEnd || m_stride == 0) return;
    // Only whole vertices are read. The member m_walk is the cursor, which is why the method is
    // not const.
    for (m_walk = m_shadow; m_walk + m_stride <= m_shadowEnd; m_walk += m_stride) {
        const float* p = reinterpret_cast<const float*>(m_walk);
        if (p[0] > maximum.x) maximum.x = p[0];
        if (p[0] < minimum.x) minimum.x = p[0];
        if (p[1] > maximum.y) maximum.y = p[1];
        if (p[1] < minimum.y) minimum.y = p[1];
        if (p[2] > maximum.z) maximum.z = p[2];
        if (p[2] < minimum.z) minimum.z = p[2];
    }
}
