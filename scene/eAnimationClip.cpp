// Animation clips: reading and checking the stored tracks, the frames around a
// time, sampling node keys and the root motion.
#include "scene/eAnimationClip.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "math/mBasis.h"

cDEFINE_TYPE(eAnimationClip, cObject, 46, "Animation Clip", "AnimationClips", "anc", 4, cType::kExternal);
cDEFINE_TYPE(eAnimationClipGroup, cGroup, 47, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eAnimationClip::Type()));

namespace {

inline void Store(eAnimationClipVec3& v, const short* s) { v = {s[0], s[1], s[2]}; }
inline void Store(eAnimationClipQuat& q, const short* s) { q = {s[0], s[1], s[2], s[3]}; }

// `count` stored records of N shorts each, read through a small buffer so that
// records are filled whole. False, with the block damaged, for a count the block
// cannot hold or storage the pool cannot give.
template <typename T, int N>
bool ReadRecords(cReadBlock& block, int count, cArray<T>& out) {
    out.RemoveAll();
    if (!block.AcceptCount(count, 2 * N)) return false;
    if (count == 0) return true;
    if (!out.SetSize(count, T{})) {
        block.MarkDamaged();
        return false;
    }
    constexpr int kChunk = 128;
    short buffer[kChunk * N];
    for (int done = 0; done < count && !block.IsDamaged();) {
        const int n = count - done < kChunk ? count - done : kChunk;
        block.Read(n * N, buffer);
        for (int i = 0; i < n; ++i) Store(out[done + i], &buffer[i * N]);
        done += n;
    }
    return !block.IsDamaged();
}

// The stored value indices of one node's track at frames k0 and k1.
inline void TrackIndices(const cArray<uint16_t>& table, bool constant, int frame, int value, int k0, int k1, int* i0,
                         int* i1) {
    if (table.GetSize() > 0) {
        if (constant) {
            *i0 = *i1 = table[frame];
        } else {
            *i0 = table[frame + k0];
            *i1 = table[frame + k1];
        }
    } else if (constant) {
        *i0 = *i1 = value;
    } else {
        *i0 = value + k0;
        *i1 = value + k1;
    }
}

// Whether one channel's stored entries cover every track the flags ask for. A
// channel without values is absent and never sampled.
bool ChannelIsWhole(const cArray<unsigned char>& flags, int frameCount, int values, const cArray<uint16_t>& table,
                    unsigned char absent, unsigned char constant) {
    if (values == 0) return true;
    long long need = 0;
    for (int n = 0; n < flags.GetSize(); ++n) {
        if (flags[n] & absent) continue;
        if (flags[n] & constant) {
            need += 1;
        } else {
            if (frameCount <= 0) return false;
            need += frameCount;
        }
    }
    if (table.GetSize() == 0) return values >= need;
    if (table.GetSize() < need) return false;
    for (int i = 0; i < table.GetSize(); ++i)
        if (table[i] >= values) return false;
    return true;
}

}  // namespace

eAnimationClip::~eAnimationClip() {}

void eAnimationClip::Clear() {
    m_nLength = 0;
    m_nFrameDuration = 0;
    m_nFrameCount = 0;
    m_nNodeCount = 0;
    m_bLooping = true;
    m_bKeepPartner = false;
    m_bSpareFlag = false;
    m_fPositionScale = 0.0f;
    m_fScaleScale = 0.0f;
    m_nodeFlags.RemoveAll();
    m_rotations.RemoveAll();
    m_positions.RemoveAll();
    m_scales.RemoveAll();
    m_rotationFrames.RemoveAll();
    m_positionFrames.RemoveAll();
    m_scaleFrames.RemoveAll();
}

