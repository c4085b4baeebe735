// The GUI system's drawing: the forms in their order with the pointer and
// the text cursor on top, and one line of text at once.
#include "gui/GUISystem.h"

#include "gui/Form.h"
#include "gui/FormOrder.h"
#include "gui/Image.h"
#include "gui/GUIPointers.h"
#include "render/GraphicsManager.h"
#include "render/Renderer.h"
#include "render/SpriteRenderStates.h"

void CGUISystem::Render()
{
    CRenderer* renderer = RendererInstance;
    if (renderer == nullptr) return;
    // Pushing and resetting gives the GUI a known sprite state; PopStates at the end returns the
    // caller's state.
    renderer->PushStates();
    renderer->ResetStates();
    SetSpriteRenderStates(*renderer);

    // Non-modal forms draw back to front first, then modal forms in list order, so the newest
    // modal draws on top. Modal forms are drawn without a visibility test.
    const std::vector<int>& zOrder = m_order->GetZOrder();
    for (size_t i = 0; i < zOrder.size(); ++i) {
        const int slot = zOrder[i];
        CForm* form = GetForm(slot);
        if (form == nullptr || IsModal(slot) || !form->IsVisible()) continue;
        form->Render();
    }
    const std::vector<int>& modalForms = m_order->GetModalForms();
    for (size_t i = 0; i < modalForms.size(); ++i)
        if (CForm* form = GetForm(modalForms[i])) form->Render();

    // With a hide delay of 0 the countdown is never decremented and OnMouseMove sets it to 0, so
    // the pointer is drawn whenever the game allows it. The text cursor is drawn whatever these
    // conditions say.
    if (m_pointerShown && !MouseOutsideClient && m_pointerCountdown >= 0.0f) m_pointers->RenderPointer();
    m_pointers->RenderTextCursor();

    renderer->PopStates();
}

void CGUISystem::DrawGUIText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale)
{
    CRenderer* renderer = RendererInstance;
    if (renderer == nullptr) return;
    CFont* font = fontName == nullptr ? IGraphicsManager::GetDefaultFont() : IGraphicsManager::FindFont(fontName);
    if (font == nullptr) font = IGraphicsManager::GetDefaultFont();
    if (font == nullptr) return;

    // The box is a fixed 500 by 24 pixels at x, y, whatever the length of the text.
    ImageDesc desc;
    desc.left = x;
    desc.top = y;
    desc.right = x + 500;
    desc.bottom = y + 24;
    desc.colour = colour;
    desc.font = font;
    desc.scale = scale;
    desc.text = text ? text : "";
    desc.flags = IMAGE_TEXT | IMAGE_ALIGN_TOP | IMAGE_ALIGN_LEFT;

    renderer->PushStates();
    renderer->ResetStates();
    renderer->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    renderer->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    renderer->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    renderer->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    renderer->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    {
        // Scoped so the image is destroyed before the states are popped.
        CImage image;
        image.Create(desc);
        image.Render();
    }
    renderer->PopStates();
}
