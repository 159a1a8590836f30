// The save-data service: saves, loads, deletes and finds save files and keeps a
// status per device slot; its console half keeps the files and the save banner in
// the title's directory of the console's flash memory.
#pragma once
#include <cstdint>

class cStr;

class eMemCard {
public:
    enum { kMaxSlots = 16 };

    // Per-slot result of the last operation.
    enum eStatus : int {
        kStatusOk = 0,
        kStatusAccessDenied = 1,
        kStatusListEnd = 2,       // set by the game to end a save listing
        kStatusCorrupt = 3,       // the flash memory reported damage, or an invalid request
        kStatusNoSpace = 4,       // not enough room, or no free descriptor
        kStatusNoFile = 6,
        kStatusBadFile = 7,       // header or check value mismatch
        kStatusFatal = 9,
        kStatusExists = 10,
        kStatusBusy = 14,
        kStatusBlockLimit = 15,
        kStatusNoEntries = 16,    // not enough file entries
        kStatusFileLimit = 17,
    };

    // A save request; unset fields are 0, null or false.
    struct eSaveParams {
        eSaveParams() = default;
        eSaveParams(int slot, char* name, uint32_t size) : m_nSlot(slot), m_pName(name), m_nSize(size) {}
        eSaveParams(int slot, char* name, uint32_t saveId, void* buffer, uint32_t size)
            : m_nSlot(slot), m_pName(name), m_nSaveId(saveId), m_pBuffer(buffer), m_nSize(size) {}
        eSaveParams(int slot, char* name, bool overwrite) : m_nSlot(slot), m_pName(name), m_bOverwrite(overwrite) {}
        eSaveParams(int slot, char* name, const wchar_t* title, const wchar_t* description, uint32_t saveId,
                    void* buffer, uint32_t size, bool overwrite, bool flag)
            : m_nSlot(slot), m_pName(name), m_pTitle(title), m_pDescription(description), m_nSaveId(saveId),
              m_pBuffer(buffer), m_nSize(size), m_bOverwrite(overwrite), m_bFlag(flag) {}

        int m_nSlot = 0;  // not read by the console half
        char* m_pName = nullptr;  // file name without directory and extension
        const wchar_t* m_pTitle = nullptr;  // not read on this console
        const wchar_t* m_pDescription = nullptr;  // not read on this console
        uint32_t m_nSaveId = 0;
        void* m_pBuffer = nullptr;
        uint32_t m_nSize = 0;
        bool m_bOverwrite = false;
        bool m_bFlag = false;  // not read on this console
    };

    // A file's time stamp; this console never fills it.
    struct eFileTime {
        eFileTime() = default;
        eFileTime(uint32_t low, uint32_t high) : m_nLow(low), m_nHigh(high) {}
        bool operator<(const eFileTime& other) const {
            if (m_nHigh != other.m_nHigh) return m_nHigh < other.m_nHigh;
            return m_nLow < other.m_nLow;
        }

        uint32_t m_nLow = 0;
        uint32_t m_nHigh = 0;
    };

    // All statuses 0, auto-save on, then the console half. The module's initialise.
    static bool Initialize();
    static void Uninitialize();
    static bool PlatformInitialize();

    // Each holds reset back while the flash memory is touched; the result is the
    // status of slot 0.
    static void Save(const eSaveParams& params);
    static void Load(const eSaveParams& params);
    static void Delete(const eSaveParams& params);
    static bool FileExists(const eSaveParams& params, eFileTime* time);

    // Slots outside 0..15 read as ok and are not written.
    static eStatus GetStatus(int slot);
    static void SetStatus(int slot, eStatus status);

    // 16 KB blocks a save of that payload takes, plus the banner's two while none exists.
    static int GetSaveSize(int bytes);
    // Room still missing for the save (0 when it exists already or fits).
    static int GetRequiredFreeSpace(const eSaveParams& params);
    // Free space in 16 KB blocks.
    static int GetCardFreeSpace(int slot);
    static int GetCardClusterSize();
    static bool CardPresent(int slot);
    static bool CardChanged(int slot);
    static bool CardDifferent(int slot);
    static void Format();
    static void DeleteList(int slot);
    static bool Reset(int slot);

    static bool IsSaveSync(const eSaveParams&) { return false; }
    static bool IsLoadSync(const eSaveParams&) { return false; }
    static bool IsDeleteSync(const eSaveParams&) { return false; }
    static bool IsDeleteListSync() { return false; }
    static bool IsFormatSync() { return false; }
    static bool IsFindSync() { return false; }

    static float GetMinSaveTime() { return 1.0f; }
    static float GetMinLoadTime() { return 1.0f; }

    static eStatus s_status[kMaxSlots];
    static bool s_bAutoSaveEnabled[kMaxSlots];
};

// A save file's 32-byte header as values; the file holds it big-endian.
struct eMemCardSaveInfo {
    enum { kSize = 32 };

    eMemCardSaveInfo() = default;

    // The 32 bytes as they stand in the file.
    void Write(uint8_t* out) const;
    void Read(const uint8_t* in);

    uint32_t m_nCheck = 0;
    uint32_t m_nSaveId = 0;
    uint32_t m_nSize = 0;
    uint8_t m_reserved[20] = {};
};

// The console half: files under the title's home directory of the flash memory.
class eMemCardPlatform {
public:
    enum {
        kIconWidth = 48,
        kIconHeight = 48,
        kBannerWidth = 192,
        kBannerHeight = 64,
        kIconBytes = kIconWidth * kIconHeight * 2,
        kBannerBytes = kBannerWidth * kBannerHeight * 2,
        kPieceSize = 0x8000,  // payload bytes per flash access
        kBlockSize = 0x4000,  // the save-size block
    };

    static bool Initialize();
    // Reads a width x height RGB5A3 picture from the disc file named by the pattern
    // and a language short name into out.
    static bool ReadTPL(const char* pattern, char* out, int width, int height);
    // Maps a flash-memory result to a status, stores it in slot 0 and answers it.
    static int UpdateStatus(long nandResult);
    static int GetCardFreeSpace();
    static bool FileExists(const eMemCard::eSaveParams& params, eMemCard::eFileTime* time);
    static void Save(const eMemCard::eSaveParams& params);
    static void Load(const eMemCard::eSaveParams& params);
    static void Delete(const eMemCard::eSaveParams& params);
    // Writes the banner when none is known to exist; force rewrites one that does.
    static void CheckBanner(bool force);

    // The check value of a header (its check field taken as 0) and payload.
    static uint32_t CalcCheck(const eMemCardSaveInfo& header, const void* payload, uint32_t size);

    static char s_sHomeDir[64];
    alignas(32) static char s_iconData[kIconBytes];
    alignas(32) static char s_bannerData[kBannerBytes];
    static bool s_bBannerExists;
};

// Walks the save directory for files whose names begin with a pattern.
class eMemCardFinder {
public:
    enum {
        kMaxNames = 256,
        kNameSize = 13,  // twelve characters and the terminating zero
        kListSize = kMaxNames * kNameSize,
    };

    eMemCardFinder(int slot, const char* pattern);

    // The next matching name without directory and extension; false when none is
    // left or the directory cannot be read.
    bool Find(cStr* name, eMemCard::eFileTime* time);

private:
    const char* m_pPattern;
    bool m_bStarted = false;
    int m_nIndex = 0;
    int m_nCount = 0;
    alignas(32) char m_names[kListSize] = {};
    char* m_pCursor = nullptr;
};
