// The GL state cache: a draw's states applied to GL, each group changed only
// when it differs from what GL holds: blending, alpha test, depth, colour
// writes, culling, fill mode, stage 0 through the fixed-function combiner,
// the viewport as a scissor, the transforms, and each texture's sampler
// values.
#include "platform/d3d8/gl/GlStateCache.h"

#include <cstring>  // Required for: memcpy, memcmp

#include "platform/d3d8/gl/GlStateMapping.h"

// Copies the draw's render and stage states into the effective ones that Holds, Apply and
// ApplySampler read, so it must run first for each draw. With shortcuts on, a draw recorded as
// noBlend or noAlphaTest has that test switched off, and one recorded as nearest gets point
// filtering for both min and mag.
void CGlStateCache::Prepare(const DrawState& s, const RecordedOp& op, bool shortcuts)
{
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
}

// True only when the last Apply set exactly what this draw needs: effective states, viewport
// bytes, clip and pretransformed flag. Transforms are compared only for draws that use them,
// because pretransformed draws load identity matrices instead.
bool CGlStateCache::Holds(const DrawState& s, const ScreenRect& clip) const
{
    const bool pretransformed = s.pretransformed;
    return m_valid && m_appliedPretransformed == pretransformed && m_appliedRender == m_effectiveRender &&
           m_appliedStage == m_effectiveStage && memcmp(&m_appliedViewport, &s.viewport, sizeof s.viewport) == 0 &&
           SameRect(m_appliedClip, clip) &&
           (pretransformed || memcmp(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms) == 0);
}

void CGlStateCache::BindTexture(GLuint name)
{
    // Skips the GL call when the record already names this texture, so the record must match GL's
    // actual binding.
    if (name != m_boundTexture) {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        m_boundTexture = name;
    }
}

void CGlStateCache::Forget(GLuint name)
{
    // Resets the record when it names this texture, so a later BindTexture of the same name calls
    // GL again instead of trusting the record.
    if (m_boundTexture == name)
        m_boundTexture = 0;
}

void CGlStateCache::Apply(const DrawState& s, const ScreenRect& clip, const GlRenderTarget& buffer)
{
    const bool pretransformed = s.pretransformed;
    // The applied copies are recorded before GL is set, so the next Holds compares against this
    // draw.
    m_appliedRender = m_effectiveRender;
    m_appliedStage = m_effectiveStage;
    m_appliedViewport = s.viewport;
    m_appliedClip = clip;
    m_appliedPretransformed = pretransformed;
    memcpy(m_appliedTransforms, s.transforms, sizeof m_appliedTransforms);
    m_valid = true;
    const DWORD* rs = m_effectiveRender.data();

    // Blending; BOTHSRCALPHA as the source blend overrides the destination.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        gl.glEnable(GL_BLEND);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        // Only the source factor is examined for the BOTH modes; whatever DESTBLEND says is
        // overwritten.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        gl.glBlendFunc(src, dst);
        // Any blend operation not listed below, including add, ends up as GL_FUNC_ADD.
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
        // The reference is the low byte scaled to 0..1; for example, 0x80 gives 128/255, about
        // 0.502.
        gl.glAlphaFunc(CompareFunction(rs[D3DRS_ALPHAFUNC]), (float)(rs[D3DRS_ALPHAREF] & 0xff) / 255.0f);
    } else {
        gl.glDisable(GL_ALPHA_TEST);
    }

    // A target without a depth renderbuffer gets the test off whatever ZENABLE says.
    if (rs[D3DRS_ZENABLE] && buffer.depth) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
    } else {
        gl.glDisable(GL_DEPTH_TEST);
    }
    gl.glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
    // Alpha is never written to an alphaLocked target, so its alpha stays 1.
    gl.glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                   (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0 && !buffer.alphaLocked);

    // Culling as seen on the screen: the picture in the back buffer is
    // upright, so GL's window-space winding is the screen's.
    if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
        gl.glEnable(GL_CULL_FACE);
        // D3DCULL_CCW removes counter-clockwise triangles, so clockwise ones are declared front
        // and GL culls the back.
        gl.glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
        gl.glCullFace(GL_BACK);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }
    // Any fill mode other than wireframe or point draws solid.
    gl.glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                        : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                                : GL_FILL);

    ApplyStageZero(rs[D3DRS_TEXTUREFACTOR]);

    // The viewport clips as a scissor; pre-transformed positions are
    // back-buffer pixels, others go through the transforms and viewport.
    const D3DVIEWPORT8& viewport = s.viewport;
    const LONG vx = (LONG)viewport.X, vy = (LONG)viewport.Y;
    // The scissor is the viewport cut to the clip, flipped to GL rows. With a 480-row buffer and a
    // clip of (100,50)-(200,150) inside the viewport, it becomes x 100, y 330, 100 by 100.
    buffer.Scissor(gl, Intersect(ViewportRect(viewport), clip));
    const GLsizei bw = (GLsizei)buffer.width, bh = (GLsizei)buffer.height;
    if (pretransformed) {
        gl.glViewport(0, 0, bw, bh);
        gl.glDepthRange(0.0, 1.0);
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadIdentity();
        // Top at 0 and bottom at bh make y grow downward, as pixel rows do in the back buffer.
        gl.glOrtho(0, bw, bh, 0, 0, -1);  // window z = vertex z
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glLoadIdentity();
    } else {
        // GL's viewport origin is the bottom-left corner. With bh 480, Y 0 and Height 480, y is 0.
        gl.glViewport((GLint)vx, (GLint)(bh - vy - (LONG)viewport.Height), (GLsizei)viewport.Width,
                      (GLsizei)viewport.Height);
        gl.glDepthRange(viewport.MinZ, viewport.MaxZ);
        // Row-vector matrices read as GL's column-major ones are already
        // transposed; clip z 0..w becomes -w..w.
        const GLfloat depthFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        gl.glMatrixMode(GL_PROJECTION);
        gl.glLoadMatrixf(depthFix);
        // GL multiplies on the right, so transforms[1] acts before depthFix. In that matrix z' =
        // 2z − w, so z = w/2 lands at 0.
        gl.glMultMatrixf(&s.transforms[1].m[0][0]);
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glLoadMatrixf(&s.transforms[0].m[0][0]);
        // Likewise, transforms[2] acts on the vertex before transforms[0].
        gl.glMultMatrixf(&s.transforms[2].m[0][0]);
    }
}

