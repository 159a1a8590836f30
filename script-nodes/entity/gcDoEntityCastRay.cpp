// The ray and sphere cast action.
#include "script-nodes/entity/gcDoEntityCastRay.h"

#include "collision/eRayCast.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "game/gcTrigger.h"
#include "math/mMath.h"
#include "navigation/ePoint.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"
#include "script-nodes/entity/gcDoEntitySpawn.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcScriptUtil.h"

// Casts a ray, or a sphere when a radius is set, through the collision world and reports the hit
// to the script. Evaluate takes a source frame from GetSourceFrame and, for the two aimed kinds,
// an end frame from GetEndFrame, then works offsets and angles into a start, a direction and a
// length. The hit comes back as a distance, or is packed into event parameters and a hit frame for
// OnCollide, whose result is returned. If a needed frame cannot be built, nothing is cast and the
// result is 0.0. Forward is the Y axis of the frames used here.
cDEFINE_TYPE(gcDoEntityCastRay, gcAction, 281, "Entity Cast Ray", nullptr, nullptr, 4, 0x80);

namespace {

using Cast = gcDoEntityCastRay;

// Geom flag 0x8: the geometry reports the node of a hit on it to "OnCollide".
constexpr unsigned int kReportsHitNode = 0x8;

// The entity's frame, or that of its node: an index alone names a node number (a
// negative one fails), a name (with the index as its suffix) a named node.
bool EntityNodeFrame(const gcEntity* e, const cName& name, const gcDesiredValue& index, bool indexAlone,
                     mOCS* out) {
    const eDynamicModel& model = e->GetModel();
    // Without a name the index counts only if the caller allows it; otherwise, or when it is
    // empty, the entity's own frame is the answer.
    if (name.GetLength() == 0) {
        if (!indexAlone || index.IsEmpty()) {
            *out = e->GetLocalToWorld();
            return true;
        }
        const int node = gcTruncate(index.Evaluate());
        if (node < 0) return false;
        model.GetSubObjectToWorld(node, out);
        return true;
    }
    cName full;
    Cast::GetNode(&full, name, index);
    model.GetSubObjectToWorld(model.GetSubObjectIndex(full, 0), out);
    return true;
}

mVec3 Offset(const gcDesiredValue (&v)[3]) { return mVec3(v[0].Evaluate(), v[1].Evaluate(), v[2].Evaluate()); }

}  // namespace

Cast::gcDoEntityCastRay(cBase* owner)
    : gcAction(owner),
      m_source(this),
      m_camera(this),
      m_length(this),
      m_onCollide(this, "OnCollide"),
      m_heading(this),
      m_pitch(this),
      m_end(this),
      m_eventParams(this),
      m_startOffset{gcDesiredValue(this), gcDesiredValue(this), gcDesiredValue(this)},
      m_endOffset{gcDesiredValue(this), gcDesiredValue(this), gcDesiredValue(this)},
      m_sourceNodeIndex(this),
      m_endNodeIndex(this),
      m_radius(this),
      m_sphereMethod(this),
      m_surface(this) {}

Cast::~gcDoEntityCastRay() {}

void Cast::GetNode(cName* out, const cName& name, const gcDesiredValue& index) {
    gcDoEntitySpawn::GetNode(out, name, index);
}

