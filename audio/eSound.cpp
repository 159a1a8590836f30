// Run-time sounds: playing, stopping and pausing, the played and active rings,
// parameter moves, controller speakers, notifications, the save and replication
// forms, and the distance attenuation curves.
#include "audio/eSound.h"

#include <cmath>

#include "audio/eAudio.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundGroup.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "platform/eConfigBase.h"

// Runs sounds from start to finish. Play loads an effect into the track tree under root, counts
// the sound in the effect's group and links it into two static rings: played, for a sound that has
// been started and not fully stopped, and active, for one that is also not paused. Update moves
// parameters and tracks of active sounds only, and makes an immediate Stop once the tracks have
// run out. Pauses, resumes and stops all go through UpdateActiveList, which keeps the active ring
// in step with the state. The two-dimensional sounds are a fixed table of the same objects,
// reached through handles that go stale when a slot is stopped or reused.
cDEFINE_TYPE(eSound, cBase, 93, "Sound", nullptr, nullptr, 4, 0);

eSound* eSound::s_pFirstPlayedSound = nullptr;
eSound* eSound::s_pFirstActiveSound = nullptr;
eSound* eSound::s_pControllerSound[kNumSpeakers] = {};
eSound::tNotify1 eSound::s_pNotify1 = nullptr;
eSound::tNotify2 eSound::s_pNotify2 = nullptr;
int eSound::s_nMuteAll3D = 0;
unsigned int eSound::s_nOcclusionBitmask = 0;
int eSound::s_nOcclusionTestBin = 0;
int eSound::s_nOcclusionTestsThisFrame = 0;
int eSound::s_nOcclusionBinUsage[kNumOcclusionBins] = {};
unsigned int eSound::s_nCullPass = 0;

namespace {
// Parameter moves never shorter than this when data gives no time.
constexpr float kDefaultParamSeconds = 0.5f;
// Replicated times below this travel as 0.
constexpr int kMinReplicatedTicks = 60;
// StopAllSounds(pool) gathers this many sounds at a time.
constexpr int kStopBatch = 64;

// Appends to a circular list through the given pair of link members, so one routine serves both
// rings. A lone sound links to itself: its next pointer is then never null, which is what
// IsInActiveList and IsInPlayedList test.
template <typename T>
void RingAppend(T*& first, T* s, T* T::*prev, T* T::*next) {
    if (!first) {
        first = s;
        s->*prev = s->*next = s;
        return;
    }
    T* last = first->*prev;
    s->*prev = last;
    s->*next = first;
    last->*next = s;
    first->*prev = s;
}

// The sound must be in the ring, since its links are followed without a check.
template <typename T>
void RingRemove(T*& first, T* s, T* T::*prev, T* T::*next) {
    if (s->*next == s) {
        first = nullptr;
    } else {
        (s->*prev)->*next = s->*next;
        (s->*next)->*prev = s->*prev;
        // Removing the head hands the ring to the next sound, so the order of the others is kept.
        if (first == s) first = s->*next;
    }
    // Null links mark the sound as outside the ring; left in place, they would make the membership
    // tests answer true.
    s->*prev = s->*next = nullptr;
}
}  // namespace

eSound::eSound(cBase* owner) : cBase(owner), root(this, nullptr, -1, nullptr) {}

// An immediate stop also takes the sound out of the static rings, the group count and the speaker
// table, which would otherwise keep a pointer to a destroyed object.
eSound::~eSound() { Stop(true); }

