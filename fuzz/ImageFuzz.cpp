// libFuzzer target: image files decoded into textures (PNG through libpng,
// JPEG through libjpeg-turbo, BMP and TGA through stb_image) on the
// recording device, after their header alone; a texture must have the size
// its header stated.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/D3D8.h"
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
    // The header alone (read for the texture budget), then the whole image.
    D3DXIMAGE_INFO info = {};
    const HRESULT header = D3DXGetImageInfoFromFileInMemory(data, static_cast<UINT>(size), &info);
    IDirect3DTexture8* texture = nullptr;
    if (D3DXCreateTextureFromFileInMemory(g_device, data, static_cast<UINT>(size), &texture) == D3D_OK &&
        texture != nullptr) {
        D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(0, &desc);
        texture->Release();
        // What the header said is what the texture became.
        if (header != D3D_OK || desc.Width != info.Width || desc.Height != info.Height) {
            __builtin_trap();
        }
    }
    return 0;
}
