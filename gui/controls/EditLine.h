// CEditLine: the one-line text entry control ("EDITLINE"). It keeps a text
// and a caret, takes characters and editing keys while it has the focus,
// draws the text (or a mask per character) as one text image over its state
// images, and places the GUI's text cursor at the caret.
#pragma once
#include <cstdint>
#include <string>

#include "gui/Control.h"

class CFont;

// Editing keys (virtual-key codes) the line acts on when they are released.
const int EDITLINE_KEY_ENTER = 13;
const int EDITLINE_KEY_END = 35;
const int EDITLINE_KEY_HOME = 36;
const int EDITLINE_KEY_LEFT = 37;
const int EDITLINE_KEY_RIGHT = 39;
const int EDITLINE_KEY_DELETE = 46;

class CEditLine : public CControl {
public:
    CEditLine();
    // Deletes the text image.
    ~CEditLine() override;

    void OnKeyUp(int key) override;
    void OnChar(int ch) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    // False when the base fails or no font (not even a default one) exists;
    // the line then keeps working but draws and measures no text.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    void MoveBy(int dx, int dy) override;
    void Render() override;
    void Scale(float factor) override;

    // Rebuilds the text image from m_text; whoever writes m_text calls it.
    // The caret is kept inside the new text.
    void RebuildText();
    // Computes the caret x and shows the GUI's text cursor there.
    void PlaceCaret();

    // Writes the text and rebuilds it (raises no event).
    void SetText(const std::string& text);
    const std::string& GetEditText() const { return m_text; }

    int GetCaretIndex() const { return m_caretIndex; }
    int GetCaretX() const { return m_caretX; }
    bool HasFocus() const { return m_focused != 0; }
    int GetMaxChars() const { return m_maxChars; }
    bool IsPassword() const { return m_password != 0; }
    int GetMask() const { return m_mask; }
    bool IsReadOnly() const { return m_readOnly != 0; }
    float GetTextScale() const { return m_textScale; }
    uint32_t GetColour() const { return m_colour; }
    CFont* GetFont() const { return m_font; }
    CImage* GetTextImage() const { return m_textImage; }

    // The edited text; the game and the file dialog write it directly and
    // then call RebuildText.
    std::string m_text;

private:
    // Advance of one character at the text scale, rounded; 0 without a font.
    int MeasureChar(unsigned char ch) const;

    CImage* m_textImage;
    CFont* m_font;
    int32_t m_maxChars;
    int32_t m_caretIndex;
    uint8_t m_focused;
    int32_t m_caretX;
    uint32_t m_colour;
    uint8_t m_password;
    int32_t m_mask;
    uint8_t m_readOnly;
    float m_textScale;
};