bool eAnimationClip::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        Clear();
        return false;
    }
    block.Read(m_nFrameDuration);
    block.Read(m_nLength);
    block.Read(m_nFrameCount);
    block.Read(m_nNodeCount);
    block.Read(m_bLooping);
    block.Read(m_bKeepPartner);
    block.Read(m_bSpareFlag);
    if (version == 3) {
        bool ignored = false;
        block.Read(ignored);
    }
    int rotations = 0, positions = 0, scales = 0;
    block.Read(rotations);
    block.Read(positions);
    block.Read(scales);
    block.Read(m_fPositionScale);
    block.Read(m_fScaleScale);

    m_nodeFlags.RemoveAll();
    if (block.AcceptCount(m_nNodeCount, 1) && m_nNodeCount > 0) {
        if (m_nodeFlags.SetSize(m_nNodeCount, 0))
            block.Read(m_nNodeCount, &m_nodeFlags[0]);
        else
            block.MarkDamaged();
    }
    if (version < 5) {
        // Older files marked dropped nodes and scales with two bits of their own.
        for (int n = 0; n < m_nodeFlags.GetSize(); ++n) {
            if (m_nodeFlags[n] & 0x10) m_nodeFlags[n] |= 0xE0;
            if (m_nodeFlags[n] & 0x08) m_nodeFlags[n] |= 0x80;
        }
    }
    ReadRecords<eAnimationClipQuat, 4>(block, rotations, m_rotations);
    ReadRecords<eAnimationClipVec3, 3>(block, positions, m_positions);
    ReadRecords<eAnimationClipVec3, 3>(block, scales, m_scales);
    block.Read(m_rotationFrames);
    block.Read(m_positionFrames);
    block.Read(m_scaleFrames);
    if (version == 3) block.Skip();

    if (block.IsDamaged() || !TracksAreWhole()) {
        // Sampling walks the arrays by the flags without checks: a clip whose arrays
        // do not match them must not be sampled at all.
        block.Skip();
        Clear();
        return false;
    }
    return true;
}

bool eAnimationClip::TracksAreWhole() const {
    if (m_nFrameDuration == 0 && m_nLength != 0) return false;
    return ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_rotations.GetSize(), m_rotationFrames, kNoRotation,
                          kConstantRotation) &&
           ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_positions.GetSize(), m_positionFrames, kNoPosition,
                          kConstantPosition) &&
           ChannelIsWhole(m_nodeFlags, m_nFrameCount, m_scales.GetSize(), m_scaleFrames, kNoScale, kConstantScale);
}

void eAnimationClip::AssignCopy(const cBase* source) {
    if (const eAnimationClip* clip = dcast<const eAnimationClip*>(source)) *this = *clip;
}

void eAnimationClip::CalcLerpKeys(cTimeValue time, int* k0, int* k1, float* blend) const {
    *k0 = *k1 = 0;
    *blend = 0.0f;
    if (m_nLength == 0 || m_nFrameDuration == 0) return;
    int t = time;
    if (m_bLooping)
        t = static_cast<int>(static_cast<long long>(t) % m_nLength);  // the sign of t is kept
    else if (t > m_nLength)
        t = m_nLength;
    const float f = static_cast<float>(t) / static_cast<float>(m_nFrameDuration);
    const float whole = std::trunc(f);
    // Frames stay among the stored ones: a time before the first frame or past the
    // last holds that frame.
    const int last = m_nFrameCount > 1 ? m_nFrameCount - 1 : 0;
    if (whole < 0.0f) return;
    if (whole > static_cast<float>(last)) {
        *k0 = *k1 = last;
        return;
    }
    *k0 = static_cast<int>(whole);
    *k1 = m_nFrameCount > 1 && t != m_nLength && *k0 < last ? *k0 + 1 : *k0;
    *blend = f - whole;
}

void eAnimationClip::CalcPositionKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                     mVec3* out) const {
    int i0, i1;
    TrackIndices(m_positionFrames, (flags & kConstantPosition) != 0, frame, value, k0, k1, &i0, &i1);
    if (i0 == i1)
        *out = m_positions[i0].Get(m_fPositionScale);
    else
        out->Lerp(m_positions[i0].Get(m_fPositionScale), m_positions[i1].Get(m_fPositionScale), blend);
}

void eAnimationClip::CalcScaleKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                  mVec3* out) const {
    int i0, i1;
    TrackIndices(m_scaleFrames, (flags & kConstantScale) != 0, frame, value, k0, k1, &i0, &i1);
    if (i0 == i1)
        *out = m_scales[i0].Get(m_fScaleScale);
    else
        out->Lerp(m_scales[i0].Get(m_fScaleScale), m_scales[i1].Get(m_fScaleScale), blend);
}

void eAnimationClip::CalcRotationKey(unsigned char flags, int frame, int value, int k0, int k1, float blend,
                                     mQuat* out) const {
    int i0, i1;
    TrackIndices(m_rotationFrames, (flags & kConstantRotation) != 0, frame, value, k0, k1, &i0, &i1);
    if (i0 == i1)
        *out = m_rotations[i0].Get();
    else
        out->Slerp(m_rotations[i0].Get(), m_rotations[i1].Get(), blend);
}

