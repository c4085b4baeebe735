// libFuzzer target: a render-state block read from XML (the States element
// of a material) and sent to the recording device whole and as changes.
#include <cstddef>
#include <cstdint>

#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "fuzz/FuzzSupport.h"
#include "render/StateBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("States.xml", data, size)) {
        return 0;
    }
    ArchiveFile file;
    TiXmlDocument document;
    LoadXmlDocument(file, document, "States.xml");
    StateBlock defaults;
    InitStateBlock(defaults);
    StateBlock block;
    LoadStateBlockXml(document.FirstChildElement("States"), block);
    ApplyStateBlock(block);
    ApplyStateBlockChanges(defaults, block);
    CloseArchiveFile(file);
    return 0;
}
