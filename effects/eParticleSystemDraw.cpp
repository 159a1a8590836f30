// Particle systems on the draw side: the draw records taken from the live particles,
// the one draw info a system queues, and its quads built into one vertex chunk.
#include "effects/eParticleSystem.h"

#include <climits>
#include <utility>

#include "effects/eParticleSystemTemplate.h"
#include "math/mBasis.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"

namespace {

// Quads span the right and up axes; they face along the facing axis, about which
// rolls and velocity alignment turn them.
struct Billboard {
    mVec3 right, facing, up;
};

enum eOrientationMode : int {
    kCameraFacing = 0,
    kHorizontal = 1,
    kUpright = 2,
    kWorldAxes = 3,
    kVelocityStretch = 4,
    kEmitterAligned = 5,
    kFacingEmitter = 6,
};

Billboard ChooseBillboard(int mode, const eCamera& camera, const mOCS& drawToWorld, const mBasis& geomRotation) {
    const mBasis& view = camera.GetCameraToWorld().basis;
    switch (mode) {
        case kHorizontal:
            return {mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, -1.0f), mVec3(0.0f, 1.0f, 0.0f)};
        case kUpright: {
            const mVec3 up(0.0f, 0.0f, 1.0f);
            mVec3 facing;
            facing.Cross(up, view.X);
            // A rolled camera's right leans out of the ground plane; the facing axis
            // stays unit length so that turns about it remain rotations.
            facing.Normalize();
            return {view.X, facing, up};
        }
        case kWorldAxes:
            return {drawToWorld.basis.X, drawToWorld.basis.Y, drawToWorld.basis.Z};
        case kEmitterAligned:
            return {geomRotation.X, geomRotation.Y, geomRotation.Z};
        case kFacingEmitter: {
            mVec3 dir;
            dir.Sub(drawToWorld.position, camera.GetPosition());
            dir.Normalize();
            mBasis b;
            b.SetDir(dir, view.Z);
            return {b.X, b.Y, b.Z};
        }
        default:
            return {view.X, view.Y, view.Z};
    }
}

// The integer part of a float as an int, saturating where it would not fit.
long long WholePart(float x) {
    if (x != x) return 0;
    if (x <= static_cast<float>(INT_MIN)) return INT_MIN;
    if (x >= static_cast<float>(INT_MAX)) return INT_MAX;
    return static_cast<int>(x);
}

// The vertex colour: alpha scaled by the opacity and rounded half away from zero,
// kept within a byte (opacities come from game code unclamped), the colour
// channels scaled by the tint. The byte times the opacity is exact where going
// through alpha / 255 would round 0.5 down to 0.499...
unsigned int VertexColour(const eColor& c, float opacity, const eColor& tint) {
    const float alpha = static_cast<float>(c.a) * opacity;
    // Written so that a NaN gives 0.
    const int a = alpha > 0.0f ? (alpha < 255.0f ? mRound(alpha) : 255) : 0;
    eColor out(static_cast<unsigned char>(a), static_cast<unsigned char>(c.r * tint.r / 255),
               static_cast<unsigned char>(c.g * tint.g / 255), static_cast<unsigned char>(c.b * tint.b / 255));
    return out.GetABGR();
}

// The top-left texture coordinate of the record's sheet frame.
mVec2 FrameOffset(const eParticleSystemTemplate* tmpl, const eDrawParticle& p) {
    if (!tmpl->GetAnimated()) return mVec2(0.0f, 0.0f);
    const long long columns = mMax(tmpl->nSheetColumns, 1);
    long long first = tmpl->nFirstFrame, last = tmpl->nLastFrame;
    if (last < first) std::swap(first, last);
    // Worked out wide: frame numbers and rates come from data.
    long long frame = p.startFrame + WholePart(p.age * static_cast<float>(tmpl->nFramesPerSecond));
    frame = first + (frame - first) % (last - first + 1);
    return mVec2(static_cast<float>(frame % columns) * tmpl->fFrameWidth,
                 static_cast<float>(frame / columns) * tmpl->fFrameHeight);
}

}  // namespace

void eParticleSystem::CopyUpdateToDrawState() {
    eDynamicGeom::CopyUpdateToDrawState();
    eParticleSystemTemplate* tmpl = const_cast<eParticleSystemTemplate*>(GetParticleTemplate());
    eParticleSystemUpdateInfo* info = &m_info;
    const eParticle* particles = m_pParticles;
    eDrawParticle* records = m_pDrawParticles;
    if (tmpl && tmpl->GetInstanced()) {
        // Every system of the template shows the same records: the first copy of a
        // frame serves them all.
        if (tmpl->nLastCopyFrame == eVideo::s_nCurFrame) return;
        tmpl->nLastCopyFrame = eVideo::s_nCurFrame;
        info = &tmpl->sharedInfo;
        particles = tmpl->pSharedParticles;
        records = tmpl->pSharedDrawParticles;
    }
    if (!particles || !records) return;
    info->nDrawCount = info->nLiveCount;
    for (int i = 0; i < info->nLiveCount; ++i) {
        const eParticle& p = particles[i];
        eDrawParticle& d = records[i];
        d.position = p.position;
        d.velocity = p.velocity;
        d.size = p.size;
        d.aspectRatio = p.aspectRatio;
        d.age = p.age;
        d.roll = p.roll;
        d.color = p.color;
        d.startFrame = p.startFrame;
    }
}

