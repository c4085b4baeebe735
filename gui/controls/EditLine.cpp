/*
 * Implements the one-line entry. Load reads the limit, font, colour and the password, mask and
 * read-only switches. RebuildText turns m_text into a text image over the control's rectangle, and
 * PlaceCaret turns the caret index into an x and asks the GUI system to show its cursor. Mouse
 * presses give or take the focus and place the caret, characters arrive through OnChar and editing
 * keys through OnKeyUp. Each edit rebuilds the image, raises EVENT_CHANGED and places the caret
 * again.
 */
#include "gui/controls/EditLine.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/Colour.h"
#include "engine/Log.h"
#include "engine/StringHelpers.h"
#include "engine/XmlAttributes.h"
#include "gui/GUISystem.h"
#include "gui/Image.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"

namespace {

const int DEFAULT_MAX_CHARS = 64;
const int MAX_MAX_CHARS = 255;
// Masked text is drawn up to this many characters.
const size_t MAX_MASKED_CHARS = 255;

// Only the first letter counts: "True" and "t" are true, while "yes" and "false" are not.
bool FirstLetterIsTrue(const char* text) { return text != nullptr && (text[0] == 'T' || text[0] == 't'); }

}  // namespace

CEditLine::CEditLine()
    : m_textImage(nullptr),
      m_font(nullptr),
      m_maxChars(DEFAULT_MAX_CHARS),
      m_caretIndex(0),
      m_focused(0),
      m_caretX(0),
      m_colour(0xFFFFFFFFu),
      m_password(0),
      m_mask('*'),
      m_readOnly(0),
      m_textScale(1.0f)
{
}

CEditLine::~CEditLine() { delete m_textImage; }

bool CEditLine::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CEditLine : Could not load base.");
        return false;
    }
    m_textScale = 1.0f;
    if (element == nullptr) {
        m_font = IGraphicsManager::GetDefaultFont();
        return m_font != nullptr;
    }

    // Numbers beyond the int range read at the range's ends, not wrapped.
    const int maxChars = ReadClampedIntAttribute(element, "maxchars");
    // For example, maxchars 300 or 0 becomes 64, 40 stays 40, and a negative number is kept.
    m_maxChars = (maxChars == 0 || maxChars > MAX_MAX_CHARS) ? DEFAULT_MAX_CHARS : maxChars;

    const char* fontName = element->Attribute("font");
    m_font = nullptr;
    if (fontName != nullptr)
        m_font = IGraphicsManager::FindFont(fontName);
    else
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CEditLine : No font specified.");
    if (m_font == nullptr) m_font = IGraphicsManager::GetDefaultFont();

    const char* colour = element->Attribute("color");
    m_colour = colour != nullptr ? ParseColour(colour) : 0xFFFFFFFFu;
    // When the attribute is absent, the earlier setting stays.
    if (const char* password = element->Attribute("password")) m_password = FirstLetterIsTrue(password) ? 1 : 0;
    const int mask = ReadClampedIntAttribute(element, "mask");
    // The mask is read as a number, not as a character. A value of 0 keeps '*', and only the low
    // byte of the mask is drawn.
    if (mask != 0) m_mask = mask;
    if (const char* readOnly = element->Attribute("readonly")) m_readOnly = FirstLetterIsTrue(readOnly) ? 1 : 0;

    if (m_font == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CEditLine : Could not find font (%s) or default font",
                      fontName ? fontName : "");
        return false;
    }
    return true;
}

int CEditLine::MeasureChar(unsigned char ch) const
{
    if (m_font == nullptr) return 0;
    // For example, an advance of 7 at scale 1.5 gives 10.5, which rounds to 11.
    return static_cast<int>(m_font->GetCharAdvance(ch) * m_textScale + 0.5f);
}

void CEditLine::RebuildText()
{
    // The image is made anew on each call rather than updated.
    delete m_textImage;
    m_textImage = nullptr;
    // Text written from outside may be shorter than where the caret stood.
    const int length = static_cast<int>(m_text.size());
    if (m_caretIndex > length) m_caretIndex = length;
    if (m_caretIndex < 0) m_caretIndex = 0;
    if (m_font == nullptr) return;

    ImageDesc desc;
    desc.left = m_left;
    desc.top = m_top;
    desc.right = m_right;
    desc.bottom = m_bottom;
    desc.colour = m_colour;
    desc.font = m_font;
    desc.scale = m_textScale;
    desc.flags = IMAGE_TEXT | IMAGE_ALIGN_MIDDLE | IMAGE_ALIGN_LEFT;
    if (m_password) {
        // Mask characters stop at 255, however long the text is.
        const size_t count = m_text.size() < MAX_MASKED_CHARS ? m_text.size() : MAX_MASKED_CHARS;
        desc.text.assign(count, static_cast<char>(m_mask & 0xFF));
    } else {
        desc.text = m_text;
    }
    m_textImage = new CImage();
    m_textImage->Create(desc);
}

void CEditLine::SetText(const std::string& text)
{
    m_text = text;
    RebuildText();
}

