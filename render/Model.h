// A model: meshes with their materials and a bone hierarchy animated by
// position and rotation keys, read from a MODEL file. Loading builds the
// skeleton, binds every vertex to its bone and poses the model once at its
// start time. Modules own their models; nothing draws them.
#pragma once
#include <vector>  // Required for: std::vector

#include "engine/ResourceHandle.h"
#include "render/Mesh.h"
#include "render/Skeleton.h"

class TiXmlElement;

class CModel {
public:
    CModel() = default;
    // Deletes the meshes, then the skeleton.
    virtual ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Reads the file through the file lookup. False (logged) when it is found
    // nowhere, has no MODEL root or a mesh cannot be read; meshes made before
    // a failure stay with the model.
    bool Load(const char* fileName, ResourceHandle manager);

    // The reading part of Load, on the MODEL element.
    bool Parse(const TiXmlElement* root, const ResourceHandle& manager);

    // Evaluates the skeleton at t and skins every mesh.
    void SetTime(float t);

    std::vector<CMesh*> m_meshes;
    CSkeleton m_skeleton;
};
