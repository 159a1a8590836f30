// The tracks of a sound effect: each has a random start delay and a volume, and
// plays either one sound data object or a nested sound effect.
#pragma once
#include "audio/eSoundEffect.h"
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/mVec.h"

class eSoundData;

class eSoundTrack : public cBase {
    cDECLARE_TYPE(eSoundTrack)

    explicit eSoundTrack(cBase* owner);
    ~eSoundTrack() override;

    // Versions 2 (a delay in ticks) and 3 (a delay range in seconds), then the
    // volume; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // With the flag: a delay range given backwards is put in order.
    void Reset(cMemPool* pool, bool order) override;

    // 1.0 for a streamed sound, 0.0 for one in memory; a nested effect's mean.
    virtual float GetStreamedStatus(const eSoundEffectChain* chain = nullptr) const = 0;
    // The mean delay, plus what the track plays.
    virtual cTimeValue GetLengthEstimate(const eSoundEffectChain* chain = nullptr) const;

    // A uniform draw from the delay range (its minimum when the range is empty).
    cTimeValue GetStartDelay() const;

    mVec2 vDelay{0.0f, 0.0f};  // seconds, (minimum, maximum)
    float fVolume = 1.0f;

protected:
    void CopyTrack(const eSoundTrack& other);
};

class eSoundTrackData : public eSoundTrack {
    cDECLARE_TYPE(eSoundTrackData)

    // What the track sets itself instead of taking it from its effect.
    enum eFlags : unsigned int {
        kOwnInnerRadius = 0x2,
        kOwnOuterRadius = 0x4,
        kOwnCurve = 0x8,
        kOwnPanOffsets = 0x10,
        kOwnDistOffsets = 0x20,
        kOwnCentreMix = 0x40,
    };
    enum eRoutingMode : int { kRoutePanned = 0, kRouteLfeOnly = 1 };
    // Offsets are per source channel; no sound has more channels than a control
    // set has matrix rows.
    static constexpr int kMaxChannels = 6;

    explicit eSoundTrackData(cBase* owner);
    ~eSoundTrackData() override;

    // Versions 10 and 11: the eSoundTrack block, the sound data, flags, (version 10)
    // one unused s32, routing, levels and radii, curve, offsets and unit; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Offsets the track does not own are dropped; owned ones are sized to the
    // data's channels (a new stereo pair pans +45 and -45).
    void Reset(cMemPool* pool, bool order) override;
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    float GetStreamedStatus(const eSoundEffectChain* chain = nullptr) const override;
    cTimeValue GetLengthEstimate(const eSoundEffectChain* chain = nullptr) const override;

    bool GetFlag(int mask) const { return (nFlags & static_cast<unsigned int>(mask)) != 0; }

    cHandleT<eSoundData> hData;
    unsigned int nFlags = 0;
    eRoutingMode nRoutingMode = kRoutePanned;
    float fCentreMix = 0.0f;
    float fLfeLevel = 0.0f;
    float fInnerRadius = 5.0f;
    float fOuterRadius = 50.0f;
    eSoundEffect::eAttenuationCurve eCurve = eSoundEffect::kCurveLinear;
    cArray<float> aPanOffsets;
    cArray<float> aDistOffsets;
    int nDistOffsetUnit = 1;
};

class eSoundTrackEffect : public eSoundTrack {
    cDECLARE_TYPE(eSoundTrackEffect)

    explicit eSoundTrackEffect(cBase* owner);
    ~eSoundTrackEffect() override;

    // Version 1: the eSoundTrack block and the nested effect.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    float GetStreamedStatus(const eSoundEffectChain* chain = nullptr) const override;
    cTimeValue GetLengthEstimate(const eSoundEffectChain* chain = nullptr) const override;

    cHandleT<eSoundEffect> hEffect;
};
