// Image elements and their keyframe animation.
#include "gui/Image.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#ifndef TIXML_USE_STL
#define TIXML_USE_STL
#endif
#include <tinyxml.h>  // Required for: TiXmlElement

#include "engine/ArchiveFile.h"
#include "engine/Colour.h"
#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/Font.h"
#include "render/GraphicsManager.h"
#include "render/Style.h"
#include "render/TextureManager.h"

namespace {

// First letter of a switch attribute; 0 when missing or empty.
char FirstLetter(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? text[0] : '\0';
}

// What the "Could not find" messages show for an attribute that is missing.
const char* NameForMessage(const char* name)
{
    return name != nullptr ? name : "(none)";
}

// Truncation toward zero, kept inside the int range.
int32_t TruncToInt(double value)
{
    // NaN fails every comparison, so it lands here along with values at or below INT_MIN; the
    // self-inequality tells it apart and gives 0. Other values are truncated, so -2.7 gives -2.
    if (!(value > static_cast<double>(INT_MIN))) {
        return value != value ? 0 : INT_MIN;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int32_t>(value);
}

// One colour component shifted into place, summed without clamping: a
// component driven past 255 or below 0 carries into its neighbour. Unsigned
// arithmetic keeps that wrap well defined.
uint32_t ColourPart(float value, int shift)
{
    // For example, 256.0 at shift 8 gives 0x10000: 0 in its own byte and one more in the byte
    // above.
    return static_cast<uint32_t>(TruncToInt(value)) << shift;
}

}  // namespace

bool CImage::Load(const TiXmlElement* element)
{
    if (element == nullptr) {
        return false;
    }
    ImageDesc desc;
    const char* type = element->Attribute("type");
    // Checked before any other attribute is read, so an element without a type gets no keyframes
    // either.
    if (type == nullptr) {
        return false;
    }

    const char* style = element->Attribute("style");
    const char* design = element->Attribute("design");
    const char* fontName = element->Attribute("font");
    const char* text = element->Attribute("text");

    uint32_t horizontal = IMAGE_ALIGN_LEFT;
    // Only the first character counts, in either case: "Right" and "r" both align right, and
    // anything else, or no attribute, aligns left.
    const char halign = FirstLetter(element, "halign");
    if (halign == 'R' || halign == 'r') {
        horizontal = IMAGE_ALIGN_RIGHT;
    } else if (halign == 'C' || halign == 'c') {
        horizontal = IMAGE_ALIGN_CENTER;
    }
    uint32_t vertical = IMAGE_ALIGN_TOP;
    // Here C means middle and B means bottom; every other value keeps top.
    const char valign = FirstLetter(element, "valign");
    if (valign == 'C' || valign == 'c') {
        vertical = IMAGE_ALIGN_MIDDLE;
    } else if (valign == 'B' || valign == 'b') {
        vertical = IMAGE_ALIGN_BOTTOM;
    }

    const int x = ReadClampedIntAttribute(element, "x");
    const int y = ReadClampedIntAttribute(element, "y");
    const int width = ReadClampedIntAttribute(element, "width");
    const int height = ReadClampedIntAttribute(element, "height");
    desc.left = x;
    desc.top = y;
    // Right and bottom are one past the last pixel: x=10 with width=32 gives left 10 and right 42.
    desc.right = x + width;
    desc.bottom = y + height;
    desc.rotation = ReadClampedFloatAttribute(element, "rotation");
    desc.xOffset = ReadClampedFloatAttribute(element, "xoffset");
    desc.yOffset = ReadClampedFloatAttribute(element, "yoffset");
    desc.scale = ReadClampedFloatAttribute(element, "scale", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);

    const char* colour = element->Attribute("color");
    // Without a color attribute, all four bytes are 255 (alpha, red, green and blue in the layout
    // that ReadAnimation uses).
    desc.colour = colour != nullptr ? ParseColour(colour) : 0xFFFFFFFFu;
    const char hollowLetter = FirstLetter(element, "hollow");
    // Read for every type, but only frames use it.
    const uint32_t hollow = (hollowLetter == 'T' || hollowLetter == 't') ? IMAGE_HOLLOW : 0;

    // Only the first Animation child is used. It is read before the type switch, so a load that
    // fails below still keeps its keyframes.
    const TiXmlElement* animation = element->FirstChildElement("Animation");
    if (animation != nullptr) {
        ReadAnimation(animation);
    }

    switch (type[0]) {
    case 'L':
    case 'l': {
        CFont* font = IGraphicsManager::FindFont(fontName);
        if (font == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "GUISystem::CImage:  Could not find font (%s)", NameForMessage(fontName));
            return false;
        }
        // The flags are summed, which acts like a bitwise OR only while the alignment and text
        // values share no bits.
        desc.flags = horizontal + vertical + IMAGE_TEXT;
        desc.font = font;
        desc.texture = font->GetTexture();
        // A missing text attribute leaves desc.text as ImageDesc starts it.
        if (text != nullptr) {
            desc.text = text;
        }
        Create(desc);
        return true;
    }
    case 'I':
    case 'i': {
        CStyle* found = IGraphicsManager::FindStyle(style);
        if (found == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "CGUISystem::CImage:  Could not find style (%s)", NameForMessage(style));
            return false;
        }
        const IconStyle* icon = found->FindIcon(design);
        if (icon == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "GUISystem::CImage:  Could not find design (%s)", NameForMessage(design));
            return false;
        }
        desc.flags = IMAGE_QUAD;
        // The casts keep only the low 16 bits, so coordinates above 65535 wrap.
        desc.u = static_cast<uint16_t>(icon->x);
        desc.v = static_cast<uint16_t>(icon->y);
        desc.w = static_cast<uint16_t>(icon->width);
        desc.h = static_cast<uint16_t>(icon->height);
        desc.texture = icon->texture;
        // Without a texture manager the texture size fields keep their ImageDesc values.
        if (TextureManagerInstance != nullptr) {
            desc.textureWidth = static_cast<uint16_t>(TextureManagerInstance->GetTextureWidth(desc.texture));
            desc.textureHeight = static_cast<uint16_t>(TextureManagerInstance->GetTextureHeight(desc.texture));
        }
        Create(desc);
        return true;
    }
    case 'F':
    case 'f': {
        CStyle* found = IGraphicsManager::FindStyle(style);
        if (found == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "GUISystem::CImage:  Could not find style (%s)", NameForMessage(style));
            return false;
        }
        const FrameStyle* frame = found->FindFrame(design);
        if (frame == nullptr) {
            WriteLogEntry(LOG_ERROR, 2, "GUISystem::CImage:  Could not find design (%s)", NameForMessage(design));
            return false;
        }
        desc.u = static_cast<uint16_t>(frame->x);
        desc.v = static_cast<uint16_t>(frame->y);
        desc.w = static_cast<uint16_t>(frame->width);
        desc.h = static_cast<uint16_t>(frame->height);
        desc.texture = frame->texture;
        // Only frames take the hollow flag.
        desc.flags = hollow + IMAGE_FRAME;
        if (TextureManagerInstance != nullptr) {
            desc.textureWidth = static_cast<uint16_t>(TextureManagerInstance->GetTextureWidth(desc.texture));
            desc.textureHeight = static_cast<uint16_t>(TextureManagerInstance->GetTextureHeight(desc.texture));
        }
        Create(desc);
        return true;
    }
    case 'S':
    case 's': {
        desc.flags = IMAGE_QUAD;
        // The source offset is read without clamping, and the source size reuses the on-screen
        // width and height, so a sprite draws its texture region unscaled.
        desc.u = static_cast<uint16_t>(ReadIntAttribute(element, "tu"));
        desc.v = static_cast<uint16_t>(ReadIntAttribute(element, "tv"));
        desc.w = static_cast<uint16_t>(width);
        desc.h = static_cast<uint16_t>(height);
        std::string texture;
        // Without a texture the handle stays on slot 0, the texture manager's
        // built-in picture.
        if (ReadDataPathAttribute(element, "texture", texture) && TextureManagerInstance != nullptr) {
            // The image's own reference. Starting on slot 0 means a failed
            // load never leaves an index behind that someone else owns.
            desc.texture = ResourceHandle(0, true);
            TextureManagerInstance->LoadTexture(desc.texture, texture.c_str());
        }
        if (TextureManagerInstance != nullptr) {
            desc.textureWidth = static_cast<uint16_t>(TextureManagerInstance->GetTextureWidth(desc.texture));
            desc.textureHeight = static_cast<uint16_t>(TextureManagerInstance->GetTextureHeight(desc.texture));
        }
        Create(desc);
        m_kind = IMAGE_KIND_SPRITE;
        return true;
    }
    default:
        // The keyframes read above remain even though nothing is created.
        return false;
    }
}

