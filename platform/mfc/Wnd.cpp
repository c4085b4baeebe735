/*
 * Keeps every live framework window in one table keyed by handle, beside a queue of posted
 * messages and a quit flag. Handles are counted up from a fixed base as CreateFromTemplate makes a
 * dialog and its controls; MarkDestroyed drops a handle together with its queued messages, so
 * FromHandle and the pump never reach a destroyed window. SendMessage runs WindowProc at once: the
 * message map first, WM_COMMAND through OnCommand, then DefWindowProc. PostMessage queues and
 * wakes the GTK modal loop, which runs AfxPumpPostedMessages.
 */
#include "platform/mfc/Wnd.h"

#include <deque>
#include <map>

#include "platform/mfc/GtkHost.h"

namespace {

// Holds the handle rather than the object, so the pump can look the window up again when it runs
// the message.
struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowTable {
    std::map<HWND, CWnd*> windows;
    uintptr_t nextHandle = 0x7f000000u;  // far from the game window's small numbers
    std::deque<PostedMessage> posted;
    // Stays set from the pumped WM_QUIT until AfxResetMessageQueue.
    bool quitPosted = false;
};

WindowTable& W()
{
    static WindowTable table;
    return table;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd()
    : m_hWnd(nullptr),
      m_controlId(0),
      m_class(CONTROL_STATIC),
      m_style(0),
      m_exStyle(0),
      m_rect{ 0, 0, 0, 0 },
      m_bitmapId(0),
      m_check(BST_UNCHECKED),
      m_iconic(false),
      m_visible(false),
      m_enabled(true),
      m_icons{ nullptr, nullptr },
      m_parent(nullptr),
      m_owner(nullptr),
      m_widget(nullptr)
{
}

CWnd::~CWnd()
{
    MarkDestroyed();
}

CWnd* CWnd::FromHandle(HWND window)
{
    auto found = W().windows.find(window);
    return found != W().windows.end() ? found->second : nullptr;
}

void CWnd::CreateFromTemplate(const DialogTemplate& dialog, CWnd* owner)
{
    // Handles are never reused: a first dialog with two controls gets 0x7f000000, and its controls
    // get 0x7f000001 and 0x7f000002.
    m_hWnd = (HWND)(W().nextHandle++);
    W().windows[m_hWnd] = this;
    m_owner = owner;
    m_style = dialog.style;
    m_exStyle = dialog.exStyle;
    m_text = dialog.caption;
    // A dialog's rectangle starts at the origin, so its right and bottom edges are the client
    // size, e.g. a 200 x 100 unit template gives 300 x 163 pixels.
    m_rect = { 0, 0, AfxDialogUnitsToPixelsX(dialog.cx), AfxDialogUnitsToPixelsY(dialog.cy) };
    m_visible = true;
    m_iconic = false;
    for (const DialogControl& control : dialog.controls) {
        // The parent owns its controls in template order; the table holds only raw pointers to
        // them, and ClickButton relies on that order for radio groups.
        auto child = std::make_unique<CWnd>();
        child->m_hWnd = (HWND)(W().nextHandle++);
        W().windows[child->m_hWnd] = child.get();
        child->m_parent = this;
        child->m_controlId = control.id;
        child->m_class = control.controlClass;
        child->m_style = control.style;
        child->m_exStyle = control.exStyle;
        child->m_text = control.text;
        child->m_bitmapId = control.bitmapId;
        const int left = AfxDialogUnitsToPixelsX(control.x);
        const int top = AfxDialogUnitsToPixelsY(control.y);
        // Position and size are rounded separately, so the right edge is left plus the converted
        // width.
        child->m_rect = { left, top, left + AfxDialogUnitsToPixelsX(control.cx),
                          top + AfxDialogUnitsToPixelsY(control.cy) };
        child->m_visible = true;
        m_children.push_back(std::move(child));
    }
}

void CWnd::MarkDestroyed()
{
    // Returns at once on a second call, e.g. from the destructor after DestroyWindow.
    if (m_hWnd == nullptr)
        return;
    W().windows.erase(m_hWnd);
    for (auto it = W().posted.begin(); it != W().posted.end();)
        it = it->window == m_hWnd ? W().posted.erase(it) : it + 1;
    m_hWnd = nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // The GTK face is torn down first, while the children and handles it may use still exist.
    CGtkHost::Destroy(this);
    for (auto& child : m_children)
        child->MarkDestroyed();
    // Freeing the children runs their destructors, whose MarkDestroyed then returns at once
    // because their handles are already null.
    m_children.clear();
    m_systemMenu.reset();
    MarkDestroyed();
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr)
        return 0;
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr)
        return FALSE;
    W().posted.push_back({ m_hWnd, message, wParam, lParam });
    CGtkHost::WakeModalLoop();
    return TRUE;
}

