/*
 * Builds a CMesh from a Mesh element in two stages. Parse checks the claimed triangle and vertex
 * counts against the child elements and fills the position, normal and bone-index arrays plus
 * temporary texture coordinates and triangles. Load registers the material, creates the vertex
 * buffer in the material's format, writes and uploads vertices and 16-bit indices, and computes a
 * bounding sphere. BindToSkeleton rewrites the stored positions into bone space, and Skin poses
 * those stored positions into the buffer's shadow copy on each call.
 */
#include "render/Mesh.h"

#include <cstdint>  // Required for: uint32_t
#include <cstdlib>  // Required for: atof
#include <cstring>  // Required for: memcpy

#include <tinyxml.h>

#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/MaterialManager.h"
#include "render/Renderer.h"

namespace {

// Vertices beyond this count cannot be reached by 16-bit indices, so a list
// shorter than its count is filled up with zero vertices only up to here.
const int MESH_MAX_FILLED_VERTICES = 65536;

int ReadInt(const TiXmlElement* element, const char* name)
{
    return ReadIntAttribute(element, name);
}

// How many child elements of the name the list holds, counting no further
// than `wanted`.
int CountChildren(const TiXmlElement* list, const char* name, int wanted)
{
    int held = 0;
    for (const TiXmlElement* e = list->FirstChildElement(name); e != nullptr && held < wanted;
         e = e->NextSiblingElement(name)) {
        ++held;
    }
    return held;
}

float ReadFloat(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? static_cast<float>(std::atof(text)) : 0.0f;
}

// The material's diffuse colour with its transparency (0 to 1) as the alpha
// byte; the colour channels are never touched by it.
uint32_t PackVertexColour(const MaterialDesc& material)
{
    // Worked case: transparency 0.5 gives 127.5, cut to 127, so a diffuse of 0x00112233 packs as
    // 0x7F112233; a negative or NaN transparency fails the test below and gives alpha 0.
    float alpha = material.transparency * 255.0f;
    if (!(alpha > 0.0f)) {
        alpha = 0.0f;
    } else if (alpha > 255.0f) {
        alpha = 255.0f;
    }
    return (material.diffuse & 0x00FFFFFF) | (static_cast<uint32_t>(alpha) << 24);
}

// The matrix of a bone index, or null when the table has none for it.
const D3DXMATRIX* BoneMatrix(const BoneMatrixTable& table, int bone)
{
    // A negative index covers the -1 that marks a vertex bound to no bone.
    if (bone < 0 || static_cast<size_t>(bone) >= table.size()) {
        return nullptr;
    }
    return table[bone];
}

void WriteVector(BYTE* at, const D3DXVECTOR3& v)
{
    const float values[3] = {v.x, v.y, v.z};
    std::memcpy(at, values, sizeof(values));
}

}  // namespace

CMesh::CMesh() = default;

CMesh::~CMesh()
{
    // The index buffer is released first, then the vertex buffer this mesh is; resetting
    // m_material only clears the handle, while the manager keeps its entry.
    m_indexBuffer.Release();
    Release();
    m_material = ResourceHandle();
}

