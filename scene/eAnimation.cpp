// Animations, blend nodes and events: reading, the cached looping flag, and the
// evaluation that builds the blend tree, weighs and samples its clips and blends
// them into keys, with the timed events and IK intervals of a phase window.
#include "scene/eAnimation.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStableSort.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationClipConfig.h"
#include "scene/eAnimationIkInterval.h"

// Loads animations and turns a phase into blended clip keys. GetKeys builds a tree of infos on its
// stack from the blend nodes, advances the phase, has CalcFinalWeights work out clip times and
// drop inputs without weight, and lets BlendNode and BlendKeys sample and mix what is left. The
// animation itself is not changed by this; the phase and the ended flag belong to the caller.
// Reading must finish with Reset, because looping, timed events and IK intervals depend on the
// longest configuration that UpdateCachedValues finds.
cDEFINE_TYPE(eAnimation, cObject, 406, "Animation", "Animations", "ani", 4, cType::kExternal);
cDEFINE_TYPE(eAnimationGroup, cGroup, 764, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eAnimation::Type()));
cDEFINE_TYPE(eAnimationBlendNode, cBase, 761, "Animation Blend Node", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAnimationEvent, cBase, 762, "Animation Event", nullptr, nullptr, 0, 0);

// Created empty before main; the module gives it its memory. A full pool answers
// null, so a play that finds no room fails instead of stopping the program.
cDynamicMemPool eAnimation::s_animationPool("Animation", 0, cMemAllocator::kTolerateFailure, 1.0f);
// While this is null, GetIkIntervals reports no intervals.
eAnimation::cIkLeadTimeFn eAnimation::s_pGetIkLeadTime = nullptr;

namespace {

constexpr int kDefaultAnimationPoolSize = 0x8000;
// How near to 0 or 1 a blend must be for BuildInfo to drop the input that hardly counts.
constexpr float kBlendEpsilon = 0.00001f;

// Registers the module during static initialisation; the bool is there so that the call has
// something to initialise.
const bool s_animationModule =
    eEngine::SetModuleFunctions(eEngine::kAnimation, {&eAnimation::Initialize, &eAnimation::Uninitialize, nullptr});

// IK intervals of old files turn ticks into fractions of their animation's
// configurations.
const cBaseArrayT<eAnimationClipConfig>* OwnerClipConfigs(const cBase* owner) {
    // An owner that is not an animation gives null, and the caller has to expect that.
    const eAnimation* animation = dcast<const eAnimation*>(owner);
    return animation ? &animation->GetClipConfigs() : nullptr;
}
// The comma expression sets the hook and then yields true, so the assignment runs during static
// initialisation.
const bool s_ownerHook = (eAnimationIkInterval::s_pGetOwnerClipConfigs = &OwnerClipConfigs, true);

// mRound for tick counts made from data: lengths may be as large as an int holds,
// so the result saturates where a plain conversion would overflow.
int RoundTicks(float x) {
    // A NaN is the one value unequal to itself; it counts as 0 ticks.
    if (!(x == x)) return 0;
    // The limit is 2 to the power 31, because a float cannot hold INT_MAX exactly. The next float
    // below it is 2147483520, which still fits an int.
    if (x >= 2147483648.0f) return INT_MAX;
    if (x <= -2147483648.0f) return INT_MIN;
    return mRound(x);
}

// a - b for tick counts from data, held within the int range.
int SubTicks(int a, int b) {
    // The subtraction is done in 64 bits, where it cannot overflow: INT_MIN - 1 comes back as
    // INT_MIN.
    const long long d = static_cast<long long>(a) - b;
    return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
}

template <typename T>
T* Element(const cBaseArrayT<T>& array, int i) {
    // Indices come from data, so one outside the array gives null, just as an empty slot may;
    // callers test once for both.
    return i >= 0 && i < array.GetSize() ? array.Get(i) : nullptr;
}

// A clip configuration input that can be played: it exists and its clip resolves.
const eAnimationClipConfig* PlayableConfig(const cBaseArrayT<eAnimationClipConfig>& configs, int i) {
    const eAnimationClipConfig* config = Element(configs, i);
    return config && config->GetClip() ? config : nullptr;
}

void ClearWeights(int end, eAnimationClipKey* keys) {
    // A weight of 0 marks a channel as having no value, and BlendChannel then takes the other
    // side's value whole.
    for (int n = 0; n < end; ++n) keys[n].positionWeight = keys[n].rotationWeight = keys[n].scaleWeight = 0.0f;
}

}  // namespace

