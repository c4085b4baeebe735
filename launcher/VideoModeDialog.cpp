/*
 * Runs the player's choice of video mode. The constructor sets the defaults of 1024 x 768 full
 * screen, and OnInitDialog replaces them with the values stored in the registry, then checks the
 * matching buttons. The click handlers keep m_resolution and m_fullscreen in step with the
 * buttons, and OnOK stores the pair before replacing the process with the game, passing
 * ModeArgument's string. The system menu gains an About item, and the forum button opens the
 * support page with the program registered for web pages.
 */
#include "launcher/VideoModeDialog.h"

#include <cstdio>   // Required for: fprintf
#include <cstring>  // Required for: strstr
#include <string>

#include "launcher/AboutDialog.h"
#include "launcher/Resource.h"

// The game's own notes: its README, shipped next to the programs.
const char* const SUPPORT_FORUM_ADDRESS = "README.md";

namespace {

// Lives under HKEY_CURRENT_USER; OnInitDialog opens it for reading, and SaveSettings creates or
// opens it for writing.
const char* const SETTINGS_KEY = "Software\\Plindor";

// One DWORD value; false when it is missing, unreadable or longer than 4 bytes.
bool ReadDword(HKEY key, const char* name, DWORD* value)
{
    // The size tells the call how much room the 4-byte buffer has, so a larger value makes the
    // call fail instead of being copied.
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    *value = data;
    return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CVideoModeDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_RES640, OnResolution640)
    ON_BN_CLICKED(IDC_RES800, OnResolution800)
    ON_BN_CLICKED(IDC_RES1024, OnResolution1024)
    ON_BN_CLICKED(IDC_FULLSCREEN, OnFullscreen)
    ON_BN_CLICKED(IDC_DESKTOP, OnDesktopWindow)
    ON_BN_CLICKED(IDC_FORUM, OnForumButton)
END_MESSAGE_MAP()

CVideoModeDialog::CVideoModeDialog(CWnd* parent)
    : CDialog(IDD_VIDEOMODE_DIALOG, parent), m_icon(nullptr), m_resolution(3), m_fullscreen(1)
{
    // With no application object, the icon stays null.
    if (AfxGetApp() != nullptr)
        m_icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CVideoModeDialog::DoDataExchange(void* dataExchange)
{
    // The fields follow the buttons through the click handlers only.
    CDialog::DoDataExchange(dataExchange);
}

const char* CVideoModeDialog::ModeArgument(int resolution, int fullscreen)
{
    static const char* const ARGUMENTS[3][2] = {
        { "640F", "640T" },
        { "800F", "800T" },
        { "1024F", "1024T" },
    };
    // Choices out of range fall to the last row: resolution 2 gives row 1, while 0 or 7 give row
    // 2.
    const int row = resolution >= 1 && resolution <= 3 ? resolution - 1 : 2;
    // Any non-zero flag picks column 1, the T strings: (1, 1) gives "640T" and (2, 0) gives
    // "800F".
    return ARGUMENTS[row][fullscreen != 0 ? 1 : 0];
}

BOOL CVideoModeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString aboutItem;
        aboutItem.LoadString(IDS_ABOUTBOX);
        // An empty string means the resource was not found, and then neither a separator nor an
        // item is added.
        if (!aboutItem.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutItem);
        }
    }
    // The same icon serves as both the big and the small icon.
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // Each value is judged by itself; one out of range keeps its default.
        DWORD value = 0;
        if (ReadDword(key, "Fullscreen", &value) && (value == 0 || value == 1))
            m_fullscreen = value == 1 ? 1 : 0;
        if (ReadDword(key, "Resolution", &value) && value >= 1 && value <= 3)
            m_resolution = (int)value;
        RegCloseKey(key);
    }

    static const int RESOLUTION_BUTTONS[3] = { IDC_RES640, IDC_RES800, IDC_RES1024 };
    // m_resolution is always 1 to 3 here, either the default 3 or a stored value that passed the
    // range test, so the index runs from 0 to 2.
    if (CWnd* button = GetDlgItem(RESOLUTION_BUTTONS[m_resolution - 1]))
        button->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    // One button of each group is checked; the radio style clears the others when the player
    // clicks.
    if (CWnd* button = GetDlgItem(m_fullscreen != 0 ? IDC_FULLSCREEN : IDC_DESKTOP))
        button->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    return TRUE;
}

