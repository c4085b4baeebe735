/*
 * Resolves messages through a chain of maps: FindMessageEntry walks the most derived map and then
 * each base map, and OnCmdMsg calls the first match's handler. The root map holds only the
 * null-handler terminator and has no base.
 */
#include "platform/mfc/CmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, nullptr } };
    static const AFX_MSGMAP map = { nullptr, &entries[0] };
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != message)
                continue;
            // For WM_COMMAND an entry matches only with an equal notification code and an id
            // within nID..nLastID inclusive; a range of 100..105 takes 103.
            if (message == WM_COMMAND && (entry->nCode != code || id < entry->nID || id > entry->nLastID))
                continue;
            return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code)
{
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, (UINT)code, id);
    if (entry == nullptr)
        return FALSE;
    entry->pfn(this, (WPARAM)MAKELONG(id, code), 0);
    return TRUE;
}
