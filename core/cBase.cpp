// The root object: its type record, the root behaviour of the virtual interface,
// type tests and pool allocation.
#include "core/cBase.h"

#include "core/cMemPool.h"
#include "core/cReadBlock.h"

// Null from constant initialisation, before any static constructor runs, so Type() can be called
// from another unit's registrar whatever the start-up order.
const cType* cBase::s_pType = nullptr;

const cType* cBase::Type() {
    // The first caller builds the record and later calls return the same one. A derived class's
    // Type() calls its parent's first, so this root record exists before any record that names it
    // as parent.
    if (!s_pType) s_pType = cType::InitializeType("cBase", "Base", 1, nullptr, nullptr, nullptr, nullptr, 0, 0);
    return s_pType;
}

const cTypeRegistrar cBase::s_typeRegistrar(&cBase::Type);

const cType* cBase::GetType() const { return Type(); }

cBase* cBase::Copy(cMemPool* pool, cBase* owner) const {
    const cType* type = GetType();
    // New sets the owner and AssignCopy fills in the contents. Assigning a cBase leaves m_pOwner
    // alone, so the copy keeps the owner passed in here, not the source's.
    cBase* copy = type ? type->New(pool, owner) : nullptr;
    if (copy) copy->AssignCopy(this);
    return copy;
}

void cBase::SetDirty() {}

bool cBase::IsEditable() const { return false; }

bool cBase::Read(cFile&, cMemPool*) { return true; }

void cBase::Reset(cMemPool*, bool) {}

void cBase::GetName(char* out) const {
    if (out) out[0] = 0;
}

const void* cBase::GetProperties() const { return nullptr; }

cBase::~cBase() {}

void cBase::OnMemPoolReset(const cMemPool*, unsigned int) {}

void cBase::VisitReferences(unsigned int, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int) {
    if (callback) callback(from, this, user);
}

bool cBase::IsA(const cType* type) const {
    const cType* mine = GetType();
    return mine && mine->IsDerivedFrom(type);
}

// The null test matters: without it, a null type would match an object whose GetType() gives null.
bool cBase::IsExactlyA(const cType* type) const { return type && GetType() == type; }

cBase* cBase::GetFirstOwner(const cType* type) const {
    // The walk starts one link up, so an object of the wanted type does not find itself.
    for (cBase* owner = m_pOwner; owner; owner = owner->m_pOwner)
        if (owner->IsA(type)) return owner;
    return nullptr;
}

void cBase::SkipRead(cReadBlock& block) {
    cReadBlock skipped(*block.GetFile(), 0);
    skipped.Skip();
}

void* cBase::operator new(std::size_t size, cMemPool* pool, const char* file, int line) {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kObjectAlignment, file, line);
}

void cBase::operator delete(void* p) { cMemPool::FreeToOwner(p); }

// The matching form for the pool operator new: the language calls it when a constructor throws
// inside such a new expression. The pool argument is not needed, since the address identifies its
// owner.
void cBase::operator delete(void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }

void* cBase::AllocObject(cMemPool* pool, unsigned int size, int alignment) {
    return cMemPool::AllocFrom(pool, size, alignment, nullptr, 0);
}
