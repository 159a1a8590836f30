// The save service's console half: save files with a checked header in the title's
// flash directory, the save banner, free-space answers and the directory finder.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cAlign.h"
#include "core/cBuild.h"
#include "core/cApp.h"
#include "core/cCRC.h"
#include "core/cConfigBase.h"
#include "core/cDevReport.h"
#include "core/cEndian.h"
#include "core/cFileHandle.h"
#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "core/cStr.h"
#include "core/cString.h"
#include "platform/eMemCard.h"
#include "sdk/nand.h"
#include "sdk/os.h"

char eMemCardPlatform::s_sHomeDir[64];
alignas(32) char eMemCardPlatform::s_iconData[kIconBytes];
alignas(32) char eMemCardPlatform::s_bannerData[kBannerBytes];
bool eMemCardPlatform::s_bBannerExists = false;

namespace {

constexpr const char* kBannerName = "banner.bin";
constexpr u8 kFilePermission = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ;
constexpr u32 kTplFormatRGB5A3 = 5;

// One piece of payload on its way to or from the flash. Save, load, delete and
// find run one at a time on the memory-card thread.
alignas(32) u8 s_staging[eMemCardPlatform::kPieceSize];
alignas(32) NANDBanner s_banner;


// A flash path, or false when it would not fit the flash's path length.
bool FormPath(char (&out)[NAND_MAX_PATH], const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormPath(char (&out)[NAND_MAX_PATH], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, sizeof out, format, args);
    va_end(args);
    return n >= 0 && n < static_cast<int>(sizeof out);
}

// The development program names a save file it refuses to load, and why, in one
// line; a file that is simply not there is no news.
void ReportRefused([[maybe_unused]] const char* path, [[maybe_unused]] const char* why) {
#if ENGINE_DEV
    if (eMemCard::GetStatus(0) != eMemCard::kStatusNoFile) OSReport("Save file [%s] not loaded: %s\n", path, why);
#endif
}

bool SavePath(char (&out)[NAND_MAX_PATH], const eMemCard::eSaveParams& params) {
    return params.m_pName && FormPath(out, "%s/%s.SAV", eMemCardPlatform::s_sHomeDir, params.m_pName);
}

// Read or write of exactly `expected` bytes; a short one is a failure of its own.
bool Transferred(s32 result, u32 expected) {
    if (result >= 0 && static_cast<u32>(result) == expected) {
        eMemCardPlatform::UpdateStatus(NAND_RESULT_OK);
        return true;
    }
    if (result >= 0)
        eMemCard::SetStatus(0, eMemCard::kStatusFatal);
    else
        eMemCardPlatform::UpdateStatus(result);
    return false;
}

// The banner's steps keep the slot statuses out of it (they belong to the save or
// delete that ran them), but a damaged flash still stops resets for the run.
s32 BannerResult(s32 result) {
    if (result == NAND_RESULT_CORRUPT) cDisableReset();
    return result;
}

// The development program names a flash file or folder it could not use and why.
s32 Reported(const char* path, s32 result) {
    if (result >= 0) return result;
    const char* why = "failed";
    switch (result) {
    case NAND_RESULT_ACCESS: why = "not writable"; break;
    case NAND_RESULT_NOEXISTS: why = "missing"; break;
    case NAND_RESULT_CORRUPT:
    case NAND_RESULT_ECC_CRIT:
    case NAND_RESULT_AUTHENTICATION: why = "damaged"; break;
    case NAND_RESULT_MAXBLOCKS:
    case NAND_RESULT_MAXFILES: why = "no room left"; break;
    // Something other than a file in its place (a folder) or a name the flash
    // cannot hold.
    case NAND_RESULT_INVALID:
    case NAND_RESULT_FATAL_ERROR: why = "cannot be made or written"; break;
    default: break;
    }
    cDevReport("Flash [%s]: %s (result %d)\n", path, why, static_cast<int>(result));
    return result;
}

// A write's result, named as Reported names a failure; a write the flash took only
// part of is named too.
s32 ReportedWrite(const char* path, s32 result, u32 expected) {
    if (result >= 0 && static_cast<u32>(result) < expected)
        cDevReport("Flash [%s]: written short (%d of %u bytes)\n", path, static_cast<int>(result),
                   static_cast<unsigned>(expected));
    return Reported(path, result);
}

// A text of the record as host-order UTF-16.
void ToUnits(const char* text, u16* out, int size) {
    int i = 0;
    for (; text[i] && i < size - 1; ++i) out[i] = static_cast<u8>(text[i]);
    out[i] = 0;
}

// Title and subtitle for the configured region; both empty for one not known.
void BannerTexts(u16* title, u16* subtitle) {
    title[0] = subtitle[0] = 0;
    const char* sub = nullptr;
    switch (cConfigBase::GetCurrentRegion()) {
        case cConfigBase::kRegionWorldwide:
        case cConfigBase::kRegionJapan: sub = "KESTRAVEL Games"; break;
        case cConfigBase::kRegionNorthAmerica: sub = "Pomaret of America, Inc."; break;
        case cConfigBase::kRegionEurope: sub = "KESTRAVEL Games Europe"; break;
        default: return;
    }
    ToUnits("VOLTARIX", title, NAND_BANNER_TEXT_LENGTH);
    int n = 8;
    title[n++] = 0x2122;  // trade-mark sign
    title[n++] = u16(' ');
    title[n++] = u16('2');
    title[n] = 0;
    ToUnits(sub, subtitle, NAND_BANNER_TEXT_LENGTH);
}

// Reads `count` bytes at `position`; false unless all of them lie in the file.
bool ReadTplAt(cFileHandle& file, u32 position, void* out, u32 count) {
    if (position > file.GetSize() || count > file.GetSize() - position) return false;
    file.SetCurrentPos(position);
    return file.Read(out, count) == count;
}

bool ReadTPLFile(cFileHandle& file, char* out, int width, int height) {
    u8 header[12];
    if (!ReadTplAt(file, 0, header, sizeof header)) return false;
    if (cGetU32BE(header + 4) != 1) return false;
    u8 table[8];
    if (!ReadTplAt(file, cGetU32BE(header + 8), table, sizeof table)) return false;
    u8 image[12];
    if (!ReadTplAt(file, cGetU32BE(table), image, sizeof image)) return false;
    if (cGetU16BE(image) != height || cGetU16BE(image + 2) != width) return false;
    if (cGetU32BE(image + 4) != kTplFormatRGB5A3) return false;
    return ReadTplAt(file, cGetU32BE(image + 8), out, static_cast<u32>(width) * static_cast<u32>(height) * 2);
}

}  // namespace

