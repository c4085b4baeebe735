// Registry stand-in: the current user's keys live in one text file,
// $XDG_CONFIG_HOME/Plindor/registry.txt (~/.config when the variable is not
// set or not absolute; no location at all without HOME). Lines may end in LF
// or CRLF.
//
// Rules every caller can rely on:
// - The values set through one open key are kept with the handle and stored
//   together when the handle is closed: RegCloseKey rewrites the file once,
//   atomically (temporary file, fsync, rename, fsync of the folder), so a
//   crash leaves either all of them or none, never a half-written file.
// - Queries through that handle see its own unsaved values; other handles
//   see what is stored.
// - Programs running at once share the file. Every write reads what is
//   stored, puts its values in and replaces the file while it holds the
//   write lock, the named mutex of the file's folder (Mutex.h: a lock on
//   the folder itself, never on the file, which each write replaces, nor on
//   a file beside it), waiting up to 5 seconds for another program's write
//   to end, so no write loses another's values. A caller that reads values
//   and stores what it made of them holds that mutex over the whole
//   (CreateMutexA with the folder of Win32RegistryPath).
// - A file that exists but cannot be read is never replaced.
// - A file larger than 16 MB (no program here stores more than a few
//   kilobytes) is not read: it is renamed to the first free name of the
//   damaged copies (Win32KeepRegistryCopy) and the registry goes on as if
//   there were no file.
#pragma once
#include <string>  // Required for: std::string

#include "platform/win32/Types.h"

typedef LONG LSTATUS;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// Opens an existing key under HKEY_CURRENT_USER; ERROR_FILE_NOT_FOUND when
// it does not exist.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens or creates the key (creating it writes the file).
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        void* security, PHKEY result, DWORD* disposition);
// Reads a value: its type and bytes. ERROR_MORE_DATA (with the needed size
// in *size) when the buffer is too small; data may be null to ask the size.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Keeps the value with the handle until RegCloseKey stores it.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Stores the values set through the handle in one write and frees the
// handle. ERROR_ACCESS_DENIED when they could not be stored (none of them
// is); the handle is freed either way.
LSTATUS RegCloseKey(HKEY key);

// The file behind the registry (for tests and diagnostics); empty when
// there is no location for it (no HOME).
const char* Win32RegistryPath();

// The system's words for why the last failed call failed ("No space left on
// device", "Not a directory"); meaningful right after a failure.
std::string Win32RegistryFailure();

// Where a file too large to read was moved since the last call (the notice
// is given once); empty when none was.
std::string Win32TakeMovedRegistry();

// Keeps a copy of the registry file beside it, for a caller that found what
// it stores damaged: "registry-damaged.txt", or "registry-damaged-2.txt" and
// on when that name already holds other bytes, so no kept copy is ever
// replaced; a copy holding the same bytes is used again. The copy's path;
// empty when there is no file or it could not be copied.
std::string Win32KeepRegistryCopy();
