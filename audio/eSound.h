// The run-time sound of an owner: plays one sound effect at a time through a tree
// of track instances, with the emitter frame, parameters, pause state, group count,
// notifications and the statics that tie all sounds together (the played and
// active rings, controller speakers, the table of two-dimensional sounds).
#pragma once
#include "audio/eSoundEffect.h"
#include "audio/eSoundTrackInstance.h"
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "math/mVec.h"

class cInStream;
class cMemPool;
class cOutStream;
class eSoundControls;
class eSoundGroup;
class eSoundTrackData;

// Names a slot of the 2-D table and the play it was started for: seed << 8 | slot.
// A handle of an earlier play in the same slot reads null.
// Metres per second; the Doppler shift of positioned sounds divides by it.
constexpr float kSpeedOfSound = 343.0f;

class eSound2DHandle {
public:
    eSound2DHandle() = default;
    eSound2DHandle& operator=(const eSound2DHandle&) = default;

    static eSound2DHandle Create(int slot);
    class eSound* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const eSound2DHandle& other) const { return nValue == other.nValue; }

    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    unsigned short nValue = 0;
};

class eSound : public cBase {
    cDECLARE_TYPE(eSound)

    enum eFlags : unsigned short {
        kFirstUpdate = 0x1,
        kTwoD = 0x2,
        kOccluded = 0x4,
        kStartNotified = 0x8,
        kPausedByOwner = 0x10,
    };
    enum eEventType { kEventStarted = 0, kEventStopped = 1 };
    static constexpr int kMaxParams = 10;
    static constexpr int kNumSpeakers = 4;
    static constexpr int kNumOcclusionBins = 5;

    struct ePlayInfo {
        ePlayInfo(cHandleT<eSoundEffect> effect, cTimeValue start) : hEffect(effect), tStart(start) {}

        cHandleT<eSoundEffect> hEffect;
        cTimeValue tStart;
        int nTrackMask = -1;
        int nController = -1;
        void* pNotifyData = nullptr;
        int nNotifyData = 0;
        cHandle hNotify;
    };

    typedef void (*tNotify1)(eEventType, eSound*, const eSoundTrackData*, void* pNotifyData, int nNotifyData,
                             int nOwnerIndex);
    typedef void (*tNotify2)(eEventType, eSound*, const eSoundTrackData*, cHandle hNotify, int nOwnerIndex);

    explicit eSound(cBase* owner);
    // Stops at once.
    ~eSound() override;

    static bool Initialize();
    static void Uninitialize();

    // A block of version 1 without fields.
    bool Read(cFile& file, cMemPool* pool) override;
    // The fields of a sound, which is left stopped whatever the other does.
    void AssignCopy(const cBase* source) override;

    void Play(const ePlayInfo& info);
    void Stop(bool immediate);
    void Pause();
    void Resume();
    bool IsPlaying() const { return root.nState != eSoundTrackInstance::kStopped; }
    bool IsPausedByUser() const { return nPauseCount > 0; }
    bool IsPausedByGroup() const;
    bool IsPausedByOwner() const { return (nFlags & kPausedByOwner) != 0; }
    bool IsInActiveList() const { return pActiveNext != nullptr; }
    bool IsInPlayedList() const { return pPlayedNext != nullptr; }
    const eSoundEffect* GetSoundEffect() const { return root.hEffect.Get(); }
    unsigned int GetSoundFlags() const { return nFlags; }
    void SetSoundFlagsOnOff(unsigned int on, unsigned int off);
    void SetControllerChannel(int controller);
    int GetControllerChannel() const;
    void SetParam(int i, float value, float seconds);
    void Update(cTimeValue dt);
    float GetDopplerSpeed() const { return fDopplerSpeed; }
    float GetDopplerRadiusMult() const { return fDopplerRadiusMult; }

    void Notify1(eEventType type, const eSoundTrackData* track);
    void Notify2(eEventType type, const eSoundTrackData* track);

    // With true the save form, with false the replication form.
    void Write(cOutStream& out, bool save) const;
    void Read(cInStream& in, bool save);

    static void StopAllSounds();
    // The played sounds whose effect lies in the pool's memory.
    static void StopAllSounds(const cMemPool* pool);