// --- Start-up and status -----------------------------------------------------------------

bool eMemCardPlatform::Initialize() {
    if (Reported("home folder", NANDInit()) != NAND_RESULT_OK) return false;
    if (NANDGetHomeDir(s_sHomeDir) != NAND_RESULT_OK) return false;
    s_sHomeDir[sizeof s_sHomeDir - 1] = 0;
    s_bBannerExists = false;

    char path[NAND_MAX_PATH];
    s32 query = NAND_RESULT_NOEXISTS;
    if (FormPath(path, "%s/%s", s_sHomeDir, kBannerName)) {
        NANDStatus status;
        query = BannerResult(NANDGetStatus(path, &status));
    }

    memset(s_iconData, 0, sizeof s_iconData);
    memset(s_bannerData, 0, sizeof s_bannerData);
    ReadTPL("icon_%s.tpl", s_iconData, kIconWidth, kIconHeight);
    ReadTPL("banner_%s.tpl", s_bannerData, kBannerWidth, kBannerHeight);

    // An existing banner is written again, so it always shows this build's texts.
    if (query != NAND_RESULT_NOEXISTS) CheckBanner(true);
    return true;
}

int eMemCardPlatform::UpdateStatus(long nandResult) {
    eMemCard::eStatus status;
    switch (nandResult) {
        case NAND_RESULT_OK: status = eMemCard::kStatusOk; break;
        case NAND_RESULT_ACCESS: status = eMemCard::kStatusAccessDenied; break;
        case NAND_RESULT_CORRUPT:
            cDisableReset();
            status = eMemCard::kStatusCorrupt;
            break;
        case NAND_RESULT_INVALID: status = eMemCard::kStatusCorrupt; break;
        case NAND_RESULT_MAXFD:
        case NAND_RESULT_OPENFD: status = eMemCard::kStatusNoSpace; break;
        case NAND_RESULT_NOEXISTS: status = eMemCard::kStatusNoFile; break;
        case NAND_RESULT_AUTHENTICATION:
        case NAND_RESULT_ECC_CRIT: status = eMemCard::kStatusBadFile; break;
        case NAND_RESULT_EXISTS:
        case NAND_RESULT_NOTEMPTY: status = eMemCard::kStatusExists; break;
        case NAND_RESULT_BUSY:
        case NAND_RESULT_ALLOC_FAILED: status = eMemCard::kStatusBusy; break;
        case NAND_RESULT_MAXBLOCKS: status = eMemCard::kStatusBlockLimit; break;
        case NAND_RESULT_MAXFILES: status = eMemCard::kStatusFileLimit; break;
        default: status = eMemCard::kStatusFatal; break;  // fatal, unknown, a byte count
    }
    eMemCard::SetStatus(0, status);
    return status;
}

