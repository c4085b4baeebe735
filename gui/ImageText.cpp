// Text images: one line laid out with a bitmap font, one quad per visible
// character, all in one vertex and one index buffer.
#include "gui/Image.h"

#include "render/Font.h"
#include "render/IndexBuffer.h"
#include "render/Renderer.h"
#include "render/VertexBuffer.h"

namespace {

// Four vertices a glyph and 16-bit indices: beyond this many glyphs the
// indices would wrap, so longer texts are cut.
const uint32_t IMAGE_MAX_TEXT_GLYPHS = 16383;

}  // namespace

void CImage::BuildText(const ImageDesc& desc)
{
    Release();
    m_textDesc.reset(new ImageTextDesc());
    m_textDesc->left = desc.left;
    m_textDesc->top = desc.top;
    m_textDesc->right = desc.right;
    m_textDesc->bottom = desc.bottom;
    m_textDesc->colour = desc.colour;
    m_textDesc->font = desc.font;
    m_textDesc->scale = desc.scale;
    m_textDesc->flags = desc.flags;
    m_textDesc->text = desc.text;

    m_kind = IMAGE_KIND_TEXT;
    m_rotation = desc.rotation;
    m_xOffset = desc.xOffset;
    m_yOffset = desc.yOffset;
    m_xScale = m_yScale = desc.scale != 0.0f ? desc.scale : 1.0f;
    const CFont* font = desc.font;
    if (font == nullptr) {
        return;
    }
    m_texture = font->GetTexture();

    // An empty text keeps the earlier position and size; the description
    // stays for a later SetText.
    if (desc.text.empty()) {
        return;
    }
    const float scale = m_xScale;
    const int textWidth = font->GetTextWidth(desc.text, scale);

    float penX = static_cast<float>(desc.left);
    float penY = static_cast<float>(desc.top);
    m_x = static_cast<float>(desc.left);
    m_y = static_cast<float>(desc.top);
    m_width = static_cast<float>(desc.right - desc.left);
    m_height = static_cast<float>(desc.bottom - desc.top);

    if (desc.flags & IMAGE_ALIGN_CENTER) {
        penX = static_cast<float>((desc.left + desc.right) / 2 - textWidth / 2);
    } else if (desc.flags & IMAGE_ALIGN_RIGHT) {
        penX = static_cast<float>(desc.right - textWidth);
    }
    const float lineHeight = static_cast<float>(font->GetMaxGlyphHeight()) * scale;
    if (desc.flags & IMAGE_ALIGN_MIDDLE) {
        penY = static_cast<float>((desc.bottom - desc.top) / 2 + desc.top - static_cast<int>(lineHeight / 2.0f));
    } else if (desc.flags & IMAGE_ALIGN_BOTTOM) {
        penY = static_cast<float>(desc.bottom - static_cast<int>(lineHeight));
    }

    uint32_t glyphs = 0;
    for (char ch : desc.text) {
        if (ch != ' ') {
            ++glyphs;
        }
    }
    if (glyphs > IMAGE_MAX_TEXT_GLYPHS) {
        glyphs = IMAGE_MAX_TEXT_GLYPHS;
    }
    if (glyphs == 0) {
        return;
    }

    m_vertexBuffer->Create(4 * glyphs, IMAGE_VERTEX_FVF, 1);
    m_indexBuffer->Create(6 * glyphs);
    if (!HasVertices() || m_indexBuffer->m_shadow == nullptr) {
        // A buffer that could not be made leaves nothing to fill; the
        // renderer has reported it.
        m_vertexBuffer->Release();
        m_indexBuffer->Release();
        return;
    }

    ImageVertex* vertices = Vertices();
    WORD* indices = m_indexBuffer->m_shadow;
    uint32_t k = 0;
    for (char ch : desc.text) {
        const unsigned char code = static_cast<unsigned char>(ch);
        if (code == ' ') {
            penX += static_cast<float>(font->GetCharAdvance(code)) * scale;
            continue;
        }
        if (k == glyphs) {
            break;
        }
        GlyphQuad quad;
        font->GetGlyphQuad(quad, code, scale);
        // Each glyph stands at the pen as it is, fractions included: the
        // pen is never rounded, so a scaled line keeps the font's spacing.
        for (int corner = 0; corner < 4; ++corner) {
            const GlyphCorner& c = quad.corners[corner];
            vertices[4 * k + corner] = {c.x + penX, c.y + penY, 0.0f, 1.0f, desc.colour, c.u, c.v};
        }
        const WORD base = static_cast<WORD>(4 * k);
        indices[6 * k + 0] = base;
        indices[6 * k + 1] = static_cast<WORD>(base + 1);
        indices[6 * k + 2] = static_cast<WORD>(base + 2);
        indices[6 * k + 3] = static_cast<WORD>(base + 1);
        indices[6 * k + 4] = static_cast<WORD>(base + 3);
        indices[6 * k + 5] = static_cast<WORD>(base + 2);
        ++k;
        penX += static_cast<float>(font->GetCharAdvance(code)) * scale;
    }

    // Texts have no rotation threshold.
    if (m_rotation != 0.0f) {
        RotateVertices(m_rotation);
    }
    Refresh();
    if (RendererInstance != nullptr) {
        RendererInstance->UploadIndices(m_indexBuffer.get(), 0, 0);
    }
}

std::string CImage::GetText() const
{
    if (m_kind != IMAGE_KIND_TEXT || !m_textDesc) {
        return std::string();
    }
    return m_textDesc->text;
}

void CImage::SetText(const std::string& text)
{
    if (m_kind != IMAGE_KIND_TEXT || !m_textDesc) {
        return;
    }
    ImageDesc desc;
    desc.left = m_textDesc->left;
    desc.top = m_textDesc->top;
    desc.right = m_textDesc->right;
    desc.bottom = m_textDesc->bottom;
    desc.colour = m_textDesc->colour;
    desc.font = m_textDesc->font;
    desc.scale = m_textDesc->scale;
    desc.flags = m_textDesc->flags;
    desc.rotation = m_rotation;
    desc.xOffset = m_xOffset;
    desc.yOffset = m_yOffset;
    desc.text = text;
    BuildText(desc);
}
