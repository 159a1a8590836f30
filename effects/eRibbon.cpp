// The draw-context set-up shared by trails and curves.
#include "effects/eRibbon.h"

#include "math/eColor.h"
#include "math/mOCS.h"

// Sets the constants of a world-space strip, replacing the frame, scale and colour left by an
// earlier draw, and applies the constant state once they are in place.
void eSetRibbonDrawState(eDrawContext& dc, const eDrawContext::eInfo& info, const eDrawContext::eState& state,
                         const mVec4& materialVariables) {
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    dc.SetOpacity(info.opacity);
    dc.SetInstanceValue(materialVariables);
    dc.ApplyConstantState(state);
}
