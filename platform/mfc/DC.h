// CDC: a device context to paint a window with. On screen it wraps the GTK
// window's cairo context of the current draw; without one (headless) the
// drawing calls are only recorded.
#pragma once
#include <vector>

#include "platform/win32/Win32.h"

class CWnd;

struct DrawIconRecord {
    HWND window;
    int x;
    int y;
    HICON icon;
};

class CDC {
public:
    explicit CDC(CWnd* window);
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return (HDC)this; }
    // Draws the icon's 32 x 32 image with its top left corner at (x, y) in
    // client coordinates. FALSE for a null icon.
    BOOL DrawIcon(int x, int y, HICON icon);

protected:
    CWnd* m_window;
    void* m_cairo;  // cairo_t of the draw in progress; null headless
};

// Every DrawIcon call of the program, in order (for tests).
const std::vector<DrawIconRecord>& AfxGetDrawIconRecords();
void AfxClearDrawIconRecords();
