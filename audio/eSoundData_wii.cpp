// The console's half of sound data: the wave record and sample buffers in the
// loading pool's audio sub-pool, their audio-DSP addresses, copies and freeing.
#include <cstring>
#include <new>

#include "audio/eAudio.h"
#include "audio/eSoundData.h"
#include "audio/eSoundData_wii.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cEndian.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "sdk/cache.h"
#include "sdk/os.h"

namespace {

// Builds, duplicates and frees the sample memory of a sound for the audio DSP. Waves are allocated
// in the audio sub-pool registered as a value on the loading pool; this lookup gives null when
// there is no pool or no such value. PlatformRead and PlatformCopy both make a record, fill one
// buffer per channel and then call SetAddresses, which needs the data and nDataSize in place.
// Memory goes back through FreeToOwner, so freeing needs no knowledge of the pool it came from.
cMemPool* AudioPoolOf(cMemPool* pool) {
    void* value = nullptr;
    if (!pool || !pool->GetValue(eAudio::GetAudioPoolId(), &value)) return nullptr;
    return static_cast<cMemPool*>(value);
}

eSoundWaveData* NewWave(cMemPool* audio) {
    void* p = audio->GetAllocator()->Malloc(sizeof(eSoundWaveData), kPoolObjectAlign, __FILE__, __LINE__);
    return p ? ::new (p) eSoundWaveData : nullptr;
}

void FreeWave(eSoundWaveData* wave) {
    if (!wave) return;
    // Buffers go first, since their pointers live in the record.
    for (void* buffer : wave->pSamples) cMemPool::FreeToOwner(buffer);
    wave->~eSoundWaveData();
    cMemPool::FreeToOwner(wave);
}

// Sample buffers must reach the audio hardware before a voice reads them.
void SetAddresses(eSoundWaveData* wave, int channel, unsigned int endOffset) {
    // ADPCM addresses count nibbles, two to a byte, hence the doubling. A 32-byte buffer at
    // physical 0x1000 starts at 0x2000, and an end offset of 63 gives 0x203F, its last nibble.
    wave->nStartAddr[channel] = 2 * OSCachedToPhysical(wave->pSamples[channel]);
    wave->nEndAddr[channel] = wave->nStartAddr[channel] + endOffset;
    DCStoreRange(wave->pSamples[channel], static_cast<u32>(wave->nDataSize));
}

}  // namespace

void eSoundWaveData::ReadAdpcm(const unsigned char* b, AXPBADPCM* out) {
    // Values are assembled from big-endian bytes, so the record needs no alignment. The 16
    // coefficients fill bytes 0 to 31 and the four remaining values end at byte 39.
    for (int i = 0; i < 16; ++i) out->coefs[i] = static_cast<s16>(cGetU16BE(b + 2 * i));
    out->gain = cGetU16BE(b + 32);
    out->predScale = cGetU16BE(b + 34);
    out->yn1 = static_cast<s16>(cGetU16BE(b + 36));
    out->yn2 = static_cast<s16>(cGetU16BE(b + 38));
}

int eSoundData::GetNumChannels() const {
    if (nChannels != 0) return nChannels;
    return pWaveData && pWaveData->bStereo ? 2 : 1;
}

bool eSoundData::PlatformRead(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    bool hasWave = false;
    if (block.GetVersion() < 1 || block.IsDamaged()) {
        block.Skip();
        return false;
    }
    block.Read(hasWave);
    cMemPool* audio = AudioPoolOf(pool);
    // Without an audio sub-pool the loading pool cannot hold a wave: none is made.
    if (!hasWave || !audio) {
        block.Skip();
        return false;
    }
    cMemBlockSuspend suspend(pool);
    eSoundWaveData* wave = NewWave(audio);
    if (!wave) {
        block.Skip();
        return false;
    }
    // Attached before it is filled, so that the failure paths below can release everything through
    // PlatformFree. A wave already held here would be lost; eSoundData::Read frees it beforehand.
    pWaveData = wave;
    // A streamed sound gets only the bare record, without sample buffers.
    if (bStreamed) {
        block.Skip();
        return true;
    }
    int size = 0;
    unsigned int endOffset = 0;
    bool stereo = false;
    block.Read(size);
    block.Read(endOffset);
    block.Read(stereo);
    // Both channels share one size and end offset. With a size of 32 the nibbles run from 0 to 63,
    // so an end of 63 passes and 64 is refused; stereo needs two records and 64 data bytes left in
    // the block.
    const int channels = stereo ? 2 : 1;
    // A negative size, an end past the last nibble of the data (which also refuses
    // a size of 0), or data the block does not hold: no wave, so never played.
    const bool fits = size > 0 && endOffset <= 2u * static_cast<unsigned int>(size) - 1u &&
                      static_cast<unsigned long long>(channels) * (eSoundWaveData::kAdpcmRecordBytes + size) <=
                          block.GetBytesLeft();
    if (block.IsDamaged() || !fits) {
        PlatformFree();
        block.Skip();
        return false;
    }
    wave->bStereo = stereo;
    wave->nDataSize = size;
    // Channels are stored one after the other, each as its decoder record followed by its samples.
    for (int ch = 0; ch < channels; ++ch) {
        unsigned char record[eSoundWaveData::kAdpcmRecordBytes];
        block.ReadRaw(sizeof record, record);
        eSoundWaveData::ReadAdpcm(record, &wave->adpcm[ch]);
        // The 32-byte alignment matches the cache line, the unit in which DCStoreRange writes data
        // back.
        wave->pSamples[ch] = audio->GetAllocator()->Malloc(static_cast<unsigned int>(size), 32, __FILE__, __LINE__);
        if (!wave->pSamples[ch]) {
            PlatformFree();
            block.Skip();
            return false;
        }
        block.ReadRaw(size, wave->pSamples[ch]);
        SetAddresses(wave, ch, endOffset);
    }
    block.Skip();
    return true;
}

void eSoundData::PlatformFree() {
    FreeWave(pWaveData);
    pWaveData = nullptr;
}

void eSoundData::PlatformCopy(const eSoundWaveData* source) {
    if (!source) return;
    cMemPool* audio = AudioPoolOf(cMemPool::GetPoolFromPtr(this));
    if (!audio) audio = cMemPool::GetPoolFromPtr(source);
    if (!audio) return;
    // Built apart from pWaveData, so running out of memory leaves no half-copied wave attached.
    eSoundWaveData* wave = NewWave(audio);
    if (!wave) return;
    wave->bStereo = source->bStereo;
    wave->nDataSize = source->nDataSize;
    for (int ch = 0; ch < 2; ++ch) {
        wave->adpcm[ch] = source->adpcm[ch];
        if (!source->pSamples[ch]) continue;
        wave->pSamples[ch] = audio->GetAllocator()->Malloc(static_cast<unsigned int>(source->nDataSize), 32, __FILE__, __LINE__);
        if (!wave->pSamples[ch]) {
            FreeWave(wave);
            return;
        }
        memcpy(wave->pSamples[ch], source->pSamples[ch], static_cast<size_t>(source->nDataSize));
        // The copy lies at another address, so only the distance from start to end is carried
        // over.
        SetAddresses(wave, ch, source->nEndAddr[ch] - source->nStartAddr[ch]);
    }
    // Replaces the pointer without freeing, so the caller must have called PlatformFree, as
    // CopySoundData does.
    pWaveData = wave;
}
