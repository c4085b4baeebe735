/*
 * Builds and transforms CImage meshes made of pre-transformed screen-pixel vertices. Quads and
 * nine-slice frames are laid out as grids of vertices in the vertex buffer's shadow copy, with
 * fixed index tables, and are then rotated and scaled about the pivot. Translate, RotateBy and
 * ApplyScale only edit the shadow vertices and the image's own state. Refresh decides culling from
 * the bounding box and uploads vertices only when the image is on screen. Render forwards to
 * m_current when it points elsewhere, binds only what the renderer has not cached, and issues one
 * indexed draw less any skipped triangles.
 */
#include "gui/Image.h"

#include <cmath>

#include "engine/XmlAttributes.h"  // Required for: SaturateToInt (geometry grown from data numbers)

#include "platform/d3d8/D3D8.h"
#include "render/DeviceLayer.h"
#include "render/IndexBuffer.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"
#include "render/VertexBuffer.h"

// The vertex buffer is created from IMAGE_VERTEX_FVF, so ImageVertex must match that layout byte
// for byte: seven 4-byte fields make 28.
static_assert(sizeof(ImageVertex) == 28, "IMAGE_VERTEX_FVF vertices are 28 bytes");

namespace {

// Quad vertices are numbered row + 2 x column.
const WORD QUAD_INDEX_TABLE[6] = {0, 2, 1, 1, 2, 3};

// Frame vertices are numbered row + 4 x column; the centre cell comes last
// so that a hollow frame draws the same list without its last two triangles.
const WORD FRAME_INDEX_TABLE[54] = {
    0, 4, 1, 1, 4, 5,        // top-left corner
    1, 5, 2, 2, 5, 6,        // left edge
    2, 6, 3, 3, 6, 7,        // bottom-left corner
    4, 8, 5, 5, 8, 9,        // top edge
    6, 10, 7, 7, 10, 11,     // bottom edge
    8, 12, 9, 9, 12, 13,     // top-right corner
    9, 13, 10, 10, 13, 14,   // right edge
    10, 14, 11, 11, 14, 15,  // bottom-right corner
    5, 9, 6, 6, 9, 10,       // centre
};

// Texel size of a texture; a size of 0 (an undecodable texture) gives
// coordinates of 0 instead of a division by zero.
float TexelStep(uint16_t size)
{
    return size != 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

}  // namespace

// m_current starts at this image, so Render draws this image's own mesh until m_current is
// changed.
CImage::CImage() : m_vertexBuffer(new CVertexBuffer()), m_indexBuffer(new CIndexBuffer()), m_current(this) {}

CImage::~CImage()
{
    // Only a sprite holds a texture reference of its own; other kinds copied their handle without
    // a reference, so they release nothing here.
    if (m_kind == IMAGE_KIND_SPRITE && TextureManagerInstance != nullptr) {
        TextureManagerInstance->ReleaseTexture(m_texture);
    }
    Release();
    // Keyframe children belong to this image; deleting each one runs that child's destructor,
    // which releases its buffers and any sprite texture.
    for (ImageKeyframe& keyframe : m_keyframes) {
        delete keyframe.childImage;
        keyframe.childImage = nullptr;
    }
}

bool CImage::HasVertices() const
{
    // Every vertex edit is guarded by this test, because the shadow copy may be missing even after
    // Create, and a count of 0 leaves nothing to edit.
    return m_vertexBuffer->m_shadow != nullptr && m_vertexBuffer->m_vertexCount > 0;
}

ImageVertex* CImage::Vertices()
{
    return reinterpret_cast<ImageVertex*>(m_vertexBuffer->m_shadow);
}

uint32_t CImage::GetVertexCount() const
{
    return HasVertices() ? m_vertexBuffer->m_vertexCount : 0;
}

uint32_t CImage::GetIndexCount() const
{
    return m_indexBuffer->m_shadow != nullptr ? m_indexBuffer->m_indexCount : 0;
}

const ImageVertex& CImage::GetVertex(uint32_t i) const
{
    // No bounds check is made here; the shadow copy must exist and i must be below its count.
    return reinterpret_cast<const ImageVertex*>(m_vertexBuffer->m_shadow)[i];
}

void CImage::Create(const ImageDesc& desc)
{
    // The order decides mixed flags: a desc with both IMAGE_FRAME and IMAGE_QUAD builds a frame.
    if (desc.flags & IMAGE_FRAME) {
        BuildFrame(desc);
    } else if (desc.flags & IMAGE_TEXT) {
        BuildText(desc);
    } else if (desc.flags & IMAGE_QUAD) {
        BuildQuad(desc);
    }
}

void CImage::Release()
{
    m_vertexBuffer->Release();
    m_indexBuffer->Release();
    // A hollow frame rebuilt as a quad must draw every triangle, so the skip count returns to 0.
    // Dropping the text description stops text-only edits in Translate, ApplyScale and Rescale.
    m_skippedTriangles = 0;
    m_textDesc.reset();
}

void CImage::SetupTransform(const ImageDesc& desc)
{
    m_texture = desc.texture;
    m_rotation = desc.rotation;
    m_xOffset = desc.xOffset;
    m_yOffset = desc.yOffset;
    m_xScale = m_yScale = desc.scale != 0.0f ? desc.scale : 1.0f;
}

void CImage::BuildQuad(const ImageDesc& desc)
{
    Release();
    SetupTransform(desc);

    // The half-pixel shift puts pre-transformed vertices on Direct3D's pixel-centre grid so texels
    // map one to one. For example, left 10 and right 20 give x0 9.5, x1 19.5 and a width of 10.
    const float x0 = static_cast<float>(desc.left) - 0.5f;
    const float x1 = static_cast<float>(desc.right) - 0.5f;
    const float y0 = static_cast<float>(desc.top) - 0.5f;
    const float y1 = static_cast<float>(desc.bottom) - 0.5f;
    m_x = x0;
    m_y = y0;
    m_width = x1 - x0;
    m_height = y1 - y0;

    // With textureWidth 256, u 64 and w 32: su is 1/256, uLeft is 0.25 and uRight is 0.375.
    const float su = TexelStep(desc.textureWidth);
    const float sv = TexelStep(desc.textureHeight);
    const float uLeft = static_cast<float>(desc.u) * su;
    const float uRight = uLeft + static_cast<float>(desc.w) * su;
    const float vTop = static_cast<float>(desc.v) * sv;
    const float vBottom = vTop + static_cast<float>(desc.h) * sv;

    m_vertexBuffer->Create(4, IMAGE_VERTEX_FVF, 1);
    m_indexBuffer->Create(6);

    // Without a shadow copy the fill and the transforms are skipped, but Refresh still runs and
    // sets culling from whatever box the buffer reports.
    if (HasVertices()) {
        const float xs[2] = {x0, x1};
        const float ys[2] = {y0, y1};
        const float us[2] = {uLeft, uRight};
        const float vs[2] = {vTop, vBottom};
        ImageVertex* vertices = Vertices();
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 2; ++row) {
                // Vertex 0 is top-left, 1 bottom-left, 2 top-right and 3 bottom-right, which is
                // the numbering QUAD_INDEX_TABLE expects.
                vertices[row + 2 * column] = {xs[column], ys[row], 0.0f, 1.0f, desc.colour, us[column], vs[row]};
            }
        }
        // Rotations within 0.001 radians and scales within 0.1% of 1 count as none and skip a pass
        // over the vertices; frames use 0.01 and 1%.
        if (m_rotation > 0.001f || m_rotation < -0.001f) {
            RotateVertices(m_rotation);
        }
        if (m_xScale > 1.001f || m_xScale < 0.999f || m_yScale > 1.001f || m_yScale < 0.999f) {
            ScaleVertices(m_xScale, m_yScale);
        }
    }
    // The vertices are uploaded (when on screen) before the indices; the index upload below
    // happens whether or not the image is culled.
    Refresh();

    if (m_indexBuffer->m_shadow != nullptr) {
        for (int i = 0; i < 6; ++i) {
            m_indexBuffer->m_shadow[i] = QUAD_INDEX_TABLE[i];
        }
        if (RendererInstance != nullptr) {
            RendererInstance->UploadIndices(m_indexBuffer.get(), 0, 0);
        }
    }
    m_kind = IMAGE_KIND_QUAD;
}

