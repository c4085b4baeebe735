// The GUI's message box: its vocabulary (which buttons and icon a box shows
// and what its answer callback receives) and CMessageBox, the one box of the
// GUI system. The box is a form of the GUI system's table with the labels
// Title and Line1 to Line5, the buttons Yes, No, Cancel and Ok (all four
// required) and the icons EMark, QMark and Stop (used only when all three
// exist); it is filled, centred on the screen and shown modal, and hidden
// again by its buttons before their answer reaches the callback.
#pragma once
#include "engine/ResourceHandle.h"

class CControl;
class CGUISystem;

enum MessageBoxButtons {
    MSGBOX_YESNO = 1,
    MSGBOX_YESNOCANCEL = 2,
    MSGBOX_OK = 3,
};

enum MessageBoxIcon {
    MSGBOX_ICON_EXCLAMATION = 1,
    MSGBOX_ICON_QUESTION = 2,
    MSGBOX_ICON_STOP = 3,
    MSGBOX_ICON_NONE = 4,
};

enum MessageBoxResult {
    MSGBOX_RESULT_YES = 1,
    MSGBOX_RESULT_NO = 2,
    MSGBOX_RESULT_CANCEL = 3,
    MSGBOX_RESULT_OK = 4,
};

// Receives the MessageBoxResult of the button that answered the box.
typedef void (*MessageBoxCallback)(int result);

const int MESSAGE_BOX_LINES = 5;

class CMessageBox {
public:
    // The box works through `gui`, which must outlive it.
    explicit CMessageBox(CGUISystem* gui);

    // Unloads a box form loaded before and loads the file as a form of the
    // GUI system; false when it cannot be loaded.
    bool Load(const char* file);
    // Unloads the box form, when one is loaded.
    void Unload();
    // Fills and shows the box: false (logged) without a box form or when a
    // button is missing (the labels and the callback are set by then). A null
    // title is an empty one; a null line keeps its label's text.
    bool Show(MessageBoxCallback callback, int buttons, int icon, const char* title,
              const char* const lines[MESSAGE_BOX_LINES]);
    // Takes the box off the modal list and hides it (logged without a form).
    void Hide();
    // A button's event: a click hides the box, then calls the callback.
    void Answer(int event, int result);

    ResourceHandle GetForm() const { return m_form; }
    // The callback of the box shown last, also once it was answered.
    MessageBoxCallback GetCallback() const { return m_callback; }

private:
    CMessageBox(const CMessageBox&) = delete;
    CMessageBox& operator=(const CMessageBox&) = delete;

    // A control of the box form, looked up without a log line.
    CControl* Control(const char* name) const;

    CGUISystem* m_gui;
    ResourceHandle m_form;
    // The callback of the box shown last; it stays after the answer.
    MessageBoxCallback m_callback;
};
