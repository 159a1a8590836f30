// The console's wave of a sound held in memory: per channel a 32-byte aligned
// buffer of 4-bit ADPCM with its audio-DSP sample addresses and decoder record.
#pragma once
#include "sdk/ax.h"

struct eSoundWaveData {
    bool bStereo = false;
    void* pSamples[2] = {nullptr, nullptr};
    unsigned int nStartAddr[2] = {0, 0};  // 4-bit units: twice the buffer's physical address
    unsigned int nEndAddr[2] = {0, 0};    // the last sample, same units
    AXPBADPCM adpcm[2] = {};
    int nDataSize = 0;  // bytes per channel

    // The 40-byte decoder record as sound and stream files store it, every field
    // big-endian.
    static constexpr int kAdpcmRecordBytes = 40;
    static void ReadAdpcm(const unsigned char* bytes, AXPBADPCM* out);
};
