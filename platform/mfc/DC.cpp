/*
 * Draws icons for a window: each call is appended to one process-wide list that tests read, and is
 * painted through GTK when a cairo context is set.
 */
#include "platform/mfc/DC.h"

#include "platform/mfc/GtkPaint.h"
#include "platform/mfc/Wnd.h"

namespace {

std::vector<DrawIconRecord>& Records()
{
    static std::vector<DrawIconRecord> records;
    return records;
}

}  // namespace

CDC::CDC(CWnd* window) : m_window(window), m_cairo(nullptr)
{
}

BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    if (icon == nullptr)
        return FALSE;
    // Recorded before painting, so headless draws are logged too; a context without a window
    // records a null window.
    Records().push_back({ m_window != nullptr ? m_window->m_hWnd : nullptr, x, y, icon });
    if (m_cairo != nullptr)
        GtkPaintIcon(m_cairo, x, y, icon);
    return TRUE;
}

const std::vector<DrawIconRecord>& AfxGetDrawIconRecords()
{
    return Records();
}

void AfxClearDrawIconRecords()
{
    Records().clear();
}
