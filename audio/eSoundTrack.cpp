// Sound tracks: type records, file blocks, the delay range and draws from it, the
// per-channel offsets, length estimates and streaming status.
#include "audio/eSoundTrack.h"

#include <cmath>
#include <cstring>

#include "audio/eSoundData.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"

// Loads sound tracks and works out how long they wait before starting, how long they last and
// whether they stream. The base type holds the delay range and the volume; the two derived types
// add what is played, a sound data object or a nested effect. A derived Read opens its own block
// and then calls the base Read on the same file, so the base block must come before the derived
// fields. Copies and length estimates also build on the base part.
cDEFINE_TYPE(eSoundTrack, cBase, 772, "Sound Track", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eSoundTrackData, eSoundTrack, 773, "Sound Track Data", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSoundTrackEffect, eSoundTrack, 774, "Sound Track Effect", nullptr, nullptr, 4, 0);

namespace {

// A handle's name into a name buffer.
void CopyName(const cHandle& handle, char* out) {
    // The local keeps the name object alive while its characters are copied. No size is passed, so
    // the caller's buffer must have room for the whole name and its terminator.
    const cName name = handle.GetName();
    strcpy(out, name.Get());
}

}  // namespace

// --- eSoundTrack -------------------------------------------------------------------------------

eSoundTrack::eSoundTrack(cBase* owner) : cBase(owner) {}

eSoundTrack::~eSoundTrack() {}

bool eSoundTrack::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 3) {
        block.Skip();
        return false;
    }
    // Reading goes into locals first, so a damaged block leaves the track's old delay and volume
    // in place.
    mVec2 delay = vDelay;
    float volume = fVolume;
    if (version == 2) {
        int ticks = 0;
        block.Read(ticks);
        const float seconds = cTimeValue(ticks).GetSeconds();
        // A single delay becomes a range with equal ends: 1.5 seconds is stored as (1.5, 1.5), and
        // GetStartDelay returns it without a random draw.
        delay.Set(seconds, seconds);
    } else {
        block.Read(delay);
    }
    block.Read(volume);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    vDelay = delay;
    fVolume = volume;
    // This call is virtual: for an eSoundTrackData it reaches that type's Reset before its own
    // fields have been read, which is why that Read calls Reset again at its end. With false, the
    // range keeps the order it has in the file.
    Reset(pool, false);
    return true;
}

void eSoundTrack::Reset(cMemPool*, bool order) {
    // Compared without signalling: a range read from damaged data may hold NaN.
    if (order && std::isgreater(vDelay.x, vDelay.y)) {
        const float lower = vDelay.y;
        vDelay.y = vDelay.x;
        vDelay.x = lower;
    }
}

cTimeValue eSoundTrack::GetLengthEstimate(const eSoundEffectChain*) const {
    // Halves first, so that the sum of two large delays cannot overflow.
    return cTimeValue::FromSeconds(0.5f * vDelay.x + 0.5f * vDelay.y);
}

cTimeValue eSoundTrack::GetStartDelay() const {
    if (vDelay.x == vDelay.y) return cTimeValue::FromSeconds(vDelay.x);
    // A draw of 0.25 from (2, 4) gives 2.5 seconds. A range stored backwards still gives a value
    // between its two ends.
    return cTimeValue::FromSeconds(vDelay.x + (vDelay.y - vDelay.x) * mIRand());
}

void eSoundTrack::CopyTrack(const eSoundTrack& other) {
    vDelay = other.vDelay;
    fVolume = other.fVolume;
}

// --- eSoundTrackData ---------------------------------------------------------------------------

eSoundTrackData::eSoundTrackData(cBase* owner) : eSoundTrack(owner) {}

eSoundTrackData::~eSoundTrackData() {}

bool eSoundTrackData::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 11);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base block is not read when this block's version is
    // unsupported.
    if (version < 10 || version > 11 || !eSoundTrack::Read(file, pool)) {
        block.Skip();
        return false;
    }
    hData.Read(block);
    block.Read(nFlags);
    if (version == 10) {
        // Version 10 holds one more integer here. It has to be consumed, or the routing mode and
        // the fields after it would be read from the wrong place.
        int unused = 0;
        block.Read(unused);
    }
    block.ReadEnum(nRoutingMode);
    block.Read(fCentreMix);
    block.Read(fLfeLevel);
    block.Read(fInnerRadius);
    block.Read(fOuterRadius);
    block.ReadEnum(eCurve);
    block.Read(aPanOffsets);
    block.Read(aDistOffsets);
    block.Read(nDistOffsetUnit);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // Must come after the data, the flags and both offset arrays have been read, because it fits
    // the arrays to the other two.
    Reset(pool, false);
    return true;
}

