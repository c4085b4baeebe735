// Texture creation and image decoding against the recording device: images
// are encoded here, decoded by the stand-in and compared texel by texel.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>    // Required for: getpid
#include <sys/stat.h>  // Required for: mkdir

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/d3dx8/D3DX8.h"

#include "tests/support/StbImageWrite.h"

namespace {

// Builds images in memory, hands them to the D3DX texture loaders on a recording device made fresh
// for each test, and compares what lands in the texture with what was encoded. The fixture notes
// the live object count once the device exists, so each test can show that every texture it made
// was released, half-made ones on failure paths included. Helpers encode PNG, BMP and TGA through
// stb_image_write, read fixture files, forge run-length TGAs and PNG headers, and cut an image
// down to its header. The recorded device calls (texture creation, locks, texture memory) show
// that the loader asks for the texture before it decodes any pixels.
enum ImageFormat { FORMAT_PNG, FORMAT_BMP, FORMAT_TGA };

// Every texel differs, so a wrong row order, pitch or channel order shows.
std::vector<unsigned char> MakePixels(int width, int height, int channels)
{
    // Channel k of texel (x, y) is values[k] cut to its low 8 bits. For example, (1, 2) gives 50,
    // 120, 33, 188, and only the first `channels` values are kept.
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((y * width + x) * channels)];
            const int values[4] = {10 + x * 40, 20 + y * 50, 30 + x + y, 200 - x * 10 - y};
            for (int k = 0; k < channels; ++k) {
                p[k] = static_cast<unsigned char>(values[k]);
            }
        }
    }
    return pixels;
}

std::vector<unsigned char> Encode(ImageFormat format, int width, int height, int channels,
                                  const std::vector<unsigned char>& pixels)
{
    std::vector<unsigned char> out;
    switch (format) {
    case FORMAT_PNG:
        // The row stride is width * channels, so rows are packed with no padding; out is passed as
        // the callback's context.
        stbi_write_png_to_func(AppendBytes, &out, width, height, channels, pixels.data(), width * channels);
        break;
    case FORMAT_BMP:
        stbi_write_bmp_to_func(AppendBytes, &out, width, height, channels, pixels.data());
        break;
    case FORMAT_TGA:
        // This turns off stb's global TGA run-length setting so these files are plain; run-length
        // TGAs come from RleTga instead.
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(AppendBytes, &out, width, height, channels, pixels.data());
        break;
    }
    return out;
}

std::vector<unsigned char> ReadFixture(const char* name)
{
    std::vector<unsigned char> bytes;
    FILE* in = fopen((std::string(PLINDOR_FIXTURES) + "/textures/" + name).c_str(), "rb");
    // A missing file yields an empty vector rather than a failure, so callers check for empty.
    if (in == nullptr) {
        return bytes;
    }
    int c = 0;
    while ((c = fgetc(in)) != EOF) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    fclose(in);
    return bytes;
}

// A 24-bit run-length TGA of one colour (blue 0x10, green 0x20, red 0x30)
// written as `packets` packets of 128 pixels each.
std::vector<unsigned char> RleTga(int width, int height, int packets)
{
    // Width and height are stored low byte first. Each packet is four bytes, a packet byte
    // followed by the colour; RleTga(64, 64, 32) is 18 + 32 * 4 = 146 bytes for 4096 pixels.
    std::vector<unsigned char> bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
                                        static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
                                        24, 0x20};
    for (int i = 0; i < packets; ++i) {
        bytes.insert(bytes.end(), {0xFF, 0x10, 0x20, 0x30});
    }
    return bytes;
}

// Recomputes the CRC of a PNG's header chunk after its fields were changed.
void FixPngHeaderCrc(std::vector<unsigned char>& png)
{
    // This is the CRC-32 that PNG uses, computed bit by bit over the chunk type and the 13 header
    // bytes at offsets 12 to 28. The result is stored big-endian at offset 29, right after them.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) {
            // Zero minus the low bit is either all ones or zero, so the polynomial is XORed in
            // only when the bit shifted out was 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    const unsigned char bytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                    static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    memcpy(&png[29], bytes, 4);
}

