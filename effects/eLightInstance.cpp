// Light instances: registration, the block, the light made from the type template,
// switching on and off through the ring of active instances, the frame update and
// shadow invalidation around a sphere.
#include "effects/eLightInstance.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cRing.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "math/eGraphObject.h"
#include "math/mBlockForms.h"
#include "math/mSphere.h"
#include "render/eTexture.h"

cDEFINE_TYPE(eLightInstance, cObject, 0x5E8A5E00u, "Light", "Lights", "lte", 4, cType::kExternal);
cDEFINE_TYPE(eLightInstanceGroup, cGroup, 630, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eLightInstance::Type()));

eLightInstance* eLightInstance::s_pFirstActive = nullptr;

namespace {

// Whether num / den > limit, without the division: a den of 0 gives an infinite
// quotient for a positive num and none (0 / 0) otherwise. Doubles keep limit * den
// finite.
bool QuotientAbove(float num, float den, float limit) {
    const double n = num, d = den, l = limit;
    if (d > 0.0) return n > l * d;
    if (d < 0.0) return n < l * d;
    return n > 0.0;
}

}  // namespace

// The ring's links are private to the instance.
struct eLightInstanceRing {
    static cRingLinks<eLightInstance> Links(eLightInstance* i) { return {i->m_pPrevActive, i->m_pNextActive}; }
};

// --- eLightInstance ------------------------------------------------------------------------------

eLightInstance::eLightInstance(cBase* owner) : cObject(owner) {
    m_lightType = eLightTypeTemplate::kLightTypeHidden;
}

eLightInstance::~eLightInstance() {
    Activate(false);
    // Without a light Activate leaves the ring alone; a dead instance may not stay in it.
    UnlinkActive();
    delete m_pLight;
    m_pLight = nullptr;
}

void eLightInstance::LinkActive() { cRingAdd(s_pFirstActive, this, &eLightInstanceRing::Links); }

void eLightInstance::UnlinkActive() { cRingRemove(s_pFirstActive, this, &eLightInstanceRing::Links); }

const eLightTypeTemplate* eLightInstance::GetTypeTemplate() const {
    return dcast<const eLightTypeTemplate*>(m_typeTemplate.Get());
}

bool eLightInstance::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_typeTemplate.Read(block);
    block.ReadEnum(m_lightType);
    block.Read(m_nLightGroups);
    block.Read(m_bInitiallyActive);
    block.Read(m_bScriptControllable);
    block.ReadEnum(m_blendMode);
    ReadParameters(block);
    if (version == 1) {
        m_lightType = eLightTypeTemplate::kLightTypeHidden;
        m_bNoSpecular = true;
    }

    ReadLight(block, file, pool);
    Reset(pool, false);
    return !block.IsDamaged();
}

void eLightInstance::ReadLight(cReadBlock& block, cFile& file, cMemPool* pool) {
    // The record names its own class: only light kinds are taken.
    cBase* light = m_pLight;
    const bool follows = block.CreateBase(pool, this, light, eLight::Type());
    m_pLight = static_cast<eLight*>(light);
    if (follows) {
        if (const eLightTypeTemplate* t = GetTypeTemplate()) {
            m_pLight->SetTemplate(const_cast<eLightTypeTemplate*>(t));
            m_pLight->Read(file, pool);
        } else {
            cBase::SkipRead(block);
        }
    }
}

void eLightInstance::Reset(cMemPool* pool, bool) {
    if (m_lightType == eLightTypeTemplate::kLightTypeHidden) m_bNoSpecular = true;
    if (m_fWidth > m_fHeight && QuotientAbove(m_fWidth, m_fHeight, kMaxAspect))
        m_fHeight = m_fWidth / kMaxAspect;
    else if (QuotientAbove(m_fHeight, m_fWidth, kMaxAspect))
        m_fWidth = m_fHeight / kMaxAspect;

    mOCS placement = mOCS::Identity();
    if (m_pLight)
        placement = m_pLight->GetLocalToWorld();
    else
        placement.basis.SetHP(0.0f, -90.0f);  // pointing down

    eGeom* geom = m_pLight;
    const eLightTypeTemplate* typeTemplate = GetTypeTemplate();
    // A light of another template (or of none) is deleted, and with it goes its
    // place in the world: so goes the instance's place in the ring, and switching
    // on brings the new light in.
    if (m_pLight && m_pLight->eGeom::GetTemplate() != typeTemplate) UnlinkActive();
    eGeomTemplate::CreateAndResetInstance(pool, this, typeTemplate, &geom);
    m_pLight = dcast<eLight*>(geom);
    if (!m_pLight) delete geom;

    if (m_pLight) {
        m_pLight->SetProperties(MakeProperties(m_lightType));
        m_pLight->SetShadowsSubCulled(false);
        m_pLight->SetLocalToWorld(placement);
        m_pLight->SetLocalToParent(placement);
    }
    if (typeTemplate && GetNameRef().GetLength() == 0) SetName(typeTemplate->GetNameRef().Get());
    if (m_bWantedActive) Activate(true);
}

