// Texture creation and image decoding. PNG and JPEG go through libpng and
// libjpeg-turbo, the libraries made and hardened for them; BMP and TGA through
// stb_image, built here with only those two formats and with internal
// linkage, so it cannot clash with the copy inside libstb. Every decoder reads
// the image's size from its header first and refuses, before it decodes
// anything, an image larger than MAX_IMAGE_SIDE on either side or one with
// more pixels than its bytes can describe. A load that runs out of memory
// fails with E_OUTOFMEMORY and leaves nothing behind; nothing is thrown out
// of the library, and nothing that can fail runs while a load unwinds.
#include <climits>  // Required for: INT_MAX
#include <cstddef>  // Required for: ptrdiff_t
#include <cstdint>  // Required for: uint64_t
#include <csetjmp>  // Required for: setjmp, longjmp (the error exits of libpng and libjpeg)
#include <cstdio>   // Required for: FILE, fread, fseek, ftell
#include <cstring>  // Required for: memcpy
#include <new>      // Required for: std::bad_alloc
#include <vector>   // Required for: std::vector

#include <jpeglib.h>  // Required for: jpeg_decompress_struct, jpeg_mem_src
#include <jerror.h>   // Required for: JWRN_JPEG_EOF, JWRN_HIT_MARKER
#include <png.h>      // Required for: png_create_read_struct, png_set_expand

#include "platform/d3dx8/D3DX8.h"
#include "platform/win32/Files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>  // Required for: stbi_info_from_memory, stbi_load_from_memory
#pragma GCC diagnostic pop

namespace {

const UINT DEFAULT_TEXTURE_SIZE = 256;
// Largest width or height an image may declare: a larger one would take
// gigabytes and seconds to decode, far beyond any texture the game draws.
const unsigned MAX_IMAGE_SIDE = 8192;
// Pixels a file of n bytes can describe, beyond which its header is lying:
// deflate expands a byte into at most 1032 (PNG), and a run-length packet of
// at least two bytes covers at most 128 pixels (TGA; BMP holds a bit or more
// per pixel). Decoders that make up the pixels a file lacks would otherwise
// spend seconds on a few hundred bytes.
const uint64_t PNG_RAW_BYTES_PER_BYTE = 1100;
const uint64_t STB_PIXELS_PER_BYTE = 64;

// A decoded image: width x height pixels of red, green, blue, alpha bytes.
struct DecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;
};

bool HasPngSignature(const unsigned char* data, size_t size)
{
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && memcmp(data, SIGNATURE, 8) == 0;
}

bool HasJpegSignature(const unsigned char* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// ---- PNG --------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position) {
        png_error(png, "read past the end");
    }
    memcpy(out, source->data + source->position, count);
    source->position += count;
}

[[noreturn]] void PngFailed(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp /*png*/, png_const_charp /*message*/)
{
    // Warnings about ancillary chunks change nothing the game draws.
}

// Where a PNG's rows go once its size is known: `rows` gets one pointer per
// row; false stops the decoding (the reason stays with the caller).
class PngRows {
public:
    virtual ~PngRows() = default;
    virtual bool Place(unsigned width, unsigned height, std::vector<png_bytep>& rows) = 0;
};

// Rows into a DecodedImage, red, green, blue, alpha.
class PngIntoImage : public PngRows {
public:
    explicit PngIntoImage(DecodedImage& image) : m_image(image) {}
    bool Place(unsigned width, unsigned height, std::vector<png_bytep>& rows) override
    {
        const size_t stride = size_t(width) * 4;
        m_image.width = width;
        m_image.height = height;
        m_image.rgba.resize(stride * height);
        for (unsigned y = 0; y < height; ++y) {
            rows[y] = m_image.rgba.data() + stride * y;
        }
        return true;
    }

private:
    DecodedImage& m_image;
};

