// The mapping of Direct3D's states and formats to GL, and the device's
// application of a recorded draw's states: blending, alpha test, depth,
// colour writes, culling, fill mode, stage 0 through the fixed-function
// combiner, the viewport as a scissor, the transforms, and each texture's
// sampler values, changed only where they differ from what GL holds.
#include "platform/d3d8/gl/GlStateMapping.h"

#include <algorithm>  // Required for: std::min
#include <cstring>    // Required for: memcpy, memcmp

#include "platform/d3d8/gl/GlDevice.h"

float ByteToFloat(DWORD value, int shift)
{
    return (float)((value >> shift) & 0xff) / 255.0f;
}

uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* p)
{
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
        return 0xff000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D3DFMT_R5G6B5:
        memcpy(&w, p, 2);
        return 0xff000000u | (expand5((w >> 11) & 31) << 16) | (expand6((w >> 5) & 63) << 8) | expand5(w & 31);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        memcpy(&w, p, 2);
        uint32_t a = format == D3DFMT_X1R5G5B5 || (w & 0x8000) ? 0xffu : 0u;
        return (a << 24) | (expand5((w >> 10) & 31) << 16) | (expand5((w >> 5) & 31) << 8) | expand5(w & 31);
    }
    case D3DFMT_A4R4G4B4:
        memcpy(&w, p, 2);
        return (((w >> 12) & 15) * 17u << 24) | (((w >> 8) & 15) * 17u << 16) | (((w >> 4) & 15) * 17u << 8) |
               ((w & 15) * 17u);
    default:
        return 0;
    }
}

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
    if (cmp < D3DCMP_NEVER || cmp > D3DCMP_ALWAYS)
        return GL_ALWAYS;
    return GL_NEVER + (cmp - D3DCMP_NEVER);  // same order in both APIs
}

GLenum AddressMode(DWORD address)
{
    switch (address) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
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
        return GL_TRIANGLES;
    }
}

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
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout.hasDiffuse = true;
        layout.diffuse = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    layout.texSets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < layout.texSets; i++) {
        layout.tex[i] = offset;
        offset += 8;
    }
    return layout;
}

void CGlDevice::ApplyStates(const DrawState& s, const RecordedOp& op, const ScreenRect& clip)
{
    CStandInTexture* texture = s.texture;
    const GLuint name = texture ? texture->m_backendName : m_white;
    // The states as drawn: what a draw cannot change is switched off.
    const bool shortcuts = !GlDrawsFramesWhole();
    m_effectiveRender = s.render;
    if (op.noBlend && shortcuts)
        m_effectiveRender[D3DRS_ALPHABLENDENABLE] = FALSE;
    if (op.noAlphaTest && shortcuts)
        m_effectiveRender[D3DRS_ALPHATESTENABLE] = FALSE;
    m_effectiveStage = s.stage;
    if (op.nearest && shortcuts) {
        m_effectiveStage[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        m_effectiveStage[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    }
    const bool pretransformed = s.pretransformed;
    const bool same = m_stateValid && m_appliedPretransformed == pretransformed &&
                      m_appliedRender == m_effectiveRender && m_appliedStage == m_effectiveStage &&
                      memcmp(&m_appliedViewport, &s.viewport, sizeof s.viewport) == 0 &&
                      SameRect(m_appliedClip, clip) &&
                      (pretransformed || memcmp(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms) == 0);
    if (!same || name != m_boundTexture || PrimitiveMode(s.type) != m_pendingMode)
        Flush();
    if (name != m_boundTexture) {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        m_boundTexture = name;
    }
    if (texture)
        ApplySampler(texture, m_effectiveStage);
    if (same)
        return;
    m_appliedRender = m_effectiveRender;
    m_appliedStage = m_effectiveStage;
    m_appliedViewport = s.viewport;
    m_appliedClip = clip;
    m_appliedPretransformed = pretransformed;
    memcpy(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms);
    m_stateValid = true;
    const DWORD* rs = m_effectiveRender.data();

    // Blending; BOTHSRCALPHA as the source blend overrides the destination.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        gl.glEnable(GL_BLEND);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        gl.glBlendFunc(src, dst);
        GLenum op = GL_FUNC_ADD;
        switch (rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT:
            op = GL_FUNC_SUBTRACT;
            break;
        case D3DBLENDOP_REVSUBTRACT:
            op = GL_FUNC_REVERSE_SUBTRACT;
            break;
        case D3DBLENDOP_MIN:
            op = GL_MIN;
            break;
        case D3DBLENDOP_MAX:
            op = GL_MAX;
            break;
        default:
            break;
        }
        gl.glBlendEquation(op);
    } else {
        gl.glDisable(GL_BLEND);
    }

    if (rs[D3DRS_ALPHATESTENABLE]) {
        gl.glEnable(GL_ALPHA_TEST);
        gl.glAlphaFunc(CompareFunction(rs[D3DRS_ALPHAFUNC]), (float)(rs[D3DRS_ALPHAREF] & 0xff) / 255.0f);
    } else {
        gl.glDisable(GL_ALPHA_TEST);
    }

    if (rs[D3DRS_ZENABLE] && m_depth) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
    } else {
        gl.glDisable(GL_DEPTH_TEST);
    }
    gl.glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    gl.glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                   (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0 && !m_alphaLocked);

    // Culling as seen on the screen: the picture in the back buffer is
    // upright, so GL's window-space winding is the screen's.
    if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
        gl.glEnable(GL_CULL_FACE);
        gl.glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
        gl.glCullFace(GL_BACK);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }
    gl.glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                        : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                                : GL_FILL);

    ApplyStageZero(m_effectiveStage, rs[D3DRS_TEXTUREFACTOR]);

    // The viewport clips as a scissor; pre-transformed positions are
    // back-buffer pixels, others go through the transforms and viewport.
    const D3DVIEWPORT8& viewport = s.viewport;
    const LONG vx = (LONG)viewport.X, vy = (LONG)viewport.Y;
    ScissorScreen(Intersect(ViewportRect(viewport), clip));
    const GLsizei bw = (GLsizei)m_params.BackBufferWidth, bh = (GLsizei)m_params.BackBufferHeight;
    if (pretransformed) {
        gl.glViewport(0, 0, bw, bh);
        gl.glDepthRange(0.0, 1.0);
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadIdentity();
        gl.glOrtho(0, bw, bh, 0, 0, -1);  // window z = vertex z
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glLoadIdentity();
    } else {
        gl.glViewport((GLint)vx, (GLint)(bh - vy - (LONG)viewport.Height), (GLsizei)viewport.Width,
                      (GLsizei)viewport.Height);
        gl.glDepthRange(viewport.MinZ, viewport.MaxZ);
        // Row-vector matrices read as GL's column-major ones are already
        // transposed; clip z 0..w becomes -w..w.
        const GLfloat depthFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadMatrixf(depthFix);
        gl.glMultMatrixf(&s.transforms[1].m[0][0]);
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glLoadMatrixf(&s.transforms[0].m[0][0]);
        gl.glMultMatrixf(&s.transforms[2].m[0][0]);
    }
}

