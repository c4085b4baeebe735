// The dialog framework headless: templates, message maps, automatic radio
// groups, the ways a modal dialog ends, the system menu and minimising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/Afx.h"
#include "platform/mfc/MfcTesting.h"

namespace {

const int TEST_DIALOG = 9100;
const int PLAIN_DIALOG = 9101;
const DWORD RADIO = BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_CHILD | WS_VISIBLE;

// Registers two templates, and every DoModal depends on them being registered first. TEST_DIALOG
// has the buttons and radios that the tests use, while PLAIN_DIALOG keeps the same caption, size
// and font but has no controls and no WS_SYSMENU.
void RegisterTemplates()
{
    DialogTemplate dialog;
    dialog.id = TEST_DIALOG;
    dialog.caption = "Test";
    dialog.cx = 219;
    dialog.cy = 180;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
    dialog.exStyle = 0;
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    // WS_GROUP on 11 and on 21 starts a new group, so clicks on 11, 12 and 13 never touch 21 and
    // 22. Control 30 is an ordinary push button with no check state.
    dialog.controls = {
        { IDOK, CONTROL_BUTTON, "OK", 10, 10, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0 },
        { IDCANCEL, CONTROL_BUTTON, "Cancel", 70, 10, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, 0 },
        { 11, CONTROL_BUTTON, "a", 0, 40, 20, 10, RADIO | WS_GROUP, 0, 0 },
        { 12, CONTROL_BUTTON, "b", 20, 40, 20, 10, RADIO, 0, 0 },
        { 13, CONTROL_BUTTON, "c", 40, 40, 20, 10, RADIO, 0, 0 },
        { 21, CONTROL_BUTTON, "x", 0, 60, 20, 10, RADIO | WS_GROUP, 0, 0 },
        { 22, CONTROL_BUTTON, "y", 20, 60, 20, 10, RADIO, 0, 0 },
        { -1, CONTROL_BUTTON, "box", 0, 30, 100, 50, BS_GROUPBOX, 0, 0 },
        { 30, CONTROL_BUTTON, "push", 0, 90, 40, 10, BS_PUSHBUTTON, 0, 0 },
        { -1, CONTROL_STATIC, "", 0, 100, 8, 8, SS_LEFT | WS_GROUP, 0, 0 },
    };
    AfxRegisterDialogTemplate(dialog);
    // Only the id, style and controls change here, so every other field carries over from the
    // first registration.
    dialog.id = PLAIN_DIALOG;
    dialog.style = WS_POPUP | WS_CAPTION;
    dialog.controls.clear();
    AfxRegisterDialogTemplate(dialog);
}

// Each override and handler appends its name to calls, and the tests compare the whole sequence in
// order.
class CTestDialog : public CDialog {
public:
    explicit CTestDialog(int templateId = TEST_DIALOG) : CDialog(templateId) {}
    std::vector<std::string> calls;

protected:
    BOOL OnInitDialog() override
    {
        calls.push_back("init");
        return TRUE;
    }
    void OnOK() override
    {
        calls.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        calls.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnA() { calls.push_back("a"); }
    afx_msg void OnX() { calls.push_back("x"); }
    afx_msg void OnPush() { calls.push_back("push"); }
    // The call is recorded and then forwarded to CDialog. That way SC_CLOSE still goes on to
    // OnCancel and SC_MINIMIZE and SC_RESTORE still change the iconic state.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam)
    {
        calls.push_back("sys " + std::to_string(id));
        CDialog::OnSysCommand(id, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

// Only 11, 21 and 30 have click handlers here.
BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(11, OnA)
    ON_BN_CLICKED(21, OnX)
    ON_BN_CLICKED(30, OnPush)
END_MESSAGE_MAP()

class MfcDialog : public ::testing::Test {
protected:
    // Resetting the queue keeps a WM_QUIT left by an earlier test from ending this one's dialog.
    void SetUp() override
    {
        AfxSetHeadless(true);
        AfxResetMessageQueue();
        RegisterTemplates();
    }
    void TearDown() override
    {
        // Drivers capture test locals by reference, so the driver is cleared before those locals
        // go out of scope.
        AfxSetModalDriver(nullptr);
        AfxResetMessageQueue();
    }
};

// The checks are returned in the order 11, 12, 13, 21, 22, which is the order of the expected
// vectors below.
std::vector<UINT> Checks(CDialog& dialog)
{
    std::vector<UINT> checks;
    for (int id : { 11, 12, 13, 21, 22 })
        checks.push_back(dialog.IsDlgButtonChecked(id));
    return checks;
}

}  // namespace

TEST_F(MfcDialog, AutomaticRadioButtonsMoveTheCheckWithinTheirGroupOnly)
{
    std::vector<std::vector<UINT>> seen;
    // The driver runs inside DoModal after OnInitDialog. It never closes the dialog, so DoModal
    // returns IDCANCEL.
    AfxSetModalDriver([&](CDialog& dialog) {
        dialog.GetDlgItem(12)->SendMessage(BM_CLICK);
        dialog.GetDlgItem(21)->SendMessage(BM_CLICK);
        seen.push_back(Checks(dialog));
        dialog.GetDlgItem(11)->SendMessage(BM_CLICK);
        dialog.GetDlgItem(11)->SendMessage(BM_CLICK);  // a checked button stays checked
        seen.push_back(Checks(dialog));
        // BM_SETCHECK sets the one button and leaves its group alone.
        dialog.GetDlgItem(13)->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
        seen.push_back(Checks(dialog));
        // This checks 22 and clears 21, but 13 keeps the check it got from BM_SETCHECK, giving
        // {1,0,1,0,1}.
        dialog.CheckRadioButton(21, 22, 22);
        seen.push_back(Checks(dialog));
        dialog.GetDlgItem(30)->SendMessage(BM_CLICK);
        // The click still reaches OnPush, which records "push" last.
        EXPECT_EQ(0u, dialog.IsDlgButtonChecked(30));
    });
    CTestDialog dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ((std::vector<UINT>{ 0, 1, 0, 1, 0 }), seen[0]);
    EXPECT_EQ((std::vector<UINT>{ 1, 0, 0, 1, 0 }), seen[1]);
    EXPECT_EQ((std::vector<UINT>{ 1, 0, 1, 1, 0 }), seen[2]);
    EXPECT_EQ((std::vector<UINT>{ 1, 0, 1, 0, 1 }), seen[3]);
    // Each click reaches the map's handler; 12 and 13 have none.
    EXPECT_EQ((std::vector<std::string>{ "init", "x", "a", "a", "push" }), dialog.calls);
}

TEST_F(MfcDialog, ModalDialogEndsByTheWayItIsClosed)
{
    // Each case gives a way to act on the open dialog, the result DoModal must return and the
    // calls that must be recorded.
    struct Case {
        const char* name;
        std::function<void(CDialog&)> act;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        { "driver leaves it open", [](CDialog&) {}, IDCANCEL, { "init" } },
        { "OK button", [](CDialog& d) { d.GetDlgItem(IDOK)->SendMessage(BM_CLICK); }, IDOK, { "init", "ok" } },
        { "Enter", [](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); }, IDOK, { "init", "ok" } },
        { "Escape", [](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); }, IDCANCEL, { "init", "cancel" } },
        { "close box", [](CDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL,
          { "init", "sys 61536", "cancel" } },
        { "EndDialog", [](CDialog& d) { d.EndDialog(42); }, 42, { "init" } },
        { "WM_QUIT", [](CDialog& d) { d.PostMessage(WM_QUIT); }, -1, { "init" } },
        { "WM_QUIT after EndDialog",
          [](CDialog& d) {
              // When WM_QUIT is posted first, EndDialog's code still wins (IDOK). WM_QUIT on its
              // own makes DoModal return -1.
              d.PostMessage(WM_QUIT);
              d.EndDialog(IDOK);
          },
          IDOK, { "init" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue is reset on each pass so that the WM_QUIT posted by one case does not end the
        // next dialog.
        AfxResetMessageQueue();
        AfxSetModalDriver(c.act);
        CTestDialog dialog;
        EXPECT_EQ(c.result, dialog.DoModal());
        EXPECT_EQ(c.calls, dialog.calls);
        // However the dialog ended, its window handle is cleared once DoModal returns.
        EXPECT_EQ(nullptr, dialog.m_hWnd);
    }
}

TEST_F(MfcDialog, MissingTemplateFailsWithoutRunningTheDialog)
{
    bool driven = false;
    AfxSetModalDriver([&](CDialog&) { driven = true; });
    // No template 9999 is registered, so DoModal returns -1 before OnInitDialog or the driver can
    // run.
    CTestDialog dialog(9999);
    EXPECT_EQ(-1, dialog.DoModal());
    EXPECT_FALSE(driven);
    EXPECT_TRUE(dialog.calls.empty());
}

TEST_F(MfcDialog, ControlsArePlacedInPixelsOfTheTemplateFont)
{
    AfxSetModalDriver([](CDialog& dialog) {
        RECT client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(329, client.right);  // 219 x 6 / 4, rounded
        EXPECT_EQ(293, client.bottom);  // 180 x 13 / 8, rounded
        // 70 x 6 / 4 = 105 and 10 x 13 / 8 = 16.25, which gives 16. For the size, 50 x 6 / 4 = 75
        // and 14 x 13 / 8 = 22.75, which rounds to 23.
        RECT cancel = dialog.GetDlgItem(IDCANCEL)->GetControlRect();
        EXPECT_EQ(105, cancel.left);
        EXPECT_EQ(16, cancel.top);
        EXPECT_EQ(105 + 75, cancel.right);
        EXPECT_EQ(16 + 23, cancel.bottom);
        EXPECT_EQ(nullptr, dialog.GetDlgItem(777));
    });
    CTestDialog dialog;
    dialog.DoModal();
}

TEST_F(MfcDialog, SystemMenuMinimiseAndRestore)
{
    AfxSetModalDriver([](CDialog& dialog) {
        CMenu* menu = dialog.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        // The second call returns the same menu, so items appended to it stay in place.
        EXPECT_EQ(menu, dialog.GetSystemMenu(FALSE));
        const MenuItem& last = menu->GetItems().back();
        EXPECT_EQ((UINT)SC_CLOSE, last.id);
        EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
        EXPECT_TRUE(menu->AppendMenu(MF_STRING, 0x10, "&Extra"));
        // A string item with a null text is refused, so "&Extra" stays last.
        EXPECT_FALSE(menu->AppendMenu(MF_STRING, 0x20, nullptr));
        EXPECT_EQ("&Extra", menu->GetItems().back().text);

        EXPECT_FALSE(dialog.IsIconic());
        dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        EXPECT_TRUE(dialog.IsIconic());
        dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_FALSE(dialog.IsIconic());
        dialog.EndDialog(IDOK);
    });
    CTestDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());

    // PLAIN_DIALOG lacks WS_SYSMENU, so it has no system menu.
    AfxSetModalDriver([](CDialog& plain) { EXPECT_EQ(nullptr, plain.GetSystemMenu(FALSE)); });
    CTestDialog plain(PLAIN_DIALOG);
    plain.DoModal();
}

TEST_F(MfcDialog, CallsOnAWindowThatIsGoneFailHarmlessly)
{
    // This dialog was never run, so it has no window. Sending returns 0 without reaching OnOK, and
    // posting fails without queueing WM_QUIT.
    CTestDialog dialog;
    EXPECT_EQ(0, dialog.SendMessage(WM_COMMAND, IDOK, 0));
    EXPECT_FALSE(dialog.PostMessage(WM_QUIT));
    EXPECT_EQ(nullptr, dialog.GetSystemMenu(FALSE));
    // Handle 1 belongs to no window, so no CWnd is found for it.
    EXPECT_EQ(nullptr, CWnd::FromHandle((HWND)(uintptr_t)1));
    EXPECT_TRUE(dialog.calls.empty());
    EXPECT_FALSE(AfxIsQuitPosted());
}