bool Cast::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 16, 25, [&](cReadBlock& block, unsigned int version) {
        m_source.Read(file, pool);
        m_sourceNode.Read(block);
        m_sourceNode.ToLower();
        m_camera.Read(file, pool);
        m_length.Read(block);
        block.Read(m_onCollide);
        block.Read(m_nSourceKind);
        m_heading.Read(block);
        m_pitch.Read(block);
        m_end.Read(block);
        m_endNode.Read(block);
        m_endNode.ToLower();
        m_eventParams.Read(block);
        block.Read(m_ignore);
        for (gcDesiredValue& v : m_startOffset) v.Read(block);
        for (gcDesiredValue& v : m_endOffset) v.Read(block);
        block.Read(m_nHitMask);
        if (version <= 20) gcSkipByte(block);
        block.Read(m_bRayFlag);
        if (version <= 20) {
            // Versions 16 to 20 store an enumeration entry here. It is read into a local and
            // thrown away, because the stream has to move past it before the node indices.
            gcDesiredEnumerationEntry dropped(this);
            dropped.Read(file, pool);
        }
        m_sourceNodeIndex.Read(block);
        m_endNodeIndex.Read(block);
        if (version >= 18) {
            m_radius.Read(block);
            m_sphereMethod.Read(block);
            block.Read(m_bContactPoint);
        }
        if (version >= 19) block.Read(m_bHitSoft);
        if (version >= 20) block.Read(m_bCheckBackfaces);
        if (version >= 21) m_surface.Read(file, pool);
        if (version == 22) gcSkipByte(block);
        if (version >= 24) block.Read(m_nIgnoreMask);
        if (version >= 25) {
            block.Read(m_nAngleReference);
            block.Read(m_nStartOffsetReference);
            block.Read(m_nEndOffsetReference);
        } else {
            // Older data measured its offsets by what the source was.
            m_nStartOffsetReference = m_nEndOffsetReference = kWorldAxes;
            // The aimed kinds get the source's axes at the start and the end object's axes at the
            // end, while the camera angle and screen point kinds stay on the world's.
            // m_nAngleReference is left alone, so a new action keeps kAddAngles.
            if (m_nSourceKind == kEntityNode || m_nSourceKind == kEventTransform) {
                m_nStartOffsetReference = kCastAxes;
            } else if (m_nSourceKind == kEntityToEnd || m_nSourceKind == kCameraToEnd) {
                m_nStartOffsetReference = kSourceAxes;
                m_nEndOffsetReference = kEndAxes;
            }
        }
        return true;
    });
}

void Cast::AssignCopy(const cBase* source) {
    const Cast* o = dcast<const Cast*>(source);
    if (!o) return;
    AssignAction(*o);
    m_source = o->m_source;
    m_sourceNode = o->m_sourceNode;
    m_camera = o->m_camera;
    m_length = o->m_length;
    m_onCollide = o->m_onCollide;
    m_nSourceKind = o->m_nSourceKind;
    m_heading = o->m_heading;
    m_pitch = o->m_pitch;
    m_end = o->m_end;
    m_endNode = o->m_endNode;
    m_eventParams = o->m_eventParams;
    m_ignore = o->m_ignore;
    for (int i = 0; i < 3; ++i) {
        m_startOffset[i] = o->m_startOffset[i];
        m_endOffset[i] = o->m_endOffset[i];
    }
    m_nHitMask = o->m_nHitMask;
    m_bRayFlag = o->m_bRayFlag;
    m_sourceNodeIndex = o->m_sourceNodeIndex;
    m_endNodeIndex = o->m_endNodeIndex;
    m_radius = o->m_radius;
    m_sphereMethod = o->m_sphereMethod;
    m_bContactPoint = o->m_bContactPoint;
    m_bHitSoft = o->m_bHitSoft;
    m_bCheckBackfaces = o->m_bCheckBackfaces;
    m_surface = o->m_surface;
    m_nIgnoreMask = o->m_nIgnoreMask;
    m_nAngleReference = o->m_nAngleReference;
    m_nStartOffsetReference = o->m_nStartOffsetReference;
    m_nEndOffsetReference = o->m_nEndOffsetReference;
}

void Cast::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                           unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_source, mask, this, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    m_length.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_onCollide, mask, this, callback, user, options);
    m_heading.VisitReferences(mask, this, callback, user, options);
    m_pitch.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_end.Get(), mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
    for (int i = 0; i < m_ignore.GetSize(); ++i) m_ignore[i].VisitReferences(mask, this, callback, user, options);
    for (const gcDesiredValue& v : m_startOffset) v.VisitReferences(mask, this, callback, user, options);
    for (const gcDesiredValue& v : m_endOffset) v.VisitReferences(mask, this, callback, user, options);
    m_sourceNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_endNodeIndex.VisitReferences(mask, this, callback, user, options);
    m_radius.VisitReferences(mask, this, callback, user, options);
    m_sphereMethod.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_surface, mask, this, callback, user, options);
}

