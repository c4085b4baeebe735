// The mapping of Direct3D's states, formats and vertex layouts to GL.
#include "platform/d3d8/gl/GlStateMapping.h"

#include <algorithm>  // Required for: std::min
#include <cstring>    // Required for: memcpy, memcmp


// Takes the 8 bits at `shift` and scales them so that 0xff gives 1.0 and 0x80 about 0.502; shift
// 24 reads the alpha of an ARGB word and 16 reads its red.
float ByteToFloat(DWORD value, int shift)
{
    return (float)((value >> shift) & 0xff) / 255.0f;
}

// Reads one texel from p in little-endian byte order and widens each channel to 8 bits; a format
// not listed gives 0. p must hold 4, 3 or 2 readable bytes, according to the format.
uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* p)
{
    // Repeats the top bits in the low ones so that full scale stays full scale: 31 becomes 255, 16
    // becomes 132 and 0 stays 0.
    auto expand5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    auto expand6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
    uint16_t w = 0;
    uint32_t d = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        memcpy(&d, p, 4);
        return d;
    case D3DFMT_X8R8G8B8:
        memcpy(&d, p, 4);
        return d | 0xff000000u;
    case D3DFMT_R8G8B8:
        // The three bytes are stored blue, green, red, so p[2] is red.
        return 0xff000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_R5G6B5:
        memcpy(&w, p, 2);
        return 0xff000000u | (expand5((w >> 11) & 31) << 16) | (expand6((w >> 5) & 63) << 8) | expand5(w & 31);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        memcpy(&w, p, 2);
        // X1R5G5B5 is opaque whatever its top bit holds, while A1R5G5B5 takes all or no alpha from
        // bit 15.
        uint32_t a = format == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 0xffu : 0u;
        return (a << 24) | (expand5((w >> 10) & 31) << 16) | (expand5((w >> 5) & 31) << 8) | expand5(w & 31);
    }
    case D3DFMT_A4R4G4B4:
        memcpy(&w, p, 2);
        // Multiplying a nibble by 17 spreads it over a byte: 0xf gives 0xff and 0x8 gives 0x88.
        return (((w >> 12) & 15) * 17u << 24) | (((w >> 8) & 15) * 17u << 16) | (((w >> 4) & 15) * 17u << 8) |
               ((w & 15) * 17u);
    default:
        return 0;
    }
}

// A blend value not listed falls back to GL_ONE.
GLenum BlendFactor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum CompareFunction(DWORD cmp)
{
    // A compare value outside the known range passes every fragment.
    if (cmp < D3DCMP_NEVER || cmp > D3DCMP_ALWAYS)
        return GL_ALWAYS;
    // For example, D3DCMP_LESSEQUAL is three past D3DCMP_NEVER, so it gives GL_NEVER + 3, which is
    // GL_LEQUAL.
    return GL_NEVER + (cmp - D3DCMP_NEVER);  // same order in both APIs
}

GLenum AddressMode(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    // Mirror-once is read as plain clamping to the edge; wrap and unknown modes fall through to
    // repeat.
    case D3DTADDRESS_MIRRORONCE:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

GLenum FilterMode(DWORD filter)
{
    // None and point give nearest, and linear or any higher filter value gives linear.
    return filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        // Triangle lists and unknown types draw as separate triangles.
        return GL_TRIANGLES;
    }
}

// The selector bits pick the GL source, the complement flag picks a one-minus operand, and alpha
// arguments or those with alpha replicate read the source's alpha rather than its colour.
void CombinerArgument(DWORD arg, bool alpha, GLint* source, GLint* operand)
{
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
        *source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
        *source = GL_CONSTANT;
        break;
    case D3DTA_CURRENT:
    case D3DTA_TEMP:
        *source = GL_PREVIOUS;  // stage 0: the diffuse colour
        break;
    default:
        *source = GL_PRIMARY_COLOR;
        break;
    }
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Walks the FVF components in their fixed order, adding each component's size to a running byte
// offset and recording where the diffuse colour and the texture sets start. For example, XYZRHW
// with a diffuse colour and one texture set gives diffuse at 16 and tex[0] at 20.
VertexLayout LayoutOf(DWORD fvf)
{
    VertexLayout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZRHW:
        layout.position = 4;
        offset = 16;
        break;
    case D3DFVF_XYZ:
        layout.position = 3;
        offset = 12;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        layout.position = 3;
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2);
        break;
    default:
        break;
    }
    // The normal (three floats) and point size (one float) are not used, but they still move the
    // offsets of what follows.
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.hasDiffuse = true;
        layout.diffuse = offset;
        offset += 4;
    }
    // Specular is skipped in the same way, counted only in the offset.
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    // The count is capped at 8 so that it never runs past tex[8], and every set is taken as two
    // floats (8 bytes).
    layout.texSets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < layout.texSets; i++) {
        layout.tex[i] = offset;
        offset += 8;
    }
    return layout;
}
