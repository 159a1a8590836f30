// Animation clips: the stored motion of one skeleton, a position, rotation and scale
// track per node sampled at a fixed frame rate in 16-bit integers, with flags that
// drop or freeze tracks and optional frame tables that share stored values. Node 0
// is the mesh root, played as root motion between two times.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/mQuat.h"
#include "math/mVec.h"

// Three stored integers; Get scales them to model units.
struct eAnimationClipVec3 {
    short x, y, z;

    mVec3 Get(float scale) const {
        return mVec3(static_cast<float>(x) * scale, static_cast<float>(y) * scale, static_cast<float>(z) * scale);
    }
};
static_assert(sizeof(eAnimationClipVec3) == 6);

// A stored rotation: 16384 is 1.0.
struct eAnimationClipQuat {
    short x, y, z, w;

    static constexpr float kUnit = 16384.0f;
    mQuat Get() const {
        constexpr float k = 1.0f / kUnit;  // a power of two: the same as dividing
        return mQuat(static_cast<float>(x) * k, static_cast<float>(y) * k, static_cast<float>(z) * k,
                     static_cast<float>(w) * k);
    }
};
static_assert(sizeof(eAnimationClipQuat) == 8);

// One evaluated node. A channel whose weight is 0 is not set; the constructor sets
// nothing, since key arrays are cleared by whoever fills them.
struct eAnimationClipKey {
    mVec3 position;
    mQuat rotation;
    mVec3 scale;
    float positionWeight;
    float rotationWeight;
    float scaleWeight;

    eAnimationClipKey() {}
};

class eAnimationClip : public cObject {
    cDECLARE_TYPE(eAnimationClip)

    static constexpr unsigned int kVersion = 5;

    // Clip timing: frames of 20 ticks (1/30 s), eases of four frames, and the rates
    // that go with them, 1 / (20 + 80) per tick.
    static constexpr int kTicksPerFrame = 20;
    static const cTimeValue easeInTime;
    static const cTimeValue easeOutTime;
    static float s_fEaseInRate;
    static float s_fEaseOutRate;

    // Track flags, one byte per node.
    enum eNodeFlags : unsigned char {
        kConstantRotation = 0x01,
        kConstantPosition = 0x02,
        kConstantScale = 0x04,
        kNoRotation = 0x20,
        kNoPosition = 0x40,
        kNoScale = 0x80,
    };

    explicit eAnimationClip(cBase* owner) : cObject(owner) {}
    ~eAnimationClip() override;

    // Versions 3 to 5. A block whose tracks hold fewer entries than the flags and
    // frame count ask, whose frame tables name values that are not there, or whose
    // frames have no duration over a non-zero length, fails and leaves the clip
    // empty, as does any other version.
    bool Read(cFile& file, cMemPool* pool) override;
    // Every field and array; a source that is not a clip changes nothing.
    void AssignCopy(const cBase* source) override;

    int GetLength() const { return m_nLength; }
    int GetFrameDuration() const { return m_nFrameDuration; }
    int GetFrameCount() const { return m_nFrameCount; }
    int GetNodeCount() const { return m_nNodeCount; }
    bool IsLooping() const { return m_bLooping; }
    bool GetKeepPartner() const { return m_bKeepPartner; }
    bool GetSpareFlag() const { return m_bSpareFlag; }
    float GetPositionScale() const { return m_fPositionScale; }
    float GetScaleScale() const { return m_fScaleScale; }
    unsigned char GetNodeFlags(int node) const { return m_nodeFlags[node]; }

    // The two frames around a time and the blend between them: a looping clip wraps
    // the time (keeping its sign), another clamps it to the length. Both frames stay
    // within the stored ones: a time before the first frame or past the last holds
    // that frame with blend 0.
    void CalcLerpKeys(cTimeValue time, int* k0, int* k1, float* blend) const;
    // Clears the weights of keys [0, end), then fills nodes [first, end) with the
    // weight: node 0 alone as the root motion from the previous time when first is
    // 0, else every channel of every node in range that has a track of it.
    void GetKeys(cTimeValue time, cTimeValue previous, float weight, int first, int end,
                 eAnimationClipKey* keys) const;
    // Key 0 as the root's movement from the previous time to the time, in the
    // root's earlier frame; a negative previous time gives no movement.
    void GetMeshRootKey(cTimeValue time, cTimeValue previous, float weight, eAnimationClipKey* key) const;

    // One node's track at (k0, k1, blend), from the channel cursors of that node.
    void CalcPositionKey(unsigned char flags, int frame, int value, int k0, int k1, float blend, mVec3* out) const;
    void CalcRotationKey(unsigned char flags, int frame, int value, int k0, int k1, float blend, mQuat* out) const;
    void CalcScaleKey(unsigned char flags, int frame, int value, int k0, int k1, float blend, mVec3* out) const;

    // Step a channel's cursors past one node's track: the frame cursor when the
    // channel has a frame table, else the value cursor, by 1 for a constant track
    // or the frame count; a node without the track moves neither.
    void AdvancePositionKeys(unsigned char flags, int* frame, int* value) const {
        Advance(flags, kNoPosition, kConstantPosition, m_positionFrames.GetSize() > 0, frame, value);
    }
    void AdvanceRotationKeys(unsigned char flags, int* frame, int* value) const {
        Advance(flags, kNoRotation, kConstantRotation, m_rotationFrames.GetSize() > 0, frame, value);
    }
    void AdvanceScaleKeys(unsigned char flags, int* frame, int* value) const {
        Advance(flags, kNoScale, kConstantScale, m_scaleFrames.GetSize() > 0, frame, value);
    }

private:
    void Advance(unsigned char flags, unsigned char absent, unsigned char constant, bool table, int* frame,
                 int* value) const {
        if (flags & absent) return;
        const int step = (flags & constant) ? 1 : m_nFrameCount;
        if (table)
            *frame += step;
        else
            *value += step;
    }
    // The stored counts against what the flags and the frame count ask.
    bool TracksAreWhole() const;
    void Clear();

    int m_nLength = 0;
    int m_nFrameDuration = 0;
    short m_nFrameCount = 0;
    short m_nNodeCount = 0;
    bool m_bLooping = true;
    bool m_bKeepPartner = false;
    bool m_bSpareFlag = false;
    float m_fPositionScale = 0.0f;
    float m_fScaleScale = 0.0f;
    cArray<unsigned char> m_nodeFlags;
    cArray<eAnimationClipQuat> m_rotations;
    cArray<eAnimationClipVec3> m_positions;
    cArray<eAnimationClipVec3> m_scales;
    cArray<uint16_t> m_rotationFrames;
    cArray<uint16_t> m_positionFrames;
    cArray<uint16_t> m_scaleFrames;
};

class eAnimationClipGroup : public cGroupT<eAnimationClip> {
    cDECLARE_TYPE(eAnimationClipGroup)

    explicit eAnimationClipGroup(cBase* owner) : cGroupT<eAnimationClip>(owner) {}
    ~eAnimationClipGroup() override;
    static bool IsManagedTypeExternalStatic() { return eAnimationClip::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eAnimationClip::Type()->CanAutoCreateGroup(); }
};
