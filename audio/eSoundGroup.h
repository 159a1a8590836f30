// Sound groups: the hierarchy every sound effect belongs to, with a base volume, a
// reverb level and a limit on audible sounds, and the run-time instance each group
// embeds (script volume, pause and mute faders, pause counts, sound counts).
#pragma once
#include "audio/eSoundControls.h"
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cLock.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class eSoundGroup;

class eSoundGroupInstance {
public:
    enum eFader { kVolume = 0, kPause = 1, kMute = 2, kNumFaders = 3 };
    // Only this many parents take part in volume, reverb and pause.
    static constexpr int kMaxParents = 6;

    // Joins the ring of all instances.
    explicit eSoundGroupInstance(const eSoundGroup* group);
    // Leaves the ring.
    ~eSoundGroupInstance();
    eSoundGroupInstance(const eSoundGroupInstance&) = delete;
    eSoundGroupInstance& operator=(const eSoundGroupInstance&) = delete;

    // Volume and reverb from the group, the parents' instances; the pause fader (and
    // with `faders` the volume fader) at full at once; no pauses. Mute stays.
    void Reset(bool faders);
    void SetVolume(eFader fader, float volume, cTimeValue time, bool pause);
    void Update(cTimeValue delta);
    // A timed pause takes effect when its fade ends; an instant one at once.
    void Pause(cTimeValue time);
    void Resume(cTimeValue time);
    bool IsPaused() const;
    void Mute();
    // Own volume times the three faders times every parent's volume.
    float GetVolume() const;
    float GetReverbLevel(bool withParents) const;
    int GetMaxPlayingSounds() const;

    // Saved state: the pause and mute faders, the pause counts and the two levels;
    // the script volume fader is not saved.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    // The state fields of another instance (group, parents and ring links stay).
    void CopyState(const eSoundGroupInstance& other);

    const eSoundGroupInstance* GetNext() const { return pNext; }

    const eSoundGroup* pGroup;
    eSoundGroupInstance* pParents[kMaxParents] = {};
    eAudioFader faders[kNumFaders];
    int nPendingPauses = 0;
    int nPauseCount = 0;
    int nPlaying = 0;
    int nAudible = 0;
    float fVolume = 1.0f;
    float fReverbLevel = 1.0f;

    // The ring of every instance, in construction order. Groups are made on the
    // loading thread while the main thread walks the ring: both hold the lock.
    static eSoundGroupInstance* s_pFirst;
    static cLock s_ringLock;

private:
    eSoundGroupInstance* pNext = nullptr;
    eSoundGroupInstance* pPrev = nullptr;
};

class eSoundGroup : public cObject {
    cDECLARE_TYPE(eSoundGroup)

    explicit eSoundGroup(cBase* owner);
    ~eSoundGroup() override;

    // Versions 1 to 4: the cObject block; no parent (1), one reference (2) or a
    // counted list (3, 4); volume, reverb level, the playing limit; versions 1 to 3
    // carry one more s32. Then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Cuts parent links that lead back here, then resets the instance.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    // Walks the parent graph from this group, each group entered once, and clears
    // every parent entry that names `target`.
    void CircularDependencyCheck(eSoundGroup* target);

    cArray<cHandleT<eSoundGroup>> aParents;
    float fVolume = 1.0f;
    float fReverbLevel = 1.0f;
    int nMaxPlaying = 0;
    eSoundGroupInstance instance;

private:
    void CutLinksTo(const eSoundGroup* target, unsigned int walk);

    // The walk that last entered this group.
    unsigned int m_nWalk = 0;
    static unsigned int s_nWalks;
};

class eSoundGroupGroup : public cGroupT<eSoundGroup> {
    cDECLARE_TYPE(eSoundGroupGroup)

    explicit eSoundGroupGroup(cBase* owner);
    ~eSoundGroupGroup() override;

    // The game makes this group itself: sound groups want no automatic one.
    static bool IsManagedTypeExternalStatic() { return eSoundGroup::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return eSoundGroup::Type()->CanAutoCreateGroup(); }
};
