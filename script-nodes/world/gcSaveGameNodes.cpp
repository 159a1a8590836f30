// Profiles, saved games, the memory card and the game settings as scripts reach them.
#include "script-nodes/world/gcSaveGameNodes.h"

#include "core/cReferenceVisitor.h"
#include "core/cTimeValue.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "game/gcSaveHeaders.h"
#include "platform/eConfigBase.h"
#include "platform/eInputJoystick.h"
#include "platform/eMemCard.h"
#include "platform/eMovie.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Gives scripts access to profiles, saved games, memory card state and a few game settings. One
// action node starts operations by number, and the value nodes report on headers, devices and
// settings; the game setting node can also be written. Profiles are reached through the
// gcGameSettings object, which may be absent, so a null from it or from ProfileAt ends the work
// early. Queries that depend on the card give 0.0 while a background save is busy, so a script
// should ask for the busy state before it relies on such a zero.
cDEFINE_TYPE(gcDoSaveGameOp, gcAction, 423, "Save Game Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValSaveGame, gcValue, 438, "Save Game Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValMemCardStatus, gcValue, 449, "Mem Card Status", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValGameSetting, gcLValue, 436, "Game Setting", nullptr, nullptr, 4, 0);

namespace savenodes {

float SaveFlag(bool b) { return b ? 1.0f : 0.0f; }
// Has to pass before a number is used as an index into the per-device arrays of eMemCard.
bool IsDevice(int slot) { return slot >= 0 && slot < eMemCard::kMaxSlots; }
bool IsMemCardBusy() { return gcBackgroundSave::Get()->IsAsyncBusy(); }
// Null when the game has no settings object or GetProfile gives none, so each caller tests the
// result before using it.
gcProfile* ProfileAt(int index) {
    const gcGameSettings* settings = gcGameSettings::Get();
    return settings ? settings->GetProfile(index) : nullptr;
}
float TicksToSeconds(int ticks) { return cTimeValue(ticks).GetSeconds(); }
// Both ends count: InRange(op, 0, 3) covers four operations.
bool InRange(int op, int first, int last) { return op >= first && op <= last; }

}  // namespace savenodes

using namespace savenodes;

// --- Save Game Op -------------------------------------------------------------------------------

bool gcDoSaveGameOp::Read(cFile& file, cMemPool* pool) {
    // Each later read stands before "&& ok", so it runs even after an earlier one failed and the
    // block is still consumed in order. The result covers the four number parameters, not the two
    // strings.
    return gcReadNode<gcAction>(*this, file, pool, 10, 10, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        bool ok = m_user.Read(block);
        ok = m_profile.Read(block) && ok;
        ok = m_slot.Read(block) && ok;
        ok = m_number.Read(block) && ok;
        m_title.Read(block);
        m_description.Read(block);
        return ok;
    });
}

void gcDoSaveGameOp::AssignCopy(const cBase* source) {
    const gcDoSaveGameOp* o = dcast<const gcDoSaveGameOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_user = o->m_user;
    m_profile = o->m_profile;
    m_slot = o->m_slot;
    m_number = o->m_number;
    m_title = o->m_title;
    m_description = o->m_description;
}

void gcDoSaveGameOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
    m_profile.VisitReferences(mask, this, callback, user, options);
    m_slot.VisitReferences(mask, this, callback, user, options);
    m_number.VisitReferences(mask, this, callback, user, options);
    // The strings are reached through Get, so the objects they refer to are visited rather than
    // the fields that hold them.
    cVisitReference(m_title.Get(), mask, this, callback, user, options);
    cVisitReference(m_description.Get(), mask, this, callback, user, options);
}

