// The handle table: slot allocation with a wrapping cursor, salted handles, the
// GUID bins and the lookups, all under one lock (Get alone reads without it).
#include "core/cManager.h"

#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cRandom.h"

cObject* cManager::s_pInstances[kMaxObjects];
unsigned int cManager::s_nHandles[kMaxObjects];
const cType* cManager::s_pTypes[kMaxObjects];
cObject* cManager::s_pParked[kMaxObjects];
cObject* cManager::s_bins[kNumBins];
int cManager::s_nNextAvailable = 0;
int cManager::s_nCount = 0;

namespace {

inline unsigned int BinOf(const cGUID& guid) { return cObjectKey::FromGUID(guid) & (cManager::kNumBins - 1); }
inline unsigned int SlotOf(const cObject* o) { return o->GetHandle().GetValue() & cHandle::kIndexMask; }
// A parked placeholder keeps its handle value while another object holds the slot.
inline bool OwnsSlot(const cObject* o) { return cManager::s_pInstances[SlotOf(o)] == o; }

}  // namespace

const cLock& cManager::GetLock() {
    // Made on first use: objects are registered from static start-up onwards.
    static cLock s_lock;
    return s_lock;
}

int cManager::GetCount() {
    cLockRef lock(GetLock(), true);
    return s_nCount;
}

int cManager::FindEmptyIndexLocked() {
    for (int i = s_nNextAvailable; i < kMaxObjects; ++i) {
        if (!s_pInstances[i]) {
            s_nNextAvailable = i + 1;
            return i;
        }
    }
    for (int i = 0; i < s_nNextAvailable && i < kMaxObjects; ++i) {
        if (!s_pInstances[i]) {
            s_nNextAvailable = i + 1;
            return i;
        }
    }
    return -1;
}

int cManager::FindEmptyIndex() {
    cLockRef lock(GetLock(), true);
    return FindEmptyIndexLocked();
}

bool cManager::Add(cObject* object) {
    if (!object) return false;
    cLockRef lock(GetLock(), true);
    // Registering twice would give the object two slots and link it into its bin twice.
    if (object->m_handle.m_nHandle) return false;
    const int slot = FindEmptyIndexLocked();
    if (slot < 0) return false;

    const unsigned int salt = (cIRand() & 0xFFFFu) | 1u;
    const unsigned int handle = static_cast<unsigned int>(slot) | salt << 16;
    object->m_handle.m_nHandle = handle;
    s_pTypes[slot] = object->GetType();
    s_nHandles[slot] = handle;
    s_pInstances[slot] = object;
    ++s_nCount;

    cObject*& head = s_bins[BinOf(object->m_guid)];
    if (!head) {
        head = object;
        object->m_pNextInBin = object->m_pPrevInBin = object;
    } else {
        // Before the head: the end of the ring.
        object->m_pNextInBin = head;
        object->m_pPrevInBin = head->m_pPrevInBin;
        head->m_pPrevInBin->m_pNextInBin = object;
        head->m_pPrevInBin = object;
    }
    return true;
}

void cManager::Remove(cObject* object) {
    if (!object) return;
    cLockRef lock(GetLock(), true);
    const unsigned int handle = object->m_handle.m_nHandle;
    const unsigned int slot = handle & cHandle::kIndexMask;
    if (handle && slot < static_cast<unsigned int>(kMaxObjects)) {
        if (s_pInstances[slot] == object) {
            if (cObject* parked = s_pParked[slot]) {
                // Same handle, same type: the placeholder answers again.
                s_pInstances[slot] = parked;
                s_pParked[slot] = nullptr;
            } else {
                s_pInstances[slot] = nullptr;
                s_nHandles[slot] = 0;
                s_pTypes[slot] = nullptr;
                --s_nCount;
            }
        } else if (s_pParked[slot] == object) {
            // A parked placeholder going first: the object standing in keeps the slot.
            s_pParked[slot] = nullptr;
        }
    }
    if (object->m_pNextInBin) {
        // The bin is the one of the GUID it was registered with; should the GUID have
        // changed since, the head is looked for among all bins.
        cObject** head = &s_bins[BinOf(object->m_guid)];
        if (*head != object)
            for (cObject*& h : s_bins)
                if (h == object) head = &h;
        if (object->m_pNextInBin == object) {
            if (*head == object) *head = nullptr;
        } else {
            object->m_pPrevInBin->m_pNextInBin = object->m_pNextInBin;
            object->m_pNextInBin->m_pPrevInBin = object->m_pPrevInBin;
            if (*head == object) *head = object->m_pNextInBin;
        }
        object->m_pNextInBin = object->m_pPrevInBin = nullptr;
    }
    object->m_handle.m_nHandle = 0;
}

