// CLauncherApp: the launcher's application object. It runs the video-mode
// dialog once and ends the program.
#pragma once
#include "platform/mfc/Afx.h"

class CLauncherApp : public CWinApp {
public:
    CLauncherApp();

    // Runs the dialog; always FALSE, so the program ends when it closes.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
