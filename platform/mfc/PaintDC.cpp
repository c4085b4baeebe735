/*
 * The constructor starts the window's GTK draw; the destructor ends it.
 */
#include "platform/mfc/PaintDC.h"

#include "platform/mfc/GtkPaint.h"

CPaintDC::CPaintDC(CWnd* window) : CDC(window)
{
    m_cairo = GtkPaintBegin(window);
}

CPaintDC::~CPaintDC()
{
    GtkPaintEnd(m_window);
}
