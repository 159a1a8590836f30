// Dynamic models on bit streams: the animation controllers and blend-node weights,
// whole for saved games and reduced to what a peer needs to start the same play.
#include <cmath>

#include "core/cStream.h"
#include "core/cFloatBits.h"
#include "core/cTimeValue.h"
#include "scene/eAnimation.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "math/mMath.h"
#include "physics/eDynamicModelTemplate.h"

namespace {

// Fixed-point layouts: whole bits, fraction bits.
constexpr int kWeightBits[2] = {2, 8};
constexpr int kControllerRateBits[2] = {2, 14};
constexpr int kStateRateBits[2] = {2, 16};
constexpr int kTargetWeightBits[2] = {9, 8};
constexpr int kBlendRateBits[2] = {8, 8};

void WriteFixed(cOutStream& out, float v, const int (&bits)[2]) { out.Write(v, bits[0], bits[1], true); }

// A stream in full-precision mode carries raw float bits: a value that is not a
// number marks the stream as corrupt and reads as 0.
float Checked(cInStream& in, float v) {
    if (cIsFinite(v)) return v;
    in.SetUnderflow(true);
    return 0.0f;
}

float ReadFixed(cInStream& in, const int (&bits)[2]) {
    float v = 0.0f;
    in.Read(v, bits[0], bits[1], true);
    return Checked(in, v);
}

float ReadFloat(cInStream& in) {
    float v = 0.0f;
    in.Read(v, true);
    return Checked(in, v);
}

// (max - min) / rate rounded to ticks, 0 for a rate of 0; kept within what a time
// value holds.
cTimeValue BlendTime(const eAnimationBlendNodeEntry* entry, float rate) {
    if (!entry || rate == 0.0f) return cTimeValue(0);
    const float ticks = (entry->GetRange().y - entry->GetRange().x) / rate + 0.5f;
    constexpr float kLimit = 1073741824.0f;
    return cTimeValue(static_cast<int>(mClamp(ticks, -kLimit, kLimit)));
}

const eAnimationBlendNodeConfig* Config(const cArray<eBlendNodeConfigHandle>& configs, int c) {
    return static_cast<const eAnimationBlendNodeConfig*>(configs[c].Get());
}

}  // namespace

// --- Animation controllers ------------------------------------------------------------------------

void eDynamicModel::WriteAnimationState(int c, cOutStream& out, bool full) const {
    if (c < 0 || c >= m_animationControllers.GetSize()) return;
    const eModelAnimationController& ctrl = m_animationControllers[c];
    if (!full) {
        out.Write(ctrl.IsEnabled());
        if (!ctrl.IsEnabled()) return;
        const eModelAnimationState* newest = ctrl.pNewest;
        out.Write(newest != nullptr);
        if (!newest) return;
        out.Write(ctrl.playCounter, 8, false);
        out.Write(static_cast<const cHandle&>(newest->animation));
        // Peers drift apart in phase: the position stays out of the check value.
        const bool crc = out.PauseCRC();
        WriteFixed(out, newest->position, kWeightBits);
        out.EnableCRC(crc);
        return;
    }
    WriteFixed(out, ctrl.weight, kWeightBits);
    WriteFixed(out, ctrl.rate, kControllerRateBits);
    out.Write(ctrl.playCounter, 8, false);
    for (const eModelAnimationState* s = ctrl.pNewest; s;) {
        out.Write(true);
        out.Write(static_cast<const cHandle&>(s->animation));
        WriteFixed(out, s->weight, kWeightBits);
        WriteFixed(out, s->rate, kStateRateBits);
        out.Write(s->position, true);
        out.Write(static_cast<short>(static_cast<int>(s->stateTime)), 16, false);
        out.Write(s->flags, 8, false);
        s = s->pOlder == ctrl.pNewest ? nullptr : s->pOlder;
    }
    out.Write(false);
}

