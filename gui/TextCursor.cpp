/*
 * Draws a blinking caret as one textured quad. Load builds the quad from an element: x and y pick
 * its corner within the texture, and width and height give both the drawn and the sampled size.
 * PlaceAt moves the image and turns the cursor on, and Update flips the drawn half while the
 * cursor is on. Render draws only while the cursor is on and in its drawn half.
 */
#include "gui/TextCursor.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/XmlAttributes.h"
#include "gui/Image.h"
#include "render/TextureManager.h"

// The blink starts in its drawn half, so a caret appears as soon as it is
// placed.
CTextCursor::CTextCursor()
    : m_blinkPeriod(0.5f), m_blinkTimer(0.0f), m_blinkOn(true), m_image(nullptr), m_active(false), m_texture(-1, false)
{
}

CTextCursor::~CTextCursor()
{
    // The handle starts with index -1, so a cursor whose texture was never loaded releases
    // nothing.
    if (TextureManagerInstance != nullptr && m_texture.index >= 0) TextureManagerInstance->ReleaseTexture(m_texture);
    delete m_image;
}

bool CTextCursor::Load(const TiXmlElement* element)
{
    // Without an element no image exists, so PlaceAt and Render both do nothing.
    if (element == nullptr) return true;
    // Kept within the range the layout can add up and scale.
    const int x = ReadClampedIntAttribute(element, "x");
    const int y = ReadClampedIntAttribute(element, "y");
    const int width = ReadClampedIntAttribute(element, "width");
    const int height = ReadClampedIntAttribute(element, "height");
    if (const char* name = element->Attribute("name")) m_name = name;
    int textureWidth = 0, textureHeight = 0;
    if (TextureManagerInstance != nullptr) {
        if (const char* texture = element->Attribute("texture")) {
            std::string name = texture;
            TextureManagerInstance->LoadTexture(m_texture, name);
        }
        textureWidth = TextureManagerInstance->GetTextureWidth(m_texture);
        textureHeight = TextureManagerInstance->GetTextureHeight(m_texture);
    }

    ImageDesc desc;
    desc.right = width;
    desc.bottom = height;
    desc.u = static_cast<uint16_t>(x);
    desc.v = static_cast<uint16_t>(y);
    desc.w = static_cast<uint16_t>(width);
    desc.h = static_cast<uint16_t>(height);
    desc.textureWidth = static_cast<uint16_t>(textureWidth);
    desc.textureHeight = static_cast<uint16_t>(textureHeight);
    desc.colour = 0xFFFFFFFFu;
    desc.flags = IMAGE_QUAD;
    desc.texture = m_texture;
    delete m_image;
    m_image = new CImage();
    m_image->Create(desc);
    return true;
}

void CTextCursor::Update(float step)
{
    if (!m_active) return;
    m_blinkTimer += step;
    // Subtracting the period keeps the overshoot. With a period of 0.5 and steps of 0.2 the timer
    // goes 0.2, 0.4, 0.6, then flips and restarts at 0.1.
    if (m_blinkTimer > m_blinkPeriod) {
        m_blinkTimer -= m_blinkPeriod;
        m_blinkOn = !m_blinkOn;
    }
}

void CTextCursor::PlaceAt(int x, int y)
{
    if (m_image == nullptr) return;
    m_image->SetPosition(x, y, true);
    m_active = true;
}

void CTextCursor::Render()
{
    if (m_image != nullptr && m_active && m_blinkOn) m_image->Render();
}

void CTextCursor::Rescale(float factor)
{
    if (m_image) m_image->Rescale(factor);
}
