// Track instances: the clocks, states and track selection of a playing sound's
// tree, the graph evaluation that shapes each track, culling by distance and the
// hand-over of controls to the hardware voices.
#include "audio/eSoundTrackInstance.h"

#include <cmath>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundData.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "math/eGraphObject.h"
#include "math/mMath.h"

namespace {
// Runs the tree of a playing sound: effect instances choose tracks, create a child for each one
// and pass time and pitch down, while data instances at the leaves hold the hardware voices.
// Update moves clocks and states, CullByDistance sets the audible flags, and UpdateHardwareSound
// combines the controls down the tree and starts or updates voices. Culling does not stop the
// clocks, so a track that becomes audible again begins at its current play time. Children form a
// ring owned by their parent, and a change to the ring marks the cached cull radii above it as
// dirty.
constexpr float kMinPitch = 0.125f;
constexpr float kMaxPitch = 4.0f;
// Limits of the pitch control in semitones. The upper one matches kMaxPitch, since 24 semitones
// are two octaves, a factor of 4.
constexpr float kMinSemitones = -96.0f;
constexpr float kMaxSemitones = 24.0f;

// Selections are kept as bits of an unsigned int, so tracks from kMaxSelectableTracks on cannot be
// chosen.
int SelectableTracks(const eSoundEffect* effect) {
    const int n = effect->aTracks.GetSize();
    return n < eSoundEffect::kMaxSelectableTracks ? n : eSoundEffect::kMaxSelectableTracks;
}

// Turns NaN and infinity into 0, so that a damaged saved record cannot spread them through the
// clocks and graph inputs.
float Finite(float v) { return cIsFinite(v) ? v : 0.0f; }
}  // namespace

// --- Base ---------------------------------------------------------------------------------------

eSoundTrackInstance::eSoundTrackInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index,
                                         const eSoundTrack* track)
    : pSound(sound), pParent(parent), nTrackIndex(index) {
    // The random delay is drawn once per instance, so a track that is played again through a new
    // child gets a new delay.
    tDelay = track ? track->GetStartDelay() : cTimeValue(0);
    if (parent) {
        eSoundTrackInstance*& first = parent->pFirstChild;
        if (!first) {
            first = this;
            pPrev = pNext = this;
        } else {
            // Inserting before the first child puts this one at the end of the ring. The old last
            // child must be linked to it before first->pPrev is overwritten, because that pointer
            // is how the old last child is found.
            pPrev = first->pPrev;
            pNext = first;
            first->pPrev->pNext = this;
            first->pPrev = this;
        }
    }
    DirtyCullRadius();
}

eSoundTrackInstance::~eSoundTrackInstance() {
    if (!pParent || !pNext) return;
    eSoundTrackInstance*& first = pParent->pFirstChild;
    // A lone child empties the ring. Otherwise the neighbours are joined, and the parent's first
    // pointer moves on if it named this child; FreeChildInstances relies on that to come to an
    // end.
    if (pNext == this) {
        first = nullptr;
    } else {
        pPrev->pNext = pNext;
        pNext->pPrev = pPrev;
        if (first == this) first = pNext;
    }
    pParent->DirtyCullRadius();
}

// Because this is noexcept, a null result makes the new expression skip the constructor and yield
// null. The callers of CreateTrack therefore test what they get.
void* eSoundTrackInstance::operator new(unsigned long size) noexcept {
    return eAudio::s_instancePool.GetAllocator()->Malloc(static_cast<unsigned int>(size), kPoolObjectAlign, __FILE__,
                                                         __LINE__);
}

void eSoundTrackInstance::operator delete(void* p) { eAudio::s_instancePool.GetAllocator()->Free(p); }

const eSoundEffect* eSoundTrackInstance::GetParentEffect() const { return pParent ? pParent->hEffect.Get() : nullptr; }

const eSoundTrack* eSoundTrackInstance::GetTrack() const {
    const eSoundEffect* effect = GetParentEffect();
    // The root has index -1 and therefore no track.
    if (!effect || nTrackIndex < 0 || nTrackIndex >= effect->aTracks.GetSize()) return nullptr;
    return effect->aTracks[nTrackIndex];
}

void eSoundTrackInstance::SetAudible(bool audible) {
    if (audible)
        nFlags |= kAudible;
    else
        nFlags &= ~static_cast<unsigned int>(kAudible);
}

void eSoundTrackInstance::DirtyCullRadius() {
    // The walk ends at the first instance that is already dirty, taking those above it to be dirty
    // as well. A dirty bit set by other means would cut the walk short, which matters in Read.
    for (eSoundTrackInstance* i = this; i && !i->GetFlag(kCullRadiusDirty); i = i->pParent) i->nFlags |= kCullRadiusDirty;
}

