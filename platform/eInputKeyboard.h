// The engine's generic keyboard: 109 key records in physical layout order, the
// derived modifier and interface keys, and the character typed each update. This
// console has no keyboard, so the device reads as absent.
#pragma once
#include "core/cTimeValue.h"
#include "platform/eInput.h"

class eInputKeyboard : public eInputDevice {
public:
    enum eKey {
        kKeyNone = 0,
        kKeyEscape = 1,
        kKeyF1 = 2, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6,
        kKeyF7, kKeyF8, kKeyF9, kKeyF10, kKeyF11, kKeyF12,
        kKey0 = 14, kKey1, kKey2, kKey3, kKey4, kKey5, kKey6, kKey7, kKey8, kKey9,
        kKeyA = 24, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK,
        kKeyL, kKeyM, kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV,
        kKeyW, kKeyX, kKeyY, kKeyZ,
        kKeyGrave = 50,
        kKeyMinus = 51,
        kKeyEquals = 52,
        kKeyBackspace = 53,
        kKeyTab = 54,
        kKeyLeftBracket = 55,
        kKeyRightBracket = 56,
        kKeyBackslash = 57,
        kKeyCapsLock = 58,      // its value is the lock state
        kKeySemicolon = 59,
        kKeyApostrophe = 60,
        kKeyEnter = 61,
        kKeyShift = 62,         // either shift (derived)
        kKeyLeftShift = 63,
        kKeyComma = 64,
        kKeyPeriod = 65,
        kKeySlash = 66,
        kKeyRightShift = 67,
        kKeyControl = 68,       // either control (derived)
        kKeyAlt = 69,           // either alt (derived)
        kKeyLeftControl = 70,
        kKeyLeftAlt = 71,
        kKeySpace = 72,
        kKeyRightAlt = 73,
        kKeyRightControl = 74,
        kKeyPrintScreen = 75,
        kKeyScrollLock = 76,
        kKeyPause = 77,
        kKeyInsert = 78,
        kKeyHome = 79,
        kKeyPageUp = 80,
        kKeyDelete = 81,
        kKeyEnd = 82,
        kKeyPageDown = 83,
        kKeyUp = 84,
        kKeyLeft = 85,
        kKeyDown = 86,
        kKeyRight = 87,
        kKeyNumLock = 88,       // its value is the lock state
        kKeyPadDivide = 89,
        kKeyPadMultiply = 90,
        kKeyPadMinus = 91,
        kKeyPadDecimal = 92,
        kKeyPadPlus = 93,
        kKeyPadEnter = 94,
        kKeyPad0 = 95, kKeyPad1, kKeyPad2, kKeyPad3, kKeyPad4,
        kKeyPad5, kKeyPad6, kKeyPad7, kKeyPad8, kKeyPad9,
        // Interface keys, derived: any of escape, enter, keypad enter (two copies),
        // confirm (enter or keypad enter), back (escape); only with no modifier held.
        kKeyUIAny = 105,
        kKeyUIAny2 = 106,
        kKeyUIConfirm = 107,
        kKeyUIBack = 108,
        kKeys = 109
    };

    struct eInputState {
        eButtonState keys[kKeys];
        char lastChar = 0;       // typed this update, 0 if none
        bool present = true;
        bool changed = false;
        bool enabled = false;    // switched by a script
        cTimeValue idleTime;

        void Reset();
        // The platform's part of a reset: leaves the keyboard switched off.
        void PlatformReset();
    };

    static eInputState s_state;
    // Unshifted and shifted character of every key (US layout); 0 for none.
    static const char s_keyToCharMap[kKeys * 2];

    static bool Initialize();
    static void Reset();
    static void RecheckPresent();
    static void ResetIdleTime();
    static cTimeValue GetIdleTime();
    static bool IsPresent();
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    static void Update(cTimeValue dt, bool readDevices, bool countIdle);
    // Interface confirm and back lose their edges and restart their hold.
    static void ResetUI();

    // The key's character under the current shift, caps lock and num lock; 0 for a
    // key outside the table.
    static char KeyToASCII(eKey key);
    // The record of a key; null outside 0..108.
    static eButtonState* GetKeyState(int key);

    // Platform half: no keyboard on this console.
    static bool PlatformInitialize();
    static void PlatformUninitialize();
    static void PlatformPreUpdate();
    static void PlatformUpdate();
    static bool PlatformPresent();
};
