// Sound graphs: a data curve that maps one input of a playing track (time, a random
// value, a sound parameter, the Doppler speed) onto one of its controls; and the
// graph configurations inside an effect that say which tracks a graph shapes.
#pragma once
#include "core/cBase.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"

class eDataGraphObject;

class eSoundGraph : public cObject {
    cDECLARE_TYPE(eSoundGraph)

    enum eFlags : unsigned int {
        kCurrentParams = 0x1,  // parameter inputs read the moving value, not the target
        kRelease = 0x2,        // applies only while the track stops; time counts from the stop
        kBoost = 0x4,          // a volume output may go above 1
        kPitchedTime = 0x8,    // time is the pitch-scaled playback time
    };
    enum eInput {
        kInputTime = 0,
        kInputRandom = 1,
        kInputNone = 2,
        kInputParam0 = 3,  // to kInputParam0 + 9
        kInputDopplerSpeed = 13,
    };
    enum eOutput {
        kOutputVolume = 0,
        kOutputPitch = 1,
        kOutputReverbSend = 2,
        kOutputFrequencyRatio = 3,
        kOutputParam0 = 4,  // to kOutputParam0 + 9
        kOutputPan = 14,
    };

    explicit eSoundGraph(cBase* owner);
    ~eSoundGraph() override;

    // Versions 1 to 5. Before version 5 the input is numbered the old way, with a
    // parameter index beside it; before version 3 one unused word follows; before
    // version 4 there is no curve.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    bool GetFlag(int mask) const { return (nFlags & static_cast<unsigned int>(mask)) != 0; }

    unsigned int nFlags = 0;
    int nInput = kInputParam0;
    int nOutput = kOutputVolume;
    cHandleT<eDataGraphObject> hGraph;
};

class eSoundGraphConfig : public cBase {
    cDECLARE_TYPE(eSoundGraphConfig)

    explicit eSoundGraphConfig(cBase* owner);
    ~eSoundGraphConfig() override;

    // Version 1: the track mask, then the graph.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    cHandleT<eSoundGraph> hGraph;
    unsigned int nTrackMask = 0xFFFFFFFFu;  // bit i: the graph shapes track i
};

class eSoundGraphGroup : public cGroupT<eSoundGraph> {
    cDECLARE_TYPE(eSoundGraphGroup)

    explicit eSoundGraphGroup(cBase* owner);
    ~eSoundGraphGroup() override;
};
