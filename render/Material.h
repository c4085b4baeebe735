// Material descriptions: how a mesh of a model looks (up to four textures, a
// render-state block, colours and flag bits), read from the Material elements
// of a model file. A description is a plain value; the material manager keeps
// what outlives the model's load (name, textures, states, flags).
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

#include "render/StateBlock.h"

class TiXmlElement;

const int MATERIAL_TEXTURE_COUNT = 4;

// Flag bits. Only MATERIAL_VERTEX_COLOUR changes anything (a diffuse colour in
// the vertex format); the others are kept for a future model renderer.
const uint32_t MATERIAL_CAST_SHADOWS = 0x1;
const uint32_t MATERIAL_RECEIVE_SHADOWS = 0x2;
const uint32_t MATERIAL_VERTEX_COLOUR = 0x10;
const uint32_t MATERIAL_REFLECTIVE = 0x100;

struct MaterialDesc {
    std::string name;
    std::string textureNames[MATERIAL_TEXTURE_COUNT];  // only the first is read from a file
    uint32_t ambient = 0;   // ARGB words
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    uint32_t emissive = 0;
    float shininess = 0.0f;
    float transparency = 0.0f;
    StateBlock states = {};
    uint32_t flags = 0;
};

// Process-wide library of named descriptions that ParseMaterial consults
// first. Nothing in the program adds to it.
extern std::vector<MaterialDesc> MaterialLibrary;

// Fills the description from a Material element (everything cleared first).
// True when it was read from the element; false when a library record of the
// same name (case-sensitive) was copied instead. A null element gives the
// cleared description and true.
bool ParseMaterial(const TiXmlElement* element, MaterialDesc& desc);
