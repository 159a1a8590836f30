// Sub-geometry controllers by kind of geom: registration, the script requests they
// pass on, their updates and replication.
#include "entity/gcSubGeomControllers.h"

#include "collision/eSurfaceProperty.h"
#include "core/cEnumeration.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "effects/eGeomCurve.h"
#include "effects/eLight.h"
#include "effects/eParticleSystem.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "entity/gcSubGeomConfigs.h"
#include "math/eGraphObject.h"
#include "navigation/ePoint.h"
#include "script/gcEventContext.h"

// Passes gameplay requests on to the engine geom each controller is bound to, and mirrors part of
// that state over the network. Scale and light setters reach the geom at once, while birth rate,
// spawns and curve targets are stored and handed over in Update. Both Update overrides do nothing
// without a geom and otherwise end in the base update. The Replicate overrides run the base group
// first and then one group of their own, which reader and writer must walk in the same order.
// Loading goes through one shared block reader, since these controllers keep no file data of their
// own.
cDEFINE_TYPE(gcDynamicModelController, gcSubGeomController, 226, "DynamicModel Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcParticleSystemController, gcSubGeomController, 4185254075u, "Particle System Controller", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcLightController, gcSubGeomController, 671, "Light Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGeomTrailController, gcSubGeomController, 596, "GeomTrail Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGeomCurveController, gcSubGeomController, 471, "Geom Curve Controller", nullptr, nullptr, 4, 0);

namespace {

// The three axis bits together: 0x20 | 0x40 | 0x80 = 0xE0. Scaling shares the geom's flag word
// with other bits, so both ends of replication mask with this.
constexpr unsigned int kScaleAxisBits = 0xE0;

// Version 1 exactly, holding the base controller's block.
bool ReadSubGeomControllerBlock(cFile& file, cMemPool* pool, gcSubGeomController* controller) {
    cReadBlock block(file, 1);
    // The qualified call is needed. Each controller's Read override lands here, so a plain virtual
    // Read would call that override again and recurse without end.
    if (block.GetVersion() != 1 || !controller->gcSubGeomController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

}  // namespace

// --- Model -----------------------------------------------------------------------------------

bool gcDynamicModelController::Read(cFile& file, cMemPool* pool) { return ReadSubGeomControllerBlock(file, pool, this); }

void gcDynamicModelController::AssignCopy(const cBase* source) {
    // The base part is copied before the cast, so a source of another controller kind still hands
    // over its base state and only the scale group is left alone.
    gcSubGeomController::AssignCopy(source);
    if (const gcDynamicModelController* o = dcast<const gcDynamicModelController*>(source))
        m_scaleGroup = o->m_scaleGroup;
}

// Nothing is remembered here: the geom holds the only copy of scale and axes, and Replicate reads
// them back from it. A call made while no geom is bound is therefore lost.
void gcDynamicModelController::SetScale(float scale, unsigned int axisBits) {
    if (m_pGeom) m_pGeom->SetScale(scale, axisBits);
}

void gcDynamicModelController::Replicate(gcReplicationVisitor* visitor) {
    gcSubGeomController::Replicate(visitor);
    if (!m_pGeom) return;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_scaleGroup, 1);
        // A null stream means this group is not written now. Nothing was begun, so EndWrite must
        // not run either.
        if (!out) return;
        // The flag word is cut down to the axis bits, e.g. 0x21 & 0xE0 = 0x20. A result of zero
        // means unscaled, and the group then costs a single flag.
        const unsigned int axes = m_pGeom->GetGeomFlags() & kScaleAxisBits;
        out->Write(axes != 0);
        if (axes) {
            out->Write(axes, 8, false);
            out->Write(m_pGeom->GetScale(), 11, 10, false);
        }
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_scaleGroup);
    if (!in) return;
    bool scaled = false;
    in->Read(scaled);
    if (scaled) {
        unsigned int axes = 0;
        float scale = 1.0f;
        in->Read(axes, 8, false);
        in->Read(scale, 11, 10, false);
        // Values from a stream that ran short are dropped. The mask keeps received bits outside
        // the three axes from reaching the geom, e.g. 0xFF becomes 0xE0.
        if (!in->IsUnderflow()) m_pGeom->SetScale(scale, axes & kScaleAxisBits);
    }
    // Reached after a short read too, so that each successful BeginRead is closed.
    visitor->EndRead();
}

// --- Particle system -------------------------------------------------------------------------

bool gcParticleSystemController::Read(cFile& file, cMemPool* pool) {
    return ReadSubGeomControllerBlock(file, pool, this);
}

void gcParticleSystemController::AssignCopy(const cBase* source) {
    gcSubGeomController::AssignCopy(source);
    const gcParticleSystemController* o = dcast<const gcParticleSystemController*>(source);
    if (!o) return;
    // Pending requests are copied along with the settings, so a copy made between a request and
    // the next update carries that request out as well.
    m_fBirthRate = o->m_fBirthRate;
    m_bBirthRateChanged = o->m_bBirthRateChanged;
    m_bSpawnRequested = o->m_bSpawnRequested;
    m_velocitySourceEntity = o->m_velocitySourceEntity;
    // A plain pointer copy: both controllers then follow the same geom, and neither this class's
    // copy nor its update manages that geom's lifetime.
    m_pVelocitySourceGeom = o->m_pVelocitySourceGeom;
    m_bHasLastPosition = o->m_bHasLastPosition;
    m_lastPosition = o->m_lastPosition;
}

void gcParticleSystemController::SetBirthRate(float rate) {
    // The comparison has to come before the store, or the two rates would always be equal. The
    // stored rate starts at -1, so a first call with 10 raises the flag and the next update passes
    // 10 on.
    m_bBirthRateChanged = rate != m_fBirthRate;
    m_fBirthRate = rate;
}

void gcParticleSystemController::Update(cTimeValue dt) {
    if (!m_pGeom) return;
    if (eParticleSystem* ps = dcast<eParticleSystem*>(m_pGeom)) {
        // The flags are cleared only here, after the hand-over. While there is no geom, or it is
        // not a particle system, a request stays pending.
        if (m_bBirthRateChanged) {
            ps->SetBirthRate(m_fBirthRate);
            m_bBirthRateChanged = false;
        }
        // The request is a flag and not a counter: three requests before one update lead to one
        // SpawnParticle call.
        if (m_bSpawnRequested) {
            ps->SpawnParticle();
            m_bSpawnRequested = false;
        }
        if (const gcEntity* e = m_velocitySourceEntity.Get()) {
            mVec3 v;
            e->GetVelocity(&v);
            ps->SetInheritVelocity(v);
        }
        // Runs after the entity source, so when both sources are set the geom's movement is the
        // last value handed over.
        if (m_pVelocitySourceGeom) {
            const mVec3 at = m_pVelocitySourceGeom->GetLocalToWorld().position;
            // The movement since the last update, not a speed: the frame time is not
            // divided out.
            if (m_bHasLastPosition) ps->SetInheritVelocity(at - m_lastPosition);
            // The first update only records the position; without this flag the geom's whole
            // distance from the origin would pass as movement. With x at 2.0 and then 2.5, the
            // second update hands over 0.5.
            m_bHasLastPosition = true;
            m_lastPosition = at;
        }
    }
    gcSubGeomController::Update(dt);
}

// --- Light -----------------------------------------------------------------------------------

bool gcLightController::Read(cFile& file, cMemPool* pool) { return ReadSubGeomControllerBlock(file, pool, this); }

void gcLightController::AssignCopy(const cBase* source) {
    gcSubGeomController::AssignCopy(source);
    if (const gcLightController* o = dcast<const gcLightController*>(source)) m_lightGroup = o->m_lightGroup;
}

// Yields null when the geom is of another kind, which turns the setters and the light part of
// Replicate into no-ops.
eLight* gcLightController::GetLight() const { return dcast<eLight*>(m_pGeom); }

void gcLightController::Activate(bool on, cTimeValue time) {
    if (eLight* l = GetLight()) l->Activate(on, time);
}

void gcLightController::SetColor(eColor color, cTimeValue time) {
    if (eLight* l = GetLight()) l->SetColor(color, nullptr, 1.0f, false, time);
}

void gcLightController::SetColor(cHandleT<eColorGraphObject> graph, float scale, bool loop, cTimeValue time) {
    eLight* l = GetLight();
    // The graph handle is resolved at the time of the call. If it no longer leads to a graph, the
    // light is not touched and keeps its present colour.
    const eColorGraphObject* g = graph.Get();
    if (l && g) l->SetColor(eColor(255, 255, 255, 255), g, scale, loop, time);
}

void gcLightController::SetIntensity(float value, cTimeValue time) {
    if (eLight* l = GetLight()) l->SetIntensity(value, nullptr, 1.0f, 1.0f, false, time);
}

void gcLightController::SetIntensity(cHandleT<eDataGraphObject> graph, float a, float b, bool loop, cTimeValue time) {
    eLight* l = GetLight();
    const eDataGraphObject* g = graph.Get();
    if (l && g) l->SetIntensity(1.0f, g, a, b, loop, time);
}

void gcLightController::Replicate(gcReplicationVisitor* visitor) {
    gcSubGeomController::Replicate(visitor);
    // Checked before the group is opened on either side, as the light itself writes and reads the
    // whole content of the group.
    eLight* l = GetLight();
    if (!l) return;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_lightGroup, 1);
        if (!out) return;
        l->Write(*out);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_lightGroup);
    if (!in) return;
    l->Read(*in);
    visitor->EndRead();
}

