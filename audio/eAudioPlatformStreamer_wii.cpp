// Stream playback: the stream readers, their fills on their own threads, and the
// per-frame step on the main thread that starts the voices, asks for the next fill
// as the voices leave a half, and ends a stream that does not loop.
#include "audio/eAudioPlatformStreamer_wii.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/eSoundData_wii.h"
#include "core/cEndian.h"
#include "core/cLanguage.h"
#include "platform/eConfigBase.h"
#include "sdk/cache.h"
#include "sdk/os.h"
#include "sdk/os_interrupt.h"

// Each stream reader is a thread object tied to one platform channel, with a two-half ring for
// each voice. One run of the thread fills one half from the file and ends; StreamBlock starts the
// next run. PlatformUpdate takes up requests, starts the voices after the first fill and asks for
// more as they advance. It skips a reader whose thread is running, so fields such as nState are
// passed without a lock; bStart and bStop, which Stop may set during a run, are guarded.
cStaticMemPool eAudioPlatform::s_streamPool("Audio Stream Pool", 0, 1);
eAudioPlatformStreamer* eAudioPlatform::s_streamers = nullptr;
int eAudioPlatform::s_nStreamers = 0;

namespace {

constexpr int kDefaultStreamers = 4;
constexpr int kHalf = eAudioPlatformStreamer::kHalfBytes;
constexpr int kRing = eAudioPlatformStreamer::kRingBytes;

}  // namespace

// --- The readers ---------------------------------------------------------------------------

bool eAudioPlatform::CreateStreamers() {
    DestroyStreamers();
    const eConfigBase* config = eConfigBase::s_pInstance;
    int n = config ? config->nAudioStreamers : kDefaultStreamers;
    // The count comes from data: each reader owns one channel, and there are 32.
    n = std::clamp(n, 0, kNumChannels);
    for (eAudioPlatformChannel& c : s_platformChannel) c.nStreamer = -1;
    if (n == 0) return true;
    cMemAllocator* allocator = s_streamPool.GetAllocator();
    allocator->AllocPoolMemory(static_cast<unsigned int>(n) * sizeof(eAudioPlatformStreamer) + 256, nullptr);
    void* memory = allocator->Malloc(static_cast<unsigned int>(n) * sizeof(eAudioPlatformStreamer), 32, __FILE__, __LINE__);
    if (!memory) {
        allocator->FreePoolMemory();
        return false;
    }
    s_streamers = static_cast<eAudioPlatformStreamer*>(memory);
    for (int i = 0; i < n; ++i) {
        eAudioPlatformStreamer* s = ::new (&s_streamers[i]) eAudioPlatformStreamer();
        s->pChannel = &s_platformChannel[i];
        s_platformChannel[i].nStreamer = static_cast<short>(i);
    }
    s_nStreamers = n;
    return true;
}

void eAudioPlatform::DestroyStreamers() {
    for (int i = 0; i < s_nStreamers; ++i) {
        // The destructor waits for the reader's thread and closes its file, so it has to run
        // before the pool memory is freed.
        s_streamers[i].~eAudioPlatformStreamer();
        s_platformChannel[i].nStreamer = -1;
    }
    s_streamers = nullptr;
    s_nStreamers = 0;
    s_streamPool.GetAllocator()->FreePoolMemory();
}

// A reader counts as free once its channel is, even if its thread is still finishing a run; a
// request posted then waits until PlatformUpdate finds the thread idle.
eAudioPlatformStreamer* eAudioPlatform::FindAvailableStreamer() {
    for (int i = 0; i < s_nStreamers; ++i)
        if (!s_streamers[i].pChannel->IsInUse()) return &s_streamers[i];
    return nullptr;
}

eAudioPlatformStreamer::eAudioPlatformStreamer()
    : cThread(0, kNormal, kStackBytes, nullptr, 0), controls(true) {
    memset(ring, 0, sizeof ring);
    memset(readBuffer, 0, sizeof readBuffer);
}

