// One triangle list of a model: read from a Mesh element, its material
// registered with the module's material manager, its vertices in the mesh's
// own vertex buffer (the mesh is that buffer) and its triangles in a 16-bit
// index buffer. Skinning is rigid: each vertex follows one bone's matrix.
// Meshes are built and posed while their model loads; nothing draws them.
#pragma once
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "engine/ResourceHandle.h"
#include "platform/d3dx8/D3DX8.h"
#include "render/IndexBuffer.h"
#include "render/Material.h"
#include "render/VertexBuffer.h"

class TiXmlElement;

struct MeshTexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

struct MeshTriangle {
    int v1 = 0;
    int v2 = 0;
    int v3 = 0;
};

// The skeleton's bone-matrix table, indexed by bone index; a null entry (or an
// index past the end) names no matrix.
typedef std::vector<D3DXMATRIX*> BoneMatrixTable;

class CMesh : public CVertexBuffer {
public:
    CMesh();
    ~CMesh();

    // Reads the element and builds both buffers. False (logged, except for
    // missing counts) when the element cannot be read; the caller then gives
    // up the model.
    bool Load(const TiXmlElement* element, const MaterialDesc& material, const ResourceHandle& manager);

    // The reading part of Load: counts, name, positions, normals, bone indices,
    // plus the texture coordinates and triangles it hands back.
    bool Parse(const TiXmlElement* element, std::vector<MeshTexCoord>& texCoords,
               std::vector<MeshTriangle>& triangles);

    // Moves every bound vertex into its bone's space; run once, after the
    // skeleton's first evaluation. Vertices whose bone names no matrix stay.
    void BindToSkeleton(const BoneMatrixTable& table);

    // Writes every bound vertex, posed by its bone's matrix, into the vertex
    // buffer and uploads it.
    void Skin(const BoneMatrixTable& table);

    CIndexBuffer m_indexBuffer;
    std::vector<int> m_boneIndices;          // -1: follows no bone
    std::vector<D3DXVECTOR3> m_positions;    // model space as read; bone space after binding
    std::vector<D3DXVECTOR3> m_normals;
    D3DXVECTOR3 m_boundingCentre;
    float m_boundingRadius = 0.0f;
    std::string m_name;
    int m_meshVertexCount = 0;  // as read from "vertices"
    int m_indexCount = 0;       // 3 x "triangles"
    ResourceHandle m_material;  // invalid without a live manager
};