void CImage::BuildFrame(const ImageDesc& desc)
{
    Release();
    SetupTransform(desc);

    const float cellWidth = static_cast<float>(desc.w);
    const float cellHeight = static_cast<float>(desc.h);
    float xs[4];
    float ys[4];
    // Borders are one cell wide on every side. For example, left 0, right 100 and w 8 give xs =
    // -0.5, 7.5, 91.5, 99.5, so m_width becomes 92.
    xs[0] = static_cast<float>(desc.left) - 0.5f;
    xs[1] = xs[0] + cellWidth;
    xs[3] = static_cast<float>(desc.right) - 0.5f;
    xs[2] = xs[3] - cellWidth;
    ys[0] = static_cast<float>(desc.top) - 0.5f;
    ys[1] = ys[0] + cellHeight;
    ys[3] = static_cast<float>(desc.bottom) - 0.5f;
    ys[2] = ys[3] - cellHeight;

    // The frame's size runs to the inner edges of its right and bottom
    // borders, which is what form layout expects.
    m_x = xs[0];
    m_y = ys[0];
    m_width = xs[2] - xs[0];
    m_height = ys[2] - ys[0];

    const float su = TexelStep(desc.textureWidth);
    const float sv = TexelStep(desc.textureHeight);
    float us[4];
    float vs[4];
    us[0] = static_cast<float>(desc.u) * su;
    vs[0] = static_cast<float>(desc.v) * sv;
    // The nine source cells lie side by side as a 3x3 block from (u, v), each w by h texels. With
    // u 0, w 8 and textureWidth 64, us = 0, 0.125, 0.25, 0.375.
    for (int i = 0; i < 3; ++i) {
        us[i + 1] = us[i] + cellWidth * su;
        vs[i + 1] = vs[i] + cellHeight * sv;
    }

    m_vertexBuffer->Create(16, IMAGE_VERTEX_FVF, 1);
    m_indexBuffer->Create(54);

    if (HasVertices()) {
        ImageVertex* vertices = Vertices();
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                vertices[row + 4 * column] = {xs[column], ys[row], 0.0f, 1.0f, desc.colour, us[column], vs[row]};
            }
        }
        if (m_rotation > 0.01f || m_rotation < -0.01f) {
            RotateVertices(m_rotation);
        }
        if (m_xScale > 1.01f || m_xScale < 0.99f || m_yScale > 1.01f || m_yScale < 0.99f) {
            ScaleVertices(m_xScale, m_yScale);
        }
    }
    Refresh();

    if (m_indexBuffer->m_shadow != nullptr) {
        for (int i = 0; i < 54; ++i) {
            m_indexBuffer->m_shadow[i] = FRAME_INDEX_TABLE[i];
        }
        if (RendererInstance != nullptr) {
            RendererInstance->UploadIndices(m_indexBuffer.get(), 0, 0);
        }
    }
    if (desc.flags & IMAGE_HOLLOW) {
        // The centre cell's two triangles come last in FRAME_INDEX_TABLE, so Render draws 16 of
        // the 18 triangles.
        m_skippedTriangles = 2;
    }
    m_kind = IMAGE_KIND_FRAME;
}

