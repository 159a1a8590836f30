// The console half of the game controllers: what the controller library reported
// for each controller, its extension and data format, MotionPlus and the two motion
// states, the rumble motor and the speaker. The callbacks come from the library.
#pragma once
#include "core/cTimeValue.h"
#include "platform/eHomeButtonHooks.h"
#include "platform/eMotionTracking.h"
#include "sdk/kpad.h"

class eInputJoystickPlatform {
public:
    // Extension kinds (eInputJoystick::GetControllerExtension).
    enum {
        kExtensionNone = 0,           // the remote alone
        kExtensionNunchuk = 1,
        kExtensionClassic = 2,
        kExtensionMotionPlusOnly = 3,  // never kept: a lone MotionPlus reads as 4
        kExtensionMotionPlus = 4,      // MotionPlus, alone or with a Nunchuk
        kExtensionMotionPlusClassic = 5,
        kExtensionIdentifying = 6,
        kExtensionUnsupported = 7,
    };
    static constexpr int kReadReports = 16;
    // Time an extension may take to identify itself before the device is probed again.
    static constexpr int kIdentifyTicks = 300;

    struct eController {
        KPADStatus report = {};           // newest report, accelerometer fields over the whole frame
        bool connected = false;
        bool calibrating = false;
        int extensionKind = kExtensionNone;
        int previousExtensionKind = kExtensionNone;
        bool mplsEnabled = false;
        bool extensionEnabled = true;
        cTimeValue identifyTimer;
        eMotionTrackingState remoteMotion;
        eMotionTrackingState extensionMotion;
        KPADMPDir mplsDirection = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Read by the speaker alarm's handler: written with interrupts disabled (the
        // library's callbacks run so).
        bool speakerEnabled = false;
        float reserved = 0.0f;
        int motor = 0;                    // 0 stopped, 1 running
    };

    static eController s_controllers[4];
    static void* s_pWorkArea;
    static bool s_bInitialized;

    static void ConnectCallback(long i, long result);
    static void ExtensionCallback(long i, long type);
    // Extension kind and data format for a device type.
    static void SetExtension(long i, long type);
    static void SpeakerOnCallback(long i, long result);
    static void SpeakerPlayCallback(long i, long result);

    // Whether the Home Button menu is open (eHomeButtonHooks).
    static bool HomeMenuShown() { return eHomeButtonHooks::MenuShown(); }
};

// The report of controller i (null outside 0-3), for the Home Button menu.
void eInputJoystickGetKPADStatus(int i, KPADStatus** out);
