// Sound groups and their run-time instances: the file block, the parent walk that
// cuts cycles, the faders and pause counts, and the saved state.
#include "audio/eSoundGroup.h"

#include <climits>
#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"

// A group keeps the settings read from its block and embeds an instance with the state that
// changes while sounds play. Resetting the group first cuts parent links that lead back to it,
// then lets the instance take the levels and plain pointers to its parents' instances. Volume,
// reverb and pause queries climb those pointers recursively, so they end only if the parent graph
// has no cycle. Instances join a locked ring when they are made and leave it when they are
// destroyed.
cDEFINE_TYPE(eSoundGroup, cObject, 0xA41FB74Fu, "Sound Group", "SoundGroups", "sgp", 4,
             cType::kExternal | cType::kNoAutoGroup);
cDEFINE_TYPE(eSoundGroupGroup, cGroup, 0x0ABF9AEEu, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eSoundGroup::Type()));

namespace {

// Counts restored from saved state can be anything up to the int's limit; they stop
// there rather than wrap round to "not paused".
int AddCount(int count, int more) {
    // The sum is made in 64 bits, since overflow of a signed int is undefined: INT_MAX plus 1
    // comes back as INT_MAX.
    const long long sum = static_cast<long long>(count) + more;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

}  // namespace

// --- eSoundGroupInstance -----------------------------------------------------------------------

eSoundGroupInstance* eSoundGroupInstance::s_pFirst = nullptr;
cLock eSoundGroupInstance::s_ringLock;

eSoundGroupInstance::eSoundGroupInstance(const eSoundGroup* group) : pGroup(group) {
    cLockRef hold(s_ringLock, true);
    if (!s_pFirst) {
        // A lone instance is its own neighbour, so links inside the ring are never null and
        // neither inserting nor removing needs a null test.
        s_pFirst = pNext = pPrev = this;
        return;
    }
    // The slot before the first instance is the end of the ring. Adding C to A, B makes B and A
    // its neighbours and leaves s_pFirst at A.
    pNext = s_pFirst;
    pPrev = s_pFirst->pPrev;
    pPrev->pNext = this;
    s_pFirst->pPrev = this;
}

eSoundGroupInstance::~eSoundGroupInstance() {
    cLockRef hold(s_ringLock, true);
    // The last instance has to clear the head, or the next one constructed would link itself to a
    // destroyed neighbour.
    if (pNext == this) {
        s_pFirst = nullptr;
        return;
    }
    pPrev->pNext = pNext;
    pNext->pPrev = pPrev;
    if (s_pFirst == this) s_pFirst = pNext;
}

void eSoundGroupInstance::Reset(bool resetFaders) {
    fVolume = pGroup->fVolume;
    fReverbLevel = pGroup->fReverbLevel;
    // Slot i belongs to aParents[i], and an empty handle leaves its slot null instead of moving
    // later parents up. CutLinksTo relies on this when it clears a slot by index.
    const int parents = pGroup->aParents.GetSize();
    for (int i = 0; i < kMaxParents; ++i) {
        eSoundGroup* parent = i < parents ? pGroup->aParents[i].Get() : nullptr;
        pParents[i] = parent ? &parent->instance : nullptr;
    }
    if (resetFaders) faders[kVolume].Set(1.0f, 0, false);
    faders[kPause].Set(1.0f, 0, false);
    // A pause still waiting for its fade is dropped too, so a later Update cannot bring it back.
    // The counts of playing and audible sounds are left alone.
    nPendingPauses = 0;
    nPauseCount = 0;
}

void eSoundGroupInstance::SetVolume(eFader fader, float volume, cTimeValue time, bool pause) {
    if (fader < kVolume || fader >= kNumFaders) return;
    faders[fader].Set(volume, time, false);
    // Only a timed pause waits here. Pause counts an instant one itself, so calling this with time
    // 0 moves the fader but pauses nothing.
    if (fader == kPause && time != 0 && pause) nPendingPauses = AddCount(nPendingPauses, 1);
}

void eSoundGroupInstance::Update(cTimeValue delta) {
    faders[kVolume].Update(delta);
    const bool pauseFadeDone = faders[kPause].Update(delta);
    faders[kMute].Update(delta);
    // All pauses begun during the fade take hold together: two timed pauses make the count 2, and
    // it then takes two calls of Resume to undo them.
    if (pauseFadeDone && nPendingPauses != 0) {
        nPauseCount = AddCount(nPauseCount, nPendingPauses);
        nPendingPauses = 0;
    }
}

// An instant pause leaves the fader where it is and works through the count alone.
void eSoundGroupInstance::Pause(cTimeValue time) {
    if (time != 0)
        SetVolume(kPause, 0.0f, time, true);
    else
        nPauseCount = AddCount(nPauseCount, 1);
}

void eSoundGroupInstance::Resume(cTimeValue time) {
    SetVolume(kPause, 1.0f, time, false);
    // One call undoes one pause, those in force before those still fading. From a count of 2 the
    // group stays paused after the first call, and with both counts at 0 a further call takes
    // nothing below 0.
    if (nPauseCount >= 1)
        --nPauseCount;
    else if (nPendingPauses != 0)
        --nPendingPauses;
}

// One paused ancestor is enough. Pending pauses do not count yet, so the group still plays while
// it fades out.
bool eSoundGroupInstance::IsPaused() const {
    if (nPauseCount > 0) return true;
    for (const eSoundGroupInstance* parent : pParents)
        if (parent && parent->IsPaused()) return true;
    return false;
}

// Reset does not touch this fader, so a mute lasts through it until the fader is set again or
// replaced by Read or CopyState.
void eSoundGroupInstance::Mute() { SetVolume(kMute, 0.0f, 0, false); }

// A base of 0.8, one fader at 0.5 and a parent at 0.5 give 0.2. An ancestor reached through two
// parents is multiplied in once for each path.
float eSoundGroupInstance::GetVolume() const {
    float volume = fVolume;
    for (const eAudioFader& fader : faders) volume *= fader.GetVolume();
    for (const eSoundGroupInstance* parent : pParents)
        if (parent) volume *= parent->GetVolume();
    return volume;
}

float eSoundGroupInstance::GetReverbLevel(bool withParents) const {
    float level = fReverbLevel;
    if (withParents)
        for (const eSoundGroupInstance* parent : pParents)
            if (parent) level *= parent->GetReverbLevel(true);
    return level;
}

// The limit is read from the group at each call, not copied by Reset, so a change to it shows at
// once.
int eSoundGroupInstance::GetMaxPlayingSounds() const { return pGroup->nMaxPlaying; }

// Read takes the fields in this same order and width, so the two must change together.
void eSoundGroupInstance::Write(cOutStream& out) const {
    faders[kPause].Write(out);
    faders[kMute].Write(out);
    out.Write(nPendingPauses, 32, false);
    out.Write(nPauseCount, 32, false);
    out.Write(fVolume, false);
    out.Write(fReverbLevel, false);
}

void eSoundGroupInstance::Read(cInStream& in) {
    faders[kPause].Read(in);
    faders[kMute].Read(in);
    int pending = 0, count = 0;
    float volume = 0.0f, reverb = 0.0f;
    in.Read(pending, 32, false);
    in.Read(count, 32, false);
    in.Read(volume, false);
    in.Read(reverb, false);
    // No writer makes negative counts or levels that are not numbers; such a record
    // is damaged, and its values would only spread through every child's volume.
    nPendingPauses = pending > 0 ? pending : 0;
    nPauseCount = count > 0 ? count : 0;
    // Infinity and NaN fall back to the group's own level; a finite value is kept as it is.
    fVolume = cIsFinite(volume) ? volume : pGroup->fVolume;
    fReverbLevel = cIsFinite(reverb) ? reverb : pGroup->fReverbLevel;
}

void eSoundGroupInstance::CopyState(const eSoundGroupInstance& other) {
    // The parent pointers are copied so that they match the aParents list that AssignCopy takes
    // over just before. pGroup and the ring links stay this instance's own.
    for (int i = 0; i < kMaxParents; ++i) pParents[i] = other.pParents[i];
    for (int i = 0; i < kNumFaders; ++i) faders[i] = other.faders[i];
    nPendingPauses = other.nPendingPauses;
    nPauseCount = other.nPauseCount;
    nPlaying = other.nPlaying;
    nAudible = other.nAudible;
    fVolume = other.fVolume;
    fReverbLevel = other.fReverbLevel;
}

// --- eSoundGroup -------------------------------------------------------------------------------

unsigned int eSoundGroup::s_nWalks = 0;

eSoundGroup::eSoundGroup(cBase* owner) : cObject(owner), instance(this) {}

eSoundGroup::~eSoundGroup() {}

bool eSoundGroup::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 4 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version == 1) {
        // A version 1 block stores no parent, so links from an earlier load must go.
        aParents.RemoveAll();
    } else if (version == 2) {
        // If the array cannot be sized there is no element to read into; marking the block damaged
        // sends this case to the common failure exit below.
        if (aParents.SetSize(1, cHandleT<eSoundGroup>()))
            block.Read(aParents[0]);
        else
            block.MarkDamaged();
    } else {
        block.Read(aParents);
    }
    block.Read(fVolume);
    block.Read(fReverbLevel);
    block.Read(nMaxPlaying);
    if (version <= 3) {
        int unused = 0;
        block.Read(unused);
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

void eSoundGroup::Reset(cMemPool*, bool) {
    // The cut has to come first: the instance copies its parents from the handles, so a link cut
    // afterwards could still be held by it.
    CircularDependencyCheck(this);
    instance.Reset(true);
}

// A fresh number for each walk makes all older marks out of date at once, so no pass over the
// groups is needed to clear them.
void eSoundGroup::CircularDependencyCheck(eSoundGroup* target) {
    // 0 is the mark of a group no walk has entered.
    if (++s_nWalks == 0) ++s_nWalks;
    CutLinksTo(target, s_nWalks);
}

void eSoundGroup::CutLinksTo(const eSoundGroup* target, unsigned int walk) {
    // Marking before the loop also ends the walk on a cycle that does not pass through the target.
    m_nWalk = walk;
    for (int i = 0; i < aParents.GetSize(); ++i) {
        eSoundGroup* parent = aParents[i].Get();
        if (!parent) continue;
        if (parent == target) {
            // If A has parent B and B has parent A, resetting A walks to B and empties B's entry,
            // while A keeps B. The entry is emptied and not removed, so later indexes still fit
            // the instance's slots.
            aParents[i] = cHandleT<eSoundGroup>();
            // The instance found its parents when this group last reset; it must not
            // keep the link the handle no longer makes, or the volume walk would
            // go round the cycle.
            if (i < eSoundGroupInstance::kMaxParents) instance.pParents[i] = nullptr;
            continue;
        }
        if (parent->m_nWalk != walk) parent->CutLinksTo(target, walk);
    }
}

void eSoundGroup::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < aParents.GetSize(); ++i) cVisitReference(aParents[i], mask, this, callback, user, options);
}

void eSoundGroup::AssignCopy(const cBase* source) {
    const eSoundGroup* other = dcast<const eSoundGroup*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    aParents = other->aParents;
    fVolume = other->fVolume;
    fReverbLevel = other->fReverbLevel;
    nMaxPlaying = other->nMaxPlaying;
    // The copy takes the source's current faders and counts as they stand, with no reset to full
    // volume.
    instance.CopyState(other->instance);
}

// --- eSoundGroupGroup --------------------------------------------------------------------------

eSoundGroupGroup::eSoundGroupGroup(cBase* owner) : cGroupT<eSoundGroup>(owner) {}

eSoundGroupGroup::~eSoundGroupGroup() {}
