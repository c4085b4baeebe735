// CAboutDialog: the about box of the system menu.
#pragma once
#include "platform/mfc/Afx.h"

class CAboutDialog : public CDialog {
public:
    CAboutDialog();
};