void CGlDevice::ApplySampler(CStandInTexture* texture, const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss)
{
    const DWORD wanted[6] = {ss[D3DTSS_ADDRESSU], ss[D3DTSS_ADDRESSV], ss[D3DTSS_MAGFILTER],
                             ss[D3DTSS_MINFILTER], ss[D3DTSS_BORDERCOLOR], 0};
    if (memcmp(wanted, texture->m_samplerState, sizeof wanted) == 0)
        return;
    memcpy(texture->m_samplerState, wanted, sizeof wanted);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)AddressMode(wanted[0]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)AddressMode(wanted[1]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)FilterMode(wanted[2]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)FilterMode(wanted[3]));
    const GLfloat border[4] = {ByteToFloat(wanted[4], 16), ByteToFloat(wanted[4], 8), ByteToFloat(wanted[4], 0),
                               ByteToFloat(wanted[4], 24)};
    gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

// Stage 0 through the fixed-function combiner.
void CGlDevice::ApplyStageZero(const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss, DWORD factor)
{
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const GLfloat constant[4] = {ByteToFloat(factor, 16), ByteToFloat(factor, 8), ByteToFloat(factor, 0),
                                 ByteToFloat(factor, 24)};
    gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    // A disabled colour operation switches the whole stage off: the
    // diffuse colour and alpha pass through.
    const bool off = ss[D3DTSS_COLOROP] == D3DTOP_DISABLE;
    SetupCombiner(false, off ? (DWORD)D3DTOP_SELECTARG1 : ss[D3DTSS_COLOROP],
                  off ? (DWORD)D3DTA_DIFFUSE : ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]);
    const bool alphaOff = off || ss[D3DTSS_ALPHAOP] == D3DTOP_DISABLE;
    SetupCombiner(true, alphaOff ? (DWORD)D3DTOP_SELECTARG1 : ss[D3DTSS_ALPHAOP],
                  alphaOff ? (DWORD)D3DTA_DIFFUSE : ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]);
}

void CGlDevice::SetupCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                               GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                               GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    GLint mode = GL_MODULATE, scale = 1;
    DWORD args[3] = {arg1, arg2, D3DTA_DIFFUSE};
    switch (op) {
    case D3DTOP_SELECTARG1:
        mode = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        args[0] = arg2;
        break;
    case D3DTOP_MODULATE2X:
        scale = 2;
        break;
    case D3DTOP_MODULATE4X:
        scale = 4;
        break;
    case D3DTOP_ADD:
        mode = GL_ADD;
        break;
    case D3DTOP_ADDSIGNED:
        mode = GL_ADD_SIGNED;
        break;
    case D3DTOP_ADDSIGNED2X:
        mode = GL_ADD_SIGNED;
        scale = 2;
        break;
    case D3DTOP_SUBTRACT:
        mode = GL_SUBTRACT;
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        mode = GL_INTERPOLATE;
        args[2] = op == D3DTOP_BLENDTEXTUREALPHA ? D3DTA_TEXTURE
                  : op == D3DTOP_BLENDFACTORALPHA ? D3DTA_TFACTOR
                  : op == D3DTOP_BLENDCURRENTALPHA ? D3DTA_CURRENT
                                                   : D3DTA_DIFFUSE;
        args[2] |= D3DTA_ALPHAREPLICATE;
        break;
    default:
        break;  // modulate, and the operations this backend does not draw
    }
    gl.glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    for (int i = 0; i < 3; i++) {
        GLint source, operand;
        CombinerArgument(args[i], alpha, &source, &operand);
        gl.glTexEnvi(GL_TEXTURE_ENV, sources[i], source);
        gl.glTexEnvi(GL_TEXTURE_ENV, operands[i], operand);
    }
    gl.glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}
