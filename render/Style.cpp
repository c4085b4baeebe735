/*
 * Reads one Style element into named frame and icon rectangles and keeps the texture references
 * they hold. Load walks the FrameStyles/Frame children, then the IconStyles/Icon children, and
 * passes each one to a single template that fills the shared fields. Every record's handle is also
 * pushed to m_textures, and the destructor hands each of those back to the texture manager once.
 * FindFrame and FindIcon are linear searches over the records read.
 */
#include "render/Style.h"

#include <cstring>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/TextureManager.h"

namespace {

// Reads the fields shared by Frame and Icon into a record. False when the
// element has no name; the texture reference taken for it is then given
// back at once, since it never reaches the texture list.
template <typename Record>
bool ReadElement(const TiXmlElement* element, Record& record)
{
    // Stays index 0 and not valid when the element names no texture or there is no manager, so the
    // release below and the destructor both pass over it.
    ResourceHandle handle(0, false);
    const char* texture = element->Attribute("texture");
    if (texture != nullptr && TextureManagerInstance != nullptr) {
        // The texture is loaded before the name is checked, so the early return below must give
        // the reference back. A file that cannot be loaded still leaves a valid slot-0 handle.
        TextureManagerInstance->LoadTexture(handle, texture);
    }
    const char* name = element->Attribute("name");
    if (name == nullptr) {
        if (TextureManagerInstance != nullptr) {
            TextureManagerInstance->ReleaseTexture(handle);
        }
        return false;
    }
    record.texture = handle;
    record.x = ReadIntAttribute(element, "x");
    record.y = ReadIntAttribute(element, "y");
    record.width = ReadIntAttribute(element, "width");
    record.height = ReadIntAttribute(element, "height");
    record.name = name;
    return true;
}

}  // namespace

CStyle::CStyle() = default;

CStyle::~CStyle()
{
    if (TextureManagerInstance != nullptr) {
        // Every recorded handle is passed, unset ones included. ReleaseTexture returns at once for
        // the unset ones and counts each of the others down once.
        for (const ResourceHandle& handle : m_textures) {
            TextureManagerInstance->ReleaseTexture(handle);
        }
    }
}

bool CStyle::Load(const TiXmlElement* element)
{
    if (element == nullptr) {
        return false;
    }
    // The name is optional; without it m_name keeps whatever it held before.
    const char* name = element->Attribute("name");
    if (name != nullptr) {
        m_name = name;
    }
    const TiXmlElement* frames = element->FirstChildElement("FrameStyles");
    const TiXmlElement* icons = element->FirstChildElement("IconStyles");

    if (frames != nullptr) {
        for (const TiXmlElement* child = frames->FirstChildElement("Frame"); child != nullptr;
             child = child->NextSiblingElement("Frame")) {
            FrameStyle frame;
            if (!ReadElement(child, frame)) {
                WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CStyle : Cannot create a frame style with no name!");
                // Stops at the first nameless element. Frames already pushed stay, and the
                // destructor still gives back their texture references.
                return false;
            }
            // Pushed together with the record, so the destructor releases exactly the references
            // taken here.
            m_textures.push_back(frame.texture);
            m_frames.push_back(frame);
        }
    }
    if (icons != nullptr) {
        for (const TiXmlElement* child = icons->FirstChildElement("Icon"); child != nullptr;
             child = child->NextSiblingElement("Icon")) {
            IconStyle icon;
            if (!ReadElement(child, icon)) {
                WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CStyle : Cannot create an icon style with no name!");
                return false;
            }
            m_textures.push_back(icon.texture);
            m_icons.push_back(icon);
        }
    }
    return true;
}

const FrameStyle* CStyle::FindFrame(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const FrameStyle& frame : m_frames) {
        // A std::string compared with a C string is exact and case-sensitive, and the first match
        // in document order wins.
        if (frame.name == name) {
            return &frame;
        }
    }
    return nullptr;
}

const IconStyle* CStyle::FindIcon(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const IconStyle& icon : m_icons) {
        if (icon.name == name) {
            return &icon;
        }
    }
    return nullptr;
}
