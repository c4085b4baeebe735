/*
 * The application object shows the video-mode dialog once, modally, and then lets the program end.
 */
#include "launcher/LauncherApp.h"

#include "launcher/VideoModeDialog.h"

BEGIN_MESSAGE_MAP(CLauncherApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CLauncherApp::CLauncherApp()
{
}

// The one application object.
CLauncherApp theApp;

BOOL CLauncherApp::InitInstance()
{
    Enable3dControls();
    CVideoModeDialog dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // Cleared before the dialog, a local, goes out of scope.
    m_pMainWnd = nullptr;
    return FALSE;
}