eAudioPlatformStreamer::~eAudioPlatformStreamer() {
    Uninitialize();
    if (file.IsOpen()) file.Close();
}

void eAudioPlatformStreamer::StreamBlock() {
    if (!IsRunning()) Start();
}

// Does not close the file itself: bStop is served by the next run, which PlatformUpdate starts
// once the channel is out of use. bRequest needs no lock because Run never reads it.
void eAudioPlatformStreamer::Stop() {
    if (pChannel) pChannel->nFlags &= ~eAudioPlatformChannel::kInUse;
    // A request not yet taken up, or an open the thread has not yet begun, must not
    // start a stream nobody plays: the thread would take both flags in one run, open
    // the file after "closing" it, and leave it open for the reader's next sound.
    bRequest = false;
    cLockRef guard(lock, true);
    bStart = false;
    bStop = true;
}

void eAudioPlatformStreamer::Uninitialize() {
    Stop();
    WaitForFinish();
}

void eAudio::PlatformWaitForStop() {
    for (int i = 0; i < eAudioPlatform::s_nStreamers; ++i)
        if (eAudioPlatform::s_streamers[i].IsRunning()) eAudioPlatform::s_streamers[i].WaitForFinish();
}

// --- The reader thread ---------------------------------------------------------------------

bool eAudioPlatformStreamer::Open() {
    // Runs on the reader thread. The file holds a big-endian 32-bit data size, one ADPCM record
    // per voice, then the data; a header cut short fails the open.
    cStr path;
    if (!cLanguage::FindPlatformLanguageFile(bVoiceOver ? "VoiceOvers" : "Sounds", sName.Get(), &path, bVoiceOver,
                                             nullptr, nullptr, nullptr))
        return false;
    if (!file.Open(path.Get(), kOpenFlags)) return false;
    const int voices = pChannel->nVoices;
    unsigned char word[4] = {};
    nDataOffset = 4;
    bool whole = file.Read(word, sizeof word) == sizeof word;
    nDataSize = static_cast<int>(cGetU32BE(word));
    for (int i = 0; whole && i < voices; ++i) {
        unsigned char record[eSoundWaveData::kAdpcmRecordBytes] = {};
        nDataOffset += eSoundWaveData::kAdpcmRecordBytes;
        whole = file.Read(record, sizeof record) == sizeof record;
        eSoundWaveData::ReadAdpcm(record, &adpcm[i]);
    }
    if (!whole) {
        file.Close();
        return false;
    }
    // The size is the file's word: what the file holds after the header bounds it,
    // and a size of 0 or less is an empty stream.
    const long long held = static_cast<long long>(file.GetSize()) - nDataOffset;
    if (nDataSize > held) nDataSize = static_cast<int>(held);
    if (nDataSize < 0) nDataSize = 0;
    const unsigned int offset = eAudioPlatform::CalcByteOffset(tStart, voices);
    // A start time beyond the data leaves nothing to read: the first fill then rewinds a looping
    // stream or ends one that does not loop.
    nDataRead = offset < static_cast<unsigned int>(nDataSize) ? static_cast<int>(offset) : nDataSize;
    file.SetCurrentPos(static_cast<unsigned int>(nDataOffset + nDataRead));
    return true;
}

// from and to count 32-byte stereo units. Unit 3 takes bytes 96 to 111 to ring 0 and 112 to 127 to
// ring 1, both at byte 48 of the half being filled.
void eAudioPlatformStreamer::DeInterleave(int from, int to) {
    unsigned char* half0 = ring[0] + nFillHalf * kHalf;
    unsigned char* half1 = ring[1] + nFillHalf * kHalf;
    for (int k = from; k < to; ++k) {
        memcpy(half0 + 16 * k, readBuffer + 32 * k, 16);
        memcpy(half1 + 16 * k, readBuffer + 32 * k + 16, 16);
    }
}