void eParticleSystem::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                           const mFrustum&, unsigned int, unsigned int) const {
    unsigned int& lastCullId = const_cast<eParticleSystem*>(this)->m_drawState.lastCullId;
    if (lastCullId == cullId) return;
    lastCullId = cullId;
    if (GetDrawOpacity() == 0.0f) return;
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    const eMaterial* material = tmpl ? tmpl->hMaterial.Get() : nullptr;
    if (!material || GetUpdateInfo()->nDrawCount == 0) return;
    dc.AddInfo(material, 0, 0, material->GetCullFlags(), 0x4000, this, 0, nullptr,
               camera.GetDistanceTo(m_drawState.localToWorld.position), GetDrawOpacity(), 0x40);
}

void eParticleSystem::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                           const eDrawContext::eState& state) const {
    const eParticleSystemTemplate* tmpl = GetParticleTemplate();
    if (!tmpl) return;
    // Local particles are turned by the geom's rotation as their quads are built, so
    // the transform only moves them; world-space ones are where they are.
    mOCS drawToWorld = mOCS::Identity();
    if (tmpl->GetLocal()) drawToWorld.position = m_drawState.localToWorld.position;
    mVec3 scale;
    m_drawState.GetScale(&scale);
    dc.SetLocalToWorld(drawToWorld, scale);
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    const eColor white(0xFF, 0xFF, 0xFF, 0xFF);
    dc.SetColor(white);
    dc.SetOpacity(info.opacity);
    dc.SetInstanceValue(GetDrawMaterialVariables());
    dc.ApplyConstantState(state);

    const bool shared = tmpl->GetInstanced();
    eVertChunk chunk;
    if (FillVertChunk(&chunk, &camera, info, drawToWorld, tmpl, shared ? tmpl->pSharedDrawParticles : m_pDrawParticles,
                      shared ? &tmpl->sharedInfo : &m_info, white))
        chunk.Draw(dc);
}

bool eParticleSystem::FillVertChunk(eVertChunk* chunk, const eCamera* camera, const eDrawContext::eInfo& info,
                                    const mOCS& drawToWorld, const eParticleSystemTemplate* tmpl,
                                    const eDrawParticle* records, const eParticleSystemUpdateInfo* set,
                                    eColor tint) const {
    if (!records) return false;
    const int mode = tmpl->nOrientationMode;
    const mBasis& rotation = m_drawState.localToWorld.basis;
    const Billboard basis = ChooseBillboard(mode, *camera, drawToWorld, rotation);
    const int count = set->nDrawCount;
    if (count <= 0 || !chunk->Begin(eVertChunk::kQuads, count, 0, 7, 0)) return false;

    const bool local = tmpl->GetLocal();
    const bool align = tmpl->GetAlignToVelocity();
    const float frameWidth = tmpl->fFrameWidth, frameHeight = tmpl->fFrameHeight;
    for (int i = 0; i < count; ++i) {
        const eDrawParticle& p = records[i];
        const float h = 0.5f * p.size;
        mVec3 centre = p.position;
        if (local) centre.Xform(centre, rotation);

        mVec3 up = basis.up, right = basis.right;
        float a, b;  // the right extent runs from a x right to b x right
        if (mode == kVelocityStretch || align || p.roll != 0.0f) {
            mVec3 v = p.velocity;
            if (local && (mode == kVelocityStretch || align)) v.Xform(v, rotation);
            if (mode == kVelocityStretch) {
                v.Scale(tmpl->fStretchFactor);
                if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
                    const float length = v.Length();
                    if (length < tmpl->fMinStretch)
                        v.Scale(tmpl->fMinStretch / length);
                    else if (length > tmpl->fMaxStretch)
                        v.Scale(tmpl->fMaxStretch / length);
                    right = v;
                }
                up.Cross(basis.facing, right);
                up.Normalize();
            } else {
                // Velocity alignment turns the quad's up towards the velocity seen
                // in the billboard's plane; the roll adds to it.
                float angle = p.roll;
                if (align) angle += mATan2(v.Dot(basis.right), v.Dot(basis.up));
                mBasis turn;
                turn.SetAxisAngle(basis.facing, angle);
                up.Xform(basis.up, turn);
                right.Xform(basis.right, turn);
            }
        }
        if (mode == kVelocityStretch) {
            a = mMin(h, 1.0f);
            b = 0.0f;
        } else {
            b = h * p.aspectRatio;
            a = -b;
        }

        const unsigned int colour = VertexColour(p.color, info.opacity, tint);
        const mVec2 f = FrameOffset(tmpl, p);
        mVec3 low, high, corner;
        low.AddScaled(centre, up, -h);
        high.AddScaled(centre, up, h);
        corner.AddScaled(low, right, a);
        chunk->AddPosition(corner);
        chunk->AddColor(colour);
        chunk->AddTexCoord(mVec2(f.x, f.y + frameHeight));
        corner.AddScaled(low, right, b);
        chunk->AddPosition(corner);
        chunk->AddColor(colour);
        chunk->AddTexCoord(mVec2(f.x + frameWidth, f.y + frameHeight));
        corner.AddScaled(high, right, b);
        chunk->AddPosition(corner);
        chunk->AddColor(colour);
        chunk->AddTexCoord(mVec2(f.x + frameWidth, f.y));
        corner.AddScaled(high, right, a);
        chunk->AddPosition(corner);
        chunk->AddColor(colour);
        chunk->AddTexCoord(mVec2(f.x, f.y));
    }
    chunk->End();
    return true;
}