// Passes an operation through several gates before the switch: server, profile, device, then
// settings. Operation 13, for example, needs the server, an existing profile and a valid device,
// while operation 25 needs just the settings object. The cases rely on these gates and test
// nothing again, so a new operation must be added to each range that applies to it.
float gcDoSaveGameOp::Evaluate() const {
    const int op = m_nOperation;
    // Captures and the saves and loads that take a capture number (12 to 14) are refused off the
    // server. Operations 15 to 17, which pass -1 for that number, are not.
    if ((InRange(op, 0, 3) || InRange(op, 12, 14)) && !gcIsServer()) return 0.0f;
    const int profileIndex = gcTruncate(m_profile.Evaluate());
    gcProfile* profile = nullptr;
    // Operations 19 and 20 also take a profile, but pass its index straight to the settings, so no
    // profile is looked up for them.
    if (InRange(op, 4, 8) || InRange(op, 12, 18)) {
        profile = ProfileAt(profileIndex);
        if (!profile) return 0.0f;
    }
    const int user = gcTruncate(m_user.Evaluate());
    // For these operations the user parameter is the device number. The test also keeps the array
    // index in case 21 within bounds. Operations 7, 8, 24 and 25 use no device from the script.
    if ((InRange(op, 4, 6) || InRange(op, 9, 23)) && !IsDevice(user)) return 0.0f;

    gcGameSettings* settings = gcGameSettings::Get();
    // Evaluated for every operation that gets this far, whether its case uses them or not.
    const int slot = gcTruncate(m_slot.Evaluate());
    const int number = gcTruncate(m_number.Evaluate());
    const gcStringValue* title = m_title.Get();
    const gcStringValue* description = m_description.Get();
    // The operations on the settings themselves need a game that has them.
    const bool onSettings = InRange(op, 0, 3) || InRange(op, 9, 11) || op == 19 || op == 20 || op == 22 ||
                            op == 24 || op == 25;
    // Operations 21 and 23 are left out because they touch just static state of eMemCard. Those
    // that work on a profile need no test either: ProfileAt could not have found one without
    // settings.
    if (onSettings && !settings) return 0.0f;

    switch (op) {
        case 0: settings->Capture(number); break;
        case 1: settings->Restore(number); break;
        case 2: settings->CaptureClear(-1, -1); break;
        // An empty slot parameter is sent as -1, the value case 2 passes, and not as whatever
        // number an empty parameter evaluates to.
        case 3: settings->CaptureClear(profileIndex, m_slot.IsEmpty() ? -1 : slot); break;
        // Several operations come in pairs that make the same call and differ in one flag: 4 and
        // 5, 10 and 11, 12 and 13, 15 and 16, 19 and 20.
        case 4: profile->Save(user, slot, false, title, description); break;
        case 5: profile->Save(user, slot, true, title, description); break;
        case 6: profile->Load(user, slot); break;
        case 7: profile->Reset(true); break;
        case 8: profile->ResetSaveGame(); break;
        case 9: settings->ProfileList(user); break;
        case 10: settings->ProfileDelete(user, slot, false); break;
        case 11: settings->ProfileDelete(user, slot, true); break;
        case 12: profile->SaveGameSave(user, slot, number, false, title, description); break;
        case 13: profile->SaveGameSave(user, slot, number, true, title, description); break;
        case 14: profile->SaveGameLoad(user, slot, number); break;
        // Cases 15 to 17 repeat 12 to 14 with -1 in place of the capture number, so m_number has
        // no effect on them.
        case 15: profile->SaveGameSave(user, slot, -1, false, title, description); break;
        case 16: profile->SaveGameSave(user, slot, -1, true, title, description); break;
        case 17: profile->SaveGameLoad(user, slot, -1); break;
        case 18: profile->SaveGameList(user); break;
        case 19: settings->SaveGameDelete(user, profileIndex, slot, false); break;
        case 20: settings->SaveGameDelete(user, profileIndex, slot, true); break;
        // The slot parameter serves as an on/off switch here. It has already been truncated, so
        // 0.5 becomes 0 and turns autosave off.
        case 21: eMemCard::s_bAutoSaveEnabled[user] = slot != 0; break;
        case 22: settings->DeleteList(user); break;
        case 23: eMemCard::Reset(user); break;
        case 24: settings->Format(); break;
        case 25: settings->ProfileListClear(); break;
        default: break;
    }
    // Reports that the operation got past the gates, not that it succeeded: no case looks at an
    // outcome, and an unknown operation ends here too.
    return 1.0f;
}

// --- Save Game Info -----------------------------------------------------------------------------

bool gcValSaveGame::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 4, 4, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nKind);
        bool ok = m_first.Read(block);
        ok = m_second.Read(block) && ok;
        ok = m_third.Read(block) && ok;
        return ok;
    });
}

