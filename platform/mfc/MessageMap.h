// Message maps of the dialog framework: each class lists the messages and
// commands it handles in a static table that chains to its base class's
// table, written with the macros below:
//
//     BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//         ON_WM_PAINT()
//         ON_BN_CLICKED(IDC_SOME_BUTTON, OnSomeButton)
//     END_MESSAGE_MAP()
//
// A handler is named as a member (OnPaint) or with its class (CWinApp::OnHelp).
#pragma once
#include "platform/win32/Win32.h"

class CCmdTarget;
class CWnd;

#define afx_msg

// Calls the handler on the target with the message's parameters.
typedef LRESULT (*AFX_MSG_THUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for commands and notifications; 0 ends the table
    UINT nCode;     // notification code (BN_CLICKED; 0 for a plain command)
    UINT nID;       // first control or command id
    UINT nLastID;   // last id of the range
    AFX_MSG_THUNK pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                    \
    {                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY messageEntries[] = {
#define END_MESSAGE_MAP()                                                                      \
    { 0, 0, 0, 0, nullptr }                                                                    \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &messageEntries[0] }; \
    return &messageMap;                                                                        \
    }

#define ON_COMMAND(id, memberFxn)                                                        \
    { WM_COMMAND, 0, (UINT)(id), (UINT)(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(t)->memberFxn();                                         \
         return 0;                                                                        \
     } },
#define ON_BN_CLICKED(id, memberFxn)                                                                  \
    { WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(t)->memberFxn();                                                     \
         return 0;                                                                                    \
     } },
#define ON_WM_SYSCOMMAND()                                                              \
    { WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {        \
         static_cast<ThisClass*>(t)->OnSysCommand((UINT)w, l);                          \
         return 0;                                                                      \
     } },
#define ON_WM_PAINT()                                                                   \
    { WM_PAINT, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {                 \
         static_cast<ThisClass*>(t)->OnPaint();                                         \
         return 0;                                                                      \
     } },
#define ON_WM_QUERYDRAGICON()                                                           \
    { WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {         \
         return (LRESULT)(intptr_t)static_cast<ThisClass*>(t)->OnQueryDragIcon();       \
     } },
