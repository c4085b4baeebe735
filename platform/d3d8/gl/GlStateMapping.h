// How Direct3D's states, formats and vertex layouts read in GL: blend
// factors, compare functions, texture addressing and filtering, primitive
// types, combiner arguments, texel formats and FVF vertex layouts. The device
// applies a recorded draw's states with these (GlStateMapping.cpp).
#pragma once
#include "platform/d3d8/core/StandInObjects.h"
// After the Win32 types, whose APIENTRY it replaces.
#include "platform/d3d8/gl/GlFunctions.h"

// A colour byte (at the given shift of an ARGB word) as 0..1.
float ByteToFloat(DWORD value, int shift);
// One texel of a supported format as an ARGB word.
uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* p);
GLenum BlendFactor(DWORD blend);
GLenum CompareFunction(DWORD cmp);
GLenum AddressMode(DWORD address);
GLenum FilterMode(DWORD filter);
GLenum PrimitiveMode(D3DPRIMITIVETYPE type);
// A texture argument as a combiner source and operand.
void CombinerArgument(DWORD arg, bool alpha, GLint* source, GLint* operand);

struct VertexLayout {
    UINT position = 0;  // size in floats: 3 or 4 (XYZRHW)
    UINT diffuse = 0;   // byte offsets; 0 = absent (position is always first)
    bool hasDiffuse = false;
    UINT texSets = 0;
    UINT tex[8] = {};
};

VertexLayout LayoutOf(DWORD fvf);