bool eSound::Initialize() {
    s_nOcclusionTestBin = 0;
    s_nOcclusionTestsThisFrame = 0;
    for (int& usage : s_nOcclusionBinUsage) usage = 0;
    const eConfigBase* config = eConfigBase::s_pInstance;
    s_nOcclusionBitmask = config ? config->nSoundOcclusionMask : 0;
    const int count = config ? config->nSounds2D : kDefaultSounds2D;
    // A second call tears the old table down first. This must come before s_nSounds2D changes,
    // because Uninitialize destroys that many slots.
    if (s_sounds2D) Uninitialize();
    for (eSound*& owner : s_pControllerSound) owner = nullptr;
    // Slots are named by the low byte of a handle.
    s_nSounds2D = count < 0 ? 0 : (count > 256 ? 256 : count);
    // A count of zero is a success without a table: the loops over the slots then run zero times
    // and every handle reads null.
    if (s_nSounds2D == 0) return true;
    void* memory = eAudio::s_instancePool.GetAllocator()->Malloc(static_cast<unsigned int>(s_nSounds2D * sizeof(eSound)),
                                                                  kPoolObjectAlign, __FILE__, __LINE__);
    // The count goes back to zero with the failure, so no loop over the slots touches a null
    // table.
    if (!memory) {
        s_nSounds2D = 0;
        return false;
    }
    s_sounds2D = static_cast<eSound*>(memory);
    // The memory is raw, so each slot is constructed in place here and destroyed by hand in
    // Uninitialize before the block is freed.
    for (int i = 0; i < s_nSounds2D; ++i) {
        ::new (&s_sounds2D[i]) eSound(nullptr);
        s_sounds2D[i].nFlags = kTwoD;
    }
    return true;
}

// Stops every played sound, including those of owners outside the table, even when no table
// exists.
void eSound::Uninitialize() {
    StopAllSounds();
    if (!s_sounds2D) return;
    for (int i = 0; i < s_nSounds2D; ++i) s_sounds2D[i].~eSound();
    eAudio::s_instancePool.GetAllocator()->Free(s_sounds2D);
    s_sounds2D = nullptr;
    s_nSounds2D = 0;
}

bool eSound::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return true;
}

void eSound::AssignCopy(const cBase* source) {
    const eSound* other = dcast<const eSound*>(source);
    if (!other || other == this) return;
    // A copy never plays: rings and track trees belong to the original alone.
    Stop(true);
    // The two dropped flags describe a play in progress, and the copy has none.
    nFlags = static_cast<unsigned short>(other->nFlags & ~(kFirstUpdate | kStartNotified));
    nJoint = other->nJoint;
    ocsLocalToWorld = other->ocsLocalToWorld;
    vVelocity = other->vVelocity;
    for (int i = 0; i < kMaxParams; ++i) {
        fParam[i] = other->fParam[i];
        fParamRate[i] = other->fParamRate[i];
        fParamTarget[i] = other->fParamTarget[i];
    }
    fDopplerSpeed = other->fDopplerSpeed;
    fDopplerRadiusMult = other->fDopplerRadiusMult;
    fAudibility = other->fAudibility;
    // Only the effect and the track mask are taken from the root; its state stays stopped. The
    // group is not held either, as only a playing sound counts in it.
    root.hEffect = other->root.hEffect;
    root.nTrackMask = other->root.nTrackMask;
    hRoom = other->hRoom;
    pNotifyData = other->pNotifyData;
    nNotifyData = other->nNotifyData;
    hNotify = other->hNotify;
    nPauseCount = other->nPauseCount;
    nOwnerIndex = other->nOwnerIndex;
    nListener = other->nListener;
    nPlayCount = other->nPlayCount;
}

// --- Playing ------------------------------------------------------------------------------------

int eSound::NumParams() const {
    const eSoundEffect* effect = GetSoundEffect();
    const int n = effect ? effect->aParamDefaults.GetSize() : 0;
    // The parameter arrays have kMaxParams entries: an effect with 12 defaults gives 10 here, and
    // no effect gives 0.
    return n < kMaxParams ? n : kMaxParams;
}

