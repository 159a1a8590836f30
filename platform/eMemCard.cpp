// The save-data service's front end: per-slot statuses, the block arithmetic of
// save sizes, and the operations handed to the console half with reset held back.
#include "platform/eMemCard.h"

#include <cstring>

#include "core/cApp.h"
#include "core/cEndian.h"
#include "platform/eEngine.h"

eMemCard::eStatus eMemCard::s_status[kMaxSlots];
bool eMemCard::s_bAutoSaveEnabled[kMaxSlots];

namespace {
const bool s_memCardModule =
    eEngine::SetModuleFunctions(eEngine::kMemCard, {eMemCard::Initialize, eMemCard::Uninitialize, nullptr});

// Slots come from scripts and the game's requests, so every entry point checks them.
bool ValidSlot(int slot) { return slot >= 0 && slot < eMemCard::kMaxSlots; }
}  // namespace

bool eMemCard::Initialize() {
    for (int i = 0; i < kMaxSlots; ++i) {
        s_status[i] = kStatusOk;
        s_bAutoSaveEnabled[i] = true;
    }
    return PlatformInitialize();
}

void eMemCard::Uninitialize() {}

bool eMemCard::PlatformInitialize() { return eMemCardPlatform::Initialize(); }

// A reset in the middle of a flash write would leave a torn file behind.
void eMemCard::Save(const eSaveParams& params) {
    cResetDisabler hold;
    eMemCardPlatform::Save(params);
}

void eMemCard::Load(const eSaveParams& params) {
    cResetDisabler hold;
    eMemCardPlatform::Load(params);
}

void eMemCard::Delete(const eSaveParams& params) {
    cResetDisabler hold;
    eMemCardPlatform::Delete(params);
}

bool eMemCard::FileExists(const eSaveParams& params, eFileTime* time) {
    return eMemCardPlatform::FileExists(params, time);
}

eMemCard::eStatus eMemCard::GetStatus(int slot) { return ValidSlot(slot) ? s_status[slot] : kStatusOk; }

void eMemCard::SetStatus(int slot, eStatus status) {
    if (ValidSlot(slot)) s_status[slot] = status;
}

int eMemCard::GetSaveSize(int bytes) {
    constexpr long long kBlock = eMemCardPlatform::kBlockSize;
    long long payload = bytes < 0 ? 0 : bytes;
    long long file = (payload + 31) / 32 * 32 + eMemCardSaveInfo::kSize;
    int blocks = static_cast<int>((file + kBlock - 1) / kBlock);
    // The banner takes two blocks of its own once the first save writes it.
    if (!eMemCardPlatform::s_bBannerExists) blocks += 2;
    return blocks;
}

int eMemCard::GetCardFreeSpace(int) {
    long long bytes = eMemCardPlatform::GetCardFreeSpace();
    return static_cast<int>((bytes + eMemCardPlatform::kBlockSize - 1) / eMemCardPlatform::kBlockSize);
}

int eMemCard::GetCardClusterSize() {
    SetStatus(0, kStatusOk);
    return 0x20000;
}

bool eMemCard::CardPresent(int slot) {
    SetStatus(slot, kStatusOk);
    return true;
}

bool eMemCard::CardChanged(int slot) {
    SetStatus(slot, kStatusOk);
    return false;
}

bool eMemCard::CardDifferent(int slot) {
    SetStatus(slot, kStatusOk);
    return false;
}

void eMemCard::Format() { SetStatus(0, kStatusOk); }

void eMemCard::DeleteList(int slot) { SetStatus(slot, kStatusOk); }

bool eMemCard::Reset(int) { return true; }

// --- The file header ---------------------------------------------------------------------

void eMemCardSaveInfo::Write(uint8_t* out) const {
    cPutU32BE(out, m_nCheck);
    cPutU32BE(out + 4, m_nSaveId);
    cPutU32BE(out + 8, m_nSize);
    memcpy(out + 12, m_reserved, sizeof m_reserved);
}

void eMemCardSaveInfo::Read(const uint8_t* in) {
    m_nCheck = cGetU32BE(in);
    m_nSaveId = cGetU32BE(in + 4);
    m_nSize = cGetU32BE(in + 8);
    memcpy(m_reserved, in + 12, sizeof m_reserved);
}