void gcValSaveGame::AssignCopy(const cBase* source) {
    const gcValSaveGame* o = dcast<const gcValSaveGame*>(source);
    if (!o) return;
    m_nKind = o->m_nKind;
    m_first = o->m_first;
    m_second = o->m_second;
    m_third = o->m_third;
}

void gcValSaveGame::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_first.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
    m_third.VisitReferences(mask, this, callback, user, options);
}

// Kind 0 is answered before the busy test because it reads just a flag in memory. For every other
// kind a busy card, missing settings or a missing profile gives 0.0, even where -1 would otherwise
// mean that nothing was found.
float gcValSaveGame::Evaluate() const {
    const int first = gcTruncate(m_first.Evaluate());
    // IsDevice must stay on the left of &&, since it guards the array index on the right.
    if (m_nKind == 0) return SaveFlag(IsDevice(first) && eMemCard::s_bAutoSaveEnabled[first]);
    if (IsMemCardBusy()) return 0.0f;
    const gcGameSettings* settings = gcGameSettings::Get();
    if (!settings) return 0.0f;
    const int second = gcTruncate(m_second.Evaluate());
    const int third = gcTruncate(m_third.Evaluate());
    const int kind = m_nKind;
    const gcProfile* profile = nullptr;
    // These kinds call methods on the profile itself. Kind 18 passes the profile number to the
    // settings instead and needs no lookup.
    if (kind == 16 || kind == 17 || InRange(kind, 19, 30)) {
        profile = settings->GetProfile(second);
        if (!profile) return 0.0f;
    }

    // Profile headers by list position (kinds 6 to 9) or by id (kinds 10 to 14).
    if (InRange(kind, 6, 14)) {
        // Both ways of naming a profile end in a list position. For kind 7 with second = 2 the
        // header at position 2 is read; for kind 12 with second = 2, ProfileFind first looks up
        // where id 2 stands. A negative position means the id is not listed.
        const int at = kind <= 9 ? second : settings->ProfileFind(second);
        const gcProfileHeader* h = settings->ProfileGetHeader(at);
        switch (kind) {
            // -1 marks a missing header here, because 0.0 could be mistaken for an id.
            case 6: return h ? static_cast<float>(h->m_nId) : -1.0f;
            case 10: return SaveFlag(at >= 0);
            case 11: return static_cast<float>(at);
            case 7:
            case 12: return SaveFlag(h && h->m_bCorrupt);
            case 8:
            // The first parameter picks one of the header's values, 0 to 2. With 3, or without a
            // header, the answer is 0.0.
            case 13: return h && InRange(first, 0, 2) ? h->m_values[first] : 0.0f;
            // Kinds 9 and 14 arrive here and give the time played in seconds.
            default: return h ? TicksToSeconds(h->m_nTimePlayed) : 0.0f;
        }
    }
    // Save-game headers of the profile by list position (19 to 24) or by id (25 to 30).
    if (InRange(kind, 19, 30)) {
        // The same scheme as for profiles, with the third parameter naming the save within the
        // profile given by the second. Kind 21 takes it as a position, kind 27 as an id that
        // SaveGameFind turns into one.
        const int at = kind <= 24 ? third : profile->SaveGameFind(third);
        const gcSaveGameHeader* h = profile->GetSaveGameListHeader(at);
        switch (kind) {
            case 19: return h ? static_cast<float>(h->m_nId) : -1.0f;
            case 25: return SaveFlag(at >= 0);
            case 20:
            case 26: return SaveFlag(h && h->m_bCapture);
            case 21:
            case 27: return SaveFlag(h && h->m_bCorrupt);
            case 22:
            // The map index is looked up by position and not read from the header; h is tested
            // first so that the lookup runs just for a position that has a save.
            case 28: return h ? static_cast<float>(profile->SaveGameMapIndex(at)) : -1.0f;
            case 23:
            case 29: return h && InRange(first, 0, 2) ? h->m_values[first] : 0.0f;
            // Kinds 24 and 30 arrive here.
            default: return h ? TicksToSeconds(h->m_nTimePlayed) : 0.0f;
        }
    }
    // The kinds left over ask about the lists as a whole, captures, sizes and free space. Which
    // parameter counts varies: kind 1 takes the capture number from the third.
    switch (kind) {
        case 1: return SaveFlag(settings->IsCaptureAvailable(third));
        case 2:
            // The newest entry is asked for just when the list has one; an empty list gives -1.
            // Kind 17 follows the same rule for the saves of a profile.
            return static_cast<float>(settings->GetNumListedProfiles() > 0 ? settings->GetNewestListedProfile() : -1);
        case 3: return static_cast<float>(settings->GetNumListedProfiles());
        case 4: return static_cast<float>(gcGameSettings::kListSize);
        case 5: return static_cast<float>(settings->ProfileCheckFreeSpace(first, second));
        case 15: return static_cast<float>(settings->SaveGameGetSize());
        case 16: return static_cast<float>(profile->SaveGameGetCount());
        case 17: return static_cast<float>(profile->GetNumListedSaveGames() > 0 ? profile->GetNewestSaveGame() : -1);
        case 18: return static_cast<float>(settings->SaveGameCheckFreeSpace(first, second, third));
        default: return 0.0f;
    }
}

