// Handles and the reference record: how a data block names another object, which
// is then found in the pool's factory, loaded at once, or left as a placeholder.
#include "core/cHandle.h"

#include <cstdio>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"

namespace {

void SkipOneBlock(cReadBlock& block) { cBase::SkipRead(block); }

// Whether the next aligned word inside the block starts a nested block.
bool NextIsBlock(cReadBlock& block) {
    if (block.IsDamaged()) return false;
    cFile& file = *block.GetFile();
    const unsigned int pos = file.GetCurrentPos();
    const unsigned long long at = (static_cast<unsigned long long>(pos) + 3) & ~3ull;
    if (at + 4 > block.GetEnd()) return false;
    file.SetCurrentPos(static_cast<unsigned int>(at));
    unsigned int word = 0;
    block.Read(word);
    file.SetCurrentPos(pos);
    return word == cReadBlock::kStartMarker;
}

}  // namespace

cObjectKey::cObjectKey(const cObject* object) : m_nKey(object ? FromGUID(object->GetGUID()) : 0) {}

cHandle::cHandle(const cObject* object) : m_nHandle(object ? object->GetHandle().m_nHandle : 0) {}

void cHandle::Read(cReadBlock& block, cMemPool* pool) {
    short kind = -1;
    short version = 0;
    block.Read(kind);
    block.Read(version);
    // Records of other versions have a layout nobody knows: nothing after them in
    // this block can be trusted.
    if (version < 0 || version > 2) {
        block.MarkDamaged();
        return;
    }
    unsigned int typeId = static_cast<unsigned int>(static_cast<int>(kind));
    if (version >= 2) block.Read(typeId);
    if (kind < 0) return;

    cGUID guid;
    block.Read(guid);
    unsigned int memorySize = 0;
    if (version >= 1) block.Read(memorySize);
    cFile& file = *block.GetFile();
    const bool packed = file.IsPacked();
    cName name;
    if (!packed) name.Read(block);
    bool loadNow = false;
    block.Read(loadNow);
    if (block.IsDamaged()) return;

    const cType* type = cType::GetTypeFromId(typeId);
    if (!type) {
        // Whether object data follows cannot be told from the record: in a packed
        // file it does when loaded now; otherwise a block start says so.
        if (loadNow && (packed || NextIsBlock(block))) SkipOneBlock(block);
        return;
    }

    cFactory* factory = pool ? pool->GetFactory() : nullptr;
    const bool inlined = packed || !type->IsExternal();
    // In a packed file a record without a reservation only refers to an object that
    // exists already.
    const bool reserveless = packed && memorySize == 0;

    cObject* made = nullptr;
    if (cObject* found = factory ? factory->FindObject(type, guid, true) : nullptr) {
        // A placeholder that a parent data set made for an object this one carries
        // (a map's reference to a region's trigger): the copy here is the data the
        // placeholder waited for. It loads in this data set's group and takes over
        // the placeholder's handle. Should another data set's copy stand in for the
        // placeholder already, this one's copy loads all the same, under a handle of
        // its own, so that it does not lean on data that may leave first.
        if (inlined && loadNow && !reserveless && found->GetType() == type &&
            found->GetOwner() != factory->FindGroup(type)) {
            if (cManager::IsStandIn(found))
                made = factory->LoadObject(type, guid, memorySize, &file, false);
            else if (found->DidLoadFail())
                made = factory->LoadObjectForPlaceholder(found, memorySize, &file);
        }
        if (!made) {
            if (inlined && loadNow) SkipOneBlock(block);
            m_nHandle = found->GetHandle().m_nHandle;
            return;
        }
    } else if (loadNow) {
        if (!reserveless && factory) made = factory->LoadObject(type, guid, memorySize, &file, false);
        if (!made && inlined) SkipOneBlock(block);
    } else if (inlined && !reserveless && factory) {
        made = factory->CreateObject(type, guid, false, memorySize, true);
        if (made) made->SetFlags(cObject::kLoadFailed);
    }
    if (!made) return;
    if (made->DidLoadFail()) {
        // Failed loads are recognisable by their names.
        char text[cName::kSize];
        snprintf(text, sizeof text, "%.18s*", name.Get());
        made->SetName(text);
    }
    m_nHandle = made->GetHandle().m_nHandle;
}

void cHandle::Read(cReadBlock& block) {
    m_nHandle = 0;
    Read(block, cMemPool::GetPoolFromPtr(this));
}

void cHandle::SkipRead(cReadBlock& block, cMemPool* pool) {
    cHandle scratch;
    scratch.Read(block, pool);
}

cName cHandle::GetName() const {
    if (!m_nHandle) return cName("<none>");
    const cObject* object = Get();
    if (!object) return cName("[???]");
    if (object->GetNameRef().IsEmpty()) return cName("( Unnamed )");
    return object->GetNameRef();
}

bool cHandle::ResolvesTo(const cType* type) const {
    const cObject* object = Get();
    return object && object->IsA(type);
}

void cHandle::ReadOfType(cReadBlock& block, cMemPool* pool, const cType* expected) {
    const unsigned int before = m_nHandle;
    Read(block, pool);
    if (m_nHandle != before && !ResolvesTo(expected)) m_nHandle = before;
}

void cHandle::ReadOfType(cReadBlock& block, const cType* expected) {
    m_nHandle = 0;
    ReadOfType(block, cMemPool::GetPoolFromPtr(this), expected);
}