void CGlStateCache::ApplySampler(CStandInTexture* texture)
{
    const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss = m_effectiveStage;
    const DWORD wanted[6] = {ss[D3DTSS_ADDRESSU], ss[D3DTSS_ADDRESSV], ss[D3DTSS_MAGFILTER],
                             ss[D3DTSS_MINFILTER], ss[D3DTSS_BORDERCOLOR], 0};
    // Compared with the texture's own record of its parameters, so draws that share a texture's
    // sampling make no GL calls. The texture must already be bound, since glTexParameter acts on
    // the bound one.
    if (memcmp(wanted, texture->m_samplerState, sizeof wanted) == 0)
        return;
    memcpy(texture->m_samplerState, wanted, sizeof wanted);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)AddressMode(wanted[0]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)AddressMode(wanted[1]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)FilterMode(wanted[2]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)FilterMode(wanted[3]));
    // The border word's channels are taken at shifts 16, 8, 0 and 24, giving GL's red, green,
    // blue, alpha order.
    const GLfloat border[4] = {ByteToFloat(wanted[4], 16), ByteToFloat(wanted[4], 8), ByteToFloat(wanted[4], 0),
                               ByteToFloat(wanted[4], 24)};
    gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

// Stage 0 through the fixed-function combiner.
void CGlStateCache::ApplyStageZero(DWORD factor)
{
    const std::array<DWORD, D3D8_STAGE_STATE_COUNT>& ss = m_effectiveStage;
    // The combine mode must be set for the sources, operands and scales below to take effect.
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
    // A disabled colour operation also forces the alpha half to pass diffuse through.
    SetupCombiner(true, alphaOff ? (DWORD)D3DTOP_SELECTARG1 : ss[D3DTSS_ALPHAOP],
                  alphaOff ? (DWORD)D3DTA_DIFFUSE : ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]);
}

void CGlStateCache::SetupCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                               GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                               GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    GLint mode = GL_MODULATE, scale = 1;
    // The third argument defaults to diffuse and matters only for GL_INTERPOLATE, which reads it
    // as the weight.
    DWORD args[3] = {arg1, arg2, D3DTA_DIFFUSE};
    switch (op) {
    case D3DTOP_SELECTARG1:
        mode = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        args[0] = arg2;
        break;
    // The 2x and 4x modulations keep GL_MODULATE and only raise the scale.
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
        // GL_INTERPOLATE gives arg0·arg2 + arg1·(1 − arg2). The weight is the chosen source's
        // alpha replicated, so an alpha of 0.25 yields a quarter of arg1's opposite share:
        // 0.25·arg0 + 0.75·arg1.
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
    // All three sources and operands are set every time, so values left by an earlier operation
    // cannot leak into this one.
    for (int i = 0; i < 3; i++) {
        GLint source, operand;
        CombinerArgument(args[i], alpha, &source, &operand);
        gl.glTexEnvi(GL_TEXTURE_ENV, sources[i], source);
        gl.glTexEnvi(GL_TEXTURE_ENV, operands[i], operand);
    }
    // The scale multiplies the combined result of this half only; for example, MODULATE4X of 0.3
    // by 0.5 gives 0.6.
    gl.glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}
