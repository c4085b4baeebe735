/*
 * Keeps a menu as a flat item list: AppendMenu adds items in order and EnableMenuItem changes the
 * gray state of the first string item with a given id.
 */
#include "platform/mfc/Menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text)
{
    // A separator keeps only its flag; any id and text passed with it are dropped.
    if ((flags & MF_SEPARATOR) != 0) {
        m_items.push_back({ MF_SEPARATOR, 0, std::string() });
        return TRUE;
    }
    if (text == nullptr)
        return FALSE;
    m_items.push_back({ flags, (UINT)id, text });
    return TRUE;
}

BOOL CMenu::EnableMenuItem(UINT id, UINT enable)
{
    for (MenuItem& item : m_items) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            // Only the MF_GRAYED and MF_DISABLED bits of enable are taken, so an enable value
            // carrying neither bit clears both.
            item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
            return TRUE;
        }
    }
    return FALSE;
}
