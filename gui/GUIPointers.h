// CGUIPointers: the GUI's own mouse pointers and text cursors, in GUI-file
// order, with the pointer drawn (0 after every mouse move; a control under
// the mouse that names a pointer selects it again) and the text cursor in
// use (-1 for none). The GUI system owns one and decides when the pointer
// is drawn; what the game writes (shown flag, hide delay, countdown) stays
// with the GUI system.
#pragma once
#include <string>
#include <vector>

class CEditLine;
class CMousePointer;
class CTextCursor;
class TiXmlElement;

class CGUIPointers {
public:
    CGUIPointers() = default;
    // Deletes every pointer and text cursor.
    ~CGUIPointers();

    // Appends a pointer or a text cursor and loads it from its element.
    void AddPointer(const TiXmlElement* element);
    void AddTextCursor(const TiXmlElement* element);
    // Deletes every pointer and text cursor.
    void Clear();

    // Pointer 0 and text cursor 0 become current.
    void ResetCurrent();
    // An empty name selects pointer 0; an unknown one keeps the current one.
    void SetPointer(const std::string& name);
    void SelectFirstPointer() { m_currentPointer = 0; }
    // Every pointer, not only the current one, follows the mouse.
    void MoveTo(int x, int y);
    // The edit line's cursor (by its `cursor` attribute, when its own name
    // is longer than 3 characters; none otherwise) is placed at its caret.
    void ShowTextCursor(const CEditLine& line);
    // The current text cursor stops blinking and is not drawn.
    void HideTextCursor();

    // One fixed step of every text cursor's blink.
    void Update(float step);
    void Rescale(float scale);
    // The current pointer, when it names a loaded one.
    void RenderPointer();
    // The current text cursor, when it names a loaded one (it draws only
    // while placed and in the visible half of its blink).
    void RenderTextCursor();

    int GetCurrentPointer() const { return m_currentPointer; }
    int GetCurrentTextCursor() const { return m_currentTextCursor; }
    const std::vector<CMousePointer*>& GetPointers() const { return m_pointers; }
    const std::vector<CTextCursor*>& GetTextCursors() const { return m_textCursors; }

private:
    CGUIPointers(const CGUIPointers&) = delete;
    CGUIPointers& operator=(const CGUIPointers&) = delete;

    std::vector<CMousePointer*> m_pointers;
    std::vector<CTextCursor*> m_textCursors;
    int m_currentPointer = 0;
    int m_currentTextCursor = 0;
};
