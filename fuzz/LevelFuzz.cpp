// libFuzzer target: a level file through the game screen's real load (the
// screen's own MODULE file is not there, so only the level is read), then a
// few steps of play, a pause, the strip's scroll and the exit.
#include <cstddef>
#include <cstdint>

#include "app/ModuleTable.h"
#include "engine/ArchiveFile.h"
#include "engine/SoundDevice.h"
#include "fuzz/FuzzSupport.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "gui/GUISystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WorldWithGuiAndSound();
    ApplyResolution(800, 600);
    CurrentLevelPath = "Level.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("Level.xml", data, size)) {
        return 0;
    }
    // Origins and the tempo are program-wide; every input starts from the same ones.
    ApplyResolution(800, 600);
    TimerSpeed = 1.0f;
    CGameScreen* screen = new CGameScreen();
    SetModule(MODULE_GAME, screen);
    screen->Open(MODULE_GAME);
    if (screen->m_errorText.empty()) {
        for (int i = 0; i < 20; ++i) {
            screen->Update(0.02f);
        }
        ScrollSongStrip(0.02f, 0.1f, &screen->m_song);
        ScrollSongStrip(0.02f, 0.3f, &screen->m_song);
        screen->Render();
    }
    screen->Exit();
    SetModule(MODULE_GAME, nullptr);
    delete screen;
    ResetModuleTable();
    return 0;
}
