// DSP busses: the engine's effect chains, each a short list of DSP assets and a
// level. Rooms take busses 2 to 9 while a listener is in them; every voice belongs
// to bus 0 or 1; scripts reach all ten by index.
#pragma once
#include "audio/eAudio.h"
#include "audio/eSoundControls.h"
#include "core/cHandle.h"

class cInStream;
class cOutStream;
class eSoundDSP;

class eAudioDSPBus {
public:
    static constexpr int kMaxDSPs = eAudio::kMaxBusDSPs;

    // Not in use, no DSPs, the level at full.
    eAudioDSPBus();

    // Position in eAudio::s_dspBusses.
    int GetIndex() const;
    // The DSPs that resolve, the first eight of them, against the attached ones: the
    // platform is told only when the list changed (reset, attach, level).
    void AttachDSPs(int nCount, const cHandleT<eSoundDSP>* pDSPs);
    // A one-tick, slew-limited fade: one 0.15 dB step at most.
    void SetDSPLevel(float fLevel);
    // Detached, free, the level fading back to full.
    void ResetBus();

    // Saved state: in use, the count, the level, then the handles. Reading attaches
    // the handles it finds; a count outside 0..8 marks the stream failed.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    bool bInUse = false;
    int nDSPs = 0;
    eAudioFader fader;
    float fLastLevel = -1.0f;
    cHandleT<eSoundDSP> hDSPs[kMaxDSPs];
};
