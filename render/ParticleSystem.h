// The particle system: emitters of camera-facing quads written into one
// dynamic vertex buffer once per fixed step. Quad i uses vertices 4i..4i+3
// (position, ARGB colour, one texture set) and the indices 4i, 4i+1, 4i+2,
// 4i+2, 4i+1, 4i+3; indices and texture coordinates are written once, when
// the capacity is set, and each update uploads only the vertices it wrote.
// Emitters are not owned: the system only marks them dead when it goes.
#pragma once
#include <vector>  // Required for: std::vector

#include "engine/ResourceHandle.h"
#include "render/IndexBuffer.h"
#include "render/ParticleEmitter.h"
#include "render/VertexBuffer.h"

const DWORD PARTICLE_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142, 24 bytes

struct ParticleVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

class CParticleSystem {
public:
    // Empty lists and buffers, capacity 0; reseeds rand with timeGetTime.
    CParticleSystem();
    // Releases the buffers and kills every emitter still listed.
    virtual ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Remakes both buffers for `quads` quads with the fixed indices and
    // texture coordinates.
    void SetCapacity(unsigned quads);

    // Updates every emitter (dropping dead ones without particles) and writes
    // the quads of the visible ones; at most capacity - 1 quads are written.
    void Update(float dt);

    std::vector<ParticleEmitter*> m_emitters;
    std::vector<ParticleEmitter*> m_visible;
    unsigned m_capacity = 0;
    CVertexBuffer m_vertexBuffer;
    CIndexBuffer m_indexBuffer;
    unsigned m_written = 0;  // vertices written by the last update
};

// Makes a system of the capacity into the handle, replacing whatever it held.
// Always true.
bool CreateParticleSystem(ResourceHandle& handle, unsigned capacity);

// Deletes the system of a live handle and clears the handle; nothing otherwise.
void DestroyParticleSystem(ResourceHandle& handle);

// One step of the system of a live handle; nothing otherwise.
void UpdateParticleSystem(ResourceHandle handle, float dt);

// The module's per-step call (a copy of its handle): UpdateParticleSystem.
void TickParticleSystem(ResourceHandle handle, float step);
