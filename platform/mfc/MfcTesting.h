// Test seams of the dialog framework.
#pragma once
#include <functional>

class CDialog;

// Headless mode: no GTK window; on when the program runs headless
// (Win32RunsHeadless) unless set here.
void AfxSetHeadless(bool headless);
bool AfxIsHeadless();
// Called by every headless DoModal after WM_INITDIALOG with the running
// dialog: the stand-in for the user. Null: the dialog ends at once with
// IDCANCEL.
using ModalDriver = std::function<void(CDialog& dialog)>;
void AfxSetModalDriver(ModalDriver driver);
// Forgets posted messages and a posted WM_QUIT.
void AfxResetMessageQueue();