// --- eAnimationEvent ------------------------------------------------------------------------

eAnimationEvent::~eAnimationEvent() {}

bool eAnimationEvent::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    block.Read(m_time);
    return !block.IsDamaged();
}

bool eCompareAnimationTimedEvent::operator()(const eAnimationEvent* a, const eAnimationEvent* b) const {
    // A null sorts before an event and two nulls are equal, which keeps the order strict, as a
    // sort needs. Events at the same tick compare equal, so a stable sort leaves them as they were
    // in the file.
    if (!a || !b) return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    return static_cast<int>(a->GetTime()) < static_cast<int>(b->GetTime());
}

// --- eAnimationBlendNode --------------------------------------------------------------------

eAnimationBlendNode::~eAnimationBlendNode() {}

bool eAnimationBlendNode::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion) {
        block.Skip();
        return false;
    }
    // Older versions carry a handle and a word that are no longer kept; they are read to bring the
    // block to the flags.
    if (version <= 3) {
        cHandle::SkipRead(block, pool);
        unsigned int ignored = 0;
        block.Read(ignored);
    }
    block.Read(m_nFlags);
    // Emptied before the count is known, so a count of 0 or a refused one leaves a node without
    // inputs and not the former ones.
    m_inputs.RemoveAll();
    if (version == 1) {
        // One byte an input: bit 0 the type, the rest the index; the values are
        // spread evenly over 0..1.
        unsigned char count = 0;
        block.Read(count);
        if (block.AcceptCount(count, 1) && count > 0) {
            // 255 is the largest count that one byte can hold, so the buffer fits without a
            // further check.
            unsigned char bytes[255];
            block.Read(count, bytes);
            if (!block.IsDamaged() && m_inputs.SetSize(count, eAnimationBlendNodeInput())) {
                for (int i = 0; i < count; ++i) {
                    eAnimationBlendNodeInput& input = m_inputs[i];
                    // A byte of 7 gives type 1 and index 3. Three inputs get the values 0, 0.5 and
                    // 1.
                    input.type = bytes[i] & 1;
                    input.index = bytes[i] >> 1;
                    // A single input has no spread: it sits at 0.
                    input.value = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
                }
            } else {
                block.MarkDamaged();
            }
        }
    } else {
        int count = 0;
        block.Read(count);
        if (block.AcceptCount(count, 6) && count > 0) {
            if (m_inputs.SetSize(count, eAnimationBlendNodeInput())) {
                for (int i = 0; i < count && !block.IsDamaged(); ++i) {
                    block.Read(m_inputs[i].type);
                    block.Read(m_inputs[i].index);
                    block.Read(m_inputs[i].value);
                }
            } else {
                // Without memory for the inputs the block counts as damaged, so the read fails
                // instead of leaving a node with too few.
                block.MarkDamaged();
            }
        }
    }
    if (version <= 2) {
        // Version 1 has one unused float here and version 2 has three; both must be passed over to
        // keep the reading position right.
        float ignored = 0.0f;
        block.Read(ignored);
        if (version == 2) {
            block.Read(ignored);
            block.Read(ignored);
        }
    }
    if (version >= 4) m_entry.Read(block);
    return !block.IsDamaged();
}

void eAnimationBlendNode::AssignCopy(const cBase* source) {
    const eAnimationBlendNode* other = dcast<const eAnimationBlendNode*>(source);
    // A source of another type, or the node itself, changes nothing.
    if (!other || other == this) return;
    m_nFlags = other->m_nFlags;
    m_entry = other->m_entry;
    m_inputs = other->m_inputs;
}

void eAnimationBlendNode::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                          void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_entry.GetHandle(), mask, this, callback, user, options);
}

// --- eAnimationBlendNodeInfo ----------------------------------------------------------------

void eAnimationBlendNodeInfo::SetChild(int i, const eAnimationClipConfig* config) {
    // The config must not be null. The two child times are not touched and the weight stays 0:
    // CalcFinalWeights sets them once the phase is known.
    pChildNode[i] = nullptr;
    pClipConfig[i] = config;
    childLength[i] = config->GetTotalLength();
    const eAnimationClip* clip = config->GetClip();
    keepPartner[i] = clip && clip->GetKeepPartner() ? 1 : 0;
    childWeight[i] = 0.0f;
}

void eAnimationBlendNodeInfo::InvalidateChild(int i) {
    // Both pointers become null, which marks the slot as empty. A previous time of -1 means that
    // there is no earlier sample, the same mark that CalcFinalWeights uses.
    pChildNode[i] = nullptr;
    pClipConfig[i] = nullptr;
    childLength[i] = 0;
    childTime[i] = 0;
    previousChildTime[i] = -1;
    keepPartner[i] = 0;
    childWeight[i] = 0.0f;
}

