/*
 * Loads a model file. Load opens an XML document from the archive and hands its MODEL element to
 * Parse. Parse reads every Material into a description list, builds one CMesh per Mesh element
 * with the material its index picks, and reads Bone elements and their position and rotation keys
 * into the skeleton. It then binds every mesh at the skeleton's start time and poses it there, and
 * SetTime later re-evaluates the skeleton and re-skins every mesh.
 */
#include "render/Model.h"

#include <cstdlib>  // Required for: atof

#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/Material.h"

namespace {

float ReadFloat(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? static_cast<float>(std::atof(text)) : 0.0f;
}

// Key elements of a PositionKeys or RotationKeys list, the first 64 only.
void ReadKeys(const TiXmlElement* list, std::vector<BoneKey>& keys)
{
    if (list == nullptr) {
        return;
    }
    for (const TiXmlElement* k = list->FirstChildElement("Key"); k != nullptr; k = k->NextSiblingElement("Key")) {
        if (keys.size() >= static_cast<size_t>(BONE_MAX_KEYS)) {
            break;
        }
        BoneKey key;
        key.time = ReadFloat(k, "time");
        key.x = ReadFloat(k, "x");
        key.y = ReadFloat(k, "y");
        key.z = ReadFloat(k, "z");
        keys.push_back(key);
    }
}

// What a mesh without a usable material index looks like.
MaterialDesc DefaultMaterial()
{
    // Transparency 1.0 becomes an alpha byte of 255 when a mesh packs its vertex colour.
    MaterialDesc desc;
    desc.ambient = 0x333333FF;
    desc.diffuse = 0xCCCCCCFF;
    desc.specular = 0x000000FF;
    desc.emissive = 0x000000FF;
    desc.transparency = 1.0f;
    return desc;
}

}  // namespace

CModel::~CModel()
{
    for (CMesh* mesh : m_meshes) {
        delete mesh;
    }
    m_meshes.clear();
}

bool CModel::Load(const char* fileName, ResourceHandle manager)
{
    const char* name = fileName != nullptr ? fileName : "";
    ArchiveFile file;
    TiXmlDocument document;
    if (!LoadXmlDocument(file, document, name)) {
        WriteLogEntry(LOG_ERROR, 2, "Cannot locate model file: %s", name);
        // The archive file is closed on every path once LoadXmlDocument has been called, failure
        // included.
        CloseArchiveFile(file);
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("MODEL");
    if (root == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Cannot read model file: %s", name);
        CloseArchiveFile(file);
        return false;
    }
    const bool loaded = Parse(root, manager);
    CloseArchiveFile(file);
    return loaded;
}

bool CModel::Parse(const TiXmlElement* root, const ResourceHandle& manager)
{
    if (root == nullptr) {
        return false;
    }
    const TiXmlElement* materials = root->FirstChildElement("Materials");
    const TiXmlElement* meshes = root->FirstChildElement("Meshes");
    const TiXmlElement* bones = root->FirstChildElement("Bones");

    std::vector<MaterialDesc> materialList;
    if (materials != nullptr) {
        for (const TiXmlElement* m = materials->FirstChildElement("Material"); m != nullptr;
             m = m->NextSiblingElement("Material")) {
            materialList.emplace_back();
            // The result is not checked: a library copy is kept as readily as a description read
            // from the element, and each Material keeps its position so mesh indices line up.
            ParseMaterial(m, materialList.back());
        }
    }

    if (meshes != nullptr) {
        const MaterialDesc fallback = DefaultMaterial();
        for (const TiXmlElement* m = meshes->FirstChildElement("Mesh"); m != nullptr;
             m = m->NextSiblingElement("Mesh")) {
            const int index = ReadIntAttribute(m, "material");
            // A negative or out-of-range index falls back to the default material rather than
            // failing the mesh.
            const bool known = index >= 0 && static_cast<size_t>(index) < materialList.size();
            CMesh* mesh = new CMesh();
            // The mesh is listed before loading so the destructor frees it if Load fails; the
            // model then stops, with earlier meshes kept and no bones read.
            m_meshes.push_back(mesh);
            if (!mesh->Load(m, known ? materialList[index] : fallback, manager)) {
                return false;
            }
        }
    }

    if (bones != nullptr) {
        std::vector<BoneDesc> boneList;
        for (const TiXmlElement* b = bones->FirstChildElement("Bone"); b != nullptr;
             b = b->NextSiblingElement("Bone")) {
            BoneDesc bone;
            if (const char* name = b->Attribute("name")) bone.name = name;
            if (const char* parent = b->Attribute("parent")) bone.parent = parent;
            bone.x = ReadFloat(b, "x");
            bone.y = ReadFloat(b, "y");
            bone.z = ReadFloat(b, "z");
            bone.rotX = ReadFloat(b, "rotx");
            bone.rotY = ReadFloat(b, "roty");
            bone.rotZ = ReadFloat(b, "rotz");
            ReadKeys(b->FirstChildElement("PositionKeys"), bone.positionKeys);
            ReadKeys(b->FirstChildElement("RotationKeys"), bone.rotationKeys);
            boneList.push_back(bone);
        }
        m_skeleton.Bind(boneList);
    }

    // Binding and the first pose use the same start-time matrices, so right after loading every
    // bound vertex is back at its loaded position.
    const float start = m_skeleton.GetStartTime();
    m_skeleton.Evaluate(start);
    for (CMesh* mesh : m_meshes) {
        mesh->BindToSkeleton(m_skeleton.GetTable());
    }
    SetTime(start);
    return true;
}

void CModel::SetTime(float t)
{
    m_skeleton.Evaluate(t);
    // Each mesh is skinned from the one table the skeleton just evaluated, so all meshes share a
    // pose.
    for (CMesh* mesh : m_meshes) {
        mesh->Skin(m_skeleton.GetTable());
    }
}
