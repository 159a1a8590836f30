// Animations: the asset a dynamic model plays. Clip configurations, optionally mixed
// by a tree of blend nodes driven by run-time parameters, timed events, events for
// the start, every update, the end and the completion of a play, IK intervals and a
// transition category. Evaluation advances a phase (0 to 1), samples and blends the
// clips into one key per node and reports the events passed.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/eColor.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationTransitionTable.h"

class eAnimationClip;
class eAnimationClipConfig;
class eAnimationIkInterval;
class eDynamicModel;
struct eAnimationClipKey;

// Something that happens at a time of an animation. The game supplies the kinds.
class eAnimationEvent : public cBase {
    cDECLARE_TYPE(eAnimationEvent)

    static constexpr unsigned int kVersion = 1;

    explicit eAnimationEvent(cBase* owner) : cBase(owner) {}
    ~eAnimationEvent() override;
    eAnimationEvent& operator=(const eAnimationEvent& other) {
        m_time = other.m_time;
        return *this;
    }

    // Version 1 only: the time. Another version is skipped and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // What the kind does to the model that plays it.
    virtual void Apply(const eDynamicModel* model) const = 0;
    virtual eColor GetDisplayColor() const = 0;

    cTimeValue GetTime() const { return m_time; }
    void SetTime(cTimeValue time) { m_time = time; }

private:
    cTimeValue m_time;
};

// One input of a blend node: a clip configuration or another blend node of the same
// animation, placed at a value on the node's parameter axis.
struct eAnimationBlendNodeInput {
    enum eType : unsigned char { kClipConfig = 0, kBlendNode = 1 };

    eAnimationBlendNodeInput() = default;
    eAnimationBlendNodeInput(unsigned char t, unsigned char i) : type(t), index(i) {}

    unsigned char type = kClipConfig;
    unsigned char index = 0;
    float value = 0.0f;
};

class eAnimationBlendNode : public cBase {
    cDECLARE_TYPE(eAnimationBlendNode)

    static constexpr unsigned int kVersion = 4;

    enum eFlags : unsigned char {
        kSynchronised = 0x1,  // inputs are time-stretched to the node's blended length
    };

    explicit eAnimationBlendNode(cBase* owner) : cBase(owner) {}
    ~eAnimationBlendNode() override;

    // Versions 1 to 4; another is skipped and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The callback for the owner and the node, then the blend-node configuration.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    void RemoveAllInputs() { m_inputs.RemoveAll(); }
    bool AddInput(const eAnimationBlendNodeInput& input) { return m_inputs.InsertAt(m_inputs.GetSize(), input); }
    int GetNumInputs() const { return m_inputs.GetSize(); }
    const eAnimationBlendNodeInput& GetInput(int i) const { return m_inputs[i]; }
    int GetInputType(int i) const { return m_inputs[i].type; }
    unsigned char GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned char flags) { m_nFlags = flags; }
    // The blend-node entry whose weight drives this node.
    const eAnimationBlendNodeHandle& GetEntry() const { return m_entry; }
    void SetEntry(const eAnimationBlendNodeHandle& entry) { m_entry = entry; }

private:
    unsigned char m_nFlags = 0;
    eAnimationBlendNodeHandle m_entry;
    cArray<eAnimationBlendNodeInput> m_inputs;
};

// One node of the tree an evaluation builds from the blend nodes: up to two children,
// each a clip input or another info, with their lengths, times and weights.
struct eAnimationBlendNodeInfo {
    int length = 0;
    float blend = 0.0f;  // 0: child 0 only, 1: child 1 only
    unsigned char flags = 0;
    unsigned char keepPartner[2] = {0, 0};
    eAnimationBlendNodeInfo* pChildNode[2] = {nullptr, nullptr};
    const eAnimationClipConfig* pClipConfig[2] = {nullptr, nullptr};
    int childLength[2] = {0, 0};
    int childTime[2] = {0, 0};
    int previousChildTime[2] = {-1, -1};  // -1: none
    float childWeight[2] = {0.0f, 0.0f};

