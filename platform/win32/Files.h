// Win32 stand-in: disk paths and directory listing.
//
// Rules for every path handed to this section:
// - backslashes (and slashes) separate folders; on the host they become '/';
// - "." and ".." are taken off by the text alone, as Windows does, before
//   the host sees the path: "Mods\Lvl\..\x" is "Mods/x" also where
//   Mods\Lvl is a symbolic link (links themselves are followed);
// - when the exact host path does not exist, each component is matched
//   against its directory without regard to ASCII case, as the original
//   file system would;
// - a path of 260 characters or more is never found;
// - only regular files are opened for reading: a folder, FIFO, socket or
//   device is refused before anything can block on it, as if it were missing.
// Everything that reads a data file on the host (XML, textures, sound,
// archives, the registry) opens it through OpenRegularHostFile, directly or
// through OpenHostFile, rather than through fopen or a library's own open.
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

// Why a read open gave no file.
enum HostOpenFailure {
    HOST_OPEN_NONE,         // opened
    HOST_OPEN_MISSING,      // nothing there (or a path that is never found)
    HOST_OPEN_NOT_REGULAR,  // a folder, FIFO, socket or device
    HOST_OPEN_FAILED        // a regular file that could not be opened
};

// The one checked open of files that are read: a host path (no mapping)
// opened read-only, close-on-exec, only when it names a regular file. The
// type is looked at before the open and again on the opened descriptor, and
// the open itself does not wait (a FIFO that appears in between is not
// waited on). Returns the descriptor, in blocking mode, or -1 with the
// reason in *failure (may be null).
int OpenRegularHostFile(const std::string& hostPath, HostOpenFailure* failure = nullptr);

// fopen for a Win32-style path. Read modes ("r", "rb") open only an existing
// regular file found as ResolveHostPath finds it (OpenRegularHostFile); other
// modes create in the mapped folder. Null on failure, with the reason of a
// read open in *failure (may be null).
FILE* OpenHostFile(const char* path, const char* mode, HostOpenFailure* failure = nullptr);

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
