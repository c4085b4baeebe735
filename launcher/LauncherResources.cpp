// The launcher's resource script: its two dialogs, its string and its icon.
// The banner and icon pictures are PNG blobs embedded by cmake/Launcher.cmake.
#include "launcher/Resource.h"
#include "platform/mfc/Afx.h"

namespace {

// Auto radio buttons drawn as push buttons: a click checks one and clears the others of its group,
// and each group begins at a control marked WS_GROUP.
const DWORD RADIO = BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_CHILD | WS_VISIBLE;

// Laid out as a resource script would be: positions and sizes in dialog units of the 8-point font,
// and -1 for controls that no code addresses.
DialogTemplate VideoModeDialogTemplate()
{
    DialogTemplate dialog;
    dialog.id = IDD_VIDEOMODE_DIALOG;
    dialog.caption = "Select a video mode....";
    dialog.cx = 219;
    dialog.cy = 180;
    dialog.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                   WS_MINIMIZEBOX;
    // Gives the launcher's only window a taskbar button.
    dialog.exStyle = WS_EX_APPWINDOW;
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    // Start and Exit carry IDOK and IDCANCEL, so they reach OnOK and the default cancel; the
    // sunken static shows the IDB_BANNER picture.
    dialog.controls = {
        { IDOK, CONTROL_BUTTON, "Start", 84, 140, 50, 14, BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0 },
        { IDCANCEL, CONTROL_BUTTON, "Exit", 171, 162, 40, 11, BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0 },
        { IDC_RES640, CONTROL_BUTTON, "640 x 480", 13, 68, 60, 15, RADIO | WS_GROUP, 0, 0 },
        { IDC_RES800, CONTROL_BUTTON, "800 x 600", 79, 68, 60, 15, RADIO, 0, 0 },
        { IDC_RES1024, CONTROL_BUTTON, "1024 x 768", 145, 68, 60, 15, RADIO, 0, 0 },
        { IDC_FULLSCREEN, CONTROL_BUTTON, "Fullscreen", 46, 110, 60, 15, RADIO | WS_GROUP, 0, 0 },
        { IDC_DESKTOP, CONTROL_BUTTON, "Desktop Window", 112, 110, 60, 15, RADIO, 0, 0 },
        { -1, CONTROL_BUTTON, "Resolution", 7, 57, 204, 38, BS_GROUPBOX | WS_CHILD | WS_VISIBLE, 0, 0 },
        { -1, CONTROL_BUTTON, "Fullscreen or Desktop Window", 7, 98, 204, 38, BS_GROUPBOX | WS_CHILD | WS_VISIBLE,
          0, 0 },
        { -1, CONTROL_STATIC, "", 7, 7, 204, 46, SS_BITMAP | SS_SUNKEN | WS_BORDER | WS_CHILD | WS_VISIBLE,
          WS_EX_CLIENTEDGE, IDB_BANNER },
        { IDC_FORUM, CONTROL_BUTTON, "[ Online Support Forums ]", 59, 164, 94, 9,
          BS_PUSHBUTTON | BS_FLAT | WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_TRANSPARENT, 0 },
        { -1, CONTROL_STATIC, "", 9, 161, 8, 8, SS_LEFT | WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 0 },
    };
    return dialog;
}

// The box that CVideoModeDialog::OnSysCommand opens from the system menu.
DialogTemplate AboutDialogTemplate()
{
    const DWORD CENTRED = SS_CENTER | WS_CHILD | WS_VISIBLE | WS_GROUP;
    DialogTemplate dialog;
    dialog.id = IDD_ABOUTBOX;
    dialog.caption = "About";
    dialog.cx = 235;
    dialog.cy = 83;
    dialog.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.exStyle = 0;
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    // OK is the default button, so Enter closes the box.
    dialog.controls = {
        { -1, CONTROL_STATIC, "Plindor Launcher, Version 1.3", 7, 7, 221, 8, CENTRED | SS_NOPREFIX, 0, 0 },
        { -1, CONTROL_STATIC, "A puzzle game timed to music.", 7, 22, 221, 10,
          CENTRED, 0, 0 },
        { IDOK, CONTROL_BUTTON, "OK", 88, 62, 50, 14,
          BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 0 },
        { -1, CONTROL_STATIC, "Code\nThe Plindor team", 24, 36, 81, 19, CENTRED, WS_EX_STATICEDGE, 0 },
        { -1, CONTROL_STATIC, "Art and music\nThe Plindor team", 125, 36, 85, 18, CENTRED, WS_EX_STATICEDGE, 0 },
    };
    return dialog;
}

// Registers everything under the ids that CDialog, LoadString and LoadIcon are given in the dialog
// code.
struct LauncherResources {
    LauncherResources()
    {
        AfxRegisterDialogTemplate(VideoModeDialogTemplate());
        AfxRegisterDialogTemplate(AboutDialogTemplate());
        // The ampersand marks the item's access key; OnInitDialog adds the item only when this
        // string loads non-empty.
        AfxRegisterString(IDS_ABOUTBOX, "&About...");
        // IDR_MAINFRAME groups the two images; the CVideoModeDialog constructor loads the icon by
        // that group id.
        AfxRegisterIconGroup({ IDR_MAINFRAME, { IDI_MAINFRAME_32, IDI_MAINFRAME_16 } });
    }
};

// A namespace-scope object, so its constructor does the registration during static initialization,
// with no call from elsewhere.
const LauncherResources g_launcherResources;

}  // namespace
