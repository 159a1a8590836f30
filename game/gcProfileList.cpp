// The list of profile files on the save device: listing and deleting on the
// memory-card thread, the queries interface lists use, and the subscriber rings that
// keep those lists in step (the save-game lists share the ring rules).
#include <cstdint>
#include <cstring>

#include "core/cListSubscriber.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "platform/eMemCard.h"

// Lists, deletes and looks up profile files, and keeps subscribed lists in step. Operations on the
// device go to the background save as requests; the matching completion then updates the headers
// and notifies the ring. The listed count separates current entries from leftover headers behind
// them. Subscribers receive the present entries on joining, a clear and fresh additions after a
// listing, and a removal after a delete. The saved-game list of a profile follows the same pattern
// with its own ring.
void gcGameSettings::ProfileList(int slot) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    if (thread->IsAsyncBusy()) return;
    char prefix[kFileNameSize];
    GetSearchPrefix(prefix, kFileProfile, 0);
    // Cleared only once the request is going ahead: a refused call keeps the old answer, while an
    // accepted one leaves no index into a list about to be replaced.
    m_nNewestProfile = -1;
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = prefix;
    request.m_params = eMemCard::eSaveParams(slot, nullptr, GetSaveId(), GetSaveBuffer(),
                                             static_cast<uint32_t>(GetProfileSize()));
    request.m_nBufferSize = static_cast<uint32_t>(GetSaveBufferBytes());
    thread->Request(gcBackgroundSave::kProfileList, request);
}

// The save buffer holds the headers back to back, kSize bytes apart, so the third one starts at 2
// * kSize. They are copied out before subscribers are told, because those may ask for them at
// once.
void gcGameSettings::OnProfileListComplete(gcBackgroundSave& save) {
    gcGameSettings* settings = Get();
    if (!settings) return;
    const unsigned char* buffer = settings->GetSaveBuffer();
    int found = save.m_nFoundCount;
    // Files beyond the list's capacity are left out: 12 found with room for 10 gives 10.
    if (found > settings->m_profileList.GetSize()) found = settings->m_profileList.GetSize();
    // Headers that would reach past the end of the buffer are not read; the listing then counts as
    // empty.
    if (!buffer || found * gcProfileHeader::kSize > settings->GetSaveBufferBytes()) found = 0;
    for (int i = 0; i < found; ++i) settings->m_profileList[i].Read(buffer + i * gcProfileHeader::kSize);
    // The newest file may be among those cut off. With 10 kept, a newest index of 11 becomes -1,
    // while 9 stays.
    settings->m_nNewestProfile = save.m_nNewest < found ? save.m_nNewest : -1;
    cListSubscriber::NotifyClear(settings->m_pProfileSubscribers);
    settings->m_nListedProfiles = 0;
    for (int i = 0; i < found; ++i) {
        // Raised before the notification, so a subscriber that looks up the new id with
        // ProfileFind finds it, and entries not yet announced stay hidden.
        ++settings->m_nListedProfiles;
        cListSubscriber::NotifyAdd(settings->m_pProfileSubscribers, gcSaveListItem(settings->m_profileList[i].m_nId));
    }
}

void gcGameSettings::ProfileDelete(int slot, int id, bool flag) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    char name[kFileNameSize];
    if (thread->IsAsyncBusy() || !GetFilename(name, kFileProfile, id, 0)) return;
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = name;
    // This request carries the file's id in the index field, and OnProfileDeleteComplete reads it
    // back as an id.
    request.m_nProfileIndex = id;
    request.m_params = eMemCard::eSaveParams(slot, nullptr, flag);
    thread->Request(gcBackgroundSave::kProfileDelete, request);
}

void gcGameSettings::OnProfileDeleteComplete(gcBackgroundSave& save) {
    gcGameSettings* settings = Get();
    if (!settings) return;
    const int at = settings->ProfileFind(save.m_nProfileIndex);
    // A deleted file that was never listed needs no notification, and there is no entry to close
    // up.
    if (at < 0) return;
    // Subscribers ask for the entry's place, so they hear of it while it is listed.
    cListSubscriber::NotifyRemove(settings->m_pProfileSubscribers, gcSaveListItem(save.m_nProfileIndex));
    // Moves the later entries down and keeps their order: deleting 8 from 7, 8, 9 leaves 7, 9 and
    // a count of 2. The old last header stays in the array behind the count.
    for (int i = at + 1; i < settings->m_nListedProfiles; ++i)
        settings->m_profileList[i - 1] = settings->m_profileList[i];
    --settings->m_nListedProfiles;
}

// Only the listed headers are put back to their defaults; the array keeps its size.
void gcGameSettings::ProfileListClear() {
    for (int i = 0; i < m_nListedProfiles && i < m_profileList.GetSize(); ++i) m_profileList[i] = gcProfileHeader();
    m_nListedProfiles = 0;
}

// Headers behind the listed count are ignored even if their id matches. Of two entries with the
// same id, the first is found.
int gcGameSettings::ProfileFind(int id) const {
    for (int i = 0; i < m_nListedProfiles && i < m_profileList.GetSize(); ++i)
        if (m_profileList[i].m_nId == id) return i;
    return -1;
}

