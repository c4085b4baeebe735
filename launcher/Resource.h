// Resource ids of the launcher.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VIDEOMODE_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_BANNER 131
#define IDI_MAINFRAME_32 1  // the icon group's images (RT_ICON)
#define IDI_MAINFRAME_16 2

#define IDC_RES640 1000
#define IDC_RES800 1001
#define IDC_RES1024 1002
#define IDC_FULLSCREEN 1003
#define IDC_DESKTOP 1004
#define IDC_FORUM 1005

// The about box's system-menu command (the system keeps the low four bits).
#define IDM_ABOUTBOX 0x0010
