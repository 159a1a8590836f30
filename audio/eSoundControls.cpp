// Decibel levels, faders and voice control sets.
#include "audio/eSoundControls.h"

#include <cmath>

#include "core/cFloatBits.h"
#include "core/cStream.h"

// --- eVol_dB -------------------------------------------------------------------------------

void eVol_dB::SetFromFloat(float v) { fLevel = v > kSilent ? 10.0f * std::log10(v) : kFloor; }

eVol_dB::operator float() const {
    // Most levels sit at 0 dB (faders at rest): spare the power for them.
    if (fLevel == 0.0f) return 1.0f;
    // Ten decibels are a factor of ten here: -10 gives 0.1. Results not above kSilent become
    // exactly 0, matching SetFromFloat, which maps such gains to the floor.
    const float v = std::pow(10.0f, fLevel / 10.0f);
    return v > kSilent ? v : 0.0f;
}

// --- eAudioFader ---------------------------------------------------------------------------

eAudioFader::eAudioFader() {
    // Full volume is level 0, and equal levels with no step leave the fader at rest.
    vCurrent.SetFromFloat(1.0f);
    vTarget.SetFromFloat(1.0f);
}

void eAudioFader::Set(float volume, cTimeValue time, bool slewLimit) {
    const float v = volume <= 0.0f ? 0.0f : volume >= 1.0f ? 1.0f : volume;
    vTarget.SetFromFloat(v);
    // A negative time counts as none: with -1 tick the +1 that makes 0 jump in one
    // step would divide by zero.
    const int ticks = time < 0 ? 0 : static_cast<int>(time);
    // The step is linear in decibels, and the extra tick is the step taken at once below. From 0
    // to -10 dB in 4 ticks the step is -2: the level is -2 on return and reaches -10 after 4 more
    // ticks.
    fStep = (vTarget.fLevel - vCurrent.fLevel) / static_cast<float>(ticks + 1);
    if (slewLimit) {
        // A limited fade takes longer than the time asked for, since Update runs until the target
        // is reached and does not count ticks.
        if (fStep > fFaderSlewLimit) fStep = fFaderSlewLimit;
        if (fStep < -fFaderSlewLimit) fStep = -fFaderSlewLimit;
    }
    vCurrent.fLevel += fStep;
    // Even a jump in one step stays active, so the next Update with a non-negative delta reports
    // its end. With nothing to change there is no report.
    bActive = fStep != 0.0f;
}

// Returns true just once per fade, in the update that reaches the target.
bool eAudioFader::Update(cTimeValue delta) {
    if (!bActive) return false;
    vCurrent.fLevel += fStep * static_cast<float>(static_cast<int>(delta));
    if ((fStep > 0.0f && vCurrent.fLevel >= vTarget.fLevel) || (fStep <= 0.0f && vCurrent.fLevel <= vTarget.fLevel)) {
        // Copying the target removes any overshoot from a long delta or from rounding.
        vCurrent = vTarget;
        bActive = false;
        return true;
    }
    return false;
}

void eAudioFader::Write(cOutStream& out) const {
    out.Write(bActive);
    out.Write(vCurrent.fLevel, true);
    out.Write(vTarget.fLevel, true);
    out.Write(fStep, true);
}

void eAudioFader::Read(cInStream& in) {
    bool active = false;
    float current = 0.0f, target = 0.0f, step = 0.0f;
    in.Read(active);
    in.Read(current, true);
    in.Read(target, true);
    in.Read(step, true);
    // A NaN would fail both arrival tests in Update and the fade would never end, so a damaged
    // record gives a fader at rest at full volume.
    if (!cIsFinite(current) || !cIsFinite(target) || !cIsFinite(step)) {
        *this = eAudioFader();
        return;
    }
    bActive = active;
    vCurrent.fLevel = current;
    vTarget.fLevel = target;
    fStep = step;
}

// --- eSoundControls ------------------------------------------------------------------------

eSoundControls::eSoundControls(bool clear) {
    if (clear) Clear();
}

void eSoundControls::Clear() {
    fVolume = 1.0f;
    fPitch = 0.0f;
    fReverbSend = 0.0f;
    fFrequencyRatio = 1.0f;
    fPan = 0.0f;
    for (int r = 0; r < kSpeakers; ++r)
        for (int c = 0; c < kSpeakers; ++c) fSpeakerMatrix[r][c] = r == c ? 1.0f : 0.0f;
    nBus = -1;
    nRoomBus[0] = nRoomBus[1] = -1;
    fRoomLevel = 0.0f;
    nListener = 0;
    bFrequencyRatioSet = 0;
    bFilterGain = 0;
    fFilterGain = 0.0f;
    nFilterType = 0;
    fFilterFrequency = 5000.0f;
    fFilterQ = 1.0f;
}

// Sets values that differ from the neutral ones of Clear, so that the next comparison reports a
// change. One spoiled matrix cell is enough for UpdateMatrix to return true.
void eSoundControls::Invalidate() {
    fVolume = -1.0f;
    fPitch = 100.0f;
    fSpeakerMatrix[0][0] = -1.0f;
    nBus = -2;
    fRoomLevel = -1.0f;
    fFilterGain = 100.0f;
}

bool eSoundControls::UpdateVolume(const eSoundControls& other) {
    if (fVolume == other.fVolume) return false;
    fVolume = other.fVolume;
    return true;
}

// Pitch and frequency ratio are taken over together: a change in either copies both.
bool eSoundControls::UpdatePitch(const eSoundControls& other) {
    if (fPitch == other.fPitch && fFrequencyRatio == other.fFrequencyRatio) return false;
    fPitch = other.fPitch;
    fFrequencyRatio = other.fFrequencyRatio;
    return true;
}

// Compares only the first rows given. It does not stop at the first difference, because every
// differing cell has to be copied.
bool eSoundControls::UpdateMatrix(const eSoundControls& other, int rows) {
    bool changed = false;
    if (rows > kSpeakers) rows = kSpeakers;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kSpeakers; ++c)
            if (fSpeakerMatrix[r][c] != other.fSpeakerMatrix[r][c]) {
                fSpeakerMatrix[r][c] = other.fSpeakerMatrix[r][c];
                changed = true;
            }
    return changed;
}
