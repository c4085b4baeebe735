/*
 * Loads a bitmap font and measures text with it. Load resets every glyph record, takes the
 * texture's bare name and the font name from the path, reloads the texture through the texture
 * manager and reads its size, then LoadSpacing fills glyph rectangles and a, b, c spacing from the
 * XML file beside it. Without a texture manager the texture size keeps its previous value, which
 * is 0 for a new font. GetGlyphQuad turns one glyph into pen-relative corners with texture
 * coordinates. The text-width overloads add advances in a 64-bit total that WidthOfAdvanceSum
 * scales and holds to the int range.
 */
#include "render/Font.h"

#include <cstring>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include "engine/ArchiveFile.h"
#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/TextureManager.h"

namespace {

// Drops the last four characters (the extension) only when there are that
// many.
std::string StripExtension(const std::string& name)
{
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
}

}  // namespace

CFont::CFont() = default;

CFont::~CFont()
{
    if (TextureManagerInstance != nullptr) {
        TextureManagerInstance->ReleaseTexture(m_texture);
    }
}

int CFont::Load(const char* path)
{
    // Clearing first means a reload cannot keep glyphs that the new spacing file no longer
    // describes.
    for (Glyph& glyph : m_glyphs) {
        glyph = Glyph();
    }
    const std::string fullPath = path != nullptr ? path : "";
    // Only a backslash counts as a separator. For "fonts\arial.tga" the texture name is
    // "arial.tga", the font name is "arial" and the spacing path is "fonts\arial.xml". A path that
    // uses forward slashes keeps its directories in both names.
    const size_t slash = fullPath.rfind('\\');
    m_textureName = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
    m_name = StripExtension(m_textureName);
    const std::string spacingPath = StripExtension(fullPath) + ".xml";

    if (TextureManagerInstance != nullptr) {
        // Only the file part: the texture is found by its bare name along
        // the search paths and in the archives.
        TextureManagerInstance->ReleaseTexture(m_texture);
        TextureManagerInstance->LoadTexture(m_texture, m_textureName);
        m_textureWidth = static_cast<float>(TextureManagerInstance->GetTextureWidth(m_texture));
        m_textureHeight = static_cast<float>(TextureManagerInstance->GetTextureHeight(m_texture));
    }

    // Reset so that the maximum reflects only the char entries of this spacing file.
    m_maxGlyphHeight = 0;
    LoadSpacing(spacingPath);
    return 1;
}

void CFont::LoadSpacing(const std::string& spacingPath)
{
    ArchiveFile file;
    TiXmlDocument document;
    // Every early return closes the archive file. The glyphs stay all zero.
    if (!LoadXmlDocument(file, document, spacingPath.c_str())) {
        WriteLogEntry(LOG_ERROR, 2, "Font did not find spacing file: %s\n", spacingPath.c_str());
        CloseArchiveFile(file);
        return;
    }
    const TiXmlElement* root = document.FirstChildElement("font");
    if (root == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Wrong format in font spacing file: %s\n", spacingPath.c_str());
        CloseArchiveFile(file);
        return;
    }

    const TiXmlElement* element = root->FirstChildElement("char");
    // A missing char list is only logged, and the spacing entries are still read.
    if (element == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Font failed to find char data in xml!\n");
    }
    for (; element != nullptr; element = element->NextSiblingElement("char")) {
        const int id = ReadIntAttribute(element, "id");
        // Ids outside 0..255 are skipped because they would index past the glyph table. A repeated
        // id overwrites the earlier entry.
        if (id < 0 || id >= FONT_GLYPH_COUNT) {
            continue;
        }
        Glyph& glyph = m_glyphs[id];
        glyph.x = ReadClampedIntAttribute(element, "x");
        glyph.y = ReadClampedIntAttribute(element, "y");
        glyph.width = ReadClampedIntAttribute(element, "width");
        glyph.height = ReadClampedIntAttribute(element, "height");
        if (glyph.height > m_maxGlyphHeight) {
            m_maxGlyphHeight = glyph.height;
        }
    }

    element = root->FirstChildElement("spacing");
    if (element == nullptr) {
        WriteLogEntry(LOG_ERROR, 2, "Font failed to find spacing data in xml!\n");
    }
    for (; element != nullptr; element = element->NextSiblingElement("spacing")) {
        const int id = ReadIntAttribute(element, "id");
        if (id < 0 || id >= FONT_GLYPH_COUNT) {
            continue;
        }
        Glyph& glyph = m_glyphs[id];
        // Each part is kept where a text's sum of advances stays an int.
        glyph.a = ReadClampedIntAttribute(element, "a");
        glyph.b = ReadClampedIntAttribute(element, "b");
        glyph.c = ReadClampedIntAttribute(element, "c");
    }
    CloseArchiveFile(file);
}

void CFont::GetGlyphQuad(GlyphQuad& out, unsigned char ch, float scale) const
{
    const Glyph& glyph = m_glyphs[ch];
    // Only the size is scaled; the a offset is not. With width 10, a 2 and scale 2, left is 1.5
    // and right is 21.5.
    const int scaledWidth = SaturateToInt(static_cast<float>(glyph.width) * scale);
    const int scaledHeight = SaturateToInt(static_cast<float>(glyph.height) * scale);
    const float left = static_cast<float>(glyph.a) - 0.5f;
    const float right = static_cast<float>(scaledWidth) + left;
    const float top = -0.5f;
    const float bottom = static_cast<float>(scaledHeight);

    // An undecodable texture may report a size of 0: its coordinates stay 0.
    const float su = m_textureWidth > 0.0f ? 1.0f / m_textureWidth : 0.0f;
    const float sv = m_textureHeight > 0.0f ? 1.0f / m_textureHeight : 0.0f;
    // Texture coordinates come from the unscaled rectangle. An x of 32 in a 256-wide texture gives
    // u 0.125.
    const float uLeft = static_cast<float>(glyph.x) * su;
    const float vTop = static_cast<float>(glyph.y) * sv;
    const float uRight = uLeft + static_cast<float>(glyph.width) * su;
    const float vBottom = vTop + static_cast<float>(glyph.height) * sv;

    out.corners[0] = {left, top, uLeft, vTop};
    out.corners[1] = {right, top, uRight, vTop};
    out.corners[2] = {left, bottom, uLeft, vBottom};
    out.corners[3] = {right, bottom, uRight, vBottom};
}

int CFont::GetCharAdvance(unsigned char ch) const
{
    const Glyph& glyph = m_glyphs[ch];
    return glyph.a + glyph.b + glyph.c;
}

int CFont::GetTextWidth(const char* text, float scale) const
{
    if (text == nullptr) {
        return 0;
    }
    // The 64-bit total cannot overflow on long texts before WidthOfAdvanceSum holds it to the int
    // range.
    long long sum = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        sum += GetCharAdvance(static_cast<unsigned char>(*p));
    }
    return WidthOfAdvanceSum(sum, scale);
}

int CFont::GetTextWidth(const std::string& text, float scale) const
{
    long long sum = 0;
    for (char ch : text) {
        sum += GetCharAdvance(static_cast<unsigned char>(ch));
    }
    return WidthOfAdvanceSum(sum, scale);
}

int CFont::WidthOfAdvanceSum(long long sum, float scale)
{
    // With a sum of 100 and scale 1.5 the result is 150. A sum above the int maximum is first held
    // to that maximum, then scaled.
    return SaturateToInt(static_cast<float>(SaturateToInt(static_cast<double>(sum))) * scale);
}