    // The cull pass over the active ring, with at least one listener.
    static void CullAll(int nListeners, const mOCS* frames, const mVec3* velocities);
    // One sound of the pass: stop, group limit, Doppler, nearest listener, culling;
    // an audible sound is appended after `list` (the last sound so far, null for none)
    // and becomes the new last.
    void CullByDistance(int nListeners, const mOCS* frames, const mVec3* velocities, eSound*& list);
    // The index of the listener nearest the point; the first wins ties.
    static int GetNearestListener(const mVec3& point, int nListeners, const mOCS* frames);
    // The radial speed away from the listeners, weighted towards the near ones, and
    // the radius multiplier it gives.
    void CalcDopplerSpeed(int nListeners, const mOCS* frames, const mVec3* velocities);
    // Counted: two mutes need two unmutes; an unmatched unmute does nothing.
    static void MuteAll3D(bool mute);
    static bool Is3DMuted() { return s_nMuteAll3D > 0; }
    // Run by the root's hardware update with the nearest listener's frame: a ray from
    // the emitter to the listener, spread over the five-frame cycle.
    void OcclusionTest(const mOCS& listener, eSoundControls& controls);
    // The least used bin of the cycle, now used once more; -1 when all are full.
    static int GetOcclusionTestBin();

    // The table of two-dimensional sounds.
    static eSound2DHandle Play2D(const ePlayInfo& info);
    static void Update2D(cTimeValue dt);
    static void Stop2D(const eSoundEffect* effect);
    static void Pause2D(const eSoundEffect* effect);
    static void Resume2D(const eSoundEffect* effect);
    static void SetParam2D(const eSoundEffect* effect, int i, float value, float seconds);
    static bool IsPlaying2D(const eSoundEffect* effect);
    static void WriteAll2D(cOutStream& out);
    static void ReadAll2D(cInStream& in);

    // The gain at distance d: 1 inside the inner radius, else the curve at
    // t = (d - inner) / (outer - inner), t not clamped (callers stay within outer).
    static float CalcAttenuation(float d, float inner, float outer, eSoundEffect::eAttenuationCurve curve);

    // Ring walks for the facade and tests.
    static eSound* GetFirstPlayed() { return s_pFirstPlayedSound; }
    eSound* GetNextPlayed() const { return pPlayedNext == s_pFirstPlayedSound ? nullptr : pPlayedNext; }
    static eSound* GetFirstActive() { return s_pFirstActiveSound; }
    eSound* GetNextActive() const { return pActiveNext == s_pFirstActiveSound ? nullptr : pActiveNext; }

    unsigned short nFlags = 0;
    short nJoint = -1;
    mOCS ocsLocalToWorld = mOCS::Identity();
    mVec3 vVelocity{0.0f, 0.0f, 0.0f};
    float fParam[kMaxParams] = {};
    float fParamRate[kMaxParams] = {};
    float fParamTarget[kMaxParams] = {};
    float fDopplerSpeed = 0.0f;
    float fDopplerRadiusMult = 1.0f;
    float fAudibility = 0.0f;
    eSoundTrackEffectInstance root;
    cHandle hRoom;  // the emitter's room
    cHandleT<eSoundGroup> hGroup;
    void* pNotifyData = nullptr;
    int nNotifyData = 0;
    cHandle hNotify;
    short nPauseCount = 0;
    short nOcclusionBin = -1;
    signed char nOwnerIndex = -1;
    signed char nListener = -1;
    unsigned char nPlayCount = 0;
    eSound2DHandle h2D;

    static eSound* s_pFirstPlayedSound;
    static eSound* s_pFirstActiveSound;
    static eSound* s_pControllerSound[kNumSpeakers];
    static tNotify1 s_pNotify1;
    static tNotify2 s_pNotify2;
    static int s_nMuteAll3D;
    static unsigned int s_nOcclusionBitmask;
    static int s_nOcclusionTestBin;
    static int s_nOcclusionTestsThisFrame;
    static int s_nOcclusionBinUsage[kNumOcclusionBins];
    // Stamp of the current cull pass; a sound carrying it has been culled this frame.
    static unsigned int s_nCullPass;
    static eSound* s_sounds2D;
    static int s_nSounds2D;
    // The 2-D sound count without a configuration.
    static constexpr int kDefaultSounds2D = 16;
    static unsigned char s_n2DHandleSeed;

private:
    // Joins or leaves the active ring as the playing and pause state say.
    void UpdateActiveList();
    void JoinPlayed();
    void LeavePlayed();
    void HoldGroup();
    void ReleaseGroup();
    // The parameters this sound keeps of the effect's.
    int NumParams() const;
    // The first sound from this one on around the active ring that the cull pass
    // `pass` has not reached yet; null when every sound carries it.
    eSound* NextToCull(unsigned int pass);

    eSound* pPlayedPrev = nullptr;
    eSound* pPlayedNext = nullptr;
    eSound* pActivePrev = nullptr;
    eSound* pActiveNext = nullptr;
    eSound* pCullNext = nullptr;
    unsigned int nCullPass = 0;
};
