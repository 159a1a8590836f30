// The named bases of properties and their initializers: registration and the name
// block they share.
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUIPropertyInitializer.h"

// Gives properties and their initializers the same treatment of the name entry each holds. Read
// takes the name from a version-1 block, AssignCopy carries it over from a source of the matching
// type, and VisitReferences reports its handle to a visitor. gcUIProperty has pure virtual
// methods, so it is registered without a factory.
cDEFINE_TYPE_NO_FACTORY(gcUIProperty, cBase, 4031785921u, "UI Property", nullptr, nullptr, 0, 0);
cDEFINE_TYPE_NO_FACTORY(gcUIPropertyInitializer, cBase, 1420783701u, "UI Property Initializer", nullptr, nullptr, 0,
                        0);

namespace {

// N needs only a Read that takes the block, so both bases can share this. When the version is not
// 1 the name keeps its old value and the result is false.
template <typename N>
bool ReadPropertyName(cFile& file, N& name) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    name.Read(block);
    return !block.IsDamaged();
}

}  // namespace

bool gcUIProperty::Read(cFile& file, cMemPool*) { return ReadPropertyName(file, m_name); }

void gcUIProperty::AssignCopy(const cBase* source) {
    if (const gcUIProperty* o = dcast<const gcUIProperty*>(source)) m_name = o->m_name;
}

void gcUIProperty::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                   unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // Passes this object, not the caller's from, as the holder of the name's handle.
    cVisitReference(m_name.GetHandle(), mask, this, callback, user, options);
}

bool gcUIPropertyInitializer::Read(cFile& file, cMemPool*) { return ReadPropertyName(file, m_name); }

void gcUIPropertyInitializer::AssignCopy(const cBase* source) {
    if (const gcUIPropertyInitializer* o = dcast<const gcUIPropertyInitializer*>(source)) m_name = o->m_name;
}

void gcUIPropertyInitializer::VisitReferences(unsigned int mask, cBase* from,
                                              void (*callback)(cBase*, cBase*, void*), void* user,
                                              unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_name.GetHandle(), mask, this, callback, user, options);
}
