// Painting on the GTK face of a window (internal to platform/mfc): the cairo
// context of the draw in progress, null when the window is not being drawn.
#pragma once
#include "platform/win32/Types.h"

class CWnd;

void* GtkPaintBegin(CWnd* window);
void GtkPaintEnd(CWnd* window);
void GtkPaintIcon(void* cairo, int x, int y, HICON icon);
