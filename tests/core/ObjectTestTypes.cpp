// The object-model test classes and their file writers.
#include "tests/core/ObjectTestTypes.h"

#include <cstdio>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

namespace objtest {

// Gives the object-model tests small concrete classes to load, copy and walk, with writers that
// produce matching bytes. Each Read opens a version-1 block, reads its base class from the same
// file, then takes its own fields in the order the writers emit them, so a layout change has to be
// made on both sides. The VisitReferences methods report the base class first and then the handles
// the class adds. Constructors and destructors share g_live, which the test fixture compares
// before and after each test.
int g_live = 0;

cDEFINE_TYPE(tThing, cObject, kThingId, "Thing", "Things", "thg", 4, cType::kExternal);
cDEFINE_TYPE(tBigThing, tThing, kBigThingId, "Big Thing", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPart, cObject, kPartId, "Part", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tStatic, cObject, kStaticId, "Static", "Statics", "sta", 4, cType::kExternal | cType::kNoAutoGroup);
// The flags are computed from the type of the objects the group holds, so they follow the flags
// given to tThing above.
cDEFINE_TYPE(tThingGroup, cGroup, kThingGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tThing::Type()));
cDEFINE_TYPE(tPartGroup, cGroup, kPartGroupId, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(tPart::Type()));
cDEFINE_TYPE(tStaticGroup, cGroup, kStaticGroupId, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tStatic::Type()));
cDEFINE_TYPE(tSet, cFactory, kSetId, "Set", "Sets", "set", 4, cType::kExternal);

bool tThing::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so with any other version the base class is not read at all.
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The reference comes before the number because linked data may be stored inline right behind
    // its record and must be consumed first.
    m_link.Read(block);
    block.Read(m_value);
    // Damage is checked once, after both reads, so the fields may already have changed when the
    // answer is false.
    return !block.IsDamaged();
}

void tThing::AssignCopy(const cBase* source) {
    // A source of another class casts to null and leaves this object unchanged.
    if (const tThing* other = dcast<const tThing*>(source)) *this = *other;
}

void tThing::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                             unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The object's own link is reported with this as the referring object, while the base class
    // gets the caller's from.
    cVisitReference(m_link, mask, this, callback, user, options);
}

bool tPart::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_thing.Read(block);
    block.Read(m_value);
    return !block.IsDamaged();
}

void tPart::AssignCopy(const cBase* source) {
    if (const tPart* other = dcast<const tPart*>(source)) *this = *other;
}

void tPart::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_thing, mask, this, callback, user, options);
}

void tStatic::AssignCopy(const cBase* source) {
    if (const tStatic* other = dcast<const tStatic*>(source)) *this = *other;
}

bool tSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    for (cHandleT<tThing>& root : m_roots) root.Read(block);
    ReadGroups(block, pool);
    return !block.IsDamaged();
}

void tSet::AssignCopy(const cBase* source) {
    // Only the factory part is copied; m_roots, m_children and m_nChildren keep this set's values.
    if (const tSet* other = dcast<const tSet*>(source)) cFactory::operator=(*other);
}

void tSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                           unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    for (cHandleT<tThing>& root : m_roots) cVisitReference(root, mask, this, callback, user, options);
}

void tSet::GetChildFactories(cFactory** children, int& count) {
    // The caller's array needs m_nChildren places; nothing here checks its length.
    for (int i = 0; i < m_nChildren; ++i) children[i] = m_children[i];
    count = m_nChildren;
}

int AddTestGroups(const cType** out) {
    out[0] = tThingGroup::Type();
    out[1] = tPartGroup::Type();
    out[2] = tStaticGroup::Type();
    return 3;
}

// --- Writers --------------------------------------------------------------------------------

void WriteThing(DataFileWriter& w, const std::string& name, const Ref& link, int value, bool packed,
                const std::function<void(DataFileWriter&)>& inlineLink) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    WriteRef(w, link, packed);
    // An empty function tests false, so a plain record is followed directly by the value.
    if (inlineLink) inlineLink(w);
    w.S32(value).End();
}

void WritePart(DataFileWriter& w, const std::string& name, const Ref& thing, int value, bool packed,
               const std::function<void(DataFileWriter&)>& inlineThing) {
    // tPart stores the same sequence as tThing, so one writer serves both; changing either Read
    // means splitting them.
    WriteThing(w, name, thing, value, packed, inlineThing);
}

}  // namespace objtest
