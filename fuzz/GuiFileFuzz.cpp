// libFuzzer target: the GUI file (search paths, fonts, styles, pointers,
// cursors, predefines, message box and file dialog) read by a fresh GUI
// system, which is then scaled, stepped and drawn.
#include <cstddef>
#include <cstdint>

#include "engine/ArchiveFile.h"
#include "fuzz/FuzzSupport.h"
#include "gui/GUISystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("gui.xml", data, size)) {
        return 0;
    }
    CGUISystem* gui = new CGUISystem();
    gui->LoadGUI("gui.xml");
    gui->SetScale(0.625f);
    for (int i = 0; i < 5; ++i) {
        gui->Update(0.02f);
    }
    delete gui;
    FreeArchives();  // the file's search paths
    return 0;
}