DWORD TexelAt(const std::vector<uint8_t>& bytes, int width, int x, int y)
{
    DWORD value = 0;
    // The pitch is taken as exactly width * 4, and memcpy reads the four bytes as a host-order
    // DWORD without needing alignment.
    memcpy(&value, &bytes[static_cast<size_t>((y * width + x) * 4)], 4);
    return value;
}

// Every test gets a device on the recording backend with a 64 x 64 windowed back buffer.
class D3DXTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the backend is chosen, so nothing recorded by an earlier test
        // carries over.
        D3D8ResetTesting();
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 64;
        params.BackBufferHeight = 64;
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        ASSERT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &m_device),
                  D3D_OK);
        // The count is taken after the device exists, so later comparisons count only objects the
        // test made itself.
        m_baseObjects = D3D8LiveObjectCount();
    }

    void TearDown() override
    {
        if (m_device != nullptr) {
            m_device->Release();
        }
        if (m_d3d != nullptr) {
            m_d3d->Release();
        }
        D3D8ResetTesting();
    }

    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    int m_baseObjects = 0;
};

struct DecodeCase {
    const char* label;
    ImageFormat format;
    int width;
    int height;
    // Channel counts follow stb: 1 is grey, 2 is grey with alpha, 3 is RGB, 4 is RGBA.
    int channels;
};

TEST_F(D3DXTextureTest, LosslessFormatsDecodeEveryTexelAtTrueSize)
{
    const DecodeCase cases[] = {
        {"png with alpha", FORMAT_PNG, 5, 3, 4},
        {"png without alpha is opaque", FORMAT_PNG, 7, 2, 3},
        {"grey png", FORMAT_PNG, 3, 4, 1},
        {"grey png with alpha", FORMAT_PNG, 4, 2, 2},
        {"bmp with padded rows", FORMAT_BMP, 3, 5, 3},
        {"tga with alpha", FORMAT_TGA, 4, 6, 4},
        {"tga without alpha", FORMAT_TGA, 6, 1, 3},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<unsigned char> pixels = MakePixels(c.width, c.height, c.channels);
        std::vector<unsigned char> file = Encode(c.format, c.width, c.height, c.channels, pixels);
        ASSERT_FALSE(file.empty());

        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), static_cast<UINT>(file.size()), &texture),
                  D3D_OK);
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        // The texture keeps the image's own size and is A8R8G8B8 whatever the source channels.
        EXPECT_EQ(desc.Width, static_cast<UINT>(c.width));
        EXPECT_EQ(desc.Height, static_cast<UINT>(c.height));
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);

        std::vector<uint8_t> texels = D3D8GetTextureBytes(texture);
        // Greater-or-equal, because the returned bytes may run past the top level.
        ASSERT_GE(texels.size(), static_cast<size_t>(c.width * c.height * 4));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const unsigned char* p = &pixels[static_cast<size_t>((y * c.width + x) * c.channels)];
                const bool grey = c.channels < 3;
                // Grey sources copy their one value to red, green and blue, and alpha comes from
                // the last channel if there is one, else 0xFF. For example, the PNG with alpha at
                // (0, 0) is 10, 20, 30, 200, which gives 0xC80A141E.
                DWORD alpha = c.channels == 4 ? p[3] : c.channels == 2 ? p[1] : 0xFF;
                DWORD red = p[0];
                DWORD green = grey ? p[0] : p[1];
                DWORD blue = grey ? p[0] : p[2];
                DWORD expected = (alpha << 24) | (red << 16) | (green << 8) | blue;
                ASSERT_EQ(TexelAt(texels, c.width, x, y), expected) << "texel " << x << "," << y;
            }
        }
        texture->Release();
    }
    // Each texture was released inside the loop, so the count must be back to the baseline.
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, JpegDecodesToOpaqueTextureOfItsSize)
{
    // A flat colour survives the lossy coding within a step or two.
    IDirect3DTexture8* texture = nullptr;
    // Loading by path also covers the file route; the fixture is 12 x 9.
    ASSERT_EQ(D3DXCreateTextureFromFileA(m_device, PLINDOR_FIXTURES "/textures/flat.jpg", &texture), D3D_OK);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 12u);
    EXPECT_EQ(desc.Height, 9u);
    std::vector<uint8_t> texels = D3D8GetTextureBytes(texture);
    for (int corner = 0; corner < 2; ++corner) {
        // Two opposite corners of a flat colour stand for the whole image.
        DWORD texel = corner == 0 ? TexelAt(texels, 12, 0, 0) : TexelAt(texels, 12, 11, 8);
        EXPECT_EQ(texel >> 24, 0xFFu);
        EXPECT_NEAR(int((texel >> 16) & 0xFF), 200, 3);
        EXPECT_NEAR(int((texel >> 8) & 0xFF), 100, 3);
        EXPECT_NEAR(int(texel & 0xFF), 50, 3);
    }
    texture->Release();
}

