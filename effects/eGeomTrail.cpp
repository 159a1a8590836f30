// Geom trails: the template's stored form, recording the emitter's path, culling
// and the ribbon strip.
#include "effects/eGeomTrail.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "effects/eRibbon.h"
#include "math/mBox.h"
#include "math/mSpline.h"
#include "platform/eDisplayList.h"
#include "platform/eVertChunk.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"

// Records where an emitter has been and draws that path as a ribbon. Reset sizes two particle
// arrays from the template; each Update with time elapsed offers the current frame to AddParticle,
// which keeps the newest particle at index 0 and refreshes the bound. CopyUpdateToDrawState copies
// the live particles and the time for drawing. Cull submits the geom, and Draw interpolates
// between particles to fill one strip. Changing the template's segment count needs a Reset, since
// AddParticle records nothing while the array size disagrees with it.
cDEFINE_TYPE(eGeomTrailTemplate, eDynamicGeomTemplate, 53, "Geom Trail Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGeomTrail, eDynamicGeom, 52, "Geom Trail", nullptr, nullptr, 16, 0);

namespace {

// Two positions closer than this on every axis are the same.
constexpr float kRestTolerance = 0.00001f;
constexpr int kParticleStride = sizeof(eGeomTrailParticle);
static_assert(sizeof(eGeomTrailParticle) == 2 * sizeof(mVec3), "the straight path steps two points a particle");

// A trail draws one strip of 2 x ((segments + 1) x subdivisions + 1) vertices: sizes
// from data whose strip could never be drawn (or that are below 1) keep nothing.
bool CanDraw(const eGeomTrailTemplate* t) {
    // The sum is done in long long so that huge counts from data can't overflow before the
    // comparison. 30 segments with 4 subdivisions give 2 x (31 x 4 + 1) = 250 vertices.
    if (t->nSegments < 1 || t->nSubdivisions < 1) return false;
    const long long vertices = 2 * ((static_cast<long long>(t->nSegments) + 1) * t->nSubdivisions + 1);
    return vertices <= eDisplayList::kMaxVertices;
}

}  // namespace

// --- Template ------------------------------------------------------------------------------------

eGeomTrailTemplate::eGeomTrailTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eGeomTrailTemplate::~eGeomTrailTemplate() {}

bool eGeomTrailTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    hMaterial.Read(block);
    block.Read(nRibbonMode);
    block.Read(nSegments);
    block.Read(nSubdivisions);
    block.Read(fWidth);
    block.Read(fTailFade);
    // Before version 3 a single repeat flag stood where three fields are now. It maps to texture
    // mode 0 or 1, and the other two get fixed values.
    if (version >= 3) {
        block.Read(fHeadFade);
        block.Read(nTextureMode);
        block.Read(nInterpolation);
    } else {
        fHeadFade = 0.1f;
        nInterpolation = kBSpline;
        bool repeat = true;
        block.Read(repeat);
        nTextureMode = repeat ? 0 : 1;
    }
    // Version 1 stored no fade-in time. It is derived as the time to record all segments at 30
    // updates a second: 30 segments give 1 second.
    if (version >= 2)
        block.Read(fadeInTime);
    else
        fadeInTime = cTimeValue::FromSeconds(static_cast<float>(nSegments) / 30.0f);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void eGeomTrailTemplate::AssignCopy(const cBase* source) {
    const eGeomTrailTemplate* s = dcast<const eGeomTrailTemplate*>(source);
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    hMaterial = s->hMaterial;
    nRibbonMode = s->nRibbonMode;
    nSegments = s->nSegments;
    nSubdivisions = s->nSubdivisions;
    fWidth = s->fWidth;
    fHeadFade = s->fHeadFade;
    fTailFade = s->fTailFade;
    nInterpolation = s->nInterpolation;
    nTextureMode = s->nTextureMode;
    fadeInTime = s->fadeInTime;
}

void eGeomTrailTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hMaterial, mask, this, callback, user, options);
}

const cType* eGeomTrailTemplate::GetInstanceType() const { return eGeomTrail::Type(); }

// --- Trail ---------------------------------------------------------------------------------------

eGeomTrail::eGeomTrail(cBase* owner) : eDynamicGeom(owner) {}

eGeomTrail::~eGeomTrail() {
    m_particles.RemoveAll();
    m_drawParticles.RemoveAll();
}