void eSound::Play(const ePlayInfo& info) {
    // The old sound ends even if the new effect turns out unusable, so a failed Play leaves the
    // sound stopped.
    Stop(true);
    const eSoundEffect* effect = info.hEffect.Get();
    if (!effect || !effect->hGroup.Get()) return;
    nPauseCount = 0;
    root.hEffect = info.hEffect;
    for (int i = 0; i < NumParams(); ++i) {
        // Value and target both start at the default with a zero rate, so nothing moves until
        // SetParam is called.
        fParam[i] = fParamTarget[i] = effect->aParamDefaults[i];
        fParamRate[i] = 0.0f;
    }
    // The notification state is renewed before root.Play, so an event raised while the tracks
    // start already carries the data of this play.
    nFlags &= static_cast<unsigned short>(~kStartNotified);
    pNotifyData = info.pNotifyData;
    nNotifyData = info.nNotifyData;
    hNotify = info.hNotify;
    root.nTrackMask = static_cast<unsigned int>(info.nTrackMask);
    root.Play(info.tStart);
    root.Update(cTimeValue(0), 1.0f);
    nFlags |= kFirstUpdate;
    if (!IsInPlayedList()) JoinPlayed();
    // The group must be held before the active ring is updated: IsPausedByGroup reads hGroup, and
    // a sound started in a paused group has to stay out of the ring.
    HoldGroup();
    UpdateActiveList();
    // The count wraps from 255 to 1, leaving 0 for a sound that has not been played.
    if (++nPlayCount == 0) nPlayCount = 1;
    SetControllerChannel(info.nController);
}

void eSound::Stop(bool immediate) {
    // A paused sound is outside the active ring, so Update would never advance its release. It is
    // therefore cut at once.
    if (IsPausedByUser()) immediate = true;
    root.Stop(immediate);
    UpdateActiveList();
    // After a gradual stop the sound keeps its ring place, group count, speaker and handle while
    // the tracks release. Update makes the immediate stop that gives them up once the root has
    // stopped.
    if (immediate && !IsPlaying()) {
        if (IsInPlayedList()) LeavePlayed();
        ReleaseGroup();
        SetControllerChannel(-1);
        // Clearing the slot's own handle makes handles given out for this play read null.
        h2D = eSound2DHandle();
    }
}

void eSound::Pause() {
    // Pauses are counted: two need two resumes. The cap keeps the short from wrapping to a
    // negative count, which would read as not paused.
    if (nPauseCount < 0x7FFF) ++nPauseCount;
    UpdateActiveList();
}

void eSound::Resume() {
    if (nPauseCount > 0) --nPauseCount;
    UpdateActiveList();
}

bool eSound::IsPausedByGroup() const {
    const eSoundGroup* group = hGroup.Get();
    return group && group->instance.IsPaused();
}

void eSound::SetSoundFlagsOnOff(unsigned int on, unsigned int off) {
    // A bit given in both masks ends up set, because the off mask is applied first.
    nFlags = static_cast<unsigned short>(on | (nFlags & ~off));
    // Of these flags only the owner's pause bears on the active ring.
    if ((on | off) & kPausedByOwner) UpdateActiveList();
}

// Taking a speaker replaces its former owner without stopping that sound. The value -1 gives up
// every speaker this sound holds, and other values out of range are ignored.
void eSound::SetControllerChannel(int controller) {
    if (controller >= 0 && controller < kNumSpeakers) {
        s_pControllerSound[controller] = this;
    } else if (controller == -1) {
        for (eSound*& owner : s_pControllerSound)
            if (owner == this) owner = nullptr;
    }
}

int eSound::GetControllerChannel() const {
    for (int k = 0; k < kNumSpeakers; ++k)
        if (s_pControllerSound[k] == this) return k;
    return -1;
}

void eSound::SetParam(int i, float value, float seconds) {
    const eSoundEffect* effect = GetSoundEffect();
    if (!effect || i < 0 || i >= NumParams()) return;
    // A zero or negative time would move the value away from its target for ever.
    if (!(seconds > 0.0f)) {
        // The time falls back from the argument to the effect's own time for this parameter, then
        // to kDefaultParamSeconds. The negated comparison also catches a NaN.
        seconds = i < effect->aParamTimes.GetSize() ? effect->aParamTimes[i].GetSeconds() : 0.0f;
        if (!(seconds > 0.0f)) seconds = kDefaultParamSeconds;
    }
    fParamTarget[i] = value;
    // The rate starts from the present value, so a call in the middle of a move bends it without a
    // jump. From 0.2 to 0.8 in 0.5 seconds gives 1.2 per second; a value already at its target
    // gives 0, which Update skips.
    fParamRate[i] = (value - fParam[i]) / seconds;
}