float eSoundTrackInstance::AdvanceClock(cTimeValue dt, float pitch) {
    // The elapsed time moves first, so ComputePitch evaluates time graphs at the new time, while
    // fPlayTime still has its old value. At a pitch of 2, a step of 0.1 seconds adds 0.1 to
    // tElapsed and 0.2 to fPlayTime.
    tElapsed += dt;
    pitch = ComputePitch(pitch);
    fPlayTime += pitch * dt.GetSeconds();
    return pitch;
}

void eSoundTrackInstance::Write(cOutStream& out) const {
    // Read takes these fields in the same order and with the same widths, so the two methods must
    // change together.
    out.Write(nFlags, 32, false);
    out.Write(nState, 32, false);
    out.Write(tDelay);
    out.Write(tElapsed);
    out.Write(fPlayTime, false);
    out.Write(tStartOffset);
    out.Write(tStopTime);
}

void eSoundTrackInstance::Read(cInStream& in) {
    in.Read(nFlags, 32, false);
    in.Read(nState, 32, false);
    in.Read(tDelay);
    in.Read(tElapsed);
    in.Read(fPlayTime, false);
    in.Read(tStartOffset);
    in.Read(tStopTime);
    // The test relies on kStopped being the lowest state and kStopping the highest. Marking the
    // stream makes a parent's Read give up on the remaining children.
    if (nState < kStopped || nState > kStopping) {
        in.SetUnresolvedReference(true);
        nState = kStopped;
    }
    fPlayTime = Finite(fPlayTime);
    // The saved dirty bit is cleared first; otherwise DirtyCullRadius would end at this instance
    // and the parents could keep a stale radius.
    nFlags &= ~static_cast<unsigned int>(kCullRadiusDirty);
    DirtyCullRadius();
}

// --- Graph evaluation ---------------------------------------------------------------------------

bool eSoundTrackInstance::GraphHelper_IsValid(int index, const eSoundEffect* effect, const eSoundGraphConfig*& config,
                                              const eSoundGraph*& graph, const eDataGraphObject*& curve) const {
    // The three output pointers may be used only when the result is true, since a failed test can
    // leave them null or filled in part.
    if (!effect || index < 0 || index >= effect->aGraphConfigs.GetSize()) return false;
    config = effect->aGraphConfigs[index];
    // Masks have 32 bits: later tracks are never shaped; the root (-1) never is.
    if (!config || nTrackIndex < 0 || nTrackIndex >= eSoundEffect::kMaxSelectableTracks) return false;
    if (!(config->nTrackMask & (1u << nTrackIndex))) return false;
    graph = config->hGraph.Get();
    curve = graph ? graph->hGraph.Get() : nullptr;
    if (!curve) return false;
    // Release graphs apply only while the track is stopping. The other graphs go on working in
    // that state too.
    return !graph->GetFlag(eSoundGraph::kRelease) || nState == kStopping;
}

float eSoundTrackInstance::GraphHelper_DetermineX(const eSoundGraph* graph, int index) const {
    const int input = graph->nInput;
    if (input == eSoundGraph::kInputTime) {
        // A release graph counts from the moment of the stop, even if it also has the pitched time
        // flag.
        if (graph->GetFlag(eSoundGraph::kRelease)) return tStopTime.GetSeconds();
        if (graph->GetFlag(eSoundGraph::kPitchedTime)) return fPlayTime;
        return tElapsed.GetSeconds();
    }
    // The slot is the config's index and the numbers belong to the parent, so sibling tracks
    // shaped by the same config see the same number. Configs from kNumRandom on get 0.
    if (input == eSoundGraph::kInputRandom)
        return pParent && index >= 0 && index < eSoundTrackEffectInstance::kNumRandom ? pParent->fRandom[index] : 0.0f;
    if (input >= eSoundGraph::kInputParam0 && input < eSoundGraph::kInputParam0 + eSound::kMaxParams) {
        const int i = input - eSoundGraph::kInputParam0;
        return graph->GetFlag(eSoundGraph::kCurrentParams) ? pSound->fParam[i] : pSound->fParamTarget[i];
    }
    if (input == eSoundGraph::kInputDopplerSpeed) return pSound->fDopplerSpeed;
    return 0.0f;
}