    // The child becomes that clip input, with its total length and its clip's
    // keep-partner flag, weight 0.
    void SetChild(int i, const eAnimationClipConfig* config);
    bool IsChildValid(int i) const { return pClipConfig[i] || pChildNode[i]; }
    void InvalidateChild(int i);
    // Exchanges the children; the blend becomes 1 - blend.
    void SwapChildren();
    // Takes every field of the other info.
    void Merge(const eAnimationBlendNodeInfo* other) { *this = *other; }
};

class eAnimation : public cObject {
    cDECLARE_TYPE(eAnimation)

    static constexpr unsigned int kVersion = 8;
    // An evaluation builds at most this many blend-node infos, and an animation
    // holds at most this many blend nodes.
    static constexpr int kMaxBlendNodeInfos = 32;
    static constexpr int kMaxBlendNodes = 32;
    // Keys an evaluation fills at most (a dynamic mesh's node limit).
    static constexpr int kMaxKeys = 125;

    enum eFlags : unsigned char {
        kLooping = 0x01,  // derived from the longest configuration's clip
        kFlag02 = 0x02,
        kFlag10 = 0x10,
        kFlag40 = 0x40,  // set with 0x02 in files before version 8
    };

    explicit eAnimation(cBase* owner);
    ~eAnimation() override;

    // Versions 2 to 8, then Reset; another version skips the block and leaves the
    // animation unloaded. More than kMaxBlendNodes blend nodes fail the read.
    bool Read(cFile& file, cMemPool* pool) override;
    // Runs UpdateCachedValues.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The looping flag and the longest configuration.
    void UpdateCachedValues();

    bool IsLooping() const { return (m_nFlags & kLooping) != 0; }
    bool GetFlag(int mask) const { return (m_nFlags & mask) != 0; }
    unsigned char GetFlags() const { return m_nFlags; }
    // The configuration with the largest total length (the first among equals), -1
    // when none.
    int GetLongestConfig() const { return m_nLongestConfig; }
    int GetRootBlendNode() const { return m_nRootBlendNode; }

    const cBaseArrayT<eAnimationClipConfig>& GetClipConfigs() const { return m_clipConfigs; }
    const cBaseArrayT<eAnimationBlendNode>& GetBlendNodes() const { return m_blendNodes; }
    const cBaseArrayT<eAnimationEvent>& GetEvents() const { return m_events; }
    const cBaseArrayT<eAnimationEvent>& GetStartEvents() const { return m_startEvents; }
    const cBaseArrayT<eAnimationEvent>& GetUpdateEvents() const { return m_updateEvents; }
    const cBaseArrayT<eAnimationEvent>& GetEndEvents() const { return m_endEvents; }
    const cBaseArrayT<eAnimationEvent>& GetPrimaryEvents() const { return m_primaryEvents; }
    const cBaseArrayT<eAnimationIkInterval>& GetIkIntervalList() const { return m_ikIntervals; }
    const eAnimationTransitionCategoryHandle& GetTransitionCategory() const { return m_transitionCategory; }
    int GetNumBlendNodes() const { return m_blendNodes.GetSize(); }
    int GetNumIkIntervals() const { return m_ikIntervals.GetSize(); }

    // Evaluates the animation into keys [first, end):
    //   phase        in and out: advanced by step over the tree's length;
    //   parameters   the blend parameter of every blend node, by blend-node index;
    //   eventCount   in: the room in events; out: the timed events passed;
    //   events       may be null when the room is 0;
    //   endMargin    how long before its end a non-looping animation counts as ended;
    //   ended        in and out: the animation reached its end;
    //   weightsValid out: false when every input's weight is 0 (no key is written).
    // False, touching no key, when the tree cannot be built, a single-clip animation
    // has no clip, or the node range lies outside 0..kMaxKeys.
    bool GetKeys(float* phase, cTimeValue step, int first, int end, const float* parameters,
                 eAnimationClipKey* keys, int* eventCount, const eAnimationEvent** events, cTimeValue endMargin,
                 bool* ended, bool* weightsValid) const;
    // Samples one clip (its GetKeys with the same arguments).
    void GetKeys(cTimeValue time, cTimeValue previous, float weight, int first, int end,
                 const eAnimationClip* clip, eAnimationClipKey* keys) const;