void eSound::Update(cTimeValue dt) {
    // Picks up a group pause or resume since the last update before membership is tested below.
    UpdateActiveList();
    if (!IsInActiveList() || dt == 0) return;
    // The first frame after Play counts as zero time, since its delta covers time before the sound
    // began. A call with a zero delta returns above and leaves the flag for the next one.
    if (nFlags & kFirstUpdate) {
        nFlags &= static_cast<unsigned short>(~kFirstUpdate);
        dt = 0;
    }
    const float seconds = dt.GetSeconds();
    for (int i = 0; i < NumParams(); ++i) {
        if (fParamRate[i] == 0.0f) continue;
        fParam[i] += fParamRate[i] * seconds;
        // The sign of the rate tells which side counts as arrived. Moving from 0 to 1 at 2 per
        // second with frames of 0.3 seconds gives 0.6, then 1.2, which is set back to exactly 1.
        if ((fParamRate[i] < 0.0f && fParam[i] <= fParamTarget[i]) ||
            (fParamRate[i] > 0.0f && fParam[i] >= fParamTarget[i])) {
            fParam[i] = fParamTarget[i];
            fParamRate[i] = 0.0f;
        }
    }
    root.Update(dt, 1.0f);
    // The tracks ended by themselves; the immediate stop takes the sound out of the rings and
    // releases its group.
    if (root.nState == eSoundTrackInstance::kStopped) Stop(true);
}

// --- Rings and group ------------------------------------------------------------------------------

void eSound::UpdateActiveList() {
    const bool active = IsPlaying() && !IsPausedByUser() && !IsPausedByGroup() && !IsPausedByOwner();
    // Without this test a repeated call would link the sound twice and break the ring.
    if (active == IsInActiveList()) return;
    if (active) {
        RingAppend(s_pFirstActiveSound, this, &eSound::pActivePrev, &eSound::pActiveNext);
    } else {
        // A paused sound gives up its hardware sound but stays in the played ring, from where it
        // can become active again.
        root.StopHardwareSound();
        RingRemove(s_pFirstActiveSound, this, &eSound::pActivePrev, &eSound::pActiveNext);
    }
}

void eSound::JoinPlayed() { RingAppend(s_pFirstPlayedSound, this, &eSound::pPlayedPrev, &eSound::pPlayedNext); }

void eSound::LeavePlayed() { RingRemove(s_pFirstPlayedSound, this, &eSound::pPlayedPrev, &eSound::pPlayedNext); }

void eSound::HoldGroup() {
    // Releasing first keeps the count right when a group is already held, as when a saved state is
    // read over a playing sound.
    ReleaseGroup();
    const eSoundEffect* effect = GetSoundEffect();
    eSoundGroup* group = effect ? effect->hGroup.Get() : nullptr;
    if (!group) return;
    // The group is remembered here and not looked up again through the effect, so the release
    // lowers the same count even if the root's effect has changed.
    hGroup = group;
    ++group->instance.nPlaying;
}

// May be called twice: the cleared handle makes the second call do nothing. A group that no longer
// exists is skipped.
void eSound::ReleaseGroup() {
    if (eSoundGroup* group = hGroup.Get()) --group->instance.nPlaying;
    hGroup = cHandleT<eSoundGroup>();
}

// --- Notifications --------------------------------------------------------------------------------

void eSound::Notify1(eEventType type, const eSoundTrackData* track) {
    void* data = pNotifyData;
    const int value = nNotifyData;
    // The data is cleared before the callback runs, not after. The stop is then reported once, and
    // a callback that plays this sound again keeps the data it sets.
    if (type == kEventStopped) {
        pNotifyData = nullptr;
        nNotifyData = 0;
    }
    if (data && s_pNotify1) s_pNotify1(type, this, track, data, value, nOwnerIndex);
}

