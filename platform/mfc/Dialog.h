// CDialog: a modal dialog made from a registered dialog template.
//
// DoModal builds the window and its controls from the template, sends
// WM_INITDIALOG (OnInitDialog) and runs the modal loop until EndDialog. On
// screen the dialog is a GTK window; headless (Win32RunsHeadless, or
// AfxSetHeadless) no window is made: the controls exist only as framework
// windows, the modal driver (MfcTesting.h) plays the user, and a dialog the
// driver leaves open ends with IDCANCEL.
//
// Keys: Enter is the OK command, Escape the Cancel command, F1 the Help
// command; the close box is the system command SC_CLOSE, which closes the
// dialog as Cancel does.
#pragma once
#include "platform/mfc/Wnd.h"

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or the EndDialog result; -1 when the template is
    // missing or no window could be made, or when WM_QUIT ended the loop.
    virtual INT_PTR DoModal();
    // Ends the modal loop with the result (the window goes when DoModal returns).
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    UINT GetTemplateId() const { return m_templateId; }
    bool IsEnded() const { return m_ended; }
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(void* dataExchange);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    UINT m_templateId;
    CWnd* m_parentWnd;
    bool m_ended;
    int m_result;

    friend class CGtkHost;
    DECLARE_MESSAGE_MAP()
};
