// The sound effect asset that everything plays: its tracks and the order they play
// in, parameters, graph configurations, 3-D attenuation and panning settings and
// its sound group. One asset serves every sound that plays it.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"

class eSoundGraphConfig;
class eSoundGroup;
class eSoundTrack;

// The effects being walked by a length or streaming query, innermost first: an
// effect nested inside itself (directly or through others) counts as nothing.
struct eSoundEffectChain {
    const class eSoundEffect* pEffect;
    const eSoundEffectChain* pOuter;

    bool Holds(const eSoundEffect* effect) const;
};

class eSoundEffect : public cObject {
    cDECLARE_TYPE(eSoundEffect)

    enum eFlags : unsigned int {
        kRepeat = 0x1,
        kNonPositional = 0x2,
        kDry = 0x4,
        kUsesRandomInput = 0x10000000,  // made by Reset, never taken from a file
    };
    enum ePlayMode { kSequence = 0, kRandom = 1, kAll = 2 };
    // Any stored value is kept; the unknown ones attenuate nothing.
    enum eAttenuationCurve : int { kCurveDecibelLinear = 0, kCurveLinear = 1, kCurveSquare = 2, kCurveQuartic = 3,
                             kCurveExponential = 4 };
    // Selection masks have 32 bits.
    static constexpr int kMaxSelectableTracks = 32;

    explicit eSoundEffect(cBase* owner);
    ~eSoundEffect() override;

    // Version 14 only (anything else skips the block and leaves the effect unloaded);
    // then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Orders each track's delay range, forgets the random picks, notes whether a
    // graph reads the random input, and applies the distance-offset unit.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    bool GetFlag(int mask) const { return (nFlags & static_cast<unsigned int>(mask)) != 0; }
    // The sum of the tracks' estimates in sequence mode, else the longest.
    cTimeValue GetLengthEstimate(const eSoundEffectChain* chain = nullptr) const;
    // The mean streamed status of the tracks there are; 0 without any.
    float QueryStreamedStatus(const eSoundEffectChain* chain = nullptr) const;
    // Every bit set but those of tracks 0 to 31 that exist.
    void ClearRandomTracksPlayed() const;

    unsigned int nFlags = 0;
    cBaseArrayT<eSoundTrack> aTracks;
    int nPlayMode = kRandom;
    int nPriority = 1;
    cArray<float> aParamDefaults;
    cArray<cTimeValue> aParamTimes;
    cBaseArrayT<eSoundGraphConfig> aGraphConfigs;
    float fInnerRadius = 5.0f;
    float fOuterRadius = 50.0f;
    float fCentreMix = 0.0f;
    eAttenuationCurve eCurve = kCurveLinear;
    cHandleT<eSoundGroup> hGroup;
    cArray<float> aPanOffsets;
    cArray<float> aDistOffsets;
    int nDistOffsetUnit = 1;  // 1: fractions of the inner radius; else metres
    mutable unsigned int nRandomPlayed = 0;
};

class eSoundEffectGroup : public cGroupT<eSoundEffect> {
    cDECLARE_TYPE(eSoundEffectGroup)

    explicit eSoundEffectGroup(cBase* owner);
    ~eSoundEffectGroup() override;
};
