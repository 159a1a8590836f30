// Groups: the ring of a factory's objects of one managed type, their creation,
// copying and deletion, the object lists of factory files, and cleaning.
#include "core/cGroup.h"

#include "core/cAssert.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cFile.h"
#include "core/cHandle.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

cDEFINE_TYPE(cGroup, cBase, 4, "Group", nullptr, nullptr, 0, 0);

cGroup::cGroup(cBase* owner, bool internal) : cBase(owner), m_bInternal(internal) {}

cGroup::~cGroup() { RemoveAll(); }

cGroup& cGroup::operator=(const cGroup&) {
    cAssertDisplayFatal("cGroup: a group is never copied; two groups would own one ring of objects");
}

void cGroup::AssignCopy(const cBase*) {
    cAssertDisplayFatal("cGroup: a group is never copied; two groups would own one ring of objects");
}

unsigned int cGroup::GetGroupTypeFlags(const cType* managed) {
    unsigned int flags = 0;
    if (managed && managed->IsExternal()) flags |= cType::kManagedTypeExternal;
    if (managed && !managed->CanAutoCreateGroup()) flags |= cType::kNoAutoGroup;
    return flags;
}

// --- The ring -------------------------------------------------------------------------------

bool cGroup::AddObject(cObject* object, const cGUID& guid, bool platformSpecific, bool refForced) {
    object->SetGUID(guid);
    object->SetOwner(this);
    if (platformSpecific) object->SetFlags(cObject::kPlatformSpecific);
    if (refForced || m_bInternal) object->SetFlags(cObject::kRefForced);
    if (!cManager::Add(object)) return false;
    if (!m_pFirst) {
        m_pFirst = object;
        object->m_pNextInGroup = object->m_pPrevInGroup = object;
    } else {
        object->m_pNextInGroup = m_pFirst;
        object->m_pPrevInGroup = m_pFirst->m_pPrevInGroup;
        m_pFirst->m_pPrevInGroup->m_pNextInGroup = object;
        m_pFirst->m_pPrevInGroup = object;
    }
    return true;
}

cObject* cGroup::FindObject(const cGUID& guid) const {
    // Every object of the ring is registered under its GUID (AddObject registers it
    // before linking it, in the same order), so the GUID's bin holds them in ring
    // order: a data set of thousands of objects is not walked once per reference.
    return m_pFirst ? cManager::Find(guid, this) : nullptr;
}

cObject* cGroup::GetNext(const cObject* object) const {
    cObject* next = object ? object->m_pNextInGroup : nullptr;
    return next == m_pFirst ? nullptr : next;
}

int cGroup::GetCount() const {
    int n = 0;
    for (cObject* o = m_pFirst; o; o = GetNext(o)) ++n;
    return n;
}

void cGroup::OnObjectDeleted(cObject* object) {
    if (!object || !object->m_pNextInGroup) return;
    if (object == m_pFirst) m_pFirst = object->m_pNextInGroup == object ? nullptr : object->m_pNextInGroup;
    object->m_pPrevInGroup->m_pNextInGroup = object->m_pNextInGroup;
    object->m_pNextInGroup->m_pPrevInGroup = object->m_pPrevInGroup;
    object->m_pNextInGroup = object->m_pPrevInGroup = nullptr;
}

cObject* cGroup::CreateObject(const cType* type, const cGUID& guid, cMemPool* pool, bool platformSpecific,
                              bool refForced) {
    if (!type) return nullptr;
    cBase* made = type->New(pool, this);
    if (!made) return nullptr;
    cObject* object = dcast<cObject*>(made);
    if (!object || !AddObject(object, guid, platformSpecific, refForced)) {
        delete made;
        return nullptr;
    }
    return object;
}

cObject* cGroup::CopyObject(const cObject* source, const cGUID& guid, cMemPool* pool) {
    if (!source) return nullptr;
    cBase* made = source->GetType()->New(pool, this);
    if (!made) return nullptr;
    cObject* copy = dcast<cObject*>(made);
    const unsigned int flags = source->GetFlags();
    if (!copy || !AddObject(copy, guid, (flags & cObject::kPlatformSpecific) != 0,
                            (flags & cObject::kRefForced) != 0)) {
        delete made;
        return nullptr;
    }
    copy->AssignCopy(source);
    return copy;
}

bool cGroup::DeleteObject(cObject* object, bool detachWhenBlocked) {
    if (object->GetMemorySize() == 0) {
        // Unlinked first, so the ring moves on whatever the destructor does.
        OnObjectDeleted(object);
        delete object;
        return true;
    }
    // Built in a block: its parts go with the block, not one by one.
    cMemBlockAllocation block(object, false);
    if (block.GetMemory()) {
        OnObjectDeleted(object);
        delete object;
        return true;
    }
    // Another thread holds a block in this pool: freeing the parts one by one would
    // hand pieces of a block back to the heap as if they were blocks of their own.
    if (!detachWhenBlocked) return false;
    OnObjectDeleted(object);
    cManager::Remove(object);
    object->SetOwner(nullptr);
    return true;
}

void cGroup::RemoveAll() {
    while (m_pFirst) DeleteObject(m_pFirst, true);
}

// --- Object lists ---------------------------------------------------------------------------

bool cGroup::ReadList(cFile& file, cMemPool* pool, unsigned int flag) {
    cReadBlock block(file, 1);
    bool more = false;
    block.Read(more);
    while (more) {
        cHandle handle;
        handle.Read(block, pool);
        if (cObject* object = handle.Get()) object->SetFlags(flag);
        more = false;
        block.Read(more);
    }
    block.Skip();
    return true;
}

bool cGroup::ReadObjects(cFile& file, cMemPool* pool) {
    cReadBlock outer(file, 1);
    ReadList(file, pool, cObject::kRefForced);
    outer.Skip();
    return true;
}

bool cGroup::ReadLocalized(cFile& file, cMemPool* pool) { return ReadList(file, pool, cObject::kLanguageSpecific); }

// --- Visiting and cleaning ------------------------------------------------------------------

void cGroup::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                             unsigned int options) {
    if (callback) callback(from, this, user);
    if ((options & 1) && IsManagedTypeExternal() && !m_bInternal) return;
    for (cObject* o = m_pFirst; o; o = GetNext(o)) cVisitReference(o, mask, this, callback, user, options);
}

void cGroup::ClearVisitedReferences(unsigned int mask) {
    for (cObject* o = m_pFirst; o; o = GetNext(o)) o->ClearVisitedReferences(mask);
}

bool cGroup::Clean(unsigned int mask, bool keep) {
    if (!IsManagedTypeExternal() || m_bInternal || m_bNeverClean) return true;
    cObject* o = m_pFirst;
    while (o) {
        cObject* next = GetNext(o);
        if (!keep) {
            o->ClearVisitedReferences(mask);
            if (!(o->GetFlags() & cObject::kVisitMarks)) DeleteObject(o, false);
        }
        o = next;
    }
    return true;
}
