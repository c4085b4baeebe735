// Win32 stand-in: disk paths and directory listing.
//
// Rules for every path handed to this section:
// - backslashes (and slashes) separate folders; on the host they become '/';
// - when the exact host path does not exist, each component is matched
//   against its directory without regard to ASCII case, as the original
//   file system would;
// - a path of 260 characters or more is never found;
// - a directory is never opened as a file.
// Other stand-ins (textures, sound, XML) that receive a Win32-style path call
// ResolveHostPath or OpenHostFile rather than fopen.
#pragma once
#include <cstdio>   // Required for: FILE
#include <string>   // Required for: std::string

#include "platform/win32/Types.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Maps a Win32-style path to the host path of an existing file or directory.
// False (hostPath untouched) when nothing exists there or the path is null,
// empty or 260 characters or longer.
bool ResolveHostPath(const char* path, std::string& hostPath);

// Maps separators only, and resolves the folders of the path case-blind as far
// as they exist; for files that are about to be created.
std::string MapHostPath(const char* path);

// fopen for a Win32-style path. Read modes ("r", "rb") open only an existing
// regular file found as ResolveHostPath finds it; other modes create in the
// mapped folder. Null on failure.
FILE* OpenHostFile(const char* path, const char* mode);

// Directory search. The pattern is a folder (optional) followed by a last
// component that may hold '*' and '?' ("Mods\*.*", "C:\Games\*.*"), matched
// without regard to case; "*.*" matches every name, dotted or not. A pattern
// without wildcards tests that one path. Entries come "." and ".." first
// (when the folder is listed), then by name. Names starting with '.' carry
// FILE_ATTRIBUTE_HIDDEN; nothing is a system file here.
// INVALID_HANDLE_VALUE when nothing matches; the handle is closed by FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA findData);
// FALSE when no further entry matches.
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE search);
