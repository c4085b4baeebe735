/*
 * Turns a Material element into a MaterialDesc. A name found in MaterialLibrary copies that
 * record; otherwise colours, shininess, transparency, the first texture name, a state block and
 * flag bits are read from the element's attributes and its States and Flags children.
 */
#include "render/Material.h"

#include <cstdlib>  // Required for: atof

#include <tinyxml.h>

#include "engine/Colour.h"
#include "render/Renderer.h"

std::vector<MaterialDesc> MaterialLibrary;

namespace {

struct FlagRow {
    const char* attribute;
    uint32_t bit;
    // Used only when the Flags child exists but lacks this attribute.
    bool byDefault;
};

// Read in this order; "relfective" is the spelling the files use.
const FlagRow FLAG_ROWS[] = {
    {"vertexcolor", MATERIAL_VERTEX_COLOUR, true},
    {"castshadows", MATERIAL_CAST_SHADOWS, true},
    {"receiveshadows", MATERIAL_RECEIVE_SHADOWS, true},
    {"relfective", MATERIAL_REFLECTIVE, false},
};

float ReadFloat(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? static_cast<float>(std::atof(text)) : 0.0f;
}

}  // namespace

bool ParseMaterial(const TiXmlElement* element, MaterialDesc& desc)
{
    desc = MaterialDesc();
    if (element == nullptr) {
        return true;
    }

    const char* name = element->Attribute("name");
    if (name != nullptr) {
        for (const MaterialDesc& known : MaterialLibrary) {
            // A match returns the library record as it is; the element's other attributes and
            // children are not read.
            if (known.name == name) {
                desc = known;
                return false;
            }
        }
        desc.name = name;
    }

    // Any diffuse attribute, whatever its value, asks for a per-vertex colour.
    if (element->Attribute("diffuse") != nullptr) {
        desc.flags |= MATERIAL_VERTEX_COLOUR;
    }
    desc.ambient = ParseColour(element->Attribute("ambient"));
    desc.diffuse = ParseColour(element->Attribute("diffuse"));
    desc.emissive = ParseColour(element->Attribute("emissive"));
    desc.specular = ParseColour(element->Attribute("specular"));
    desc.shininess = ReadFloat(element, "shininess");
    desc.transparency = ReadFloat(element, "transparency");

    const char* texture = element->Attribute("texture");
    if (texture != nullptr) {
        desc.textureNames[0] = texture;
    }

    // A missing States child gives the reader's default block.
    const TiXmlElement* states = element->FirstChildElement("States");
    if (RendererInstance != nullptr) {
        RendererInstance->LoadStateBlock(states, desc.states);
    } else {
        LoadStateBlockXml(states, desc.states);
    }

    const TiXmlElement* flags = element->FirstChildElement("Flags");
    // Without a Flags child no table row applies, so castshadows and receiveshadows stay off even
    // though their rows default to on.
    if (flags == nullptr) {
        return true;
    }
    for (const FlagRow& row : FLAG_ROWS) {
        const char* value = flags->Attribute(row.attribute);
        // Only a leading t or T means on: "true" sets the bit, while "1" and "yes" leave it unset.
        const bool set = value != nullptr ? (value[0] == 't' || value[0] == 'T') : row.byDefault;
        if (set) {
            desc.flags |= row.bit;
        }
    }
    return true;
}
