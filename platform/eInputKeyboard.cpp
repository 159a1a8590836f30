// The generic keyboard: the frame update over the key records, the derived modifier,
// navigation and interface keys, and the US-layout character map. The console half
// reports no keyboard.
#include "platform/eInputKeyboard.h"

// Turns raw key values into press and repeat records once per update and works out which character
// was typed. Update snapshots the records, lets the platform half refill them, derives the
// combined keys and only then updates each record against its snapshot, so derived keys go through
// the same step as physical ones. KeyToASCII reads the same shared s_state, derived shift
// included, so its answer depends on the last DeriveKeys pass. Update does nothing until
// SetEnabled(true), and a reset switches the keyboard off again.
eInputKeyboard::eInputState eInputKeyboard::s_state;

// Two characters per key: unshifted, shifted.
const char eInputKeyboard::s_keyToCharMap[kKeys * 2] = {
    0, 0,                                                               // 0
    0, 0,                                                               // 1 escape
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 // 2-7 F1-F6
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 // 8-13 F7-F12
    '0', ')', '1', '!', '2', '@', '3', '#', '4', '$',                   // 14-18
    '5', '%', '6', '^', '7', '&', '8', '*', '9', '(',                   // 19-23
    'a', 'A', 'b', 'B', 'c', 'C', 'd', 'D', 'e', 'E', 'f', 'F', 'g', 'G',  // 24-30
    'h', 'H', 'i', 'I', 'j', 'J', 'k', 'K', 'l', 'L', 'm', 'M', 'n', 'N',  // 31-37
    'o', 'O', 'p', 'P', 'q', 'Q', 'r', 'R', 's', 'S', 't', 'T', 'u', 'U',  // 38-44
    'v', 'V', 'w', 'W', 'x', 'X', 'y', 'Y', 'z', 'Z',                   // 45-49
    '`', '~', '-', '_', '=', '+',                                       // 50-52
    8, 8, 9, 9,                                                         // 53 backspace, 54 tab
    '[', '{', ']', '}', '\\', '|',                                      // 55-57
    0, 0,                                                               // 58 caps lock
    ';', ':', '\'', '"',                                                // 59-60
    0, 0,                                                               // 61 enter
    0, 0, 0, 0,                                                         // 62 shift, 63 left shift
    ',', '<', '.', '>', '/', '?',                                       // 64-66
    0, 0,                                                               // 67 right shift
    0, 0, 0, 0, 0, 0, 0, 0,                                             // 68-71 control, alt
    ' ', ' ',                                                           // 72 space
    0, 0, 0, 0,                                                         // 73-74 right alt, control
    0, 0, 0, 0, 0, 0,                                                   // 75-77
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 // 78-83 editing keys
    0, 0, 0, 0, 0, 0, 0, 0,                                             // 84-87 arrows
    0, 0,                                                               // 88 num lock
    '/', '/', '*', '*', '-', '-', '.', '.', '+', '+',                   // 89-93 keypad
    0, 0,                                                               // 94 keypad enter
    '0', '0', '1', '1', '2', '2', '3', '3', '4', '4',                   // 95-99 keypad digits
    '5', '5', '6', '6', '7', '7', '8', '8', '9', '9',                   // 100-104
    0, 0, 0, 0, 0, 0, 0, 0,                                             // 105-108 interface
};

// Presence starts out as true without asking the device; the next update that reads devices passes
// PlatformPresent to CheckPresent.
void eInputKeyboard::eInputState::Reset() {
    for (eButtonState& k : keys) k = eButtonState();
    lastChar = 0;
    present = true;
    changed = false;
    enabled = false;
    idleTime = 0;
    PlatformReset();
}

void eInputKeyboard::eInputState::PlatformReset() { enabled = false; }

bool eInputKeyboard::Initialize() { return PlatformInitialize(); }
void eInputKeyboard::Reset() { s_state.Reset(); }
void eInputKeyboard::RecheckPresent() { s_state.present = true; }
void eInputKeyboard::ResetIdleTime() { s_state.idleTime = 0; }
cTimeValue eInputKeyboard::GetIdleTime() { return s_state.idleTime; }
bool eInputKeyboard::IsPresent() { return s_state.present; }
void eInputKeyboard::SetEnabled(bool enabled) { s_state.enabled = enabled; }
bool eInputKeyboard::IsEnabled() { return s_state.enabled; }

// The pointer goes straight into the shared state, so a caller that keeps it sees the record
// change with later updates.
eInput::eButtonState* eInputKeyboard::GetKeyState(int key) {
    if (key < 0 || key >= kKeys) return nullptr;
    return &s_state.keys[key];
}