void eSoundTrackInstance::ComputeControls(eSoundControls* controls) {
    const eSoundEffect* effect = GetParentEffect();
    const eSoundTrack* track = GetTrack();
    if (!effect || !track) return;
    controls->fVolume *= track->fVolume;
    // These record which controls a graph has touched, because the clamps after the loop apply to
    // those alone.
    bool volume = false, boost = false, pitch = false, reverb = false;
    for (int i = 0; i < effect->aGraphConfigs.GetSize(); ++i) {
        const eSoundGraphConfig* config = nullptr;
        const eSoundGraph* graph = nullptr;
        const eDataGraphObject* curve = nullptr;
        if (!GraphHelper_IsValid(i, effect, config, graph, curve)) continue;
        const float y = curve->GetDataGraph().Evaluate(GraphHelper_DetermineX(graph, i));
        const int output = graph->nOutput;
        switch (output) {
            case eSoundGraph::kOutputVolume:
                controls->fVolume *= y;
                volume = true;
                // One volume graph with the boost flag is enough to lift the upper limit for the
                // combined volume.
                boost = boost || graph->GetFlag(eSoundGraph::kBoost);
                break;
            case eSoundGraph::kOutputPitch:
                // Pitch values are semitones and add up, whereas volume, reverb send and frequency
                // ratio are factors and multiply.
                controls->fPitch += y;
                pitch = true;
                break;
            case eSoundGraph::kOutputReverbSend:
                controls->fReverbSend *= y;
                reverb = true;
                break;
            case eSoundGraph::kOutputFrequencyRatio:
                controls->fFrequencyRatio *= y;
                controls->bFrequencyRatioSet = 1;
                break;
            case eSoundGraph::kOutputPan:
                controls->fPan += y;
                break;
            default:
                // A parameter output is set on the sound as a whole and not in this track's
                // controls.
                if (output >= eSoundGraph::kOutputParam0 && output < eSoundGraph::kOutputParam0 + eSound::kMaxParams)
                    pSound->SetParam(output - eSoundGraph::kOutputParam0, y, 0.0f);
                break;
        }
    }
    // A volume of 0.9 and a curve value of 1.5 give 1.35, which is cut to 1 unless boosted. A
    // volume that no graph touched passes unclamped.
    if (volume) {
        if (controls->fVolume < 0.0f) controls->fVolume = 0.0f;
        if (!boost && controls->fVolume > 1.0f) controls->fVolume = 1.0f;
    }
    if (pitch) controls->fPitch = controls->fPitch < kMinSemitones ? kMinSemitones
                                  : controls->fPitch > kMaxSemitones ? kMaxSemitones
                                                                     : controls->fPitch;
    if (reverb) controls->fReverbSend = controls->fReverbSend < 0.0f ? 0.0f
                                        : controls->fReverbSend > 1.0f ? 1.0f
                                                                       : controls->fReverbSend;
    // A zero from the incoming controls or the track's own volume counts as well as one from a
    // release curve. For a data instance, UpdateStopping sees the flag on a later update and ends
    // the track.
    if (nState == kStopping && controls->fVolume == 0.0f) bReleaseDone = true;
}

float eSoundTrackInstance::ComputePitch(float p) const {
    const eSoundEffect* effect = GetParentEffect();
    if (!effect) return p;
    // Walks the same graphs as ComputeControls but needs no controls, so the clock can follow the
    // pitch even while the track is unheard.
    for (int i = 0; i < effect->aGraphConfigs.GetSize(); ++i) {
        const eSoundGraphConfig* config = nullptr;
        const eSoundGraph* graph = nullptr;
        const eDataGraphObject* curve = nullptr;
        if (!GraphHelper_IsValid(i, effect, config, graph, curve)) continue;
        if (graph->nOutput != eSoundGraph::kOutputPitch && graph->nOutput != eSoundGraph::kOutputFrequencyRatio)
            continue;
        const float y = curve->GetDataGraph().Evaluate(GraphHelper_DetermineX(graph, i));
        // A curve value of 12 semitones doubles the speed, as 2 to the power of 12/12. A frequency
        // ratio is already a factor.
        if (graph->nOutput == eSoundGraph::kOutputPitch)
            p *= std::pow(2.0f, (y > 0.0f ? y : 0.0f) / 12.0f);
        else
            p *= y;
    }
    // An effect instance hands this clamped result to its children, which multiply their own
    // graphs onto it and clamp again.
    return p < kMinPitch ? kMinPitch : (p > kMaxPitch ? kMaxPitch : p);
}

// --- Effect instance ----------------------------------------------------------------------------

eSoundTrackEffectInstance::eSoundTrackEffectInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index,
                                                     const eSoundTrack* track)
    : eSoundTrackInstance(sound, parent, index, track) {
    if (const eSoundTrackEffect* t = dcast<const eSoundTrackEffect*>(track)) hEffect = t->hEffect;
}

// The children go while this part of the object still exists, because their destructors reach back
// through pParent.
eSoundTrackEffectInstance::~eSoundTrackEffectInstance() { FreeChildInstances(); }

bool eSoundTrackEffectInstance::IsRunning(const eSoundEffect* effect) const {
    // The walk begins with this instance, so its own effect counts as running too.
    for (const eSoundTrackEffectInstance* i = this; i; i = i->pParent)
        if (i->hEffect.Get() == effect) return true;
    return false;
}

