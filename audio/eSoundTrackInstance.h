// The tree of track instances a playing sound runs its effect through: effect
// instances select and create their children, data instances own at most one
// hardware voice. Each has its own start delay, clock, state and audibility.
#pragma once
#include "audio/eSoundEffect.h"
#include "audio/eSoundTrack.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class eDataGraphObject;
class eSound;
class eSoundControls;
class eSoundGraph;
class eSoundGraphConfig;
class eSoundTrack;
class eSoundTrackEffectInstance;
struct mOCS;

class eSoundTrackInstance {
public:
    enum eFlags : unsigned int { kAudible = 0x1, kCullRadiusDirty = 0x2 };
    enum eState { kStopped = 0, kStarting = 1, kPlaying = 2, kStopping = 3 };
    enum eTrackType { kEffectInstance = 0, kDataInstance = 1 };

    // Joins the end of the parent's children and dirties the cull radii above.
    eSoundTrackInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index, const eSoundTrack* track);
    virtual ~eSoundTrackInstance();
    eSoundTrackInstance(const eSoundTrackInstance&) = delete;
    eSoundTrackInstance& operator=(const eSoundTrackInstance&) = delete;

    // Instances other than the root live in the audio instance pool.
    // Null when the pool is full.
    static void* operator new(unsigned long size) noexcept;
    static void operator delete(void* p);

    virtual int GetTrackType() const = 0;
    virtual void Update(cTimeValue dt, float pitch) = 0;
    virtual void Play(cTimeValue start) = 0;
    virtual void Stop(bool immediate) = 0;
    virtual void StopHardwareSound() = 0;
    virtual void CullByDistance(const mOCS& listener, float* audibility) = 0;
    virtual void UpdateHardwareSound(int nListeners, const mOCS* frames, const eSoundControls* parent) = 0;
    virtual void Write(cOutStream& out) const;
    virtual void Read(cInStream& in);
    virtual float GetCullRadius() const = 0;

    // The parent effect's track at this index; null without one.
    const eSoundTrack* GetTrack() const;
    int GetTrackIndex() const { return nTrackIndex; }
    bool IsAudible() const { return GetFlag(kAudible); }
    void SetAudible(bool audible);
    bool GetFlag(int mask) const { return (nFlags & static_cast<unsigned int>(mask)) != 0; }
    void DirtyCullRadius();
    eSoundTrackInstance* GetNextSibling() const { return pNext; }

    // Graph evaluation over the parent effect's graph configurations.
    bool GraphHelper_IsValid(int index, const eSoundEffect* effect, const eSoundGraphConfig*& config,
                             const eSoundGraph*& graph, const eDataGraphObject*& curve) const;
    float GraphHelper_DetermineX(const eSoundGraph* graph, int index) const;
    void ComputeControls(eSoundControls* controls);
    float ComputePitch(float pitch) const;

    unsigned int nFlags = 0;
    eSound* pSound;
    eSoundTrackEffectInstance* pParent;
    int nState = kStopped;
    cTimeValue tDelay;
    cTimeValue tElapsed;
    float fPlayTime = 0.0f;
    cTimeValue tStartOffset;
    cTimeValue tStopTime;
    int nTrackIndex;
    bool bReleaseDone = false;
    mutable float fCullRadius = 0.0f;

protected:
    // The parent's effect when both exist.
    const eSoundEffect* GetParentEffect() const;
    // The time common to both kinds: elapsed and pitch-scaled play time.
    float AdvanceClock(cTimeValue dt, float pitch);

private:
    friend class eSoundTrackEffectInstance;
    eSoundTrackInstance* pPrev = nullptr;
    eSoundTrackInstance* pNext = nullptr;
};

class eSoundTrackEffectInstance : public eSoundTrackInstance {
public:
    static constexpr int kNumRandom = 12;

    eSoundTrackEffectInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index, const eSoundTrack* track);
    ~eSoundTrackEffectInstance() override;

    int GetTrackType() const override { return kEffectInstance; }
    void Update(cTimeValue dt, float pitch) override;
    void Play(cTimeValue start) override;
    void Stop(bool immediate) override;
    void StopHardwareSound() override;
    void CullByDistance(const mOCS& listener, float* audibility) override;
    void UpdateHardwareSound(int nListeners, const mOCS* frames, const eSoundControls* parent) override;
    void Write(cOutStream& out) const override;
    void Read(cInStream& in) override;
    float GetCullRadius() const override;

    const eSoundEffect* GetSoundEffect() const { return hEffect.Get(); }
    // Null for a track that would nest an effect already running above this one.
    eSoundTrackInstance* CreateTrack(int index, const eSoundTrack* track, const eSoundEffect* current);
    unsigned int SelectTracksToPlay(const eSoundEffect* effect, int previous);
    int PickRandomTrackIndex(const eSoundEffect* effect);
    bool PlaySelectedTracks(const eSoundEffect* effect, unsigned int mask);
    void UpdateStarting(float pitch);
    void UpdatePlaying(cTimeValue dt, float pitch);
    void UpdateStopping(cTimeValue dt, float pitch);
    void UpdateRandom(const eSoundEffect* effect);
    void UpdateChildren(cTimeValue dt, float pitch);
    void FreeChildInstances();
    bool AllChildrenStopped() const;
    bool CheckAudible(const mOCS& listener, float* audibility) const;
    eSoundTrackInstance* GetFirstChild() const { return pFirstChild; }
    // Whether the effect runs here or in an ancestor.
    bool IsRunning(const eSoundEffect* effect) const;

    cHandleT<eSoundEffect> hEffect;
    float fRandom[kNumRandom] = {};
    unsigned int nTrackMask = 0xFFFFFFFFu;

private:
    friend class eSoundTrackInstance;
    eSoundTrackInstance* pFirstChild = nullptr;
};

class eSoundTrackDataInstance : public eSoundTrackInstance {
public:
    eSoundTrackDataInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index, const eSoundTrack* track);
    ~eSoundTrackDataInstance() override;

    int GetTrackType() const override { return kDataInstance; }
    void Update(cTimeValue dt, float pitch) override;
    void Play(cTimeValue start) override;
    void Stop(bool immediate) override;
    void StopHardwareSound() override;
    void CullByDistance(const mOCS& listener, float* audibility) override;
    void UpdateHardwareSound(int nListeners, const mOCS* frames, const eSoundControls* parent) override;
    float GetCullRadius() const override;

    void UpdateStarting();
    void UpdatePlaying();
    void UpdateStopping();
    bool CheckAudible(const mOCS& listener, float* audibility) const;
    void UpdateHardwareSound(const eSoundControls& controls);
    cTimeValue GetReleaseTime() const;

    // The 3-D mapping of this track's channels onto the speakers: each channel placed
    // by its offsets, panned and attenuated for every listener, the loudest kept per
    // speaker; then the nearest listener's room routing and the Doppler ratio.
    void CalcMapping(int nListeners, const mOCS* frames, eSoundControls* controls) const;
    // The track's values where its flags say so, else the effect's.
    float GetInnerRadius() const;
    float GetOuterRadius() const;
    float GetOffsetPan(int channel) const;
    float GetOffsetDist(int channel) const;
    // The mean of the offsets (0 for none) when their count is not the data's channel
    // count, else the channel's own.
    float GetCombinedOffset(int channel, const cArray<float>& offsets, const eSoundTrackData* track) const;
    // Where a channel sits: `dist` from the emitter, turned by `pan` degrees from the
    // line out of the listener.
    void CalcWorldOffset(const mVec3& listener, float dist, float pan, mVec3& out) const;
    // Adds one listener's gains for a channel at distance d and heading h (degrees,
    // positive to the left) into the row, keeping the larger value per speaker.
    static void CalcPanning(float d, float heading, float inner, float outer, eSoundTrackData::eRoutingMode routing,
                            float centreMix, float lfe, eSoundEffect::eAttenuationCurve curve, float* row);
    // A speaker's gain for a heading: full at the listener (proximity 0), and from the
    // inner radius on falling linearly to 0 over the speaker's width on either side.
    static float CalcPanningVolume(float heading, float speaker, float widthLower, float widthHigher,
                                   float proximity);

    const eSoundTrackData* GetDataTrack() const;

    int nChannel = -1;

private:
    float GetRadius(unsigned int flag, float eSoundTrackData::*own, float eSoundEffect::*inherited) const;
};