namespace {
using Keys = eInput::eButtonState[eInputKeyboard::kKeys];

// There is no threshold: a value other than exactly zero counts as held.
bool Down(const Keys& k, int key) { return k[key].m_fValue != 0.0f; }
float Either(const Keys& k, int a, int b) { return Down(k, a) || Down(k, b) ? 1.0f : 0.0f; }
// Only raises the target, never lowers it, so a real Insert press survives while keypad 0 is up.
void Also(Keys& k, int key, int from) {
    if (Down(k, from)) k[key] = 1.0f;
}

// Modifiers from their left and right keys; with num lock off the keypad doubles as
// the editing and arrow keys; the interface keys only count with no modifier held.
void DeriveKeys(Keys& k) {
    using K = eInputKeyboard;
    // The combined modifiers come first because the interface keys below test them. They are
    // assigned outright, so a value already in the combined record is replaced.
    k[K::kKeyControl] = Either(k, K::kKeyLeftControl, K::kKeyRightControl);
    k[K::kKeyAlt] = Either(k, K::kKeyLeftAlt, K::kKeyRightAlt);
    k[K::kKeyShift] = Either(k, K::kKeyLeftShift, K::kKeyRightShift);
    // The keypad records stay down as well: with num lock off, keypad 8 shows as both kKeyPad8 and
    // kKeyUp. Keypad 5 has no counterpart.
    if (!Down(k, K::kKeyNumLock)) {
        Also(k, K::kKeyInsert, K::kKeyPad0);
        Also(k, K::kKeyHome, K::kKeyPad7);
        Also(k, K::kKeyPageUp, K::kKeyPad9);
        Also(k, K::kKeyDelete, K::kKeyPadDecimal);
        Also(k, K::kKeyEnd, K::kKeyPad1);
        Also(k, K::kKeyPageDown, K::kKeyPad3);
        Also(k, K::kKeyUp, K::kKeyPad8);
        Also(k, K::kKeyLeft, K::kKeyPad4);
        Also(k, K::kKeyDown, K::kKeyPad2);
        Also(k, K::kKeyRight, K::kKeyPad6);
    }
    // With a modifier held the four interface records are left as they stand, not set to zero
    // here. With none held, escape alone gives any 1, confirm 0 and back 1, while keypad enter
    // gives any 1, confirm 1 and back 0.
    if (!Down(k, K::kKeyControl) && !Down(k, K::kKeyAlt) && !Down(k, K::kKeyShift)) {
        const bool enter = Down(k, K::kKeyEnter) || Down(k, K::kKeyPadEnter);
        const float any = enter || Down(k, K::kKeyEscape) ? 1.0f : 0.0f;
        k[K::kKeyUIAny] = any;
        k[K::kKeyUIAny2] = any;
        k[K::kKeyUIConfirm] = enter ? 1.0f : 0.0f;
        k[K::kKeyUIBack] = Down(k, K::kKeyEscape) ? 1.0f : 0.0f;
    }
}
}  // namespace

void eInputKeyboard::Update(cTimeValue dt, bool readDevices, bool countIdle) {
    eInputState& s = s_state;
    if (!s.enabled) return;

    PlatformPreUpdate();
    eButtonState previous[kKeys];
    if (readDevices) {
        // Leaving here skips the rest of the update, so the key records, lastChar and the idle
        // time keep what the previous update left.
        if (!CheckPresent(PlatformPresent(), s.present, s.changed)) return;
        // The copy must come before ClearValues, or no earlier state would be left to tell a new
        // press from a held key.
        for (int i = 0; i < kKeys; ++i) previous[i] = s.keys[i];
        ClearValues(s.keys, kKeys);
        if (s.present) PlatformUpdate();
    } else {
        // No device values are cleared or read on this path; the derived keys are worked out again
        // from the values already held.
        for (int i = 0; i < kKeys; ++i) previous[i] = s.keys[i];
        FreezePressTimes(s.keys, kKeys);
    }

    DeriveKeys(s.keys);

    // A held key types again at the auto-repeat rate.
    s.lastChar = 0;
    // Keys run in index order and a later one overwrites lastChar, so if A (24) and B (25) both
    // repeat in one update, B's character remains. Testing the unshifted character first keeps
    // keys such as the arrows from replacing a typed character with 0.
    for (int i = 0; i < kKeys; ++i) {
        s.keys[i].Update(previous[i], 0.0f, 0.0f);
        if (s.keys[i].m_bRepeat && s_keyToCharMap[2 * i] != 0) s.lastChar = KeyToASCII(static_cast<eKey>(i));
    }

    UpdateIdle(s.idleTime, SameRecords(s.keys, previous, kKeys), dt, countIdle);
}

// Only confirm and back are reset; kKeyUIAny and its copy keep their state.
void eInputKeyboard::ResetUI() {
    ResetUIButton(s_state.keys[kKeyUIConfirm]);
    ResetUIButton(s_state.keys[kKeyUIBack]);
}

char eInputKeyboard::KeyToASCII(eKey key) {
    if (key < 0 || key >= kKeys) return 0;
    const Keys& k = s_state.keys;
    int column = Down(k, kKeyShift) ? 1 : 0;
    // Caps lock inverts shift, and for letters only. Shift with caps lock on A gives column 1 ^ 1
    // = 0, entry 2 * 24 = 48, 'a'; shift on kKey1 (15) gives entry 31, '!', whatever caps lock
    // says.
    if (key >= kKeyA && key <= kKeyZ) column ^= Down(k, kKeyCapsLock) ? 1 : 0;
    // The range is 88 to 104, so with num lock off the keypad operators give 0 along with the
    // digits.
    if (key >= kKeyNumLock && key <= kKeyPad9 && !Down(k, kKeyNumLock)) return 0;
    return s_keyToCharMap[2 * key + column];
}

// Success does not mean a keyboard exists; absence is reported through PlatformPresent.
bool eInputKeyboard::PlatformInitialize() { return true; }
void eInputKeyboard::PlatformUninitialize() {}
void eInputKeyboard::PlatformPreUpdate() {}
// Update calls this after ClearValues and before DeriveKeys, so values written here would feed the
// derived keys in the same update.
void eInputKeyboard::PlatformUpdate() {}
bool eInputKeyboard::PlatformPresent() { return false; }