void CImage::Refresh()
{
    D3DVECTOR minimum;
    D3DVECTOR maximum;
    m_vertexBuffer->GetBoundingBox(minimum, maximum);
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    if (RendererInstance != nullptr) {
        screenWidth = static_cast<float>(RendererInstance->GetScreenWidth());
        screenHeight = static_cast<float>(RendererInstance->GetScreenHeight());
    }
    // A box that touches the screen's edges still counts as on screen.
    m_culled = maximum.x < 0.0f || maximum.y < 0.0f || screenWidth < minimum.x || screenHeight < minimum.y;
    if (!m_culled && HasVertices() && RendererInstance != nullptr) {
        RendererInstance->UploadVertices(m_vertexBuffer.get(), 0, 0);
    }
}

void CImage::Render()
{
    if (m_current != this) {
        // While keyframes point m_current at a child, only that child draws and this image's own
        // mesh is skipped.
        m_current->Render();
        return;
    }
    if (!HasVertices() || m_culled || m_indexBuffer->m_shadow == nullptr) {
        return;
    }
    CRenderer* renderer = RendererInstance;
    IDirect3DDevice8* device = GetDevice();
    if (renderer == nullptr || device == nullptr) {
        return;
    }

    // An index that names no used slot draws without a texture.
    IDirect3DTexture8* texture = nullptr;
    if (TextureManagerInstance != nullptr) {
        const TextureEntry* entry = TextureManagerInstance->GetEntry(m_texture.index);
        if (entry != nullptr) {
            texture = entry->texture;
        }
    }
    // The renderer's bound fields mirror device state; binding on the device without updating them
    // would let these comparisons skip a needed call.
    if (renderer->m_boundTextures[0] != texture) {
        device->SetTexture(0, texture);
        renderer->m_boundTextures[0] = texture;
    }
    if (renderer->m_boundVertexBuffer != m_vertexBuffer->m_buffer) {
        device->SetStreamSource(0, m_vertexBuffer->m_buffer, m_vertexBuffer->m_stride);
        renderer->m_boundVertexBuffer = m_vertexBuffer->m_buffer;
    }
    if (renderer->m_boundFvf != m_vertexBuffer->m_fvf) {
        device->SetVertexShader(m_vertexBuffer->m_fvf);
        renderer->m_boundFvf = m_vertexBuffer->m_fvf;
    }
    if (renderer->m_boundIndexBuffer != m_indexBuffer->m_buffer) {
        device->SetIndices(m_indexBuffer->m_buffer, 0);
        renderer->m_boundIndexBuffer = m_indexBuffer->m_buffer;
    }
    // A quad's 6 indices give 2 triangles; a frame's 54 give 18, or 16 when hollow. A count of 0
    // or less draws nothing.
    const int triangles = static_cast<int>(m_indexBuffer->m_indexCount / 3) - m_skippedTriangles;
    if (triangles <= 0) {
        return;
    }
    renderer->DrawIndexed(D3DPT_TRIANGLELIST, 0, m_vertexBuffer->m_vertexCount, 0, static_cast<UINT>(triangles));
}