int eAudioPlatformStreamer::ReadInto(int offset, int count) {
    int got;
    if (pChannel->nVoices == 1) {
        got = static_cast<int>(file.Read(ring[0] + nFillHalf * kHalf + offset, static_cast<unsigned int>(count)));
    } else {
        got = static_cast<int>(file.Read(readBuffer + offset, static_cast<unsigned int>(count)));
        // Whole units only. A unit cut by the previous read is finished here: offset 40 with 60
        // bytes got covers units 1 and 2, and the first 8 bytes of unit 1 are already in
        // readBuffer.
        DeInterleave(offset / 32, (offset + got) / 32);
    }
    nDataRead += got;
    // A damaged or shortened file: the data ends where the bytes did.
    if (got < count) nDataSize = nDataRead;
    return got;
}

// filled and zeroBytes count both voices together: 100 stereo bytes make 3 whole units, so the
// data ends at byte 48 of the half in each ring. nEndAddr is the byte address just past the data
// in ring 0, for PlatformUpdate to compare with the voice's position.
void eAudioPlatformStreamer::EndData(int filled, int zeroBytes) {
    const int voices = pChannel->nVoices;
    // Stereo data counts whole 32-byte units, 16 bytes of each in each ring.
    const int at = voices == 1 ? filled : filled / 32 * 16;
    nEndHalf = nFillHalf;
    for (int c = 0; c < voices; ++c) memset(ring[c] + nFillHalf * kHalf + at, 0, static_cast<size_t>(zeroBytes / voices));
    nEndAddr = OSCachedToPhysical(ring[0] + nFillHalf * kHalf + at);
    file.Close();
    bEndOfData = true;
}

void eAudioPlatformStreamer::Run() {
    bool stop;
    {
        // Taken and cleared in one locked step, so a Stop that comes later in this run stays set
        // for the next.
        cLockRef guard(lock, true);
        stop = bStop;
        bStop = false;
    }
    // Stop is served before start: after a stop and a new request, one run closes the old file and
    // opens the new one.
    if (stop && file.IsOpen()) file.Close();
    if (!file.IsOpen()) {
        bool start;
        {
            cLockRef guard(lock, true);
            start = bStart;
            bStart = false;
        }
        if (!start || !Open()) return;
    }
    // A new stream does not reset nFillHalf, so its first fill may land in either half; the
    // voices' start address allows for that.
    nFillHalf = nFillHalf == 0 ? 1 : 0;
    const int voices = pChannel->nVoices;
    const int space = voices * kHalf;
    int filled = 0;
    if (nDataRead < nDataSize) filled = ReadInto(0, std::min(space, nDataSize - nDataRead));
    // Entered when the data runs out within the half or exactly at its end. Looping data of 100
    // bytes in a space of 250 is read as 100, 100 and 50. If the half is already full, n is 0 and
    // a loop merely rewinds for the next fill.
    while (nDataRead == nDataSize && !bEndOfData) {
        const int n = std::min(nDataSize, space - filled);
        // A looping stream without data would refill for ever: it ends as one that
        // does not loop.
        if (bLoop && nDataSize > 0) {
            file.SetCurrentPos(static_cast<unsigned int>(nDataOffset));
            nDataRead = 0;
            if (n > 0) filled += ReadInto(filled, n);
        } else {
            EndData(filled, n);
        }
    }
    // The audio hardware reads main memory, not the processor's cache, so the new half is written
    // back before nState counts it.
    for (int c = 0; c < voices; ++c) DCStoreRange(ring[c] + nFillHalf * kHalf, kHalf);
    ++nState;
}

// --- The per-frame step ------------------------------------------------------------------

