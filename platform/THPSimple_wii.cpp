// The movie player on the console's DVD, audio-interface and decoder libraries.
// Three contexts share its state: the caller's thread, the DVD completion
// callback and the audio DMA callback. Whatever the callbacks read or write is
// touched with interrupts disabled.
#include "platform/THPSimple.h"

#include <array>
#include <cstring>

#include "core/cEndian.h"
#include "sdk/ai.h"
#include "sdk/dvd.h"
#include "sdk/os.h"
#include "sdk/os_cache.h"
#include "sdk/os_interrupt.h"

namespace {

// Streams a movie through two rings: disc reads fill ten frame buffers, and decoding empties them
// into one texture set and three audio buffers, which the audio DMA callback drains. Each finished
// read starts the next until the frame ring is full, and a decode that frees a slot starts the
// chain again. The calls go Init, Open, SetBuffer with the size CalcNeedMemory gives, PreLoad,
// then Decode once per frame. To finish, the audio is stopped first, then LoadStop, Close and Quit
// follow. All of it works on the single ActivePlayer, so one movie can be open at a time.
constexpr int kReadBuffers = 10;
constexpr int kAudioBuffers = 3;
// One DMA period of stereo 16-bit samples, four bytes each: 384 bytes, lasting 2 ms at 48 kHz or 3
// ms at 32 kHz.
constexpr u32 kSoundBufferSamples = 96;
constexpr u32 kSoundBufferBytes = kSoundBufferSamples * 4;
constexpr s32 kReadPriority = 2;

// Limits on what a movie file may ask for: the largest texture side, and sizes that
// keep every allocation the player computes far inside 32 bits.
constexpr u32 kMaxSide = 1024;
// Also keeps every accepted frame size positive when it is held in an s32.
constexpr u32 kMaxFrameSize = 4u << 20;
constexpr u32 kMaxAudioSamples = 0x10000;
constexpr u64 kMaxNeedMemory = 64u << 20;

// Rounds up to the 32-byte unit that disc reads and cache lines use: 33 becomes 64, while 32 stays
// 32.
u32 Round32(u64 v) { return static_cast<u32>((v + 31) & ~u64(31)); }

// One slot of the frame ring. While valid is false the slot belongs to the reader; once true it
// belongs to the decoder, which clears it when done.
struct ReadBuffer {
    u8* data;
    s32 frameNumber;
    bool valid;
};

// One decoded block of sound. A samplesLeft of 0 means the decoder may fill it; anything else
// means the mixer is still to play that many stereo samples from readPtr on.
struct AudioBuffer {
    s16* buffer;
    s16* readPtr;
    u32 samplesLeft;
};

struct SimpleControl {
    DVDFileInfo file;
    THPHeader header;
    THPFrameCompInfo compInfo;
    THPVideoInfo videoInfo;
    THPAudioInfo audioInfo;
    void* decoderWork;
    BOOL open;
    // Set once PreLoad has filled the ring. Background reads and Decode run only while it is set,
    // and SetBuffer and Close refuse until LoadStop clears it.
    u8 preloaded;
    u8 audioState;
    u8 loop;
    u8 hasAudio;
    // File position of the next frame to read; readSize below is that frame's size.
    s32 readOffset;
    s32 readError;
    s32 readBusy;
    s32 decodeIndex;
    // Slot the next read fills. It runs ahead of decodeIndex around the ring, and meets it when
    // the ring is either full or empty; the slot's valid flag tells which.
    s32 readIndex;
    s32 readSize;
    // Frames read in the current pass through the movie. It doubles as the number given to the
    // next frame and returns to 0 on a rewind.
    s32 framesRead;
    f32 curVolume;
    f32 targetVolume;
    f32 volumeStep;
    // Samples left in the volume ramp. It counts only movie samples actually mixed, so a ramp
    // stands still while no sound plays.
    s32 rampSamples;
    ReadBuffer readBuffers[kReadBuffers];
    THPTextureSet textureSet;
    AudioBuffer audioBuffers[kAudioBuffers];
    s32 audioDecodeIndex;
    s32 audioMixIndex;
    // Host additions: the file's length, the read buffer size, and whether a buffer is set.
    u32 fileLength;
    u32 readBufferSize;
    bool bufferSet;
};

SimpleControl ActivePlayer;
BOOL Initialized = FALSE;
long AudioSystem = 0;
AIDCallback OldAIDCallback = nullptr;
// Two output blocks used in turn: one plays while the other is filled. The alignment is what the
// audio DMA and the cache operations need.
alignas(32) s16 SoundBuffer[2][kSoundBufferSamples * 2];
s32 SoundBufferIndex = 0;
// Used only when mixing over the engine: the block its callback programmed last, which becomes
// LastAudioBuffer one period later.
s16* CurAudioBuffer = nullptr;
s16* LastAudioBuffer = nullptr;
void (*s_readCallBack)(long) = nullptr;
alignas(32) u8 WorkBuffer[64];

// Interrupts disabled for the life of the object.
class cInterruptGuard {
public:
    cInterruptGuard() : m_level(OSDisableInterrupts()) {}
    // Puts back the saved level instead of simply enabling, so a guard may sit inside code that
    // already runs with interrupts off.
    ~cInterruptGuard() { OSRestoreInterrupts(m_level); }
    cInterruptGuard(const cInterruptGuard&) = delete;
    cInterruptGuard& operator=(const cInterruptGuard&) = delete;

private:
    BOOL m_level;
};

void CallReadCallback(long status) {
    if (s_readCallBack) s_readCallBack(status);
}

// Reads synchronously the way the player always does: queued at its priority and
// polled, with the read callback told the status between polls.
bool ReadSync(void* buffer, u32 length, u32 offset) {
    // The drive transfers whole 32-byte units, so the buffer must have room for the rounded
    // length, and the final check compares against that length too.
    length = Round32(length);
    if (!DVDReadAsyncPrio(&ActivePlayer.file, buffer, static_cast<s32>(length), static_cast<s32>(offset), nullptr,
                          kReadPriority))
        return false;
    s32 status;
    // Only these three states end the wait. Others, such as an open cover or a missing disc, keep
    // polling, which gives the read callback its chance to respond.
    while ((status = DVDGetCommandBlockStatus(&ActivePlayer.file.cb)) != DVD_STATE_END &&
           status != DVD_STATE_CANCELED && status != DVD_STATE_FATAL_ERROR) {
        CallReadCallback(status);
        OSYieldThread();
    }
    return status == DVD_STATE_END && ActivePlayer.file.cb.transferredSize == length;
}

u32 ComponentCount() { return ActivePlayer.compInfo.count; }

// Smallest possible frame: the two link sizes and the component sizes.
u32 MinFrameSize() { return THP_FRAME_HEADER_SIZE + 4 * ComponentCount(); }

// Whether a frame of `size` bytes may be read at the current read offset.
bool FrameSizeAcceptable(s32 size) {
    const SimpleControl& p = ActivePlayer;
    if (size < static_cast<s32>(MinFrameSize()) || static_cast<u32>(size) > p.header.maxFrameSize) return false;
    return u64(static_cast<u32>(p.readOffset)) + Round32(static_cast<u32>(size)) <= Round32(p.fileLength);
}

// Whether a frame's components lie inside the frame.
bool FrameContentsFit(const u8* data, u32 size) {
    const SimpleControl& p = ActivePlayer;
    u64 end = MinFrameSize();
    for (u32 i = 0; i < ComponentCount(); ++i) {
        u64 compSize = cGetU32BE(data + THP_FRAME_HEADER_SIZE + 4 * i);
        if (p.compInfo.types[i] == THP_AUDIO_COMP) compSize *= p.audioInfo.tracks;
        end += compSize;
    }
    return end <= size;
}

void RewindReading() {
    SimpleControl& p = ActivePlayer;
    p.readOffset = static_cast<s32>(p.header.movieDataOffset);
    p.readSize = static_cast<s32>(p.header.firstFrameSize);
    p.framesRead = 0;
}

void THPSimpleDVDCallback(s32 result, DVDFileInfo*);

// Starts reading the next frame into read buffer [read index]. Interrupts are
// disabled. From the caller's thread the previous read's callback may still be
// returning; then nothing is started and the next caller tries again.
void ReadFrameAsync(bool fromCallback) {
    SimpleControl& p = ActivePlayer;
    if (p.readError || !p.preloaded) return;
    // The pass is finished. Without looping there is nothing more to start; with it, reading goes
    // back to the first frame.
    if (p.framesRead > static_cast<s32>(p.header.frameCount) - 1) {
        if (!p.loop) return;
        RewindReading();
    }
    if (!fromCallback) {
        s32 status = DVDGetCommandBlockStatus(&p.file.cb);
        if (status == DVD_STATE_BUSY || status == DVD_STATE_WAITING) return;
    }
    if (!FrameSizeAcceptable(p.readSize)) {
        p.readError = 1;
        return;
    }
    // Set before the request, because the completion callback clears it and must not be overtaken
    // by this line.
    p.readBusy = 1;
    if (!DVDReadAsyncPrio(&p.file, p.readBuffers[p.readIndex].data, static_cast<s32>(Round32(p.readSize)),
                          p.readOffset, THPSimpleDVDCallback, kReadPriority)) {
        p.readBusy = 0;
        p.readError = 1;
    }
}

void THPSimpleDVDCallback(s32 result, DVDFileInfo*) {
    cInterruptGuard guard;
    SimpleControl& p = ActivePlayer;
    // A cancelled read leaves its slot and the read position as they were; LoadStop, which
    // cancels, resets them and readBusy afterwards.
    if (result == DVD_RESULT_CANCELED) return;
    p.readBusy = 0;
    ReadBuffer& rb = p.readBuffers[p.readIndex];
    // A short transfer, an error code or components that overrun the frame all stop reading for
    // good, until ResetPlayback clears the error. Frames already in the ring can still be decoded.
    if (result != static_cast<s32>(Round32(p.readSize)) || !FrameContentsFit(rb.data, static_cast<u32>(p.readSize))) {
        p.readError = 1;
        return;
    }
    rb.frameNumber = p.framesRead;
    rb.valid = true;
    ++p.framesRead;
    // The order matters: the offset moves on by the size of the frame just read, and only then is
    // readSize replaced by the next frame's size, which is the first word of this frame.
    p.readOffset += p.readSize;
    p.readSize = static_cast<s32>(cGetU32BE(rb.data));
    p.readIndex = (p.readIndex + 1) % kReadBuffers;
    // A slot still valid here means the ring is full. The chain ends, and Decode starts it again
    // after releasing a slot.
    if (!p.readBuffers[p.readIndex].valid) ReadFrameAsync(true);
}

bool VideoDecode(const u8* data, u32 size) {
    SimpleControl& p = ActivePlayer;
    THPTextureSet& t = p.textureSet;
    if (THPVideoDecode(data, size, t.ytexture, t.utexture, t.vtexture, p.videoInfo.width, p.videoInfo.height,
                       p.decoderWork) != 0)
        return false;
    t.frameNumber = p.readBuffers[p.decodeIndex].frameNumber;
    return true;
}

// Clamps instead of wrapping: 30000 + 10000 gives 32767, where a plain cast would turn it into a
// loud negative value.
s16 Saturate(s32 v) { return static_cast<s16>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Mixes `count` stereo samples of the movie's audio into `out`, over `mixIn` when given.
void MixAudio(s16* out, const s16* mixIn, u32 count) {
    SimpleControl& p = ActivePlayer;
    if (p.open && p.audioState && p.hasAudio) {
        while (count > 0) {
            AudioBuffer& ab = p.audioBuffers[p.audioMixIndex];
            if (ab.samplesLeft == 0) break;
            u32 n = count < ab.samplesLeft ? count : ab.samplesLeft;
            for (u32 i = 0; i < n; ++i) {
                // Each sample moves the volume one step. Once the count runs out the volume is set
                // to the target itself, which removes the rounding gathered on the way.
                if (p.rampSamples > 0) {
                    --p.rampSamples;
                    p.curVolume += p.volumeStep;
                } else {
                    p.curVolume = p.targetVolume;
                }
                // Rounding in a long ramp may step a hair outside the table.
                s32 index = static_cast<s32>(p.curVolume);
                index = index < 0 ? 0 : index > 127 ? 127 : index;
                s32 gain = VolumeTable[index];
                // The gain is a fraction of 32768, so the shift by 15 brings the product back to
                // sample range; at volume 127 the sample passes unchanged.
                s32 left = (ab.readPtr[0] * gain) >> 15;
                s32 right = (ab.readPtr[1] * gain) >> 15;
                if (mixIn) {
                    left += mixIn[0];
                    right += mixIn[1];
                    mixIn += 2;
                }
                out[0] = Saturate(left);
                out[1] = Saturate(right);
                out += 2;
                ab.readPtr += 2;
            }
            ab.samplesLeft -= n;
            count -= n;
            // Emptying the buffer hands it back to the decoder, so the mixer moves on at once.
            if (ab.samplesLeft == 0) p.audioMixIndex = (p.audioMixIndex + 1) % kAudioBuffers;
        }
    }
    if (count == 0) return;
    if (mixIn)
        memcpy(out, mixIn, count * 4);
    else
        memset(out, 0, count * 4);
}

// Even sides make each chroma plane exactly a quarter of the luma plane: 640 by 480 has chroma of
// 320 by 240, 76800 bytes.
bool ValidVideoInfo(const THPVideoInfo& v) {
    return v.width >= 2 && v.height >= 2 && v.width <= kMaxSide && v.height <= kMaxSide && v.width % 2 == 0 &&
           v.height % 2 == 0;
}

bool ValidAudioInfo(const THPAudioInfo& a) {
    return (a.channels == 1 || a.channels == 2) && a.frequency != 0 && a.tracks != 0;
}

// Adds up the same pieces, with the same rounding, that SetBuffer lays out; a change to one must
// be made in the other. For 640 by 480 the three planes take 307200 + 2 x 76800 = 460800 bytes.
// The sum is 64-bit so that ValidHeader can compare it with the limit before it is narrowed.
u64 NeedMemory() {
    const SimpleControl& p = ActivePlayer;
    u64 pixels = u64(p.videoInfo.width) * p.videoInfo.height;
    u64 need = Round32(pixels) + 2 * u64(Round32(pixels / 4)) + kReadBuffers * u64(Round32(p.header.maxFrameSize));
    // Each audio buffer starts on its own 32-byte boundary, so each is rounded alone.
    if (p.hasAudio) need += kAudioBuffers * u64(Round32(u64(p.header.maxAudioSamples) * 4));
    return need + THP_DECODER_WORK_SIZE;
}

// Checks the header's own fields once the components are known.
bool ValidHeader() {
    const SimpleControl& p = ActivePlayer;
    const THPHeader& h = p.header;
    if (h.frameCount == 0 || h.maxFrameSize < MinFrameSize() || h.maxFrameSize > kMaxFrameSize) return false;
    if (h.movieDataOffset % 4 != 0 || h.movieDataOffset >= p.fileLength) return false;
    if (p.hasAudio && (h.maxAudioSamples == 0 || h.maxAudioSamples > kMaxAudioSamples)) return false;
    return NeedMemory() <= kMaxNeedMemory;
}

void ParseHeader(const u8* b, THPHeader& h) {
    memcpy(h.magic, b, 4);
    h.version = cGetU32BE(b + 4);
    h.maxFrameSize = cGetU32BE(b + 8);
    h.maxAudioSamples = cGetU32BE(b + 12);
    // The rate is a big-endian float: its bits are read as an integer first and then copied over
    // unchanged.
    u32 rate = cGetU32BE(b + 16);
    memcpy(&h.frameRate, &rate, 4);
    h.frameCount = cGetU32BE(b + 20);
    h.firstFrameSize = cGetU32BE(b + 24);
    h.movieDataSize = cGetU32BE(b + 28);
    h.componentInfoOffset = cGetU32BE(b + 32);
    h.frameOffsetsOffset = cGetU32BE(b + 36);
    h.movieDataOffset = cGetU32BE(b + 40);
    h.lastFrameOffset = cGetU32BE(b + 44);
}

// Reads the header, the component table and each component's record.
bool ReadMovieInfo() {
    SimpleControl& p = ActivePlayer;
    if (!ReadSync(WorkBuffer, 64, 0)) return false;
    ParseHeader(WorkBuffer, p.header);
    if (memcmp(p.header.magic, "THP", 4) != 0 || p.header.version != THP_VERSION) return false;

    u32 offset = p.header.componentInfoOffset;
    // Disc reads must start at a multiple of 4.
    if (offset % 4 != 0 || u64(offset) + THP_COMPONENT_INFO_SIZE > p.fileLength) return false;
    if (!ReadSync(WorkBuffer, 32, offset)) return false;
    p.compInfo.count = cGetU32BE(WorkBuffer);
    memcpy(p.compInfo.types, WorkBuffer + 4, THP_MAX_COMPONENTS);
    if (p.compInfo.count == 0 || p.compInfo.count > THP_MAX_COMPONENTS) return false;
    offset += THP_COMPONENT_INFO_SIZE;

    bool hasVideo = false;
    for (u32 i = 0; i < p.compInfo.count; ++i) {
        u8 type = p.compInfo.types[i];
        u32 size = type == THP_VIDEO_COMP ? THP_VIDEO_INFO_SIZE : THP_AUDIO_INFO_SIZE;
        // One of each: a second audio component would overrun the audio buffers.
        if ((type != THP_VIDEO_COMP && type != THP_AUDIO_COMP) || (type == THP_VIDEO_COMP && hasVideo) ||
            (type == THP_AUDIO_COMP && p.hasAudio))
            return false;
        if (u64(offset) + size > p.fileLength || !ReadSync(WorkBuffer, 32, offset)) return false;
        if (type == THP_VIDEO_COMP) {
            p.videoInfo.width = cGetU32BE(WorkBuffer);
            p.videoInfo.height = cGetU32BE(WorkBuffer + 4);
            p.videoInfo.videoType = cGetU32BE(WorkBuffer + 8);
            if (!ValidVideoInfo(p.videoInfo)) return false;
            hasVideo = true;
        } else {
            p.audioInfo.channels = cGetU32BE(WorkBuffer);
            p.audioInfo.frequency = cGetU32BE(WorkBuffer + 4);
            p.audioInfo.samples = cGetU32BE(WorkBuffer + 8);
            p.audioInfo.tracks = cGetU32BE(WorkBuffer + 12);
            if (!ValidAudioInfo(p.audioInfo)) return false;
            p.hasAudio = 1;
        }
        offset += size;
    }
    return ValidHeader();
}

// Empties both rings and goes back to the first frame, but keeps the buffer pointers, so after
// LoadStop a new PreLoad needs no second SetBuffer.
void ResetPlayback() {
    SimpleControl& p = ActivePlayer;
    for (ReadBuffer& rb : p.readBuffers) rb.valid = false;
    for (AudioBuffer& ab : p.audioBuffers) {
        ab.readPtr = ab.buffer;
        ab.samplesLeft = 0;
    }
    p.textureSet.frameNumber = -1;
    RewindReading();
    p.readError = 0;
    p.readBusy = 0;
    p.decodeIndex = 0;
    p.readIndex = 0;
    p.audioDecodeIndex = 0;
    p.audioMixIndex = 0;
}

}  // namespace

// The square law makes the middle of the scale quieter than a straight line would: volume 64 gives
// 8321, about a quarter of full gain. The unsigned products stay below 2^32, and the largest
// entry, 32768, needs u16 because it does not fit in s16.
const u16 VolumeTable[128] = {
#define THP_GAIN(i) static_cast<u16>(32768u * (i) * (i) / (127u * 127u))
#define THP_GAIN8(i)                                                                                        \
    THP_GAIN(i), THP_GAIN(i + 1), THP_GAIN(i + 2), THP_GAIN(i + 3), THP_GAIN(i + 4), THP_GAIN(i + 5), \
        THP_GAIN(i + 6), THP_GAIN(i + 7)
    THP_GAIN8(0u),  THP_GAIN8(8u),  THP_GAIN8(16u), THP_GAIN8(24u), THP_GAIN8(32u),  THP_GAIN8(40u),
    THP_GAIN8(48u), THP_GAIN8(56u), THP_GAIN8(64u), THP_GAIN8(72u), THP_GAIN8(80u),  THP_GAIN8(88u),
    THP_GAIN8(96u), THP_GAIN8(104u), THP_GAIN8(112u), THP_GAIN8(120u),
#undef THP_GAIN8
#undef THP_GAIN
};

bool THPSimpleInit(long audioSystem, void (*readCallback)(long)) {
    // A second Init would chain the mixer to itself.
    if (Initialized) return false;
    {
        cInterruptGuard guard;
        memset(&ActivePlayer, 0, sizeof ActivePlayer);
        ActivePlayer.textureSet.frameNumber = -1;
        s_readCallBack = readCallback;
    }
    // The decoder works in the locked cache, so it is enabled before THPInit, and each failure
    // below disables it again.
    LCEnable();
    if (!THPInit()) {
        LCDisable();
        return false;
    }
    BOOL level = OSDisableInterrupts();
    AudioSystem = audioSystem;
    SoundBufferIndex = 0;
    LastAudioBuffer = nullptr;
    CurAudioBuffer = nullptr;
    OldAIDCallback = AIRegisterDMACallback(THPAudioMixCallback);
    // Left installed by an earlier run that drove the output itself: chaining to it
    // would call the mixer from itself without end.
    if (OldAIDCallback == THPAudioMixCallback) OldAIDCallback = nullptr;
    // The mixing modes need an earlier callback to chain to. Without one the mixer is taken out
    // again and Init fails.
    if (!OldAIDCallback && AudioSystem != kTHPAudioOwnOutput) {
        AIRegisterDMACallback(nullptr);
        OSRestoreInterrupts(level);
        LCDisable();
        return false;
    }
    if (AudioSystem == kTHPAudioOwnOutput) {
        memset(SoundBuffer, 0, sizeof SoundBuffer);
        DCFlushRange(SoundBuffer, sizeof SoundBuffer);
        AIInitDMA(SoundBuffer[SoundBufferIndex], kSoundBufferBytes);
        AIStartDMA();
    }
    OSRestoreInterrupts(level);
    Initialized = TRUE;
    return true;
}

void THPSimpleQuit() {
    if (!Initialized) return;
    LCDisable();
    BOOL level = OSDisableInterrupts();
    // Without an earlier callback the mixer stays installed, which is the case Init checks for.
    if (OldAIDCallback) AIRegisterDMACallback(OldAIDCallback);
    OSRestoreInterrupts(level);
    Initialized = FALSE;
}

bool THPSimpleOpen(const char* path) {
    SimpleControl& p = ActivePlayer;
    if (!Initialized || p.open || !path) return false;
    {
        cInterruptGuard guard;
        memset(&p.compInfo, 0, sizeof p.compInfo);
        memset(&p.videoInfo, 0, sizeof p.videoInfo);
        memset(&p.audioInfo, 0, sizeof p.audioInfo);
        p.hasAudio = 0;
        p.bufferSet = false;
    }
    if (!DVDOpen(path, &p.file)) return false;
    p.fileLength = p.file.length;
    if (!ReadMovieInfo()) {
        DVDClose(&p.file);
        cInterruptGuard guard;
        p.hasAudio = 0;
        return false;
    }
    cInterruptGuard guard;
    p.readBufferSize = Round32(p.header.maxFrameSize);
    ResetPlayback();
    p.preloaded = 0;
    p.audioState = 0;
    p.loop = 0;
    p.curVolume = p.targetVolume = 127.0f;
    p.volumeStep = 0;
    p.rampSamples = 0;
    p.open = TRUE;
    return true;
}

bool THPSimpleClose() {
    SimpleControl& p = ActivePlayer;
    {
        // Refuses while frames are loaded, sound is on or a read is under way, so AudioStop and
        // LoadStop come first. Clearing open inside the guard makes the mixer leave this movie
        // alone before the file is closed.
        cInterruptGuard guard;
        if (!p.open || p.preloaded) return false;
        if (p.hasAudio) {
            if (p.audioState) return false;
        } else {
            p.audioState = 0;
        }
        if (p.readBusy) return false;
        p.open = FALSE;
    }
    DVDClose(&p.file);
    return true;
}

u32 THPSimpleCalcNeedMemory() {
    if (!ActivePlayer.open) return 0;
    return static_cast<u32>(NeedMemory());
}

// Carves the caller's block into the planes, the read buffers, the audio buffers if there is
// sound, and last the decoder's work area. The block must start on a 32-byte boundary and hold at
// least what CalcNeedMemory returns; each piece is rounded, so the next one is aligned as well.
bool THPSimpleSetBuffer(u8* buffer) {
    SimpleControl& p = ActivePlayer;
    cInterruptGuard guard;
    if (!p.open || p.preloaded || p.audioState || !buffer || reinterpret_cast<uintptr_t>(buffer) % 32 != 0)
        return false;
    u32 pixels = p.videoInfo.width * p.videoInfo.height;
    u8* at = buffer;
    p.textureSet.ytexture = at;
    // Drops cached lines of the planes, so that none is written back later over decoded pictures.
    DCInvalidateRange(at, pixels);
    at += Round32(pixels);
    p.textureSet.utexture = at;
    DCInvalidateRange(at, pixels / 4);
    at += Round32(pixels / 4);
    p.textureSet.vtexture = at;
    DCInvalidateRange(at, pixels / 4);
    at += Round32(pixels / 4);
    for (ReadBuffer& rb : p.readBuffers) {
        rb.data = at;
        rb.valid = false;
        at += p.readBufferSize;
    }
    if (p.hasAudio) {
        u32 bytes = Round32(u64(p.header.maxAudioSamples) * 4);
        for (AudioBuffer& ab : p.audioBuffers) {
            ab.buffer = ab.readPtr = reinterpret_cast<s16*>(at);
            ab.samplesLeft = 0;
            at += bytes;
        }
    }
    p.decoderWork = at;
    p.bufferSet = true;
    return true;
}

bool THPSimplePreLoad(long loop) {
    SimpleControl& p = ActivePlayer;
    if (!p.open || p.preloaded || !p.bufferSet) return false;
    // A looping movie always fills all ten slots, repeating if it is short: three frames load as
    // 0, 1, 2, 0, 1 and so on. Without looping only those three are read.
    u32 n = kReadBuffers;
    if (!loop && p.header.frameCount < n) n = p.header.frameCount;
    for (u32 i = 0; i < n; ++i) {
        ReadBuffer& rb = p.readBuffers[p.readIndex];
        if (!FrameSizeAcceptable(p.readSize) ||
            !ReadSync(rb.data, static_cast<u32>(p.readSize), static_cast<u32>(p.readOffset)) ||
            !FrameContentsFit(rb.data, static_cast<u32>(p.readSize)))
            return false;
        cInterruptGuard guard;
        p.readOffset += p.readSize;
        p.readSize = static_cast<s32>(cGetU32BE(rb.data));
        rb.valid = true;
        rb.frameNumber = p.framesRead;
        ++p.framesRead;
        p.readIndex = (p.readIndex + 1) % kReadBuffers;
        if (loop && p.framesRead > static_cast<s32>(p.header.frameCount) - 1) RewindReading();
    }
    cInterruptGuard guard;
    p.loop = loop ? 1 : 0;
    // Set last: from here on Decode accepts calls and background reads may start.
    p.preloaded = 1;
    return true;
}

void THPSimpleAudioStart() {
    cInterruptGuard guard;
    ActivePlayer.audioState = 1;
}

void THPSimpleAudioStop() {
    cInterruptGuard guard;
    ActivePlayer.audioState = 0;
}

bool THPSimpleLoadStop() {
    SimpleControl& p = ActivePlayer;
    bool busy;
    {
        cInterruptGuard guard;
        if (!p.open || p.audioState) return false;
        // No callback chains a further read from here on.
        p.preloaded = 0;
        busy = p.readBusy != 0;
    }
    // A read whose callback has just returned holds the file until the drive marks
    // it done; a preload straight after would find the file taken. Outside the
    // guard: the cancel may wait for a callback that disables interrupts.
    const s32 status = DVDGetCommandBlockStatus(&p.file.cb);
    if (busy || status == DVD_STATE_BUSY || status == DVD_STATE_WAITING) DVDCancel(&p.file.cb);
    cInterruptGuard guard;
    ResetPlayback();
    // A ramp cut short ends at its target, so the next playback starts at the volume that was
    // asked for.
    p.curVolume = p.targetVolume;
    p.rampSamples = 0;
    return true;
}

// Decodes the oldest frame in the ring. Each failure returns before the slot is released, so the
// next call meets the same frame again.
long THPSimpleDecode(long audioTrack) {
    SimpleControl& p = ActivePlayer;
    if (!p.open || !p.preloaded) return kTHPDecodeStalled;

    // Wait for the frame; the read callback runs on every pass so that a disc
    // error is handled while waiting.
    for (;;) {
        bool valid, stalled;
        {
            cInterruptGuard guard;
            valid = p.readBuffers[p.decodeIndex].valid;
            if (!valid && !p.readBusy && !p.readError) ReadFrameAsync(false);
            bool allRead = !p.loop && p.framesRead > static_cast<s32>(p.header.frameCount) - 1;
            // Judged after the attempt to start a read, so a read just begun counts as busy and
            // one just refused counts as an error. A valid frame is never a stall, even after a
            // read error.
            stalled = !valid && !p.readBusy && (p.readError || allRead);
        }
        if (valid) break;
        CallReadCallback(DVDGetCommandBlockStatus(&p.file.cb));
        if (stalled) return kTHPDecodeStalled;
        OSYieldThread();
    }

    u8* frame = p.readBuffers[p.decodeIndex].data;
    u8* data = frame + THP_FRAME_HEADER_SIZE + 4 * ComponentCount();
    if (p.hasAudio) {
        if (audioTrack < 0 || audioTrack >= static_cast<long>(p.audioInfo.tracks)) return kTHPDecodeBadTrack;
        for (;;) {
            bool empty, playing;
            {
                cInterruptGuard guard;
                empty = p.audioBuffers[p.audioDecodeIndex].samplesLeft == 0;
                playing = p.audioState != 0;
            }
            if (empty) break;
            CallReadCallback(DVDGetCommandBlockStatus(&p.file.cb));
            // Stopped audio never drains a buffer.
            if (!playing) return kTHPDecodeStalled;
            OSYieldThread();
        }
    }
    for (u32 i = 0; i < ComponentCount(); ++i) {
        u32 size = cGetU32BE(frame + THP_FRAME_HEADER_SIZE + 4 * i);
        switch (p.compInfo.types[i]) {
        case THP_VIDEO_COMP:
            if (!VideoDecode(data, size)) return kTHPDecodeVideoFailed;
            data += size;
            break;
        case THP_AUDIO_COMP: {
            AudioBuffer& ab = p.audioBuffers[p.audioDecodeIndex];
            // Tracks lie one after another with equal size: with three tracks of 800 bytes, track
            // 2 starts 1600 bytes in, and data then moves on by 2400. Decoding needs no guard,
            // because samplesLeft is still 0 and the mixer stops at such a buffer.
            u32 samples = THPAudioDecode(ab.buffer, p.header.maxAudioSamples, data + audioTrack * size, size);
            // A damaged block loses this frame's sound, not the movie.
            if (samples != 0) {
                cInterruptGuard guard;
                // The pointer and the count change together under the guard, so the callback
                // cannot see one without the other.
                ab.readPtr = ab.buffer;
                ab.samplesLeft = samples;
                p.audioDecodeIndex = (p.audioDecodeIndex + 1) % kAudioBuffers;
            }
            data += size * p.audioInfo.tracks;
            break;
        }
        default:
            data += size;
            break;
        }
    }

    cInterruptGuard guard;
    // Released only now, because a read may overwrite the frame data as soon as valid is false.
    p.readBuffers[p.decodeIndex].valid = false;
    p.decodeIndex = (p.decodeIndex + 1) % kReadBuffers;
    if (!p.readBuffers[p.readIndex].valid && !p.readBusy) ReadFrameAsync(false);
    return kTHPDecodeOk;
}

// Points at the player's own set, whose contents the next Decode replaces. Its frameNumber is -1
// until a frame has been decoded.
THPTextureSet* THPSimpleGetTextureSet() { return &ActivePlayer.textureSet; }

bool THPSimpleGetVideoInfo(THPVideoInfo* info) {
    if (!ActivePlayer.open || !info) return false;
    *info = ActivePlayer.videoInfo;
    return true;
}

bool THPSimpleGetAudioInfo(THPAudioInfo* info) {
    if (!ActivePlayer.open || !info) return false;
    *info = ActivePlayer.audioInfo;
    return true;
}

long THPSimpleGetTotalFrame() { return ActivePlayer.open ? static_cast<long>(ActivePlayer.header.frameCount) : 0; }

bool THPSimpleSetVolume(long volume, long milliseconds) {
    SimpleControl& p = ActivePlayer;
    cInterruptGuard guard;
    if (!p.open || !p.hasAudio) return false;
    volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    // The one-minute cap keeps the sample count small: 60000 ms at 48 samples each is 2880000.
    milliseconds = milliseconds < 0 ? 0 : milliseconds > 60000 ? 60000 : milliseconds;
    p.targetVolume = static_cast<f32>(volume);
    if (milliseconds) {
        s32 perMs = AIGetDSPSampleRate() == AI_SAMPLERATE_48KHZ ? 48 : 32;
        p.rampSamples = static_cast<s32>(milliseconds) * perMs;
        // Starts from the current volume, so a new ramp may take over in the middle of another.
        // From 127 to 0 over 1000 ms at 32 kHz, the step is -127 / 32000, about -0.004 per sample.
        p.volumeStep = (p.targetVolume - p.curVolume) / static_cast<f32>(p.rampSamples);
    } else {
        p.curVolume = p.targetVolume;
        p.rampSamples = 0;
    }
    return true;
}

THPSimpleVolumeState THPSimpleGetVolumeState() {
    cInterruptGuard guard;
    const SimpleControl& p = ActivePlayer;
    return {p.curVolume, p.targetVolume, p.volumeStep, p.rampSamples};
}

namespace {
// The block the engine's mixer just programmed; only one holding a whole period
// can be mixed over.
s16* EngineBlock() {
    if (AIGetDMALength() < kSoundBufferBytes) return nullptr;
    return static_cast<s16*>(AIGetDMAStartAddr());
}
}  // namespace

// Runs once per DMA period. The block it programs is taken up at the next period, so mixing and
// flushing must be finished before then.
void THPAudioMixCallback() {
    if (AudioSystem == kTHPAudioOwnOutput) {
        SoundBufferIndex ^= 1;
        AIInitDMA(SoundBuffer[SoundBufferIndex], kSoundBufferBytes);
        OSEnableInterrupts();
        MixAudio(SoundBuffer[SoundBufferIndex], nullptr, kSoundBufferSamples);
        // The DMA reads main memory, so the samples must leave the cache first.
        DCFlushRange(SoundBuffer[SoundBufferIndex], kSoundBufferBytes);
        return;
    }
    if (AudioSystem == kTHPAudioMixEngine) {
        // The engine's block is mixed one period late: the one noted in the previous call is used
        // now, and the one just programmed waits for the next call. If none was noted, the older
        // block stays in use.
        if (CurAudioBuffer) LastAudioBuffer = CurAudioBuffer;
        if (OldAIDCallback) OldAIDCallback();
        CurAudioBuffer = EngineBlock();
    } else {
        if (OldAIDCallback) OldAIDCallback();
        // Other modes mix over the block programmed in this same call, and a null result leaves
        // the movie's sound alone.
        LastAudioBuffer = EngineBlock();
    }
    SoundBufferIndex ^= 1;
    AIInitDMA(SoundBuffer[SoundBufferIndex], kSoundBufferBytes);
    OSEnableInterrupts();
    // Discards cached copies, so the engine's samples are read from main memory.
    if (LastAudioBuffer) DCInvalidateRange(LastAudioBuffer, kSoundBufferBytes);
    MixAudio(SoundBuffer[SoundBufferIndex], LastAudioBuffer, kSoundBufferSamples);
    DCFlushRange(SoundBuffer[SoundBufferIndex], kSoundBufferBytes);
}