int eMemCardPlatform::GetCardFreeSpace() {
    u32 bytes = 0, entries = 0;
    if (UpdateStatus(NANDFreeBlocks(&bytes, &entries)) != eMemCard::kStatusOk || entries < 1) return 0;
    return bytes > static_cast<u32>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
}

bool eMemCardPlatform::FileExists(const eMemCard::eSaveParams& params, eMemCard::eFileTime*) {
    char path[NAND_MAX_PATH];
    if (!SavePath(path, params)) {
        UpdateStatus(NAND_RESULT_INVALID);
        return false;
    }
    NANDStatus status;
    return UpdateStatus(NANDGetStatus(path, &status)) == eMemCard::kStatusOk;
}

// The flash's own check weighs the title's room and the system's; the answer is
// in the console's 128 KB blocks when space is short.
int eMemCard::GetRequiredFreeSpace(const eSaveParams& params) {
    if (eMemCardPlatform::FileExists(params, nullptr)) return 0;
    int blocks = GetSaveSize(params.m_nSize > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(params.m_nSize));
    u32 entries = eMemCardPlatform::s_bBannerExists ? 1 : 2;
    u32 answer = 0;
    if (eMemCardPlatform::UpdateStatus(NANDCheck(static_cast<u32>(blocks), entries, &answer)) != kStatusOk)
        return blocks;
    if (answer == 0) return 0;
    if (answer & (NAND_CHECK_SYS_NO_SPACE | NAND_CHECK_HOME_NO_SPACE)) {
        SetStatus(0, kStatusNoSpace);
        return (blocks + 7) / 8;
    }
    if (answer & (NAND_CHECK_SYS_NO_ENTRIES | NAND_CHECK_HOME_NO_ENTRIES)) {
        SetStatus(0, kStatusNoEntries);
        return 1;
    }
    return 0;
}