void eSound::Notify2(eEventType type, const eSoundTrackData* track) {
    const cHandle notify = hNotify;
    // Cleared before the call for the same reason as in Notify1.
    if (type == kEventStopped) hNotify = cHandle();
    // No event is sent once the object behind the handle is gone.
    if (notify.Get() && s_pNotify2) s_pNotify2(type, this, track, notify, nOwnerIndex);
}

// --- Stopping everything --------------------------------------------------------------------------

void eSound::StopAllSounds() {
    s_nOcclusionTestBin = 0;
    while (s_pFirstPlayedSound) s_pFirstPlayedSound->Stop(true);
}

void eSound::StopAllSounds(const cMemPool* pool) {
    if (!pool) return;
    const cMemAllocator* allocator = pool->GetAllocator();
    // A stop callback may stop or start other sounds: gather, stop, and look again
    // until a pass finds nothing.
    for (;;) {
        eSound* batch[kStopBatch];
        int n = 0;
        // Stopping unlinks a sound and clears its links, so matches are collected before any of
        // them is stopped. With 100 matches and no callbacks the passes stop 64, then 36, and the
        // third finds none.
        for (eSound* s = s_pFirstPlayedSound; s && n < kStopBatch; s = s->GetNextPlayed()) {
            const eSoundEffect* effect = s->GetSoundEffect();
            if (effect && allocator->Contains(effect)) batch[n++] = s;
        }
        if (n == 0) return;
        for (int i = 0; i < n; ++i) batch[i]->Stop(true);
    }
}

// --- Saved and replicated forms -------------------------------------------------------------------

void eSound::Write(cOutStream& out, bool save) const {
    if (save) {
        out.Write(IsInPlayedList());
        // A sound outside the played ring is saved as a single false, and Read returns just as
        // early.
        if (!IsInPlayedList()) return;
        h2D.Write(out);
        const int n = NumParams();
        out.Write(n, 32, false);
        for (int i = 0; i < n; ++i) {
            out.Write(fParam[i], false);
            out.Write(fParamRate[i], false);
            out.Write(fParamTarget[i], false);
        }
        root.Write(out);
        out.Write(nFlags, 16, false);
        out.Write(hRoom);
        out.Write(nPauseCount, 16, false);
        return;
    }
    // The replication form starts here. The play count tells the receiver whether this is still
    // the play it already runs.
    out.Write(nPlayCount, 8, false);
    out.Write(IsPlaying());
    out.Write(root.nState != eSoundTrackInstance::kStopping);
    if (!IsPlaying()) return;
    out.Write(root.hEffect);
    // The time differs between peers by their frame timing: it stays out of the
    // checksum that compares them.
    const int ticks = root.tElapsed < kMinReplicatedTicks ? 0 : static_cast<int>(root.tElapsed);
    const bool crc = out.PauseCRC();
    out.Write(cTimeValue(ticks));
    out.EnableCRC(crc);
    // Only targets are sent; the receiver moves towards them at its own pace through SetParam.
    const int n = NumParams();
    out.Write(static_cast<unsigned char>(n), 8, false);
    for (int i = 0; i < n; ++i) out.Write(fParamTarget[i], false);
}

