// CCmdTarget: the root of the framework's classes that take messages and
// commands through a message map.
#pragma once
#include "platform/mfc/MessageMap.h"

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the map's handler of command id with notification code; FALSE
    // when neither this class nor a base lists it.
    virtual BOOL OnCmdMsg(UINT id, int code);

    // The first entry of the map chain for a message (with code and id for
    // WM_COMMAND); null when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
