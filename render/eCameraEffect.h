// The camera-effect slots every camera carries: which full-screen effect each of
// the eight slots shows and how far it has faded in.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class eCameraEffect;

struct eCameraEffectMgrEntry {
    bool active = false;
    float weight = 0.0f;     // 0 to 1: the opacity of the slot's draw infos
    float direction = 0.0f;  // +1 fading in, -1 fading out
    cTimeValue fadeTime;     // a full fade; 0 is instant
    cHandleT<eCameraEffect> effect;
};

class eCameraEffectMgr {
public:
    static constexpr int kNumSlots = 8;

    // Every slot stops showing; weights, fades and effects stay for a later enable.
    void Reset() {
        for (eCameraEffectMgrEntry& e : m_entries) e.active = false;
    }

    const eCameraEffectMgrEntry& GetEntry(int slot) const { return m_entries[slot]; }
    eCameraEffectMgrEntry& GetEntry(int slot) { return m_entries[slot]; }

private:
    eCameraEffectMgrEntry m_entries[kNumSlots];
};
