// Collision masks and mask sets: registrations, the current and legacy stored forms,
// copies and reference visits.
#include "collision/eCollisionMask.h"

#include "collision/eSurfaceProperty.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Bit 0x4 of the asset flags has no name of its own; it is kept as registered.
namespace {
// Registers the mask and mask set types with their groups, and reads, copies and visits their
// objects. A mask's read branches on its block version: old layouts go through a nested block
// followed by event blocks that are passed over, later ones hold the two mask words directly.
// Blocks are consumed strictly in stored order, since each read starts where the previous one
// stopped.
constexpr unsigned int kMaskAssetFlags = cType::kExternal | 0x4u;
}

cDEFINE_TYPE(eCollisionMask, cObject, 126, "Collision Mask", "CollisionMasks", "srf", 4, kMaskAssetFlags);
cDEFINE_TYPE(eCollisionMaskSet, cObject, 59, "Collision Mask Set", "CollisionMaskSets", "ss", 4, kMaskAssetFlags);
cDEFINE_TYPE(eCollisionMaskGroup, cGroup, 58, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eCollisionMask::Type()));
cDEFINE_TYPE(eCollisionMaskSetGroup, cGroup, 60, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eCollisionMaskSet::Type()));

// --- eCollisionMask -------------------------------------------------------------------------

void eCollisionMask::eEventSkip::Skip(cFile& file) {
    cReadBlock block(file);
    block.Skip();
}

bool eCollisionMask::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kCurrentVersion);
    const unsigned int version = block.GetVersion();
    // Versions beyond the current one read as the current one; a damaged block
    // reports a version no reader accepts.
    if (version < 2 || version == cReadBlock::kDamagedVersion) {
        block.Skip();
        return false;
    }
    // Versions 2 to 7 take the legacy path. Version 8 has no base object data and goes straight to
    // the two words, while 9 and up read the base first.
    if (version < 8) return ReadLegacy(block, file, pool);
    if (version >= 9 && !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nBits);
    block.Read(m_nSecond);
    if (version <= 9) {
        // A reference and a surface that these versions stored and nothing reads.
        cHandle::SkipRead(block, pool);
        eSurfacePropertyTable::Pair::SkipRead(block, pool);
    }
    // The words are assigned before damage is checked, so a false result can leave the mask
    // already changed.
    return !block.IsDamaged();
}

bool eCollisionMask::ReadLegacy(cReadBlock& outer, cFile& file, cMemPool* pool) {
    const unsigned int version = outer.GetVersion();
    if (!ReadInner(file, pool)) {
        outer.Skip();
        return false;
    }
    // The number of blocks to pass over grows with the outer version: one at 2, two at 3, four
    // from 4 on. Version 6, for example, passes four, then the extra block, then three more, eight
    // in all; version 7 has no extra block and passes seven.
    int events = 1;
    if (version >= 3) events += 1;
    if (version >= 4) events += 2;
    for (int i = 0; i < events; ++i) eEventSkip::Skip(file);
    if (version == 5 || version == 6) {
        cReadBlock extra(file);
        extra.Skip();
    }
    if (version >= 6)
        for (int i = 0; i < 3; ++i) eEventSkip::Skip(file);
    return !outer.IsDamaged();
}

bool eCollisionMask::ReadInner(cFile& file, cMemPool* pool) {
    cReadBlock inner(file);
    // The nested block has its own version range, 6 to 14, unrelated to the outer block's.
    const unsigned int version = inner.GetVersion();
    if (version < 6 || version > 14 || !cObject::Read(file, pool)) {
        inner.Skip();
        return false;
    }
    inner.Read(m_nBits);
    unsigned int unused = 0;
    // This word lies between the two kept ones and must be consumed for m_nSecond to read the
    // right value.
    inner.Read(unused);
    // Only version 6 gets here, as lower ones were refused above.
    if (version <= 6) {
        float dropped[4];
        inner.Read(4, dropped);
    }
    inner.Read(m_nSecond);
    // The result is taken before the skip, which passes any remaining data so that the caller's
    // event blocks follow.
    const bool ok = !inner.IsDamaged();
    inner.Skip();
    return ok;
}

void eCollisionMask::AssignCopy(const cBase* source) {
    const eCollisionMask* other = dcast<const eCollisionMask*>(source);
    // A source of another type, a null one or the mask itself leaves this object unchanged.
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_nBits = other->m_nBits;
    m_nSecond = other->m_nSecond;
}

// --- eCollisionMaskSet ----------------------------------------------------------------------

bool eCollisionMaskSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_masks);
    return !block.IsDamaged();
}

void eCollisionMaskSet::AssignCopy(const cBase* source) {
    const eCollisionMaskSet* other = dcast<const eCollisionMaskSet*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_masks = other->m_masks;
}

void eCollisionMaskSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The set names itself as the referrer of its masks, whereas the base call above passes on the
    // caller's `from`.
    for (int i = 0; i < m_masks.GetSize(); ++i) cVisitReference(m_masks[i], mask, this, callback, user, options);
}
