/*
 * Gives every screen its default behaviour. Open clears the pause and close flags, takes its id,
 * opens the sound device and material manager, then loads the MODULE file. After that it makes a
 * particle system if one is asked for. Update ticks particles and sound each step. Exit, Hide and
 * Resume hand control between screens through the module table's slots. Exit's starts are skipped
 * once the table is shutting down.
 */
#include "app/GameModule.h"

#include "render/MaterialManager.h"
#include "render/ParticleSystem.h"

CGameModule::CGameModule()
{
    // Records must never move once made; the deque guarantees it for
    // appends, so no reservation is needed.
}

CGameModule::~CGameModule()
{
    // UnloadResources also takes the module off the active list, so a destroyed module is never
    // left listed.
    UnloadResources();
}

void CGameModule::Open(int id)
{
    m_paused = false;
    m_closeRequested = false;
    m_id = id;
    // The sound device and material manager must exist before LoadResources, because samples and
    // streams load through m_soundDevice and models through m_materialManager.
    OpenSoundDevice(m_soundDevice);
    CreateMaterialManager(m_materialManager);
    LoadResources();
    if (m_particleCapacity > 0)
        CreateParticleSystem(m_particleSystem, static_cast<unsigned>(m_particleCapacity));
}

void CGameModule::Update(float step)
{
    TickParticleSystem(m_particleSystem, step);
    UpdateSoundDevice(m_soundDevice);
    RefreshSounds();
}

void CGameModule::Pause()
{
    // A module that is not pausable ignores Pause: m_paused stays false and it keeps updating.
    if (!m_pausable)
        return;
    PauseSoundDevice(m_soundDevice);
    m_paused = true;
}

void CGameModule::Exit()
{
    ModuleTable& table = GetModuleTable();
    switch (m_id) {
    case MODULE_BEFORE_MENU:
        // The next screen is appended before this one unloads, so the list is not empty when
        // UnloadResources removes this module: [0] becomes [0,2], then [2]. With no slot 2 or
        // during shutdown the list empties and the quit flag is set.
        if (CGameModule* menu = table.slots[MODULE_MAIN_MENU]; menu != nullptr && !table.shuttingDown) {
            AppendActiveModule(menu);
            menu->Open(MODULE_MAIN_MENU);
        }
        UnloadResources();
        break;
    case MODULE_MAIN_MENU:
        if (CGameModule* after = table.slots[MODULE_AFTER_MENU]; after != nullptr && !table.shuttingDown) {
            AppendActiveModule(after);
            after->Open(MODULE_AFTER_MENU);
        }
        UnloadResources();
        break;
    case MODULE_GAME:
        if (CGameModule* menu = table.slots[MODULE_MAIN_MENU]; menu != nullptr && !table.shuttingDown)
            menu->Resume();
        UnloadResources();
        break;
    default:
        // Other modules keep their resources and their place.
        break;
    }
}

void CGameModule::Hide()
{
    // Only the main menu hides. It opens the game above itself, then leaves the list while keeping
    // its resources: [2] becomes [2,5], then [5]. Unlike Exit, this does not check the
    // shutting-down flag.
    if (m_id != MODULE_MAIN_MENU)
        return;
    ModuleTable& table = GetModuleTable();
    if (CGameModule* game = table.slots[MODULE_GAME]; game != nullptr) {
        AppendActiveModule(game);
        game->Open(MODULE_GAME);
    }
    RemoveActiveModule(this);
}

void CGameModule::Resume()
{
    // Only the main menu re-enters the list here, matching Hide, which removes only the main menu.
    if (m_id == MODULE_MAIN_MENU)
        AppendActiveModule(this);
    ResumeSoundDevice(m_soundDevice);
    m_paused = false;
}

void CGameModule::Render()
{
}

void CGameModule::OnWindowMessage(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
}

void CGameModule::RequestClose()
{
    // The flag takes effect in the next UpdateModules, which skips this module's Update and then
    // calls its Exit.
    m_closeRequested = true;
}

void CGameModule::SetId(int id)
{
    m_id = id;
}

void CGameModule::SetResourceFile(const std::string& file)
{
    m_resourceFile = file;
}
