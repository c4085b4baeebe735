// Umbrella of the dialog framework stand-in (MFC subset) over GTK 3.
#pragma once
#include "platform/win32/Win32.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourceTable.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/PaintDC.h"
#include "platform/mfc/WinApp.h"
