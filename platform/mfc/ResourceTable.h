// The program's dialog resources, string table and icon groups: what a
// resource script would compile. A program registers them from static
// initialisers (see launcher/LauncherResources.cpp); the framework builds its
// dialogs from them. Picture bytes (bitmaps, icon images) are PNG blobs in
// the Win32 resource table (RegisterResourceBlob).
#pragma once
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

#ifndef RT_BITMAP
#define RT_BITMAP MAKEINTRESOURCEA(2)
#endif

// The kind of a dialog control: the window class of the template.
enum DialogControlClass {
    CONTROL_BUTTON,  // push, radio and group-box buttons, by BS_ style
    CONTROL_STATIC,  // text or picture, by SS_ style
};

struct DialogControl {
    int id;  // -1 for controls the program never addresses
    DialogControlClass controlClass;
    std::string text;
    int x, y, cx, cy;  // dialog units
    DWORD style;       // WS_, BS_, SS_ bits
    DWORD exStyle;
    int bitmapId;  // picture of an SS_BITMAP static; 0 otherwise
};

struct DialogTemplate {
    int id;
    std::string caption;
    int cx, cy;  // client size in dialog units
    DWORD style;
    DWORD exStyle;
    std::string fontName;
    int pointSize;
    std::vector<DialogControl> controls;  // template order = tab order
};

// One icon in several sizes, each an RT_ICON blob.
struct IconGroup {
    int id;
    std::vector<int> imageIds;  // largest first
};

// A later registration of the same id replaces the earlier one.
void AfxRegisterDialogTemplate(const DialogTemplate& dialog);
void AfxRegisterString(UINT id, const char* text);
void AfxRegisterIconGroup(const IconGroup& group);

// Null / empty when the id is not registered.
const DialogTemplate* AfxFindDialogTemplate(int id);
std::string AfxLoadString(UINT id);
const IconGroup* AfxFindIconGroup(int id);
// The bytes of a registered blob; false when it is missing.
bool AfxFindBlob(int id, LPCSTR type, const void** data, DWORD* size);

// Dialog units to pixels for the templates' 8-point font (6 x 13 base units),
// rounded like MulDiv.
int AfxDialogUnitsToPixelsX(int units);
int AfxDialogUnitsToPixelsY(int units);
