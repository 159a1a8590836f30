// References between data objects: the 32-bit handle (slot and salt in the global
// table), its typed form, and the 32-bit object key used in bit streams.
#pragma once
#include "core/cGUID.h"
#include "core/cManager.h"
#include "core/cName.h"

class cInStream;
class cMemPool;
class cObject;
class cOutStream;
class cReadBlock;
class cType;

// The two GUID words of an object XORed: how a reference travels in a bit stream.
class cObjectKey {
public:
    cObjectKey() = default;
    explicit cObjectKey(unsigned int key) : m_nKey(key) {}
    // 0 for null.
    cObjectKey(const cObject* object);
    static unsigned int FromGUID(const cGUID& guid) { return guid.a ^ guid.b; }

    unsigned int GetValue() const { return m_nKey; }
    // A GUID that carries only the key: first word the key, second 0.
    cGUID GetGUID() const { return cGUID(m_nKey, 0); }
    bool operator==(const cObjectKey& o) const { return m_nKey == o.m_nKey; }
    bool operator!=(const cObjectKey& o) const { return m_nKey != o.m_nKey; }

private:
    unsigned int m_nKey = 0;
};

class cHandle {
public:
    static constexpr unsigned int kIndexMask = 0xFFFFu;

    cHandle() = default;
    // The object's handle; null for null.
    cHandle(const cObject* object);
    cHandle(const cHandle&) = default;
    cHandle& operator=(const cHandle&) = default;

    // The registered object, only while its slot still holds the object this handle
    // was given (salt included); null otherwise. Two loads and a compare, no lock.
    cObject* Get() const {
        unsigned int slot = m_nHandle & kIndexMask;
        if (!m_nHandle || slot >= static_cast<unsigned int>(cManager::kMaxObjects)) return nullptr;
        return cManager::s_nHandles[slot] == m_nHandle ? cManager::s_pInstances[slot] : nullptr;
    }
    operator cObject*() const { return Get(); }
    // The object in the slot without the salt test, for a caller that has just
    // checked Get; null only for the null handle.
    cObject* operator->() const {
        unsigned int slot = m_nHandle & kIndexMask;
        if (!m_nHandle || slot >= static_cast<unsigned int>(cManager::kMaxObjects)) return nullptr;
        return cManager::s_pInstances[slot];
    }

    bool operator==(const cHandle& o) const { return m_nHandle == o.m_nHandle; }
    bool operator!=(const cHandle& o) const { return m_nHandle != o.m_nHandle; }
    bool IsNull() const { return m_nHandle == 0; }
    // True while the handle names a live object.
    bool Resolves() const { return Get() != nullptr; }
    unsigned int GetValue() const { return m_nHandle; }
    // The handle as the word untyped property values carry.
    void SetValue(unsigned int value) { m_nHandle = value; }
    void Empty() { m_nHandle = 0; }

    // Reads a reference record and resolves it through the pool's factory: found,
    // loaded now, or a placeholder flagged 0x8. The handle keeps its value when the
    // record resolves to nothing.
    void Read(cReadBlock& block, cMemPool* pool);
    // Clears the handle, then reads with the pool that holds the handle itself.
    void Read(cReadBlock& block);
    // Reads a record for its effects (finding, loading, placeholders) only.
    static void SkipRead(cReadBlock& block, cMemPool* pool);

    // The resolved object's key as a 32-bit unsigned field in short form.
    void Write(cOutStream& out) const;
    // Finds the loaded object with the key read; a non-zero key that names no loaded
    // object gives null and marks the stream's unresolved reference.
    void Read(cInStream& in);

    // The object's name; "( Unnamed )", "<none>" for null, "[???]" for a dead handle.
    cName GetName() const;

    // True when the handle resolves to an object of the type (or a derived one).
    bool ResolvesTo(const cType* type) const;

protected:
    // The reads of the typed handles: a record or key naming an object that is not
    // of the expected type resolves to nothing (a stream marks it unresolved).
    void ReadOfType(cReadBlock& block, cMemPool* pool, const cType* expected);
    void ReadOfType(cReadBlock& block, const cType* expected);
    void ReadOfType(cInStream& in, const cType* expected);

private:
    friend class cManager;
    unsigned int m_nHandle = 0;
};
static_assert(sizeof(cHandle) == 4);

// A handle typed by the class of the object it names. Records naming an object of
// another class are refused, so Get never hands out a wrong kind of object.
template <typename T>
class cHandleT : public cHandle {
public:
    cHandleT() = default;
    cHandleT(const T* object) : cHandle(object) {}
    cHandleT(const cHandleT&) = default;
    cHandleT& operator=(const cHandleT&) = default;

    T* Get() const { return static_cast<T*>(cHandle::Get()); }
    operator T*() const { return Get(); }
    T* operator->() const { return static_cast<T*>(cHandle::operator->()); }

    bool operator==(const cHandleT& o) const { return GetValue() == o.GetValue(); }
    bool operator!=(const cHandleT& o) const { return GetValue() != o.GetValue(); }
    // Against a pointer: the object it resolves to, so a dead handle equals null. One
    // form per kind of pointer, so none is ambiguous with the pointer conversion.
    bool operator==(const T* p) const { return Get() == p; }
    bool operator!=(const T* p) const { return Get() != p; }
    bool operator==(T* p) const { return Get() == p; }
    bool operator!=(T* p) const { return Get() != p; }
    bool operator==(decltype(nullptr)) const { return Get() == nullptr; }
    bool operator!=(decltype(nullptr)) const { return Get() != nullptr; }

    void Read(cReadBlock& block, cMemPool* pool) { ReadOfType(block, pool, T::Type()); }
    void Read(cReadBlock& block) { ReadOfType(block, T::Type()); }
    void Read(cInStream& in) { ReadOfType(in, T::Type()); }
    // The same read where T is only declared (a layer reading references to a higher
    // layer's objects): the caller names T's type record.
    void ReadAs(cReadBlock& block, const cType* type) { ReadOfType(block, type); }
    void ReadAs(cInStream& in, const cType* type) { ReadOfType(in, type); }
};
