// Camera effects: registrations, reading and copies of effects and layers, the
// layer quad their geom draws, and the draw infos an effect gives the camera's effect
// slots (eSlotEffectFace).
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

// Turns the effects in a camera's slots into draw infos and draws each info as a quad.
// AddSlotDrawInfos queues one info per layer that has a material, all naming the effect's single
// geom and carrying the weight it was given; the geom's Draw later takes its opacity from the info
// and finds the effect through its owner. The hidden flag is tested only at draw time, so it also
// silences infos queued earlier. The renderer reaches this code through two function pointers that
// a static initialiser sets.
cDEFINE_TYPE(eCameraEffect, cObject, 97, "Camera Effect", "CameraEffects", "cfx", 16, cType::kExternal | 0x4u);
cDEFINE_TYPE(eCameraEffectLayer, cBase, 43, "Camera Effect Layer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eCameraEffectGeom, eGeom, 441, "Camera Effect Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eCameraEffectGroup, cGroup, 433, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eCameraEffect::Type()));

// --- Effects -------------------------------------------------------------------------------------

eCameraEffect::eCameraEffect(cBase* owner) : cObject(owner), m_layers(this), m_geom(this) {}

// The layers go here, while the geom still exists; left to the members' own destruction, which
// runs in reverse order of declaration, they would outlive it.
eCameraEffect::~eCameraEffect() { m_layers.RemoveAll(); }

// A source that is not an effect fails the cast and changes nothing.
void eCameraEffect::AssignCopy(const cBase* source) {
    if (const eCameraEffect* other = dcast<const eCameraEffect*>(source)) {
        cObject::operator=(*other);
        m_layers = other->m_layers;
        m_bHidden = other->m_bHidden;
        m_geom.AssignCopy(&other->m_geom);
    }
}

// Only version 5 is accepted. The cObject part is read from the same file before the layers and
// the flag, so these calls must keep the order of the data.
bool eCameraEffect::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file);
    if (block.GetVersion() != 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_layers.Read(block);
    block.Read(m_bHidden);
    // Damage is tested after the reads, so the layers and the flag may already have changed when
    // this returns false.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void eCameraEffect::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The base class gets the caller's from, but the layers are visited with this effect as the
    // one that refers to them.
    for (int i = 0; i < m_layers.GetSize(); ++i) cVisitReference(m_layers[i], mask, this, callback, user, options);
}

// --- Layers --------------------------------------------------------------------------------------

eCameraEffectLayer::~eCameraEffectLayer() {}

// The handle is copied, not the material: both layers then name the same one.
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
    // An owner that is not an effect does not stop the draw; only a hidden effect does.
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
    // Comes after SetFrustum because it derives the world frustum from the frustum held at that
    // moment. The last false skips the room lookup.
    screen.SetCameraToWorld(mOCS::Identity(), false, false);
    screen.SetViewport(&viewport, false);
    dc.SetCamera(screen);

    dc.SetTexelSize(mVec2(1.0f / w, 1.0f / h));
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
    dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    dc.SetOpacity(info.opacity);
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    // The local frame is the identity, so the screen camera's world to projection transform serves
    // as local to projection too.
    dc.SetOrthoLocalToProjection(screen.GetWorldToProjection());
    dc.EnableAlphaBlend(true);
    dc.ApplyConstantState(state);

    eVertChunk chunk;
    if (chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord,
                    0)) {
        // x to the right and z up in the plane y = 0; v runs down the screen.
        const float o = eVideo::GetCenterTexelOffset();
        // With a 640 by 480 viewport and an offset of 0 the quad runs from -320 to 320 in x and
        // from -240 to 240 in z; its top left corner (-320, 240) gets texture coordinate (0, 0),
        // its bottom right (320, -240) gets (1, 1). Another offset shifts all corners alike, so
        // the size stays w by h.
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
    // Gives the context back the caller's camera, also when no chunk could be begun. The early
    // returns need no such step, since they come before the screen camera is set.
    dc.SetCamera(camera);
}

// --- The face a slot's effect shows the camera's effect slots ------------------------------------

namespace {

void AddSlotDrawInfos(eDrawContext& dc, const cHandleT<eCameraEffect>& handle, float weight) {
    const eCameraEffect* effect = handle.Get();
    if (!effect) return;
    for (int i = 0; i < effect->GetNumLayers(); ++i) {
        const eCameraEffectLayer* layer = effect->GetLayer(i);
        // A missing layer or material is passed over: of three layers with no material in the
        // second, two infos are queued, in list order.
        const eMaterial* material = layer ? layer->m_material.Get() : nullptr;
        if (material)
            dc.AddInfo(material, 0, 0, 1, 0, &effect->GetGeom(), 0, nullptr, 0.0f, weight, eDrawContext::kClipInside);
    }
}

const cType* EffectType() { return eCameraEffect::Type(); }

// The constant exists for its initialiser, which sets both hooks during static initialisation.
// Static initialisers in other files cannot count on the hooks being set yet.
const bool s_slotEffectFace = [] {
    eSlotEffectFace::s_effectType = &EffectType;
    eSlotEffectFace::s_addDrawInfos = &AddSlotDrawInfos;
    return true;
}();

}  // namespace
