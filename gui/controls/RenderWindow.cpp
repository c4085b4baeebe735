/*
 * Shows a render-target texture in one quad over the control. Load reads the quad's scale;
 * BuildTarget then gives back any earlier target, asks the texture manager for one whose
 * power-of-two sides cover the control, and maps its top-left corner onto the rectangle. Scale
 * runs BuildTarget again at the new size, MoveBy shifts the quad with the control, and Render
 * draws only that quad.
 */
#include "gui/controls/RenderWindow.h"

#include <tinyxml.h>  // Required for: TiXmlElement

#include <cstdint>  // Required for: uint16_t

#include "engine/Log.h"
#include "engine/XmlAttributes.h"
#include "render/TextureManager.h"

ResourceHandle AcquireRenderTarget(int width, int height)
{
    // Index -1 marks no target and is returned as is when there is no texture manager.
    ResourceHandle handle(-1, false);
    if (TextureManagerInstance) TextureManagerInstance->MakeRenderTarget(handle, width, height);
    return handle;
}

int RenderTargetSide(int side)
{
    // For example, side 100 skips 32 and 64 and returns 128; any side of 32 or less, zero and
    // negatives included, returns 32, and 1500 returns 1024.
    for (int size = 32; size <= 1024; size *= 2) {
        if (size >= side) return size;
    }
    return 1024;
}

CRenderWindow::CRenderWindow() : m_renderTarget(-1, false), m_imageScale(1.0f) { Reset(); }

CRenderWindow::~CRenderWindow()
{
    if (TextureManagerInstance) TextureManagerInstance->ReleaseTexture(m_renderTarget);
}

bool CRenderWindow::Load(const TiXmlElement* element, CForm* form, CControl* parent)
{
    if (!CControl::Load(element, form, parent)) {
        WriteLogEntry(LOG_ERROR, 2, "RenderWindow parent load failed!");
        return false;
    }

    // Kept within the range of every other scale read from data.
    double scale = ReadClampedDoubleAttribute(element, "scale", -DATA_SCALE_LIMIT, DATA_SCALE_LIMIT, 0.0);
    // A missing scale reads as 0, and anything under 0.1, negatives included, falls back to 1.
    if (scale < 0.1) scale = 1.0;
    m_imageScale = static_cast<float>(scale);
    BuildTarget();
    return true;
}

void CRenderWindow::BuildTarget()
{
    const int width = m_right - m_left;
    const int height = m_bottom - m_top;
    const int targetWidth = RenderTargetSide(width);
    const int targetHeight = RenderTargetSide(height);

    // A control loaded or scaled again gives its previous target back.
    if (TextureManagerInstance) TextureManagerInstance->ReleaseTexture(m_renderTarget);
    m_renderTarget = AcquireRenderTarget(targetWidth, targetHeight);

    ImageDesc desc;
    desc.left = m_left;
    desc.top = m_top;
    desc.right = m_right;
    desc.bottom = m_bottom;
    desc.u = 0;
    desc.v = 0;
    // The quad samples only the control-sized corner; for example, a 100x60 control sits on a
    // 128x64 target.
    desc.w = static_cast<uint16_t>(width);
    desc.h = static_cast<uint16_t>(height);
    desc.textureWidth = static_cast<uint16_t>(targetWidth);
    desc.textureHeight = static_cast<uint16_t>(targetHeight);
    desc.colour = 0xFFFFFFFFu;
    desc.scale = m_imageScale;
    desc.flags = IMAGE_QUAD;
    // The image names the target without a reference of its own.
    desc.texture = m_renderTarget;
    m_targetImage.Create(desc);
}

void CRenderWindow::Scale(float factor)
{
    CControl::Scale(factor);
    BuildTarget();
}

void CRenderWindow::MoveBy(int dx, int dy)
{
    CControl::MoveBy(dx, dy);
    // A move shifts the existing quad by the same delta instead of rebuilding it.
    m_targetImage.MoveBy(dx, dy, true);
}

void CRenderWindow::Render()
{
    if (!m_visible) return;
    m_targetImage.Render();
}
