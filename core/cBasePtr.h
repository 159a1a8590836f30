// Owning pointer to one polymorphic sub-object, one word wide: the object, or when
// empty the owner's address with bit 0 set, so an empty pointer still knows its owner.
#pragma once
#include <cstdint>

#include "core/cBase.h"
#include "core/cMemPool.h"

class cReadBlock;

class cBasePtr {
public:
    explicit cBasePtr(cBase* owner) : m_word(reinterpret_cast<uintptr_t>(owner) | 1) {}
    // Deletes the object, if any.
    ~cBasePtr() { Clear(); }
    cBasePtr(const cBasePtr&) = delete;

    // True when empty: the word holds the owner.
    bool IsPtrOwner() const { return (m_word & 1) != 0; }
    operator cBase*() const { return IsPtrOwner() ? nullptr : reinterpret_cast<cBase*>(m_word); }
    explicit operator bool() const { return !IsPtrOwner(); }
    bool operator==(const cBase* p) const { return static_cast<cBase*>(*this) == p; }
    bool operator!=(const cBase* p) const { return static_cast<cBase*>(*this) != p; }
    // Pointers to subclasses compare here too, not through the conversions.
    template <typename T>
    bool operator==(const T* p) const {
        return *this == static_cast<const cBase*>(p);
    }
    template <typename T>
    bool operator!=(const T* p) const {
        return *this != static_cast<const cBase*>(p);
    }

    // The remembered owner when empty, else the object's own owner.
    cBase* GetOwner() const;
    // Deletes the object; the pointer keeps the object's owner.
    void Clear();
    // Takes ownership of the object (its owner is left as it is); the previous one
    // is deleted unless it is the same.
    cBasePtr& operator=(cBase* object);
    // A copy of the other's object through its Copy, in the pool holding this pointer
    // with this pointer's owner. Assigning a pointer to itself changes nothing.
    cBasePtr& operator=(const cBasePtr& other);

    // One owned record: an object of the stored type is read in place, another is
    // replaced, no object or an unknown type leaves the pointer empty. False when
    // the block is damaged.
    bool Read(cReadBlock& block) { return Read(block, nullptr); }

protected:
    // Records of another class than `type` (or its subclasses) leave it empty.
    bool Read(cReadBlock& block, const cType* type);

    uintptr_t m_word;
};

static_assert(sizeof(cBasePtr) == sizeof(void*), "an owning pointer is one word");

// The same pointer with a typed view; kept on its own it lives in a pool and goes
// back to the pool holding it.
template <typename T>
class cBasePtrT : public cBasePtr, public cPoolObject {
public:
    explicit cBasePtrT(cBase* owner) : cBasePtr(owner) {}
    ~cBasePtrT() {}

    T* Get() const { return static_cast<T*>(static_cast<cBase*>(*this)); }
    T* operator->() const { return Get(); }
    operator T*() const { return Get(); }

    cBasePtrT& operator=(T* object) {
        cBasePtr::operator=(object);
        return *this;
    }
    cBasePtrT& operator=(const cBasePtrT& other) {
        cBasePtr::operator=(other);
        return *this;
    }

    // Only records of T or its subclasses are taken: data cannot put an object of
    // another class where T is expected.
    bool Read(cReadBlock& block) { return cBasePtr::Read(block, T::Type()); }
};
