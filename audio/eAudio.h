// The audio facade: global pause, resume and stop, the per-frame update, the master
// volume, the sound channels and their platform operations, and the console half
// that brings the audio hardware up, plays voices and feeds the controller speakers.
#pragma once
#include "audio/eListener.h"
#include "audio/eSoundControls.h"
#include "core/cBuild.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cTimeValue.h"

struct mOCS;
struct mVec3;
struct AXVPB;
struct OSAlarm;
struct OSContext;
struct WENCInfo;
class eSoundData;
class eSoundDSP;
class eAudioDSPBus;
class eAudioPlatformChannel;
class eAudioPlatformStreamer;
class eSoundGroup;
class eRoom;
class eWorld;
class cInStream;
class cOutStream;

// One sound channel of the facade: the sound data last begun on it and the platform
// channel playing it (null while free).
struct eAudioChannel {
    cHandleT<eSoundData> hData;
    eAudioPlatformChannel* pPlatform = nullptr;

    bool IsPlaying() const { return pPlatform != nullptr; }
};

class eAudio {
public:
    enum eOutputMode { kOutputMono = 1, kOutputStereo = 2 };

    // Master volume; the movie player scales its volume by it.
    static float s_fMasterVolume;
    // Nesting count of PauseAllSounds.
    static int s_nAllPausedCount;
    // The world of room look-ups and occlusion tests; null outside a map.
    static eWorld* s_pWorld;

    // The run-time sounds' memory ("SoundInstances"): the 2-D table, the track
    // instances and the channel array.
    static cDynamicMemPool s_instancePool;
    static eAudioChannel* s_channels;
    static int s_nChannels;

    static constexpr int kNumListeners = 4;
    static constexpr int kNumAudioRooms = 8;
    static eListener s_listeners[kNumListeners];
    static eAudioRoomInstance s_audioRooms[kNumAudioRooms];
    // Null outside the arrays.
    static eListener* GetListener(int i);
    static eAudioRoomInstance* GetRoomInstance(int i);
    // The first instance standing for the room; null when none does.
    static eAudioRoomInstance* QueryRoomInstance(eRoom* room);
    // That, else the first free instance, now standing for the room; null when all
    // eight are taken.
    static eAudioRoomInstance* RequestRoomInstance(eRoom* room);

    // Gives the pool its memory, makes the channels and the run-time sounds' table.
    // On failure no channel exists, so that no sound begins.
    static bool Initialize(cTimeValue);
    static void Uninitialize();
    static void OnMemPoolReset(const cMemPool*, unsigned int) {}
    static int GetNumPlatformChannels() { return 32; }
    // The key under which each pool that loads sound data keeps its audio sub-pool.
    static cGUID GetAudioPoolId() { return cGUID(0x912D2B72u, 0xB1E8A1FAu); }

    // The channels the track instances play through. An index is what BeginSound
    // answered; -1 means the sound did not start.
    static int BeginSound(cHandleT<eSoundData> hData, cTimeValue tStart, const eSoundControls& controls,
                          int nSpeaker);
    static void UpdateSound(int nChannel, const eSoundControls& controls);
    static void StopSound(int nChannel);
    static bool IsSoundPlaying(int nChannel);
    static bool HasSoundStarted(int nChannel);
    static int FindAvailableChannel();

    // Two pauses need two resumes before sound runs again.
    static void PauseAllSounds();
    static void ResumeAllSounds();
    static bool IsPaused() { return s_nAllPausedCount > 0; }
    static void Mute();
    static void ResetGroups(bool faders);
    static void ResetGroupsAudibleCount();

    // Stops every sound; with wait also waits for every running stream reader.
    static void StopAllSounds(bool wait);
    // The sounds playing effects that lie in the pool.
    static void StopAllSounds(const cMemPool* pool);
    // Number of StopAllSounds(bool) calls since start-up.
    static int GetStopCount() { return s_nStopCount; }

    // Scripts' group operations; an unresolved group does nothing (and has 0 sounds).
    static void PauseGroup(cHandleT<eSoundGroup> group, cTimeValue tFade);
    static void ResumeGroup(cHandleT<eSoundGroup> group, cTimeValue tFade);
    static void SetGroupVolume(cHandleT<eSoundGroup> group, float fVolume, cTimeValue tFade);
    static void SetGroupReverbLevel(cHandleT<eSoundGroup> group, float fLevel);
    static int GetGroupPlayingSounds(cHandleT<eSoundGroup> group);

    // One audio update with the listeners of this frame (none from full-screen loops).
    static void Update(cTimeValue step, int listeners, const mOCS* frames, const mVec3* velocities);

    // The audio part of a saved game: 2-D sounds, group instances, busses,
    // listeners and rooms.
    static void Write(cOutStream& out);
    static void Read(cInStream& in);

    // The console half of the channels. PlayChannel starts the channel's sound data at
    // tStart on the television (speaker -1) or a controller's speaker (0 to 3) and
    // answers the platform channel, or null when the sound cannot start.
    static eAudioPlatformChannel* PlayChannel(const eAudioChannel* channel, cTimeValue tStart,
                                              const eSoundControls& controls, int nSpeaker);
    static void UpdateChannel(const eAudioChannel* channel, const eSoundControls& controls);
    static void StopChannel(const eAudioChannel* channel);
    static bool IsChannelPlaying(const eAudioChannel* channel);
    static bool HasChannelStarted(const eAudioChannel* channel);
    // Mode 2 is stereo, any other mono.
    static void SetOutputMode(eOutputMode mode);
    // Once a frame: requests, starts, refills and ends of the streams.
    static void PlatformUpdate(cTimeValue step);
    // Waits for every stream reader that is running.
    static void PlatformWaitForStop();

