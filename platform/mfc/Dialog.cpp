/*
 * Runs modal dialogs. DoModal builds the window from the registered template and sends
 * WM_INITDIALOG. Headless, it then pumps posted messages and the modal driver; otherwise it runs
 * the GTK loop. It always destroys the window before returning. EndDialog records the result and
 * stops the GTK loop, and the map sends IDOK and IDCANCEL to OnOK and OnCancel.
 */
#include "platform/mfc/Dialog.h"

#include "platform/mfc/GtkHost.h"
#include "platform/mfc/MfcTesting.h"
#include "platform/mfc/WinApp.h"

void AfxRunModalDriver(CDialog& dialog);

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId), m_parentWnd(parent), m_ended(false), m_result(0)
{
}

CDialog::~CDialog()
{
    DestroyWindow();
}

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* dialog = AfxFindDialogTemplate((int)m_templateId);
    // A dialog that already has a window is refused rather than run a second time.
    if (dialog == nullptr || m_hWnd != nullptr)
        return -1;
    const bool headless = AfxIsHeadless();
    if (!headless && !CGtkHost::Start())
        return -1;

    // Without a parent the application's main window owns the dialog.
    CWnd* owner = m_parentWnd;
    // The main window never becomes its own owner, and an owner that has no window yet is passed
    // as null.
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this)
        owner = AfxGetApp()->m_pMainWnd;
    CreateFromTemplate(*dialog, owner != nullptr && owner->m_hWnd != nullptr ? owner : nullptr);
    // On a GTK failure the framework window is torn down, so no half-made dialog stays behind.
    if (!headless && !CGtkHost::CreateDialogWindow(this)) {
        DestroyWindow();
        return -1;
    }
    m_ended = false;
    m_result = 0;
    SendMessage(WM_INITDIALOG, 0, 0);

    if (headless) {
        AfxPumpPostedMessages();
        // Posted messages are drained first because one may end the dialog or post quit; in either
        // case the driver is skipped.
        if (!m_ended && !AfxIsQuitPosted()) {
            AfxRunModalDriver(*this);
            AfxPumpPostedMessages();
        }
    } else if (!m_ended && !AfxIsQuitPosted()) {
        CGtkHost::RunModalLoop(this);
    }
    INT_PTR result = m_result;
    // A dialog left open yields -1 when WM_QUIT was posted and IDCANCEL otherwise.
    if (!m_ended)
        result = AfxIsQuitPosted() ? -1 : IDCANCEL;
    // Marked ended before DestroyWindow, so an EndDialog reached during destruction does nothing.
    m_ended = true;
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result)
{
    // Only the first EndDialog on a live window counts; later calls keep the first result.
    if (m_hWnd == nullptr || m_ended)
        return;
    m_ended = true;
    m_result = result;
    CGtkHost::EndModalLoop(this);
}

BOOL CDialog::UpdateData(BOOL /*saveAndValidate*/)
{
    DoDataExchange(nullptr);
    return TRUE;
}

void CDialog::DoDataExchange(void* /*dataExchange*/)
{
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A dialog closes as its Cancel button does.
    if (message == WM_CLOSE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, (WPARAM)(DWORD)MAKELONG(IDCANCEL, BN_CLICKED),
                    (LPARAM)(cancel != nullptr ? cancel->m_hWnd : nullptr));
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCmdMsg(UINT id, int code)
{
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    // Commands the dialog does not handle go to the application object.
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->OnCmdMsg(id, code) : FALSE;
}
