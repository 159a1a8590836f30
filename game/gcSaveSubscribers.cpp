// The save-data list subscribers: they join the ring of their list on attach and
// answer rows and items from the list.
#include "game/gcSaveSubscribers.h"

#include "core/cReadBlock.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"

// Feeds interface lists from the game settings and from a profile without keeping a copy of the
// data: every row or item request is answered from the source at that moment. Items are ids packed
// into pointers, not addresses. Attach joins the base list first and the source's list second, and
// Detach leaves them in the opposite order. The saved-game variant first has to find its profile
// through an evaluated index.
cDEFINE_TYPE(gcProfileSubscriber, cListSubscriber, 495, "Profiles Subscriber", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcSaveGameSubscriber, cListSubscriber, 437, "Save Game Subscriber", nullptr, nullptr, 4, 0);

// Detach has to run here: once the base destructor is reached, a virtual call no longer arrives at
// this class's override.
gcProfileSubscriber::~gcProfileSubscriber() { Detach(); }

bool gcProfileSubscriber::Read(cFile& file, cMemPool* pool) { return ReadWrapped(file, pool); }

void gcProfileSubscriber::AssignCopy(const cBase* source) {
    if (const gcProfileSubscriber* other = dcast<const gcProfileSubscriber*>(source))
        cListSubscriber::operator=(*other);
}

void gcProfileSubscriber::Attach() {
    cListSubscriber::Attach();
    if (gcGameSettings* settings = gcGameSettings::Get()) settings->Subscribe(gcGameSettings::kSubscriptionList, this);
}

void gcProfileSubscriber::Detach() {
    // Without settings there is no list to leave, but the base part below is still detached.
    if (gcGameSettings* settings = gcGameSettings::Get())
        settings->Unsubscribe(gcGameSettings::kSubscriptionList, this);
    cListSubscriber::Detach();
}

int gcProfileSubscriber::GetIndex(void* item) const {
    const gcGameSettings* settings = gcGameSettings::Get();
    return settings ? settings->ProfileFind(gcSaveListId(item)) : -1;
}

void* gcProfileSubscriber::GetItem(int row) const {
    const gcGameSettings* settings = gcGameSettings::Get();
    // Without settings the item is id 0 in packed form, while GetIndex reports -1.
    return gcSaveListItem(settings ? settings->ProfileGetId(row) : 0);
}

// --- Saved games -------------------------------------------------------------------------------

gcSaveGameSubscriber::~gcSaveGameSubscriber() { Detach(); }

bool gcSaveGameSubscriber::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    bool read = cListSubscriber::Read(file, pool);
    // The index is read on the left of && so that its bytes are consumed even when the base block
    // has failed.
    if (version >= 2) read = m_profileIndex.Read(block) && read;
    return read && !block.IsDamaged();
}

void gcSaveGameSubscriber::AssignCopy(const cBase* source) {
    const gcSaveGameSubscriber* other = dcast<const gcSaveGameSubscriber*>(source);
    if (!other || other == this) return;
    cListSubscriber::operator=(*other);
    m_profileIndex = other->m_profileIndex;
}

void gcSaveGameSubscriber::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cListSubscriber::VisitReferences(mask, from, callback, user, options);
    m_profileIndex.VisitReferences(mask, this, callback, user, options);
}

gcProfile* gcSaveGameSubscriber::GetProfile() const {
    gcGameSettings* settings = gcGameSettings::Get();
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. An index of 2.7 picks profile 2 if the limit allows, -0.4 picks 0 and -1.0 picks
    // none; NaN fails both comparisons and also gives none.
    const float index = m_profileIndex.Evaluate();
    // Truncated toward zero; a value no profile index could have names none.
    if (!settings || !(index > -1.0f && index < static_cast<float>(gcGameSettings::kMaxProfiles))) return nullptr;
    return settings->GetProfile(static_cast<int>(index));
}

void gcSaveGameSubscriber::Attach() {
    // With no game running not even the base is attached, and the index expression is not
    // evaluated.
    if (!gcGame::s_pGame) return;
    cListSubscriber::Attach();
    if (gcProfile* profile = GetProfile()) profile->Subscribe(gcGameSettings::kSubscriptionList, this);
}

void gcSaveGameSubscriber::Detach() {
    if (gcGame::s_pGame)
        if (gcProfile* profile = GetProfile()) profile->Unsubscribe(gcGameSettings::kSubscriptionList, this);
    cListSubscriber::Detach();
}

int gcSaveGameSubscriber::GetIndex(void* item) const {
    const gcProfile* profile = GetProfile();
    // The item is handed on still packed, unlike in the profile list, which unpacks the id first.
    return profile ? profile->SaveGameGetIndex(item) : -1;
}

void* gcSaveGameSubscriber::GetItem(int row) const {
    const gcProfile* profile = GetProfile();
    return gcSaveListItem(profile ? profile->SaveGameGetId(row) : 0);
}
