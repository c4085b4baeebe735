// CMousePointer: one picture of the GUI's own mouse pointer, a textured quad
// placed so that its hotspot pixel sits on the mouse position.
#pragma once
#include <string>

#include "engine/ResourceHandle.h"

class CImage;
class TiXmlElement;

// Texture names of pointers are cut to this many characters.
const size_t POINTER_TEXTURE_NAME_MAX = 63;

class CMousePointer {
public:
    CMousePointer();
    // Releases the texture and deletes the image.
    virtual ~CMousePointer();

    // Reads a Pointer element; always true (a texture found nowhere draws
    // the built-in one).
    bool Load(const TiXmlElement* element);
    // Places the picture at (x - hotspot x, y - hotspot y).
    void MoveTo(int x, int y);
    void Render();
    void Rescale(float factor);

    const std::string& GetName() const { return m_name; }
    int GetHotspotX() const { return m_hotspotX; }
    int GetHotspotY() const { return m_hotspotY; }
    CImage* GetImage() const { return m_image; }
    ResourceHandle GetTexture() const { return m_texture; }

private:
    CMousePointer(const CMousePointer&) = delete;
    CMousePointer& operator=(const CMousePointer&) = delete;

    int m_hotspotX;
    int m_hotspotY;
    CImage* m_image;
    ResourceHandle m_texture;
    std::string m_name;
};
