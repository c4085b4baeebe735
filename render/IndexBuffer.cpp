/*
 * Holds an index count and the pointers that the renderer fills in. Create releases any earlier
 * buffer, asks the renderer to build one, and treats a null m_shadow as failure.
 */
#include "render/IndexBuffer.h"

#include "render/Renderer.h"

CIndexBuffer::CIndexBuffer() : m_buffer(nullptr), m_indexCount(0), m_shadow(nullptr) {}

CIndexBuffer::~CIndexBuffer() { Release(); }

bool CIndexBuffer::Create(UINT indexCount) {
    Release();
    m_indexCount = indexCount;
    if (RendererInstance) RendererInstance->NewIndexBuffer(this);
    if (!m_shadow) {
        // Nothing may be written through a buffer that was not made.
        m_indexCount = 0;
        return false;
    }
    return true;
}

void CIndexBuffer::Release() {
    // The renderer is only asked to destroy when it made a buffer. The fields are cleared either
    // way, so a repeated Release is harmless.
    if (m_shadow && RendererInstance) RendererInstance->DestroyIndexBuffer(this);
    m_buffer = nullptr;
    m_indexCount = 0;
    m_shadow = nullptr;
}
