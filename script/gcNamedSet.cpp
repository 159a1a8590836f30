// Named sets: the block forms, sizing to the enumeration, copies.
#include "script/gcNamedSet.h"

#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Loads value arrays and keeps their length in step with an enumeration. The base block supplies
// the enumeration, the typed block the values, and Reset then fits the array to the entries.
cDEFINE_TYPE(gcNamedSet, cBase, 173, "Named Set", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcBoolSet, gcNamedSet, 175, "Bool Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcFloatSet, gcNamedSet, 174, "Float Set", nullptr, nullptr, 4, 0);

bool gcNamedSet::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_enumeration.Read(block);
    return !block.IsDamaged();
}

void gcNamedSet::Reset(cMemPool*, bool) {
    const cEnumeration* enumeration = m_enumeration.Get();
    if (enumeration && !enumeration->DidLoadFail()) SetSize(enumeration->GetSize());
}

void gcNamedSet::GetName(char* out) const {
    if (!out) return;
    // Length plus one takes the terminator along, so the caller's buffer must hold the whole name
    // and that character.
    const cName name = m_enumeration.GetName();
    memcpy(out, name.Get(), static_cast<size_t>(name.GetLength()) + 1);
}

void gcNamedSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_enumeration, mask, this, callback, user, options);
}

template <typename T>
bool gcNamedSetT<T>::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcNamedSet::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // A negative count, or one the block cannot hold, fails the read before anything
    // is allocated.
    int count = 0;
    if (block.ReadCount(count, cBlockForm<T>::MinSize(block))) {
        if (!m_values.SetSize(count, T{}))
            block.MarkDamaged();
        else if (count > 0)
            block.Read(count, &m_values[0]);
    }
    const bool ok = !block.IsDamaged();
    // The result is taken first, so resizing cannot alter it. Three stored values for an
    // enumeration of five entries end as five, the last two zero.
    Reset(pool, true);
    return ok;
}

template <typename T>
void gcNamedSetT<T>::AssignCopy(const cBase* source) {
    // The check uses this object's dynamic type, which is what permits the static_cast below.
    if (source == this || !source || !source->IsA(GetType())) return;
    const gcNamedSetT& other = *static_cast<const gcNamedSetT*>(source);
    m_enumeration = other.m_enumeration;
    m_values = other.m_values;
}

// The template's members are defined in this source file, so a set of another value type needs its
// own instantiation here.
template class gcNamedSetT<bool>;
template class gcNamedSetT<float>;