bool CMesh::Parse(const TiXmlElement* element, std::vector<MeshTexCoord>& texCoords,
                  std::vector<MeshTriangle>& triangles)
{
    const char* name = element->Attribute("name");
    if (name != nullptr) {
        m_name = name;
    }
    // The counts are claims: each is checked against the elements the file
    // holds before anything is reserved for it.
    const int triangleCount = ReadInt(element, "triangles");
    m_meshVertexCount = ReadInt(element, "vertices");
    // A non-positive count rejects the mesh before any log line is written.
    if (triangleCount <= 0 || m_meshVertexCount <= 0) {
        return false;
    }
    const TiXmlElement* triangleList = element->FirstChildElement("Triangles");
    const TiXmlElement* vertexList = element->FirstChildElement("Vertices");
    if (triangleList == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "No triangles!!");
        return false;
    }
    const int trianglesHeld = CountChildren(triangleList, "Triangle", triangleCount);
    if (trianglesHeld < triangleCount) {
        WriteLogEntry(LOG_ERROR, 2, "Not enough triangles loaded!! [%i of %i]", trianglesHeld, triangleCount);
        return false;
    }
    // Every one of the triangleCount slots is filled below, since the list was shown to hold at
    // least that many Triangle elements; extras are ignored.
    m_indexCount = 3 * triangleCount;
    triangles.assign(static_cast<size_t>(triangleCount), MeshTriangle());
    int read = 0;
    for (const TiXmlElement* t = triangleList->FirstChildElement("Triangle"); t != nullptr && read < triangleCount;
         t = t->NextSiblingElement("Triangle")) {
        MeshTriangle& triangle = triangles[read++];
        triangle.v1 = ReadInt(t, "v1");
        triangle.v2 = ReadInt(t, "v2");
        triangle.v3 = ReadInt(t, "v3");
    }

    if (vertexList == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "No vertices!");
        return false;
    }
    const int verticesHeld = CountChildren(vertexList, "Vertex", m_meshVertexCount);
    if (verticesHeld < m_meshVertexCount) {
        WriteLogEntry(LOG_ERROR, 2, "Not enough vertices loaded!! [%i of %i]\n", verticesHeld, m_meshVertexCount);
        // A short list is logged but accepted while the claimed count is at most 65536: 10 claimed
        // and 7 held leaves three zero vertices with bone -1.
        if (m_meshVertexCount > MESH_MAX_FILLED_VERTICES) {
            return false;
        }
    }
    const size_t vertexCount = static_cast<size_t>(m_meshVertexCount);
    // Vertices a short list does not supply stay at zero and follow no bone.
    m_positions.assign(vertexCount, D3DXVECTOR3());
    m_normals.assign(vertexCount, D3DXVECTOR3());
    m_boneIndices.assign(vertexCount, -1);
    texCoords.assign(vertexCount, MeshTexCoord());
    read = 0;
    for (const TiXmlElement* v = vertexList->FirstChildElement("Vertex"); v != nullptr && read < m_meshVertexCount;
         v = v->NextSiblingElement("Vertex")) {
        // A missing coordinate attribute reads as 0.
        m_positions[read] = D3DXVECTOR3(ReadFloat(v, "x"), ReadFloat(v, "y"), ReadFloat(v, "z"));
        m_normals[read] = D3DXVECTOR3(ReadFloat(v, "nx"), ReadFloat(v, "ny"), ReadFloat(v, "nz"));
        texCoords[read].u = ReadFloat(v, "tu");
        texCoords[read].v = ReadFloat(v, "tv");
        m_boneIndices[read] = ReadInt(v, "bone");
        ++read;
    }
    return true;
}