    // The DSP busses: every voice names bus 0 or 1; rooms take the environment
    // busses 2 to 9; scripts address all ten by index.
    static constexpr int kNumDSPBusses = 10;
    static constexpr int kFirstEnvironmentBus = 2;
    static constexpr int kMaxBusDSPs = 8;
    static eAudioDSPBus s_dspBusses[kNumDSPBusses];
    // Null outside 0..9.
    static eAudioDSPBus* GetDSPBus(int i);
    // The first environment bus not in use, now in use; -1 when all eight are.
    static int RequestEnvironmentBus();
    // The objects of the handles that resolve (the first kMaxBusDSPs) go to the
    // platform.
    static void AttachDSPs(int nBus, int nCount, const cHandleT<eSoundDSP>* pDSPs);
    static void UpdateDSPLevel(int nBus, int nCount, const cHandleT<eSoundDSP>* pDSPs, float fLevel);
    // The platform's bus functions. This console's mixer runs no bus effects, so
    // they do no work.
    static void ResetDSPs(int nBus, int nCount);
    static void AttachDSPList(int nBus, int nCount, eSoundDSP** ppDSPs);
    static void UpdateDSPLevelList(int nBus, int nCount, eSoundDSP** ppDSPs, float fLevel);

    // Development builds only: what the platform's bus functions were asked, in
    // order, so that the bus protocol can be seen although the functions do nothing.
    // The first kMaxDSPCalls calls since the last clear are kept; all are counted.
    struct eDSPCall {
        enum eKind { kReset, kAttach, kLevel };
        eKind kind;
        int nBus;
        int nCount;
        eSoundDSP* pDSPs[kMaxBusDSPs];  // the first nCount of the list given
        float fLevel;
    };
    static constexpr int kMaxDSPCalls = 64;
    static eDSPCall s_dspCalls[kMaxDSPCalls];
    static int s_nDSPCalls;
    static void ClearDSPCalls() { s_nDSPCalls = 0; }

private:
    static int s_nStopCount;
};

// A pair of hardware voices through which one sound plays.
class eAudioPlatformChannel {
public:
    enum eFlags : short { kInUse = 0x1, kStarted = 0x2, kFinished = 0x4 };

    eAudioPlatformChannel() : applied(true) { applied.Invalidate(); }

    bool IsInUse() const { return (nFlags & kInUse) != 0; }
    bool HasPlaybackStarted() const { return (nFlags & kStarted) != 0; }
    bool HasFinished() const { return (nFlags & kFinished) != 0; }

    AXVPB* pVoices[2] = {nullptr, nullptr};
    short nFlags = 0;
    short nStreamer = -1;  // the stream reader bound to this channel
    short nVoices = 1;     // voices the current sound uses
    short nSpeaker = -1;   // controller whose speaker plays it; -1 the television
    eSoundControls applied;  // what the voices were last given
};

class eAudioPlatform {
public:
    static constexpr int kNumChannels = 32;
    static constexpr int kNumSpeakers = 4;
    static constexpr unsigned int kZeroBufferBytes = 256;
    // All sample data plays at 22,050 Hz through a 32 kHz mixer.
    static constexpr float kSampleRateRatio = 22050.0f / 32000.0f;
    // 40 speaker samples (6 kHz) every 6,666,667 ns.
    static constexpr int kSpeakerSamples = 40;
    static constexpr int kSpeakerBytes = 20;

    // Brings up the audio libraries, the channels, the zero buffer, the frame
    // callback, the speaker feed and the stream readers; false only when the readers
    // cannot be made.
    static bool Initialize();
    // Stops all sounds, ends the stream readers, frees the zero buffer and the
    // channel array. The voices, the speaker alarm and the frame callback stay.
    static void Uninitialize();
    static bool IsInitialized() { return s_bInitialized; }

    // The first free channel that is not bound to a stream reader.
    static eAudioPlatformChannel* FindAvailableChannel();
    // The first stream reader whose channel is free.
    static eAudioPlatformStreamer* FindAvailableStreamer();
    // Byte offset of a time in ADPCM data of interleaved channels: whole frames of 14
    // samples at 22,050 Hz, rounded up to 32 bytes.
    static unsigned int CalcByteOffset(cTimeValue t, int nChannels);
    // Programs a voice (addresses in 4-bit units) without starting it.
    static void InitializeVoice(AXVPB* voice, const struct AXPBADPCM* adpcm, unsigned int nCurrent, unsigned int nEnd,
                                unsigned int nLoop, bool bLoop, bool bStream, float fRatio, int nSpeaker,
                                float fVolume);
    // Applies the controls that changed to the channel's voices.
    static void UpdateVoice(eAudioPlatformChannel* channel, const eSoundControls& controls);
    // The speaker feed's alarm handler.
    static void UpdateRemoteSpeaker(OSAlarm* alarm, OSContext* context);
    // The zero buffer's sample address (4-bit units).
    static unsigned int ZeroBufferAddress();

    static eAudioPlatformChannel s_platformChannel[kNumChannels];
    static void* s_pZeroBuffer;
    static OSAlarm s_remoteSpeakerUpdateAlarm;
    static WENCInfo s_encoderStates[kNumSpeakers];
    // Memory of the stream readers ("Audio Stream Pool").
    static cStaticMemPool s_streamPool;
    static eAudioPlatformStreamer* s_streamers;
    static int s_nStreamers;

private:
    static bool CreateStreamers();
    static void DestroyStreamers();

    static bool s_bInitialized;
};

// The audio frame callback: applies the mixer settings, nothing else.
void eAudioAXCallback();