void eAnimationClip::GetKeys(cTimeValue time, cTimeValue previous, float weight, int first, int end,
                             eAnimationClipKey* keys) const {
    int k0, k1;
    float blend;
    CalcLerpKeys(time, &k0, &k1, &blend);
    for (int n = 0; n < end; ++n) keys[n].positionWeight = keys[n].rotationWeight = keys[n].scaleWeight = 0.0f;
    if (end > m_nNodeCount || first < 0 || first >= end) return;
    if (first == 0) {
        GetMeshRootKey(time, previous, weight, keys);
        return;
    }

    int positionFrame = 0, positionValue = 0, rotationFrame = 0, rotationValue = 0, scaleFrame = 0, scaleValue = 0;
    for (int n = 0; n < first; ++n) {
        const unsigned char flags = m_nodeFlags[n];
        AdvancePositionKeys(flags, &positionFrame, &positionValue);
        AdvanceRotationKeys(flags, &rotationFrame, &rotationValue);
        AdvanceScaleKeys(flags, &scaleFrame, &scaleValue);
    }
    if (m_positions.GetSize() > 0) {
        for (int n = first; n < end; ++n) {
            const unsigned char flags = m_nodeFlags[n];
            if (!(flags & kNoPosition)) {
                CalcPositionKey(flags, positionFrame, positionValue, k0, k1, blend, &keys[n].position);
                keys[n].positionWeight = weight;
            }
            AdvancePositionKeys(flags, &positionFrame, &positionValue);
        }
    }
    if (m_rotations.GetSize() > 0) {
        for (int n = first; n < end; ++n) {
            const unsigned char flags = m_nodeFlags[n];
            if (!(flags & kNoRotation)) {
                CalcRotationKey(flags, rotationFrame, rotationValue, k0, k1, blend, &keys[n].rotation);
                keys[n].rotationWeight = weight;
            }
            AdvanceRotationKeys(flags, &rotationFrame, &rotationValue);
        }
    }
    if (m_scales.GetSize() > 0) {
        for (int n = first; n < end; ++n) {
            const unsigned char flags = m_nodeFlags[n];
            if (!(flags & kNoScale)) {
                CalcScaleKey(flags, scaleFrame, scaleValue, k0, k1, blend, &keys[n].scale);
                keys[n].scaleWeight = weight;
            }
            AdvanceScaleKeys(flags, &scaleFrame, &scaleValue);
        }
    }
}

void eAnimationClip::GetMeshRootKey(cTimeValue time, cTimeValue previous, float weight, eAnimationClipKey* key) const {
    // The root needs both a position and a rotation track, stored.
    if (m_nNodeCount < 1 || m_positions.GetSize() == 0 || m_rotations.GetSize() == 0) return;
    const unsigned char flags = m_nodeFlags[0];
    if (flags & (kNoPosition | kNoRotation)) return;
    if (previous < 0) {
        key->position.Set(0.0f, 0.0f, 0.0f);
        key->rotation = mQuat::Identity();
        key->positionWeight = key->rotationWeight = 1.0f;
        key->scaleWeight = 0.0f;
        return;
    }
    int a0, a1, b0, b1;
    float ab, bb;
    CalcLerpKeys(previous, &a0, &a1, &ab);
    CalcLerpKeys(time, &b0, &b1, &bb);
    mVec3 p0, p1;
    mQuat q0, q1;
    CalcPositionKey(flags, 0, 0, a0, a1, ab, &p0);
    CalcRotationKey(flags, 0, 0, a0, a1, ab, &q0);
    CalcPositionKey(flags, 0, 0, b0, b1, bb, &p1);
    CalcRotationKey(flags, 0, 0, b0, b1, bb, &q1);
    mQuat q0Inverse = q0;
    q0Inverse.Inverse();

    mVec3 d;
    mQuat rotation;
    if (b0 < a0) {
        // Wrapped: from the earlier time to the clip's end, then from its start.
        const int last = m_nFrameCount > 1 ? m_nFrameCount - 1 : 0;
        mVec3 ps, pe;
        mQuat qs, qe;
        CalcPositionKey(flags, 0, 0, 0, 0, 0.0f, &ps);
        CalcRotationKey(flags, 0, 0, 0, 0, 0.0f, &qs);
        CalcPositionKey(flags, 0, 0, last, last, 0.0f, &pe);
        CalcRotationKey(flags, 0, 0, last, last, 0.0f, &qe);
        d = (p1 - ps) + (pe - p0);
        mQuat qsInverse = qs;
        qsInverse.Inverse();
        mQuat tail, head;
        tail.Mult(qe, q0Inverse);
        head.Mult(q1, qsInverse);
        rotation.Mult(tail, head);
    } else {
        d = p1 - p0;
        rotation.Mult(q1, q0Inverse);
    }
    mBasis frame;
    frame.SetQuat(q0);
    key->position.XformInv(d, frame);
    key->rotation = rotation;
    key->positionWeight = key->rotationWeight = weight;
    key->scaleWeight = 0.0f;
}

eAnimationClipGroup::~eAnimationClipGroup() {}
