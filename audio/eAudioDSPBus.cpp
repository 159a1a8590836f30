// The ten DSP busses of the facade: lookup, the environment busses rooms request,
// the attach protocol towards the platform, levels, reset and the saved state.
#include "audio/eAudioDSPBus.h"

#include "audio/eAudio.h"
#include "audio/eSoundDSP.h"
#include "core/cStream.h"

eAudioDSPBus eAudio::s_dspBusses[eAudio::kNumDSPBusses];

namespace {

// The objects of the handles that resolve, the first `capacity` of them.
int ResolveDSPs(int count, const cHandleT<eSoundDSP>* handles, eSoundDSP** out, int capacity) {
    int n = 0;
    for (int i = 0; handles && i < count && n < capacity; ++i)
        if (eSoundDSP* dsp = handles[i].Get()) out[n++] = dsp;
    return n;
}

}  // namespace

// --- eAudio ------------------------------------------------------------------------------------

eAudioDSPBus* eAudio::GetDSPBus(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(kNumDSPBusses) ? &s_dspBusses[i] : nullptr;
}

int eAudio::RequestEnvironmentBus() {
    for (int i = kFirstEnvironmentBus; i < kNumDSPBusses; ++i) {
        if (!s_dspBusses[i].bInUse) {
            s_dspBusses[i].bInUse = true;
            return i;
        }
    }
    return -1;
}

void eAudio::AttachDSPs(int nBus, int nCount, const cHandleT<eSoundDSP>* pDSPs) {
    eSoundDSP* list[eAudioDSPBus::kMaxDSPs];
    AttachDSPList(nBus, ResolveDSPs(nCount, pDSPs, list, eAudioDSPBus::kMaxDSPs), list);
}

void eAudio::UpdateDSPLevel(int nBus, int nCount, const cHandleT<eSoundDSP>* pDSPs, float fLevel) {
    eSoundDSP* list[eAudioDSPBus::kMaxDSPs];
    UpdateDSPLevelList(nBus, ResolveDSPs(nCount, pDSPs, list, eAudioDSPBus::kMaxDSPs), list, fLevel);
}

// --- eAudioDSPBus ------------------------------------------------------------------------------

eAudioDSPBus::eAudioDSPBus() { fader.Set(1.0f, 0, false); }

int eAudioDSPBus::GetIndex() const { return static_cast<int>(this - eAudio::s_dspBusses); }

void eAudioDSPBus::AttachDSPs(int nCount, const cHandleT<eSoundDSP>* pDSPs) {
    int k = 0;
    bool changed = false;
    for (int i = 0; pDSPs && i < nCount && k < kMaxDSPs; ++i) {
        if (!pDSPs[i].Get()) continue;
        if (hDSPs[k] != pDSPs[i]) {
            hDSPs[k] = pDSPs[i];
            changed = true;
        }
        ++k;
    }
    if (!changed && k == nDSPs) return;
    const int bus = GetIndex();
    if (nDSPs != 0) eAudio::ResetDSPs(bus, nDSPs);
    nDSPs = k;
    if (k != 0) eAudio::AttachDSPs(bus, k, hDSPs);
    eAudio::UpdateDSPLevel(bus, nDSPs, hDSPs, fader.GetVolume());
}

void eAudioDSPBus::SetDSPLevel(float fLevel) { fader.Set(fLevel, 1, true); }

void eAudioDSPBus::ResetBus() {
    eAudio::ResetDSPs(GetIndex(), nDSPs);
    bInUse = false;
    nDSPs = 0;
    fader.Set(1.0f, 1, false);
    for (cHandleT<eSoundDSP>& h : hDSPs) h = cHandleT<eSoundDSP>();
    fLastLevel = -1.0f;
}

void eAudioDSPBus::Write(cOutStream& out) const {
    out.Write(bInUse);
    out.Write(nDSPs, 32, true);
    fader.Write(out);
    for (int i = 0; i < nDSPs && i < kMaxDSPs; ++i) hDSPs[i].Write(out);
}

void eAudioDSPBus::Read(cInStream& in) {
    in.Read(bInUse);
    int count = 0;
    in.Read(count, 32, true);
    fader.Read(in);
    // No writer saves more than a bus holds. The handles that are there are still
    // read, so that what follows in the stream stays in step, but only the first
    // eight that resolve are kept.
    if (count < 0 || count > kMaxDSPs) in.SetUnresolvedReference(true);
    cHandleT<eSoundDSP> list[kMaxDSPs];
    int kept = 0;
    for (int i = 0; i < count && !in.IsUnderflow(); ++i) {
        cHandleT<eSoundDSP> h;
        h.Read(in);
        if (kept < kMaxDSPs && h.Get()) list[kept++] = h;
    }
    AttachDSPs(kept, list);
}
