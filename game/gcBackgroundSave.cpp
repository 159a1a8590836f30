// The memory-card thread's record, its start protocol, the save-service half of
// every operation and the hand-back of results on the main thread.
#include "game/gcBackgroundSave.h"

#include <cstring>

#include "core/cApp.h"
#include "core/cEndian.h"
#include "core/cTimeValue.h"
#include "core/cStr.h"
#include "core/cString.h"
#include "game/gcGameSettings.h"
#include "platform/eVideo.h"

// Carries one memory-card request at a time from the main thread to a worker and back. Request
// copies the caller's data into the record, sets the operation and starts the thread; Run picks a
// body that calls the save service and judges the outcome by the slot's status. The operation
// stays set after the thread stops, which keeps the record reserved until Update sets it idle and
// runs the completion from this table. Something on the main thread must therefore keep calling
// Update, or later requests are refused.
gcBackgroundSave::gcCompletion gcBackgroundSave::s_completions[kNumOperations] = {};

namespace {

// Names of save files are eight digits: the kind, the profile number in two and the
// save id in five. A name of another form is not ours to read numbers from.
int SaveFileNumber(const char* name, int first, int count) {
    // A refused name gives 0, which a caller cannot tell from a number that really is zero.
    if (!name || strlen(name) != 8) return 0;
    for (int i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    int value = 0;
    // With "20300017", first 1 and count 2 read "03" as 3, while first 3 and count 5 read "00017"
    // as 17.
    for (int i = first; i < first + count; ++i) value = value * 10 + (name[i] - '0');
    return value;
}

// Whether a loaded file can hold the header at the front of its payload.
bool SaveBufferHolds(const eMemCard::eSaveParams& params, uint32_t bytes) {
    return params.m_pBuffer && params.m_nSize >= bytes;
}

bool SaveSlotOk(int slot) { return eMemCard::GetStatus(slot) == eMemCard::kStatusOk; }

}  // namespace

// The text arrays have no initialisers in the class, so they are ended here and read as empty
// strings before the first request.
gcBackgroundSave::gcBackgroundSave() : cThread(0, kNormal, kStackSize, nullptr, 0) {
    m_title[0] = 0;
    m_description[0] = 0;
    m_fileName[0] = 0;
    m_nCaptureIndex = 0;
}

gcBackgroundSave* gcBackgroundSave::Get() {
    static gcBackgroundSave s_backgroundSave;
    return &s_backgroundSave;
}

// Callers must be ready for null, which also comes back when there are no game settings.
gcProfile* gcBackgroundSave::GetProfile() const {
    gcGameSettings* settings = gcGameSettings::Get();
    return settings ? settings->GetProfile(m_nProfileIndex) : nullptr;
}

// --- The start protocol --------------------------------------------------------------------

bool gcBackgroundSave::Request(int operation, const gcRequest& request) {
    // The checks come before the first write, so a refused request leaves the record of the
    // previous operation untouched.
    if (IsAsyncBusy()) return false;
    if (operation <= kIdle || operation >= kNumOperations) return false;
    // The service keeps no status outside its slots, so every result there would read ok.
    if (request.m_nSlot < 0 || request.m_nSlot >= eMemCard::kMaxSlots) return false;
    // A cut name would address another file.
    const char* name = request.m_pFileName ? request.m_pFileName : "";
    // The array has 16 places including the terminator, so a name of 15 characters passes and one
    // of 16 is refused.
    if (strlen(name) >= sizeof m_fileName) return false;

    m_nSlot = request.m_nSlot;
    m_nProfileIndex = request.m_nProfileIndex;
    m_nSaveIndex = request.m_nSaveIndex;
    m_nCaptureIndex = request.m_nCaptureIndex;
    cStrCopy(m_fileName, name, sizeof m_fileName);
    cStrCopy(m_title, request.m_pTitle ? request.m_pTitle : L"", kTextSize);
    cStrCopy(m_description, request.m_pDescription ? request.m_pDescription : L"", kTextSize);
    // This copies the caller's pointers. Name and texts are redirected to the record's own arrays
    // below, so the caller's strings may go once Request returns; the data buffer is still the
    // caller's and must outlive the operation.
    m_saveParams = request.m_params;
    m_saveParams.m_pName = m_fileName;
    m_saveParams.m_pTitle = m_title;
    m_saveParams.m_pDescription = m_description;
    m_nBufferSize = request.m_nBufferSize;
    m_nListLimit = request.m_nListLimit;
    m_nFoundCount = 0;
    m_nNewest = -1;
    m_bSuccess = false;

    // Set before Start because Run reads it on the new thread, and after the record is filled
    // because it marks that record as taken.
    m_nOperation = operation;
    Start();
    // Waiting only ends the thread. The operation stays busy and its completion still waits for
    // Update, so true means started, not succeeded.
    if (IsSync(operation)) WaitForFinish();
    return true;
}

bool gcBackgroundSave::RequestDeleteList(int slot) {
    gcRequest request;
    request.m_nSlot = slot;
    request.m_params.m_nSlot = slot;
    return Request(kDeleteList, request);
}

bool gcBackgroundSave::RequestFormat() {
    // The format's result is read from the slot the previous request left.
    gcRequest request;
    request.m_nSlot = m_nSlot;
    request.m_params.m_nSlot = m_nSlot;
    return Request(kFormat, request);
}

// Asks the service about the parameters in the record, so Request must have filled them first.
bool gcBackgroundSave::IsSync(int operation) const {
    switch (operation) {
        case kProfileSave:
        case kSaveGameSave: return eMemCard::IsSaveSync(m_saveParams);
        case kProfileLoad:
        case kSaveGameLoad: return eMemCard::IsLoadSync(m_saveParams);
        case kProfileDelete:
        case kSaveGameDelete: return eMemCard::IsDeleteSync(m_saveParams);
        case kProfileList:
        case kSaveGameList: return eMemCard::IsFindSync();
        case kDeleteList: return eMemCard::IsDeleteListSync();
        case kFormat: return eMemCard::IsFormatSync();
        default: return false;
    }
}

// --- The thread ----------------------------------------------------------------------------

void gcBackgroundSave::Run() {
    const int operation = m_nOperation;
    if (operation <= kIdle || operation >= kNumOperations) return;
    // These two skip the minimum display time that the other operations keep.
    if (operation == kDeleteList || operation == kFormat) {
        m_bSuccess = RunBody(operation);
        return;
    }
    // Even an answer the service gives at once keeps the save notice up for a while.
    const bool load = operation == kProfileLoad || operation == kProfileList || operation == kSaveGameLoad ||
                      operation == kSaveGameList;
    cMinWait wait(load ? eMemCard::GetMinLoadTime() : eMemCard::GetMinSaveTime());
    m_bSuccess = RunBody(operation);
}

bool gcBackgroundSave::RunBody(int operation) {
    switch (operation) {
        case kProfileSave: return SaveFile();
        case kProfileLoad:
        case kSaveGameLoad: return LoadFile();
        case kProfileDelete:
        case kSaveGameDelete: return DeleteFile();
        case kProfileList: return ListProfiles();
        case kSaveGameSave: return SaveGameSaveFile();
        case kSaveGameList: return ListSaveGames();
        case kDeleteList:
            eMemCard::DeleteList(m_nSlot);
            return SaveSlotOk(m_nSlot);
        case kFormat:
            eMemCard::Format();
            return SaveSlotOk(m_nSlot);
        default: return false;
    }
}

void gcBackgroundSave::Update() {
    if (IsRunning() || m_nOperation == kIdle) return;
    const int operation = m_nOperation;
    // Idle is set before the completion runs, so a completion may itself make the next request.
    // After a failure none is called, leaving m_bSuccess and the slot's status to tell the
    // outcome.
    m_nOperation = kIdle;
    if (m_bSuccess && operation < kNumOperations && s_completions[operation]) s_completions[operation](*this);
}

void gcBackgroundSave::WaitForAsyncOp() {
    // Update has to be called inside the loop: it alone clears the operation, so without it the
    // loop would never end. If a completion starts another operation, that one is waited for too.
    while (IsAsyncBusy()) {
        Update();
        cUpdateOS();
        eVideo::Flush();
        Yield();
    }
}

void gcBackgroundSave::OnExit() {
    while (IsAsyncBusy()) {
        Update();
        Yield();
    }
}

// --- Bodies --------------------------------------------------------------------------------

bool gcBackgroundSave::SaveFile() {
    if (eMemCard::GetRequiredFreeSpace(m_saveParams) > 0 || !SaveSlotOk(m_nSlot)) return false;
    eMemCard::Save(m_saveParams);
    return SaveSlotOk(m_nSlot);
}

bool gcBackgroundSave::SaveGameSaveFile() {
    // Without permission to overwrite, an existing file fails with its own status, so the caller
    // can tell this from a service error.
    if (m_saveParams.m_bOverwrite || !eMemCard::FileExists(m_saveParams, nullptr)) return SaveFile();
    eMemCard::SetStatus(m_nSlot, eMemCard::kStatusExists);
    return false;
}

bool gcBackgroundSave::LoadFile() {
    eMemCard::Load(m_saveParams);
    return SaveSlotOk(m_nSlot);
}

bool gcBackgroundSave::DeleteFile() {
    eMemCard::Delete(m_saveParams);
    return SaveSlotOk(m_nSlot);
}

void gcBackgroundSave::PutHeaders(const uint8_t* headers, uint32_t bytes) {
    if (!m_saveParams.m_pBuffer) return;
    // The copy may stop inside a record: 100 profile headers are 2400 bytes, and a buffer of 1000
    // takes 41 whole ones and 16 bytes of the next.
    memcpy(m_saveParams.m_pBuffer, headers, bytes < m_nBufferSize ? bytes : m_nBufferSize);
}

// Every profile file is loaded to read its header; the headers collect in the list
// order in their file form, for the completion to take from the buffer.
bool gcBackgroundSave::ListProfiles() {
    uint8_t headers[kMaxListed][kProfileHeaderSize] = {};
    eMemCard::eFileTime newest;
    bool corrupt = false, refused = false;
    m_nFoundCount = 0;

    eMemCardFinder finder(m_nSlot, m_fileName);
    cStr name;
    eMemCard::eFileTime time;
    while (finder.Find(&name, &time)) {
        char found[cStr::kSize];
        cStrCopy(found, name.Get(), sizeof found);
        // Only the name differs in this copy. Each load fills the same buffer, so a header must be
        // taken out before the next file is loaded.
        eMemCard::eSaveParams params = m_saveParams;
        params.m_pName = found;
        eMemCard::Load(params);
        const int status = eMemCard::GetStatus(m_nSlot);
        const bool bad = status == eMemCard::kStatusBadFile;
        corrupt |= bad;
        refused |= status == eMemCard::kStatusAccessDenied;
        // Files past a full list still count toward the status, but have no header to mark.
        if (m_nFoundCount >= kMaxListed) continue;
        uint8_t* header = headers[m_nFoundCount];
        header[0] = bad ? 1 : 0;
        // Other failures leave the count alone, so the next file reuses this header.
        if (status != eMemCard::kStatusOk && status != eMemCard::kStatusAccessDenied && !bad) continue;
        if (newest < time) {
            newest = time;
            m_nNewest = m_nFoundCount;
        }
        if (!bad) {
            if (SaveBufferHolds(m_saveParams, kProfileHeaderSize))
                memcpy(header, m_saveParams.m_pBuffer, kProfileHeaderSize);
        } else
            cPutU32BE(header + 4, static_cast<uint32_t>(SaveFileNumber(found, 1, 2)));
        ++m_nFoundCount;
    }
    // Each load replaces the slot's status, so the collected result is set again after the loop, a
    // corrupt file outranking a refused one. The listing still succeeds and its completion runs.
    if (corrupt)
        eMemCard::SetStatus(m_nSlot, eMemCard::kStatusBadFile);
    else if (refused)
        eMemCard::SetStatus(m_nSlot, eMemCard::kStatusAccessDenied);
    // Must follow the last load, which would overwrite the headers. Unused records go along as
    // zeros.
    PutHeaders(&headers[0][0], sizeof headers);
    return true;
}

bool gcBackgroundSave::ListSaveGames() {
    uint8_t headers[kMaxListed][kSaveGameHeaderSize] = {};
    eMemCard::eFileTime newest;
    bool corrupt = false, refused = false;
    m_nFoundCount = 0;
    const int limit = m_nListLimit < kMaxListed ? m_nListLimit : kMaxListed;

    eMemCardFinder finder(m_nSlot, m_fileName);
    cStr name;
    eMemCard::eFileTime time;
    // The limit is tested first, so files beyond it are neither loaded nor counted toward the
    // status, unlike in the profile listing.
    while (m_nFoundCount < limit && finder.Find(&name, &time)) {
        // Judged before loading, so even a file that fails to load can be the newest. On equal
        // times the earlier one stays.
        if (newest < time) {
            newest = time;
            m_nNewest = m_nFoundCount;
        }
        char found[cStr::kSize];
        cStrCopy(found, name.Get(), sizeof found);
        eMemCard::eSaveParams params = m_saveParams;
        params.m_pName = found;
        eMemCard::Load(params);
        uint8_t* header = headers[m_nFoundCount];
        switch (eMemCard::GetStatus(m_nSlot)) {
            case eMemCard::kStatusAccessDenied:
                refused = true;
                [[fallthrough]];
            case eMemCard::kStatusOk:
                if (SaveBufferHolds(m_saveParams, kSaveGameHeaderSize))
                    memcpy(header, m_saveParams.m_pBuffer, kSaveGameHeaderSize);
                break;
            case eMemCard::kStatusBadFile:
                corrupt = true;
                // Save-game headers carry the corrupt mark in byte 1, profile headers in byte 0.
                header[1] = 1;
                cPutU32BE(header + 4, static_cast<uint32_t>(SaveFileNumber(found, 3, 5)));
                break;
            // Gives up the whole listing: no headers reach the buffer and no completion runs.
            case eMemCard::kStatusListEnd: return false;
            default: break;
        }
        // Files with other statuses are counted too, with a header of zeros.
        ++m_nFoundCount;
    }
    if (corrupt)
        eMemCard::SetStatus(m_nSlot, eMemCard::kStatusBadFile);
    else if (refused)
        eMemCard::SetStatus(m_nSlot, eMemCard::kStatusAccessDenied);
    PutHeaders(&headers[0][0], sizeof headers);
    return true;
}