bool CVideoModeDialog::SaveSettings(int resolution, int fullscreen)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Normalised to 0 or 1, the only values OnInitDialog accepts back; Resolution is written
    // exactly as given.
    const DWORD fullscreenValue = fullscreen != 0 ? 1 : 0;
    const DWORD resolutionValue = (DWORD)resolution;
    bool stored =
        RegSetValueExA(key, "Fullscreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fullscreenValue), 4) ==
        ERROR_SUCCESS;
    // The second write runs even when the first one failed, and stored stays true only when both
    // succeeded.
    stored = RegSetValueExA(key, "Resolution", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&resolutionValue), 4) ==
                 ERROR_SUCCESS &&
             stored;
    // Both values reach the file together when the key is closed.
    return RegCloseKey(key) == ERROR_SUCCESS && stored;
}

void CVideoModeDialog::OnOK()
{
    // The launcher has no log of its own: a choice that cannot be kept is
    // reported on the standard error stream, and the game still starts.
    if (!SaveSettings(m_resolution, m_fullscreen)) {
        // The path comes from the platform layer; when it is empty, the message names the unset
        // HOME instead.
        const char* path = Win32RegistryPath();
        std::fprintf(stderr, "LaunchPlindor: could not store the video mode in %s\n",
                     path[0] != '\0' ? path : "(no folder for settings: HOME is not set)");
    }

    // The game takes the launcher's place; it returns only when it cannot start.
    _spawnl(_P_OVERLAY, "Plindor.exe", "Plindor", ModeArgument(m_resolution, m_fullscreen), nullptr);

    // The quit message ends the message loop, and closing the dialog ends DoModal in
    // CLauncherApp::InitInstance.
    PostMessage(WM_QUIT, 0, 0);
    CDialog::OnOK();
}

void CVideoModeDialog::OnSysCommand(UINT id, LPARAM lParam)
{
    // The id is compared after masking, as system commands require; every other command goes to
    // CDialog.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDialog about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CVideoModeDialog::OnPaint()
{
    // When minimised, the icon is drawn centred in the client area: a 36-pixel-wide client and a
    // 32-pixel icon give x = (36 - 32 + 1) / 2 = 2.
    if (IsIconic()) {
        CPaintDC dc(this);
        // The default handling erases the background behind the icon first.
        SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);
        const int iconWidth = GetSystemMetrics(SM_CXICON);
        const int iconHeight = GetSystemMetrics(SM_CYICON);
        RECT client;
        GetClientRect(&client);
        const int x = (client.right - client.left - iconWidth + 1) / 2;
        const int y = (client.bottom - client.top - iconHeight + 1) / 2;
        dc.DrawIcon(x, y, m_icon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CVideoModeDialog::OnQueryDragIcon()
{
    // This icon is shown while the minimised window is dragged.
    return (HCURSOR)m_icon;
}

// Each handler only records the button's value; nothing is stored until OnOK.
void CVideoModeDialog::OnResolution640()
{
    m_resolution = 1;
}

void CVideoModeDialog::OnResolution800()
{
    m_resolution = 2;
}

void CVideoModeDialog::OnResolution1024()
{
    m_resolution = 3;
}

void CVideoModeDialog::OnFullscreen()
{
    m_fullscreen = 1;
}

void CVideoModeDialog::OnDesktopWindow()
{
    m_fullscreen = 0;
}

std::string CVideoModeDialog::ForumAddress()
{
    // Any "://" in the address counts as a web address.
    if (std::strstr(SUPPORT_FORUM_ADDRESS, "://") != nullptr)
        return SUPPORT_FORUM_ADDRESS;
    return Win32LocalFileAddress(SUPPORT_FORUM_ADDRESS);
}

void CVideoModeDialog::OnForumButton()
{
    char program[MAX_PATH] = {};
    // Looks up the program registered for files like output.html and writes its path into program;
    // the result code is checked before program is used.
    HINSTANCE found = FindExecutableA("output.html", "", program);
    // SE_ERR_NOASSOC means no program is registered, the one failure that is reported to the
    // player.
    if ((intptr_t)found == SE_ERR_NOASSOC) {
        // Without a word the button would seem broken.
        MessageBoxA(m_hWnd, "No program to open web pages was found on this system (xdg-open and a browser).",
                    "Online Support", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Other results up to 32 are errors and are dropped silently, as is an empty program path.
    if ((intptr_t)found <= 32 || program[0] == '\0')
        return;
    const std::string address = ForumAddress();
    if (address.empty()) {
        MessageBoxA(m_hWnd, "The support page, README.md, is not next to the launcher.", "Online Support",
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Runs the program that was found, with the address as its argument, instead of opening the
    // address through its own association.
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_DEFAULT;
    info.hwnd = m_hWnd;
    info.lpVerb = "open";
    info.lpFile = program;
    info.lpParameters = address.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&info);
}
