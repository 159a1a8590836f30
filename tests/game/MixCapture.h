// The audio platform up over a mixer, alarms and clock that a game test steps, its
// output captured; and down again.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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

// Goertzel's power of one frequency in the samples: a sine of amplitude A at that
// frequency gives A^2 / 4.
inline double Goertzel(const std::vector<double>& x, double rate, double hz) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(x.size()) * x.size());
}

// The left channel of interleaved stereo samples.
inline std::vector<double> Left(const std::vector<int16_t>& stereo) {
    std::vector<double> out;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

}  // namespace mixcapture