// --- Mem Card Status ----------------------------------------------------------------------------

bool gcValMemCardStatus::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nKind);
        block.Read(m_nStatus);
        // The device was added in version 3. A version 2 node reads nothing into m_device and
        // still counts as read.
        return version >= 3 ? m_device.Read(block) : true;
    });
}

void gcValMemCardStatus::AssignCopy(const cBase* source) {
    const gcValMemCardStatus* o = dcast<const gcValMemCardStatus*>(source);
    if (!o) return;
    m_nKind = o->m_nKind;
    m_nStatus = o->m_nStatus;
    m_device = o->m_device;
}

void gcValMemCardStatus::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_device.VisitReferences(mask, this, callback, user, options);
}

// The busy question has to come first: after the next test it could never be answered with 1.0.
float gcValMemCardStatus::Evaluate() const {
    const bool busy = IsMemCardBusy();
    if (m_nKind == kBusy) return SaveFlag(busy);
    if (busy) return 0.0f;
    const int device = gcTruncate(m_device.Evaluate());
    // The range relies on the enumerators from kStatusIs to kFreeSpace staying consecutive.
    // kClusterSize takes no device, so it is answered whatever m_device holds.
    const bool needsDevice = InRange(m_nKind, kStatusIs, kFreeSpace) || m_nKind == kDifferent;
    if (needsDevice && !IsDevice(device)) return 0.0f;
    switch (m_nKind) {
        // The one kind that uses m_nStatus, the status to compare with.
        case kStatusIs: return SaveFlag(static_cast<int>(eMemCard::s_status[device]) == m_nStatus);
        case kPresent: return SaveFlag(eMemCard::CardPresent(device));
        case kChanged: return SaveFlag(eMemCard::CardChanged(device));
        case kFreeSpace: return static_cast<float>(eMemCard::GetCardFreeSpace(device));
        case kClusterSize: return static_cast<float>(eMemCard::GetCardClusterSize());
        case kDifferent: return SaveFlag(eMemCard::CardDifferent(device));
        default: return 0.0f;
    }
}

// --- Game Setting -------------------------------------------------------------------------------

bool gcValGameSetting::Read(cFile& file, cMemPool* pool) {
    // The variable is read from the file between two block reads, so this order has to stay.
    // Version 3 stores one more integer at the end, which is skipped.
    return gcReadNode<gcLValue>(*this, file, pool, 3, 4, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_profile.Read(block);
        block.Read(m_nSetting);
        ok = m_variable.Read(file, pool) && ok;
        if (version < 4) gcSkipInt(block);
        return ok;
    });
}

void gcValGameSetting::AssignCopy(const cBase* source) {
    const gcValGameSetting* o = dcast<const gcValGameSetting*>(source);
    if (!o) return;
    m_profile = o->m_profile;
    m_nSetting = o->m_nSetting;
    m_variable = o->m_variable;
}

void gcValGameSetting::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    m_profile.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_variable, mask, this, callback, user, options);
}