// Decodes a PNG into the rows `target` places. Every format comes out as
// 8-bit four-channel pixels with the values the file holds (no gamma
// correction), 16-bit channels keeping their high byte: red, green, blue,
// alpha, or with `bgr` blue, green, red, alpha. The size is read from the
// header and checked before the target is asked for rows. An error leaves
// through libpng's jump back into this frame; whatever the target made is
// its own to undo. False on any fault.
bool DecodePngInto(const unsigned char* data, size_t size, bool bgr, PngRows& target)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source = {data, size, 0};
    std::vector<png_bytep> rows;  // outlives the jump back here
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, ReadPngBytes);
    png_set_user_limits(png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    png_read_info(png, info);
    const unsigned width = png_get_image_width(png, info);
    const unsigned height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        png_error(png, "image too large");
    }
    if (uint64_t(png_get_rowbytes(png, info)) * height > uint64_t(size) * PNG_RAW_BYTES_PER_BYTE) {
        png_error(png, "more pixels than the file can hold");
    }
    png_set_expand(png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (bgr) {
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        png_error(png, "unexpected row size");
    }
    bool placed = false;
    try {
        rows.resize(height);
        placed = target.Place(width, height, rows);
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    if (!placed) {
        png_error(png, "no room for the rows");
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodePng(const unsigned char* data, size_t size, DecodedImage& image)
{
    PngIntoImage target(image);
    if (!DecodePngInto(data, size, false, target)) {
        image.rgba.clear();
        return false;
    }
    return true;
}

// The texture a load is making: released unless the load hands it out.
// Releasing needs no memory and, locked or not, uploads nothing, so that
// nothing on a failed load's way out can fail.
class TextureInTheMaking {
public:
    TextureInTheMaking() = default;
    TextureInTheMaking(const TextureInTheMaking&) = delete;
    TextureInTheMaking& operator=(const TextureInTheMaking&) = delete;
    ~TextureInTheMaking() { Drop(); }

    // Where the device puts the texture it makes.
    IDirect3DTexture8** Slot() { return &m_texture; }
    IDirect3DTexture8* Get() const { return m_texture; }
    // The texture unlocked and handed out, or null with *result saying why
    // the unlock failed (the upload's own failure).
    IDirect3DTexture8* Unlock(HRESULT* result)
    {
        *result = m_texture->UnlockRect(0);
        if (FAILED(*result)) {
            Drop();
            return nullptr;
        }
        IDirect3DTexture8* made = m_texture;
        m_texture = nullptr;
        return made;
    }
    void Drop()
    {
        if (m_texture != nullptr) {
            m_texture->Release();
        }
        m_texture = nullptr;
    }

private:
    IDirect3DTexture8* m_texture = nullptr;
};

// Rows straight into a new texture's top level, blue, green, red, alpha: an
// ARGB word in memory on a little-endian machine, so the texels need no
// second pass.
class PngIntoTexture : public PngRows {
public:
    explicit PngIntoTexture(IDirect3DDevice8* device) : m_device(device) {}

    bool Place(unsigned width, unsigned height, std::vector<png_bytep>& rows) override
    {
        m_result = m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, m_texture.Slot());
        if (FAILED(m_result) || m_texture.Get() == nullptr) {
            m_result = FAILED(m_result) ? m_result : D3DERR_INVALIDCALL;
            m_texture.Drop();
            return false;
        }
        D3DLOCKED_RECT locked = {};
        m_result = m_texture.Get()->LockRect(0, &locked, nullptr, 0);
        if (FAILED(m_result) || locked.pBits == nullptr) {
            m_result = FAILED(m_result) ? m_result : D3DERR_INVALIDCALL;
            m_texture.Drop();
            return false;
        }
        for (unsigned y = 0; y < height; ++y) {
            rows[y] = static_cast<png_bytep>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        }
        return true;
    }

    // After the decoding: the texture, unlocked, or null with *result saying
    // why (the device's failure, the upload's, or invalid data).
    IDirect3DTexture8* Finish(bool decoded, HRESULT* result)
    {
        if (!decoded || m_texture.Get() == nullptr) {
            *result = FAILED(m_result) ? m_result : D3DXERR_INVALIDDATA;
            m_texture.Drop();
            return nullptr;
        }
        return m_texture.Unlock(result);
    }

private:
    IDirect3DDevice8* m_device;
    TextureInTheMaking m_texture;
    HRESULT m_result = D3D_OK;
};

// ---- JPEG -------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf exit;
    bool ended;  // the data ran out; the library would make up the rest
};

[[noreturn]] void JpegFailed(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1);
}