void CEditLine::PlaceCaret()
{
    // The x starts one left of the control's left edge. Plain text adds each character's rounded
    // advance up to the caret, the same measure OnMouseDown uses. Password text takes the mask
    // advance times the whole text length, rounded once.
    int x = m_left - 1;
    if (m_password) {
        if (m_font != nullptr)
            x += static_cast<int>(static_cast<float>(m_text.size()) *
                                      static_cast<float>(m_font->GetCharAdvance(static_cast<unsigned char>(m_mask))) *
                                      m_textScale +
                                  0.5f);
    } else {
        for (int i = 0; i < m_caretIndex && i < static_cast<int>(m_text.size()); ++i)
            x += MeasureChar(static_cast<unsigned char>(m_text[i]));
    }
    m_caretX = x;
    if (CGUISystem* gui = GetGUISystem()) gui->ShowTextCursor(this);
}

bool CEditLine::OnMouseDown(int x, int y)
{
    if (m_readOnly) return false;
    if (HitTest(x, y)) {
        m_focused = 1;
        if (m_text.empty()) {
            m_caretIndex = 0;
        } else {
            const int length = static_cast<int>(m_text.size());
            // The caret goes before the first character whose right edge reaches x. With 8-wide
            // characters starting at 100, a click at 110 finds edges 108 and then 116, so the
            // caret goes to 1. A click past the last edge leaves the caret at the end.
            int edge = m_left;
            m_caretIndex = length;
            for (int i = 0; i < length; ++i) {
                edge += MeasureChar(static_cast<unsigned char>(m_text[i]));
                if (edge >= x) {
                    m_caretIndex = i;
                    break;
                }
            }
        }
        PlaceCaret();
        return true;
    }
    // A press elsewhere takes the focus away and hides the cursor.
    if (m_focused) {
        if (CGUISystem* gui = GetGUISystem()) gui->HideTextCursor(this);
        m_focused = 0;
    }
    return false;
}

bool CEditLine::OnMouseMove(int x, int y)
{
    if (m_readOnly) return false;
    if (HitTest(x, y)) {
        if (!m_hovered) {
            RaiseEvent(EVENT_MOUSE_ENTER);
            m_hovered = 1;
        }
        ApplyPointer();
        return true;
    }
    m_hovered = 0;
    return false;
}

void CEditLine::OnChar(int ch)
{
    if (m_readOnly || !m_focused) return;
    // Only the low byte of the character is used.
    const int code = ch & 0xFF;
    const int length = static_cast<int>(m_text.size());
    // Code 8 removes the character before the caret and steps the caret back.
    if (code == 8 && m_caretIndex > 0 && length > 0) {
        StrDelete(m_text, m_caretIndex - 1);
        --m_caretIndex;
        RebuildText();
        RaiseEvent(EVENT_CHANGED);
        PlaceCaret();
        return;
    }
    // Any other code below 32, or from 160 up, is dropped.
    if (code < 32 || code >= 160) return;
    // A negative limit, like one already reached, takes nothing.
    if (length >= m_maxChars) return;
    StrInsert(m_text, m_caretIndex, std::string(1, static_cast<char>(code)));
    RebuildText();
    ++m_caretIndex;
    PlaceCaret();
    // Unlike the deletions, an insertion places the caret before raising EVENT_CHANGED.
    RaiseEvent(EVENT_CHANGED);
}

void CEditLine::OnKeyUp(int key)
{
    if (m_readOnly || !m_focused) return;
    const int length = static_cast<int>(m_text.size());
    // Keys act on release, and only by their low byte.
    switch (key & 0xFF) {
    case EDITLINE_KEY_ENTER:
        RaiseEvent(EVENT_ENTER_KEY);
        // The focus is checked again because raising EVENT_ENTER_KEY comes first.
        if (m_focused) {
            if (CGUISystem* gui = GetGUISystem()) gui->HideTextCursor(this);
            m_focused = 0;
        }
        break;
    case EDITLINE_KEY_END:
        m_caretIndex = length;
        PlaceCaret();
        break;
    case EDITLINE_KEY_HOME:
        m_caretIndex = 0;
        PlaceCaret();
        break;
    case EDITLINE_KEY_LEFT:
        if (m_caretIndex > 0) {
            --m_caretIndex;
            PlaceCaret();
        }
        break;
    case EDITLINE_KEY_RIGHT:
        if (m_caretIndex < length) {
            ++m_caretIndex;
            PlaceCaret();
        }
        break;
    case EDITLINE_KEY_DELETE:
        if (length > 0 && m_caretIndex < length) {
            StrDelete(m_text, m_caretIndex);
            RebuildText();
            RaiseEvent(EVENT_CHANGED);
            PlaceCaret();
        }
        break;
    default:
        break;
    }
}

void CEditLine::MoveBy(int dx, int dy)
{
    CControl::MoveBy(dx, dy);
    // The text image is built from the control's rectangle, so it is remade after every move.
    RebuildText();
}

void CEditLine::Render()
{
    if (!m_visible) return;
    CControl::Render();
    if (m_textImage) m_textImage->Render();
}

void CEditLine::Scale(float factor)
{
    CControl::Scale(factor);
    if (m_textImage) m_textImage->ScaleBy(factor, factor);
    // The factor replaces the text scale rather than multiplying it. Later rebuilds and measures
    // use it as the whole scale until Load resets it to 1.
    m_textScale = factor;
}
