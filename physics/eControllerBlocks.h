// Small helpers the controller, template and config classes share for their blocks
// and copies.
#pragma once
#include "core/cBase.h"
#include "core/cReadBlock.h"

// A block of version 1 exactly that holds only its base's block.
template <typename Base>
bool ReadWrapped(Base* self, cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !self->Base::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// Copies from an object of exactly the class or a subclass; nothing from another.
template <typename T>
void CopyFrom(T* self, const cBase* source) {
    if (const T* other = dcast<const T*>(source)) *self = *other;
}

// A new object of the class (its own factory, which the registry may lack) with
// this one's fields.
template <typename T>
cBase* CopyOf(const T* self, cMemPool* pool, cBase* owner) {
    cBase* copy = T::New(pool, owner);
    if (copy) copy->AssignCopy(self);
    return copy;
}
