// Root of every engine object: the owner link, the virtual interface that every
// data class shares, type tests, the checked downcast and the type macros.
#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

#include "core/cType.h"

class cFile;
class cMemPool;
class cReadBlock;

// Runs a class's Type() during static start-up, so the record exists before main.
struct cTypeRegistrar {
    explicit cTypeRegistrar(const cType* (*type)()) { type(); }
};

class cBase {
    static const cTypeRegistrar s_typeRegistrar;

public:
    static const cType* s_pType;
    static const cType* Type();

    explicit cBase(cBase* owner) : m_pOwner(owner) {}
    cBase(const cBase&) = delete;
    // An object keeps its own owner when its contents are assigned.
    cBase& operator=(const cBase&) { return *this; }

    // The virtual interface, in the engine's slot order.
    virtual const cType* GetType() const;
    // A new object of this object's type in the pool with the owner, assigned from
    // this one; null when the pool has no room.
    virtual cBase* Copy(cMemPool* pool, cBase* owner) const;
    virtual void SetDirty();
    virtual bool IsEditable() const;
    virtual bool Read(cFile& file, cMemPool* pool);
    // Rebuilds derived state after reading.
    virtual void Reset(cMemPool* pool, bool);
    // Writes the object's name into the buffer (empty here).
    virtual void GetName(char* out) const;
    virtual const void* GetProperties() const;
    virtual ~cBase();
    virtual void OnMemPoolReset(const cMemPool* pool, unsigned int);
    // Here only: hands (from, this, user) to the callback when there is one.
    virtual void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options);
    // Copies the fields of a source of the same class.
    virtual void AssignCopy(const cBase* source) = 0;

    cBase* GetOwner() const { return m_pOwner; }
    void SetOwner(cBase* owner) { m_pOwner = owner; }

    // The object's type is the given one or derives from it (false for null).
    bool IsA(const cType* type) const;
    bool IsExactlyA(const cType* type) const;
    // The nearest owner above this object (never the object itself) that is of the type.
    cBase* GetFirstOwner(const cType* type) const;

    // Steps over one nested block of any version (an owned object whose class is
    // not registered).
    static void SkipRead(cReadBlock& block);

    // Engine objects live in pools. On this 64-bit host they are aligned for their
    // pointers; classes holding 16-byte vectors declare their own form with 16.
    static constexpr int kObjectAlignment = alignof(void*) > 4 ? static_cast<int>(alignof(void*)) : 4;
    static void* operator new(std::size_t size, cMemPool* pool, const char* file, int line);
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    // Every object goes back to the pool that owns its address, whichever that is.
    static void operator delete(void* p);
    static void operator delete(void* p, cMemPool*, const char*, int);
    static void operator delete(void*, void*) noexcept {}

    // Memory for one object, from the pool (the main heap when it is null).
    static void* AllocObject(cMemPool* pool, unsigned int size, int alignment);

private:
    cBase* m_pOwner;
};

// The object as the target class when it is of that class's type, else null:
// dcast<cNamed*>(base), dcast<const cNamed*>(constBase).
template <typename T, typename S>
inline T dcast(S* p) {
    static_assert(std::is_pointer_v<T>, "dcast converts to a pointer type");
    using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
    return p && p->IsA(Target::Type()) ? static_cast<T>(p) : nullptr;
}

// The factory a class registers: none for an abstract class.
template <typename T>
constexpr cType::cFactoryFn cTypeFactory() {
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
        return &T::New;
}

// Constructs a T with its owner in memory of T's size from the pool, aligned to
// the registered alignment (raised to what the host needs for T).
template <typename T>
cBase* cNewObject([[maybe_unused]] cMemPool* pool, [[maybe_unused]] cBase* owner, [[maybe_unused]] int alignment) {
    if constexpr (std::is_abstract_v<T>) {
        return nullptr;
    } else {
        int align = alignment > static_cast<int>(alignof(T)) ? alignment : static_cast<int>(alignof(T));
        void* p = cBase::AllocObject(pool, static_cast<unsigned int>(sizeof(T)), align);
        return p ? ::new (p) T(owner) : nullptr;
    }
}

// In the body of every class that can exist in data: its type record, its factory
// and the type query. Leaves the class in its public section.
#define cDECLARE_TYPE(Class)                                   \
private:                                                       \
    static const cTypeRegistrar s_typeRegistrar;               \
                                                               \
public:                                                        \
    static const cType* s_pType;                               \
    static const cType* Type();                                \
    static cBase* New(cMemPool* pool, cBase* owner);           \
    const cType* GetType() const override { return Type(); }

// In the class's source unit: registers the class under Parent before main, with
// its id, display name (null for group types), data directory and extension (null
// to take the parent's), allocation alignment (0 for abstract classes) and flags
// (0 to take the parent's). The flags are evaluated after the parent's record
// exists, so they may be computed from other types.
#define cDEFINE_TYPE(Class, Parent, id, displayName, directory, extension, alignment, flags) \
    cDEFINE_TYPE_WITH_FACTORY(Class, Parent, cTypeFactory<Class>(), id, displayName, directory, extension, alignment, flags)

// The same registration with no factory in the record: data that names the class
// is stepped over (the slot stays null) while code can still make one with New.
#define cDEFINE_TYPE_NO_FACTORY(Class, Parent, id, displayName, directory, extension, alignment, flags) \
    cDEFINE_TYPE_WITH_FACTORY(Class, Parent, nullptr, id, displayName, directory, extension, alignment, flags)

#define cDEFINE_TYPE_WITH_FACTORY(Class, Parent, factory, id, displayName, directory, extension, alignment, flags) \
    const cType* Class::s_pType = nullptr;                                                                       \
    const cType* Class::Type() {                                                                                 \
        if (!s_pType) {                                                                                          \
            const cType* parentType = Parent::Type();                                                            \
            s_pType = cType::InitializeType(#Class, displayName, id, parentType, factory, directory, extension,  \
                                            alignment, flags);                                                   \
        }                                                                                                        \
        return s_pType;                                                                                          \
    }                                                                                                            \
    cBase* Class::New(cMemPool* pool, cBase* owner) { return cNewObject<Class>(pool, owner, alignment); }       \
    const cTypeRegistrar Class::s_typeRegistrar(&Class::Type)