void CImage::SetPosition(int x, int y, bool moveKeyframes)
{
    MoveTo(x, y, moveKeyframes);
    Refresh();
}

void CImage::MoveTo(int x, int y, bool moveKeyframes)
{
    // Adding 0.5 rounds the offset from the current position. For example, m_x 9.5 (a quad with
    // left 10) and x 20 give dx 11, so m_x becomes 20.5. MoveTo itself does not refresh.
    const int dx = SaturateToInt(static_cast<float>(x) - m_x + 0.5f);
    const int dy = SaturateToInt(static_cast<float>(y) - m_y + 0.5f);
    Translate(dx, dy, moveKeyframes);
}

void CImage::MoveBy(int dx, int dy, bool moveKeyframes)
{
    // A zero move returns before Refresh as well.
    if (dx == 0 && dy == 0) {
        return;
    }
    Translate(dx, dy, moveKeyframes);
    Refresh();
}

void CImage::Translate(int dx, int dy, bool moveKeyframes)
{
    if (dx == 0 && dy == 0) {
        return;
    }
    const float fx = static_cast<float>(dx);
    const float fy = static_cast<float>(dy);
    // The text rectangle moves too, so a later SetText rebuilds at the new place; nothing is
    // refreshed here.
    m_x += fx;
    m_y += fy;
    if (HasVertices()) {
        ImageVertex* vertices = Vertices();
        for (uint32_t i = 0; i < m_vertexBuffer->m_vertexCount; ++i) {
            vertices[i].x += fx;
            vertices[i].y += fy;
        }
    }
    if (m_textDesc) {
        m_textDesc->left += dx;
        m_textDesc->right += dx;
        m_textDesc->top += dy;
        m_textDesc->bottom += dy;
    }
    if (moveKeyframes) {
        for (ImageKeyframe& keyframe : m_keyframes) {
            keyframe.xStart += fx;
            keyframe.yStart += fy;
        }
    }
}