void eSoundTrackData::Reset(cMemPool* pool, bool order) {
    if (order) eSoundTrack::Reset(pool, true);
    const eSoundData* data = hData.Get();
    int channels = data ? data->GetNumChannels() : 0;
    if (channels < 0) channels = 0;
    if (channels > kMaxChannels) channels = kMaxChannels;
    // An owned array that already has the right size is left alone, so offsets from the file
    // survive. For mono data, an owned array of another size ends up with one entry.
    if (!data || !GetFlag(kOwnPanOffsets)) {
        aPanOffsets.RemoveAll();
    } else if (aPanOffsets.GetSize() != channels) {
        aPanOffsets.SetSize(channels, 0.0f);
        // The size is checked again after SetSize, so the two writes stay inside the array even if
        // it did not reach two entries.
        if (channels == 2 && aPanOffsets.GetSize() == 2) {
            aPanOffsets[0] = 45.0f;  // the first channel to the left
            aPanOffsets[1] = -45.0f;
        }
    }
    if (!data || !GetFlag(kOwnDistOffsets))
        aDistOffsets.RemoveAll();
    else if (aDistOffsets.GetSize() != channels)
        aDistOffsets.SetSize(channels, 0.0f);
}

void eSoundTrackData::GetName(char* out) const { CopyName(hData, out); }

void eSoundTrackData::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hData, mask, this, callback, user, options);
}

void eSoundTrackData::AssignCopy(const cBase* source) {
    const eSoundTrackData* other = dcast<const eSoundTrackData*>(source);
    // A source of another type, or the track itself, leaves everything as it was. The offset
    // arrays are copied without a Reset, as the flags and the data they were fitted to come along
    // with them.
    if (!other || other == this) return;
    CopyTrack(*other);
    hData = other->hData;
    nFlags = other->nFlags;
    nRoutingMode = other->nRoutingMode;
    fCentreMix = other->fCentreMix;
    fLfeLevel = other->fLfeLevel;
    fInnerRadius = other->fInnerRadius;
    fOuterRadius = other->fOuterRadius;
    eCurve = other->eCurve;
    aPanOffsets = other->aPanOffsets;
    aDistOffsets = other->aDistOffsets;
    nDistOffsetUnit = other->nDistOffsetUnit;
}

float eSoundTrackData::GetStreamedStatus(const eSoundEffectChain*) const {
    const eSoundData* data = hData.Get();
    return data && data->bStreamed ? 1.0f : 0.0f;
}

cTimeValue eSoundTrackData::GetLengthEstimate(const eSoundEffectChain* chain) const {
    cTimeValue length = eSoundTrack::GetLengthEstimate(chain);
    // Without data the estimate is the mean delay alone. A range of (1, 3) and data lasting 5
    // seconds give 7 seconds.
    if (const eSoundData* data = hData.Get()) length += data->GetLength(1.0f);
    return length;
}

// --- eSoundTrackEffect -------------------------------------------------------------------------

eSoundTrackEffect::eSoundTrackEffect(cBase* owner) : eSoundTrack(owner) {}

eSoundTrackEffect::~eSoundTrackEffect() {}

bool eSoundTrackEffect::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eSoundTrack::Read(file, pool)) {
        block.Skip();
        return false;
    }
    hEffect.Read(block);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // No further Reset is needed: the base Read has already run it, and this type keeps nothing
    // that is derived from the effect.
    return true;
}

void eSoundTrackEffect::GetName(char* out) const { CopyName(hEffect, out); }

void eSoundTrackEffect::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hEffect, mask, this, callback, user, options);
}

void eSoundTrackEffect::AssignCopy(const cBase* source) {
    const eSoundTrackEffect* other = dcast<const eSoundTrackEffect*>(source);
    if (!other || other == this) return;
    CopyTrack(*other);
    hEffect = other->hEffect;
}

float eSoundTrackEffect::GetStreamedStatus(const eSoundEffectChain* chain) const {
    const eSoundEffect* effect = hEffect.Get();
    return effect ? effect->QueryStreamedStatus(chain) : 0.0f;
}

cTimeValue eSoundTrackEffect::GetLengthEstimate(const eSoundEffectChain* chain) const {
    cTimeValue length = eSoundTrack::GetLengthEstimate(chain);
    if (const eSoundEffect* effect = hEffect.Get()) length += effect->GetLengthEstimate(chain);
    return length;
}