void eAnimationBlendNodeInfo::SwapChildren() {
    cSwap(keepPartner[0], keepPartner[1]);
    cSwap(pChildNode[0], pChildNode[1]);
    cSwap(pClipConfig[0], pClipConfig[1]);
    cSwap(childLength[0], childLength[1]);
    cSwap(childTime[0], childTime[1]);
    cSwap(previousChildTime[0], previousChildTime[1]);
    cSwap(childWeight[0], childWeight[1]);
    // The blend is the share of child 1, so it is turned round with the children: 0.25 becomes
    // 0.75 and the mix stays the same. Flags and length belong to the node and do not move.
    blend = 1.0f - blend;
}

// --- eAnimation -----------------------------------------------------------------------------

eAnimation::eAnimation(cBase* owner)
    : cObject(owner),
      m_clipConfigs(this),
      m_blendNodes(this),
      m_events(this),
      m_ikIntervals(this),
      m_startEvents(this),
      m_updateEvents(this),
      m_endEvents(this),
      m_primaryEvents(this) {}

eAnimation::~eAnimation() {}

// Read starts from this state and returns to it on a failure past the header, so a broken file
// leaves no half-filled animation. A longest configuration of -1 means none.
void eAnimation::Clear() {
    m_clipConfigs.RemoveAll();
    m_blendNodes.RemoveAll();
    m_events.RemoveAll();
    m_ikIntervals.RemoveAll();
    m_startEvents.RemoveAll();
    m_updateEvents.RemoveAll();
    m_endEvents.RemoveAll();
    m_primaryEvents.RemoveAll();
    m_transitionCategory.Empty();
    m_nFlags = 0;
    m_nLongestConfig = -1;
    m_nRootBlendNode = 0;
}

bool eAnimation::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    Clear();
    if (version == 2) {
        // The oldest files name one clip and nothing else of use.
        eAnimationClipConfig* config = static_cast<eAnimationClipConfig*>(eAnimationClipConfig::New(pool, this));
        if (config) {
            // Added before it is read, so that a failed read drops it through Clear with
            // everything else.
            m_clipConfigs.Add(config);
            config->ReadClip(block);
        } else {
            block.MarkDamaged();
        }
        const bool ok = !block.IsDamaged();
        block.Skip();
        if (!ok) {
            Clear();
            return false;
        }
        Reset(pool, false);
        return true;
    }

    // From here the order of the reads is the file's layout. The version tests mark fields that
    // older files do not have.
    m_clipConfigs.Read(block);
    m_blendNodes.Read(block);
    // Evaluation builds the tree in a fixed number of infos: a larger tree is refused
    // here rather than failing every frame.
    if (m_blendNodes.GetSize() > kMaxBlendNodes) block.MarkDamaged();
    block.Read(m_nFlags);
    block.Read(m_nRootBlendNode);
    m_events.Read(block);
    m_startEvents.Read(block);
    m_updateEvents.Read(block);
    m_endEvents.Read(block);
    m_primaryEvents.Read(block);
    if (version >= 4) m_transitionCategory.Read(block);
    // GetTimedEvents stops at the first event past its window, so the list must be in order of
    // time. Files before version 6 do not promise that and are sorted here.
    if (version < 6 && m_events.GetSize() > 1)
        cStableSort(&m_events[0], &m_events[0] + m_events.GetSize(), eCompareAnimationTimedEvent());
    if (version >= 7) m_ikIntervals.Read(block);
    if (block.IsDamaged()) {
        block.Skip();
        Clear();
        return false;
    }
    // In files before version 8, kFlag40 has to follow kFlag02.
    if (version < 8 && (m_nFlags & kFlag02)) m_nFlags |= kFlag40;
    Reset(pool, false);
    return true;
}

// Neither argument is used. This must run again after the configurations change, or the cached
// index and looping flag no longer match them.
void eAnimation::Reset(cMemPool*, bool) { UpdateCachedValues(); }