void JpegMessage(j_common_ptr /*info*/)
{
    // Nothing is printed.
}

void JpegWarning(j_common_ptr info, int level)
{
    // The file or its image data ended before the last block.
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) {
        reinterpret_cast<JpegErrors*>(info->err)->ended = true;
    }
}

void ReadJpegRows(jpeg_decompress_struct& info, const JpegErrors& errors, DecodedImage& image)
{
    // The image grows row by row, so a header that claims far more than the
    // data holds costs no more than the rows that really come.
    const size_t stride = size_t(image.width) * 4;
    while (info.output_scanline < info.output_height && !errors.ended) {
        image.rgba.resize(stride * (info.output_scanline + 1));
        JSAMPROW row = image.rgba.data() + stride * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            break;
        }
    }
}

// A decompressor whose errors jump back to the caller's setjmp, silently.
void CreateJpegDecompress(jpeg_decompress_struct& info, JpegErrors& errors)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFailed;
    errors.manager.output_message = JpegMessage;
    errors.manager.emit_message = JpegWarning;
    errors.ended = false;
    jpeg_create_decompress(&info);
}

// The width and height a JPEG's header states; false when it has none.
bool ReadJpegSize(const unsigned char* data, size_t size, unsigned& width, unsigned& height)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    CreateJpegDecompress(info, errors);
    if (setjmp(errors.exit) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    width = info.image_width;
    height = info.image_height;
    jpeg_destroy_decompress(&info);
    return read;
}