TEST_F(D3DXTextureTest, BadInputFailsWithoutTextureOrLeak)
{
    std::vector<unsigned char> png = Encode(FORMAT_PNG, 4, 4, 4, MakePixels(4, 4, 4));
    std::vector<unsigned char> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // Cut inside its pixel data: the header passes, the texture is made and
    // filled in part, then dropped.
    std::vector<unsigned char> large = Encode(FORMAT_PNG, 64, 64, 4, MakePixels(64, 64, 4));
    std::vector<unsigned char> cutInPixels(large.begin(), large.begin() + static_cast<long>(large.size() * 3 / 4));
    const unsigned char garbage[] = "this is no image at all";
    struct Case {
        const char* label;
        const void* data;
        UINT size;
        HRESULT expected;
    } cases[] = {
        {"garbage", garbage, sizeof(garbage), D3DXERR_INVALIDDATA},
        {"truncated png", truncated.data(), static_cast<UINT>(truncated.size()), D3DXERR_INVALIDDATA},
        {"png cut inside its pixels", cutInPixels.data(), static_cast<UINT>(cutInPixels.size()), D3DXERR_INVALIDDATA},
        {"no bytes", png.data(), 0, D3DERR_INVALIDCALL},
        {"null data", nullptr, 16, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const uint32_t made = D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE);
        // A non-null start value shows that a failure writes null back.
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(this);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, c.data, c.size, &texture), c.expected);
        EXPECT_EQ(texture, nullptr);
        // Only this case gets far enough to make a texture: exactly one CreateTexture call. The
        // final live count shows the texture was released.
        if (c.data == cutInPixels.data()) {
            EXPECT_EQ(made + 1, D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE));
        }
    }
    IDirect3DTexture8* texture = nullptr;
    // A null device is an invalid call even with good bytes.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, png.data(), static_cast<UINT>(png.size()), &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, DamagedAndOversizedImagesAreRefusedBeforeDecoding)
{
    // A BMP header claiming 16000 x 16000 pixels over 4 x 4 pixels of data:
    // the decoder would read zeros past the end into a 1 GB image.
    std::vector<unsigned char> bmp = Encode(FORMAT_BMP, 4, 4, 3, MakePixels(4, 4, 3));
    ASSERT_GE(bmp.size(), 26u);
    const uint32_t side = 16000;
    // Bytes 18 and 22 of a BMP hold its width and height, little-endian, and are written here from
    // a host uint32_t.
    memcpy(&bmp[18], &side, 4);
    memcpy(&bmp[22], &side, 4);
    // One column past the 8192 width that the widest case below still gets through decoding.
    std::vector<unsigned char> tooWide = Encode(FORMAT_PNG, 8193, 1, 3, MakePixels(8193, 1, 3));
    // Headers within the size limit whose few bytes cannot hold the pixels
    // they claim: the decoders made up the rest, for seconds.
    std::vector<unsigned char> liarTga = RleTga(3855, 3855, 2);
    std::vector<unsigned char> liarPng = ReadFixture("huge.png");
    const uint32_t side8192 = 0x00200000;  // 8192, big-endian
    memcpy(&liarPng[16], &side8192, 4);
    memcpy(&liarPng[20], &side8192, 4);
    // Without a matching CRC the header would be rejected for that, not for its size.
    FixPngHeaderCrc(liarPng);
    std::vector<unsigned char> liarJpeg = ReadFixture("flat.jpg");
    liarJpeg[163] = 0x20;  // frame header: 8192 x 8192
    liarJpeg[164] = 0x00;
    liarJpeg[165] = 0x20;
    liarJpeg[166] = 0x00;

    struct Case {
        const char* label;
        std::vector<unsigned char> bytes;
        HRESULT expected;
    } cases[] = {
        {"png declaring 16000 x 16000", ReadFixture("huge.png"), D3DXERR_INVALIDDATA},
        {"jpeg declaring 16000 x 16000", ReadFixture("huge.jpg"), D3DXERR_INVALIDDATA},
        {"bmp declaring 16000 x 16000", bmp, D3DXERR_INVALIDDATA},
        {"jpeg with an overfull huffman table", ReadFixture("bad-huffman.jpg"), D3DXERR_INVALIDDATA},
        {"png 8193 wide", tooWide, D3DXERR_INVALIDDATA},
        {"rle tga claiming 3855 x 3855 in a few bytes", liarTga, D3DXERR_INVALIDDATA},
        {"png claiming 8192 x 8192 in 69 bytes", liarPng, D3DXERR_INVALIDDATA},
        // The texture is asked for before the pixels are decoded: the
        // device refuses a side past its caps first.
        {"jpeg claiming 8192 x 8192 in 290 bytes", liarJpeg, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A missing fixture would be empty and fail for the wrong reason, so it stops the test
        // here.
        ASSERT_FALSE(c.bytes.empty());
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, c.bytes.data(), static_cast<UINT>(c.bytes.size()),
                                                    &texture),
                  c.expected);
        EXPECT_EQ(texture, nullptr);
    }
    // 8192 is still decoded; the device then judges the size by its own caps.
    std::vector<unsigned char> widest = Encode(FORMAT_PNG, 8192, 1, 3, MakePixels(8192, 1, 3));
    IDirect3DTexture8* texture = nullptr;
    // Only INVALIDDATA is ruled out, since the device may accept or refuse the width. Any texture
    // that is made is released so the live count still holds.
    EXPECT_NE(D3DXCreateTextureFromFileInMemory(m_device, widest.data(), static_cast<UINT>(widest.size()), &texture),
              D3DXERR_INVALIDDATA);
    if (texture != nullptr) {
        texture->Release();
    }
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);

    // A one-colour run-length image is as small as its kind gets and loads.
    std::vector<unsigned char> flat = RleTga(64, 64, 32);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, flat.data(), static_cast<UINT>(flat.size()), &texture),
              D3D_OK);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    // The bottom-right texel reads back the packet's blue 0x10, green 0x20 and red 0x30, fully
    // opaque.
    EXPECT_EQ(TexelAt(D3D8GetTextureBytes(texture), 64, 63, 63), 0xFF302010u);
    texture->Release();
}

