// Factories: groups, the factory block and its group and localised lists, lookups
// through the parent factories, creating, loading and copying objects inside their
// memory blocks, and the marking and cleaning passes over the factory tree.
#include "core/cFactory.h"

#include <new>

#include "core/cAssert.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"

cDEFINE_TYPE(cFactory, cObject, 5, "Factory", nullptr, nullptr, 0, 0);

namespace {

// Where an object and what it allocates while being built go: a block of its
// recorded memory size when that is not 0, else the heap itself, never a block some
// caller further up happens to have open (the object must be freeable on its own).
class cBuildScope {
public:
    cBuildScope(cMemPool* pool, unsigned int size, const cType* type) : m_pool(pool) {
        if (size && Fits(pool, size)) {
            // The object goes first in the block, so deleting it can free the block.
            int align = type ? type->GetAlignment() : 0;
            if (align < cBase::kObjectAlignment) align = cBase::kObjectAlignment;
            ::new (m_blockSpace) cMemBlockAllocation(pool, size, align, false);
            m_bBlock = true;
        } else {
            ::new (m_suspendSpace) cMemBlockSuspend(pool);
            m_bSuspend = true;
        }
    }
    ~cBuildScope() { Close(); }
    cBuildScope(const cBuildScope&) = delete;
    cBuildScope& operator=(const cBuildScope&) = delete;

    cObject* Create(cGroup* group, const cType* type, const cGUID& guid, bool platformSpecific, bool refForced) {
        cObject* object = group->CreateObject(type, guid, m_pool, platformSpecific, refForced);
        cMemBlockAllocation* block = Block();
        if (!object && block && block->GetMemory()) {
            // Nothing was made (an abstract type, a GUID already taken): no object
            // will ever free the block, so it goes back now.
            void* memory = block->GetMemory();
            Close();
            if (m_pool) m_pool->GetAllocator()->Free(memory);
            return nullptr;
        }
        if (object && block && block->GetMemory() && static_cast<void*>(object) != block->GetMemory()) {
            // The size from the data does not even hold the object on this host: it was
            // built outside the block, and must not own parts inside it. Build it again
            // outside any block and give the block back.
            delete object;
            void* memory = block->GetMemory();
            Close();
            if (m_pool) m_pool->GetAllocator()->Free(memory);
            ::new (m_suspendSpace) cMemBlockSuspend(m_pool);
            m_bSuspend = true;
            object = group->CreateObject(type, guid, m_pool, platformSpecific, refForced);
        }
        return object;
    }

    // Bytes handed out inside the block: the object's memory size.
    unsigned int GetUsed() {
        cMemBlockAllocation* block = Block();
        return block && block->GetMemory() ? block->GetOffset() : 0;
    }

private:
    // A size from data that the pool cannot hold is not reserved at all.
    static bool Fits(cMemPool* pool, unsigned int size) {
        cMemAllocator* a = pool ? pool->GetAllocator() : nullptr;
        if (!a) return false;
        unsigned long long limit = a->GetAllocatedSize();
        if (a->GetSize() && a->GetSize() < limit) limit = a->GetSize();
        const unsigned long long used = a->GetUsedSize();
        return used < limit && static_cast<unsigned long long>(size) + 64 <= limit - used;
    }
    cMemBlockAllocation* Block() {
        return m_bBlock ? std::launder(reinterpret_cast<cMemBlockAllocation*>(m_blockSpace)) : nullptr;
    }
    void Close() {
        if (m_bBlock) Block()->~cMemBlockAllocation();
        if (m_bSuspend) std::launder(reinterpret_cast<cMemBlockSuspend*>(m_suspendSpace))->~cMemBlockSuspend();
        m_bBlock = m_bSuspend = false;
    }

    cMemPool* m_pool;
    bool m_bBlock = false;
    bool m_bSuspend = false;
    alignas(cMemBlockAllocation) unsigned char m_blockSpace[sizeof(cMemBlockAllocation)];
    alignas(cMemBlockSuspend) unsigned char m_suspendSpace[sizeof(cMemBlockSuspend)];
};

}  // namespace

cFactory::~cFactory() {
    cMemPool::OnFactoryDeleted(this);
    // The factory classes delete their groups; any left would keep objects
    // registered under a group nobody owns.
    DeleteGroups();
    m_groups.RemoveAll();
}

cFactory& cFactory::operator=(const cFactory&) {
    cAssertDisplayFatal("cFactory: a factory is never copied; two factories would own the same groups");
}

// --- Reading ----------------------------------------------------------------------------------

bool cFactory::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (!file.IsPacked())
        for (int i = 0; i < m_groups.GetSize(); ++i)
            if (m_groups[i]) m_groups[i]->RemoveAll();
    return true;
}