void eSoundTrackEffectInstance::Update(cTimeValue dt, float pitch) {
    // Without its effect the instance can neither select nor shape tracks, so everything below it
    // stops at once.
    if (!hEffect.Get()) {
        Stop(true);
        return;
    }
    // The clock runs before the state is handled, so the delay test in UpdateStarting already sees
    // the new time.
    pitch = AdvanceClock(dt, pitch);
    switch (nState) {
        case kStarting:
            UpdateStarting(pitch);
            break;
        case kPlaying:
            UpdatePlaying(dt, pitch);
            break;
        case kStopping:
            tStopTime += dt;
            UpdateStopping(dt, pitch);
            break;
        default:
            break;
    }
}

void eSoundTrackEffectInstance::Play(cTimeValue start) {
    // A start while starting or playing is ignored. One during a release ends the old children at
    // once, so that the new start finds an empty ring.
    if (!hEffect.Get() || nState == kStarting || nState == kPlaying) return;
    if (nState == kStopping) Stop(true);
    nState = kStarting;
    tElapsed = 0;
    fPlayTime = 0.0f;
    tStartOffset = start;
}

void eSoundTrackEffectInstance::UpdateStarting(float pitch) {
    const eSoundEffect* effect = hEffect.Get();
    if (tElapsed < tDelay || effect->aTracks.GetSize() == 0) return;
    nState = kPlaying;
    // The clocks restart at the offset, so time spent waiting for the delay does not count. The
    // random inputs must be drawn before the children's first update, which already evaluates
    // graphs.
    tElapsed = tStartOffset;
    fPlayTime = tStartOffset.GetSeconds();
    UpdateRandom(effect);
    // The update with zero time lets a child without a delay begin to play within this same call.
    if (PlaySelectedTracks(effect, SelectTracksToPlay(effect, -1)))
        UpdateChildren(cTimeValue(0), pitch);
    else
        Stop(true);
    // Cleared only after the children have taken it, so later rounds play their tracks from the
    // beginning.
    tStartOffset = 0;
}

void eSoundTrackEffectInstance::UpdatePlaying(cTimeValue dt, float pitch) {
    UpdateChildren(dt, pitch);
    if (!AllChildrenStopped()) return;
    const eSoundEffect* effect = hEffect.Get();
    // The index must be read before the children are freed. It tells the ordered mode where to go
    // on, and a value of -1 means that nothing has been played yet.
    const unsigned int mask = SelectTracksToPlay(effect, pFirstChild ? pFirstChild->nTrackIndex : -1);
    if (mask == 0) {
        Stop(true);
        return;
    }
    FreeChildInstances();
    UpdateRandom(effect);
    if (PlaySelectedTracks(effect, mask))
        UpdateChildren(cTimeValue(0), pitch);
    else
        Stop(true);
}

void eSoundTrackEffectInstance::UpdateStopping(cTimeValue dt, float pitch) {
    UpdateChildren(dt, pitch);
    if (AllChildrenStopped()) Stop(true);
}

void eSoundTrackEffectInstance::UpdateRandom(const eSoundEffect* effect) {
    // Drawn once per round of tracks, so a random input stays fixed while that round plays.
    if (!effect->GetFlag(eSoundEffect::kUsesRandomInput)) return;
    for (float& r : fRandom) r = mIRand();
}

unsigned int eSoundTrackEffectInstance::SelectTracksToPlay(const eSoundEffect* effect, int previous) {
    const int n = SelectableTracks(effect);
    const bool repeat = effect->GetFlag(eSoundEffect::kRepeat);
    auto allowed = [this](int i) { return (nTrackMask & (1u << i)) != 0; };
    if (effect->nPlayMode == eSoundEffect::kRandom) {
        if (previous != -1 && !repeat) return 0;
        // The search goes forward from the pick to the first allowed track. With four tracks, a
        // pick of 2 and a mask allowing 0 and 1, it tries 2, 3 and 0 and returns the bit of track
        // 0.
        const int k = PickRandomTrackIndex(effect);
        for (int j = 0; j < n; ++j) {
            const int i = (k + j) % n;
            if (allowed(i)) return 1u << i;
        }
        return 0;
    }
    if (effect->nPlayMode == eSoundEffect::kAll) return previous == -1 || repeat ? nTrackMask : 0u;
    // Ordered play tries at most n steps, so a mask that allows none of the tracks still ends the
    // search. With three tracks and previous at 2, the next step wraps to 0 when repeating and
    // otherwise returns 0, which stops the instance.
    for (int step = 0; step < n; ++step) {
        if (++previous >= n) {
            if (!repeat) return 0;
            previous = 0;
        }
        if (allowed(previous)) return 1u << previous;
    }
    return 0;
}