void eDynamicModel::ReadAnimationState(int c, cInStream& in, bool full) {
    if (c < 0 || c >= m_animationControllers.GetSize()) return;
    eModelAnimationController& ctrl = m_animationControllers[c];
    if (!full) {
        bool enabled = false;
        in.Read(enabled);
        if (in.IsUnderflow()) return;
        if (!enabled) {
            EnableAnimationController(c, false, cTimeValue(-1));
            return;
        }
        bool hasState = false;
        in.Read(hasState);
        if (!hasState) return;
        unsigned char counter = 0;
        in.Read(counter, 8, false);
        cHandleT<eAnimation> animation;
        in.Read(animation);
        const float position = ReadFixed(in, kWeightBits);
        // A short or corrupt stream starts nothing; a play with this counter already
        // runs here.
        if (in.IsUnderflow() || counter == ctrl.playCounter) return;
        PlayAnimation(c, animation, position);
        ctrl.playCounter = counter;
        return;
    }

    ResetController(c);
    ctrl.weight = ReadFixed(in, kWeightBits);
    ctrl.rate = ReadFixed(in, kControllerRateBits);
    in.Read(ctrl.playCounter, 8, false);
    for (;;) {
        bool more = false;
        in.Read(more);
        if (!more || in.IsUnderflow()) break;
        // Each record takes a state of the shared pool: a stream that names more
        // states than the pool holds cannot be what a model wrote.
        eModelAnimationState* s = new (&eAnimation::s_animationPool, __FILE__, __LINE__) eModelAnimationState;
        if (!s) {
            in.SetUnderflow(true);
            break;
        }
        in.Read(s->animation);
        s->weight = ReadFixed(in, kWeightBits);
        s->rate = ReadFixed(in, kStateRateBits);
        s->position = ReadFloat(in);
        if (const eAnimation* a = s->animation.Get()) {
            const int nodes = a->GetNumBlendNodes();
            if (nodes > 0 && s->blendNodeIndices.SetSize(nodes, eModelBlendNodeIndex())) {
                for (int i = 0; i < nodes; ++i)
                    if (const eAnimationBlendNode* node = a->GetBlendNodes().Get(i))
                        GetBlendNodeEntryIndex(node->GetEntry(), &s->blendNodeIndices[i]);
            }
        }
        short ticks = 0;
        in.Read(ticks, 16, false);
        s->stateTime = cTimeValue(ticks);
        in.Read(s->flags, 8, false);
        // The first record is the newest; each later one joins as the oldest.
        if (eModelAnimationState* newest = ctrl.pNewest) {
            s->pOlder = newest;
            s->pNewer = newest->pNewer;
            newest->pNewer->pOlder = s;
            newest->pNewer = s;
        } else {
            s->pOlder = s->pNewer = s;
            ctrl.pNewest = s;
        }
        DirtyUpdateFlag(kUpdateNodes);
    }
    // A stream that ran short or was marked leaves no half-read play behind.
    if (in.IsUnderflow()) ResetController(c);
}

// --- Blend-node weights ---------------------------------------------------------------------------

void eDynamicModel::WriteAnimationBlendNodeState(cOutStream& out, bool full) const {
    const eDynamicModelTemplate* t = GetModelTemplate();
    if (!t) return;
    const cArray<eBlendNodeConfigHandle>& configs = t->GetBlendNodeConfigs();
    for (int c = 0; c < configs.GetSize() && c < m_blendNodeStates.GetSize(); ++c) {
        const cArray<eModelBlendNodeState>& states = m_blendNodeStates[c];
        if (full) {
            for (int e = 0; e < states.GetSize(); ++e) {
                out.Write(states[e].currentWeight, true);
                out.Write(states[e].targetWeight, true);
                out.Write(states[e].rate, true);
            }
            continue;
        }
        const eAnimationBlendNodeConfig* config = Config(configs, c);
        if (!config || !config->HasReplicatedEntries()) continue;
        for (int e = 0; e < states.GetSize(); ++e) {
            if (!config->IsEntryReplicated(e)) continue;
            WriteFixed(out, states[e].targetWeight, kTargetWeightBits);
            WriteFixed(out, states[e].rate, kBlendRateBits);
        }
    }
}

void eDynamicModel::ReadAnimationBlendNodeState(cInStream& in, bool full) {
    const eDynamicModelTemplate* t = GetModelTemplate();
    if (!t) return;
    const cArray<eBlendNodeConfigHandle>& configs = t->GetBlendNodeConfigs();
    for (int c = 0; c < configs.GetSize() && c < m_blendNodeStates.GetSize(); ++c) {
        cArray<eModelBlendNodeState>& states = m_blendNodeStates[c];
        if (full) {
            for (int e = 0; e < states.GetSize(); ++e) {
                states[e].currentWeight = ReadFloat(in);
                states[e].targetWeight = ReadFloat(in);
                states[e].rate = ReadFloat(in);
            }
            DirtyUpdateFlag(kUpdateNodes);
            continue;
        }
        const eAnimationBlendNodeConfig* config = Config(configs, c);
        if (!config || !config->HasReplicatedEntries()) continue;
        for (int e = 0; e < states.GetSize(); ++e) {
            if (!config->IsEntryReplicated(e)) continue;
            const float target = ReadFixed(in, kTargetWeightBits);
            const float rate = ReadFixed(in, kBlendRateBits);
            if (in.IsUnderflow()) return;
            SetAnimationBlendNodeWeight(config->Get(e), target, BlendTime(config->GetEntry(e), rate));
        }
    }
}
