/*
 * Builds the shared quad buffers once in SetCapacity. Update, once per step, turns the view matrix
 * into two corner directions and steps every listed emitter, dropping dead ones that have no
 * particles left. It then writes the quads of visible emitters into the vertex shadow and uploads
 * only that range. The free functions keep one system in a ResourceHandle for creation, deletion
 * and stepping.
 */
#include "render/ParticleSystem.h"

#include <cstdlib>  // Required for: srand
#include <cstring>  // Required for: memcpy

#include "platform/win32/Win32.h"
#include "render/Renderer.h"

CParticleSystem::CParticleSystem()
{
    // The game shares this generator, so its sequence restarts here too.
    srand(timeGetTime());
}

CParticleSystem::~CParticleSystem()
{
    m_indexBuffer.Release();
    m_vertexBuffer.Release();
    for (ParticleEmitter* emitter : m_emitters) {
        emitter->Kill();
    }
    m_emitters.clear();
    m_visible.clear();
}

void CParticleSystem::SetCapacity(unsigned quads)
{
    m_indexBuffer.Release();
    m_vertexBuffer.Release();
    m_capacity = quads;
    // Each quad takes four vertices and six indices. The index loop also stops at the count the
    // buffer actually got, which is 0 when creation failed.
    m_vertexBuffer.Create(4 * quads, PARTICLE_VERTEX_FVF, 1);
    m_indexBuffer.Create(6 * quads);

    if (m_indexBuffer.m_shadow != nullptr) {
        for (unsigned i = 0; i < quads && 6 * i + 5 < m_indexBuffer.m_indexCount; ++i) {
            const WORD base = static_cast<WORD>(4 * i);
            WORD* index = m_indexBuffer.m_shadow + 6 * i;
            // Two triangles form each quad: 0,1,2 and 2,1,3. With vertices written lower left,
            // upper left, lower right, upper right, the triangles share the upper-left to
            // lower-right edge.
            index[0] = base;
            index[1] = static_cast<WORD>(base + 1);
            index[2] = static_cast<WORD>(base + 2);
            index[3] = static_cast<WORD>(base + 2);
            index[4] = static_cast<WORD>(base + 1);
            index[5] = static_cast<WORD>(base + 3);
        }
        if (RendererInstance != nullptr) {
            RendererInstance->UploadIndices(&m_indexBuffer, 0, 0);
        }
    }

    if (m_vertexBuffer.m_shadow != nullptr) {
        // Each vertex slot takes the coordinates for its position i % 4, in the corner order
        // Update writes. Update therefore never rewrites u and v.
        static const float UV[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        ParticleVertex* vertices = reinterpret_cast<ParticleVertex*>(m_vertexBuffer.m_shadow);
        for (unsigned i = 0; i < m_vertexBuffer.m_vertexCount; ++i) {
            vertices[i].u = UV[i % 4][0];
            vertices[i].v = UV[i % 4][1];
        }
    }
}

void CParticleSystem::Update(float dt)
{
    D3DMATRIX view = {};
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    if (RendererInstance != nullptr) {
        RendererInstance->GetTransform(D3DTS_VIEW, view);
    }
    // The first and second columns of the view matrix are the camera's right and up axes in world
    // space. With no renderer, the identity gives x and y.
    D3DXVECTOR3 right(view._11, view._21, view._31);
    D3DXVECTOR3 up(view._12, view._22, view._32);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Normalize(&up, &up);
    // For right x and up y, c1 is (-0.707, -0.707, 0) and c2 is (0.707, -0.707, 0). A quad of size
    // s then reaches s/2 along each diagonal.
    D3DXVECTOR3 c1 = -right - up;
    D3DXVECTOR3 c2 = right - up;
    D3DXVec3Normalize(&c1, &c1);
    D3DXVec3Normalize(&c2, &c2);

    m_visible.clear();
    unsigned written = 0;
    // Capacity 10 gives a limit of 36 vertices, which is nine quads. Capacity 0 or 1 writes none.
    // Reaching the limit also leaves later emitters un-updated this step.
    const unsigned limit = m_capacity > 1 ? 4 * (m_capacity - 1) : 0;
    // Never past the buffer, whatever the capacity says.
    ParticleVertex* vertices = reinterpret_cast<ParticleVertex*>(m_vertexBuffer.m_shadow);
    const unsigned room = vertices != nullptr ? m_vertexBuffer.m_vertexCount : 0;

    size_t e = 0;
    while (e < m_emitters.size() && written < limit) {
        ParticleEmitter* emitter = m_emitters[e];
        emitter->Update(dt, c1, c2);
        // Removal leaves e unchanged, so the next emitter is handled in this slot.
        if (emitter->m_live.empty() && emitter->m_dead) {
            m_emitters.erase(m_emitters.begin() + static_cast<std::ptrdiff_t>(e));
            continue;
        }
        ++e;
        const bool visible = ParticleVisibilityTest == nullptr ||
                             ParticleVisibilityTest(emitter->m_boundingCentre, emitter->m_boundingRadius);
        if (!visible) {
            continue;
        }
        m_visible.push_back(emitter);
        for (const Particle* particle : emitter->m_live) {
            // The room check stops writing when the real vertex count is below the limit; after a
            // failed creation, room is 0.
            if (written >= limit || written + 4 > room) {
                break;
            }
            // Lower left, upper left, lower right, upper right.
            static const int ORDER[4] = {0, 2, 1, 3};
            for (int k = 0; k < 4; ++k) {
                ParticleVertex& v = vertices[written + k];
                const D3DXVECTOR3& corner = particle->corners[ORDER[k]];
                v.x = corner.x;
                v.y = corner.y;
                v.z = corner.z;
                v.colour = particle->colour;
            }
            written += 4;
        }
    }
    // This counts vertices, four per written quad.
    m_written = written;

    if (written > 0 && m_vertexBuffer.m_vertexCount > 0 && RendererInstance != nullptr) {
        RendererInstance->UploadVertices(&m_vertexBuffer, 0, written);
    }
}

bool CreateParticleSystem(ResourceHandle& handle, unsigned capacity)
{
    // A system the handle already held is not deleted here, and the handle is marked valid before
    // the buffers are made.
    CParticleSystem* system = new CParticleSystem();
    handle.object = system;
    handle.valid = true;
    system->SetCapacity(capacity);
    return true;
}

void DestroyParticleSystem(ResourceHandle& handle)
{
    if (!handle.valid) {
        return;
    }
    delete static_cast<CParticleSystem*>(handle.object);
    handle.object = nullptr;
    handle.valid = false;
}

void UpdateParticleSystem(ResourceHandle handle, float dt)
{
    if (handle.valid && handle.object != nullptr) {
        static_cast<CParticleSystem*>(handle.object)->Update(dt);
    }
}

void TickParticleSystem(ResourceHandle handle, float step) { UpdateParticleSystem(handle, step); }