uint32_t eMemCardPlatform::CalcCheck(const eMemCardSaveInfo& header, const void* payload, uint32_t size) {
    eMemCardSaveInfo plain = header;
    plain.m_nCheck = 0;
    u8 bytes[eMemCardSaveInfo::kSize];
    plain.Write(bytes);
    // The register continues from the header's CRC as it stands.
    uint32_t crc = cCRC::Calc(bytes, sizeof bytes, 0xFFFFFFFFu);
    const u8* p = static_cast<const u8*>(payload);
    constexpr uint32_t kRun = 1u << 30;
    while (size > kRun) {
        crc = ~cCRC::Calc(p, static_cast<int>(kRun), crc);
        p += kRun;
        size -= kRun;
    }
    return cCRC::Calc(p, static_cast<int>(size), crc);
}

// --- Save, load, delete ------------------------------------------------------------------

void eMemCardPlatform::Save(const eMemCard::eSaveParams& params) {
    char path[NAND_MAX_PATH];
    if (!SavePath(path, params) || (!params.m_pBuffer && params.m_nSize)) {
        UpdateStatus(NAND_RESULT_INVALID);
        return;
    }
    NANDStatus status;
    bool created = false;
    if (UpdateStatus(NANDGetStatus(path, &status)) == eMemCard::kStatusNoFile) {
        if (UpdateStatus(Reported(path, NANDCreate(path, kFilePermission, 0))) != eMemCard::kStatusOk) return;
        created = true;
    } else if (!params.m_bOverwrite) {
        eMemCard::SetStatus(0, eMemCard::kStatusExists);
        return;
    }
    // A failed save leaves the card as it was: the flash keeps a file it could not
    // rewrite whole, and a file this save made goes again (an empty one would read as
    // damaged and stand in the way of a later save that may not overwrite). The
    // failure's status stays.
    NANDFileInfo file;
    auto fail = [&](bool open) {
        if (open) NANDClose(&file);
        if (created) NANDDelete(path);
    };

    eMemCardSaveInfo header;
    header.m_nSaveId = params.m_nSaveId;
    header.m_nSize = params.m_nSize;
    header.m_nCheck = CalcCheck(header, params.m_pBuffer, params.m_nSize);
    alignas(32) u8 bytes[eMemCardSaveInfo::kSize];
    header.Write(bytes);

    if (UpdateStatus(Reported(path, NANDOpen(path, &file, NAND_ACCESS_WRITE))) != eMemCard::kStatusOk) {
        fail(false);
        return;
    }
    if (!Transferred(ReportedWrite(path, NANDWrite(&file, bytes, sizeof bytes), sizeof bytes), sizeof bytes)) {
        fail(true);
        return;
    }
    const u8* source = static_cast<const u8*>(params.m_pBuffer);
    u32 left = params.m_nSize;
    while (left) {
        u32 n = left < static_cast<u32>(kPieceSize) ? left : static_cast<u32>(kPieceSize);
        u32 rounded = cAlign32(n);
        memcpy(s_staging, source, n);
        memset(s_staging + n, 0, rounded - n);  // the padding reads as zero
        if (!Transferred(ReportedWrite(path, NANDWrite(&file, s_staging, rounded), rounded), rounded)) {
            fail(true);
            return;
        }
        source += n;
        left -= n;
    }
    // The file takes the new bytes at the close: a failed close leaves the earlier
    // ones, and is the save's result. Only a save that fully succeeded goes on to the
    // banner, which leaves the status alone.
    if (UpdateStatus(Reported(path, NANDClose(&file))) != eMemCard::kStatusOk) {
        fail(false);
        return;
    }
    CheckBanner(false);
}