// The bytes of an image up to the end of what tells its size: for PNG the
// chunks before the image data and the data chunk's own header, for BMP and
// TGA the headers, for JPEG the markers up to and with the start of scan.
std::vector<unsigned char> HeaderAlone(const std::vector<unsigned char>& image)
{
    size_t end = image.size();
    // PNG is recognised by its second byte. The cut ends after the first IDAT's four type bytes,
    // keeping the length field before them.
    if (image.size() > 8 && image[1] == 'P') {
        for (size_t at = 8; at + 8 <= image.size(); at++)
            if (memcmp(&image[at], "IDAT", 4) == 0) {
                end = at + 4;
                break;
            }
    } else if (image.size() > 14 && image[0] == 'B' && image[1] == 'M') {
        // These are the three low bytes of the little-endian pixel-data offset at byte 10.
        end = image[10] | (image[11] << 8) | (image[12] << 16);  // where the pixels start
    } else if (image.size() > 3 && image[0] == 0xFF && image[1] == 0xD8) {
        for (size_t at = 2; at + 4 <= image.size(); at++)
            if (image[at] == 0xFF && image[at + 1] == 0xDA) {
                // The segment length after FF DA is big-endian and counts its own two bytes, so
                // the end is the marker position + 2 + length.
                end = at + 2 + static_cast<size_t>((image[at + 2] << 8) | image[at + 3]);
                break;
            }
    } else {
        end = 18 + image[0];  // TGA: header and image id
    }
    return std::vector<unsigned char>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(end));
}

