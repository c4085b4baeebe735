// Styles: named sets of texture rectangles the GUI cuts its images from.
// A frame style is the 3 x 3 cell grid of a nine-slice frame (width and height
// give one cell), an icon style a single rectangle. Styles are created and
// deleted only by IGraphicsManager; images copy an element's texture handle
// without a reference, so the style must outlive them.
#pragma once
#include <string>
#include <vector>

#include "engine/ResourceHandle.h"

class TiXmlElement;

// Fields shared by frame and icon styles. The texture is a copy of the handle
// in the owning style's texture list, unset (index 0, not valid) when the
// element names no texture.
class FrameStyle {
public:
    virtual ~FrameStyle() = default;

    ResourceHandle texture{0, false};
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::string name;
};

class IconStyle {
public:
    virtual ~IconStyle() = default;

    ResourceHandle texture{0, false};
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::string name;
};

class CStyle {
public:
    CStyle();
    virtual ~CStyle();

    CStyle(const CStyle&) = delete;
    CStyle& operator=(const CStyle&) = delete;

    // Reads one Style element. False (after one log line) when a Frame or
    // Icon has no name; the elements read so far stay until the style is
    // deleted.
    bool Load(const TiXmlElement* element);

    // First element of that name in document order (case-sensitive); null
    // for a null name or no match. No message.
    const FrameStyle* FindFrame(const char* name) const;
    const IconStyle* FindIcon(const char* name) const;

    const std::string& GetName() const { return m_name; }
    const std::vector<FrameStyle>& GetFrames() const { return m_frames; }
    const std::vector<IconStyle>& GetIcons() const { return m_icons; }
    const std::vector<ResourceHandle>& GetTextureReferences() const { return m_textures; }

private:
    std::string m_name;
    std::vector<FrameStyle> m_frames;
    std::vector<IconStyle> m_icons;
    // One entry per Frame and Icon read, unset handles included; the style
    // holds one texture reference for each valid one.
    std::vector<ResourceHandle> m_textures;
};
