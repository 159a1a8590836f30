// The global handle table: every registered object has a slot (its handle is the
// slot and a salt) and sits in one of 256 rings binned by its object key.
#pragma once
#include "core/cGUID.h"
#include "core/cLock.h"

class cObject;
class cBase;
class cObjectKey;
class cType;

class cManager {
public:
    static constexpr int kMaxObjects = 30000;
    static constexpr int kNumBins = 256;

    // Registers the object under a fresh salted handle and links it into its bin. The
    // GUID must be set first. False when every slot is used, and for an object that
    // is registered already (it keeps its handle).
    static bool Add(cObject* object);
    // Frees the object's slot, unlinks it from its bin and clears its handle. A
    // loaded object that stands in for a placeholder gives the slot back to the
    // placeholder instead, so the handles that named it name the placeholder again.
    static void Remove(cObject* object);
    // The loaded object (just registered, of the placeholder's exact type) takes over
    // the placeholder's slot and handle, so every handle made for the placeholder
    // reaches it; its own slot is freed. The placeholder stays in its group and bin,
    // keeps the handle value (resolving to the loaded object) and is parked until the
    // loaded object goes. False, changing nothing, when either is not registered in
    // its own slot or the types differ.
    static bool Substitute(cObject* placeholder, cObject* loaded);
    // The registered object of exactly this type (not a derived one) with the GUID;
    // null for a null type, a null GUID or no match. Parked placeholders are passed
    // over (the object standing in for them answers), here and by key.
    static cObject* Find(const cType* type, const cGUID& guid);
    // The first object of the key's bin whose key matches; null for key 0.
    static cObject* Find(const cObjectKey& key);
    // The first registered object with the GUID that the owner holds (a group finding
    // its own objects: one bin is walked rather than the group's whole ring). For a
    // parked placeholder the object standing in for it answers, as in every lookup:
    // the loaded data, wherever it lives, not the empty shell.
    static cObject* Find(const cGUID& guid, const cBase* owner);
    // Whether the object holds the slot of a placeholder parked under it.
    static bool IsStandIn(const cObject* object);
    // The next free slot from the cursor on, wrapping once; -1 when none. Moves the
    // cursor past the slot found.
    static int FindEmptyIndex();
    static const cLock& GetLock();

    // The object in a slot, or null (no lock: for inspection and tests).
    static cObject* GetInstance(int slot) { return slot >= 0 && slot < kMaxObjects ? s_pInstances[slot] : nullptr; }
    static int GetNextAvailable() { return s_nNextAvailable; }
    // How many slots are in use.
    static int GetCount();

    // Read without the lock by every handle resolution: a slot's object and the
    // handle it was given there.
    static cObject* s_pInstances[kMaxObjects];
    static unsigned int s_nHandles[kMaxObjects];

private:
    static int FindEmptyIndexLocked();

    static cObject* s_bins[kNumBins];
    // The type each slot's object had when it was registered, so that lookups never
    // call into an object that another thread is destroying.
    static const cType* s_pTypes[kMaxObjects];
    // Per slot: the placeholder whose slot the object there has taken over, or null.
    static cObject* s_pParked[kMaxObjects];
    static int s_nNextAvailable;
    static int s_nCount;
};