// The texture is asked of the device as soon as the header tells the size.
// Where the card has no room the device's refusal comes back, even for bytes
// that end after the header, whose decoding would fail: the decoder never
// ran. No lock of a texture is taken and no memory stays taken.
TEST_F(D3DXTextureTest, APictureTheCardRefusesIsNeverDecoded)
{
    IDirect3DTexture8* jpeg = nullptr;
    // The JPEG's size is read from a first load so the cases below can check the size the device
    // is asked for.
    ASSERT_EQ(D3DXCreateTextureFromFileA(m_device, PLINDOR_FIXTURES "/textures/flat.jpg", &jpeg), D3D_OK);
    D3DSURFACE_DESC jpegDesc = {};
    jpeg->GetLevelDesc(0, &jpegDesc);
    jpeg->Release();
    struct Case {
        const char* label;
        std::vector<unsigned char> whole;
        UINT width;
        UINT height;
    } cases[] = {
        {"png", Encode(FORMAT_PNG, 16, 12, 4, MakePixels(16, 12, 4)), 16, 12},
        {"bmp", Encode(FORMAT_BMP, 12, 16, 3, MakePixels(12, 16, 3)), 12, 16},
        {"tga", Encode(FORMAT_TGA, 16, 16, 4, MakePixels(16, 16, 4)), 16, 16},
        {"jpeg", ReadFixture("flat.jpg"), jpegDesc.Width, jpegDesc.Height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const uint64_t bytes = uint64_t(c.width) * c.height * 4;
        // Once with the whole file and once with the header alone; both must fail at the device.
        for (const std::vector<unsigned char>& image : {c.whole, HeaderAlone(c.whole)}) {
            ASSERT_LT(image.size(), c.whole.size() + 1);
            // This is one byte short of one level at 4 bytes per texel. For the 16 x 12 PNG that
            // is 767 bytes against 768 needed.
            D3D8SetCardTextureMemory(bytes - 1);
            D3D8ClearCalls();
            // A non-null start value shows that failure nulls it.
            IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
            EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, image.data(), static_cast<UINT>(image.size()),
                                                        &texture),
                      D3DERR_OUTOFVIDEOMEMORY);
            EXPECT_EQ(texture, nullptr);
            const std::vector<D3D8Call> created = D3D8GetCallsOfKind(D3D8_CALL_CREATE_TEXTURE);
            // Exactly one creation with the header's width and height, refused by the device.
            ASSERT_EQ(created.size(), 1u);
            EXPECT_EQ(created[0].args[0], c.width);
            EXPECT_EQ(created[0].args[1], c.height);
            EXPECT_EQ(created[0].result, D3DERR_OUTOFVIDEOMEMORY);
            EXPECT_EQ(D3D8CountCalls(D3D8_CALL_LOCK_TEXTURE), 0u) << "texels were written";
            EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 0u);
        }
        // With exactly the room it needs, the whole picture loads.
        D3D8SetCardTextureMemory(bytes);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, c.whole.data(), static_cast<UINT>(c.whole.size()),
                                                    &texture),
                  D3D_OK);
        // The loaded texture is charged exactly width * height * 4, and releasing it returns all
        // of it.
        EXPECT_EQ(D3D8TextureMemoryInUse(m_device), bytes);
        texture->Release();
        EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 0u);
    }
    // With room, the bytes without their pixels reach the decoder, which
    // finds none: the texture made for them goes again.
    const std::vector<unsigned char> pngHeader = HeaderAlone(cases[0].whole);
    // Back to the full amount so the header-only PNG does get its texture.
    D3D8SetCardTextureMemory(D3D8_CARD_TEXTURE_MEMORY);
    D3D8ClearCalls();
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, pngHeader.data(), static_cast<UINT>(pngHeader.size()),
                                                &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3D8CountCalls(D3D8_CALL_CREATE_TEXTURE), 1u);
    EXPECT_EQ(D3D8TextureMemoryInUse(m_device), 0u);
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, CutJpegDecodesAtItsSizeOrFailsWithoutATexture)
{
    const std::vector<unsigned char> flat = ReadFixture("flat.jpg");
    // Cuts at 20, 29, 38 and so on up to the file's end. Each must either decode at the full 12 x
    // 9 or fail with INVALIDDATA and no texture, and none may leak.
    for (size_t cut = 20; cut < flat.size(); cut += 9) {
        SCOPED_TRACE(cut);
        IDirect3DTexture8* texture = nullptr;
        const HRESULT result = D3DXCreateTextureFromFileInMemory(m_device, flat.data(), static_cast<UINT>(cut), &texture);
        if (result == D3D_OK) {
            ASSERT_NE(texture, nullptr);
            D3DSURFACE_DESC desc = {};
            texture->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Width, 12u);
            EXPECT_EQ(desc.Height, 9u);
            texture->Release();
        } else {
            EXPECT_EQ(result, D3DXERR_INVALIDDATA);
            EXPECT_EQ(texture, nullptr);
        }
    }
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, DeviceFailuresReachTheCallerAndReleaseTheHalfMadeTexture)
{
    std::vector<unsigned char> png = Encode(FORMAT_PNG, 4, 4, 4, MakePixels(4, 4, 4));
    IDirect3DTexture8* texture = nullptr;

    // CreateTexture is scripted to fail, and its code must reach the caller unchanged.
    D3D8ScriptResults(D3D8_CALL_CREATE_TEXTURE, {D3DERR_OUTOFVIDEOMEMORY});
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, png.data(), static_cast<UINT>(png.size()), &texture),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);

    // This time creation succeeds but the lock fails, so the created texture must be released; the
    // live count checks that.
    D3D8ScriptResults(D3D8_CALL_LOCK_TEXTURE, {D3DERR_INVALIDCALL});
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, png.data(), static_cast<UINT>(png.size()), &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, FromFileMapsWin32PathsAndRefusesWhatIsNoFile)
{
    // The process id keeps the folder apart from other runs, and mkdir fails if it already exists.
    std::string folder = "d3dx_files_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<unsigned char> png = Encode(FORMAT_PNG, 3, 2, 3, MakePixels(3, 2, 3));
    std::string hostPath = folder + "/Picture.png";
    FILE* out = fopen(hostPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(png.data(), 1, png.size(), out);
    fclose(out);
    std::string empty = folder + "/empty.png";
    fclose(fopen(empty.c_str(), "wb"));

    IDirect3DTexture8* texture = nullptr;
    // A backslash and upper case where the file was written with a slash and mixed case; the load
    // must still find it.
    std::string win32Path = folder + "\\PICTURE.PNG";
    ASSERT_EQ(D3DXCreateTextureFromFileA(m_device, win32Path.c_str(), &texture), D3D_OK);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 3u);
    EXPECT_EQ(desc.Height, 2u);
    texture->Release();

    // A folder, a missing file, an empty name and a zero-byte file; any failure code is accepted.
    const std::string refused[] = {folder, folder + "\\missing.png", "", empty};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        texture = nullptr;
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(m_device, name.c_str(), &texture)));
        EXPECT_EQ(texture, nullptr);
    }
    EXPECT_EQ(D3DXCreateTextureFromFileA(m_device, nullptr, &texture), D3DERR_INVALIDCALL);

    remove(hostPath.c_str());
    remove(empty.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(D3D8LiveObjectCount(), m_baseObjects);
}

TEST_F(D3DXTextureTest, CreateTexturePassesItsParametersToTheDevice)
{
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for the full chain: 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1
    // x 1.
    ASSERT_EQ(D3DXCreateTexture(m_device, 64, 32, 0, D3DUSAGE_RENDERTARGET, D3DFMT_R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(texture->GetLevelCount(), 7u);  // 64 x 32 down to 1 x 1
    texture->Release();

    // D3DX_DEFAULT for width and height gives 256 x 256.
    ASSERT_EQ(D3DXCreateTexture(m_device, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                D3DPOOL_MANAGED, &texture),
              D3D_OK);
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 256u);
    texture->Release();

    texture = reinterpret_cast<IDirect3DTexture8*>(this);
    // A palette format is an invalid call, and the out pointer, preset to non-null, comes back
    // null.
    EXPECT_EQ(D3DXCreateTexture(m_device, 8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

}  // namespace