bool CMesh::Load(const TiXmlElement* element, const MaterialDesc& material, const ResourceHandle& manager)
{
    if (element == nullptr) {
        return false;
    }
    std::vector<MeshTexCoord> texCoords;
    std::vector<MeshTriangle> triangles;
    if (!Parse(element, texCoords, triangles)) {
        return false;
    }

    // Position plus diffuse colour is the layout kept when the manager handle is not live and no
    // material could be registered.
    DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    if (CMaterialManager::AddMaterial(manager, m_material, material)) {
        fvf = CMaterialManager::GetVertexFormat(manager, m_material);
    }
    Create(static_cast<UINT>(m_meshVertexCount), fvf, 1);

    // Without a renderer there is no shadow copy (and a vertex count of 0).
    if (m_shadow != nullptr) {
        const uint32_t colour = PackVertexColour(material);
        // Texture coordinates go only into the set at offset 0, however many sets the format has.
        const bool hasTexture = GetTextureSetCount() > 0;
        for (UINT i = 0; i < m_vertexCount; ++i) {
            BYTE* vertex = m_shadow + static_cast<size_t>(i) * m_stride;
            WriteVector(vertex, m_positions[i]);
            if (m_fvf & D3DFVF_DIFFUSE) {
                std::memcpy(vertex + m_diffuseOffset, &colour, sizeof(colour));
            }
            if (m_fvf & D3DFVF_NORMAL) {
                WriteVector(vertex + m_normalOffset, m_normals[i]);
            }
            if (hasTexture) {
                const float uv[2] = {texCoords[i].u, texCoords[i].v};
                std::memcpy(vertex + m_texCoordOffsets[0], uv, sizeof(uv));
            }
        }
        if (m_vertexCount > 0 && RendererInstance != nullptr) {
            RendererInstance->UploadVertices(this, 0, 0);
        }
    }

    m_indexBuffer.Create(static_cast<UINT>(m_indexCount));
    // The shadow copy holds 3 x triangle count entries, three per triangle in file order.
    if (m_indexBuffer.m_shadow != nullptr) {
        for (size_t i = 0; i < triangles.size(); ++i) {
            // Indices are kept in 16 bits; larger values are cut.
            m_indexBuffer.m_shadow[3 * i] = static_cast<WORD>(triangles[i].v1);
            m_indexBuffer.m_shadow[3 * i + 1] = static_cast<WORD>(triangles[i].v2);
            m_indexBuffer.m_shadow[3 * i + 2] = static_cast<WORD>(triangles[i].v3);
        }
        if (RendererInstance != nullptr) {
            RendererInstance->UploadIndices(&m_indexBuffer, 0, 0);
        }
    }

    // The sphere around the positions as loaded (what the shadow copy holds).
    D3DXVECTOR3 minimum(99999.0f, 99999.0f, 99999.0f);
    D3DXVECTOR3 maximum(-99999.0f, -99999.0f, -99999.0f);
    for (const D3DXVECTOR3& p : m_positions) {
        if (p.x < minimum.x) minimum.x = p.x;
        if (p.y < minimum.y) minimum.y = p.y;
        if (p.z < minimum.z) minimum.z = p.z;
        if (p.x > maximum.x) maximum.x = p.x;
        if (p.y > maximum.y) maximum.y = p.y;
        if (p.z > maximum.z) maximum.z = p.z;
    }
    const D3DXVECTOR3 d = maximum - minimum;
    m_boundingRadius = D3DXVec3Length(&d) / 2.0f;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &d);
    m_boundingCentre = minimum + direction * m_boundingRadius;
    return true;
}

void CMesh::BindToSkeleton(const BoneMatrixTable& table)
{
    // Each bound vertex is multiplied by the inverse of its bone's matrix, so Skin, which
    // multiplies by the same matrix, gives the loaded position back at the pose used for binding.
    for (size_t i = 0; i < m_boneIndices.size(); ++i) {
        const D3DXMATRIX* bone = BoneMatrix(table, m_boneIndices[i]);
        if (bone == nullptr) {
            continue;
        }
        D3DXMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, bone);
        D3DXVECTOR4 moved;
        // D3DXVec3Transform yields four components; only x, y and z are kept, with no division by
        // w.
        D3DXVec3Transform(&moved, &m_positions[i], &inverse);
        m_positions[i] = D3DXVECTOR3(moved.x, moved.y, moved.z);
        // Normals move only when the vertex format holds them, as in Skin.
        if (m_fvf & D3DFVF_NORMAL) {
            D3DXVec3TransformNormal(&m_normals[i], &m_normals[i], &inverse);
        }
    }
}

void CMesh::Skin(const BoneMatrixTable& table)
{
    if (m_shadow == nullptr) {
        return;
    }
    // Bounded by both the buffer's vertex count and the bone-index count, so neither is read or
    // written past its end.
    const size_t count = m_vertexCount < m_boneIndices.size() ? m_vertexCount : m_boneIndices.size();
    for (size_t i = 0; i < count; ++i) {
        const D3DXMATRIX* bone = BoneMatrix(table, m_boneIndices[i]);
        // Unbound vertices keep what the buffer already holds, which for them is the loaded
        // position.
        if (bone == nullptr) {
            continue;
        }
        BYTE* vertex = m_shadow + i * m_stride;
        D3DXVECTOR3 posed;
        // The Coord form divides by w, so an affine bone matrix gives the plain transformed point.
        D3DXVec3TransformCoord(&posed, &m_positions[i], bone);
        WriteVector(vertex, posed);
        if (m_fvf & D3DFVF_NORMAL) {
            D3DXVec3TransformNormal(&posed, &m_normals[i], bone);
            WriteVector(vertex + m_normalOffset, posed);
        }
    }
    if (m_vertexCount > 0 && RendererInstance != nullptr) {
        RendererInstance->UploadVertices(this, 0, 0);
    }
}
