// Geom curves: the template's stored versions, the control points with their timed
// noise, the ray-cast end point, culling and the tapered band.
#include "effects/eGeomCurve.h"

#include "collision/eRayCast.h"
#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "effects/eRibbon.h"
#include "math/mBox.h"
#include "math/mMath.h"
#include "math/mSpline.h"
#include "platform/eVertChunk.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"

// Builds a textured strip between two frames in two stages. Update works in m_update: it places
// four control points, moves the noise, sets the bound and casts the optional rays.
// CopyUpdateToDrawState then copies what drawing needs into the m_draw members, which Cull and
// BuildSamples read. Cull submits the geom with its material, and Draw lays a pair of vertices at
// each sample. The template's settings are read directly in both stages, so each user of
// GetCurveTemplate copes with a null result. An end frame must have been set before an Update for
// the curve to start showing.
cDEFINE_TYPE(eGeomCurveTemplate, eDynamicGeomTemplate, 467, "Geom Curve Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGeomCurve, eDynamicGeom, 468, "Geom Curve", nullptr, nullptr, 16, 0);

namespace {

constexpr int kPointStride = sizeof(mVec3);

// Point (segment, t) of the curve through the four points.
mVec3 CurvePoint(const mVec3 points[4], int segment, float t) {
    mVec3 out;
    mBSpline::Interpolate(segment, t, points, 4, kPointStride, &out);
    return out;
}

// One random value is drawn per axis. Separate statements fix the order of the draws, which C++
// leaves open for function arguments.
mVec3 RandomOffset(float amplitude) {
    const float x = amplitude * mIRandTol();
    const float y = amplitude * mIRandTol();
    const float z = amplitude * mIRandTol();
    return mVec3(x, y, z);
}

}  // namespace

// --- Template ------------------------------------------------------------------------------------

eGeomCurveTemplate::eGeomCurveTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eGeomCurveTemplate::~eGeomCurveTemplate() {}

bool eGeomCurveTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    // The base class's data is nested in this block, so it must be read before the fields below.
    // On failure the rest of the block is skipped, which leaves the file after it.
    if (version < 1 || version > 5 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Fields have no tags: the order of these reads is the stored layout, and a newer field may
    // only follow behind its version test.
    hMaterial.Read(block);
    block.Read(nSegments);
    block.Read(fWidth);
    block.Read(bTileByLength);
    block.Read(fStartTangent);
    block.Read(fEndTangent);
    block.Read(fJitter);
    block.Read(fNoise);
    block.Read(noisePeriod);
    // Version 1 stored no texture length. A tiled curve then takes its segment count, so 10
    // segments give a length of 10; an untiled one keeps the default.
    if (version >= 2)
        block.Read(fTextureLength);
    else if (bTileByLength)
        fTextureLength = static_cast<float>(nSegments);
    if (version >= 3) {
        block.Read(bTaper);
        block.Read(fTaperPercent);
        block.Read(nTaperEnd);
    }
    if (version >= 4) block.Read(nShape);
    if (version >= 5) {
        block.Read(fHeadFade);
        block.Read(fTailFade);
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

// A source of another type, or the object itself, leaves this template unchanged. A field added to
// the template must be added here too.
void eGeomCurveTemplate::AssignCopy(const cBase* source) {
    const eGeomCurveTemplate* s = dcast<const eGeomCurveTemplate*>(source);
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    hMaterial = s->hMaterial;
    nShape = s->nShape;
    nSegments = s->nSegments;
    fWidth = s->fWidth;
    bTileByLength = s->bTileByLength;
    fTextureLength = s->fTextureLength;
    fStartTangent = s->fStartTangent;
    fEndTangent = s->fEndTangent;
    fJitter = s->fJitter;
    fNoise = s->fNoise;
    fHeadFade = s->fHeadFade;
    fTailFade = s->fTailFade;
    noisePeriod = s->noisePeriod;
    bTaper = s->bTaper;
    fTaperPercent = s->fTaperPercent;
    nTaperEnd = s->nTaperEnd;
}

void eGeomCurveTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hMaterial, mask, this, callback, user, options);
}

const cType* eGeomCurveTemplate::GetInstanceType() const { return eGeomCurve::Type(); }

// --- Curve ---------------------------------------------------------------------------------------

eGeomCurve::eGeomCurve(cBase* owner) : eDynamicGeom(owner) {}

eGeomCurve::~eGeomCurve() {}

bool eGeomCurve::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// Both the update and the draw state are copied, so the copy can be drawn before its own first
// update. The geom pointers inside m_update are shared, not owned.
void eGeomCurve::AssignCopy(const cBase* source) {
    const eGeomCurve* s = dcast<const eGeomCurve*>(source);
    if (!s || s == this) return;
    eDynamicGeom::operator=(*s);
    m_update = s->m_update;
    for (int i = 0; i < 4; ++i) m_drawControlPoints[i] = s->m_drawControlPoints[i];
    m_drawNoiseOffsetA = s->m_drawNoiseOffsetA;
    m_drawNoiseOffsetB = s->m_drawNoiseOffsetB;
    m_drawHitFrame = s->m_drawHitFrame;
    m_bDrawVisible = s->m_bDrawVisible;
    m_bDrawRayCast = s->m_bDrawRayCast;
    m_bDrawHit = s->m_bDrawHit;
}

const eGeomCurveTemplate* eGeomCurve::GetCurveTemplate() const {
    return dcast<const eGeomCurveTemplate*>(GetTemplate());
}

// The clamp keeps 5 x segments + 1 samples within the buffer that Draw puts on the stack: at the
// limit of 409 that is 2046 of 2048. The lower limit of 1 guarantees at least six samples.
int eGeomCurve::GetSegments() const {
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    return mClamp(tmpl ? tmpl->nSegments : 1, 1, kMaxSegments);
}

void eGeomCurve::Reset(cMemPool* pool, bool dirty) {
    eGeom::Reset(pool, dirty);
    if (dirty) DirtyUpdateFlag(kUpdateAll);
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    if (!tmpl) return;
    // The material's cull flags are taken here and not in Update, so a material changed on the
    // template reaches them at the next Reset.
    const eMaterial* material = tmpl->hMaterial.Get();
    SetCullFlags(material ? material->GetCullFlags() : 0u);
}

void eGeomCurve::SetEndOCS(const mOCS& end) {
    m_update.endFrame = end;
    m_update.endSet = true;
}

// Takes effect at the next FindEndPoint. The ignored geoms are kept as plain pointers and used in
// every later ray cast, so they must outlive their place in the list.
void eGeomCurve::SetRayCast(bool enabled, int steps, int ignoreCount, const eDynamicGeom** ignoreGeoms,
                            unsigned int mask) {
    m_update.rayCast = enabled;
    m_update.raySteps = steps;
    m_update.rayMask = mask;
    // Callers pass at most ten; more would run past the list.
    m_update.ignoreCount = mClamp(ignoreCount, 0, kMaxIgnoreGeoms);
    if (ignoreGeoms)
        for (int i = 0; i < m_update.ignoreCount; ++i) m_update.ignoreGeoms[i] = ignoreGeoms[i];
}

// Noise moves the two middle points alone, so the ends stay fixed to their frames.
void eGeomCurve::GetCurvePoints(const mVec3 control[4], const mVec3& noiseA, const mVec3& noiseB,
                                mVec3 out[4]) const {
    out[0] = control[0];
    out[1] = control[1] + noiseA;
    out[2] = control[2] + noiseB;
    out[3] = control[3];
}

void eGeomCurve::Update(cTimeValue elapsed, cTimeValue dt) {
    eDynamicGeom::Update(elapsed, dt);
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    const float startTangent = tmpl ? tmpl->fStartTangent : 1.0f;
    const float endTangent = tmpl ? tmpl->fEndTangent : 1.0f;
    eGeomCurveUpdateData& u = m_update;

    const mOCS& f = GetLocalToWorld();
    const mOCS& g = u.endFrame;
    // The middle points lie along each frame's Y axis, so the tangent settings decide how far the
    // curve leaves along it. A start at the origin with Y up and a tangent of 2 puts point 1 at
    // (0, 2, 0).
    u.controlPoints[0] = f.position;
    u.controlPoints[1].AddScaled(f.position, f.basis.Y, startTangent);
    u.controlPoints[2].AddScaled(g.position, g.basis.Y, endTangent);
    u.controlPoints[3] = g.position;

    u.noiseTimer += elapsed;
    // A period of zero or less never picks a target, which also keeps the division below from a
    // zero period.
    if (tmpl && static_cast<int>(tmpl->noisePeriod) > 0 && static_cast<int>(u.noiseTimer) > static_cast<int>(tmpl->noisePeriod)) {
        const mVec3 targetA = RandomOffset(tmpl->fNoise);
        const mVec3 targetB = RandomOffset(tmpl->fNoise);
        // The velocity is a step per update, not per second. With a period of 1 s and updates of
        // 0.1 s the rate is 0.1, so about ten updates carry the offset to its new target. The step
        // stays the same until the next target, even if the frame time changes.
        const float rate = elapsed.GetSeconds() / tmpl->noisePeriod.GetSeconds();
        u.noiseVelocityA.Scale(targetA - u.noiseOffsetA, rate);
        u.noiseVelocityB.Scale(targetB - u.noiseOffsetB, rate);
        u.noiseTimer = 0;
    }
    u.noiseOffsetA.Add(u.noiseVelocityA);
    u.noiseOffsetB.Add(u.noiseVelocityB);

    mBox box;
    box.SetEmpty();
    for (const mVec3& p : u.controlPoints) box.Extend(p);
    const float width = tmpl ? tmpl->fWidth : 0.0f;
    box.Grow(mVec3(width));

    // Must follow the control points and the noise, since the rays run along this update's curve.
    FindEndPoint();

    if (box.IsEmpty()) {
        SetVisVolume(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
    } else {
        mVec3 centre;
        box.GetCenter(&centre);
        // The box is in world space while the bound is set in the geom's own space, so the centre
        // is taken back through the inverse transform.
        centre.XformInv(centre, GetLocalToWorld());
        SetVisVolume(centre, box.GetRadius());
    }
    if (u.endSet) u.visible = true;
    // The flag requests the copy to the draw state, and the list entry brings the next update,
    // which the noise and a moving end frame need.
    DirtyUpdateFlag(kUpdateCurve);
    AddToNeedsUpdateList();
}

void eGeomCurve::FindEndPoint() {
    eGeomCurveUpdateData& u = m_update;
    // Just the flag is cleared. The hit frame, geom and surface keep their last values, so they
    // mean something only while hit is true.
    u.hit = false;
    if (!u.rayCast) {
        // Without ray casting the end is recorded as one past the last segment, which stands for
        // the whole length.
        u.hitSegment = kNumSplineSegments;
        u.hitPosition = 1.0f;
        return;
    }
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    // One ray; on a hit, its record and the fraction of the ray's length it lies at.
    eRayHit hit;
    auto cast = [&](const mVec3& from, const mVec3& to, float* fraction) {
        eRayCast ray(from, to, u.rayMask, 0, false);
        for (int i = 0; i < u.ignoreCount; ++i) ray.AddIgnoreGeom(u.ignoreGeoms[i]);
        if (!ray.Intersect()) return false;
        hit = ray.GetHit();
        *fraction = hit.distance / ray.GetRay().length;
        return true;
    };

    bool found = false;
    float fraction = 0.0f;
    // A straight band needs one ray from start to end. The noise is left out because it moves only
    // the middle points, and the position is a fraction of the whole line.
    if (tmpl && tmpl->nShape == eGeomCurveTemplate::kStraight) {
        if (cast(u.controlPoints[0], u.controlPoints[3], &fraction)) {
            found = true;
            u.hitSegment = 0;
            u.hitPosition = fraction;
        }
    } else {
        mVec3 points[4];
        GetCurvePoints(u.controlPoints, u.noiseOffsetA, u.noiseOffsetB, points);
        // The curve is tested as a chain of straight chords, so more steps follow it closer at the
        // price of up to 5 x steps rays. A step count below 1 casts none.
        const int steps = u.raySteps;
        mVec3 previous = points[0];
        for (int i = 0; i < kNumSplineSegments && !found; ++i) {
            for (int k = 1; k <= steps; ++k) {
                const mVec3 next = CurvePoint(points, i, static_cast<float>(k) / static_cast<float>(steps));
                if (cast(previous, next, &fraction)) {
                    found = true;
                    u.hitSegment = i;
                    // The chord's start plus the part of the chord covered. With 4 steps, a hit
                    // halfway along the third chord gives 2/4 + 0.5/4 = 0.625 of the segment.
                    u.hitPosition = static_cast<float>(k - 1) / static_cast<float>(steps) +
                                    fraction / static_cast<float>(steps);
                    break;
                }
                previous = next;
            }
        }
    }
    if (!found) return;
    u.hit = true;
    // BuildSamples reads this frame's Y axis to bend the band's end towards the surface.
    u.hitFrame.basis.SetDir(hit.normal);
    u.hitFrame.position = hit.position;
    u.hitGeom = hit.geom;
    u.hitSurface = hit.surface;
}

void eGeomCurve::CopyUpdateToDrawState() {
    eDynamicGeom::CopyUpdateToDrawState();
    for (int i = 0; i < 4; ++i) m_drawControlPoints[i] = m_update.controlPoints[i];
    m_drawNoiseOffsetA = m_update.noiseOffsetA;
    m_drawNoiseOffsetB = m_update.noiseOffsetB;
    m_drawHitFrame = m_update.hitFrame;
    m_bDrawVisible = m_update.visible;
    m_bDrawRayCast = m_update.rayCast;
    m_bDrawHit = m_update.hit;
}

void eGeomCurve::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&, const mFrustum&,
                      unsigned int, unsigned int) const {
    // A geom can be reached more than once in a cull. The id remembered here lets it be submitted
    // once; the cast is needed because Cull is const.
    unsigned int& lastCullId = const_cast<eGeomCurve*>(this)->m_drawState.lastCullId;
    if (lastCullId == cullId) return;
    lastCullId = cullId;
    if (GetDrawOpacity() == 0.0f || !m_bDrawVisible) return;
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    const eMaterial* material = tmpl ? tmpl->hMaterial.Get() : nullptr;
    if (!material) return;
    dc.AddInfo(material, 0, 0, material->GetCullFlags(), 0x4000, this, 0, nullptr,
               camera.GetDistanceTo(m_drawState.localToWorld.position), GetDrawOpacity(), 127);
}

int eGeomCurve::BuildSamples(mVec3* samples) const {
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    if (!tmpl) return 0;
    mVec3 d[4];
    d[0] = m_drawControlPoints[0];
    d[1] = m_drawControlPoints[1] + m_drawNoiseOffsetA;
    if (m_bDrawRayCast && m_bDrawHit) {
        // The band ends on the surface, arriving along its normal.
        d[3] = m_drawHitFrame.position;
        d[2].AddScaled(m_drawHitFrame.position, m_drawHitFrame.basis.Y, tmpl->fEndTangent);
        d[2].Add(m_drawNoiseOffsetB);
    } else {
        d[2] = m_drawControlPoints[2] + m_drawNoiseOffsetB;
        d[3] = m_drawControlPoints[3];
    }
    // The curve and the straight line give the same count, 5 x s + 1. With s = 10 that is 51
    // samples, and on a straight line i = 2, k = 5 lands at 25/50, the middle.
    const int s = GetSegments();
    const bool straight = tmpl->nShape == eGeomCurveTemplate::kStraight;
    int n = 0;
    samples[n++] = d[0];
    for (int i = 0; i < kNumSplineSegments; ++i) {
        for (int k = 1; k <= s; ++k) {
            mVec3 p;
            if (straight)
                p.Lerp(d[0], d[3], static_cast<float>(i * s + k) / static_cast<float>(kNumSplineSegments * s));
            else
                p = CurvePoint(d, i, static_cast<float>(k) / static_cast<float>(s));
            // Jitter is drawn anew for every sample on every call, so the band flickers from draw
            // to draw. The first sample is added before the loop and stays on the start.
            if (tmpl->fJitter != 0.0f) p.Add(RandomOffset(tmpl->fJitter));
            samples[n++] = p;
        }
    }
    return n;
}

void eGeomCurve::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                      const eDrawContext::eState& state) const {
    const eGeomCurveTemplate* tmpl = GetCurveTemplate();
    if (!tmpl) return;
    mVec3 samples[kMaxSamples];
    const int n = BuildSamples(samples);

    float length = 0.0f;
    for (int j = 1; j < n; ++j) length += samples[j].Distance(samples[j - 1]);
    // A curve of no length, or a tiled texture of no length, gets no texture run.
    float rate = 0.0f;
    // Tiling repeats the texture by distance: a texture length of 2 on a curve of 10 ends at u =
    // 5. Otherwise the texture length is the number of repeats over the whole curve, whatever its
    // size.
    if (tmpl->bTileByLength) {
        if (tmpl->fTextureLength != 0.0f) rate = 1.0f / tmpl->fTextureLength;
    } else if (length > 0.0f) {
        rate = tmpl->fTextureLength / length;
    }
    const float inverseLength = length > 0.0f ? 1.0f / length : 0.0f;

    float startHalf = 0.5f * tmpl->fWidth, endHalf = 0.5f * tmpl->fWidth;
    // Narrows one end only. A width of 0.25 with a taper of 40 percent at the end runs from a half
    // width of 0.125 down to 0.05.
    if (tmpl->bTaper) (tmpl->nTaperEnd == 0 ? startHalf : endHalf) *= tmpl->fTaperPercent / 100.0f;
    const eFadeRamp head = eFadeRamp::Head(tmpl->fHeadFade), tail = eFadeRamp::Tail(tmpl->fTailFade);

    eVertChunk chunk;
    // The count is of triangles: n pairs make 2n vertices, and a strip of those has 2n - 2
    // triangles.
    if (!chunk.Begin(eVertChunk::kTriangleStrip, 2 * n - 2, 0, 7, 0)) return;
    const mVec3& eye = camera.GetPosition();
    auto pair = [&](const mVec3& at, const mVec3& side, float half, float u, float t) {
        // The colour is white with the alpha in its lowest byte, so tint comes from the material
        // and fading from the vertices.
        const unsigned int colour = 0xFFFFFF00u | eRibbonAlpha(info.opacity, head, tail, t);
        mVec3 a, b;
        a.AddScaled(at, side, -half);
        b.AddScaled(at, side, half);
        chunk.AddPosition(a);
        chunk.AddColor(colour);
        chunk.AddTexCoord(mVec2(u, 0.0f));
        chunk.AddPosition(b);
        chunk.AddColor(colour);
        chunk.AddTexCoord(mVec2(u, 1.0f));
    };
    // The first sample has no predecessor, so it takes its direction from the chord ahead; later
    // ones use the chord behind them.
    pair(samples[0], eRibbonSide(samples[0], samples[1] - samples[0], eye), startHalf, 0.0f, 0.0f);
    float u = 0.0f, fraction = 0.0f;
    for (int j = 1; j < n; ++j) {
        const mVec3 along = samples[j] - samples[j - 1];
        const float d = along.Length();
        u += d * rate;
        fraction += d * inverseLength;
        // The width follows the distance covered, not the sample index, so unevenly spaced samples
        // still taper evenly.
        const float half = startHalf + fraction * (endHalf - startHalf);
        pair(samples[j], eRibbonSide(samples[j], along, eye), half, u, static_cast<float>(j) / static_cast<float>(n - 2));
    }
    chunk.End();
    // The state is set after the chunk is filled, so the early return above leaves the draw
    // context untouched.
    eSetRibbonDrawState(dc, info, state, GetDrawMaterialVariables());
    chunk.Draw(dc);
}