void eLightInstance::SetInstanceTemplate(const eLightTemplate* t) {
    if (!t) return;
    m_typeTemplate = t->m_typeTemplate;
    static_cast<eLightParameters&>(*this) = *t;
}

eLightInstance& eLightInstance::operator=(const eLightInstance& s) {
    if (&s == this) return *this;
    cObject::operator=(s);
    m_typeTemplate = s.m_typeTemplate;
    Reset(cMemPool::GetPoolFromPtr(this), false);
    if (m_pLight && s.m_pLight) m_pLight->SetLocalToWorld(s.m_pLight->GetLocalToWorld());
    const eLightTypeTemplate* t = GetTypeTemplate();
    if (t && GetNameRef().GetLength() == 0) SetName(t->GetNameRef().Get());
    static_cast<eLightParameters&>(*this) = s;
    m_nLightGroups = s.m_nLightGroups;
    m_bInitiallyActive = s.m_bInitiallyActive;
    m_bScriptControllable = s.m_bScriptControllable;
    m_pWorld = s.m_pWorld;
    if (m_pLight) m_pLight->SetProperties(MakeProperties(m_lightType));
    return *this;
}

void eLightInstance::AssignCopy(const cBase* source) {
    if (const eLightInstance* s = dcast<const eLightInstance*>(source)) *this = *s;
}

void eLightInstance::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_typeTemplate, mask, this, callback, user, options);
    cVisitReference(m_texture, mask, this, callback, user, options);
    cVisitReference(m_colorGraph, mask, this, callback, user, options);
    cVisitReference(m_intensityGraph, mask, this, callback, user, options);
}

void eLightInstance::Activate(bool on) {
    m_bWantedActive = on;
    eLight* light = m_pLight;
    if (!light) return;
    if (on) {
        if (IsActive()) return;
        if (light->GetWorld() != m_pWorld) {
            light->AddToWorld(m_pWorld);
        } else if (light->GetGeomFlags() & eGeom::kLeaving) {
            // Switched off earlier this frame: it stays now instead of leaving at the
            // next copy while the instance counts as on.
            light->SetGeomFlagsOnOff(0, eGeom::kLeaving);
        }
        if (light->GetLightType() == eLightTypeTemplate::kLightTypeHidden) return;
        light->SetGeomFlagsOnOff(eGeom::kActive, 0);
        LinkActive();
        return;
    }
    if (!IsActive() || light->GetLightType() == eLightTypeTemplate::kLightTypeHidden) return;
    light->SetGeomFlagsOnOff(0, eGeom::kActive);
    light->RemoveFromWorld();
    UnlinkActive();
}

void eLightInstance::InvalidateLight() {
    if (m_pLight) m_pLight->Invalidate();
}

void eLightInstance::UpdateAll(cTimeValue dt) {
    eLightInstance* first = s_pFirstActive;
    if (!first) return;
    int count = 0;
    eLightInstance* i = first;
    do {
        eLight* light = i->m_pLight;
        if (light && light->NeedsUpdate()) light->Update(dt, dt);
        ++count;
        i = i->m_pNextActive;
    } while (i != first);

    // Switched off after the walk, so the ring holds still while it is walked; a
    // switch-off unlinks only its own instance, so the saved next stays good.
    i = s_pFirstActive;
    for (int n = 0; n < count; ++n) {
        eLightInstance* next = i->m_pNextActive;
        if (i->m_pLight && i->m_pLight->GetActivationLevel() <= 0.0f) i->Activate(false);
        i = next;
    }
}

void eLightInstance::InvalidateLights(const mSphere& sphere) {
    eLightInstance* first = s_pFirstActive;
    if (!first) return;
    eLightInstance* i = first;
    do {
        const eLight* light = i->m_pLight;
        if (light && light->IsActive() && !light->IsA(eSunLight::Type())) {
            const mSphere vis = light->GetWorldVisVolume();
            if (!vis.IsEmpty() && vis.Contains(sphere) != 0) i->InvalidateLight();
        }
        i = i->m_pNextActive;
    } while (i != first);
}

// --- eLightInstanceGroup -------------------------------------------------------------------------

eLightInstanceGroup::eLightInstanceGroup(cBase* owner) : cGroupT<eLightInstance>(owner) {}

eLightInstanceGroup::~eLightInstanceGroup() {}