int eSoundTrackEffectInstance::PickRandomTrackIndex(const eSoundEffect* effect) {
    if (effect->aTracks.GetSize() <= 1) return 0;
    const int n = SelectableTracks(effect);
    int candidates[eSoundEffect::kMaxSelectableTracks];
    int m = 0;
    // The record of played tracks is kept on the effect and not on this instance, so sounds that
    // play the same effect share it.
    for (int i = 0; i < n; ++i)
        if (!(effect->nRandomPlayed & (1u << i))) candidates[m++] = i;
    if (m == 0) return 0;
    // With three candidates, a draw of 0.7 gives 2.1 and so picks the last one. The limit below
    // covers a product that reaches m itself.
    int pick = static_cast<int>(static_cast<float>(m) * mIRand());
    if (pick > m - 1) pick = m - 1;
    const int index = candidates[pick];
    effect->nRandomPlayed |= 1u << index;
    if (effect->nRandomPlayed == 0xFFFFFFFFu) effect->ClearRandomTracksPlayed();
    return index;
}

bool eSoundTrackEffectInstance::PlaySelectedTracks(const eSoundEffect* effect, unsigned int mask) {
    if (mask == 0) return false;
    bool created = false;
    const int n = SelectableTracks(effect);
    for (int i = 0; i < n; ++i) {
        if (!(mask & (1u << i))) continue;
        // A child that cannot be made is passed over, and one success is enough. Going up by index
        // makes the lowest created track the first child of an empty ring.
        if (eSoundTrackInstance* child = CreateTrack(i, effect->aTracks[i], effect)) {
            child->Play(tStartOffset);
            created = true;
        }
    }
    return created;
}

eSoundTrackInstance* eSoundTrackEffectInstance::CreateTrack(int index, const eSoundTrack* track,
                                                            const eSoundEffect* current) {
    if (!track) return nullptr;
    if (const eSoundTrackEffect* t = dcast<const eSoundTrackEffect*>(track)) {
        const eSoundEffect* nested = t->hEffect.Get();
        // An effect that runs above this instance would nest without end.
        if (nested && (nested == current || IsRunning(nested))) return nullptr;
        // The constructor links the new instance into this ring, which owns it from then on; the
        // caller must not delete it. A nested track without an effect is let through and stops
        // itself at its first update.
        return new eSoundTrackEffectInstance(pSound, this, index, track);
    }
    if (dcast<const eSoundTrackData*>(track)) return new eSoundTrackDataInstance(pSound, this, index, track);
    return nullptr;
}

void eSoundTrackEffectInstance::UpdateChildren(cTimeValue dt, float pitch) {
    eSoundTrackInstance* child = pFirstChild;
    while (child) {
        // The next child is found before Update runs, so the walk does not depend on the state of
        // this child afterwards.
        eSoundTrackInstance* next = child->pNext == pFirstChild ? nullptr : child->pNext;
        child->Update(dt, pitch);
        child = next;
    }
}

// The destructor of each child unlinks it and moves pFirstChild on, so the loop ends when the ring
// is empty.
void eSoundTrackEffectInstance::FreeChildInstances() {
    while (pFirstChild) delete pFirstChild;
}

bool eSoundTrackEffectInstance::AllChildrenStopped() const {
    // An empty ring counts as stopped, which lets UpdatePlaying and UpdateStopping go on when
    // there are no children.
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext)
        if (c->nState != kStopped) return false;
    return true;
}

void eSoundTrackEffectInstance::Stop(bool immediate) {
    if (nState == kStopped) {
        // An immediate stop leaves no children, also where a stop while starting or a
        // damaged saved record left some under a stopped instance.
        if (immediate) FreeChildInstances();
        return;
    }
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext) c->Stop(immediate);
    if (immediate) {
        FreeChildInstances();
        pSound->nOcclusionBin = -1;
        nState = kStopped;
        if (!pParent && (pSound->nFlags & eSound::kStartNotified)) {
            // The state and the flag change before the events go out, so a listener sees a stopped
            // sound and a second stop from inside the call sends nothing more. Only the root sends
            // them, and only if a start was announced.
            pSound->nFlags &= static_cast<unsigned short>(~eSound::kStartNotified);
            pSound->Notify1(eSound::kEventStopped, nullptr);
            pSound->Notify2(eSound::kEventStopped, nullptr);
        }
        return;
    }
    // A soft stop has nothing to release while the instance is still waiting. One that is already
    // stopping keeps its tStopTime, so repeated calls do not prolong the release.
    if (nState == kStarting) {
        nState = kStopped;
    } else if (nState == kPlaying) {
        nState = kStopping;
        tStopTime = 0;
    }
}

void eSoundTrackEffectInstance::StopHardwareSound() {
    // Gives up the voices but leaves states and clocks as they are, so the tracks go on silently
    // and can get a voice again later.
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext)
        c->StopHardwareSound();
}