// Returns a joystick from 0 to 3, or -1 when there is none to use. If the profile reports -1, sits
// in slot 2 and that slot remembers 1, the result is 1. Controller 4, the keyboard and mouse, is
// outside the range and leads to the remembered one as well.
int gcValGameSetting::GetRumbleController(const gcProfile* profile) const {
    int controller = profile->GetControllerId();
    if (controller < 0 || controller > 3) {
        // A profile whose player has no controller yet follows the one its slot remembers.
        const gcGameSettings* settings = gcGameSettings::Get();
        const int slot = settings ? settings->GetProfileIndex(profile) : -1;
        controller = slot >= 0 && slot < gcPlayer::kMaxPlayers ? gcPlayer::s_nLocalControllerId[slot] : -1;
    }
    // The remembered number can be out of range too, so it is tested again before a caller uses it
    // as a joystick.
    return controller >= 0 && controller <= 3 ? controller : -1;
}

// Works in two stages. The settings in the first switch belong to the whole game and are answered
// without a profile; the rest look one up and read 0.0 if it is missing.
float gcValGameSetting::Evaluate() const {
    switch (m_nSetting) {
        case kUpdateTimeScale: return gcConfig::s_fUpdateTimeScale;
        case kMovieVolume: return eMovie::s_fVolume;
        // All four joysticks must have rumble enabled; a single disabled one makes the answer 0.0.
        case kAllRumble:
            for (int i = 0; i < 4; ++i)
                if (!eInputJoystick::IsRumbleEnabled(i)) return 0.0f;
            return 1.0f;
        case kScaledUpdateStep: {
            // The scaled step is rounded to whole ticks before it becomes seconds. With 10 ticks
            // and a scale of 0.33, 3.3 becomes 3, and the time of 3 ticks is returned.
            const int ticks = gcRound(eConfigBase::s_updateTime.GetTicks() * gcConfig::s_fUpdateTimeScale);
            return TicksToSeconds(ticks);
        }
        default: break;
    }
    const gcProfile* profile = ProfileAt(gcTruncate(m_profile.Evaluate()));
    if (!profile) return 0.0f;
    switch (m_nSetting) {
        case kVariable: {
            gcEnumEntryPair entry;
            // GetSubObject fills in the pair that names the variable. Set does the same, so a read
            // and a write reach the same entry.
            m_variable.GetSubObject(&entry);
            return profile->GetVariable(entry);
        }
        case kRumble: {
            const int controller = GetRumbleController(profile);
            // Without a usable joystick rumble reads as off.
            return controller < 0 ? 0.0f : SaveFlag(eInputJoystick::IsRumbleEnabled(controller));
        }
        case kDirty: return SaveFlag(profile->IsDirty());
        case kNeverSaved: return SaveFlag(profile->GetCheck() == 0);
        default: return 0.0f;
    }
}

// Follows the same two stages as Evaluate. The scaled step, the dirty state and the never-saved
// state can be read but not written, so a value for them is dropped.
void gcValGameSetting::Set(float value) {
    switch (m_nSetting) {
        case kUpdateTimeScale: gcConfig::SetUpdateTimeScale(value); return;
        case kMovieVolume: eMovie::s_fVolume = value; return;
        case kAllRumble:
            // Any value other than zero, negative ones included, turns rumble on for all four
            // joysticks.
            for (int i = 0; i < 4; ++i) eInputJoystick::SetRumbleEnabled(i, value != 0.0f);
            return;
        // Returns here because the step is derived from the update time and its scale; a script
        // changes it through kUpdateTimeScale.
        case kScaledUpdateStep: return;
        default: break;
    }
    gcProfile* profile = ProfileAt(gcTruncate(m_profile.Evaluate()));
    if (!profile) return;
    switch (m_nSetting) {
        case kVariable: {
            gcEnumEntryPair entry;
            m_variable.GetSubObject(&entry);
            profile->SetVariable(entry, value);
            return;
        }
        case kRumble: {
            const int controller = GetRumbleController(profile);
            // With no joystick found, GetRumbleController gives -1 and the write is dropped.
            if (controller >= 0) eInputJoystick::SetRumbleEnabled(controller, value != 0.0f);
            return;
        }
        default: return;
    }
}
