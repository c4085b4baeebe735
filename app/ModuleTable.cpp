/*
 * Keeps the single ModuleTable in a function-local static and the small operations on it:
 * bounds-checked slot registration and lookup, and the active list's appends and removals.
 * RemoveActiveModule is where the quit flag that ends RunMainLoop is set.
 */
#include "app/ModuleTable.h"

#include <algorithm>  // Required for: find

#include "app/GameModule.h"

ModuleTable& GetModuleTable()
{
    static ModuleTable table;
    return table;
}

void SetModule(int id, CGameModule* module)
{
    if (id < 0 || id >= MODULE_SLOT_COUNT)
        return;
    GetModuleTable().slots[id] = module;
    // The loading screen opens on registration and never joins the active list.
    if (id == MODULE_LOADING_SCREEN && module != nullptr)
        module->Open(MODULE_LOADING_SCREEN);
}

CGameModule* GetModule(int id)
{
    if (id < 0 || id >= MODULE_SLOT_COUNT)
        return nullptr;
    return GetModuleTable().slots[id];
}

void RemoveActiveModule(CGameModule* module)
{
    std::vector<CGameModule*>& active = GetModuleTable().active;
    // AppendActiveModule does not check for duplicates, so a module listed twice stays listed once
    // after this call.
    auto it = std::find(active.begin(), active.end(), module);
    if (it != active.end())
        active.erase(it);
    if (active.empty())
        GetModuleTable().quit = true;
}

void AppendActiveModule(CGameModule* module)
{
    GetModuleTable().active.push_back(module);
}

void ResetModuleTable()
{
    // The modules that were referenced are neither exited nor deleted.
    GetModuleTable() = ModuleTable();
}
