// CPictureBox: a picture ("PICTUREBOX"): one quad showing a region of a
// texture, optionally enlarged or shrunk by `scale`. The control holds one
// reference to its texture from loading to destruction.
#pragma once
#include <string>

#include "engine/ResourceHandle.h"
#include "gui/Control.h"

class CPictureBox : public CControl {
public:
    CPictureBox();
    // Releases the control's texture reference before the images go.
    ~CPictureBox() override;

    // The base load, then tu, tv, scale, bitmap and color build the quad.
    // A bitmap that cannot be found shows the built-in texture.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;

    // Swaps the texture: the old one loses the control's reference, the
    // control and the picture take one each of the new one. The quad keeps
    // its rectangle and texture coordinates. A name found nowhere leaves
    // both on the built-in texture (slot 0).
    void SetBitmap(const std::string& name);

    ResourceHandle GetTexture() const { return m_texture; }

private:
    ResourceHandle m_texture;
};
