// A stream reader: a worker thread bound to one platform channel that reads a
// stream file into a ring of two halves per sound channel while the voices loop
// over the ring. The main thread hands it work only while it is not running; the
// start and stop requests alone pass under the lock.
#pragma once
#include "audio/eAudio.h"
#include "audio/eSoundControls.h"
#include "core/cFileHandle.h"
#include "core/cLock.h"
#include "core/cStr.h"
#include "core/cThread.h"
#include "sdk/ax.h"

// A voice's current play address, in its sample format's address units.
inline u32 VoiceAddress(const AXVPB* voice) {
    return static_cast<u32>(voice->addr.currentAddressHi) << 16 | voice->addr.currentAddressLo;
}

class alignas(32) eAudioPlatformStreamer : public cThread {
public:
    static constexpr int kHalfBytes = 128 * 1024;
    static constexpr int kRingBytes = 2 * kHalfBytes;
    static constexpr unsigned int kStackBytes = 32 * 1024;
    static constexpr unsigned int kOpenFlags = cFileHandle::kDoubleBuffered;

    eAudioPlatformStreamer();
    // Uninitialize, then the lock, the file and the thread go.
    ~eAudioPlatformStreamer() override;

    // One fill: opens a requested stream, then fills the half the voices are not in.
    void Run() override;
    // Splits 32-byte units [from, to) of the read buffer 16/16 into the two rings'
    // fill half.
    void DeInterleave(int from, int to);
    // Starts the thread unless it is running.
    void StreamBlock();
    // The channel is free at once; the thread closes the file on its next run.
    void Stop();
    // Stop, then waits for the thread.
    void Uninitialize();

    // The voices read the rings straight from memory.
    alignas(32) unsigned char ring[2][kRingBytes];
    alignas(32) unsigned char readBuffer[kRingBytes];

    // The request PlayChannel leaves for the next PlatformUpdate.
    cStr sRequestName;
    cTimeValue tRequestStart;
    int nRequestSpeaker = -1;
    bool bRequestLoop = false;
    bool bRequestVoiceOver = false;
    bool bRequestStereo = false;

    // The stream being played.
    cStr sName;
    cTimeValue tStart;
    bool bLoop = false;
    bool bVoiceOver = false;

    eSoundControls controls;  // applied when the voices start
    eAudioPlatformChannel* pChannel = nullptr;
    AXPBADPCM adpcm[2] = {};
    cFileHandle file;
    int nDataOffset = -1;  // file position of the first sample byte
    int nDataSize = -1;    // sample bytes, all channels
    int nDataRead = -1;    // sample bytes consumed
    int nState = -1;       // -1 idle, 0 requested, +1 per fill: 1 is the first half ready
    int nFillHalf = -1;    // the half filled last
    int nEndHalf = -1;     // the half holding the end of a stream that does not loop
    unsigned int nEndAddr = 0;  // physical byte address just after channel 0's last data byte
    bool bLoopOff = false;
    bool bRequest = false;
    cLock lock;  // guards bStart and bStop
    bool bStart = false;
    bool bStop = false;
    bool bEndOfData = false;

private:
    // Opens the stream file and reads its header; false (and closed) when it cannot.
    bool Open();
    // Reads `count` sample bytes to `offset` bytes into the fill (mono: the ring half;
    // stereo: the read buffer, then split). A short read ends the data there.
    int ReadInto(int offset, int count);
    // The data ran out inside this half: zero after it, note the end, close the file.
    void EndData(int filled, int zeroBytes);
};
