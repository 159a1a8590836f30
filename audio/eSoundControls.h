// Loudness and playback values carried through the audio layer: a level in
// decibels of a power ratio, a fader that moves a level toward a target over game
// ticks, and the full set of control values of one playing voice.
#pragma once
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;

// L = 10 log10(v): linear volumes are power ratios.
class eVol_dB {
public:
    static constexpr float kFloor = -96.0f;
    // At or below this linear volume a level is the floor, and a level reads as silence.
    static constexpr float kSilent = 2.5e-10f;

    eVol_dB() = default;
    explicit eVol_dB(float dB) : fLevel(dB) {}

    // The floor for v <= 2.5e-10 (0, negative values and NaN among them).
    void SetFromFloat(float v);
    // 10^(L / 10), or 0 when that is at most 2.5e-10 (levels below about -96.02 dB).
    operator float() const;

    float fLevel = 0.0f;
};

class eAudioFader {
public:
    // Decibels a fade may move per tick when slew-limited (90 dB a second).
    static constexpr float fFaderSlewLimit = 0.15f;

    // Inactive at linear volume 1.0 (0 dB).
    eAudioFader();

    // Fades to the volume (clamped to [0, 1]) over `time`; a time of 0 or less moves in
    // one step. The first step is taken at once.
    void Set(float volume, cTimeValue time, bool slewLimit);
    // Advances a running fade; true on the call that completes it.
    bool Update(cTimeValue delta);
    float GetVolume() const { return vCurrent; }

    // The saved form: the active flag as a bit, then current, target and step as
    // short-form floats. A record with a value that is not a finite number (no
    // writer makes one) restores a new fader instead.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    bool bActive = false;
    eVol_dB vCurrent;
    eVol_dB vTarget;
    float fStep = 0.0f;  // decibels per tick
};

// The control values of one voice. The platform reads volume, pitch, rate and the
// speaker matrix; the rest is the sound layer's.
class eSoundControls {
public:
    static constexpr int kSpeakers = 6;  // front left, front right, centre, LFE, surround left, right

    // Clears when asked; otherwise the values are left unset.
    explicit eSoundControls(bool clear);

    void Clear();
    // Values no real control set holds, so that every group compares as changed.
    void Invalidate();
    eSoundControls& operator=(const eSoundControls& other) = default;
    eSoundControls(const eSoundControls& other) = default;

    // Each copies its group from `other` when it differs (exact float comparison)
    // and answers whether it did. The matrix compares its first `rows` rows.
    bool UpdateVolume(const eSoundControls& other);
    bool UpdatePitch(const eSoundControls& other);
    bool UpdateMatrix(const eSoundControls& other, int rows);

    float fVolume;
    float fPitch;  // semitones
    float fReverbSend;
    float fFrequencyRatio;
    float fPan;
    float fSpeakerMatrix[kSpeakers][kSpeakers];  // [source channel][output speaker]
    int nBus;
    int nRoomBus[2];
    float fRoomLevel;
    signed char nListener;
    unsigned char bFrequencyRatioSet;
    unsigned char bFilterGain;
    float fFilterGain;
    int nFilterType;
    float fFilterFrequency;
    float fFilterQ;
};
