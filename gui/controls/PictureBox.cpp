#include "gui/controls/PictureBox.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Colour.h"
#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "gui/Image.h"
#include "render/TextureManager.h"

namespace {

// Texture slot 0 is the texture manager's built-in texture.
const ResourceHandle BUILT_IN_TEXTURE(0, true);

}  // namespace

CPictureBox::CPictureBox() { Reset(); }

CPictureBox::~CPictureBox()
{
    if (TextureManagerInstance) TextureManagerInstance->ReleaseTexture(m_texture);
}

bool CPictureBox::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CPictureBox : Could not load base.");
        return false;
    }

    // Kept within the range the layout can add up and scale.
    int tu = 0, tv = 0;
    double scale = 1.0;
    const char* bitmap = nullptr;
    const char* color = nullptr;
    if (element) {
        tu = ReadClampedIntAttribute(element, "tu");
        tv = ReadClampedIntAttribute(element, "tv");
        scale = ReadClampedDoubleAttribute(element, "scale", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT, 1.0);
        bitmap = element->Attribute("bitmap");
        color = element->Attribute("color");
    }

    m_texture = BUILT_IN_TEXTURE;
    if (bitmap && TextureManagerInstance) TextureManagerInstance->LoadTexture(m_texture, bitmap);

    const int width = m_right - m_left;
    const int height = m_bottom - m_top;
    ImageDesc desc;
    desc.left = m_left;
    desc.top = m_top;
    desc.right = m_left + static_cast<int>(width * scale);
    desc.bottom = m_top + static_cast<int>(height * scale);
    desc.u = static_cast<uint16_t>(tu);
    desc.v = static_cast<uint16_t>(tv);
    desc.w = static_cast<uint16_t>(width);
    desc.h = static_cast<uint16_t>(height);
    if (TextureManagerInstance) {
        desc.textureWidth = static_cast<uint16_t>(TextureManagerInstance->GetTextureWidth(m_texture));
        desc.textureHeight = static_cast<uint16_t>(TextureManagerInstance->GetTextureHeight(m_texture));
    }
    desc.colour = color ? ParseColour(color) : 0xFFFFFFFFu;
    desc.flags = IMAGE_QUAD;
    desc.texture = m_texture;

    // The scale changes the size on screen; the texture region stays the
    // unscaled size.
    m_right = desc.right;
    m_bottom = desc.bottom;

    CImage* image = new CImage();
    image->Create(desc);
    SetImage(STATE_NORMAL, 0, image);
    SetState(STATE_NORMAL);
    return true;
}

void CPictureBox::SetBitmap(const std::string& name)
{
    if (TextureManagerInstance) TextureManagerInstance->ReleaseTexture(m_texture);
    // Never keep the index just released: a failed load leaves the built-in one.
    m_texture = BUILT_IN_TEXTURE;
    if (TextureManagerInstance) TextureManagerInstance->LoadTexture(m_texture, name);
    // The quad keeps its rectangle and texture coordinates: a form shows a
    // whole picture by loading the box with one that its region spans.
    if (CImage* image = m_images[STATE_NORMAL][0]) image->SetTexture(name.c_str());
}
