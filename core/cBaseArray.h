// Owning arrays of polymorphic sub-objects: each element is stored in data as a type
// id and its own block, created in the pool holding the array, copied deeply and
// deleted with the array.
#pragma once
#include <cstdint>
#include <new>

#include "core/cPoolObject.h"

class cBase;
class cMemPool;
class cReadBlock;
class cType;

// Arrays kept behind a pointer live in a pool and go back to the pool holding them.
class cBaseArray : public cPoolObject {
public:
    explicit cBaseArray(cBase* owner) : m_pElements(nullptr), m_pOwner(owner) {}
    // Deletes every element.
    ~cBaseArray() { RemoveAll(); }
    cBaseArray(const cBaseArray&) = delete;
    // Deep copy: every element copied through its Copy into this array's pool, with
    // this array's owner. Assigning an array to itself changes nothing.
    cBaseArray& operator=(const cBaseArray& other);

    // Inline: walks ask it of every array they pass. The count sits in the block's
    // header, just before the slots.
    int GetSize() const {
        return m_pElements ? static_cast<int>(reinterpret_cast<const uint32_t*>(m_pElements)[-1]) : 0;
    }
    cBase* GetOwner() const { return m_pOwner; }
    cBase* Get(int i) const { return m_pElements[i]; }
    cBase*& operator[](int i) { return m_pElements[i]; }
    cBase* operator[](int i) const { return m_pElements[i]; }

    // A block for n slots from the array's pool with its count set and the slots not
    // initialised; null for n <= 0. The array itself is not changed.
    cBase** Allocate(int n) const;
    // Releases the block without deleting any element; the array becomes empty.
    void Free();
    // Keeps the first min(n, size) slots, makes new slots null and deletes the
    // objects of dropped slots.
    void SetSize(int n);
    // Clears slot i and deletes its object.
    void DeleteItem(int i);
    // Deletes every element, then releases the block.
    void RemoveAll();
    // The old object goes unless it is the same; the new one gets the array's owner.
    void Set(int i, cBase* object);
    // Grows by one and sets the new last slot; its index.
    int Add(cBase* object);
    // At index i (below 0 counts as 0, past the end as the end); the object's owner
    // is left as it is.
    void InsertAt(int i, cBase* object);
    // Deletes the object at i and closes the gap.
    void RemoveAt(int i);
    // Moves one element to a new index; those in between shift towards the gap.
    void Move(int from, int to);
    // The first index holding the pointer, or -1.
    int Find(const cBase* object) const;

    // An s32 count and that many owned records, read in place where an element has
    // the stored type. A count the block cannot hold damages the block and leaves
    // the array as it was. False when the block is damaged.
    bool Read(cReadBlock& block) { return Read(block, nullptr); }
    void SkipRead(cReadBlock& block);
    // Reset(pool, true) on every element, in order.
    void Reset(cMemPool* pool);

protected:
    // Records of another class than `elementType` (or its subclasses) are left null.
    bool Read(cReadBlock& block, const cType* elementType);

    cBase** m_pElements;
    cBase* m_pOwner;
};

// The same array with typed elements.
template <typename T>
class cBaseArrayT : public cBaseArray {
public:
    // A slot seen as the typed pointer it holds.
    typedef T* __attribute__((__may_alias__)) Slot;

    explicit cBaseArrayT(cBase* owner) : cBaseArray(owner) {}
    ~cBaseArrayT() {}
    cBaseArrayT& operator=(const cBaseArrayT& other) {
        cBaseArray::operator=(other);
        return *this;
    }

    Slot& operator[](int i) { return reinterpret_cast<Slot&>(m_pElements[i]); }
    const Slot& operator[](int i) const { return reinterpret_cast<const Slot&>(m_pElements[i]); }
    Slot& operator[](unsigned int i) { return reinterpret_cast<Slot&>(m_pElements[i]); }
    const Slot& operator[](unsigned int i) const { return reinterpret_cast<const Slot&>(m_pElements[i]); }
    T* Get(int i) const { return static_cast<T*>(m_pElements[i]); }
    void Set(int i, T* object) { cBaseArray::Set(i, object); }

    // Only records of T or its subclasses are taken: data cannot put an object of
    // another class where T is expected.
    bool Read(cReadBlock& block) { return cBaseArray::Read(block, T::Type()); }
};
