/*
 * Owns heap-allocated mouse pointers and text cursors and tracks the current one of each by list
 * position. Render and cursor calls check that position against the list size, so an unmatched
 * position or -1 draws nothing.
 */
#include "gui/GUIPointers.h"

#include "gui/MousePointer.h"
#include "gui/TextCursor.h"
#include "gui/controls/EditLine.h"

CGUIPointers::~CGUIPointers() { Clear(); }

void CGUIPointers::AddPointer(const TiXmlElement* element)
{
    // The pointer joins the list before Load runs, so Clear and the destructor delete it whatever
    // Load does; the same holds for text cursors.
    m_pointers.push_back(new CMousePointer());
    m_pointers.back()->Load(element);
}

void CGUIPointers::AddTextCursor(const TiXmlElement* element)
{
    m_textCursors.push_back(new CTextCursor());
    m_textCursors.back()->Load(element);
}

void CGUIPointers::Clear()
{
    for (CMousePointer* pointer : m_pointers) delete pointer;
    m_pointers.clear();
    for (CTextCursor* cursor : m_textCursors) delete cursor;
    m_textCursors.clear();
}

void CGUIPointers::ResetCurrent()
{
    m_currentPointer = 0;
    m_currentTextCursor = 0;
}

void CGUIPointers::SetPointer(const std::string& name)
{
    if (name.empty()) {
        m_currentPointer = 0;
        return;
    }
    // The loop stops at the first match, so when names repeat, the earliest pointer in GUI-file
    // order wins.
    for (size_t i = 0; i < m_pointers.size(); ++i) {
        if (m_pointers[i]->GetName() == name) {
            m_currentPointer = static_cast<int>(i);
            return;
        }
    }
}

void CGUIPointers::MoveTo(int x, int y)
{
    for (CMousePointer* pointer : m_pointers) pointer->MoveTo(x, y);
}

void CGUIPointers::ShowTextCursor(const CEditLine& line)
{
    if (m_textCursors.empty()) return;
    // When the cursor name matches no loaded text cursor, the index stays as it was and the
    // previously current cursor is placed at this line's caret instead.
    if (line.GetName().size() > 3) {
        for (size_t i = 0; i < m_textCursors.size(); ++i) {
            if (m_textCursors[i]->GetName() == line.GetCursorName()) {
                m_currentTextCursor = static_cast<int>(i);
                break;
            }
        }
    } else {
        m_currentTextCursor = -1;
    }
    // The unsigned cast turns -1 into a huge value, so this one comparison rejects both -1 and any
    // index past the end.
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->PlaceAt(line.GetCaretX(), line.GetTop());
}

void CGUIPointers::HideTextCursor()
{
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->Deactivate();
}

void CGUIPointers::Update(float step)
{
    for (CTextCursor* cursor : m_textCursors) cursor->Update(step);
}

void CGUIPointers::Rescale(float scale)
{
    for (CMousePointer* pointer : m_pointers) pointer->Rescale(scale);
    for (CTextCursor* cursor : m_textCursors) cursor->Rescale(scale);
}

void CGUIPointers::RenderPointer()
{
    if (m_currentPointer >= 0 && m_currentPointer < static_cast<int>(m_pointers.size()))
        m_pointers[m_currentPointer]->Render();
}

void CGUIPointers::RenderTextCursor()
{
    if (!m_textCursors.empty() && static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->Render();
}
