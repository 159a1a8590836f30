// Groups: the objects of one managed type inside a factory, kept in a ring; they
// read the object lists of factory files and delete what cleaning did not reach.
#pragma once
#include "core/cBase.h"
#include "core/cGUID.h"

class cFile;
class cMemPool;
class cObject;

class cGroup : public cBase {
    cDECLARE_TYPE(cGroup)

    // Owner (the factory) and whether the managed type lives inside the factory's
    // own data (internal objects are never cleaned).
    cGroup(cBase* owner, bool internal);
    // Deletes every object of the ring.
    ~cGroup() override;
    // Groups are never copied: two groups naming one ring would both delete it. Both
    // forms stop the program.
    cGroup& operator=(const cGroup& source);
    void AssignCopy(const cBase* source) override;

    // The callback, then (unless option bit 0 skips groups of external objects)
    // every object of the ring with the group as referrer.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The virtual interface added here, after cBase's.
    virtual const cType* GetManagedType() const = 0;
    virtual const char* GetDataDirectory() const = 0;
    virtual const char* GetFileExtension() const = 0;
    virtual bool IsManagedTypeExternal() const = 0;

    // The type flags a group class registers with: 0x10 for an external managed
    // type, 0x20 when the managed type wants no automatic group.
    static unsigned int GetGroupTypeFlags(const cType* managed);

    bool IsInternal() const { return m_bInternal; }
    // A group switched to never be cleaned keeps its objects whatever reached them:
    // what lives for the whole program, or for the whole game, is not garbage.
    void SetNeverClean(bool on) { m_bNeverClean = on; }
    bool IsNeverClean() const { return m_bNeverClean; }

    // Sets the GUID and the owner, flags 0x2 (when asked) and 0x4 (when asked or
    // internal), registers and links the object at the end of the ring. False when
    // the handle table refuses it (the object is not linked).
    bool AddObject(cObject* object, const cGUID& guid, bool platformSpecific, bool refForced);
    // The first object of the ring with the GUID (found through the handle table).
    cObject* FindObject(const cGUID& guid) const;
    cObject* GetFirst() const { return m_pFirst; }
    // The successor in the ring; null after the last.
    cObject* GetNext(const cObject* object) const;
    int GetCount() const;
    // A new object of the type in the pool, owned and added here; null when the type
    // is abstract or not a persistent type, the pool has no room or the table is full.
    cObject* CreateObject(const cType* type, const cGUID& guid, cMemPool* pool, bool platformSpecific,
                          bool refForced);
    // A new object of the source's type, added with its 0x2 and 0x4 flags, then
    // assigned from it.
    cObject* CopyObject(const cObject* source, const cGUID& guid, cMemPool* pool);
    // Deletes every object, each together with the memory block it was built in.
    void RemoveAll();
    // Unlinks the object when it is linked here.
    void OnObjectDeleted(cObject* object);

    // An object list: a version-1 block holding a version-2 block of (bool true,
    // reference record) ended by bool false. Resolved references get 0x4.
    static bool ReadObjects(cFile& file, cMemPool* pool);
    // A localised list: a version-1 block of (bool true, reference record) ended by
    // bool false. Resolved references get 0x100.
    static bool ReadLocalized(cFile& file, cMemPool* pool);

    // Cleaning.
    void ClearVisitedReferences(unsigned int mask);
    // Groups of external objects: unless keeping, clears the mask's marks on every
    // object and deletes each object left without any mark. A never-cleaned group
    // is left alone.
    bool Clean(unsigned int mask, bool keep);

private:
    // Deletes the object inside a block over its own memory when it was built in
    // one. Should another thread's block keep that from happening, the object is not
    // deleted: it is kept (answer false) or, when asked, only detached from the ring
    // and the handle table, its memory left to the pool.
    bool DeleteObject(cObject* object, bool detachWhenBlocked);
    static bool ReadList(cFile& file, cMemPool* pool, unsigned int flag);

    bool m_bInternal;
    bool m_bNeverClean = false;
    cObject* m_pFirst = nullptr;
};

// The group class of a managed type T: register it under cGroup with no display
// name, alignment 4 and cGroup::GetGroupTypeFlags(T::Type()).
template <typename T>
class cGroupT : public cGroup {
public:
    explicit cGroupT(cBase* owner) : cGroup(owner, !T::Type()->IsExternal()) {}
    const cType* GetManagedType() const override { return T::Type(); }
    const char* GetDataDirectory() const override { return T::Type()->GetDataDirectory(); }
    const char* GetFileExtension() const override { return T::Type()->GetFileExtension(); }
    bool IsManagedTypeExternal() const override { return T::Type()->IsExternal(); }
};