bool eSoundTrackEffectInstance::CheckAudible(const mOCS& listener, float* audibility) const {
    // A paused sound counts as inaudible, which makes CullByDistance release its voices.
    if (pSound->IsPausedByUser() || pSound->IsPausedByOwner() || pSound->IsPausedByGroup()) return false;
    if (nState == kStopped || nState == kStarting) return false;
    const eSoundEffect* effect = hEffect.Get();
    // Tested before the 3D mute, so that mute does not silence sounds without a position. They get
    // 0, the same rating as a sound right at the listener.
    if ((pSound->nFlags & eSound::kTwoD) || (effect && effect->GetFlag(eSoundEffect::kNonPositional))) {
        if (audibility) *audibility = 0.0f;
        return true;
    }
    if (eSound::Is3DMuted()) return false;
    const float r = pSound->fDopplerRadiusMult * GetCullRadius();
    const float d2 = (pSound->ocsLocalToWorld.position - listener.position).LengthSquared();
    if (d2 > r * r) return false;
    // The rating is the squared share of the radius: 10 units away with a radius of 20 gives
    // 100/400, or 0.25, and the edge gives 1. A radius of 0 gets here only at distance 0, and the
    // test avoids dividing by it.
    if (audibility) *audibility = r > 0.0f ? d2 / (r * r) : 0.0f;
    return true;
}

void eSoundTrackEffectInstance::CullByDistance(const mOCS& listener, float* audibility) {
    // The children are tested only when this level is audible. On the change to inaudible, the
    // voices below are released once.
    if (CheckAudible(listener, audibility)) {
        SetAudible(true);
        for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext)
            c->CullByDistance(listener, nullptr);
    } else if (IsAudible()) {
        SetAudible(false);
        StopHardwareSound();
    }
}

float eSoundTrackEffectInstance::GetCullRadius() const {
    // The radius is the largest among the children and is cached until the ring or a saved record
    // changes it. Without children it is 0.
    if (!GetFlag(kCullRadiusDirty)) return fCullRadius;
    float r = 0.0f;
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext) {
        const float cr = c->GetCullRadius();
        if (cr > r) r = cr;
    }
    fCullRadius = r;
    const_cast<eSoundTrackEffectInstance*>(this)->nFlags &= ~static_cast<unsigned int>(kCullRadiusDirty);
    return r;
}

void eSoundTrackEffectInstance::UpdateHardwareSound(int nListeners, const mOCS* frames,
                                                    const eSoundControls* parent) {
    if (!pFirstChild) return;
    if (!IsAudible()) {
        StopHardwareSound();
        return;
    }
    // The root builds the controls from the master and group volumes; a nested effect starts from
    // a copy of its parent's.
    eSoundControls controls(true);
    if (parent) {
        controls = *parent;
    } else {
        const eSoundGroup* group = pSound->hGroup.Get();
        const eSoundEffect* effect = hEffect.Get();
        controls.fVolume = eAudio::s_fMasterVolume * (group ? group->instance.GetVolume() : 1.0f);
        if (effect && effect->GetFlag(eSoundEffect::kDry)) {
            controls.nBus = 1;
        } else {
            controls.nBus = 0;
            controls.fReverbSend = group ? group->instance.GetReverbLevel(true) : 0.0f;
        }
    }
    controls.nListener = pSound->nListener;
    // An index outside the frames given falls back to the first one: with one listener, an
    // nListener of 2 uses frame 0.
    const int listener = pSound->nListener > 0 && pSound->nListener < nListeners ? pSound->nListener : 0;
    // Occlusion is tested once, at the root, and reaches the tracks through the copied controls.
    // The root has no track, so only nested effects apply graphs here.
    if (!pParent) {
        if (frames && nListeners > 0) pSound->OcclusionTest(frames[listener], controls);
    } else {
        ComputeControls(&controls);
    }
    // The children receive the controls as const and work on copies, so one track's graphs do not
    // alter its siblings' controls.
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext)
        c->UpdateHardwareSound(nListeners, frames, &controls);
}

void eSoundTrackEffectInstance::Write(cOutStream& out) const {
    eSoundTrackInstance::Write(out);
    out.Write(hEffect);
    if (!hEffect.Get()) return;
    for (float r : fRandom) out.Write(r, false);
    for (eSoundTrackInstance* c = pFirstChild; c; c = c->pNext == pFirstChild ? nullptr : c->pNext) {
        // A true goes before each child and a false after the last, so Read needs no count.
        out.Write(true);
        out.Write(c->nTrackIndex, 32, false);
        out.Write(c->GetTrackType(), 32, false);
        c->Write(out);
    }
    out.Write(false);
}