bool eGeomTrail::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// The counts and the arrays are copied together because each count is an index limit into its
// array.
void eGeomTrail::AssignCopy(const cBase* source) {
    const eGeomTrail* s = dcast<const eGeomTrail*>(source);
    if (!s || s == this) return;
    eDynamicGeom::operator=(*s);
    m_nCount = s->m_nCount;
    m_nAdditions = s->m_nAdditions;
    m_particles = s->m_particles;
    m_time = s->m_time;
    m_nDrawCount = s->m_nDrawCount;
    m_drawTime = s->m_drawTime;
    m_drawParticles = s->m_drawParticles;
}

const eGeomTrailTemplate* eGeomTrail::GetTrailTemplate() const {
    return dcast<const eGeomTrailTemplate*>(GetTemplate());
}

void eGeomTrail::Reset(cMemPool* pool, bool dirty) {
    eGeom::Reset(pool, dirty);
    if (dirty) DirtyUpdateFlag(kUpdateAll);
    // Cleared before the template is checked, so a trail without a usable template also ends up
    // with nothing to draw.
    m_time = 0;
    m_drawTime = 0;
    m_nAdditions = 0;
    m_nDrawCount = 0;
    m_nCount = 0;
    const eGeomTrailTemplate* tmpl = GetTrailTemplate();
    if (!tmpl || !CanDraw(tmpl)) {
        // A trail of no segments keeps nothing (a negative count from data too).
        m_particles.RemoveAll();
        m_drawParticles.RemoveAll();
        if (tmpl) SetCullFlags(0);
        return;
    }
    // Both arrays get one entry more than nSegments, because AddParticle shifts the oldest
    // particle into index nSegments.
    const eGeomTrailParticle blank{};
    // A pool that cannot hold them leaves the trail empty rather than short.
    if (!m_particles.SetSize(tmpl->nSegments + 1, blank) || !m_drawParticles.SetSize(tmpl->nSegments + 1, blank)) {
        m_particles.RemoveAll();
        m_drawParticles.RemoveAll();
    }
    const eMaterial* material = tmpl->hMaterial.Get();
    SetCullFlags(material ? material->GetCullFlags() : 0u);
}

void eGeomTrail::Update(cTimeValue elapsed, cTimeValue dt) {
    // Taken before the base update runs, so the test below sees what was pending on entry.
    const unsigned int pending = GetUpdateFlags();
    eDynamicGeom::Update(elapsed, dt);
    // With no time elapsed, as in a pause, no particle is added and the trail keeps its shape. A
    // copy still pending is asked for again so that it isn't lost.
    if (static_cast<int>(elapsed) != 0) {
        m_time += elapsed;
        AddParticle();
        DirtyUpdateFlag(kUpdateTrail);
        AddToNeedsUpdateList();
    } else if (pending & kUpdateTrail) {
        DirtyUpdateFlag(kUpdateTrail);
    }
}

