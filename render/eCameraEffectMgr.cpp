// The camera's effect slots: enabling, fading, culling and streaming the eight slots.
#include "render/eCameraEffectMgr.h"

#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"

// Holds eight independent effect slots and turns the active ones into draw infos. EnableEffect
// only sets a slot's direction and fade time, Update moves its weight between 0 and 1, and
// AddDrawInfos passes the weight on as the opacity. A slot that is fading out stays active, and so
// is still drawn, until its weight reaches 0. Drawing and reading go through the two
// eSlotEffectFace pointers, which start null and are checked before use.
const cType* (*eSlotEffectFace::s_effectType)() = nullptr;
void (*eSlotEffectFace::s_addDrawInfos)(eDrawContext&, const cHandleT<eCameraEffect>&, float) = nullptr;

namespace {

// Weight and direction travel as signed fixed point with 2 whole and 10 fraction bits.
constexpr int kWholeBits = 2;
constexpr int kFractionBits = 10;

}  // namespace

void eCameraEffectMgr::EnableEffect(int slot, bool enable, cTimeValue fadeTime, cHandleT<eCameraEffect> effect) {
    // The cast turns a negative slot into a huge number, so one comparison rejects both -1 and 8.
    if (static_cast<unsigned int>(slot) >= static_cast<unsigned int>(kNumSlots)) return;
    eCameraEffectMgrEntry& e = m_entries[slot];
    if (enable) {
        // This must run before the effect is replaced below. The same effect enabled again halfway
        // through a fade out, at 0.4 say, climbs on from 0.4.
        if (e.effect != effect) e.weight = 0.0f;
        e.direction = 1.0f;
        e.fadeTime = fadeTime;
        e.active = true;
        e.effect = effect;
        if (fadeTime == 0) e.weight = 1.0f;
    } else {
        e.direction = -1.0f;
        e.fadeTime = fadeTime;
        if (fadeTime == 0) {
            e.weight = 0.0f;
            e.active = false;
        }
    }
}

void eCameraEffectMgr::Update(cTimeValue dt) {
    for (eCameraEffectMgrEntry& e : m_entries) {
        // Skipping a fade time of 0 also keeps the division below from dividing by zero.
        if (!e.active || e.fadeTime == 0) continue;
        // With a fade of 2 seconds, a dt of 0.5 seconds moves the weight by 0.25.
        float w = e.weight + e.direction * dt.GetSeconds() / e.fadeTime.GetSeconds();
        w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
        e.weight = w;
        if (w <= 0.0f) e.active = false;
    }
}

void eCameraEffectMgr::Cull(eDrawContext& dc, const eCamera& camera, unsigned int) const {
    if ((dc.GetRenderFlags() & eDrawContext::kRenderCameraEffects) && (camera.GetCullType() & 0x1))
        AddDrawInfos(dc, camera);
}

void eCameraEffectMgr::AddDrawInfos(eDrawContext& dc, const eCamera&) const {
    if (!eSlotEffectFace::s_addDrawInfos) return;
    for (const eCameraEffectMgrEntry& e : m_entries)
        if (e.active) eSlotEffectFace::s_addDrawInfos(dc, e.effect, e.weight);
}

void eCameraEffectMgr::Write(cOutStream& out) const {
    for (const eCameraEffectMgrEntry& e : m_entries) e.Write(out);
}

void eCameraEffectMgr::Read(cInStream& in) {
    for (eCameraEffectMgrEntry& e : m_entries) e.Read(in);
}

void eCameraEffectMgrEntry::Write(cOutStream& out) const {
    out.Write(active);
    out.Write(weight, kWholeBits, kFractionBits, false);
    out.Write(direction, kWholeBits, kFractionBits, false);
    out.Write(fadeTime);
    out.Write(effect);
}

void eCameraEffectMgrEntry::Read(cInStream& in) {
    in.Read(active);
    in.Read(weight, kWholeBits, kFractionBits, false);
    in.Read(direction, kWholeBits, kFractionBits, false);
    in.Read(fadeTime);
    effect.ReadAs(in, eSlotEffectFace::s_effectType ? eSlotEffectFace::s_effectType() : nullptr);
    // A stream carries any value: the slot keeps what enabling could have given it,
    // a weight of 0 to 1 and a direction of -1 to 1, so that fades stay finite.
    weight = cIsFinite(weight) ? (weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight) : 0.0f;
    direction = cIsFinite(direction) ? (direction < -1.0f ? -1.0f : direction > 1.0f ? 1.0f : direction) : 0.0f;
}