void CImage::RotateBy(float angle)
{
    // The angle is a delta applied about the current pivot; SetRotation turns an absolute angle
    // into such a delta.
    m_rotation += angle;
    if (HasVertices()) {
        RotateVertices(angle);
    }
}

void CImage::SetRotation(float angle)
{
    RotateBy(angle - m_rotation);
}

namespace {

// Scales are held at least this far from zero: vertices scaled to nothing
// could never be scaled back, and the next ratio would be infinite.
const float IMAGE_MIN_SCALE = 0.01f;

// The factor that takes `current` to current x factor, moved so that the
// result keeps at least IMAGE_MIN_SCALE in size (with the sign it would
// have had, or the current one when it would be exactly 0).
float HeldFactor(float current, float factor)
{
    // An unbuilt image (scale 0) takes the factor unchanged. For example, current 0.02 with factor
    // 0.25 would give 0.005, so the factor becomes 0.01/0.02 = 0.5 and the scale lands on 0.01. A
    // NaN result passes through.
    if (current == 0.0f) {
        return factor;
    }
    const float result = current * factor;
    if (std::fabs(result) >= IMAGE_MIN_SCALE || std::isnan(result)) {
        return factor;
    }
    const bool negative = result < 0.0f || (result == 0.0f && current < 0.0f);
    return (negative ? -IMAGE_MIN_SCALE : IMAGE_MIN_SCALE) / current;
}

}  // namespace

void CImage::ApplyScale(float sx, float sy)
{
    sx = HeldFactor(m_xScale, sx);
    sy = HeldFactor(m_yScale, sy);
    // The stored scales accumulate the held factors, while the vertices are scaled by the factors
    // alone, relative to their current size.
    m_xScale *= sx;
    m_yScale *= sy;
    if (HasVertices()) {
        ScaleVertices(sx, sy);
    }
    if (m_textDesc) {
        // Text edges scale about left and top, not about the pivot: left 10, right 110 and sx 2
        // give right 210. The description keeps only the x scale.
        m_textDesc->scale = m_xScale;
        m_textDesc->right = SaturateToInt(static_cast<float>(m_textDesc->left) +
                                          static_cast<float>(m_textDesc->right - m_textDesc->left) * sx);
        m_textDesc->bottom = SaturateToInt(static_cast<float>(m_textDesc->top) +
                                           static_cast<float>(m_textDesc->bottom - m_textDesc->top) * sy);
    }
}

void CImage::ScaleBy(float sx, float sy)
{
    ApplyScale(sx, sy);
    Refresh();
}

void CImage::SetScale(float sx, float sy)
{
    // An image that was never built has scale 0 and nothing to scale from.
    const float rx = m_xScale != 0.0f ? sx / m_xScale : 1.0f;
    const float ry = m_yScale != 0.0f ? sy / m_yScale : 1.0f;
    ApplyScale(rx, ry);
}

