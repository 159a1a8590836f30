// The audio platform up over a mixer, alarms and clock that a game test steps, its
// output captured; and down again.
#pragma once
#include <gtest/gtest.h>

#include "audio/eAudioPlatformStreamer_wii.h"
#include "platform/eInputJoystick_wii.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_wpad.h"

namespace mixcapture {

inline void Start() {
    host::ResetAI();
    host::SetAIManualStepping(true);
    host::ResetAlarms();
    host::SetAlarmManualStepping(true);
    host::SetClockFrozen(true);
    host::ResetWPAD();
    for (auto& c : eInputJoystickPlatform::s_controllers) c.speakerEnabled = false;
    ASSERT_TRUE(eAudioPlatform::Initialize());
    host::StartAICapture();
}

inline void Stop() {
    eAudioPlatform::Uninitialize();
    host::ResetAlarms();
    host::SetClockFrozen(false);
    host::ResetAI();
    host::ResetWPAD();
}

}  // namespace mixcapture