bool cManager::Substitute(cObject* placeholder, cObject* loaded) {
    if (!placeholder || !loaded || placeholder == loaded) return false;
    cLockRef lock(GetLock(), true);
    const unsigned int handle = placeholder->m_handle.m_nHandle;
    const unsigned int own = loaded->m_handle.m_nHandle;
    const unsigned int slot = handle & cHandle::kIndexMask;
    const unsigned int ownSlot = own & cHandle::kIndexMask;
    if (!handle || !own || slot >= static_cast<unsigned int>(kMaxObjects) ||
        ownSlot >= static_cast<unsigned int>(kMaxObjects))
        return false;
    if (s_pInstances[slot] != placeholder || s_pInstances[ownSlot] != loaded || s_pParked[ownSlot]) return false;
    // Equal types keep every typed handle to the placeholder sound.
    if (s_pTypes[slot] != s_pTypes[ownSlot]) return false;

    s_pInstances[ownSlot] = nullptr;
    s_nHandles[ownSlot] = 0;
    s_pTypes[ownSlot] = nullptr;
    --s_nCount;
    loaded->m_handle.m_nHandle = handle;
    s_pParked[slot] = placeholder;
    s_pInstances[slot] = loaded;
    return true;
}

cObject* cManager::Find(const cType* type, const cGUID& guid) {
    if (!type || guid.IsNull()) return nullptr;
    cLockRef lock(GetLock(), true);
    cObject* head = s_bins[BinOf(guid)];
    if (!head) return nullptr;
    cObject* o = head;
    do {
        // The type recorded at registration: no call into the object itself.
        if (s_pTypes[SlotOf(o)] == type && o->m_guid == guid && OwnsSlot(o)) return o;
        o = o->m_pNextInBin;
    } while (o != head);
    return nullptr;
}

cObject* cManager::Find(const cObjectKey& key) {
    const unsigned int k = key.GetValue();
    if (!k) return nullptr;
    cLockRef lock(GetLock(), true);
    cObject* head = s_bins[k & (kNumBins - 1)];
    if (!head) return nullptr;
    cObject* o = head;
    do {
        if (cObjectKey::FromGUID(o->m_guid) == k && OwnsSlot(o)) return o;
        o = o->m_pNextInBin;
    } while (o != head);
    return nullptr;
}

cObject* cManager::Find(const cGUID& guid, const cBase* owner) {
    cLockRef lock(GetLock(), true);
    cObject* head = s_bins[BinOf(guid)];
    if (!head) return nullptr;
    cObject* o = head;
    do {
        if (o->m_guid == guid && o->GetOwner() == owner) return OwnsSlot(o) ? o : s_pInstances[SlotOf(o)];
        o = o->m_pNextInBin;
    } while (o != head);
    return nullptr;
}

bool cManager::IsStandIn(const cObject* object) {
    if (!object) return false;
    cLockRef lock(GetLock(), true);
    const unsigned int handle = object->GetHandle().GetValue();
    const unsigned int slot = handle & cHandle::kIndexMask;
    return handle && slot < static_cast<unsigned int>(kMaxObjects) && s_pInstances[slot] == object && s_pParked[slot];
}
