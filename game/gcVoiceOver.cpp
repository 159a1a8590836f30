// Voice-over sound data and its subtitle.
#include "game/gcVoiceOver.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcStringTable.h"

// Loads, copies and reports the references of a sound data object that adds one string handle
// pair, the subtitle. The sound data base handles its own part first in each of these steps.
cDEFINE_TYPE(gcVoiceOver, eSoundData, 354, "Voice Over", "VoiceOvers", "vo", 4, cType::kExternal);

gcVoiceOver::gcVoiceOver(cBase* owner) : eSoundData(owner) {}

gcVoiceOver::~gcVoiceOver() {}

bool gcVoiceOver::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    // The base block lies inside this one ahead of the subtitle, so it must be read first; an
    // unsupported version stops before the base is touched.
    if (version < 3 || version > 4 || !eSoundData::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_subtitle.Read(block);
    // Dropped before the damage check, so a broken second pair still fails the read.
    if (version == 3) StringPair::SkipRead(block, pool);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcVoiceOver::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    eSoundData::VisitReferences(mask, from, callback, user, options);
    // The handle is reported with this object as the referrer, not the caller's from.
    cVisitReference(m_subtitle.GetHandle(), mask, this, callback, user, options);
}

void gcVoiceOver::AssignCopy(const cBase* source) {
    const gcVoiceOver* s = dcast<const gcVoiceOver*>(source);
    if (!s || s == this) return;
    CopySoundData(*s);
    m_subtitle = s->m_subtitle;
}
