// DSP effect assets: a reverb by its twelve room parameters, a filter by gain, type,
// frequency and quality, and the group that keeps them in a data set. Busses hold
// lists of them; a room's filter is copied into an occluded voice's controls.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class eSoundDSP : public cObject {
    cDECLARE_TYPE(eSoundDSP)

    explicit eSoundDSP(cBase* owner);
    ~eSoundDSP() override;

    // Version 1: the cObject block. Anything else skips the block and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // Only the kinds are ever made.
    void AssignCopy(const cBase* source) override = 0;
};

class eSoundDSPReverb : public eSoundDSP {
    cDECLARE_TYPE(eSoundDSPReverb)

    static constexpr int kNumParams = 12;

    explicit eSoundDSPReverb(cBase* owner);
    ~eSoundDSPReverb() override;

    // Version 2: the eSoundDSP block, then the twelve parameters in field order.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // The room parameters in their stored order (levels in hundredths of a decibel).
    float fRoom = 0.0f;
    float fRoomHF = -100.0f;
    float fRoomRolloffFactor = 0.0f;
    float fDecayTime = 1.0f;  // seconds
    float fDecayHFRatio = 0.5f;
    float fReflections = -100.0f;
    float fReflectionsDelay = 0.02f;  // seconds
    float fReverb = -100.0f;
    float fReverbDelay = 0.04f;     // seconds
    float fDiffusion = 100.0f;      // percent
    float fDensity = 100.0f;        // percent
    float fHFReference = 5000.0f;   // Hz
};

class eSoundDSPFilter : public eSoundDSP {
    cDECLARE_TYPE(eSoundDSPFilter)

    explicit eSoundDSPFilter(cBase* owner);
    ~eSoundDSPFilter() override;

    // Version 1: the eSoundDSP block, gain, type, frequency, Q.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    float fFilterGain = 0.0f;
    int nFilterType = 0;
    float fFilterFrequency = 5000.0f;  // Hz
    float fFilterQ = 1.0f;
};

class eSoundDSPGroup : public cGroupT<eSoundDSP> {
    cDECLARE_TYPE(eSoundDSPGroup)

    explicit eSoundDSPGroup(cBase* owner);
    ~eSoundDSPGroup() override;
};