void eSound::Read(cInStream& in, bool save) {
    if (save) {
        bool played = false;
        in.Read(played);
        if (!played) {
            if (IsPlaying()) Stop(true);
            if (IsInPlayedList()) LeavePlayed();
            ReleaseGroup();
            SetControllerChannel(-1);
            h2D = eSound2DHandle();
            UpdateActiveList();
            return;
        }
        if (!IsInPlayedList()) JoinPlayed();
        h2D.Read(in);
        int count = 0;
        in.Read(count, 32, false);
        // Checked before the loop because the local table below has kMaxParams rows.
        if (count < 0 || count > kMaxParams) {
            in.SetUnresolvedReference(true);
            Stop(true);
            return;
        }
        // Values are held locally until the whole record has been read, so a damaged one does not
        // reach the parameters.
        float values[kMaxParams][3] = {};
        for (int i = 0; i < count; ++i)
            for (float& v : values[i]) in.Read(v, false);
        root.Read(in);
        unsigned short flags = 0;
        in.Read(flags, 16, false);
        in.Read(hRoom);
        short pauses = 0;
        in.Read(pauses, 16, false);
        if (in.IsUnderflow() || in.HasUnresolvedReference()) {
            // A damaged record restores nothing.
            Stop(true);
            return;
        }
        // The effect just read by the root decides how many values are kept: a record with 5 for
        // an effect that now has 3 restores the first 3. All 5 were still read, which keeps the
        // stream in step.
        const int keep = count < NumParams() ? count : NumParams();
        for (int i = 0; i < keep; ++i) {
            fParam[i] = values[i][0];
            fParamRate[i] = values[i][1];
            fParamTarget[i] = values[i][2];
        }
        nFlags = flags;
        nPauseCount = pauses > 0 ? pauses : 0;
        // Comes after root.Read, which supplies the effect that names the group, and before
        // UpdateActiveList, which asks whether that group is paused.
        HoldGroup();
        nOcclusionBin = -1;
        // The pointer and its value are not part of the record, so any left from before the load
        // are dropped.
        pNotifyData = nullptr;
        nNotifyData = 0;
        UpdateActiveList();
        return;
    }
    unsigned char count = 0;
    bool playing = false, notReleasing = false;
    in.Read(count, 8, false);
    in.Read(playing);
    in.Read(notReleasing);
    if (playing) {
        cHandleT<eSoundEffect> effect;
        in.Read(effect);
        cTimeValue t;
        in.Read(t);
        // Restarts only for a different play or a different effect. Otherwise the running sound
        // goes on, and the received time is read but not used.
        if (count != nPlayCount || effect.Get() != GetSoundEffect()) Play(ePlayInfo(effect, t));
        unsigned char n = 0;
        in.Read(n, 8, false);
        if (n > kMaxParams) in.SetUnresolvedReference(true);
        for (int i = 0; i < n && !in.IsUnderflow(); ++i) {
            float value = 0.0f;
            in.Read(value, false);
            // A time of 0 selects the effect's own move time. Indices beyond this effect's
            // parameters are ignored by SetParam.
            if (!in.IsUnderflow()) SetParam(i, value, 0.0f);
        }
    } else if (IsPlaying()) {
        // A stopped sender wrote true for notReleasing, because its state is not kStopping, so the
        // local sound is asked for a gradual stop.
        Stop(!notReleasing);
    }
    nPlayCount = count;
}

// --- Two-dimensional sounds -----------------------------------------------------------------------

eSound* eSound::s_sounds2D = nullptr;
int eSound::s_nSounds2D = 0;
unsigned char eSound::s_n2DHandleSeed = 0;

eSound2DHandle eSound2DHandle::Create(int slot) {
    // The seed skips 0, so no handle equals the null value. Seed 3 and slot 5 give 0x0305.
    if (++eSound::s_n2DHandleSeed == 0) eSound::s_n2DHandleSeed = 1;
    eSound2DHandle h;
    h.nValue = static_cast<unsigned short>(eSound::s_n2DHandleSeed << 8 | (slot & 0xFF));
    return h;
}

eSound* eSound2DHandle::Get() const {
    if (nValue == 0 || !eSound::s_sounds2D) return nullptr;
    const int slot = nValue & 0xFF;
    if (slot >= eSound::s_nSounds2D) return nullptr;
    eSound* s = &eSound::s_sounds2D[slot];
    // The slot must still carry the full value: 0x0105 reads null once slot 5 holds 0x0305.
    return s->h2D.nValue == nValue ? s : nullptr;
}

void eSound2DHandle::Write(cOutStream& out) const { out.Write(nValue, 16, false); }