void eAnimation::UpdateCachedValues() {
    // Only the looping bit is worked out again; the other flags come from the file and stay.
    m_nFlags &= static_cast<unsigned char>(~kLooping);
    m_nLongestConfig = -1;
    int longest = 0;
    for (int i = 0; i < m_clipConfigs.GetSize(); ++i) {
        const eAnimationClipConfig* config = m_clipConfigs.Get(i);
        if (!config) continue;
        const int length = config->GetTotalLength();
        // The first test lets a configuration of length 0 count when nothing was found yet. On a
        // tie the earlier one stays: lengths 30, 45, 45 give index 1.
        if (m_nLongestConfig < 0 || length > longest) {
            m_nLongestConfig = i;
            longest = length;
        }
    }
    if (m_nLongestConfig < 0) return;
    // The longest configuration's clip decides alone whether the whole animation loops. A clip
    // that does not resolve makes it one that ends.
    const eAnimationClip* clip = m_clipConfigs.Get(m_nLongestConfig)->GetClip();
    if (clip && clip->IsLooping()) m_nFlags |= kLooping;
}

void eAnimation::AssignCopy(const cBase* source) {
    const eAnimation* other = dcast<const eAnimation*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_clipConfigs = other->m_clipConfigs;
    m_blendNodes = other->m_blendNodes;
    m_events = other->m_events;
    m_ikIntervals = other->m_ikIntervals;
    m_startEvents = other->m_startEvents;
    m_updateEvents = other->m_updateEvents;
    m_endEvents = other->m_endEvents;
    m_primaryEvents = other->m_primaryEvents;
    m_transitionCategory = other->m_transitionCategory;
    m_nFlags = other->m_nFlags;
    // The cached index can be copied as it stands, since the configurations were copied in the
    // same order.
    m_nLongestConfig = other->m_nLongestConfig;
    m_nRootBlendNode = other->m_nRootBlendNode;
}

void eAnimation::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // A new array member must be added here as well as in Clear and AssignCopy, or the objects it
    // refers to are not visited.
    const cBaseArray* arrays[] = {&m_clipConfigs, &m_blendNodes,   &m_events,    &m_ikIntervals,
                                  &m_startEvents, &m_updateEvents, &m_endEvents, &m_primaryEvents};
    for (const cBaseArray* array : arrays)
        for (int i = 0; i < array->GetSize(); ++i) cVisitReference(array->Get(i), mask, this, callback, user, options);
    cVisitReference(m_transitionCategory.GetHandle(), mask, this, callback, user, options);
}

// --- Evaluation -----------------------------------------------------------------------------

bool eAnimation::GetKeys(float* phase, cTimeValue step, int first, int end, const float* parameters,
                         eAnimationClipKey* keys, int* eventCount, const eAnimationEvent** events,
                         cTimeValue endMargin, bool* ended, bool* weightsValid) const {
    // The infos point at one another inside this array, so no pointer to one may outlive the call.
    // On a false return *phase is unchanged and no events are reported.
    eAnimationBlendNodeInfo infos[kMaxBlendNodeInfos];
    const float previous = *phase;
    // *eventCount is the room in events on the way in and the number found on the way out, so it
    // is saved before being set to 0.
    const int capacity = *eventCount;
    *eventCount = 0;
    *weightsValid = true;
    // The blending buffers hold kMaxKeys keys.
    if (first < 0 || end > kMaxKeys || first > end) return false;

    if (m_blendNodes.GetSize() > 0) {
        int used = 0;
        if (!BuildBlendNodeInfos(m_nRootBlendNode, parameters, infos, &used)) return false;
    } else {
        // Without blend nodes the first configuration plays alone, put in the form of a root with
        // one child so that the steps below need no second path.
        const eAnimationClipConfig* config = PlayableConfig(m_clipConfigs, 0);
        if (!config) return false;
        infos[0].SetChild(0, config);
        infos[0].InvalidateChild(1);
        infos[0].length = config->GetTotalLength();
    }

    const int length = infos[0].length;
    // A step of 6 ticks in a length of 120 moves the phase by 0.05. A looping animation then keeps
    // the fraction, 1.25 becoming 0.25, while others stop at 0 or 1.
    if (length > 0) *phase += static_cast<float>(static_cast<int>(step)) / static_cast<float>(length);
    if (IsLooping())
        *phase -= std::trunc(*phase);
    else
        *phase = mClamp(*phase, 0.0f, 1.0f);
    // With no length there is nothing to divide by, so a forward step goes straight to the end.
    if (length <= 0 && step > 0) *phase = 1.0f;

    // False means that no clip has weight at this phase. The keys are then left unwritten, and
    // *weightsValid tells the caller not to use them.
    if (CalcFinalWeights(&infos[0], length, *phase, previous))
        BlendNode(&infos[0], first, end, keys);
    else
        *weightsValid = false;

    const bool endedOnEntry = *ended;
    if (!IsLooping() && step > 0) {
        // The end was reached on an earlier step. The keys have been sampled again, but leaving
        // here keeps the events from being reported twice.
        if (endedOnEntry) return true;
        // The margin lets an animation count as ended early: 12 ticks of 120 give 0.1, so it ends
        // from phase 0.9. A margin longer than the animation puts the limit at 0.
        const float margin = length > 0 ? static_cast<float>(static_cast<int>(endMargin)) / static_cast<float>(length)
                                        : 0.0f;
        *ended = length <= 0 || *phase >= mMax(0.0f, 1.0f - margin);
    }

    if (!endedOnEntry && capacity > 0 && step != 0) {
        int count = capacity;
        GetTimedEvents(&count, events, previous, *phase, *ended);
        *eventCount = count;
    }
    return true;
}

