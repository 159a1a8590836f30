// Texture maps bind themselves on the console through the two-texture stage form.
#include "render/eTexture.h"

#include "platform/eVideoPlatform.h"

void eTextureMap::Apply(eDrawContext&, int stage) const {
    if (stage < 0 || stage >= eVideoPlatform::kNumStages) return;
    const bool useAlpha = m_nFormat == kFormatWithAlpha;
    if (eVideoPlatform::s_rstate.alphaAsColour[stage])
        eVideoPlatform::SetTevStages(stage, nullptr, m_pAlpha ? m_pAlpha : m_pColour, true, useAlpha);
    else
        eVideoPlatform::SetTevStages(stage, m_pColour, m_pAlpha, false, useAlpha);
}

void eTexture::ApplyDefaultTexture(int, bool, bool) {}

void eTexture::SetTextureState(int, int, int, int, bool, bool) {}