void eAudio::PlatformUpdate(cTimeValue) {
    for (int i = 0; i < eAudioPlatform::s_nStreamers; ++i) {
        eAudioPlatformStreamer& s = eAudioPlatform::s_streamers[i];
        if (s.IsRunning()) continue;
        eAudioPlatformChannel* c = s.pChannel;
        if (s.bRequest) {
            s.bLoop = s.bRequestLoop;
            s.bVoiceOver = s.bRequestVoiceOver;
            s.tStart = s.tRequestStart;
            s.sName = s.sRequestName;
            c->nSpeaker = static_cast<short>(s.nRequestSpeaker);
            c->nVoices = s.bRequestStereo ? 2 : 1;
            s.bRequest = false;
            s.nState = 0;
            s.nEndHalf = -1;
            s.bLoopOff = false;
            s.bEndOfData = false;
            {
                cLockRef guard(s.lock, true);
                s.bStart = true;
            }
            s.StreamBlock();
        } else if (c->IsInUse()) {
            if (s.nState == 1 && !c->HasPlaybackStarted()) {
                for (int v = 0; v < c->nVoices; ++v) {
                    // Voice addresses count 4-bit units, hence twice the byte address. The voice
                    // starts at the half just filled and loops to the ring's start, so it runs
                    // round both halves.
                    const unsigned int ring = 2 * OSCachedToPhysical(s.ring[v]);
                    // The end address is the ring's last nibble: the voice plays it, then loops.
                    eAudioPlatform::InitializeVoice(c->pVoices[v], &s.adpcm[v], ring + 2u * kHalf * s.nFillHalf,
                                                    ring + 2u * kRing - 1u, ring, true, true,
                                                    eAudioPlatform::kSampleRateRatio, c->nSpeaker, c->applied.fVolume);
                }
                for (int v = 0; v < c->nVoices; ++v) AXSetVoiceState(c->pVoices[v], AX_PB_STATE_RUN);
                c->nFlags |= eAudioPlatformChannel::kStarted;
                eAudioPlatform::UpdateVoice(c, s.controls);
                // Data that fitted into one fill needs no second one, and -1 marks that. Otherwise
                // the other half is filled while the first plays.
                if (s.bEndOfData)
                    s.nState = -1;
                else
                    s.StreamBlock();
            } else if (c->HasPlaybackStarted()) {
                AXVPB* voice = c->pVoices[0];
                // With interrupts off, the address and the state belong to the same moment. Voice
                // 0 stands for both voices of a stereo sound.
                BOOL level = OSDisableInterrupts();
                const u32 at = VoiceAddress(voice) / 2;
                const bool running = voice->state == AX_PB_STATE_RUN;
                OSRestoreInterrupts(level);
                const u32 ring0 = OSCachedToPhysical(s.ring[0]);
                const bool inRing = at >= ring0 && at < ring0 + kRing;
                const int playing = at >= ring0 + kHalf ? 1 : 0;
                // With both halves filled and the voice in 0, nothing is due. Once it enters 1,
                // the newest, the next run flips to 0 and overwrites data already played.
                if (!s.bEndOfData) {
                    // The voices entered the half filled last: the other one is free.
                    if (s.nFillHalf == playing) s.StreamBlock();
                } else if (!s.bLoopOff) {
                    // Looping must not end earlier: when the last data lies in half 0, the voices
                    // still have to wrap round from half 1 to reach it.
                    if (playing == s.nEndHalf) {
                        s.bLoopOff = true;
                        const unsigned int zero = eAudioPlatform::ZeroBufferAddress();
                        BOOL off = OSDisableInterrupts();
                        for (int v = 0; v < c->nVoices; ++v) {
                            AXSetVoiceLoopAddr(c->pVoices[v], zero);
                            AXSetVoiceLoop(c->pVoices[v], AX_PB_LOOP_OFF);
                        }
                        OSRestoreInterrupts(off);
                    }
                } else if (!(inRing && running && at < s.nEndAddr)) {
                    // Reached when the voice has passed the end of the data, left the ring or
                    // stopped running. kFinished then makes IsSoundPlaying answer false, and
                    // clearing kInUse makes the reader available again.
                    AXSetVoiceState(voice, AX_PB_STATE_STOP);
                    c->nFlags |= eAudioPlatformChannel::kFinished;
                    c->nFlags &= ~eAudioPlatformChannel::kInUse;
                }
            }
        } else {
            bool stop;
            {
                cLockRef guard(s.lock, true);
                stop = s.bStop;
            }
            // The run clears bStop itself and closes the file if it is still open.
            if (stop) s.Start();
        }
    }
}
