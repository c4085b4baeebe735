// libFuzzer target: a MODEL file with its materials, meshes and skeleton,
// loaded into buffers on the recording device and posed at a few times.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "render/MaterialManager.h"
#include "render/Model.h"

namespace {

ResourceHandle g_materials;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::World();
    CreateMaterialManager(g_materials);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::TakeInput("Model.xml", data, size)) {
        return 0;
    }
    CModel model;
    if (model.Load("Model.xml", g_materials)) {
        for (float t : {-1.0f, 0.0f, 0.5f, 3.0f}) {
            model.SetTime(t);
        }
    }
    return 0;
}
