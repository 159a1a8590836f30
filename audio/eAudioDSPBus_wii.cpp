// The console half of the DSP busses: the mixer runs no bus effects here, so the
// platform functions do no work; the development build notes what they were asked.
#include "audio/eAudio.h"

#if ENGINE_DEV
eAudio::eDSPCall eAudio::s_dspCalls[eAudio::kMaxDSPCalls];
int eAudio::s_nDSPCalls = 0;

namespace {

void NoteDSPCall(eAudio::eDSPCall::eKind kind, int bus, int count, eSoundDSP** dsps, float level) {
    if (eAudio::s_nDSPCalls < eAudio::kMaxDSPCalls) {
        eAudio::eDSPCall& call = eAudio::s_dspCalls[eAudio::s_nDSPCalls];
        call.kind = kind;
        call.nBus = bus;
        call.nCount = count;
        for (int i = 0; i < eAudio::kMaxBusDSPs; ++i) call.pDSPs[i] = dsps && i < count ? dsps[i] : nullptr;
        call.fLevel = level;
    }
    if (eAudio::s_nDSPCalls < 0x7FFFFFFF) ++eAudio::s_nDSPCalls;
}

}  // namespace
#endif

void eAudio::ResetDSPs([[maybe_unused]] int nBus, [[maybe_unused]] int nCount) {
#if ENGINE_DEV
    NoteDSPCall(eDSPCall::kReset, nBus, nCount, nullptr, 0.0f);
#endif
}

void eAudio::AttachDSPList([[maybe_unused]] int nBus, [[maybe_unused]] int nCount,
                           [[maybe_unused]] eSoundDSP** ppDSPs) {
#if ENGINE_DEV
    NoteDSPCall(eDSPCall::kAttach, nBus, nCount, ppDSPs, 0.0f);
#endif
}

void eAudio::UpdateDSPLevelList([[maybe_unused]] int nBus, [[maybe_unused]] int nCount,
                                [[maybe_unused]] eSoundDSP** ppDSPs, [[maybe_unused]] float fLevel) {
#if ENGINE_DEV
    NoteDSPCall(eDSPCall::kLevel, nBus, nCount, ppDSPs, fLevel);
#endif
}