bool cFactory::Load() {
    LoadLocalized();
    if (!cObject::Load()) return false;
    if (m_nReferenceMask) VisitReferences(m_nReferenceMask, nullptr, nullptr, nullptr, kVisitSkipExternalGroups);
    return true;
}

bool cFactory::LoadLocalized() {
    cStr path;
    GetLocalizedFilename(&path);
    return LoadLocalized(path);
}

bool cFactory::LoadLocalized(const char* path) {
    cFile file;
    if (!file.Open(path)) return false;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    {
        cReadBlock block(file, 2);
        bool more = false;
        block.Read(more);
        while (more) {
            cGroup::ReadLocalized(file, pool);
            more = false;
            block.Read(more);
        }
        block.Skip();
    }
    file.Close(true);
    return true;
}

void cFactory::ReadGroups(cReadBlock& block, cMemPool* pool) {
    int count = 0;
    // Every entry takes at least its presence byte.
    if (!block.ReadCount(count, 1)) return;
    cFile& file = *block.GetFile();
    for (int i = 0; i < count && !block.IsDamaged(); ++i) {
        bool present = false;
        block.Read(present);
        if (!present) continue;
        unsigned int id = 0;
        block.Read(id);
        if (id == 0 || cType::GetTypeFromId(id))
            cGroup::ReadObjects(file, pool);
        else
            cBase::SkipRead(block);
    }
}

// --- Groups -----------------------------------------------------------------------------------

void cFactory::CreateGroups(bool internal, bool external, bool noAutoGroups, int (*callback)(const cType**)) {
    // Made again from nothing: entries still present would otherwise be lost.
    for (int i = 0; i < m_groups.GetSize(); ++i) {
        if (m_groups[i]) {
            DeleteGroups();
            break;
        }
    }

    const cType* types[kMaxGroupTypes];
    int n = 0;
    const cType* groupType = cGroup::Type();
    for (int i = 0; i < cType::GetNumTypes() && n < kMaxGroupTypes; ++i) {
        const cType* t = cType::GetTypeByIndex(i);
        if (!t || t == groupType || !t->IsDerivedFrom(groupType) || t->IsAbstract()) continue;
        if (!noAutoGroups && !t->CanAutoCreateGroup()) continue;
        const bool ext = t->IsManagedTypeExternal();
        if ((internal && !ext) || (external && ext)) types[n++] = t;
    }
    if (callback) {
        int added = callback(types + n);
        if (added > kMaxGroupTypes - n) added = kMaxGroupTypes - n;
        if (added > 0) n += added;
    }

    if (!m_groups.SetSize(n, nullptr)) return;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    for (int i = 0; i < n; ++i) {
        cBase* made = types[i] ? types[i]->New(pool, this) : nullptr;
        cGroup* group = dcast<cGroup*>(made);
        if (!group && made) delete made;
        m_groups[i] = group;
    }

    // By display name; group types register none, so the order carries no meaning.
    // Insertion sort: stable, and sound with names that compare equal to everything.
    for (int i = 1; i < n; ++i) {
        cGroup* g = m_groups[i];
        int j = i - 1;
        for (; j >= 0 && cCompareGroups::Compare(g, m_groups[j]) < 0; --j) m_groups[j + 1] = m_groups[j];
        m_groups[j + 1] = g;
    }
}

