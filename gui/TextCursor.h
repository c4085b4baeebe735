// CTextCursor: the blinking caret that an edit line places at its insertion
// point; one textured quad drawn in the "on" half of each blink period.
#pragma once
#include <string>

#include "engine/ResourceHandle.h"

class CImage;
class TiXmlElement;

class CTextCursor {
public:
    CTextCursor();
    // Releases the texture and deletes the image.
    virtual ~CTextCursor();

    // Reads a Cursor element; always true.
    bool Load(const TiXmlElement* element);
    // Advances the blink while the cursor is placed.
    void Update(float step);
    // Moves the caret to (x, y) and makes it active; the blink goes on.
    void PlaceAt(int x, int y);
    // Stops drawing and blinking until the next PlaceAt.
    void Deactivate() { m_active = false; }
    void Render();
    void Rescale(float factor);

    const std::string& GetName() const { return m_name; }
    bool IsActive() const { return m_active; }
    bool IsBlinkOn() const { return m_blinkOn; }
    float GetBlinkPeriod() const { return m_blinkPeriod; }
    CImage* GetImage() const { return m_image; }

private:
    CTextCursor(const CTextCursor&) = delete;
    CTextCursor& operator=(const CTextCursor&) = delete;

    float m_blinkPeriod;
    float m_blinkTimer;
    bool m_blinkOn;
    CImage* m_image;
    bool m_active;
    std::string m_name;
    ResourceHandle m_texture;
};