void eSoundTrackEffectInstance::Read(cInStream& in) {
    // The record replaces the whole tree, so old children must go before the new ones are linked
    // in.
    FreeChildInstances();
    eSoundTrackInstance::Read(in);
    in.Read(hEffect);
    const eSoundEffect* effect = hEffect.Get();
    if (!effect) return;
    for (float& r : fRandom) {
        in.Read(r, false);
        r = Finite(r);
    }
    for (;;) {
        bool more = false;
        in.Read(more);
        if (!more || in.IsUnderflow()) return;
        int index = -1, type = 0;
        in.Read(index, 32, false);
        in.Read(type, 32, false);
        const eSoundTrack* track = index >= 0 && index < effect->aTracks.GetSize() ? effect->aTracks[index] : nullptr;
        // No current effect is passed, because hEffect has been read by now and IsRunning begins
        // with this instance.
        eSoundTrackInstance* child = track ? CreateTrack(index, track, nullptr) : nullptr;
        if (!child) {
            // A child that cannot be made again leaves the rest of the record unreadable.
            in.SetUnresolvedReference(true);
            return;
        }
        child->Read(in);
        // After a failure inside the child, the position in the stream can no longer be relied on
        // for the next one.
        if (in.IsUnderflow() || in.HasUnresolvedReference()) return;
    }
}

// --- Data instance ------------------------------------------------------------------------------

eSoundTrackDataInstance::eSoundTrackDataInstance(eSound* sound, eSoundTrackEffectInstance* parent, int index,
                                                 const eSoundTrack* track)
    : eSoundTrackInstance(sound, parent, index, track) {}

// The voice is tied to this instance by nChannel alone, so it has to be stopped before that number
// is lost.
eSoundTrackDataInstance::~eSoundTrackDataInstance() { StopHardwareSound(); }

const eSoundTrackData* eSoundTrackDataInstance::GetDataTrack() const {
    return dcast<const eSoundTrackData*>(GetTrack());
}

void eSoundTrackDataInstance::Update(cTimeValue dt, float pitch) {
    // The returned pitch is dropped, since a data instance has no children to pass it to.
    AdvanceClock(dt, pitch);
    switch (nState) {
        case kStarting:
            UpdateStarting();
            break;
        case kPlaying:
            UpdatePlaying();
            break;
        case kStopping:
            tStopTime += dt;
            UpdateStopping();
            break;
        default:
            break;
    }
}

void eSoundTrackDataInstance::Play(cTimeValue start) {
    nState = kStarting;
    tStartOffset = start;
}

void eSoundTrackDataInstance::UpdateStarting() {
    if (tElapsed < tDelay) return;
    nState = kPlaying;
    tElapsed = tStartOffset;
    fPlayTime = tStartOffset.GetSeconds();
}

void eSoundTrackDataInstance::UpdatePlaying() {
    const eSoundTrackData* track = GetDataTrack();
    const eSoundData* data = track ? track->hData.Get() : nullptr;
    if (track && !(pSound->nFlags & eSound::kStartNotified)) {
        // Streamed data is announced only once its voice has really started; data in memory, or
        // missing data, is announced at once. The flag sits on the sound, so the first track to
        // get here speaks for all of them.
        if (!data || !data->bStreamed || (nChannel >= 0 && eAudio::HasSoundStarted(nChannel))) {
            pSound->nFlags |= eSound::kStartNotified;
            pSound->Notify1(eSound::kEventStarted, track);
            pSound->Notify2(eSound::kEventStarted, track);
        }
    }
    // While there is a voice, it decides when the track ends, and the clock is not consulted.
    if (nChannel >= 0) {
        if (!eAudio::IsSoundPlaying(nChannel)) Stop(true);
        return;
    }
    // An audible track without a voice waits here, as UpdateHardwareSound is what begins one.
    if (IsAudible()) return;
    if (!track || !data) {
        Stop(true);
        return;
    }
    // Unheard, the track keeps time and ends as if it had been heard.
    if (!data->bLoop && fPlayTime > track->GetLengthEstimate().GetSeconds()) Stop(true);
}

void eSoundTrackDataInstance::UpdateStopping() {
    // Without a release graph GetReleaseTime is 0, so the track ends at its first update after the
    // stop. A voice that runs out ends it early as well.
    const bool finished = bReleaseDone || tStopTime >= GetReleaseTime() ||
                          (nChannel >= 0 && !eAudio::IsSoundPlaying(nChannel));
    if (finished) Stop(true);
}

void eSoundTrackDataInstance::Stop(bool immediate) {
    // A track still waiting for its delay stops at once, even on a soft stop, as it has nothing to
    // fade out.
    if (nState == kStarting) nState = kStopped;
    if (immediate) {
        StopHardwareSound();
        nState = kStopped;
    } else if (nState == kPlaying) {
        nState = kStopping;
        tStopTime = 0;
    }
}

void eSoundTrackDataInstance::StopHardwareSound() {
    if (nChannel < 0) return;
    eAudio::StopSound(nChannel);
    // A channel of -1 means no voice, so the next audible hardware update begins a new one instead
    // of updating the old.
    nChannel = -1;
}

