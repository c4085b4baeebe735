// Win32 stand-in: the program's resources.
//
// The program links its resources in as blobs (the packed archives, the window
// icon) and registers them in a table before WinMain runs; FindResourceA,
// LoadResource, LockResource and SizeofResource serve them from there. The
// module handle is ignored: every lookup goes to the program's own table.
//
// Window icon: resource 101 of type RT_ICON holds the bytes of a 32 x 32 PNG.
//     HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(101), RT_ICON);
//     const void* png = res ? LockResource(LoadResource(instance, res)) : nullptr;
//     DWORD size = res ? SizeofResource(instance, res) : 0;
#pragma once
#include "platform/win32/Types.h"

// Integer resource ids and types travel in the pointer, as on the original.
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Null when no resource of that name and type is registered. Text names and
// types compare without regard to ASCII case; integer ones by value.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Null for a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of the resource, or null for a null handle. Read only.
LPVOID LockResource(HGLOBAL loaded);
// 0 for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Adds a blob to the program's resource table (the bytes are not copied and
// must live as long as the program). A later blob of the same name and type
// replaces the earlier one. Safe to call from static initialisers.
void RegisterResourceBlob(LPCSTR name, LPCSTR type, const void* data, DWORD size);
// Removes a blob again; for tests.
void UnregisterResourceBlob(LPCSTR name, LPCSTR type);