void eAnimation::GetKeys(cTimeValue time, cTimeValue previous, float weight, int first, int end,
                         const eAnimationClip* clip, eAnimationClipKey* keys) const {
    if (clip)
        clip->GetKeys(time, previous, weight, first, end, keys);
    else
        ClearWeights(end, keys);
}

namespace {

// What one build of the blend tree shares across its recursion.
struct cInfoBuild {
    const cBaseArrayT<eAnimationClipConfig>& configs;
    const cBaseArrayT<eAnimationBlendNode>& nodes;
    // Indexed by node and not by depth, so the caller must supply a value for each blend node.
    const float* parameters;
    eAnimationBlendNodeInfo* infos;
    // The next free info. It never goes back, so a node that yields nothing still uses up its
    // place.
    int used;
    bool overflow;  // the tree needs more infos than there are: the whole tree fails
};

eAnimationBlendNodeInfo* BuildInfo(cInfoBuild& build, int nodeIndex) {
    // This limit also ends the recursion when a node leads back to itself: each level takes one
    // info until none are left.
    if (build.used >= eAnimation::kMaxBlendNodeInfos) {
        build.overflow = true;
        return nullptr;
    }
    eAnimationBlendNodeInfo* info = &build.infos[build.used++];
    const eAnimationBlendNode* node = Element(build.nodes, nodeIndex);
    if (!node) return nullptr;
    const int inputs = node->GetNumInputs();
    if (inputs == 0) return nullptr;

    // Values come from data: a node with one that is no number has no segment.
    for (int i = 0; i < inputs; ++i)
        if (cIsNaN(node->GetInput(i).value)) return nullptr;
    const float low = node->GetInput(0).value;
    const float high = node->GetInput(inputs - 1).value;
    float x = build.parameters[nodeIndex];
    // Values outside the inputs' range stick to the nearer end. A parameter that is NaN passes
    // both tests unchanged and then matches no segment, so the node yields nothing.
    if (x < low) x = low;
    if (x > high) x = high;
    int segment = -1;
    for (int i = 0; i + 1 < inputs; ++i) {
        const float a = node->GetInput(i).value;
        const float b = node->GetInput(i + 1).value;
        // Asking for b > a passes over segments of no width and keeps the division below from
        // being by zero. With inputs at 0, 0.5 and 1 and x at 0.8, segment 1 is taken with a blend
        // of 0.6.
        if (b > a && a <= x && x <= b) {
            segment = i;
            info->blend = (x - a) / (b - a);
            break;
        }
    }
    if (segment < 0) return nullptr;

    info->flags = node->GetFlags();
    // Counts the usable inputs and packs them from slot 0, so when the first of the pair cannot be
    // played the second takes its place.
    int children = 0;
    for (int k = segment; k <= segment + 1; ++k) {
        const eAnimationBlendNodeInput& input = node->GetInput(k);
        if (input.type == eAnimationBlendNodeInput::kClipConfig) {
            if (const eAnimationClipConfig* config = PlayableConfig(build.configs, input.index))
                info->SetChild(children++, config);
            continue;
        }
        if (input.type != eAnimationBlendNodeInput::kBlendNode || input.index >= build.nodes.GetSize()) continue;
        eAnimationBlendNodeInfo* child = BuildInfo(build, input.index);
        // A null child just drops that input, but running out of infos has to fail the whole tree,
        // so it is passed up at once.
        if (build.overflow) return nullptr;
        if (!child) continue;
        const int c = children++;
        // A child that still has two inputs is kept as a subtree. It asks to keep its partner only
        // when both of its own inputs do.
        if (child->IsChildValid(1)) {
            info->pChildNode[c] = child;
            info->pClipConfig[c] = nullptr;
            info->childLength[c] = child->length;
            info->keepPartner[c] = child->keepPartner[0] && child->keepPartner[1] ? 1 : 0;
            info->childWeight[c] = 0.0f;
        } else {
            // A subtree that comes down to one input is that input.
            info->pChildNode[c] = child->pChildNode[0];
            info->pClipConfig[c] = child->pClipConfig[0];
            info->childLength[c] = child->childLength[0];
            info->childTime[c] = child->childTime[0];
            info->previousChildTime[c] = child->previousChildTime[0];
            info->keepPartner[c] = child->keepPartner[0];
            info->childWeight[c] = child->childWeight[0];
        }
    }
    if (children == 0) return nullptr;
    // With one child, slot 1 was never filled in this build and is emptied before anything tests
    // it.
    if (children == 1) info->InvalidateChild(1);

    // Synchronised children are stretched to a common length between their own: 60 and 120 at a
    // blend of 0.25 give 75. Otherwise each keeps its pace and the node lasts as long as the
    // longer, 120.
    if (children == 2 && (info->flags & eAnimationBlendNode::kSynchronised))
        info->length = RoundTicks(static_cast<float>(info->childLength[0]) +
                                  info->blend * (static_cast<float>(info->childLength[1]) -
                                                 static_cast<float>(info->childLength[0])));
    else
        info->length = mMax(info->childLength[0], info->childLength[1]);

    if (children == 2) {
        // At either end of the blend one input makes the whole result, so the other is dropped and
        // need not be sampled, unless the remaining clip asks to keep its partner. The length was
        // set from both and is not worked out again.
        if (mAbs(info->blend - 1.0f) <= kBlendEpsilon && !info->keepPartner[1]) {
            info->SwapChildren();
            info->InvalidateChild(1);
        } else if (mAbs(info->blend) <= kBlendEpsilon && !info->keepPartner[0]) {
            info->InvalidateChild(1);
        }
    }
    if (!info->IsChildValid(1) && info->pChildNode[0]) {
        // This node's length is put back after the merge, so folding in a lone subtree does not
        // change how fast the phase runs.
        const int length = info->length;
        info->Merge(info->pChildNode[0]);
        info->length = length;
    }
    return info;
}

}  // namespace

