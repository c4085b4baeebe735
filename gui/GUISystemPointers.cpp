// The GUI system's mouse pointers and text cursors: the current pointer by
// name, the pointers following the mouse, and the caret an edit line places.
#include "gui/GUISystem.h"

#include "gui/MousePointer.h"
#include "gui/TextCursor.h"
#include "gui/controls/EditLine.h"

// An empty name selects 0 even when no pointers are loaded; an unknown name leaves the current
// pointer unchanged.
void CGUISystem::SetPointer(const std::string& name)
{
    if (name.empty()) {
        m_currentPointer = 0;
        return;
    }
    for (size_t i = 0; i < m_pointers.size(); ++i) {
        if (m_pointers[i]->GetName() == name) {
            m_currentPointer = static_cast<int>(i);
            return;
        }
    }
}

void CGUISystem::MovePointers()
{
    for (CMousePointer* pointer : m_pointers) pointer->MoveTo(m_mouseX, m_mouseY);
}

void CGUISystem::ShowTextCursor(CEditLine* line)
{
    if (line == nullptr || m_textCursors.empty()) return;
    // A line name of three characters or fewer clears the current cursor. A longer one searches by
    // cursor name, and if no cursor matches, the previous one stays current.
    if (line->GetName().size() > 3) {
        for (size_t i = 0; i < m_textCursors.size(); ++i) {
            if (m_textCursors[i]->GetName() == line->GetCursorName()) {
                m_currentTextCursor = static_cast<int>(i);
                break;
            }
        }
    } else {
        m_currentTextCursor = -1;
    }
    // The unsigned cast turns -1 into a huge value, so one compare rejects both -1 and an index
    // past the end.
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->PlaceAt(line->GetCaretX(), line->GetTop());
}

void CGUISystem::HideTextCursor(CEditLine*)
{
    if (static_cast<unsigned>(m_currentTextCursor) < m_textCursors.size())
        m_textCursors[m_currentTextCursor]->Deactivate();
}
