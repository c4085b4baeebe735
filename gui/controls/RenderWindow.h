// CRenderWindow: a rectangle that shows a render-target texture
// ("RENDERWND"). Loading asks the texture manager for a target whose sides
// are the control's rounded up to powers of two (32 to 1024) and builds one
// quad that maps the control-sized top-left corner of it onto the control.
// It takes no input; its state images load and animate but are not drawn.
#pragma once
#include "engine/ResourceHandle.h"
#include "gui/Control.h"
#include "gui/Image.h"

// A new render target of the size from the one texture manager; index -1
// when there is no manager or the target cannot be made.
ResourceHandle AcquireRenderTarget(int width, int height);

// The side of a render target for a control side: the smallest of 32, 64,
// ..., 1024 that is at least `side`, and 1024 above that.
int RenderTargetSide(int side);

class CRenderWindow : public CControl {
public:
    CRenderWindow();
    // Releases the render target.
    ~CRenderWindow() override;

    // The base load, then the target and its image. Always true once the
    // base has loaded; a target that cannot be made leaves an untextured
    // image.
    bool Load(const TiXmlElement* element, CForm* form, CControl* parent) override;
    void MoveBy(int dx, int dy) override;
    void Render() override;
    // Scales the rectangle and the state images, then makes the target and
    // its image again for the scaled size, so that the target keeps one
    // texel per screen pixel.
    void Scale(float factor) override;

    const ResourceHandle& GetRenderTarget() const { return m_renderTarget; }
    const CImage& GetTargetImage() const { return m_targetImage; }

private:
    // Gives back the current target, acquires one for the control's size
    // and builds the image that shows it over the rectangle.
    void BuildTarget();

    ResourceHandle m_renderTarget;
    CImage m_targetImage;
    // The element's scale of the target image (1 when absent or tiny).
    float m_imageScale;
};