bool eAnimation::BuildBlendNodeInfos(int node, const float* parameters, eAnimationBlendNodeInfo* infos,
                                     int* used) const {
    if (node < 0 || node >= m_blendNodes.GetSize()) return false;
    // The root takes the info at *used. GetKeys passes 0, which is why it finds the root in
    // infos[0].
    cInfoBuild build{m_clipConfigs, m_blendNodes, parameters, infos, *used, false};
    const eAnimationBlendNodeInfo* info = BuildInfo(build, node);
    *used = build.used;
    return info && !build.overflow;
}

bool eAnimation::CalcFinalWeights(eAnimationBlendNodeInfo* info, int span, float phase, float previousPhase) {
    // Span is the number of ticks that phases 0 to 1 cover. Under a synchronised node a subtree
    // uses its own length, so its children move in step; otherwise it shares the span from above,
    // and a shorter clip finishes earlier.
    const bool synchronised = (info->flags & eAnimationBlendNode::kSynchronised) != 0;
    for (int k = 0; k < 2; ++k) {
        eAnimationBlendNodeInfo* child = info->pChildNode[k];
        if (!child) continue;
        // Subtrees are settled first, because one that ends up without weight has to leave its
        // slot before the tests at the end.
        if (!CalcFinalWeights(child, synchronised ? child->length : span, phase, previousPhase))
            info->InvalidateChild(k);
    }
    for (int k = 0; k < 2; ++k) {
        const eAnimationClipConfig* config = info->pClipConfig[k];
        if (!config) continue;
        const int offset = config->GetStartOffset();
        // Ticks since this configuration began: phase 0.5 of a span of 120 with an offset of 20
        // gives 40. Before its start the result is negative, and the weight stays 0.
        const int now = SubTicks(RoundTicks(phase * static_cast<float>(span)), offset);
        const int before = SubTicks(RoundTicks(previousPhase * static_cast<float>(span)), offset);
        const int length = synchronised ? SubTicks(info->length, offset) : config->GetScaledLength();
        float weight = 0.0f;
        if (now >= 0 && now <= length) {
            const eAnimationClip* clip = config->GetClip();
            const int clipLength = clip ? clip->GetLength() : 0;
            // The rate is the number of played ticks to one tick of the clip. A clip of 60
            // stretched over 90 has 1.5, so played tick 45 reads clip tick 30.
            float rate;
            if (synchronised)
                rate = clipLength > 0 ? static_cast<float>(length) / static_cast<float>(clipLength) : 1.0f;
            else
                rate = config->GetSpeed();
            if (cIsNaN(rate)) rate = 0.0f;  // a speed from data
            info->childTime[k] = rate > 0.0f ? RoundTicks(static_cast<float>(now) / rate) : 0;
            int previous = rate > 0.0f ? RoundTicks(static_cast<float>(before) / rate) : 0;
            // An earlier time that falls outside the clip is no sample to compare with, so it
            // becomes -1.
            if (previous < 0 || previous > clipLength) previous = -1;
            info->previousChildTime[k] = previous;

            const int fadeIn = config->GetFadeInTime();
            const int fadeOut = config->GetFadeOutTime();
            // The fade-in has first claim on the length and the fade-out gets what remains: with
            // length 20, fades of 15 and 10 become 15 and 5, so they cannot overlap.
            const int in = mMin(fadeIn, length);
            const int out = mMin(fadeOut, SubTicks(length, fadeIn));
            if (now < in)
                weight = mSmoothStep(static_cast<float>(now), 0.0f, static_cast<float>(in));
            else if (now > SubTicks(length, out))
                weight = mSmoothStep(static_cast<float>(length - now), 0.0f, static_cast<float>(out));
            else
                weight = 1.0f;
        }
        // An input outside its window or still at the very start of a fade weighs nothing, and
        // dropping it leaves the other to play alone instead of being mixed with an empty one.
        if (weight == 0.0f)
            info->InvalidateChild(k);
        else
            info->childWeight[k] = weight;
    }
    // A remaining input must sit in slot 0, since BlendNode samples that slot without a test and
    // the return value looks at nothing else.
    if (!info->IsChildValid(0) && info->IsChildValid(1)) info->SwapChildren();
    if (info->pChildNode[0] && !info->IsChildValid(1)) info->Merge(info->pChildNode[0]);
    return info->IsChildValid(0);
}