void eSound2DHandle::Read(cInStream& in) { in.Read(nValue, 16, false); }

eSound2DHandle eSound::Play2D(const ePlayInfo& info) {
    if (!info.hEffect.Get()) return eSound2DHandle();
    for (int i = 0; i < s_nSounds2D; ++i) {
        eSound& s = s_sounds2D[i];
        // Takes the first idle slot. Paused and releasing sounds count as busy, and when all are
        // busy the call returns a null handle and cuts nothing.
        if (s.IsPlaying()) continue;
        const eSound2DHandle h = eSound2DHandle::Create(i);
        s.Play(info);
        // Set after Play, whose opening Stop clears the slot's handle.
        s.h2D = h;
        return h;
    }
    return eSound2DHandle();
}

void eSound::Update2D(cTimeValue dt) {
    for (int i = 0; i < s_nSounds2D; ++i) s_sounds2D[i].Update(dt);
}

// Every slot that plays the effect (compared by identity).
template <typename F>
static void ForEach2D(const eSoundEffect* effect, F f) {
    for (int i = 0; i < eSound::s_nSounds2D; ++i) {
        eSound& s = eSound::s_sounds2D[i];
        // Paused slots match too, which lets Resume2D reach them and makes IsPlaying2D answer true
        // for them.
        if (s.IsPlaying() && s.GetSoundEffect() == effect) f(s);
    }
}

void eSound::Stop2D(const eSoundEffect* effect) {
    ForEach2D(effect, [](eSound& s) { s.Stop(false); });
}

void eSound::Pause2D(const eSoundEffect* effect) {
    ForEach2D(effect, [](eSound& s) { s.Pause(); });
}

void eSound::Resume2D(const eSoundEffect* effect) {
    ForEach2D(effect, [](eSound& s) { s.Resume(); });
}

void eSound::SetParam2D(const eSoundEffect* effect, int i, float value, float seconds) {
    ForEach2D(effect, [=](eSound& s) { s.SetParam(i, value, seconds); });
}

bool eSound::IsPlaying2D(const eSoundEffect* effect) {
    bool playing = false;
    ForEach2D(effect, [&playing](eSound&) { playing = true; });
    return playing;
}

// The records follow one another without a slot count, so ReadAll2D needs a table of the same
// size.
void eSound::WriteAll2D(cOutStream& out) {
    for (int i = 0; i < s_nSounds2D; ++i) s_sounds2D[i].Write(out, true);
}

void eSound::ReadAll2D(cInStream& in) {
    for (int i = 0; i < s_nSounds2D; ++i) s_sounds2D[i].Read(in, true);
}

// --- Attenuation ----------------------------------------------------------------------------------

float eSound::CalcAttenuation(float d, float inner, float outer, eSoundEffect::eAttenuationCurve curve) {
    // Returning here also keeps equal radii from dividing by zero, as long as d stays within
    // outer.
    if (d <= inner) return 1.0f;
    const float t = (d - inner) / (outer - inner);
    // With inner 10, outer 30 and d 20, t is 0.5: linear gives 0.5, square 0.75, quartic 0.9375
    // and exponential about 0.0067. At the outer radius the exponential curve is still slightly
    // above 0.
    switch (curve) {
        case eSoundEffect::kCurveDecibelLinear:
            // The level falls evenly in decibels from 0 to the floor, and the conversion to float
            // turns it into a gain.
            return eVol_dB(eVol_dB::kFloor * t);
        case eSoundEffect::kCurveLinear:
            return 1.0f - t;
        case eSoundEffect::kCurveSquare:
            return 1.0f - t * t;
        case eSoundEffect::kCurveQuartic:
            return 1.0f - t * t * t * t;
        case eSoundEffect::kCurveExponential: {
            // e as the single-precision constant it is on the console.
            constexpr float kE = 2.71828182845904523536f;
            return std::pow(kE, -10.0f * t);
        }
        default:
            return 1.0f;
    }
}
