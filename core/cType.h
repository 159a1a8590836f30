// Run-time type records: one per registered class, found by the numeric id that
// data files store, giving its factory, data directory, extension and flags.
#pragma once

class cBase;
class cMemPool;
class cTypeRegistry;

class cType {
public:
    using cFactoryFn = cBase* (*)(cMemPool* pool, cBase* owner);

    enum eFlags : unsigned int {
        kExternal = 0x1,             // stored one object per file, named by GUID
        kManagedTypeExternal = 0x10, // on group types whose managed type is external
        kNoAutoGroup = 0x20,         // no group made by a plain cFactory::CreateGroups
    };

    // Records are made empty inside a registry and filled by its registration.
    constexpr cType() = default;
    cType(const cType&) = delete;
    cType& operator=(const cType&) = delete;

    // Registers a type in the program's registry (name, display name, id, parent,
    // factory, directory, extension, alignment, flags). A known id answers its
    // first record unchanged; a full registry answers null.
    static cType* InitializeType(const char* name, const char* displayName, unsigned int id,
                                 const cType* parent, cFactoryFn factory, const char* directory,
                                 const char* extension, int alignment, unsigned int flags);
    // The record with the id, or null. The flag is accepted and has no effect.
    static const cType* GetTypeFromId(unsigned int id, bool = false);
    // The registered types in ascending unsigned id order.
    static int GetNumTypes();
    static const cType* GetTypeByIndex(int index);
    static cTypeRegistry& GetRegistry();

    // A new object of this type in the pool with the owner; null for an abstract
    // type or when the pool has no room.
    cBase* New(cMemPool* pool, cBase* owner) const;

    // True when the given type is this one or one of its ancestors.
    bool IsDerivedFrom(const cType* type) const;

    bool IsAbstract() const { return m_factory == nullptr; }
    bool IsExternal() const { return (m_flags & kExternal) != 0; }
    bool IsManagedTypeExternal() const { return (m_flags & kManagedTypeExternal) != 0; }
    bool CanAutoCreateGroup() const { return (m_flags & kNoAutoGroup) == 0; }

    unsigned int GetTypeId() const { return m_id; }
    const char* GetName() const { return m_name; }
    const char* GetFriendlyName() const { return m_displayName; }
    const char* GetDataDirectory() const { return m_directory; }
    const char* GetFileExtension() const { return m_extension; }
    int GetAlignment() const { return m_alignment; }
    unsigned int GetFlags() const { return m_flags; }
    cFactoryFn GetFactory() const { return m_factory; }

    // The tree of types: direct subclasses form a ring in registration order.
    const cType* GetParent() const { return m_parent; }
    const cType* GetFirstChild() const { return m_firstChild; }
    const cType* GetNextSibling() const { return m_next; }
    const cType* GetPrevSibling() const { return m_prev; }

private:
    friend class cTypeRegistry;

    unsigned int m_flags = 0;
    unsigned int m_id = 0;
    const char* m_name = nullptr;
    const char* m_displayName = nullptr;
    cFactoryFn m_factory = nullptr;
    const char* m_directory = nullptr;
    const char* m_extension = nullptr;
    int m_alignment = 0;
    const cType* m_parent = nullptr;
    cType* m_firstChild = nullptr;
    cType* m_prev = nullptr;
    cType* m_next = nullptr;
};

// A fixed table of type records. The program uses one, filled by the classes'
// static registration before main; tests may make their own small ones.
class cTypeRegistry {
public:
    static constexpr int kMaxTypes = 1000;

    constexpr cTypeRegistry() = default;
    cTypeRegistry(const cTypeRegistry&) = delete;
    cTypeRegistry& operator=(const cTypeRegistry&) = delete;

    cType* InitializeType(const char* name, const char* displayName, unsigned int id, const cType* parent,
                          cType::cFactoryFn factory, const char* directory, const char* extension, int alignment,
                          unsigned int flags);
    const cType* GetTypeFromId(unsigned int id) const;
    int GetNumTypes() const { return m_nTypes; }
    // Ascending unsigned id order; null outside 0..count-1.
    const cType* GetTypeByIndex(int index) const;

private:
    // Index of the first entry whose id is not below the given one.
    int LowerBound(unsigned int id) const;

    cType m_records[kMaxTypes];     // in registration order; never move
    cType* m_pTypes[kMaxTypes] = {}; // the used records by ascending id
    int m_nTypes = 0;
};
