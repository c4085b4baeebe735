// The render states that screens and the GUI draw their images with, set on
// top of CRenderer::ResetStates: no lighting; blended and alpha tested, so
// texels of alpha 0 leave the picture as it is; linear filtering; the
// texture's alpha modulated by the diffuse colour.
#pragma once

class CRenderer;

// Sets the states on the renderer's current level (each reaches the device
// only when it differs, as CRenderer::SetRenderState does).
void SetSpriteRenderStates(CRenderer& renderer);