// Each message is copied and popped before it is run, so a handler may post more; those run in
// this same call, because the loop goes on until the queue is empty.
void AfxPumpPostedMessages()
{
    while (!W().posted.empty()) {
        PostedMessage next = W().posted.front();
        W().posted.pop_front();
        if (next.message == WM_QUIT) {
            W().quitPosted = true;
            continue;
        }
        // A message whose window has gone since it was queued is dropped.
        if (CWnd* window = CWnd::FromHandle(next.window))
            window->SendMessage(next.message, next.wParam, next.lParam);
    }
}

bool AfxIsQuitPosted()
{
    return W().quitPosted;
}

void AfxResetMessageQueue()
{
    W().posted.clear();
    W().quitPosted = false;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // DefWindowProc runs only when the map has no entry, so a mapped handler that wants the
    // default must call it itself, as OnSysCommand does.
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Commands always report a result of 0; whether they are handled is left to OnCommand.
    if (message == WM_COMMAND) {
        *result = 0;
        return OnCommand(wParam, lParam);
    }
    // Non-command entries carry code 0 and id 0 in the map macros, so they are looked up with
    // zeros.
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
    if (entry == nullptr)
        return FALSE;
    *result = entry->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM /*lParam*/)
{
    // The low word is the control or command id, the high word the notification code, e.g.
    // MAKELONG(id, BN_CLICKED) from ClickButton.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

bool CWnd::IsButtonKind(DWORD kind) const
{
    return m_class == CONTROL_BUTTON && (m_style & BS_TYPEMASK) == kind;
}

void CWnd::ClickButton()
{
    // Non-buttons, disabled buttons and group boxes ignore a click.
    if (m_class != CONTROL_BUTTON || !m_enabled || IsButtonKind(BS_GROUPBOX))
        return;
    // An automatic radio button takes the check from the others of its
    // group: from the nearest WS_GROUP control at or before it up to the next.
    if (IsButtonKind(BS_AUTORADIOBUTTON) && m_parent != nullptr) {
        auto& siblings = m_parent->m_children;
        size_t self = 0;
        while (self < siblings.size() && siblings[self].get() != this)
            ++self;
        // E.g. with siblings A (WS_GROUP, radio), B (radio), C (radio), D (WS_GROUP), a click on C
        // gives self 2 and first 0; A and B are cleared, C is checked, and the walk stops at D.
        size_t first = self;
        while (first > 0 && (siblings[first]->m_style & WS_GROUP) == 0)
            --first;
        for (size_t i = first; i < siblings.size(); ++i) {
            if (i > first && (siblings[i]->m_style & WS_GROUP) != 0)
                break;
            // Other kinds of control inside the group are passed over without ending it.
            if (siblings[i]->IsButtonKind(BS_AUTORADIOBUTTON))
                siblings[i]->SendMessage(BM_SETCHECK, i == self ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    // The parent hears of the click only after the checks change, so its handler reads the new
    // state; lParam carries the control's handle.
    if (m_parent != nullptr)
        m_parent->SendMessage(WM_COMMAND, (WPARAM)(DWORD)MAKELONG(m_controlId, BN_CLICKED), (LPARAM)m_hWnd);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETICON: {
        // Any size other than ICON_BIG counts as the small one.
        const int which = wParam == ICON_BIG ? ICON_BIG : ICON_SMALL;
        HICON previous = m_icons[which];
        m_icons[which] = (HICON)lParam;
        CGtkHost::UpdateIcons(this);
        return (LRESULT)previous;
    }
    case WM_GETICON:
        return (LRESULT)m_icons[wParam == ICON_BIG ? ICON_BIG : ICON_SMALL];
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before it is matched.
        switch (wParam & 0xFFF0) {
        // WM_CLOSE goes through this window's own message handling.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
        }
        return 0;
    case BM_GETCHECK:
        return m_class == CONTROL_BUTTON ? m_check : 0;
    case BM_SETCHECK:
        if (m_class == CONTROL_BUTTON && !IsButtonKind(BS_GROUPBOX)) {
            // Any value other than BST_CHECKED, such as BST_INDETERMINATE, leaves the button
            // unchecked.
            m_check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
            CGtkHost::UpdateCheck(this);
        }
        return 0;
    case BM_CLICK:
        ClickButton();
        return 0;
    default:
        return 0;
    }
}

void CWnd::OnSysCommand(UINT id, LPARAM lParam)
{
    DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CWnd::OnPaint()
{
    // The controls draw themselves; the dialog's own face has nothing more.
    DefWindowProc(WM_PAINT, 0, 0);
}

HCURSOR CWnd::OnQueryDragIcon()
{
    // DefWindowProc returns 0 for this message, so the cursor is null unless a subclass handles
    // it.
    return (HCURSOR)DefWindowProc(WM_QUERYDRAGICON, 0, 0);
}

CMenu* CWnd::GetSystemMenu(BOOL revert)
{
    if (m_hWnd == nullptr || (m_style & WS_SYSMENU) == 0)
        return nullptr;
    // A revert rebuilds the menu and so discards what EnableMenuItem has changed since.
    if (m_systemMenu == nullptr || revert) {
        // The standard items of a fixed-size window with a minimise box.
        m_systemMenu = std::make_unique<CMenu>();
        m_systemMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "&Restore");
        m_systemMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_MOVE, "&Move");
        m_systemMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_SIZE, "&Size");
        m_systemMenu->AppendMenu(MF_STRING | ((m_style & WS_MINIMIZEBOX) ? MF_ENABLED : MF_GRAYED), SC_MINIMIZE,
                                 "Mi&nimize");
        m_systemMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_MAXIMIZE, "Ma&ximize");
        m_systemMenu->AppendMenu(MF_SEPARATOR);
        m_systemMenu->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    }
    return m_systemMenu.get();
}