// Builds the frame the cast leaves from. It fails when the entity, camera or event it depends on
// is absent, or when a bare node index is negative. A source kind outside the enum is no failure:
// it keeps the identity frame, so the cast leaves the world's origin.
bool Cast::GetSourceFrame(mOCS* out) const {
    *out = mOCS::Identity();
    switch (m_nSourceKind) {
        case kEntityNode:
        case kEntityToEnd: {
            const gcEntity* e = m_source.Get(true);
            // Only kEntityNode takes a bare index as a node number; kEntityToEnd without a node
            // name uses the entity's frame whatever the index says.
            return e && EntityNodeFrame(e, m_sourceNode, m_sourceNodeIndex, m_nSourceKind == kEntityNode, out);
        }
        case kCameraAngles: {
            const gcCamera* cam = m_camera.Get(true);
            if (!cam) return false;
            out->basis.SetHPR(cam->GetRotation());
            out->position = cam->GetPosition();
            return true;
        }
        case kCameraToEnd: {
            const gcCamera* cam = m_camera.Get(true);
            if (!cam) return false;
            *out = cam->GetUpdateCamera().GetCameraToWorld();
            return true;
        }
        case kScreenPoint: {
            const gcCamera* cam = m_camera.Get(true);
            if (!cam) return false;
            const eCamera& view = cam->GetUpdateCamera();
            mVec3 at;
            // Start offsets 0 and 2 serve as the screen coordinates, which is why Evaluate does
            // not add the start offset again for this kind.
            view.XformScreenToWorld(mVec2(m_startOffset[0].Evaluate(), m_startOffset[2].Evaluate()), &at);
            out->basis = view.GetCameraToWorld().basis;
            out->position = at;
            // In perspective the cast runs from the eye through the point; an orthographic view
            // has parallel rays and keeps the camera's direction. If the point coincides with the
            // eye no direction can be formed, and the camera's basis stays too.
            if (!view.IsOrtho()) {
                mVec3 dir = at - view.GetPosition();
                if (dir.Normalize() > 0.0f) out->basis.SetDir(dir, view.GetCameraToWorld().basis.Z);
            }
            return true;
        }
        case kEventTransform: {
            const gcEventParams* params = gcEvent::GetCurParams();
            if (!params || !params->m_pTransform) return false;
            *out = *params->m_pTransform;
            return true;
        }
        default: return true;
    }
}

// The end may be an entity, a navigation point or a trigger, whose volume gives the frame. Another
// type, or no object, fails and so cancels the cast. An index without a node name is ignored here.
bool Cast::GetEndFrame(mOCS* out) const {
    cBase* o = m_end ? m_end->GetObject(true) : nullptr;
    if (!o) return false;
    if (const gcEntity* e = dcast<const gcEntity*>(o)) return EntityNodeFrame(e, m_endNode, m_endNodeIndex, false, out);
    if (const ePoint* p = dcast<const ePoint*>(o)) {
        *out = p->GetFrame();
        return true;
    }
    if (const gcTrigger* t = dcast<const gcTrigger*>(o)) {
        *out = t->GetVolume().GetLocalToWorld();
        return true;
    }
    return false;
}

// Turns the cast frame by the script's heading and pitch.
void Cast::Aim(mOCS* cast, float h, float p) const {
    if (h == 0.0f && p == 0.0f) return;
    if (m_nAngleReference == kAddAngles) {
        float fh, fp, fr;
        // The angles are added one by one and the roll is kept. A frame pitched to 60 with a
        // further 45 stops at 90 instead of tipping over.
        cast->basis.GetHPR(&fh, &fp, &fr);
        cast->basis.SetHPR(mAdjustHeading(fh + h), mClamp(fp + p, -90.0f, 90.0f), fr);
    } else if (m_nAngleReference == kRotateWithin) {
        // The turn is made inside the frame's own axes, so the frame's roll also tilts the plane
        // in which the heading swings. An unknown reference leaves the frame as it is.
        mBasis turn;
        turn.SetHPR(h, p, 0.0f);
        cast->basis.Xform(turn, cast->basis);
    }
}

