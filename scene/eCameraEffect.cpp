// Camera effects: registrations, reading and copies of effects and layers, the
// layer quad their geom draws, and the operations of the camera's effect slots,
// which are kept here with the effects they reach.
#include "scene/eCameraEffect.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "math/mFrustum.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eCameraEffectMgr.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"

cDEFINE_TYPE(eCameraEffect, cObject, 97, "Camera Effect", "CameraEffects", "cfx", 16, cType::kExternal | 0x4u);
cDEFINE_TYPE(eCameraEffectLayer, cBase, 43, "Camera Effect Layer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eCameraEffectGeom, eGeom, 441, "Camera Effect Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eCameraEffectGroup, cGroup, 433, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eCameraEffect::Type()));

namespace {

// Weight and direction travel as signed fixed point with 2 whole and 10 fraction bits.
constexpr int kWholeBits = 2;
constexpr int kFractionBits = 10;

}  // namespace

// --- Effects -------------------------------------------------------------------------------------

eCameraEffect::eCameraEffect(cBase* owner) : cObject(owner), m_layers(this), m_geom(this) {}

eCameraEffect::~eCameraEffect() { m_layers.RemoveAll(); }

void eCameraEffect::AssignCopy(const cBase* source) {
    if (const eCameraEffect* other = dcast<const eCameraEffect*>(source)) {
        cObject::operator=(*other);
        m_layers = other->m_layers;
        m_bHidden = other->m_bHidden;
        m_geom.AssignCopy(&other->m_geom);
    }
}

bool eCameraEffect::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_layers.Read(block);
    block.Read(m_bHidden);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void eCameraEffect::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_layers.GetSize(); ++i) cVisitReference(m_layers[i], mask, this, callback, user, options);
}

// --- Layers --------------------------------------------------------------------------------------

eCameraEffectLayer::~eCameraEffectLayer() {}

void eCameraEffectLayer::AssignCopy(const cBase* source) {
    if (const eCameraEffectLayer* other = dcast<const eCameraEffectLayer*>(source)) m_material = other->m_material;
}

bool eCameraEffectLayer::Read(cFile& file, cMemPool*) {
    cReadBlock block(file);
    if (block.GetVersion() != 4) {
        block.Skip();
        return false;
    }
    block.Read(m_material);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void eCameraEffectLayer::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_material, mask, this, callback, user, options);
}

// --- The effect's geom ---------------------------------------------------------------------------

eCameraEffectGeom::eCameraEffectGeom(cBase* owner) : eGeom(owner) {}

eCameraEffectGeom::~eCameraEffectGeom() {}

void eCameraEffectGeom::AssignCopy(const cBase* source) {
    if (const eCameraEffectGeom* other = dcast<const eCameraEffectGeom*>(source)) eGeom::operator=(*other);
}

bool eCameraEffectGeom::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 1 || !eGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eCameraEffectGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                             const eDrawContext::eState& state) const {
    const eCameraEffect* effect = dcast<const eCameraEffect*>(GetOwner());
    if (effect && effect->IsHidden()) return;
    const eViewport viewport = dc.GetViewport();
    // An empty viewport has nothing to cover (and no screen camera).
    if (viewport.width <= 0 || viewport.height <= 0) return;
    const float w = static_cast<float>(viewport.width), h = static_cast<float>(viewport.height);

    // A screen camera whose units are the viewport's pixels, centred on it.
    eCamera screen(0);
    mFrustum frustum;
    frustum.SetOrtho(-1.0f, 1.0f, -0.5f * w, 0.5f * w, 0.5f * h, -0.5f * h);
    screen.SetFrustum(frustum);
    screen.SetCameraToWorld(mOCS::Identity(), false, false);
    screen.SetViewport(&viewport, false);
    dc.SetCamera(screen);

    dc.SetTexelSize(mVec2(1.0f / w, 1.0f / h));
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    dc.SetOpacity(info.opacity);
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetOrthoLocalToProjection(screen.GetWorldToProjection());
    dc.EnableAlphaBlend(true);
    dc.ApplyConstantState(state);

    eVertChunk chunk;
    if (chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord,
                    0)) {
        // x to the right and z up in the plane y = 0; v runs down the screen.
        const float o = eVideo::GetCenterTexelOffset();
        const float x0 = o - 0.5f * w, z0 = o - 0.5f * h;
        const float corners[4][4] = {{x0, z0, 0, 1}, {x0 + w, z0, 1, 1}, {x0 + w, z0 + h, 1, 0}, {x0, z0 + h, 0, 0}};
        const unsigned int white = eColor(0xFF, 0xFF, 0xFF, 0xFF).GetABGR();
        for (const auto& c : corners) {
            chunk.AddPosition(mVec3(c[0], 0.0f, c[1]));
            chunk.AddColor(white);
            chunk.AddTexCoord(mVec2(c[2], c[3]));
        }
        chunk.End();
        chunk.Draw(dc);
    }
    dc.SetCamera(camera);
}

// --- The camera's effect slots -------------------------------------------------------------------

void eCameraEffectMgr::EnableEffect(int slot, bool enable, cTimeValue fadeTime, cHandleT<eCameraEffect> effect) {
    if (static_cast<unsigned int>(slot) >= static_cast<unsigned int>(kNumSlots)) return;
    eCameraEffectMgrEntry& e = m_entries[slot];
    if (enable) {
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
        if (!e.active || e.fadeTime == 0) continue;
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
    for (const eCameraEffectMgrEntry& e : m_entries) {
        const eCameraEffect* effect = e.active ? e.effect.Get() : nullptr;
        if (!effect) continue;
        for (int i = 0; i < effect->GetNumLayers(); ++i) {
            const eCameraEffectLayer* layer = effect->GetLayer(i);
            const eMaterial* material = layer ? layer->m_material.Get() : nullptr;
            if (material)
                dc.AddInfo(material, 0, 0, 1, 0, &effect->GetGeom(), 0, nullptr, 0.0f, e.weight,
                           eDrawContext::kClipInside);
        }
    }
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
    in.Read(effect);
    // A stream carries any value: the slot keeps what enabling could have given it,
    // a weight of 0 to 1 and a direction of -1 to 1, so that fades stay finite.
    weight = cIsFinite(weight) ? (weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight) : 0.0f;
    direction = cIsFinite(direction) ? (direction < -1.0f ? -1.0f : direction > 1.0f ? 1.0f : direction) : 0.0f;
}