bool DecodeJpeg(const unsigned char* data, size_t size, DecodedImage& image)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    CreateJpegDecompress(info, errors);
    if (setjmp(errors.exit) != 0) {
        jpeg_destroy_decompress(&info);
        image.rgba.clear();
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width > MAX_IMAGE_SIDE ||
        info.image_height > MAX_IMAGE_SIDE ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
         info.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;  // opaque: alpha 0xFF
    jpeg_start_decompress(&info);
    image.width = info.output_width;
    image.height = info.output_height;
    try {
        ReadJpegRows(info, errors, image);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    if (errors.ended) {
        // A stream that ends early is damaged: it is refused rather than
        // filled out with made-up rows.
        jpeg_destroy_decompress(&info);
        image.rgba.clear();
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---- BMP and TGA ------------------------------------------------------

bool DecodeWithStb(const unsigned char* data, size_t size, DecodedImage& image)
{
    if (size > size_t(INT_MAX)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const int length = static_cast<int>(size);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        unsigned(width) > MAX_IMAGE_SIDE || unsigned(height) > MAX_IMAGE_SIDE) {
        return false;
    }
    // Four channels asked for: images without alpha come back opaque.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    image.width = unsigned(width);
    image.height = unsigned(height);
    try {
        image.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        stbi_image_free(pixels);
        throw;
    }
    stbi_image_free(pixels);
    return true;
}

bool DecodeImage(const unsigned char* data, size_t size, DecodedImage& image)
{
    if (HasPngSignature(data, size)) {
        return DecodePng(data, size, image);
    }
    if (HasJpegSignature(data, size)) {
        return DecodeJpeg(data, size, image);
    }
    return DecodeWithStb(data, size, image);
}

// The size an image's header states, read without decoding; false when the
// header is unreadable, states a side that the decoders refuse, or (BMP and
// TGA) more pixels than the bytes can describe.
bool ReadImageSize(const unsigned char* data, size_t size, unsigned& width, unsigned& height)
{
    if (HasPngSignature(data, size)) {
        // The first chunk is IHDR: its length, its name, then the width and
        // height, big-endian.
        auto big = [data](size_t at) {
            return (unsigned(data[at]) << 24) | (unsigned(data[at + 1]) << 16) | (unsigned(data[at + 2]) << 8) |
                   unsigned(data[at + 3]);
        };
        if (size < 24 || memcmp(data + 12, "IHDR", 4) != 0) {
            return false;
        }
        width = big(16);
        height = big(20);
    } else if (HasJpegSignature(data, size)) {
        if (!ReadJpegSize(data, size, width, height)) {
            return false;
        }
    } else {
        int w = 0;
        int h = 0;
        int channels = 0;
        if (size > size_t(INT_MAX) || !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) ||
            w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > uint64_t(size) * STB_PIXELS_PER_BYTE) {
            return false;
        }
        width = unsigned(w);
        height = unsigned(h);
    }
    return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE;
}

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
        try {
            bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            fclose(file);
            throw;
        }
        ok = size == 0 || fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    fclose(file);
    return ok;
}

// A texture from the bytes of an image file, the arguments checked; may
// throw std::bad_alloc, with nothing made.
HRESULT TextureFromImage(IDirect3DDevice8* device, const unsigned char* bytes, UINT dataSize,
                         IDirect3DTexture8** texture)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (HasPngSignature(bytes, dataSize)) {
        PngIntoTexture target(device);
        HRESULT result = D3D_OK;
        *texture = target.Finish(DecodePngInto(bytes, dataSize, true, target), &result);
        return result;
    }
#endif
    // The texture first, at the size the header states: one the card
    // refuses costs no decoding.
    unsigned width = 0;
    unsigned height = 0;
    if (!ReadImageSize(bytes, dataSize, width, height)) {
        return D3DXERR_INVALIDDATA;
    }
    TextureInTheMaking created;
    HRESULT result = device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, created.Slot());
    if (FAILED(result) || created.Get() == nullptr) {
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    }
    DecodedImage image;
    if (!DecodeImage(bytes, dataSize, image) || image.width != width || image.height != height) {
        return D3DXERR_INVALIDDATA;
    }
    D3DLOCKED_RECT locked = {};
    result = created.Get()->LockRect(0, &locked, nullptr, 0);
    if (FAILED(result) || locked.pBits == nullptr) {
        return FAILED(result) ? result : D3DERR_INVALIDCALL;
    }
    for (UINT y = 0; y < height; ++y) {
        const unsigned char* source = image.rgba.data() + static_cast<size_t>(y) * width * 4;
        unsigned char* row = static_cast<unsigned char*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        for (UINT x = 0; x < width; ++x) {
            const unsigned char* p = source + static_cast<size_t>(x) * 4;
            DWORD argb = (static_cast<DWORD>(p[3]) << 24) | (static_cast<DWORD>(p[0]) << 16) |
                         (static_cast<DWORD>(p[1]) << 8) | static_cast<DWORD>(p[2]);
            memcpy(row + static_cast<size_t>(x) * 4, &argb, sizeof(argb));
        }
    }
    *texture = created.Unlock(&result);
    return result;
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
    try {
        return TextureFromImage(device, static_cast<const unsigned char*>(data), dataSize, texture);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the texture in the making is gone with its holder
    }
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
    try {
        if (!ReadWholeFile(fileName, bytes)) {
            return D3DERR_NOTAVAILABLE;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (bytes.empty()) {
        return D3DXERR_INVALIDDATA;
    }
    return D3DXCreateTextureFromFileInMemory(device, bytes.data(), static_cast<UINT>(bytes.size()), texture);
}
