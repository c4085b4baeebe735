// CWinApp: the program's one application object. The program defines it as
// a global; AfxWinMain (called by the program's main) runs InitInstance and,
// when that returns TRUE, Run, then ExitInstance.
#pragma once
#include "platform/mfc/Wnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    // The application's own message loop: nothing to run without a main
    // window; returns ExitInstance().
    virtual int Run();
    virtual int ExitInstance();

    // The controls already have the three-dimensional look; always TRUE.
    BOOL Enable3dControls();
    // The icon group of that id; null when it is not registered. The icon
    // lives as long as the program.
    HICON LoadIcon(UINT id) const;
    afx_msg void OnHelp();

    CWnd* m_pMainWnd;
    const char* m_pszAppName;

    DECLARE_MESSAGE_MAP()
};

// The application object; null before it is constructed.
CWinApp* AfxGetApp();
// The framework's entry: runs the application object; the program's exit code.
int AfxWinMain(int argc, char** argv);