// --- Trail -----------------------------------------------------------------------------------

bool gcGeomTrailController::Read(cFile& file, cMemPool* pool) { return ReadSubGeomControllerBlock(file, pool, this); }

// --- Curve -----------------------------------------------------------------------------------

bool gcGeomCurveController::Read(cFile& file, cMemPool* pool) { return ReadSubGeomControllerBlock(file, pool, this); }

void gcGeomCurveController::AssignCopy(const cBase* source) {
    gcSubGeomController::AssignCopy(source);
    const gcGeomCurveController* o = dcast<const gcGeomCurveController*>(source);
    if (!o) return;
    m_targetPoint = o->m_targetPoint;
    m_targetEntity = o->m_targetEntity;
    m_nTargetKind = o->m_nTargetKind;
    m_nTargetNode = o->m_nTargetNode;
    m_targetGroup = o->m_targetGroup;
}

const gcGeomCurveConfig* gcGeomCurveController::GetCurveConfig() const {
    // Null when the config is missing or belongs to another kind of geom; Update then treats the
    // ray as switched off.
    return dcast<const gcGeomCurveConfig*>(m_pConfig);
}

void gcGeomCurveController::SetTarget(cHandleT<gcEntity> entity, const cName& node) {
    const gcEntity* e = entity.Get();
    m_nTargetKind = kEntityNode;
    m_targetEntity = entity;
    // The node name is looked up once, in the model the entity has now. Later updates use only the
    // index, and an entity that does not resolve gives -1.
    m_nTargetNode = static_cast<int16_t>(e ? e->GetModel().GetSubObjectIndex(node, 0) : -1);
    m_targetPoint = cHandleT<ePoint>();
    // Drops the end left by the previous target. Update sets a new one only while the entity has
    // an active update, so the old end could otherwise linger.
    if (eGeomCurve* curve = dcast<eGeomCurve*>(m_pGeom)) curve->ClearEndOCS();
}

