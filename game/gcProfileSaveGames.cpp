// A profile's saved games: the header that describes one, saving and loading it with
// or without a game state, listing the profile's save files, and the list's queries.
#include <cstring>

#include "core/cListSubscriber.h"
#include "core/cStream.h"
#include "game/gcBackgroundSave.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "game/gcRegion.h"
#include "script/gcStringValue.h"

namespace {

int SlotZeroTimePlayed() {
    const gcPlayer* player = gcPlayer::Get(0);
    return player ? static_cast<int>(player->GetTimePlayed()) : 0;
}

// The text is emptied first, so a null value gives an empty string. The array at out needs room
// for kTextSize characters, the limit handed to Get.
void TakeSaveGameText(const gcStringValue* value, wchar_t* out) {
    out[0] = 0;
    if (value) value->Get(out, gcBackgroundSave::kTextSize);
}

}  // namespace

// Starts from a default header, so whatever cannot be found now keeps its default: the header
// values without settings, the map and regions without a map. The time played is that of the
// player at this profile's index, or 0 when there is none.
void gcProfile::GetSaveGameHeader(gcSaveGameHeader& h, int id, bool capture) const {
    h = gcSaveGameHeader();
    h.m_bCapture = capture ? 1 : 0;
    h.m_nId = id;
    const gcGameSettings* settings = GetSettings();
    const gcPlayer* player = settings ? gcPlayer::Get(settings->GetProfileIndex(this)) : nullptr;
    h.m_nTimePlayed = player ? static_cast<int>(player->GetTimePlayed()) : 0;
    if (settings)
        for (int k = 0; k < gcGameSettings::kNumHeaderValues; ++k)
            h.m_values[k] = GetVariable(settings->GetSaveGameHeaderValue(k));
    if (const gcGame* game = gcGame::s_pGame) h.m_loadingScreen = game->GetNextLoadingScreen();
    if (const gcMap* map = gcMap::s_pMap) {
        h.m_map = map->GetGUID();
        cGUIDT<gcRegion> targets[2];
        map->GetLoadingRegions(targets);
        for (int slot = 0; slot < 2; ++slot) {
            const gcRegion* region = map->GetLoadedRegion(slot);
            if (region) h.m_loadedRegions[slot] = region->GetGUID();
            // The target is copied even when nothing is loaded in the slot, while the loaded
            // region then keeps its default GUID.
            h.m_targetRegions[slot] = targets[slot];
        }
    }
}

// A negative capture saves only a header and the saved-game variables; 0 or more names the capture
// buffer whose game state is saved. Any failed check returns without a request, and the caller
// gets no result.
void gcProfile::SaveGameSave(int slot, int id, int capture, bool overwrite, const gcStringValue* title,
                             const gcStringValue* description) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    gcGameSettings* settings = GetSettings();
    // The save buffer is handed to the thread with each request, so it must not be refilled while
    // one is still running.
    if (thread->IsAsyncBusy() || !settings || !settings->GetSaveBuffer()) return;
    if (capture >= 0 && (capture >= settings->GetNumCaptureBuffers() || !settings->IsCaptureAvailable(capture)))
        return;
    if (id < 0 || id >= settings->GetNumSaveGames()) return;
    char name[gcGameSettings::kFileNameSize];
    if (!gcGameSettings::GetFilename(name, gcGameSettings::kFileSaveGame, m_nProfileId, id)) return;

    unsigned char* buffer = settings->GetSaveBuffer();
    if (capture >= 0) {
        unsigned char* captured = settings->GetCaptureBuffer(capture);
        const int size = settings->GetCaptureBufferSize();
        // The captured block must at least hold a header, and the copy below writes all of its
        // bytes into the save buffer, so it may not be larger than that.
        if (!captured || size < gcSaveGameHeader::kSize || size > settings->GetSaveBufferBytes()) return;
        gcSaveGameHeader h;
        h.Read(captured);
        // Only the id and the time are brought up to date. The map, regions and values stay as
        // they were captured, since they belong to the stored game state.
        h.m_nId = id;
        h.m_nTimePlayed = SlotZeroTimePlayed();
        h.Write(captured);
        memcpy(buffer, captured, static_cast<size_t>(size));
    } else {
        gcSaveGameHeader h;
        GetSaveGameHeader(h, id, false);
        uint8_t raw[gcSaveGameHeader::kSize];
        h.Write(raw);
        // The stream ends at GetProfileSize() bytes, the same bound that OnSaveGameLoadComplete
        // reads with.
        cOutStream out(buffer, gcGameSettings::GetProfileSize(), false);
        out.WriteRaw(gcSaveGameHeader::kSize, raw);
        WriteSaveGameVariables(out);
        // Variables that do not fit cancel the save here, before a request could put a cut-off
        // image in the file.
        if (out.IsOverflow()) return;
    }

    wchar_t titleText[gcBackgroundSave::kTextSize];
    wchar_t descriptionText[gcBackgroundSave::kTextSize];
    TakeSaveGameText(title, titleText);
    TakeSaveGameText(description, descriptionText);
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    // The name and both texts are local arrays, so these pointers are good only until this
    // function returns.
    request.m_pFileName = name;
    request.m_nProfileIndex = settings->GetProfileIndex(this);
    request.m_pTitle = titleText;
    request.m_pDescription = descriptionText;
    request.m_params =
        eMemCard::eSaveParams(slot, nullptr, nullptr, nullptr, gcGameSettings::GetSaveId(), buffer,
                              static_cast<uint32_t>(settings->GetSaveBufferBytes()), overwrite, true);
    request.m_nBufferSize = static_cast<uint32_t>(settings->GetSaveBufferBytes());
    thread->Request(gcBackgroundSave::kSaveGameSave, request);
}