void eGeomTrail::AddParticle() {
    const eGeomTrailTemplate* tmpl = GetTrailTemplate();
    // Counts every call, even one that records nothing, so it measures how long the trail has run
    // and not how many particles it holds.
    ++m_nAdditions;
    // Nothing to record into, or nothing that could be drawn from it.
    if (!tmpl || !CanDraw(tmpl) || m_particles.GetSize() != tmpl->nSegments + 1) return;
    const int segments = tmpl->nSegments;
    const bool edges = tmpl->nRibbonMode == eGeomTrailTemplate::kEdges;

    const mOCS& frame = GetLocalToWorld();
    eGeomTrailParticle fresh;
    // In edge mode the ribbon's width is fixed now, along the frame's Z axis: a width of 0.5 puts
    // the edges 0.25 to either side. Otherwise both points hold the centre, and Draw spreads them
    // towards the camera.
    if (edges) {
        fresh.edgeA.AddScaled(frame.position, frame.basis.Z, 0.5f * tmpl->fWidth);
        fresh.edgeB.AddScaled(frame.position, frame.basis.Z, -0.5f * tmpl->fWidth);
    } else {
        fresh.edgeA = frame.position;
        fresh.edgeB = frame.position;
    }

    // The first particle fills the whole array, so no slot holds a blank position. When a resting
    // emitter has worn the count down to 0, the next call starts again here.
    if (m_nCount == 0) {
        for (int i = 0; i <= segments; ++i) m_particles[i] = fresh;
        m_nCount = 1;
    } else if (fresh.edgeA.ApproxEqual(m_particles[0].edgeA, kRestTolerance) &&
               fresh.edgeB.ApproxEqual(m_particles[0].edgeB, kRestTolerance)) {
        // A resting emitter: the old end catches up once the trail has had its time.
        if (m_nAdditions >= segments) --m_nCount;
    } else {
        // Runs from the old end to the new so that no particle is overwritten before it has moved.
        // The count stops at nSegments, one below the array size.
        for (int i = segments - 1; i >= 0; --i) m_particles[i + 1] = m_particles[i];
        m_particles[0] = fresh;
        if (m_nCount < segments) ++m_nCount;
    }

    mBox box;
    box.SetEmpty();
    // Only live particles count towards the bound; slots past m_nCount hold old positions. With a
    // count of 0 the box stays empty and the radius becomes -1.
    for (int i = 0; i < m_nCount; ++i) {
        box.Extend(m_particles[i].edgeA);
        box.Extend(m_particles[i].edgeB);
    }
    if (box.IsEmpty()) {
        SetVisVolume(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
    } else {
        // The particles hold just the centre line here, so the box needs room for the width that
        // Draw adds. In edge mode the edges are already in it.
        if (!edges) box.Grow(mVec3(tmpl->fWidth));
        mVec3 centre;
        box.GetCenter(&centre);
        centre.XformInv(centre, GetLocalToWorld());
        SetVisVolume(centre, box.GetRadius());
    }
    if (GetGeomFlags() & kDirty) UpdateLocalToWorld();
}

void eGeomTrail::CopyUpdateToDrawState() {
    eDynamicGeom::CopyUpdateToDrawState();
    m_nDrawCount = m_nCount;
    m_drawTime = m_time;
    // Slots past the count keep older data. The second limit covers arrays that Reset left empty.
    for (int i = 0; i < m_nCount && i < m_drawParticles.GetSize(); ++i) m_drawParticles[i] = m_particles[i];
}

void eGeomTrail::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&, const mFrustum&,
                      unsigned int, unsigned int) const {
    // Keeps the trail from being submitted twice under one cull id. The id lives in the draw
    // state, hence the cast in a const method.
    unsigned int& lastCullId = const_cast<eGeomTrail*>(this)->m_drawState.lastCullId;
    if (lastCullId == cullId) return;
    lastCullId = cullId;
    const eGeomTrailTemplate* tmpl = GetTrailTemplate();
    if (!tmpl) return;
    const eMaterial* material = tmpl->hMaterial.Get();
    if (!material || GetDrawOpacity() == 0.0f) return;
    dc.AddInfo(material, 0, 0, material->GetCullFlags(), 0x4000, this, 0, nullptr,
               camera.GetDistanceTo(m_drawState.localToWorld.position), GetDrawOpacity(), 64);
}

// Adds one cross-section, two vertices that share t, u and alpha, with v at 0 on one edge and 1 on
// the other.
void eGeomTrail::DrawVertex(eVertChunk& chunk, float alpha, float t, float u, const float headRamp[2],
                            const float tailRamp[2], const eGeomTrailParticle& pair) {
    const eFadeRamp head{headRamp[0], headRamp[1]}, tail{tailRamp[0], tailRamp[1]};
    const unsigned int colour = 0xFFFFFF00u | eRibbonAlpha(alpha, head, tail, t);
    chunk.AddPosition(pair.edgeA);
    chunk.AddColor(colour);
    chunk.AddTexCoord(mVec2(u, 0.0f));
    chunk.AddPosition(pair.edgeB);
    chunk.AddColor(colour);
    chunk.AddTexCoord(mVec2(u, 1.0f));
}

