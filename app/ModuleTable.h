// The module table: seven slots by id (non-owning) and the ordered list of
// active modules, bottom to top. The quit flag is set when the active list
// is found empty after a removal; the shutting-down flag blocks every start
// or resume once CloseAllModules has begun.
#pragma once
#include <vector>

class CGameModule;

const int MODULE_BEFORE_MENU = 0;
const int MODULE_LOADING_SCREEN = 1;
const int MODULE_MAIN_MENU = 2;
const int MODULE_GAME = 5;
const int MODULE_AFTER_MENU = 6;
const int MODULE_SLOT_COUNT = 7;

struct ModuleTable {
    CGameModule* slots[MODULE_SLOT_COUNT] = {};
    std::vector<CGameModule*> active;
    bool quit = false;
    bool shuttingDown = false;
};

ModuleTable& GetModuleTable();

// slot id := module; id 1 with a module opens it at once. Ids outside 0..6
// are ignored.
void SetModule(int id, CGameModule* module);
// The module in slot id, or null.
CGameModule* GetModule(int id);
// Removes the first occurrence from the active list; sets the quit flag
// when the list is then empty, whether or not the module was on it.
void RemoveActiveModule(CGameModule* module);
// Appends a module to the active list (top).
void AppendActiveModule(CGameModule* module);
// Forgets every slot, the active list and both flags (tests and restarts).
void ResetModuleTable();
