// The two faders of a layer: the opacity moves towards on or off over a duration,
// may pause the game, runs its completion event at the end, and draws as one
// rectangle or as two letterbox bars.
#include "core/cObject.h"
#include "platform/eConfigBase.h"
#include "render/eMaterial.h"
#include "render/eSpriteSimple.h"
#include "ui/gcUI.h"

// Moves an opacity between 0 and 1 over a duration and draws the result as a full rectangle or two
// bars. Fade stores the request and steps it once with zero time; Update then advances it, and at
// the end releases the game pause and runs the event. UpdateState copies the values that Draw
// uses, so a change shows only after that copy. The event is held by plain pointer and must be
// dropped when its memory goes.
void gcUI::gcFader::Fade(bool in, bool restart, bool pausesGame, cHandleT<eMaterial> material, float barHeight,
                         cTimeValue duration, const gcEvent* event, cHandle target, gcEventStackData stack) {
    if (in) {
        m_bFadingIn = true;
        m_bSkipUpdate = false;
        if (restart) m_fOpacity = 0.0f;
    } else {
        m_bFadingIn = false;
        m_bSkipUpdate = true;
        if (restart) m_fOpacity = 1.0f;
    }
    m_bActive = true;
    m_bPausesGame = pausesGame;
    m_material = material;
    m_fBarHeight = barHeight;
    m_remainingTime = duration;
    // The visible change ends two frames before the fade does.
    const int effective = static_cast<int>(duration) - 2 * static_cast<int>(eConfigBase::s_updateTime);
    // A duration of 600 with an update time of 33 gives 600 - 66 = 534; short durations stop at 0.
    m_effectiveDuration = cTimeValue(effective > 0 ? effective : 0);
    m_pEvent = event && !event->IsEmpty() ? event : nullptr;
    m_target = target;
    m_stack = stack;
    // A fade-in of zero duration ends right here and runs its event before Fade returns. A
    // fade-out uses up m_bSkipUpdate on this call and can end on the next update at the earliest.
    Update(cTimeValue(0));
}

void gcUI::gcFader::Update(cTimeValue dt) {
    if (!m_bActive) return;
    if (m_bSkipUpdate) {
        m_bSkipUpdate = false;
        return;
    }
    m_remainingTime -= dt;
    const int effective = static_cast<int>(m_effectiveDuration);
    // With no effective duration the opacity holds still, then jumps to its final value when the
    // fade ends.
    const float step = effective > 0 ? dt.GetTicks() / static_cast<float>(effective) : 0.0f;
    const bool ended = static_cast<int>(m_remainingTime) <= 0;
    if (m_bFadingIn) {
        m_fOpacity = m_fOpacity + step < 1.0f ? m_fOpacity + step : 1.0f;
        // A faded-in fader keeps covering until it is faded out.
        if (ended) m_fOpacity = 1.0f;
    } else {
        m_fOpacity = m_fOpacity - step > 0.0f ? m_fOpacity - step : 0.0f;
        if (ended) {
            m_fOpacity = 0.0f;
            m_bActive = false;
        }
    }
    if (ended) {
        m_bPausesGame = false;
        if (const gcEvent* event = m_pEvent) {
            // Cleared before Apply, so an event that starts a new fade on this fader does not lose
            // the event that fade stores.
            m_pEvent = nullptr;
            const gcEventParams params(m_target.Get(), nullptr, nullptr);
            event->Apply(params, gcEventStackData(m_stack));
        }
    }
    // Without a material an unfinished fade is dropped, along with its pause and its event, which
    // then does not run.
    if (m_bActive && !m_material.Get()) Reset();
}

void gcUI::gcFader::Reset() {
    m_bActive = false;
    m_bFadingIn = false;
    m_bSkipUpdate = false;
    m_bPausesGame = false;
    m_remainingTime = cTimeValue(0);
    m_effectiveDuration = cTimeValue(600);
    m_fOpacity = 0.0f;
    m_pEvent = nullptr;
}

void gcUI::gcFader::UpdateState() {
    m_bDrawActive = m_bActive;
    m_fDrawOpacity = m_fOpacity;
    m_drawMaterial = m_material;
    m_fDrawBarHeight = m_fBarHeight;
}

void gcUI::gcFader::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    if (m_pEvent && cObject::WillBeDeleted(m_pEvent, pool, flags)) m_pEvent = nullptr;
}

void gcUI::gcFader::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, const eRect& rect,
                         bool letterbox) const {
    if (!m_bDrawActive) return;
    eSpriteSimple sprite(nullptr);
    sprite.SetMaterial(m_drawMaterial);
    sprite.SetSize(rect.size);
    mVec2 texSize;
    sprite.GetTextureSize(&texSize);
    sprite.SetTexCoord2(texSize);
    if (!letterbox) {
        sprite.Draw(dc, camera, frame, m_fDrawOpacity, 0, nullptr);
        return;
    }
    const float fraction = m_fDrawBarHeight > 0.0f ? (m_fDrawBarHeight < 1.0f ? m_fDrawBarHeight : 1.0f) : 0.075f;
    // The opacity sets the bar's height, not its transparency. For a height of 720 and the
    // fallback 0.075, a bar grows to 54 and is centred 333 from the middle, flush with the edge.
    const float bar = rect.size.y * fraction * m_fDrawOpacity;
    sprite.SetSize(mVec2(rect.size.x, bar));
    eSprite::eOverrideDrawInfo info;
    info.position.Set(0.0f, -(rect.size.y - bar) / 2.0f);
    sprite.Draw(dc, camera, frame, 1.0f, eSprite::kDrawAddPosition, &info);
    // The top bar shows its texture upside down.
    info.position.Set(0.0f, (rect.size.y - bar) / 2.0f);
    info.texCoords[0] = 0.0f;
    info.texCoords[1] = 1.0f;
    info.texCoords[2] = 1.0f;
    info.texCoords[3] = 0.0f;
    sprite.Draw(dc, camera, frame, 1.0f, eSprite::kDrawAddPosition | eSprite::kDrawOverrideTexCoords, &info);
}