// Pauses and the 3D mute are not tested here, because the parent's check covers them before it
// goes down to its children. The rating is left untouched.
bool eSoundTrackDataInstance::CheckAudible(const mOCS& listener, float*) const {
    if (nState == kStopped || nState == kStarting) return false;
    const eSoundTrackData* track = GetDataTrack();
    if (!track || !track->hData.Get()) return false;
    const eSoundEffect* effect = GetParentEffect();
    if ((pSound->nFlags & eSound::kTwoD) || (effect && effect->GetFlag(eSoundEffect::kNonPositional))) return true;
    const float r = pSound->fDopplerRadiusMult * GetCullRadius();
    return (pSound->ocsLocalToWorld.position - listener.position).LengthSquared() <= r * r;
}

void eSoundTrackDataInstance::CullByDistance(const mOCS& listener, float* audibility) {
    if (CheckAudible(listener, audibility)) {
        SetAudible(true);
    } else if (IsAudible()) {
        SetAudible(false);
        StopHardwareSound();
    }
}

// The track's own radius when its flag says so, else the effect's.
float eSoundTrackDataInstance::GetRadius(unsigned int flag, float eSoundTrackData::*own,
                                         float eSoundEffect::*inherited) const {
    const eSoundTrackData* track = GetDataTrack();
    if (!track) return 0.0f;
    // The flag and the two member pointers must name the same kind of radius, as the inner and
    // outer getters do.
    if (track->GetFlag(static_cast<int>(flag))) return track->*own;
    const eSoundEffect* effect = GetParentEffect();
    return effect ? effect->*inherited : 0.0f;
}

float eSoundTrackDataInstance::GetInnerRadius() const {
    return GetRadius(eSoundTrackData::kOwnInnerRadius, &eSoundTrackData::fInnerRadius, &eSoundEffect::fInnerRadius);
}

float eSoundTrackDataInstance::GetOuterRadius() const {
    return GetRadius(eSoundTrackData::kOwnOuterRadius, &eSoundTrackData::fOuterRadius, &eSoundEffect::fOuterRadius);
}

void eSoundTrackDataInstance::UpdateHardwareSound(int nListeners, const mOCS* frames, const eSoundControls* parent) {
    const eSoundTrackData* track = GetDataTrack();
    if (nState == kStopped || !IsAudible() || !track || !track->hData.Get() || !parent) {
        StopHardwareSound();
        return;
    }
    eSoundControls controls = *parent;
    // The filter gain is converted by eVol_dB before it is used as a volume factor.
    if (controls.bFilterGain) controls.fVolume *= static_cast<float>(eVol_dB(controls.fFilterGain));
    controls.fVolume *= track->hData.Get()->fVolume;
    // The graphs come after the data's own volume, so their clamp applies to the whole product.
    // Incoming 1.0, data 0.5 and track 0.8 give 0.4 before any graph. CalcMapping then works on
    // the finished values.
    ComputeControls(&controls);
    CalcMapping(nListeners, frames, &controls);
    UpdateHardwareSound(controls);
}

void eSoundTrackDataInstance::UpdateHardwareSound(const eSoundControls& controls) {
    if (nState == kStarting) return;
    if (nChannel >= 0) {
        eAudio::UpdateSound(nChannel, controls);
        return;
    }
    const eSoundTrackData* track = GetDataTrack();
    if (!track) return;
    // Starting at fPlayTime makes a track that was culled come in where it would have been by now.
    // If the result is negative, the next call tries again.
    nChannel = eAudio::BeginSound(track->hData, cTimeValue::FromSeconds(fPlayTime), controls,
                                  pSound->GetControllerChannel());
}

cTimeValue eSoundTrackDataInstance::GetReleaseTime() const {
    const eSoundEffect* effect = GetParentEffect();
    // The index is checked first because it is used as a shift count for the track mask.
    if (!effect || nTrackIndex < 0 || nTrackIndex >= eSoundEffect::kMaxSelectableTracks) return 0;
    float longest = 0.0f;
    for (int i = 0; i < effect->aGraphConfigs.GetSize(); ++i) {
        const eSoundGraphConfig* config = effect->aGraphConfigs[i];
        if (!config || !(config->nTrackMask & (1u << nTrackIndex))) continue;
        const eSoundGraph* graph = config->hGraph.Get();
        const eDataGraphObject* curve = graph ? graph->hGraph.Get() : nullptr;
        // The state is not tested, unlike in GraphHelper_IsValid, so the time can be worked out
        // whether or not the track is stopping.
        if (!curve || !graph->GetFlag(eSoundGraph::kRelease) || graph->nInput != eSoundGraph::kInputTime ||
            graph->nOutput != eSoundGraph::kOutputVolume)
            continue;
        const eDataGraph& g = curve->GetDataGraph();
        // The last point of the curve gives its length. Two matching curves that end at 0.5 and
        // 1.2 seconds give a release of 1.2, so the longer fade can finish.
        const float x = g.GetNumPoints() > 0 ? g.GetX(g.GetNumPoints() - 1) : 0.0f;
        if (x > longest) longest = x;
    }
    return cTimeValue::FromSeconds(longest);
}
