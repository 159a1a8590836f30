// Sound effects: type records, the file block, the reset of derived state, length
// and streaming queries over nested effects, and the random-selection memory.
#include "audio/eSoundEffect.h"

#include <cmath>

#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Read fills an effect from its block and ends in Reset, which works out what the block does not
// settle: the random-input flag, the mask of picked tracks and the limit on distance offsets.
// Reset goes through the tracks and the graphs named by the configurations, so both lists must be
// in place before it runs. The two queries ask the tracks in turn and hand down a chain of links
// that live on the stack, which ends the recursion when an effect turns up inside itself.
cDEFINE_TYPE(eSoundEffect, cObject, 776, "Sound Effect", "SoundEffects", "sfx", 4, cType::kExternal);
cDEFINE_TYPE(eSoundEffectGroup, cGroup, 778, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eSoundEffect::Type()));

// The search goes from the innermost link outwards and compares addresses, so two separate effects
// with equal contents are not taken for a repeat.
bool eSoundEffectChain::Holds(const eSoundEffect* effect) const {
    for (const eSoundEffectChain* link = this; link; link = link->pOuter)
        if (link->pEffect == effect) return true;
    return false;
}

// --- eSoundEffect ------------------------------------------------------------------------------

eSoundEffect::eSoundEffect(cBase* owner) : cObject(owner), aTracks(this), aGraphConfigs(this) {
    // With no tracks yet this sets all 32 bits in place of the field's initial 0; Reset works the
    // mask out again once the tracks are known.
    ClearRandomTracksPlayed();
}

eSoundEffect::~eSoundEffect() {}

bool eSoundEffect::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 14);
    if (block.GetVersion() != 14 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(nFlags);
    // Reset only ever sets this bit, so one stored in the file would stay on even if no graph
    // reads the random input.
    nFlags &= ~static_cast<unsigned int>(kUsesRandomInput);
    aTracks.Read(block);
    block.Read(nPlayMode);
    block.Read(nPriority);
    block.Read(aParamDefaults);
    block.Read(aParamTimes);
    aGraphConfigs.Read(block);
    block.Read(fInnerRadius);
    block.Read(fOuterRadius);
    block.Read(fCentreMix);
    block.ReadEnum(eCurve);
    hGroup.Read(block);
    block.Read(aPanOffsets);
    block.Read(aDistOffsets);
    block.Read(nDistOffsetUnit);
    // Damage is tested once, after the last field, so by then the members may already hold values
    // from a bad block; Reset is not run on them.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

void eSoundEffect::Reset(cMemPool* pool, bool) {
    for (int i = 0; i < aTracks.GetSize(); ++i)
        if (eSoundTrack* track = aTracks[i]) track->Reset(pool, true);
    ClearRandomTracksPlayed();
    for (int i = 0; i < aGraphConfigs.GetSize(); ++i) {
        const eSoundGraphConfig* config = aGraphConfigs[i];
        eSoundGraph* graph = config ? config->hGraph.Get() : nullptr;
        if (!graph) continue;
        graph->Reset(pool, true);
        // One such graph is enough to mark the whole effect. Configurations without a graph were
        // passed over above.
        if (graph->nInput == eSoundGraph::kInputRandom) nFlags |= kUsesRandomInput;
    }
    // A non-positional effect has its offsets taken as fractions whatever the file said: a stored
    // 3 is cut to 1 below, and GetOffsetDist then multiplies it by the inner radius.
    if (GetFlag(kNonPositional)) nDistOffsetUnit = 1;
    if (nDistOffsetUnit == 1) {
        // Compared without signalling: offsets read from damaged data may hold NaN.
        for (int i = 0; i < aDistOffsets.GetSize(); ++i)
            if (std::isgreater(aDistOffsets[i], 1.0f)) aDistOffsets[i] = 1.0f;
    }
}

cTimeValue eSoundEffect::GetLengthEstimate(const eSoundEffectChain* chain) const {
    if (chain && chain->Holds(this)) return 0;
    // This link points to the caller's chain and lives only for this call, so tracks may use it
    // during the query but must not keep it.
    const eSoundEffectChain here{this, chain};
    cTimeValue length;
    bool any = false;
    for (int i = 0; i < aTracks.GetSize(); ++i) {
        const eSoundTrack* track = aTracks[i];
        if (!track) continue;
        const cTimeValue t = track->GetLengthEstimate(&here);
        // Tracks of 2 and 3 seconds give 5 in sequence and 3 in the other modes. The flag `any`
        // lets the first track's estimate be taken as it is, without comparing it with the
        // starting value.
        if (nPlayMode == kSequence)
            length += t;
        else if (!any || t > length)
            length = t;
        any = true;
    }
    return length;
}

float eSoundEffect::QueryStreamedStatus(const eSoundEffectChain* chain) const {
    if (chain && chain->Holds(this)) return 0.0f;
    const eSoundEffectChain here{this, chain};
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < aTracks.GetSize(); ++i) {
        if (const eSoundTrack* track = aTracks[i]) {
            sum += track->GetStreamedStatus(&here);
            // Empty slots are left out of the divisor: statuses of 1 and 0 beside one empty slot
            // give 0.5, not a third.
            ++count;
        }
    }
    return count ? sum / static_cast<float>(count) : 0.0f;
}

// Three tracks give 0xFFFFFFF8: bits 0 to 2 are clear, the rest set. With 32 tracks or more the
// mask is 0. The field is mutable, so this also works through a const effect.
void eSoundEffect::ClearRandomTracksPlayed() const {
    const int tracks = aTracks.GetSize();
    // Only tracks 0 to 31 have a bit; the shift must stay below the word's width.
    nRandomPlayed = tracks >= kMaxSelectableTracks ? 0u : 0xFFFFFFFFu << tracks;
}

void eSoundEffect::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                   unsigned int options) {
    // The base class gets the caller's `from`, while the members below are reported with this
    // effect as their holder.
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < aTracks.GetSize(); ++i) cVisitReference(aTracks.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < aGraphConfigs.GetSize(); ++i)
        cVisitReference(aGraphConfigs.Get(i), mask, this, callback, user, options);
    cVisitReference(hGroup, mask, this, callback, user, options);
}

// A source of another type, or the effect itself, changes nothing. The derived random-input flag
// and the random mask are copied with the rest, so no Reset is run here.
void eSoundEffect::AssignCopy(const cBase* source) {
    const eSoundEffect* other = dcast<const eSoundEffect*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    nFlags = other->nFlags;
    aTracks = other->aTracks;
    nPlayMode = other->nPlayMode;
    nPriority = other->nPriority;
    aParamDefaults = other->aParamDefaults;
    aParamTimes = other->aParamTimes;
    aGraphConfigs = other->aGraphConfigs;
    fInnerRadius = other->fInnerRadius;
    fOuterRadius = other->fOuterRadius;
    fCentreMix = other->fCentreMix;
    eCurve = other->eCurve;
    hGroup = other->hGroup;
    aPanOffsets = other->aPanOffsets;
    aDistOffsets = other->aDistOffsets;
    nDistOffsetUnit = other->nDistOffsetUnit;
    nRandomPlayed = other->nRandomPlayed;
}

// --- eSoundEffectGroup -------------------------------------------------------------------------

eSoundEffectGroup::eSoundEffectGroup(cBase* owner) : cGroupT<eSoundEffect>(owner) {}

eSoundEffectGroup::~eSoundEffectGroup() {}
