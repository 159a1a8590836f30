// Points: registration, copies and the file block.
#include "navigation/ePoint.h"

#include "core/cReadBlock.h"
#include "math/mBlockForms.h"

// Registers the point type and its group, and gives points their copy and load. Loading collects
// the frame and the value in locals and stores them only after the damage test, so a failed read
// keeps the old ones.
cDEFINE_TYPE(ePoint, cObject, 67, "Point", "Points", "pnt", 16, cType::kExternal);
cDEFINE_TYPE(ePointGroup, cGroup, 68, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(ePoint::Type()));

ePoint::ePoint(cBase* owner) : cObject(owner), m_frame(mOCS::Identity()) {}

ePoint::~ePoint() {}

void ePoint::AssignCopy(const cBase* source) {
    if (const ePoint* other = dcast<const ePoint*>(source)) {
        cObject::operator=(*other);
        m_frame = other->m_frame;
        m_nValue = other->m_nValue;
    }
}

bool ePoint::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // The version is tested first, so a block of another version is skipped before its cObject
    // part is read.
    if (block.GetVersion() != 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    mOCS frame = m_frame;
    unsigned int value = m_nValue;
    block.Read(frame);
    block.Read(value);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // A block cut short changes nothing.
    m_frame = frame;
    m_nValue = value;
    return true;
}

ePointGroup::ePointGroup(cBase* owner) : cGroupT<ePoint>(owner) {}

ePointGroup::~ePointGroup() {}