int cFactory::cCompareGroups::Compare(const cGroup* a, const cGroup* b) {
    const char* x = a ? a->GetType()->GetFriendlyName() : nullptr;
    const char* y = b ? b->GetType()->GetFriendlyName() : nullptr;
    if (!x || !y) return 0;
    const int c = cStrCompare(x, y, false);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void cFactory::DeleteGroups() {
    for (int i = 0; i < m_groups.GetSize(); ++i) {
        cGroup* group = m_groups[i];
        m_groups[i] = nullptr;
        delete group;
    }
}

cGroup* cFactory::FindGroup(const cType* type) const {
    if (!type) return nullptr;
    for (int i = 0; i < m_groups.GetSize(); ++i) {
        cGroup* group = m_groups[i];
        if (group && type->IsDerivedFrom(group->GetManagedType())) return group;
    }
    cFactory* parent = GetParentFactory();
    return parent ? parent->FindGroup(type) : nullptr;
}

cObject* cFactory::FindObject(const cType* type, const cGUID& guid, bool searchParents) const {
    cGroup* group = FindGroup(type);
    cObject* object = group ? group->FindObject(guid) : nullptr;
    if (!object && searchParents)
        if (cFactory* parent = GetParentFactory()) object = parent->FindObject(type, guid, true);
    return object;
}

cFactory* cFactory::GetParentFactory() const {
    for (cBase* o = GetOwner(); o; o = o->GetOwner())
        if (cFactory* factory = dcast<cFactory*>(o)) return factory;
    return nullptr;
}

// --- Objects ----------------------------------------------------------------------------------

cObject* cFactory::CreateObject(const cType* type, const cGUID& guid, bool platformSpecific, unsigned int memorySize,
                                bool refForced) {
    cGroup* group = FindGroup(type);
    if (!group) return nullptr;
    cMemPool* pool = cMemPool::GetPoolFromPtr(group);
    cBuildScope scope(pool, memorySize, type);
    cObject* object = scope.Create(group, type, guid, platformSpecific, refForced);
    // Recorded so that deleting it frees its block as a whole.
    if (object) object->m_nMemorySize = scope.GetUsed();
    return object;
}

cObject* cFactory::LoadObject(const cType* type, const cGUID& guid, unsigned int memorySize, cFile* file,
                              bool refForced) {
    return LoadObject(type, guid, memorySize, file, refForced, nullptr);
}

cObject* cFactory::LoadObjectForPlaceholder(cObject* placeholder, unsigned int memorySize, cFile* file) {
    if (!placeholder) return nullptr;
    return LoadObject(placeholder->GetType(), placeholder->GetGUID(), memorySize, file, false, placeholder);
}

cObject* cFactory::LoadObject(const cType* type, const cGUID& guid, unsigned int memorySize, cFile* file,
                              bool refForced, cObject* placeholder) {
    cGroup* group = FindGroup(type);
    if (!group) return nullptr;
    cMemPool* pool = cMemPool::GetPoolFromPtr(group);
    cBuildScope scope(pool, memorySize, type);
    cObject* object = scope.Create(group, type, guid, false, refForced);
    if (!object) return nullptr;
    // Before the read: whatever the object hands out of its own handle while it reads
    // is then the handle it keeps.
    if (placeholder) cManager::Substitute(placeholder, object);

    if (file && (file->IsPacked() || !type->IsExternal())) {
        // Inline data: a read that fails leaves a placeholder, not a half-read object
        // passing for loaded.
        if (!object->Read(*file, pool)) object->SetFlags(cObject::kLoadFailed);
    } else if (object->Load()) {
        object->ClearFlags(cObject::kLoadFailed);
    } else {
        object->SetFlags(cObject::kLoadFailed);
    }
    object->m_nMemorySize = scope.GetUsed();
    object->SetFlags(cObject::kLoaded);
    return object;
}

cObject* cFactory::CopyObject(const cObject* source, const cGUID& guid) {
    if (!source) return nullptr;
    cGroup* group = FindGroup(source->GetType());
    if (!group) return nullptr;
    cMemPool* pool = cMemPool::GetPoolFromPtr(group);
    cMemBlockSuspend outside(pool);
    return group->CopyObject(source, guid, pool);
}

// --- Visiting and cleaning --------------------------------------------------------------------

void cFactory::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (m_groups[i]) cVisitReference(m_groups[i], mask, this, callback, user, options);
}

void cFactory::GetChildFactories(cFactory**, int& count) { count = 0; }

int cFactory::GatherChildren(cFactory** children) {
    cFactory* given[kMaxChildFactories] = {};
    int count = 0;
    GetChildFactories(given, count);
    if (count > kMaxChildFactories) count = kMaxChildFactories;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (given[i] && given[i] != this) children[n++] = given[i];
    return n;
}

void cFactory::ClearVisitedReferences(unsigned int mask) {
    cObject::ClearVisitedReferences(mask);
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (m_groups[i]) m_groups[i]->ClearVisitedReferences(mask);
    cFactory* children[kMaxChildFactories];
    const int n = GatherChildren(children);
    for (int i = 0; i < n; ++i) children[i]->ClearVisitedReferences(mask);
}

void cFactory::MarkVisitedReferences() {
    VisitReferences(m_nReferenceMask, nullptr, nullptr, nullptr, kVisitSkipExternalGroups);
    cFactory* children[kMaxChildFactories];
    const int n = GatherChildren(children);
    for (int i = 0; i < n; ++i) children[i]->MarkVisitedReferences();
}

void cFactory::DeleteMarkedForClean(bool keep) {
    cFactory* children[kMaxChildFactories];
    const int n = GatherChildren(children);
    for (int i = 0; i < n; ++i) children[i]->DeleteMarkedForClean(keep);
    CleanGroups(0, keep, false);
}

bool cFactory::Clean(bool keep) {
    ClearVisitedReferences(cObject::kVisitMarks);
    MarkVisitedReferences();
    DeleteMarkedForClean(keep);
    return true;
}

bool cFactory::CleanGroups(unsigned int mask, bool keep, bool parents) {
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (m_groups[i]) m_groups[i]->Clean(mask, keep);
    if (parents)
        if (cFactory* parent = GetParentFactory()) parent->CleanGroups(mask, keep, true);
    return true;
}
