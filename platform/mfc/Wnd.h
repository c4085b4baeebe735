// CWnd: a window of the dialog framework (a dialog or one of its controls).
//
// Messages go through the class's message map first (WindowProc), then to
// DefWindowProc, which gives the system's default behaviour for the few
// messages the framework knows: WM_SETICON/WM_GETICON, WM_SYSCOMMAND
// (SC_CLOSE, SC_MINIMIZE, SC_RESTORE) and on buttons BM_SETCHECK,
// BM_GETCHECK and BM_CLICK. A window handle names a live framework window
// only; calls on a window without one fail harmlessly.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourceTable.h"

class CGtkHost;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The framework window of a handle; null for any other handle.
    static CWnd* FromHandle(HWND window);

    // Runs the window's message handling at once; 0 without a window.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the modal loop; WM_QUIT ends every running
    // modal loop (each returns -1 unless its dialog has ended already).
    // FALSE without a window.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The system menu of a window with WS_SYSMENU (built on the first call);
    // null for other windows. revert TRUE restores the standard items.
    CMenu* GetSystemMenu(BOOL revert);
    BOOL IsIconic() const { return m_iconic ? TRUE : FALSE; }
    // SW_MINIMIZE, SW_RESTORE, SW_SHOW and SW_HIDE.
    BOOL ShowWindow(int command);
    // (0, 0, client width, client height) in pixels.
    void GetClientRect(LPRECT rect) const;
    // Through WM_SETICON; returns the previous icon of that size.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    DWORD GetStyle() const { return m_style; }
    const std::string& GetWindowText() const { return m_text; }
    CWnd* GetParent() const { return m_parent; }
    BOOL IsWindowEnabled() const { return m_enabled ? TRUE : FALSE; }

    // Controls of a dialog, by id; null when there is none.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return m_controlId; }
    // Checks check and clears the others of first..last (BM_SETCHECK).
    void CheckRadioButton(int first, int last, int check);
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // The control's picture (SS_BITMAP statics): the bitmap resource id.
    int GetBitmapId() const { return m_bitmapId; }
    // The control's rectangle in the parent's client pixels.
    RECT GetControlRect() const { return m_rect; }
    bool IsButtonKind(DWORD kind) const;

    virtual BOOL DestroyWindow();

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Handled through the message map; result in *result.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();

    // Makes the window (and for a dialog, its controls) from a template.
    void CreateFromTemplate(const DialogTemplate& dialog, CWnd* owner);
    void ClickButton();
    void MarkDestroyed();

    int m_controlId;
    DialogControlClass m_class;
    DWORD m_style;
    DWORD m_exStyle;
    std::string m_text;
    RECT m_rect;
    int m_bitmapId;
    int m_check;
    bool m_iconic;
    bool m_visible;
    bool m_enabled;
    HICON m_icons[2];  // ICON_SMALL, ICON_BIG
    std::unique_ptr<CMenu> m_systemMenu;
    CWnd* m_parent;
    CWnd* m_owner;
    std::vector<std::unique_ptr<CWnd>> m_children;
    void* m_widget;  // the GtkWidget on screen; null headless

    friend class CGtkHost;
    DECLARE_MESSAGE_MAP()
};

// Runs the queued messages (the modal loop does this between events).
void AfxPumpPostedMessages();
// Whether WM_QUIT has been posted since the last reset.
bool AfxIsQuitPosted();