void eGeomTrail::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                      const eDrawContext::eState& state) const {
    const eGeomTrailTemplate* tmpl = GetTrailTemplate();
    const int n = m_nDrawCount;
    // A ribbon needs two particles. The template is checked again because it may have changed
    // since Reset, and the count must fit the array.
    if (!tmpl || !CanDraw(tmpl) || n < 2 || n > m_drawParticles.GetSize()) return;
    const int sub = tmpl->nSubdivisions;
    const int segments = tmpl->nSegments;

    // Mode 0 repeats the texture once per particle step. Mode 1 ties the step to the full segment
    // count and starts further in while the trail is short: 15 of 29 segments start at u = 1 -
    // 15/30 = 0.5. Mode 2 uses the current count, so the texture stretches with the trail.
    float u = 0.0f, du = 1.0f / static_cast<float>(sub);
    if (tmpl->nTextureMode == 1) {
        u = 1.0f - static_cast<float>(n) / static_cast<float>(segments + 1);
        du = 1.0f / static_cast<float>(segments * sub);
    } else if (tmpl->nTextureMode == 2) {
        du = 1.0f / static_cast<float>(n * sub);
    }

    // The whole trail fades in from the last Reset: 0.5 s into a fade of 2 s multiplies the
    // opacity by 0.25. A time of zero skips the division and shows it at once.
    float alpha = info.opacity;
    if (static_cast<int>(tmpl->fadeInTime) != 0)
        alpha *= mClamp(m_drawTime.GetSeconds() / tmpl->fadeInTime.GetSeconds(), 0.0f, 1.0f);
    const eFadeRamp head = eFadeRamp::Head(tmpl->fHeadFade), tail = eFadeRamp::Tail(tmpl->fTailFade);
    const float headRamp[2] = {head.start, head.scale}, tailRamp[2] = {tail.start, tail.scale};

    eVertChunk chunk;
    // The count is of triangles, two for each step after the first pair. With n = 30 and 4
    // subdivisions, 31 x 4 = 124 steps give 248 triangles from 250 vertices.
    if (!chunk.Begin(eVertChunk::kTriangleStrip, 2 * sub * (n + 1), 0, 7, 0)) return;

    const eGeomTrailParticle* p = &m_drawParticles[0];
    const bool edges = tmpl->nRibbonMode == eGeomTrailTemplate::kEdges;
    const bool straight = tmpl->nInterpolation == eGeomTrailTemplate::kStraight;
    // Point (i, s) of one edge's path over the n particles.
    auto along = [&](const mVec3* first, int i, float s) {
        mVec3 out;
        // Indexes count in mVec3, two to a particle, so the same code walks edge A or edge B
        // depending on the first point. The limit at n - 1 makes the last two steps of the
        // straight path repeat the final particle, which keeps its vertex count equal to the
        // spline's.
        if (straight)
            out.Lerp(first[mMin(i, n - 1) * 2], first[mMin(i + 1, n - 1) * 2], s);
        else
            mBSpline::Interpolate(i, s, first, n, kParticleStride, &out);
        return out;
    };
    const mVec3& eye = camera.GetPosition();
    const float halfWidth = 0.5f * tmpl->fWidth;
    // The side vector comes from the direction of travel and the eye, so the ribbon turns its flat
    // side to the camera. sideFrom is separate from c because the first point must look ahead for
    // a direction.
    auto facing = [&](const mVec3& c, const mVec3& previous, const mVec3& sideFrom) {
        const mVec3 side = eRibbonSide(sideFrom, sideFrom - previous, eye);
        eGeomTrailParticle pair;
        pair.edgeA.AddScaled(c, side, -halfWidth);
        pair.edgeB.AddScaled(c, side, halfWidth);
        return pair;
    };

    // Makes t run from 0 at the newest particle to 1 at the oldest: 3 particles with 2
    // subdivisions give 8 steps of 0.125. The fade ramps are read at this t.
    const float dt = 1.0f / static_cast<float>((n + 1) * sub);
    float t = 0.0f;
    mVec3 previous = p[0].edgeA;
    if (edges)
        DrawVertex(chunk, alpha, t, u, headRamp, tailRamp, p[0]);
    else
        DrawVertex(chunk, alpha, t, u, headRamp, tailRamp,
                   facing(p[0].edgeA, p[0].edgeA, along(&p[0].edgeA, 0, 1.0f / static_cast<float>(sub))));
    // The spline has n + 1 segments for n particles, so the loop includes i = n. Each segment
    // starts at j = 1 because its first point was the last of the one before.
    for (int i = 0; i <= n; ++i) {
        for (int j = 1; j <= sub; ++j) {
            const float s = static_cast<float>(j) / static_cast<float>(sub);
            t += dt;
            u += du;
            eGeomTrailParticle pair;
            if (edges) {
                pair.edgeA = along(&p[0].edgeA, i, s);
                pair.edgeB = along(&p[0].edgeB, i, s);
            } else {
                const mVec3 c = along(&p[0].edgeA, i, s);
                pair = facing(c, previous, c);
                // Must follow the call to facing, which needs the point before this one for its
                // direction.
                previous = c;
            }
            DrawVertex(chunk, alpha, t, u, headRamp, tailRamp, pair);
        }
    }
    // The chunk is closed before it is drawn, and the ribbon's state is set between the two so
    // that it applies to this strip.
    chunk.End();
    eSetRibbonDrawState(dc, info, state, GetDrawMaterialVariables());
    chunk.Draw(dc);
}