    // Builds the infos of a blend node and its subtree into infos[*used...],
    // claiming one info per node reached; *used counts the infos claimed so far.
    // False when the node cannot be built, or when the tree needs more than
    // kMaxBlendNodeInfos infos.
    bool BuildBlendNodeInfos(int node, const float* parameters, eAnimationBlendNodeInfo* infos, int* used) const;
    // Child times and fade weights of an info and its subtree over a time span;
    // answers whether a child is left.
    static bool CalcFinalWeights(eAnimationBlendNodeInfo* info, int span, float phase, float previousPhase);
    // Samples and blends an info's subtree into keys [first, end).
    void BlendNode(const eAnimationBlendNodeInfo* info, int first, int end, eAnimationClipKey* keys) const;
    // Moves the destination keys towards the source keys by their weights and the blend.
    static void BlendKeys(int first, int end, eAnimationClipKey* destination, const eAnimationClipKey* source,
                          float blend);

    // The events from one phase to another, in order: capacity in and count out.
    // A to-phase below the from-phase wraps (the tail first, then the head); an event
    // exactly at the to-phase counts only with the to-the-end flag.
    void GetTimedEvents(int* count, const eAnimationEvent** events, float fromPhase, float toPhase,
                        bool toEnd) const;

    // The IK intervals active at the phase for the model's IK controllers (those it
    // has), at most `capacity`; answers how many were written.
    int GetIkIntervals(int capacity, const eAnimationIkInterval** intervals, float phase,
                       const eDynamicModel* model) const;
    // The lead time in seconds of the model's IK controller that the enumeration
    // entry names; false when the model has no such controller. The dynamic model's
    // unit installs it; without it no interval is active.
    using cIkLeadTimeFn = bool (*)(const eDynamicModel* model, const cEnumeration::Pair& controller,
                                   float* leadSeconds);
    static cIkLeadTimeFn s_pGetIkLeadTime;

    // The engine module "eAnimation": the "Animation" pool, which holds the animation
    // states of every model, gets the configured size, and loses it again.
    static bool Initialize();
    static void Uninitialize();
    static cDynamicMemPool s_animationPool;

private:
    void Clear();

    cBaseArrayT<eAnimationClipConfig> m_clipConfigs;
    cBaseArrayT<eAnimationBlendNode> m_blendNodes;
    cBaseArrayT<eAnimationEvent> m_events;
    cBaseArrayT<eAnimationIkInterval> m_ikIntervals;
    cBaseArrayT<eAnimationEvent> m_startEvents;
    cBaseArrayT<eAnimationEvent> m_updateEvents;
    cBaseArrayT<eAnimationEvent> m_endEvents;
    cBaseArrayT<eAnimationEvent> m_primaryEvents;
    eAnimationTransitionCategoryHandle m_transitionCategory;
    unsigned char m_nFlags = 0;
    int m_nLongestConfig = -1;
    short m_nRootBlendNode = 0;
};

class eAnimationGroup : public cGroupT<eAnimation> {
    cDECLARE_TYPE(eAnimationGroup)

    explicit eAnimationGroup(cBase* owner) : cGroupT<eAnimation>(owner) {}
    ~eAnimationGroup() override;
};

// Orders events by time for the stable sort; null entries by address.
struct eCompareAnimationTimedEvent {
    bool operator()(const eAnimationEvent* a, const eAnimationEvent* b) const;
};