void gcGeomCurveController::SetTarget(cHandleT<ePoint> point) {
    m_nTargetKind = kPoint;
    m_targetPoint = point;
    // Just one of the two handles is kept set. The node index may stay as it is, because it is
    // read only for the entity kind.
    m_targetEntity = cHandleT<gcEntity>();
}

void gcGeomCurveController::Update(cTimeValue dt) {
    if (!m_pGeom) return;
    eGeomCurve* curve = dcast<eGeomCurve*>(m_pGeom);
    const gcGeomCurveConfig* config = GetCurveConfig();
    if (curve) {
        if (m_nTargetKind == kPoint) {
            // A point that no longer resolves leaves the curve's end where it was last set.
            if (const ePoint* p = m_targetPoint.Get()) curve->SetEndOCS(p->GetFrame());
        } else if (m_nTargetKind == kEntityNode) {
            const gcEntity* t = m_targetEntity.Get();
            if (t && t->HasActiveUpdate()) {
                mOCS end;
                t->GetModel().GetSubObjectToWorld(m_nTargetNode, &end);
                curve->SetEndOCS(end);
            }
        }
        if (config && config->m_bRayCast) {
            // Only the first eight entries are looked at: the ray keeps no more.
            const eDynamicGeom* roots[gcGeomCurveConfig::kMaxIgnoredEntities];
            // Counts resolved entities, not entries. With ten entries the first eight are tried,
            // and if two of those do not resolve the ray gets six packed roots.
            int count = 0;
            const int entries = config->m_ignoreEntities.GetSize() < gcGeomCurveConfig::kMaxIgnoredEntities
                                    ? config->m_ignoreEntities.GetSize()
                                    : gcGeomCurveConfig::kMaxIgnoredEntities;
            for (int i = 0; i < entries; ++i)
                if (gcEntity* e = config->m_ignoreEntities[i].Get(true)) roots[count++] = e->GetModel().GetRoot();
            curve->SetRayCast(true, config->m_nRaySegments, count, roots, config->m_nHitMask);
            // Tested on each update, so the collide event is applied again for as long as the
            // curve reports a hit, not just on first contact.
            if (curve->GetHit()) {
                const eGeom* hit = curve->GetHitGeom();
                // Stays null when the hit geom is not owned by an entity; the event is still
                // applied, with its frame and surfaces.
                gcEntity* other = hit ? dcast<gcEntity*>(hit->GetOwner()) : nullptr;
                mOCS at = curve->GetHitFrame();
                gcEventParams params(GetEntity(), other, &at);
                gcEventStackData data;
                eSurfacePropertyTable::GetPairProperties(config->m_surfaceProperty, curve->GetHitSurfaceProperty(),
                                                         &data.m_enumParams[0], &data.m_enumParams[1]);
                // The surface pair is filled in first, so the configured parameters work on
                // complete data and can still alter it before the event is applied.
                if (const gcDesiredEventParams* fill = config->m_collideEventParams.Get())
                    fill->Get(&params, &data, nullptr, 0);
                config->m_onCollide.Apply(params, data);
            }
        } else {
            curve->SetRayCast(false, 0, 0, nullptr, 0);
        }
    }
    gcSubGeomController::Update(dt);
}

