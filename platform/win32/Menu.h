// Win32 stand-in: the numbers of menus, buttons and dialog commands that the
// dialog framework (platform/mfc) works with. The framework's windows are GTK
// windows, so only the constants live here; the calls are members of CWnd,
// CMenu and CDC.
#pragma once
#include "platform/win32/Types.h"

typedef intptr_t INT_PTR;  // an identical typedef elsewhere is harmless

// Messages not listed in Types.h.
#define WM_ICONERASEBKGND 0x0027
#define WM_GETICON 0x007F
#define WM_HELP 0x0053
#define WM_QUERYDRAGICON 0x0037

// WM_SETICON / WM_GETICON sizes.
#define ICON_SMALL 0
#define ICON_BIG 1

// System commands (WM_SYSCOMMAND wParam; the low four bits are the system's own).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// AppendMenuA flags.
#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_SEPARATOR 0x00000800u

// Button messages, notifications and check states.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

// Button, static and dialog styles.
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_GROUPBOX 0x00000007u
#define BS_TYPEMASK 0x0000000Fu
#define BS_PUSHLIKE 0x00001000u
#define BS_FLAT 0x00008000u
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_BITMAP 0x0000000Eu
#define SS_NOPREFIX 0x00000080u
#define SS_SUNKEN 0x00001000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_MODALFRAME 0x00000080u
#define DS_SETFONT 0x00000040u
#define DS_CENTER 0x00000800u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
