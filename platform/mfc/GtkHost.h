// CGtkHost: the GTK 3 face of the framework's windows (internal to
// platform/mfc). Every call does nothing for a window without a widget, so
// headless windows pass through unchanged.
#pragma once

class CWnd;
class CDialog;

class CGtkHost {
public:
    // Initialises GTK on first use; false when there is no display.
    static bool Start();
    // Builds the dialog's window and controls (the framework windows exist
    // already). False when GTK cannot make them.
    static bool CreateDialogWindow(CDialog* dialog);
    // Runs the dialog's modal loop until it ends or WM_QUIT is posted.
    static void RunModalLoop(CDialog* dialog);
    static void EndModalLoop(CDialog* dialog);
    static void Destroy(CWnd* window);
    static void WakeModalLoop();
    static void UpdateIcons(CWnd* window);
    static void UpdateCheck(CWnd* control);
    static void Iconify(CWnd* window, bool iconic);
};
