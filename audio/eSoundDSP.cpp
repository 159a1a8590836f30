// DSP effect assets: type records, file blocks and copies.
#include "audio/eSoundDSP.h"

#include "core/cReadBlock.h"

// Loads DSP effect assets from nested versioned blocks and copies them field by field. A reverb or
// filter opens its own block, then lets eSoundDSP::Read take the block inside it, which in turn
// calls cObject::Read. Parameters go into locals first and reach the object only once the block
// has proved undamaged, so a failed read leaves the effect's own values as they were. On failure
// the level that failed skips its block before returning false, and its caller does the same.
cDEFINE_TYPE(eSoundDSP, cObject, 781, "Sound DSP", "SoundDSPs", "dsp", 0, cType::kExternal);
cDEFINE_TYPE(eSoundDSPReverb, eSoundDSP, 782, "Sound DSP Reverb", "SoundDSPs", "dsp", 4, 0);
cDEFINE_TYPE(eSoundDSPFilter, eSoundDSP, 783, "Sound DSP Filter", "SoundDSPs", "dsf", 4, 0);
cDEFINE_TYPE(eSoundDSPGroup, cGroup, 784, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSoundDSP::Type()));

// --- eSoundDSP ---------------------------------------------------------------------------------

eSoundDSP::eSoundDSP(cBase* owner) : cObject(owner) {}

eSoundDSP::~eSoundDSP() {}

bool eSoundDSP::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The order matters: a wrong version stops the test before cObject::Read can parse an unknown
    // layout, and damage is asked about only after that read has run.
    if (block.GetVersion() != 1 || !cObject::Read(file, pool) || block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

// --- eSoundDSPReverb ---------------------------------------------------------------------------

eSoundDSPReverb::eSoundDSPReverb(cBase* owner) : eSoundDSP(owner) {}

eSoundDSPReverb::~eSoundDSPReverb() {}

bool eSoundDSPReverb::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (block.GetVersion() != 2 || !eSoundDSP::Read(file, pool)) {
        block.Skip();
        return false;
    }
    float p[kNumParams] = {};
    block.Read(kNumParams, p);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // The index is the file format: p[3] is the decay time because it is stored fourth. Reordering
    // these lines would give existing files another meaning.
    fRoom = p[0];
    fRoomHF = p[1];
    fRoomRolloffFactor = p[2];
    fDecayTime = p[3];
    fDecayHFRatio = p[4];
    fReflections = p[5];
    fReflectionsDelay = p[6];
    fReverb = p[7];
    fReverbDelay = p[8];
    fDiffusion = p[9];
    fDensity = p[10];
    fHFReference = p[11];
    return true;
}

void eSoundDSPReverb::AssignCopy(const cBase* source) {
    const eSoundDSPReverb* other = dcast<const eSoundDSPReverb*>(source);
    // A source of another kind casts to null and leaves this reverb untouched.
    if (!other || other == this) return;
    *this = *other;
}

// --- eSoundDSPFilter ---------------------------------------------------------------------------

eSoundDSPFilter::eSoundDSPFilter(cBase* owner) : eSoundDSP(owner) {}

eSoundDSPFilter::~eSoundDSPFilter() {}

bool eSoundDSPFilter::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eSoundDSP::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // These zeros never reach the object. A damaged block returns before the assignments, so a new
    // filter then keeps its 5000 Hz and Q of 1.
    float gain = 0.0f, frequency = 0.0f, q = 0.0f;
    int type = 0;
    block.Read(gain);
    block.Read(type);
    block.Read(frequency);
    block.Read(q);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    fFilterGain = gain;
    nFilterType = type;
    fFilterFrequency = frequency;
    fFilterQ = q;
    return true;
}

void eSoundDSPFilter::AssignCopy(const cBase* source) {
    const eSoundDSPFilter* other = dcast<const eSoundDSPFilter*>(source);
    if (!other || other == this) return;
    *this = *other;
}

// --- eSoundDSPGroup ----------------------------------------------------------------------------

eSoundDSPGroup::eSoundDSPGroup(cBase* owner) : cGroupT<eSoundDSP>(owner) {}

eSoundDSPGroup::~eSoundDSPGroup() {}
