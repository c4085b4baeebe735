/*
 * Loads a CString from the string table; a registered empty string also gives FALSE.
 */
#include "platform/mfc/String.h"

#include "platform/mfc/ResourceTable.h"

BOOL CString::LoadString(UINT id)
{
    m_text = AfxLoadString(id);
    return m_text.empty() ? FALSE : TRUE;
}
