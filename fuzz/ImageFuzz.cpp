// libFuzzer target: image files decoded into textures (PNG through libpng,
// JPEG through libjpeg-turbo, BMP and TGA through stb_image) on the
// recording device; every texture, made or dropped on the way, gives the
// card's texture memory back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/d3dx8/D3DX8.h"

namespace {

IDirect3D8* g_d3d = nullptr;  // kept for the whole run, like the device
IDirect3DDevice8* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::EnterScratchWorld();
    D3D8SelectBackend(D3D8_BACKEND_RECORDING);
    D3D8SetCallLogging(false);  // a run makes millions of calls
    g_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    if (g_d3d != nullptr) {
        g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                          &g_device);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_device == nullptr || size > 0x7FFFFFFF) {
        return 0;
    }
    IDirect3DTexture8* texture = nullptr;
    if (D3DXCreateTextureFromFileInMemory(g_device, data, static_cast<UINT>(size), &texture) == D3D_OK &&
        texture != nullptr) {
        texture->Release();
    }
    // Every texture given back: the card's memory is whole again.
    if (D3D8TextureMemoryInUse(g_device) != 0) {
        __builtin_trap();
    }
    return 0;
}
