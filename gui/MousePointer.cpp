/*
 * Builds the GUI pointer's picture from a Pointer element. Load reads the texture name, the source
 * rectangle and the hotspot with clamping, loads the texture into the pointer's own handle and
 * creates a textured-quad CImage that starts off screen. MoveTo shifts the mouse position by the
 * hotspot, and Render and Rescale pass straight through to that image. Load may run again: it
 * replaces the image and reuses the same texture handle, and the destructor releases that texture
 * only when the handle holds a non-negative index.
 */
#include "gui/MousePointer.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Colour.h"
#include "engine/XmlAttributes.h"
#include "gui/Image.h"
#include "render/TextureManager.h"

CMousePointer::CMousePointer() : m_hotspotX(0), m_hotspotY(0), m_image(nullptr), m_texture(-1, false) {}

CMousePointer::~CMousePointer()
{
    if (TextureManagerInstance != nullptr && m_texture.index >= 0) TextureManagerInstance->ReleaseTexture(m_texture);
    delete m_image;
}

bool CMousePointer::Load(const TiXmlElement* element)
{
    // A null element changes nothing and keeps whatever an earlier load set.
    if (element == nullptr) return true;
    if (const char* name = element->Attribute("name")) m_name = name;

    std::string texture;
    if (const char* text = element->Attribute("texture")) texture = text;
    // A 70-character name keeps its first 63 characters.
    if (texture.size() > POINTER_TEXTURE_NAME_MAX) texture.resize(POINTER_TEXTURE_NAME_MAX);
    // Kept within the range the layout can add up and scale.
    const int x = ReadClampedIntAttribute(element, "x");
    const int y = ReadClampedIntAttribute(element, "y");
    const int width = ReadClampedIntAttribute(element, "width");
    const int height = ReadClampedIntAttribute(element, "height");
    // A missing hotspot attribute keeps the current value, which is 0 on the first load.
    m_hotspotX = ReadClampedIntAttribute(element, "hotspotx", -DATA_INT_LIMIT, DATA_INT_LIMIT, m_hotspotX);
    m_hotspotY = ReadClampedIntAttribute(element, "hotspoty", -DATA_INT_LIMIT, DATA_INT_LIMIT, m_hotspotY);
    int textureWidth = 0, textureHeight = 0;
    if (TextureManagerInstance != nullptr) {
        // The texture loads into the pointer's own handle, which a reload reuses.
        TextureManagerInstance->LoadTexture(m_texture, texture);
        textureWidth = TextureManagerInstance->GetTextureWidth(m_texture);
        textureHeight = TextureManagerInstance->GetTextureHeight(m_texture);
    }
    const char* colour = element->Attribute("color");

    // The picture starts where the GUI's mouse position starts, off screen.
    ImageDesc desc;
    desc.left = -100;
    desc.top = -100;
    // For example, width 32 gives a picture spanning -100 to -68.
    desc.right = width - 100;
    desc.bottom = height - 100;
    desc.u = static_cast<uint16_t>(x);
    desc.v = static_cast<uint16_t>(y);
    desc.w = static_cast<uint16_t>(width);
    desc.h = static_cast<uint16_t>(height);
    desc.textureWidth = static_cast<uint16_t>(textureWidth);
    desc.textureHeight = static_cast<uint16_t>(textureHeight);
    desc.colour = colour != nullptr ? ParseColour(colour) : 0xFFFFFFFFu;
    desc.flags = IMAGE_QUAD;
    desc.texture = m_texture;
    // A reload replaces the previous image instead of adding another.
    delete m_image;
    m_image = new CImage();
    m_image->Create(desc);
    return true;
}

void CMousePointer::MoveTo(int x, int y)
{
    // With hotspot (4, 2), a mouse at (100, 50) places the picture at (96, 48).
    if (m_image) m_image->SetPosition(x - m_hotspotX, y - m_hotspotY, true);
}

void CMousePointer::Render()
{
    if (m_image) m_image->Render();
}

void CMousePointer::Rescale(float factor)
{
    if (m_image) m_image->Rescale(factor);
}
