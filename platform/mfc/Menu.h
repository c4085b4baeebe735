// CMenu: a window's system menu as a list of items. The dialog's GTK window
// shows it as a pop-up (the caption's icon button, a right click on the
// caption, or Alt+Space); choosing an item sends WM_SYSCOMMAND with its id.
#pragma once
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

struct MenuItem {
    UINT flags;  // MF_SEPARATOR, MF_GRAYED
    UINT id;
    std::string text;  // with its '&' mnemonic marks and a "\t" shortcut text
};

class CMenu {
public:
    // MF_STRING (with id and text) or MF_SEPARATOR; FALSE for a string item
    // without text.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr);
    BOOL EnableMenuItem(UINT id, UINT enable);
    int GetMenuItemCount() const { return (int)m_items.size(); }
    const std::vector<MenuItem>& GetItems() const { return m_items; }

private:
    std::vector<MenuItem> m_items;
};