// The limits are those of the array, not of the listing, so a place behind the listed entries
// gives a default or leftover header. Callers after listed profiles must bound the index
// themselves.
const gcProfileHeader* gcGameSettings::ProfileGetHeader(int i) const {
    return i >= 0 && i < kListSize && i < m_profileList.GetSize() ? &m_profileList[i] : nullptr;
}

// An answer of 0 can also mean that there is no header at this index.
int gcGameSettings::ProfileGetId(int i) const {
    const gcProfileHeader* h = ProfileGetHeader(i);
    return h ? h->m_nId : 0;
}

// An index without a header answers false, the same as an intact profile.
bool gcGameSettings::ProfileIsCorrupt(int i) const {
    const gcProfileHeader* h = ProfileGetHeader(i);
    return h && h->m_bCorrupt;
}

// Both indices are checked, since k goes straight into the header's fixed array.
float gcGameSettings::ProfileHeaderValue(int i, int k) const {
    const gcProfileHeader* h = ProfileGetHeader(i);
    return h && k >= 0 && k < kNumHeaderValues ? h->m_values[k] : 0.0f;
}

int gcGameSettings::ProfileHeaderTimePlayed(int i) const {
    const gcProfileHeader* h = ProfileGetHeader(i);
    return h ? h->m_nTimePlayed : 0;
}

void gcGameSettings::Subscribe(int subscription, cListSubscriber* subscriber) {
    if (subscription != kSubscriptionList || !cListSubscriber::Link(m_pProfileSubscribers, subscriber)) return;
    // A subscriber that joins late gets the present entries as additions, so it need not wait for
    // the next listing.
    for (int i = 0; i < m_nListedProfiles; ++i) subscriber->OnAdded(gcSaveListItem(m_profileList[i].m_nId));
}

void gcGameSettings::Unsubscribe(int subscription, cListSubscriber* subscriber) {
    // A missing neighbour means the subscriber is in no ring, so there is nothing to unlink.
    if (subscription != kSubscriptionList || !subscriber || !subscriber->GetPrev() || !subscriber->GetNext()) return;
    cListSubscriber::Unlink(m_pProfileSubscribers, subscriber);
}

// --- Deleting a saved game ---------------------------------------------------------------------

void gcGameSettings::SaveGameDelete(int slot, int profile, int id, bool flag) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    if (thread->IsAsyncBusy()) return;
    // Saves and loads name their files by the profile's id: a delete must reach the same file.
    const gcProfile* owner = GetProfile(profile);
    // A profile at index 1 with id 4 gives 4; without an id, or without a profile at that index,
    // the index 1 itself is used.
    const int number = owner && owner->GetProfileId() >= 0 ? owner->GetProfileId() : profile;
    char name[kFileNameSize];
    if (!GetFilename(name, kFileSaveGame, number, id)) return;
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = name;
    // The index goes along here, not the number used in the file name, as in gcProfile::Save.
    request.m_nProfileIndex = profile;
    request.m_nSaveIndex = id;
    request.m_params = eMemCard::eSaveParams(slot, nullptr, flag);
    thread->Request(gcBackgroundSave::kSaveGameDelete, request);
}

// An id that is not in the profile's list is ignored by RemoveSaveGame.
void gcGameSettings::OnSaveGameDeleteComplete(gcBackgroundSave& save) {
    if (gcProfile* profile = save.GetProfile()) profile->RemoveSaveGame(save.m_nSaveIndex);
}

// --- Ring of a profile's save-game list --------------------------------------------------------

void gcProfile::Subscribe(int subscription, cListSubscriber* subscriber) {
    if (subscription != gcGameSettings::kSubscriptionList ||
        !cListSubscriber::Link(m_pSaveGameSubscribers, subscriber))
        return;
    // Runs only after Link has accepted the subscriber, and brings it up to date with the saved
    // games already listed.
    for (int i = 0; i < m_nListedSaveGames; ++i) subscriber->OnAdded(gcSaveListItem(m_saveGameList[i].m_nId));
}

void gcProfile::Unsubscribe(int subscription, cListSubscriber* subscriber) {
    // Leaves a subscriber that is in no ring alone.
    if (subscription != gcGameSettings::kSubscriptionList || !subscriber || !subscriber->GetPrev() ||
        !subscriber->GetNext())
        return;
    cListSubscriber::Unlink(m_pSaveGameSubscribers, subscriber);
}

void gcProfile::RemoveSaveGame(int id) {
    const int at = SaveGameFind(id);
    if (at < 0) return;
    // Told before the entries move, so the subscriber can still look up the place of the id with
    // SaveGameFind.
    cListSubscriber::NotifyRemove(m_pSaveGameSubscribers, gcSaveListItem(id));
    for (int i = at + 1; i < m_nListedSaveGames; ++i) m_saveGameList[i - 1] = m_saveGameList[i];
    --m_nListedSaveGames;
}