void CImage::Rescale(float factor)
{
    m_rescaleFactor = factor / m_rescaleFactor;
    const auto snap = [factor](float value) {
        // Each snapped value is multiplied by the factor, rounded through the added 0.5, then
        // placed on a pixel centre by the second 0.5.
        return static_cast<float>(SaturateToInt(factor * value + 0.5f)) + 0.5f;
    };
    m_x = snap(m_x);
    m_y = snap(m_y);
    if (m_textDesc) {
        const auto scaleEdge = [factor](int32_t value) {
            return SaturateToInt(static_cast<float>(value) * factor + 0.5f);
        };
        m_textDesc->scale = m_rescaleFactor;
        m_textDesc->left = scaleEdge(m_textDesc->left);
        m_textDesc->top = scaleEdge(m_textDesc->top);
        m_textDesc->right = scaleEdge(m_textDesc->right);
        m_textDesc->bottom = scaleEdge(m_textDesc->bottom);
    }
    if (HasVertices()) {
        ImageVertex* vertices = Vertices();
        for (uint32_t i = 0; i < m_vertexBuffer->m_vertexCount; ++i) {
            vertices[i].x = snap(vertices[i].x);
            vertices[i].y = snap(vertices[i].y);
        }
    }
    // Positions, rates and scale starts follow the factor, and children are rescaled in turn;
    // rotation and colour values are left as they are.
    for (ImageKeyframe& keyframe : m_keyframes) {
        keyframe.xStart *= factor;
        keyframe.yStart *= factor;
        keyframe.xRate *= factor;
        keyframe.yRate *= factor;
        keyframe.xScaleStart *= factor;
        keyframe.yScaleStart *= factor;
        keyframe.xScaleRate *= factor;
        keyframe.yScaleRate *= factor;
        if (keyframe.childImage != nullptr) {
            keyframe.childImage->Rescale(factor);
        }
    }
    // Offsets scale with the image so the pivot keeps its place relative to the position.
    m_xOffset *= factor;
    m_yOffset *= factor;
    Refresh();
}

void CImage::SetColor(uint32_t colour)
{
    // Only the shadow copy changes; the device keeps the old colours until the next Refresh
    // uploads the vertices.
    if (!HasVertices()) {
        return;
    }
    ImageVertex* vertices = Vertices();
    for (uint32_t i = 0; i < m_vertexBuffer->m_vertexCount; ++i) {
        vertices[i].colour = colour;
    }
}

bool CImage::SetTexture(const char* textureName)
{
    if (TextureManagerInstance == nullptr) {
        return false;
    }
    // A sprite's previous texture is released before the load, so at most one own reference is
    // held at a time.
    if (m_kind == IMAGE_KIND_SPRITE) {
        TextureManagerInstance->ReleaseTexture(m_texture);
    }
    // Whatever the load does with a failure, the handle never keeps the
    // index just released: it starts on slot 0, which a release never frees.
    m_texture = ResourceHandle(0, true);
    const bool loaded = TextureManagerInstance->LoadTexture(m_texture, textureName);
    m_kind = IMAGE_KIND_SPRITE;
    return loaded;
}

int CImage::GetLeft() const
{
    // Positions are kept as floats with half-pixel shifts and converted here through
    // SaturateToInt; right and bottom are position plus size.
    return SaturateToInt(m_x);
}

int CImage::GetRight() const
{
    return SaturateToInt(m_x + m_width);
}

int CImage::GetTop() const
{
    return SaturateToInt(m_y);
}

int CImage::GetBottom() const
{
    return SaturateToInt(m_y + m_height);
}

void CImage::RotateVertices(float angle)
{
    if (!HasVertices()) {
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The rotation turns each vertex about the pivot. With y growing downward on screen, a
    // positive angle turns the image clockwise as seen.
    const float px = m_x + m_xOffset;
    const float py = m_y + m_yOffset;
    ImageVertex* vertices = Vertices();
    for (uint32_t i = 0; i < m_vertexBuffer->m_vertexCount; ++i) {
        const float dx = vertices[i].x - px;
        const float dy = vertices[i].y - py;
        vertices[i].x = px + dx * c - dy * s;
        vertices[i].y = py + dy * c + dx * s;
    }
}

void CImage::ScaleVertices(float sx, float sy)
{
    if (!HasVertices()) {
        return;
    }
    // Only the vertices change; callers keep m_xScale and m_yScale in step themselves, as
    // ApplyScale does.
    const float px = m_x + m_xOffset;
    const float py = m_y + m_yOffset;
    ImageVertex* vertices = Vertices();
    for (uint32_t i = 0; i < m_vertexBuffer->m_vertexCount; ++i) {
        vertices[i].x = px + (vertices[i].x - px) * sx;
        vertices[i].y = py + (vertices[i].y - py) * sy;
    }
}