void eAnimation::BlendNode(const eAnimationBlendNodeInfo* info, int first, int end, eAnimationClipKey* keys) const {
    // A slot holds either a subtree, which is blended by recursion, or a clip, which is sampled at
    // the times and weight found by CalcFinalWeights.
    auto sample = [&](int k, eAnimationClipKey* out) {
        if (info->pChildNode[k])
            BlendNode(info->pChildNode[k], first, end, out);
        else
            GetKeys(info->childTime[k], info->previousChildTime[k], info->childWeight[k], first, end,
                    info->pClipConfig[k] ? info->pClipConfig[k]->GetClip() : nullptr, out);
    };
    sample(0, keys);
    if (!info->IsChildValid(1)) return;
    // Each level with two children has a buffer of its own on the stack, so a deep tree costs
    // stack space as well as time. GetKeys has already refused an end above kMaxKeys.
    eAnimationClipKey buffer[kMaxKeys];
    sample(1, buffer);
    BlendKeys(first, end, keys, buffer, info->blend);
}

namespace {

// One channel of BlendKeys.
template <typename Value, typename Move>
inline void BlendChannel(Value& a, float& wa, const Value& b, float wb, float blend, Move move) {
    // A source without weight leaves the destination alone, and a destination without weight takes
    // the source whole, whatever the blend.
    if (wb <= 0.0f) return;
    if (wa == 0.0f) {
        a = b;
        wa = wb;
        return;
    }
    // Unequal weights shift the blend towards the stronger side. Equal weights leave it as it is;
    // wa 1 and wb 0.5 at a blend of 0.5 move a quarter of the way; wa 0.5 and wb 1 move three
    // quarters. The larger weight becomes the result's.
    const float m = mMax(wa, wb);
    const float from = 1.0f - wa / m;
    const float to = wb / m;
    move(a, b, from + blend * (to - from));
    wa = m;
}

}  // namespace

void eAnimation::BlendKeys(int first, int end, eAnimationClipKey* destination, const eAnimationClipKey* source,
                           float blend) {
    // The destination is also the starting value, so both functions blend from a copy and not from
    // a value being overwritten.
    const auto lerp = [](mVec3& a, const mVec3& b, float u) { a.Lerp(mVec3(a), b, u); };
    const auto slerp = [](mQuat& a, const mQuat& b, float u) {
        const mQuat from = a;
        a.Slerp(from, b, u);
    };
    for (int n = first; n < end; ++n) {
        eAnimationClipKey& a = destination[n];
        const eAnimationClipKey& b = source[n];
        // The channels are blended apart, so a key may take its rotation from one clip and its
        // position from both.
        BlendChannel(a.position, a.positionWeight, b.position, b.positionWeight, blend, lerp);
        BlendChannel(a.rotation, a.rotationWeight, b.rotation, b.rotationWeight, blend, slerp);
        BlendChannel(a.scale, a.scaleWeight, b.scale, b.scaleWeight, blend, lerp);
    }
}

