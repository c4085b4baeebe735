#include "render/SpriteRenderStates.h"

#include "render/Renderer.h"

void SetSpriteRenderStates(CRenderer& renderer)
{
    renderer.SetRenderState(D3DRS_LIGHTING, FALSE);
    renderer.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    renderer.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    renderer.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // With BOTHSRCALPHA the destination factor is one minus the source
    // alpha: the DESTALPHA given for it does not blend.
    renderer.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    renderer.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    renderer.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    renderer.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    renderer.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    renderer.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    renderer.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}
