// Message boxes: a modal SDL message box with the buttons and icon of the
// Win32 flags, or, for tests and headless runs, a record of the call.
#include "platform/win32/Window.h"

#include <SDL.h>  // Required for: message boxes


#include "platform/win32/Cp1252.h"
#include "platform/win32/Headless.h"
#include "platform/win32/WindowInternal.h"

using namespace win32window;

namespace {

// What MessageBoxA needs when it records: whether to record, the answer it then returns, and each
// call it has recorded, in order.
struct MessageBoxState {
    bool recording = false;
    // Returned for each recorded call, whatever buttons the type asks for; IDOK until a test sets
    // another.
    int result = IDOK;
    std::vector<MessageBoxRecord> records;
};

// Never destroyed, as the window state: a box may be asked for at exit.
MessageBoxState& M()
{
    static MessageBoxState* state = new MessageBoxState;
    return *state;
}

// A headless run records even when no test has turned recording on, so no box can block it.
bool MessageBoxRecording()
{
    return M().recording || Win32RunsHeadless();
}

}  // namespace

// ---- Message box

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Recording shows nothing; null text and caption are stored as empty strings, and captionGiven
    // tells a null caption from an empty one.
    if (MessageBoxRecording()) {
        MessageBoxRecord record;
        record.owner = owner;
        record.text = text ? text : "";
        record.captionGiven = caption != nullptr;
        record.caption = caption ? caption : "";
        record.type = type;
        M().records.push_back(record);
        return M().result;
    }

    struct ButtonSet {
        int count;
        int ids[3];
        const char* labels[3];
    };
    ButtonSet set;
    // Any other button type, MB_OK included, gets a single OK button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: set = {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: set = {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}}; break;
    case MB_YESNOCANCEL: set = {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}}; break;
    case MB_YESNO: set = {2, {IDYES, IDNO}, {"Yes", "No"}}; break;
    case MB_RETRYCANCEL: set = {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}}; break;
    default: set = {1, {IDOK}, {"OK"}}; break;
    }
    SDL_MessageBoxButtonData buttons[3];
    // The first button answers Enter and the last answers Escape, so for MB_YESNO Escape gives
    // IDNO; a lone OK answers both.
    for (int i = 0; i < set.count; ++i) {
        buttons[i].flags = 0;
        if (i == 0)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == set.count - 1)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = set.labels[i];
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // Any icon other than error or warning shows as information.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    std::string message = Cp1252ToUtf8(text);
    std::string title = Cp1252ToUtf8(caption ? caption : "Error");
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.window = Win32GetSdlWindow(owner);
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int pressed = -1;
    // A box that fails, or that reports no button pressed, gives 0.
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return 0;
    return pressed;
}

// ---- Test seams

void Win32SetMessageBoxTestMode(bool record)
{
    M().recording = record;
}

void Win32SetMessageBoxTestResult(int result)
{
    // Only recorded calls read this; a shown box returns the button pressed.
    M().result = result;
}

const std::vector<MessageBoxRecord>& Win32GetMessageBoxRecords()
{
    return M().records;
}

void Win32ClearMessageBoxRecords()
{
    M().records.clear();
}