// Keeps one entry per id: a known id is replaced in place without a notice, as the subscribers'
// item is made from the id alone. A new id is appended, and dropped when the list is full.
void gcProfile::TakeSavedHeader(const gcSaveGameHeader& h) {
    const int at = SaveGameFind(h.m_nId);
    if (at >= 0) {
        m_saveGameList[at] = h;
        return;
    }
    if (m_nListedSaveGames >= m_saveGameList.GetSize()) return;
    cListSubscriber::NotifyAdd(m_pSaveGameSubscribers, gcSaveListItem(h.m_nId));
    m_saveGameList[m_nListedSaveGames++] = h;
}

// Takes the header from the front of the save buffer, where SaveGameSave put it, so the list is
// brought up to date without listing the files again.
void gcProfile::OnSaveGameSaveComplete(gcBackgroundSave& save) {
    gcProfile* profile = save.GetProfile();
    gcGameSettings* settings = gcGameSettings::Get();
    if (!profile || !settings || !settings->GetSaveBuffer()) return;
    gcSaveGameHeader h;
    h.Read(settings->GetSaveBuffer());
    profile->TakeSavedHeader(h);
}

// The capture index travels with the request. It is used on completion only if the file turns out
// to hold a game state.
void gcProfile::SaveGameLoad(int slot, int id, int capture) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    gcGameSettings* settings = GetSettings();
    if (thread->IsAsyncBusy() || !settings || !settings->GetSaveBuffer() ||
        capture >= settings->GetNumCaptureBuffers())
        return;
    char name[gcGameSettings::kFileNameSize];
    if (!gcGameSettings::GetFilename(name, gcGameSettings::kFileSaveGame, m_nProfileId, id)) return;
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = name;
    request.m_nProfileIndex = settings->GetProfileIndex(this);
    request.m_nCaptureIndex = capture;
    request.m_params = eMemCard::eSaveParams(slot, nullptr, gcGameSettings::GetSaveId(), settings->GetSaveBuffer(),
                                             static_cast<uint32_t>(settings->GetSaveBufferBytes()));
    request.m_nBufferSize = static_cast<uint32_t>(settings->GetSaveBufferBytes());
    thread->Request(gcBackgroundSave::kSaveGameLoad, request);
}

void gcProfile::OnSaveGameLoadComplete(gcBackgroundSave& save) {
    gcProfile* profile = save.GetProfile();
    gcGameSettings* settings = gcGameSettings::Get();
    if (!profile || !settings || !settings->GetSaveBuffer()) return;
    const unsigned char* buffer = settings->GetSaveBuffer();
    gcSaveGameHeader h;
    h.Read(buffer);
    // The time played goes to player 0 for both kinds of save, before they part ways below.
    if (gcPlayer* player = gcPlayer::Get(0)) player->SetTimePlayed(cTimeValue(h.m_nTimePlayed));
    if (h.m_bCapture) {
        // The game state waits in its buffer for a restore the caller asks for.
        unsigned char* captured = settings->GetCaptureBuffer(save.m_nCaptureIndex);
        const int size = settings->GetCaptureBufferSize();
        // The copy reads the capture buffer's full size from the save buffer, so it must not be
        // longer. If it is, the capture is not marked available.
        if (captured && size <= settings->GetSaveBufferBytes()) {
            memcpy(captured, buffer, static_cast<size_t>(size));
            settings->SetCaptureAvailable(save.m_nCaptureIndex, true);
        }
        return;
    }
    cInStream in(buffer, gcGameSettings::GetProfileSize());
    // A null target passes over the header, which was already read above, and leaves the stream at
    // the first variable.
    in.ReadRaw(gcSaveGameHeader::kSize, nullptr);
    if (!in.IsUnderflow()) profile->ReadSaveGameVariables(in);
}

