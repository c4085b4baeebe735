// The message box's vocabulary: which buttons and icon a box shows and what
// its answer callback receives. The box itself is a form that CGUISystem
// fills, shows modal and hides again (see GUISystem.h).
#pragma once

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
