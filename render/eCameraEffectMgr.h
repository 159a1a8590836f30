// The camera-effect slots every camera carries: which full-screen effect each of
// the eight slots shows and how far it has faded in or out. The effects themselves
// are the scene's: a slot reaches its effect through eSlotEffectFace.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class cType;
class eCamera;
class eCameraEffect;
class eDrawContext;

// What the slots ask of the effect they show, installed by the scene
// (scene/eCameraEffect.cpp) before the program's entry point. While it is not
// installed no handle names an effect and a slot draws nothing.
struct eSlotEffectFace {
    // The effects' type record, that a slot's handle is read as.
    static const cType* (*s_effectType)();
    // One draw info per layer of the effect, when it resolves, in layer order, with
    // the weight as the opacity.
    static void (*s_addDrawInfos)(eDrawContext& dc, const cHandleT<eCameraEffect>& effect, float weight);
};

struct eCameraEffectMgrEntry {
    bool active = false;
    float weight = 0.0f;     // 0 to 1: the opacity of the slot's draw infos
    float direction = 0.0f;  // +1 fading in, -1 fading out
    cTimeValue fadeTime;     // a full fade; 0 is instant
    cHandleT<eCameraEffect> effect;

    // Active (1 bit), weight and direction (signed, 2.10 fixed point), fade time,
    // the effect's key.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
};

class eCameraEffectMgr {
public:
    static constexpr int kNumSlots = 8;

    // Fades a slot in (enable) or out over the fade time, at once for 0. Slots
    // outside 0 to 7 are ignored; a new effect starts again from weight 0, the same
    // one goes on from where it is. Disabling keeps the slot's effect.
    void EnableEffect(int slot, bool enable, cTimeValue fadeTime, cHandleT<eCameraEffect> effect);
    // Moves every fading slot on by dt; one that fades out to 0 stops showing.
    void Update(cTimeValue dt);
    // Every slot stops showing; weights, fades and effects stay for a later enable.
    void Reset() {
        for (eCameraEffectMgrEntry& e : m_entries) e.active = false;
    }
    // Queues the visible effects when the context draws camera effects and the
    // camera's cull type asks for the screen (bit 0x1).
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId) const;
    // One draw info per layer of every active slot whose effect resolves, slot and
    // layer order, the slot's weight as the opacity.
    void AddDrawInfos(eDrawContext& dc, const eCamera& camera) const;
    // The eight slots in order.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    const eCameraEffectMgrEntry& GetEntry(int slot) const { return m_entries[slot]; }
    eCameraEffectMgrEntry& GetEntry(int slot) { return m_entries[slot]; }

private:
    eCameraEffectMgrEntry m_entries[kNumSlots];
};