BOOL CWnd::ShowWindow(int command)
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Returns the visibility from before the call; minimising and restoring leave it as it is.
    const BOOL wasVisible = m_visible ? TRUE : FALSE;
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // A second minimise, or a restore of a window that is not iconic, makes no GTK call.
        if (!m_iconic) {
            m_iconic = true;
            CGtkHost::Iconify(this, true);
        }
        break;
    case SW_RESTORE:
        if (m_iconic) {
            m_iconic = false;
            CGtkHost::Iconify(this, false);
        }
        break;
    case SW_HIDE: m_visible = false; break;
    default: m_visible = true; break;
    }
    // Keeps the menu in step with the new state: Restore is enabled only while iconic, Minimize
    // only while not iconic and with WS_MINIMIZEBOX.
    if (m_systemMenu != nullptr) {
        m_systemMenu->EnableMenuItem(SC_RESTORE, m_iconic ? MF_ENABLED : MF_GRAYED);
        m_systemMenu->EnableMenuItem(SC_MINIMIZE,
                                     !m_iconic && (m_style & WS_MINIMIZEBOX) ? MF_ENABLED : MF_GRAYED);
    }
    return wasVisible;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (rect == nullptr)
        return;
    *rect = { 0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top };
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return (HICON)SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)icon);
}

HICON CWnd::GetIcon(BOOL bigIcon) const
{
    // Reads the field directly, without a WM_GETICON message.
    return m_icons[bigIcon ? ICON_BIG : ICON_SMALL];
}

CWnd* CWnd::GetDlgItem(int id) const
{
    // Searches direct children only and returns the first match, so controls that share an id such
    // as -1 give the first of them.
    for (const auto& child : m_children)
        if (child->m_controlId == id)
            return child.get();
    return nullptr;
}

void CWnd::CheckRadioButton(int first, int last, int check)
{
    // Ids with no control are skipped; first greater than last does nothing, and no BN_CLICKED is
    // sent to the parent.
    for (int id = first; id <= last; ++id)
        CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* item = GetDlgItem(id))
        item->SendMessage(BM_SETCHECK, check, 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* item = GetDlgItem(id);
    // A missing control reads as 0, the same as unchecked.
    return item != nullptr ? (UINT)item->SendMessage(BM_GETCHECK, 0, 0) : 0;
}