void eAnimation::GetTimedEvents(int* count, const eAnimationEvent** events, float fromPhase, float toPhase,
                                bool toEnd) const {
    const int capacity = *count;
    int n = 0;
    const eAnimationClipConfig* longest = Element(m_clipConfigs, m_nLongestConfig);
    const float length = static_cast<float>(longest ? longest->GetTotalLength() : 0);
    // Event times are in ticks of the longest configuration, while the phase may have run on a
    // blended length, so both ends are converted to those ticks.
    int from = RoundTicks(fromPhase * length);
    const int to = RoundTicks(toPhase * length);
    const int size = m_events.GetSize();
    // With a length of 100, going from 0.95 to 0.05 reports the events from tick 95 on, then those
    // at ticks 0 to 4. Once the room is used up, later events are left out.
    if (to < from) {
        // Wrapped: the tail of the animation first, then its head.
        for (int i = 0; i < size && n < capacity; ++i) {
            const eAnimationEvent* event = m_events.Get(i);
            if (event && static_cast<int>(event->GetTime()) >= from) events[n++] = event;
        }
        from = 0;
    }
    for (int i = 0; i < size && n < capacity; ++i) {
        const eAnimationEvent* event = m_events.Get(i);
        if (!event) continue;
        const int time = event->GetTime();
        if (time < from) continue;
        // The window leaves out its last tick, so an event exactly there belongs to the next step
        // and is not reported twice. At the end of the animation no step follows, so toEnd lets in
        // the rest. The break depends on the events being in order of time.
        if (time >= to && !toEnd) break;
        events[n++] = event;
    }
    *count = n;
}

int eAnimation::GetIkIntervals(int capacity, const eAnimationIkInterval** intervals, float phase,
                               const eDynamicModel* model) const {
    if (!s_pGetIkLeadTime) return 0;
    const eAnimationClipConfig* longest = Element(m_clipConfigs, m_nLongestConfig);
    const float duration = longest ? cTimeValue(longest->GetTotalLength()).GetSeconds() : 0.0f;
    int n = 0;
    for (int i = 0; i < m_ikIntervals.GetSize() && n < capacity; ++i) {
        const eAnimationIkInterval* interval = m_ikIntervals.Get(i);
        float lead = 0.0f;
        // An interval whose controller has no lead time on this model is skipped.
        if (!interval || !s_pGetIkLeadTime(model, interval->GetController(), &lead)) continue;
        const mVec2& window = interval->GetInterval();
        if (!cIsFinite(window.x) || !cIsFinite(window.y)) continue;
        // The lead starts the interval early: a window from 0.5 in 2 seconds with a lead of 0.25
        // begins at 0.75 seconds.
        float start = window.x * duration - lead;
        const float end = window.y * duration;
        const float now = phase * duration;
        // A window that starts after its end, such as 0.9 to 0.1, runs across the loop point and
        // is active at both ends of the animation.
        bool wrapped = window.x > window.y;
        if (IsLooping() && start < 0.0f) {
            // A lead reaching back before 0 starts in the previous round: with 2 seconds, a start
            // of -0.15 becomes 1.85. The maximum keeps a very long lead from starting before the
            // window's own end.
            start = mMax(start + duration, end);
            wrapped = true;
        }
        const bool active = wrapped ? (now <= end || now >= start) : (start <= now && now <= end);
        if (active) intervals[n++] = interval;
    }
    return n;
}

// --- Engine module --------------------------------------------------------------------------

bool eAnimation::Initialize() {
    cMemAllocator* allocator = s_animationPool.GetAllocator();
    // A second call finds the memory in place and leaves it, so the pool is not allocated twice.
    if (allocator->GetStart()) return true;
    const eConfigBase* c = eConfigBase::s_pInstance;
    const int size = c ? c->GetAnimationMemPoolSize() : kDefaultAnimationPoolSize;
    // The size comes from data: none for a size of 0 or less.
    if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    // True even when the pool got no memory, so a lack of it does not stop the start-up.
    return true;
}

void eAnimation::Uninitialize() { s_animationPool.GetAllocator()->FreePoolMemory(); }

// --- eAnimationGroup ------------------------------------------------------------------------

eAnimationGroup::~eAnimationGroup() {}