// Turns each Frame child into a keyframe that holds start values and rates per unit of time, rate
// = (to - from) / (timeto - timefrom). For example, rotatefrom 0, rotateto 90, timefrom 1 and
// timeto 3 give a rate of 45, and Animate at time 2 uses elapsed 1 to get 45. Keyframes are
// appended to those already present.
void CImage::ReadAnimation(const TiXmlElement* animation)
{
    // This only ever turns play-once on; a later element without it does not turn it off.
    const char playOnce = FirstLetter(animation, "playonce");
    if (playOnce == 't' || playOnce == 'T') {
        m_playOnce = true;
    }
    for (const TiXmlElement* frame = animation->FirstChildElement("Frame"); frame != nullptr;
         frame = frame->NextSiblingElement("Frame")) {
        const float timeFrom = ReadClampedFloatAttribute(frame, "timefrom");
        const float timeTo = ReadClampedFloatAttribute(frame, "timeto");
        const float rotateFrom = ReadClampedFloatAttribute(frame, "rotatefrom");
        const float rotateTo = ReadClampedFloatAttribute(frame, "rotateto");
        float xScaleFrom = ReadClampedFloatAttribute(frame, "xscalefrom", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
        float xScaleTo = ReadClampedFloatAttribute(frame, "xscaleto", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
        float yScaleFrom = ReadClampedFloatAttribute(frame, "yscalefrom", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
        float yScaleTo = ReadClampedFloatAttribute(frame, "yscaleto", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
        // The shared scalefrom/scaleto pair is used only when all four per-axis values read as 0.
        // So scalefrom="1" scaleto="2" drives both axes from 1 to 2.
        if (xScaleFrom == 0.0f && xScaleTo == 0.0f && yScaleFrom == 0.0f && yScaleTo == 0.0f) {
            xScaleFrom = yScaleFrom = ReadClampedFloatAttribute(frame, "scalefrom", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
            xScaleTo = yScaleTo = ReadClampedFloatAttribute(frame, "scaleto", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
        }
        const float xFrom = ReadClampedFloatAttribute(frame, "xfrom");
        const float xTo = ReadClampedFloatAttribute(frame, "xto");
        const float yFrom = ReadClampedFloatAttribute(frame, "yfrom");
        const float yTo = ReadClampedFloatAttribute(frame, "yto");

        // The length is the largest timeto seen, so frames can come in any order.
        if (timeTo > m_animationLength) {
            m_animationLength = timeTo;
        }
        ImageKeyframe keyframe;
        keyframe.timeFrom = timeFrom;
        keyframe.timeTo = timeTo;
        const float span = timeTo - timeFrom;
        // A frame whose times are equal (or reversed) is still appended, but Animate can never
        // select it, because its test timeFrom <= t < timeTo matches nothing.
        if (span != 0.0f) {
            const TiXmlElement* child = frame->FirstChildElement("Image");
            if (child != nullptr) {
                // A nested Image replaces the rates: Animate hands time to this child instead of
                // moving this image.
                keyframe.childImage = new CImage();
                keyframe.childImage->Load(child);
            } else {
                keyframe.rotationStart = rotateFrom;
                keyframe.rotationRate = (rotateTo - rotateFrom) / span;
                keyframe.xScaleStart = xScaleFrom;
                keyframe.xScaleRate = (xScaleTo - xScaleFrom) / span;
                keyframe.yScaleStart = yScaleFrom;
                keyframe.yScaleRate = (yScaleTo - yScaleFrom) / span;
                keyframe.xStart = xFrom;
                keyframe.xRate = (xTo - xFrom) / span;
                keyframe.yStart = yFrom;
                keyframe.yRate = (yTo - yFrom) / span;
                const char* colourFrom = frame->Attribute("colorfrom");
                const char* colourTo = frame->Attribute("colorto");
                // Colour is animated only when both ends are given. For example, from 0xFF000000
                // to 0x00000000 over a span of 2 gives alphaStart 255 and alphaRate -127.5.
                if (colourFrom != nullptr && colourTo != nullptr) {
                    const uint32_t from = ParseColour(colourFrom);
                    const uint32_t to = ParseColour(colourTo);
                    const auto part = [](uint32_t word, int shift) {
                        return static_cast<float>((word >> shift) & 0xFFu);
                    };
                    keyframe.alphaStart = part(from, 24);
                    keyframe.alphaRate = (part(to, 24) - keyframe.alphaStart) / span;
                    keyframe.redStart = part(from, 16);
                    keyframe.redRate = (part(to, 16) - keyframe.redStart) / span;
                    keyframe.greenStart = part(from, 8);
                    keyframe.greenRate = (part(to, 8) - keyframe.greenStart) / span;
                    keyframe.blueStart = part(from, 0);
                    keyframe.blueRate = (part(to, 0) - keyframe.blueStart) / span;
                }
            }
        }
        m_keyframes.push_back(keyframe);
    }
    // Animation runs only when there is at least one Frame element.
    if (!m_keyframes.empty()) {
        m_running = true;
    }
}

// Advances the clock, then either loops or stops it. It picks the first keyframe whose span holds
// the time. That keyframe either makes its child image current, or its start + elapsed × rate
// values are applied, each only when it differs enough from the current one. At most one Refresh
// follows.
void CImage::Animate(float dt)
{
    if (!m_running) {
        return;
    }
    // This method only ever sets m_current to a child image and never back, so a child, once
    // chosen, keeps being animated on every later tick.
    if (m_current != this) {
        m_current->Animate(dt);
    }
    m_animationTime += dt;
    // One step is subtracted at most: with length 3, a time of 2.9 and dt 0.2 give 0.1. A time of
    // 0 and dt 7 give 4, which is past every timeto, so nothing is applied on that tick. With
    // play-once, the time stops at the length, where no keyframe matches because timeto is
    // exclusive.
    if (m_animationTime >= m_animationLength) {
        if (m_playOnce) {
            m_animationTime = m_animationLength;
            m_running = false;
        } else {
            m_animationTime -= m_animationLength;
        }
    }

    const ImageKeyframe* active = nullptr;
    // When keyframes overlap, the one earlier in the list wins.
    for (const ImageKeyframe& keyframe : m_keyframes) {
        if (keyframe.timeFrom <= m_animationTime && m_animationTime < keyframe.timeTo) {
            active = &keyframe;
            break;
        }
    }
    if (active == nullptr) {
        return;
    }
    if (active->childImage != nullptr) {
        m_current = active->childImage;
        return;
    }

    const ImageKeyframe& k = *active;
    // The elapsed time inside the keyframe, which multiplies each rate.
    const float e = static_cast<float>(m_animationTime - static_cast<double>(k.timeFrom));
    bool changed = false;

    // With a zero rate the start value is never applied either: rotatefrom and rotateto both 30
    // leave the rotation as it is.
    if (k.rotationRate != 0.0f) {
        const float target = ClampDataFloat(e * k.rotationRate + k.rotationStart, -DATA_FLOAT_LIMIT, DATA_FLOAT_LIMIT);
        // Changes within 0.005 of the current rotation are skipped, so the image is not rebuilt
        // for tiny steps.
        if (target > m_rotation + 0.005f || target < m_rotation - 0.005f) {
            SetRotation(target);
            changed = true;
        }
    }

    float sx = m_xScale;
    float sy = m_yScale;
    // A keyframe moves its value between its two ends; rounding (or a span
    // too short for its rate to be a number) must not carry it past them.
    if (k.xScaleRate != 0.0f) {
        sx = ClampDataFloat(e * k.xScaleRate + k.xScaleStart, -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
    }
    if (k.yScaleRate != 0.0f) {
        sy = ClampDataFloat(e * k.yScaleRate + k.yScaleStart, -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT);
    }
    // Both axes go through a single SetScale, and only when either one moves by more than 0.0001.
    if (std::fabs(sx - m_xScale) > 0.0001f || std::fabs(sy - m_yScale) > 0.0001f) {
        SetScale(sx, sy);
        changed = true;
    }

    float nx = m_x;
    float ny = m_y;
    if (k.xRate != 0.0f) {
        nx = ClampDataFloat(e * k.xRate + k.xStart, -DATA_FLOAT_LIMIT, DATA_FLOAT_LIMIT);
    }
    if (k.yRate != 0.0f) {
        ny = ClampDataFloat(e * k.yRate + k.yStart, -DATA_FLOAT_LIMIT, DATA_FLOAT_LIMIT);
    }
    // Positions are compared after adding 0.5 and truncating: 10.2 and 10.4 both give 10, so
    // motion within one pixel makes no MoveTo.
    if (TruncToInt(m_x + 0.5f) != TruncToInt(nx + 0.5f) || TruncToInt(m_y + 0.5f) != TruncToInt(ny + 0.5f)) {
        MoveTo(TruncToInt(nx), TruncToInt(ny), false);
        changed = true;
    }

    // An image without vertices (an empty text, or a failed load that kept
    // its keyframes) has no colour to compare with.
    if ((k.alphaRate != 0.0f || k.redRate != 0.0f || k.greenRate != 0.0f || k.blueRate != 0.0f) && HasVertices()) {
        // Components are summed through ColourPart, so a value pushed past 0..255 spills into its
        // neighbour byte. Only the first vertex is compared against the result.
        const uint32_t word = ColourPart(e * k.alphaRate + k.alphaStart, 24) +
                              ColourPart(e * k.redRate + k.redStart, 16) +
                              ColourPart(e * k.greenRate + k.greenStart, 8) +
                              ColourPart(e * k.blueRate + k.blueStart, 0);
        if (word != Vertices()[0].colour) {
            SetColor(word);
            changed = true;
        }
    }

    // A single Refresh covers every change made on this tick.
    if (changed) {
        Refresh();
    }
}

// The 0.01 step applies the keyframe that covers time 0.01 at once instead of on the next tick.
// The current child image and its own clock are left as they are.
void CImage::RestartAnimation()
{
    m_animationTime = 0.0;
    m_running = true;
    Animate(0.01f);
}

float CImage::GetAnimationLength() const
{
    // Recomputed from the keyframes: 0 when there are none, and timeto values at or below 0 never
    // raise it.
    float length = 0.0f;
    for (const ImageKeyframe& keyframe : m_keyframes) {
        if (keyframe.timeTo > length) {
            length = keyframe.timeTo;
        }
    }
    return length;
}