float Cast::Evaluate() const {
    mOCS source;
    if (!GetSourceFrame(&source)) return 0.0f;
    const bool aimed = m_nSourceKind == kEntityToEnd || m_nSourceKind == kCameraToEnd;
    mOCS end = mOCS::Identity();
    if (aimed && !GetEndFrame(&end)) return 0.0f;

    mOCS cast = source;
    const float h = mAdjustHeading(m_heading.Evaluate());
    const float p = mClamp(m_pitch.Evaluate(), -90.0f, 90.0f);
    // An unaimed cast is turned now, so that an offset along kCastAxes follows the script's
    // angles. An aimed one has no direction yet: until that is set further down, kCastAxes equals
    // the source's axes, for both offsets.
    if (!aimed) Aim(&cast, h, p);

    // An offset measured along the axes its reference names; the end object's axes
    // exist only with an end object.
    auto along = [&](const mVec3& offset, int reference, mVec3* at) {
        if (offset == mVec3(0.0f, 0.0f, 0.0f)) return;
        mVec3 v;
        switch (reference) {
            case kWorldAxes: v = offset; break;
            case kSourceAxes: v.Xform(offset, source.basis); break;
            case kCastAxes: v.Xform(offset, cast.basis); break;
            case kEndAxes:
                if (!aimed) return;
                v.Xform(offset, end.basis);
                break;
            default: return;
        }
        *at = *at + v;
    };
    mVec3 start = cast.position;
    if (m_nSourceKind != kScreenPoint) along(Offset(m_startOffset), m_nStartOffsetReference, &start);

    float length = m_length.Evaluate();
    if (aimed) {
        mVec3 target = end.position;
        along(Offset(m_endOffset), m_nEndOffsetReference, &target);
        mVec3 dir = target - start;
        const float distance = dir.Length();
        if (distance > 0.0f) cast.basis.SetDir(dir * (1.0f / distance));
        // The length is raised to reach the target: 5 with the target 10 away becomes 10.00001,
        // while 20 stays 20. The script's angles come last, turning the direction found above but
        // not changing the length.
        length = mMax(length, distance + 0.00001f);
        Aim(&cast, h, p);
    }

    float radius = 0.0f;
    if (!m_radius.IsEmpty()) {
        // Having a radius expression selects the sphere, and a value of zero or less cancels the
        // cast instead of falling back to a ray.
        radius = m_radius.Evaluate();
        if (radius <= 0.0f) return 0.0f;
    }

    const mVec3 dir = cast.basis.Y;
    const mVec3 to = start + dir * length;
    eRayHit hit;
    bool found;
    // The listed entities' models are skipped, the first eight of those that resolve.
    auto configure = [&](eSweptTest& test) {
        // Both kinds of test share these settings, which have to be in place before Intersect
        // runs.
        test.SetIgnoreSoft(!m_bHitSoft);
        test.SetCheckBackfaces(m_bCheckBackfaces);
        for (int i = 0; i < m_ignore.GetSize(); ++i)
            if (gcEntity* e = m_ignore[i].Get(false)) test.AddIgnoreGeom(e->GetModel().GetRoot());
    };
    if (!m_radius.IsEmpty()) {
        eSphereCast sphere(start, to, radius, m_nHitMask, m_nIgnoreMask);
        sphere.SetMethod(gcTruncate(m_sphereMethod.Evaluate()));
        configure(sphere);
        found = sphere.Intersect();
        hit = sphere.GetHit();
    } else {
        eRayCast ray(start, to, m_nHitMask, m_nIgnoreMask, m_bRayFlag);
        configure(ray);
        found = ray.Intersect();
        hit = ray.GetHit();
    }
    if (!found) return 0.0f;

    float t = hit.distance;
    mVec3 at = hit.position;
    const mVec3 normal = hit.normal;
    if (!m_radius.IsEmpty() && m_bContactPoint) {
        // The hit position is treated as the sphere's centre, so the contact lies one radius back
        // along the normal. A sphere of radius 0.5 dropped from height 10 onto a floor at 0 stops
        // at 0.5 with distance 9.5; the contact gives height 0 and distance 10. On a slanted hit
        // the distance runs straight from the start to the contact, not along the sweep.
        at = at - normal * radius;
        t = (at - start).Length();
    }
    if (m_onCollide.IsEmpty()) return t;

    gcEventStackData data;
    // Parameter 1 is the cosine between the cast and the normal: -1 for a hit square on the
    // surface, near 0 for a grazing one. Parameters 2 and 3 stay -1 unless the hit names a
    // collider and its shape's node.
    data.m_fParams[0] = t;
    data.m_fParams[1] = dir.Dot(normal);
    data.m_fParams[2] = -1.0f;
    data.m_fParams[3] = -1.0f;
    cBase* owner = hit.geom ? hit.geom->GetOwner() : nullptr;
    gcEntity* other = dcast<gcEntity*>(owner);
    // Only an entity's geometry that carries the node-report mark tells which node was
    // hit; the shape's number then comes from the entity's own model.
    if (other && (hit.geom->GetGeomFlags() & kReportsHitNode) && hit.colliderIndex >= 0) {
        data.m_fParams[2] = static_cast<float>(hit.colliderIndex);
        const eRigidBodyState* collider = nullptr;
        if (other->GetModel().GetCollisionInfoFromIndex(hit.colliderIndex, &collider) && collider &&
            collider->GetShape())
            data.m_fParams[3] = static_cast<float>(collider->GetShape()->GetNodeIndex());
    }
    gcDesiredSurfacePropertyHelper::Pair own;
    m_surface.Get(&own);
    eSurfacePropertyTable::GetPairProperties(own, hit.surface, &data.m_enumParams[0], &data.m_enumParams[1]);

    // The hit frame: forward along the normal, up as near the world's Z as it can be.
    mOCS frame;
    frame.position = at;
    frame.basis.Y = normal;
    // Z is seeded with the world's negative Y. Close to that axis the cross product would all but
    // vanish, so a seed along the world's Z replaces it. A floor normal (0, 0, 1) ends with X (1,
    // 0, 0) and Z (0, -1, 0).
    if (mAbs(normal.y - 1.0f) <= 0.001f)
        frame.basis.Z = mVec3(0.0f, 0.0f, -1.0f);
    else if (mAbs(normal.y + 1.0f) <= 0.001f)
        frame.basis.Z = mVec3(0.0f, 0.0f, 1.0f);
    else
        frame.basis.Z = mVec3(0.0f, -1.0f, 0.0f);
    // The seed need not be square to the normal, so X is normalised and Z is then rebuilt from X
    // and Y; with both of unit length and square to each other, that product needs no normalising.
    frame.basis.X.Cross(frame.basis.Y, frame.basis.Z);
    frame.basis.X.Normalize();
    frame.basis.Z.Cross(frame.basis.X, frame.basis.Y);

    // Only the two entity kinds name a source entity. The frame is passed by address, so it has to
    // outlive the Apply call below.
    gcEventParams params(m_nSourceKind == kEntityNode || m_nSourceKind == kEntityToEnd ? m_source.Get(true) : nullptr,
                         owner, &frame);
    wchar_t text[gcDesiredEventParams::kTextBufferSize] = {};
    if (const gcDesiredEventParams* fill = m_eventParams.Get())
        fill->Get(&params, &data, text, gcDesiredEventParams::kTextBufferSize);
    return m_onCollide.Apply(params, data);
}
