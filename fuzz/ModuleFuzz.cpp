// libFuzzer target: a MODULE file read by a module as it opens (forms,
// textures, sounds, streams, models, colour) and released as it exits.
#include <cstddef>
#include <cstdint>

#include "app/GameModule.h"
#include "app/ModuleTable.h"
#include "engine/ArchiveFile.h"
#include "engine/SoundDevice.h"
#include "fuzz/FuzzSupport.h"
#include "gui/GUISystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WorldWithGuiAndSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("Resource.xml", data, size)) {
        return 0;
    }
    CGameModule module;
    module.SetResourceFile("Resource.xml");
    module.Open(MODULE_GAME);
    module.Update(0.02f);
    module.Exit();
    ResetModuleTable();
    FreeArchives();
    return 0;
}