void gcProfile::SaveGameList(int slot) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    gcGameSettings* settings = GetSettings();
    if (thread->IsAsyncBusy() || !settings || !settings->GetSaveBuffer()) return;
    char prefix[gcGameSettings::kFileNameSize];
    if (!gcGameSettings::GetSearchPrefix(prefix, gcGameSettings::kFileSaveGame, m_nProfileId)) return;
    // The old list is cleared only after every check has passed, so a refused request leaves it as
    // it was.
    m_nNewestSaveGame = -1;
    for (int i = 0; i < m_saveGameList.GetSize(); ++i) m_saveGameList[i] = gcSaveGameHeader();
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = prefix;
    request.m_nProfileIndex = settings->GetProfileIndex(this);
    request.m_params = eMemCard::eSaveParams(slot, nullptr, gcGameSettings::GetSaveId(), settings->GetSaveBuffer(),
                                             static_cast<uint32_t>(settings->GetSaveBufferBytes()));
    request.m_nBufferSize = static_cast<uint32_t>(settings->GetSaveBufferBytes());
    request.m_nListLimit = settings->GetNumSaveGames();
    thread->Request(gcBackgroundSave::kSaveGameList, request);
}

void gcProfile::OnSaveGameListComplete(gcBackgroundSave& save) {
    gcProfile* profile = save.GetProfile();
    gcGameSettings* settings = gcGameSettings::Get();
    if (!profile || !settings || !settings->GetSaveBuffer()) return;
    int found = save.m_nFoundCount;
    // The buffer holds the headers one after another, kSize bytes apart. With 12 found and a list
    // of 10, the first 10 are taken; if those would not fit the buffer, none are.
    if (found > profile->m_saveGameList.GetSize()) found = profile->m_saveGameList.GetSize();
    if (found * gcSaveGameHeader::kSize > settings->GetSaveBufferBytes()) found = 0;
    // This has to follow the two limits above: with 10 kept, a newest index of 11 names no entry
    // and becomes -1.
    profile->m_nNewestSaveGame = save.m_nNewest < found ? save.m_nNewest : -1;
    cListSubscriber::NotifyClear(profile->m_pSaveGameSubscribers);
    profile->m_nListedSaveGames = 0;
    const unsigned char* buffer = settings->GetSaveBuffer();
    // All headers are read before the first notice, so a subscriber never sees an entry from the
    // previous listing.
    for (int i = 0; i < found; ++i) profile->m_saveGameList[i].Read(buffer + i * gcSaveGameHeader::kSize);
    for (int i = 0; i < found; ++i) {
        // The count rises before the notice, so that SaveGameFind already finds the new item if a
        // subscriber asks for it.
        ++profile->m_nListedSaveGames;
        cListSubscriber::NotifyAdd(profile->m_pSaveGameSubscribers, gcSaveListItem(profile->m_saveGameList[i].m_nId));
    }
}

// --- Queries -------------------------------------------------------------------------------

int gcProfile::SaveGameFind(int id) const {
    // Entries past the listed ones are ignored, because the id of a cleared header could be taken
    // for a real one.
    for (int i = 0; i < m_nListedSaveGames && i < m_saveGameList.GetSize(); ++i)
        if (m_saveGameList[i].m_nId == id) return i;
    return -1;
}

int gcProfile::SaveGameGetIndex(void* id) const { return SaveGameFind(gcSaveListId(id)); }

// The limit is the array's size, not the listed count: an index past the listed entries still
// gives a header, not null.
const gcSaveGameHeader* gcProfile::GetSaveGameListHeader(int i) const {
    return i >= 0 && i < m_saveGameList.GetSize() ? &m_saveGameList[i] : nullptr;
}

// An index out of range gives 0, which SaveGameSave also accepts as an id, so the result alone
// does not tell the two apart.
int gcProfile::SaveGameGetId(int i) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    return h ? h->m_nId : 0;
}

bool gcProfile::SaveGameIsCapture(int i) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    return h && h->m_bCapture;
}

bool gcProfile::SaveGameIsCorrupt(int i) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    return h && h->m_bCorrupt;
}

float gcProfile::SaveGameHeaderValue(int i, int k) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    return h && k >= 0 && k < gcGameSettings::kNumHeaderValues ? h->m_values[k] : 0.0f;
}

int gcProfile::SaveGameHeaderTimePlayed(int i) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    return h ? h->m_nTimePlayed : 0;
}

int gcProfile::SaveGameMapIndex(int i) const {
    const gcSaveGameHeader* h = GetSaveGameListHeader(i);
    if (!h || !gcGame::s_pGame) return -1;
    return gcGame::s_pGame->GetMapIndex(cGUIDT<gcMap>(h->m_map));
}

// Corrupt files count whatever their map. The others count only if the game knows their map, so
// without a running game only corrupt ones remain.
int gcProfile::SaveGameGetCount() const {
    int count = 0;
    for (int i = 0; i < m_saveGameList.GetSize(); ++i)
        if (m_saveGameList[i].m_bCorrupt || SaveGameMapIndex(i) >= 0) ++count;
    return count;
}
