// Texture creation and image decoding. Decoding goes through stb_image, built
// here with only the formats the game ships (PNG, BMP, TGA, JPEG) and with
// internal linkage, so it cannot clash with the copy inside libstb.
#include <climits>  // Required for: INT_MAX
#include <cstdio>   // Required for: FILE, fread, fseek, ftell
#include <cstring>  // Required for: memcpy
#include <vector>   // Required for: std::vector

#include "platform/d3dx8/D3DX8.h"
#include "platform/win32/Files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>  // Required for: stbi_load_from_memory, stbi_image_free
#pragma GCC diagnostic pop

namespace {

const UINT DEFAULT_TEXTURE_SIZE = 256;

// Reads a whole regular file; false when it cannot be opened or read.
bool ReadWholeFile(const char* fileName, std::vector<unsigned char>& bytes)
{
    FILE* file = OpenHostFile(fileName, "rb");
    if (file == nullptr) {
        return false;
    }
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && size <= INT_MAX && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = size == 0 || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    return ok;
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture)
{
    if (texture != nullptr) {
        *texture = nullptr;
    }
    if (device == nullptr || texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (width == D3DX_DEFAULT) {
        width = DEFAULT_TEXTURE_SIZE;
    } else if (width == 0) {
        width = 1;
    }
    if (height == D3DX_DEFAULT) {
        height = DEFAULT_TEXTURE_SIZE;
    } else if (height == 0) {
        height = 1;
    }
    if (mipLevels == D3DX_DEFAULT) {
        mipLevels = 0;
    }
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, LPCVOID data, UINT dataSize,
                                          IDirect3DTexture8** texture)
{
    if (texture != nullptr) {
        *texture = nullptr;
    }
    if (device == nullptr || texture == nullptr || data == nullptr || dataSize == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (dataSize > static_cast<UINT>(INT_MAX)) {
        return D3DXERR_INVALIDDATA;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Four channels asked for: images without alpha come back opaque.
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(dataSize), &width,
                                            &height, &channels, 4);
    if (pixels == nullptr) {
        return D3DXERR_INVALIDDATA;
    }
    IDirect3DTexture8* created = nullptr;
    HRESULT result = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &created);
    if (FAILED(result) || created == nullptr) {
        stbi_image_free(pixels);
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked = {};
    result = created->LockRect(0, &locked, nullptr, 0);
    if (FAILED(result) || locked.pBits == nullptr) {
        created->Release();
        stbi_image_free(pixels);
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    }
    for (int y = 0; y < height; ++y) {
        const stbi_uc* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        unsigned char* row = static_cast<unsigned char*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        for (int x = 0; x < width; ++x) {
            const stbi_uc* p = source + static_cast<size_t>(x) * 4;
            DWORD argb = (static_cast<DWORD>(p[3]) << 24) | (static_cast<DWORD>(p[0]) << 16) |
                         (static_cast<DWORD>(p[1]) << 8) | static_cast<DWORD>(p[2]);
            memcpy(row + static_cast<size_t>(x) * 4, &argb, sizeof(argb));
        }
    }
    created->UnlockRect(0);
    stbi_image_free(pixels);
    *texture = created;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR fileName, IDirect3DTexture8** texture)
{
    if (texture != nullptr) {
        *texture = nullptr;
    }
    if (device == nullptr || texture == nullptr || fileName == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        return D3DERR_NOTAVAILABLE;
    }
    if (bytes.empty()) {
        return D3DXERR_INVALIDDATA;
    }
    return D3DXCreateTextureFromFileInMemory(device, bytes.data(), static_cast<UINT>(bytes.size()), texture);
}