void gcGeomCurveController::Replicate(gcReplicationVisitor* visitor) {
    gcSubGeomController::Replicate(visitor);
    // No geom is needed here, unlike for the scale: the target lives in the controller, and Update
    // gives it to the curve later.
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_targetGroup, 1);
        if (!out) return;
        out->Write(static_cast<unsigned int>(m_nTargetKind), 2, false);
        if (m_nTargetKind == kEntityNode) {
            out->Write(static_cast<int>(m_nTargetNode), 8, false);
            out->Write(m_targetEntity);
        } else if (m_nTargetKind == kPoint) {
            out->Write(m_targetPoint);
        }
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_targetGroup);
    if (!in) return;
    unsigned int kind = 0;
    in->Read(kind, 2, false);
    // Everything is read into locals first, so a short stream cannot leave half a target in the
    // members.
    int node = -1;
    cHandleT<gcEntity> entity;
    cHandleT<ePoint> point;
    if (kind == kEntityNode) {
        in->Read(node, 8, false);
        in->Read(entity);
    } else if (kind == kPoint) {
        in->Read(point);
    }
    // Two bits can carry 0 to 3, but only 0 and 1 name a target. A kind of 2 or 3 has read no
    // payload and is dropped, leaving the present target.
    if (!in->IsUnderflow() && (kind == kEntityNode || kind == kPoint)) {
        m_nTargetKind = static_cast<int16_t>(kind);
        m_targetEntity = entity;
        // Both handles are stored although only one was read; the other is empty, which removes
        // the previous kind of target.
        m_targetPoint = point;
        if (kind == kEntityNode) {
            const gcEntity* e = entity.Get();
            // The received index is matched against the receiver's own model through
            // gcModelNodeOrRoot, and becomes -1 while the entity does not resolve.
            m_nTargetNode = static_cast<int16_t>(e ? gcModelNodeOrRoot(e->GetModel(), node) : -1);
        }
    }
    visitor->EndRead();
}