void eMemCardPlatform::Load(const eMemCard::eSaveParams& params) {
    char path[NAND_MAX_PATH];
    if (!SavePath(path, params) || (!params.m_pBuffer && params.m_nSize)) {
        UpdateStatus(NAND_RESULT_INVALID);
        return;
    }
    NANDFileInfo file;
    if (UpdateStatus(NANDOpen(path, &file, NAND_ACCESS_READ)) != eMemCard::kStatusOk) {
        ReportRefused(path, "it cannot be opened");
        return;
    }
    alignas(32) u8 bytes[eMemCardSaveInfo::kSize];
    if (!Transferred(NANDRead(&file, bytes, sizeof bytes), sizeof bytes)) {
        NANDClose(&file);
        ReportRefused(path, "its header cannot be read whole");
        return;
    }
    eMemCardSaveInfo header;
    header.Read(bytes);
    // The size is checked before it is used: it must be exactly what the caller holds room for.
    if (header.m_nSaveId != params.m_nSaveId || header.m_nSize != params.m_nSize) {
        eMemCard::SetStatus(0, eMemCard::kStatusBadFile);
        NANDClose(&file);
        ReportRefused(path, "its header names another save id or size");
        return;
    }
    u8* dest = static_cast<u8*>(params.m_pBuffer);
    u32 left = params.m_nSize;
    while (left) {
        u32 n = left < static_cast<u32>(kPieceSize) ? left : static_cast<u32>(kPieceSize);
        u32 rounded = cAlign32(n);
        if (!Transferred(NANDRead(&file, s_staging, rounded), rounded)) {
            NANDClose(&file);
            ReportRefused(path, "it is shorter than its header says");
            return;
        }
        memcpy(dest, s_staging, n);
        dest += n;
        left -= n;
    }
    if (UpdateStatus(NANDClose(&file)) != eMemCard::kStatusOk) {
        ReportRefused(path, "it cannot be closed");
        return;
    }
    if (CalcCheck(header, params.m_pBuffer, params.m_nSize) != header.m_nCheck) {
        eMemCard::SetStatus(0, eMemCard::kStatusBadFile);
        ReportRefused(path, "its check value does not match its content");
    }
}

void eMemCardPlatform::Delete(const eMemCard::eSaveParams& params) {
    char path[NAND_MAX_PATH];
    if (!SavePath(path, params)) {
        UpdateStatus(NAND_RESULT_INVALID);
        return;
    }
    // The banner goes with the last save, but only after this delete succeeded, and
    // its own steps leave the delete's status standing.
    if (UpdateStatus(NANDDelete(path)) != eMemCard::kStatusOk || !s_bBannerExists) return;
    u32 count = 0;
    if (BannerResult(NANDReadDir(s_sHomeDir, nullptr, &count)) != NAND_RESULT_OK) return;
    if (count == 1) {
        BannerResult(NANDDelete(kBannerName));
        s_bBannerExists = false;
    }
}

// --- The banner --------------------------------------------------------------------------

void eMemCardPlatform::CheckBanner(bool force) {
    if (s_bBannerExists) return;
    char path[NAND_MAX_PATH];
    if (!FormPath(path, "%s/%s", s_sHomeDir, kBannerName)) return;
    NANDStatus status;
    s32 query = BannerResult(NANDGetStatus(path, &status));
    if (!force && query != NAND_RESULT_NOEXISTS && query != NAND_RESULT_CORRUPT && query != NAND_RESULT_INVALID) {
        s_bBannerExists = true;
        return;
    }

    u16 title[NAND_BANNER_TEXT_LENGTH], subtitle[NAND_BANNER_TEXT_LENGTH];
    BannerTexts(title, subtitle);
    NANDInitBanner(&s_banner, 0, title, subtitle);
    memcpy(s_banner.bannerTexture, s_bannerData, sizeof s_banner.bannerTexture);
    memcpy(s_banner.iconTexture, s_iconData, sizeof s_banner.iconTexture);
    // Frame 0 at speed 3, frame 1 ends the animation: the icon stands still.
    cPutU16BE(s_banner.iconSpeed, static_cast<u16>((cGetU16BE(s_banner.iconSpeed) & ~0xFu) | 3u));
    cPutU32BE(s_banner.flag, cGetU32BE(s_banner.flag) | 0x10u);

    char temp[NAND_MAX_PATH];
    if (!FormPath(temp, "/tmp/%s", kBannerName)) return;
    // A copy left by an earlier attempt would make the create fail for good.
    BannerResult(NANDDelete(temp));
    if (BannerResult(NANDCreate(temp, kFilePermission, 0)) != NAND_RESULT_OK) return;
    NANDFileInfo file;
    if (BannerResult(NANDOpen(temp, &file, NAND_ACCESS_WRITE)) != NAND_RESULT_OK) {
        NANDDelete(temp);
        return;
    }
    s32 written = BannerResult(NANDWrite(&file, &s_banner, sizeof s_banner));
    s32 closed = BannerResult(NANDClose(&file));
    // Only a banner that was wholly written, closed and moved into place counts;
    // otherwise the next save tries again.
    if (written != static_cast<s32>(sizeof s_banner) || closed != NAND_RESULT_OK ||
        BannerResult(NANDMove(temp, s_sHomeDir)) != NAND_RESULT_OK) {
        NANDDelete(temp);
        return;
    }
    s_bBannerExists = true;
}

