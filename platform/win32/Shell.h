// Win32 stand-in: the shell calls that open a web page in the desktop's
// browser. The program that opens a file is the desktop's opener
// (xdg-open found on PATH); programs are started directly, never through a
// shell, so a page address is always one plain argument.
#pragma once
#include <string>

#include "platform/win32/Types.h"

// FindExecutableA results at or below 32 are failures.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040

struct SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCSTR lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
typedef SHELLEXECUTEINFOA* LPSHELLEXECUTEINFOA;

// Writes the absolute path of the program that opens the file into result
// (MAX_PATH characters) and returns a value above 32. The file is looked
// up in the directory (null or empty: the current one). Returns SE_ERR_FNF
// when the file does not exist, SE_ERR_NOASSOC when no opener is found
// (result then holds an empty text), 0 for a null file or result.
HINSTANCE FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result);

// Starts lpFile with lpParameters as its one argument (none when null or
// empty) and does not wait for it; only the verbs "open" and null are
// known. lpDirectory, when set, is the child's working directory. TRUE on
// success with hInstApp above 32; FALSE with hInstApp SE_ERR_FNF when the
// program cannot be started, SE_ERR_NOASSOC for another verb.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);

// The file:// address of a file shipped with the programs (such as the
// README): looked for in the running program's folder, then in the current
// directory. Empty when neither holds it as a regular file.
std::string Win32LocalFileAddress(const char* name);
