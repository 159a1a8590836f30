// The memory-card thread: profiles and saved games are written, read, listed and
// deleted on a worker so that frames keep coming while the save service works. One
// operation per start; the main thread takes its result in Update.
#pragma once
#include <cstdint>

#include "core/cThread.h"
#include "platform/eMemCard.h"

class gcProfile;

class gcBackgroundSave : public cThread {
public:
    enum eOperation {
        kIdle = 0,
        kProfileSave = 1,
        kProfileLoad = 2,
        kProfileDelete = 3,
        kProfileList = 4,
        kSaveGameSave = 5,
        kSaveGameLoad = 6,
        kSaveGameList = 7,
        kSaveGameDelete = 8,
        kDeleteList = 9,
        kFormat = 10,
        kNumOperations = 11,
    };
    enum {
        kTextSize = 64,
        kFileNameSize = 16,
        kStackSize = 0x20000,
        // Headers a listing collects, and their sizes as they stand in a file.
        kMaxListed = 100,
        kProfileHeaderSize = 24,
        kSaveGameHeaderSize = 72,
    };

    // What a front function hands over; the record keeps its own copies of the name
    // and the texts, and the save parameters are pointed at them.
    struct gcRequest {
        int m_nSlot = 0;
        const char* m_pFileName = nullptr;  // file name or search prefix
        int m_nProfileIndex = 0;
        int m_nSaveIndex = 0;
        int m_nCaptureIndex = -1;
        const wchar_t* m_pTitle = nullptr;
        const wchar_t* m_pDescription = nullptr;
        eMemCard::eSaveParams m_params;
        // Room of the buffer the parameters point at; listings collect their headers there.
        uint32_t m_nBufferSize = 0;
        // Most files a save-game listing counts (the profile's save-game slots).
        int m_nListLimit = kMaxListed;
    };

    // What runs on the main thread after an operation succeeded, by operation code.
    // The units that own profiles and lists put theirs here; an empty entry (and the
    // delete-list and format operations) completes nothing.
    using gcCompletion = void (*)(gcBackgroundSave& save);
    static gcCompletion s_completions[kNumOperations];

    static gcBackgroundSave* Get();

    // Busy from the start of an operation until Update has taken its result.
    bool IsAsyncBusy() const { return m_nOperation != kIdle; }
    // The start protocol: dropped without a word (false) while busy; otherwise the
    // record is filled, the operation set and the thread started, then waited for
    // when the save service wants that kind of operation done at once.
    bool Request(int operation, const gcRequest& request);
    // Operations 9 and 10.
    bool RequestDeleteList(int slot);
    bool RequestFormat();

    void Run() override;
    // Main thread, once a frame: when the thread has stopped, the operation goes back
    // to idle and, after a success, its completion runs.
    void Update();
    // Blocks on the running operation while the screen stays serviced.
    void WaitForAsyncOp();
    // Drains the thread when the game loop ends.
    void OnExit();

    // The profile the request works for, null when there is none at its index.
    gcProfile* GetProfile() const;

    // The request record. Written by the main thread only while idle, read back by it
    // only after the thread has stopped.
    wchar_t m_title[kTextSize];
    wchar_t m_description[kTextSize];
    eMemCard::eSaveParams m_saveParams;
    int m_nOperation = kIdle;
    bool m_bSuccess = false;
    int m_nSlot = 0;
    char m_fileName[kFileNameSize];
    int m_nProfileIndex = 0;
    int m_nSaveIndex = 0;
    int m_nCaptureIndex = 0;
    int m_nFoundCount = 0;
    uint32_t m_nBufferSize = 0;
    int m_nListLimit = kMaxListed;
    // List position of the newest file a listing met; -1 when none had a time stamp.
    int m_nNewest = -1;

private:
    gcBackgroundSave();

    bool RunBody(int operation);
    bool SaveFile();
    bool SaveGameSaveFile();
    bool LoadFile();
    bool DeleteFile();
    bool ListProfiles();
    bool ListSaveGames();
    bool IsSync(int operation) const;
    // Copies the collected headers to the start of the buffer, as far as it has room.
    void PutHeaders(const uint8_t* headers, uint32_t bytes);
};