bool eMemCardPlatform::ReadTPL(const char* pattern, char* out, int width, int height) {
    if (!pattern || !out || width <= 0 || height <= 0) return false;
    cFileHandle file;
    cStr name;
    name.Set(pattern, cLanguage::GetLanguageShortName(cLanguage::GetSystemLanguage()));
    if (!file.Open(name, 0)) {
        name.Set(pattern, cLanguage::GetLanguageShortName(cLanguage::GetDefaultLanguage()));
        if (!file.Open(name, 0)) return false;
    }
    bool ok = ReadTPLFile(file, out, width, height);
    file.Close();
    return ok;
}

// --- The finder --------------------------------------------------------------------------

eMemCardFinder::eMemCardFinder(int, const char* pattern) : m_pPattern(pattern) {}

bool eMemCardFinder::Find(cStr* name, eMemCard::eFileTime*) {
    if (!m_bStarted) {
        u32 count = 0;
        if (eMemCardPlatform::UpdateStatus(NANDReadDir(eMemCardPlatform::s_sHomeDir, nullptr, &count)) !=
            eMemCard::kStatusOk)
            return false;
        if (count == 0 || count > static_cast<u32>(kMaxNames)) return false;
        // The list is asked for no more names than it has room for.
        if (eMemCardPlatform::UpdateStatus(NANDReadDir(eMemCardPlatform::s_sHomeDir, m_names, &count)) !=
            eMemCard::kStatusOk)
            return false;
        m_nCount = static_cast<int>(count);
        m_nIndex = 0;
        m_pCursor = m_names;
        m_bStarted = true;
    }
    const char* pattern = m_pPattern ? m_pPattern : "";
    const int patternLength = static_cast<int>(strlen(pattern));
    const char* end = m_names + sizeof m_names;
    while (m_nIndex < m_nCount) {
        const char* entry = m_pCursor;
        size_t length = strnlen(entry, static_cast<size_t>(end - entry));
        if (length == static_cast<size_t>(end - entry)) break;  // an unterminated list ends here
        m_pCursor += length + 1;
        ++m_nIndex;
        char path[NAND_MAX_PATH];
        if (!FormPath(path, "%s/%s", eMemCardPlatform::s_sHomeDir, entry)) continue;
        u8 type = NAND_TYPE_NONE;
        if (eMemCardPlatform::UpdateStatus(NANDGetType(path, &type)) != eMemCard::kStatusOk || type != NAND_TYPE_FILE)
            continue;
        cStr stripped;
        cGetFilename(entry, &stripped);
        if (patternLength == 0 || cStrNCompare(stripped, pattern, patternLength, false) == 0) {
            if (name) *name = stripped;
            return true;
        }
    }
    m_nIndex = 0;
    m_nCount = 0;
    m_bStarted = false;
    m_pCursor = nullptr;
    eMemCard::SetStatus(0, eMemCard::kStatusOk);
    return false;
}
