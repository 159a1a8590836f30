// The per-frame cull pass over the active sounds: each group's limit on audible
// sounds, Doppler, the nearest listener, culling by distance through the track
// trees, and the hand-over to the voices largest key first; the 3-D mute and the
// occlusion rays spread over a five-frame cycle.
#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundDSP.h"
#include "audio/eSoundGroup.h"
#include "collision/eRayCast.h"
#include "platform/eConfigBase.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"

namespace {

constexpr float kMinRadiusMult = 0.1f;
constexpr float kMaxRadiusMult = 10.0f;
// Bins used this often take no more sounds.
constexpr int kFullBin = 1000;

eSound* Merge(eSound* a, eSound* b, eSound* eSound::*next) {
    eSound* first = nullptr;
    eSound** tail = &first;
    while (a && b) {
        // Ties take from the first run, which came earlier in the ring.
        if (b->fAudibility > a->fAudibility) {
            *tail = b;
            b = b->*next;
        } else {
            *tail = a;
            a = a->*next;
        }
        tail = &((*tail)->*next);
    }
    *tail = a ? a : b;
    return first;
}

// A stable bottom-up merge sort of a singly linked list, largest audibility first.
eSound* SortByAudibility(eSound* list, eSound* eSound::*next) {
    for (int width = 1;; width *= 2) {
        eSound* result = nullptr;
        eSound* tail = nullptr;
        int merges = 0;
        for (eSound* p = list; p;) {
            ++merges;
            eSound* a = p;
            eSound* aEnd = a;
            for (int i = 1; i < width && aEnd->*next; ++i) aEnd = aEnd->*next;
            eSound* b = aEnd->*next;
            aEnd->*next = nullptr;
            eSound* bEnd = b;
            for (int i = 1; bEnd && i < width && bEnd->*next; ++i) bEnd = bEnd->*next;
            p = bEnd ? bEnd->*next : nullptr;
            if (bEnd) bEnd->*next = nullptr;
            eSound* merged = Merge(a, b, next);
            if (tail)
                tail->*next = merged;
            else
                result = merged;
            tail = merged;
            while (tail->*next) tail = tail->*next;
        }
        list = result;
        if (merges <= 1) return list;
    }
}

bool IsNonPositional(const eSound& s, const eSoundEffect* effect) {
    return (s.nFlags & eSound::kTwoD) || (effect && effect->GetFlag(eSoundEffect::kNonPositional));
}

}  // namespace

void eSound::CullAll(int nListeners, const mOCS* frames, const mVec3* velocities) {
    if (!s_pFirstActiveSound || nListeners <= 0 || !frames) return;
    s_nOcclusionTestBin = (s_nOcclusionTestBin + 1) % kNumOcclusionBins;
    s_nOcclusionTestsThisFrame = 0;
    eAudio::ResetGroupsAudibleCount();
    // The ring can change under the walk: a sound whose effect is gone stops here, and
    // its stop callback may stop or start others. Each sound is stamped as it is
    // culled, so the walk ends however the ring changed and culls no sound twice.
    if (++s_nCullPass == 0) s_nCullPass = 1;
    const unsigned int pass = s_nCullPass;
    eSound* list = nullptr;
    eSound* last = nullptr;
    for (eSound* s = s_pFirstActiveSound; s;) {
        s->nCullPass = pass;
        eSound* next = s->pActiveNext;
        s->pCullNext = nullptr;
        s->CullByDistance(nListeners, frames, velocities, last);
        if (!list) list = last;
        if (s->IsInActiveList())
            next = s->pActiveNext;
        else if (!next->IsInActiveList())
            next = s_pFirstActiveSound;  // both left: start again from the first
        s = next ? next->NextToCull(pass) : nullptr;
    }
    list = SortByAudibility(list, &eSound::pCullNext);
    for (eSound* s = list; s;) {
        eSound* next = s->pCullNext;
        s->pCullNext = nullptr;
        s->root.UpdateHardwareSound(nListeners, frames, nullptr);
        s = next;
    }
    s_nOcclusionBinUsage[s_nOcclusionTestBin] = s_nOcclusionTestsThisFrame;
}

eSound* eSound::NextToCull(unsigned int pass) {
    eSound* s = this;
    do {
        if (s->nCullPass != pass) return s;
        s = s->pActiveNext;
    } while (s && s != this);
    return nullptr;
}

void eSound::CullByDistance(int nListeners, const mOCS* frames, const mVec3* velocities, eSound*& list) {
    const eSoundEffect* effect = GetSoundEffect();
    if (!effect) {
        Stop(true);
        return;
    }
    eSoundGroup* group = hGroup.Get();
    if (group && group->nMaxPlaying > 0 && group->instance.nAudible >= group->nMaxPlaying) {
        // Over the limit the sound keeps its time without a voice.
        root.SetAudible(false);
        root.StopHardwareSound();
        return;
    }
    const eConfigBase* config = eConfigBase::s_pInstance;
    const int threshold = config ? config->nDopplerPriorityThreshold : 0;
    if (!IsNonPositional(*this, effect) && effect->nPriority > threshold)
        CalcDopplerSpeed(nListeners, frames, velocities);
    nListener = static_cast<signed char>(GetNearestListener(ocsLocalToWorld.position, nListeners, frames));
    fAudibility = 1.0f;
    root.CullByDistance(frames[nListener], &fAudibility);
    if (!root.IsAudible()) return;
    if (list) list->pCullNext = this;
    list = this;
    if (group) ++group->instance.nAudible;
}

int eSound::GetNearestListener(const mVec3& point, int nListeners, const mOCS* frames) {
    if (nListeners <= 1) return 0;
    int nearest = 0;
    float best = (point - frames[0].position).LengthSquared();
    for (int i = 1; i < nListeners; ++i) {
        const float d2 = (point - frames[i].position).LengthSquared();
        if (d2 < best) {
            best = d2;
            nearest = i;
        }
    }
    return nearest;
}

void eSound::CalcDopplerSpeed(int nListeners, const mOCS* frames, const mVec3* velocities) {
    const eSoundEffect* effect = GetSoundEffect();
    if (!effect) return;
    const float r = effect->fOuterRadius * fDopplerRadiusMult;
    const mVec3& emitter = ocsLocalToWorld.position;
    float sum = 0.0f, weights = 0.0f;
    for (int i = 0; i < nListeners; ++i) {
        const mVec3 rel = velocities ? vVelocity - velocities[i] : vVelocity;
        const mVec3 dir = emitter - frames[i].position;
        const float d = dir.Length();
        const float radial = rel.Dot(dir) / (d > 0.001f ? d : 0.001f);
        // Near listeners count most; listeners beyond the radius still count a little.
        const float w = r - d > 0.1f ? r - d : 0.1f;
        sum += radial * w;
        weights += w;
    }
    if (!(weights > 0.0f)) return;
    fDopplerSpeed = sum / weights;
    const float mult = 1.0f + fDopplerSpeed / kSpeedOfSound;
    fDopplerRadiusMult = mult < kMinRadiusMult ? kMinRadiusMult : mult > kMaxRadiusMult ? kMaxRadiusMult : mult;
}

void eSound::MuteAll3D(bool mute) {
    if (mute)
        ++s_nMuteAll3D;
    else if (s_nMuteAll3D > 0)
        --s_nMuteAll3D;
}

int eSound::GetOcclusionTestBin() {
    int best = -1;
    for (int i = 0; i < kNumOcclusionBins; ++i)
        if (s_nOcclusionBinUsage[i] < kFullBin && (best < 0 || s_nOcclusionBinUsage[i] < s_nOcclusionBinUsage[best]))
            best = i;
    if (best >= 0) ++s_nOcclusionBinUsage[best];
    return best;
}

void eSound::OcclusionTest(const mOCS& listener, eSoundControls& controls) {
    const eWorld* world = eAudio::s_pWorld;
    if (s_nOcclusionBitmask == 0 || !world || IsNonPositional(*this, GetSoundEffect())) return;
    bool test = false;
    if (nOcclusionBin == -1) {
        nOcclusionBin = static_cast<short>(GetOcclusionTestBin());
        test = true;
    } else if (nOcclusionBin == s_nOcclusionTestBin) {
        ++s_nOcclusionTestsThisFrame;
        test = true;
    }
    const mVec3& emitter = ocsLocalToWorld.position;
    if (test) {
        hRoom = world->GetRoomFromPos(dcast<const eRoom*>(hRoom.Get()), emitter, false);
        eRayCast ray(emitter, listener.position, s_nOcclusionBitmask, 0, true);
        if (ray.Intersect())
            nFlags |= kOccluded;
        else
            nFlags &= static_cast<unsigned short>(~kOccluded);
    }
    if (!(nFlags & kOccluded)) return;
    const eRoom* room = dcast<const eRoom*>(hRoom.Get());
    const eRoomData* data = room ? room->GetRoomData() : nullptr;
    if (!data) return;
    const cArray<cHandleT<eSoundDSP>>& dsps = data->GetDSPs();
    for (int i = 0; i < dsps.GetSize(); ++i) {
        if (const eSoundDSPFilter* filter = dcast<const eSoundDSPFilter*>(dsps[i].Get())) {
            controls.fFilterGain = filter->fFilterGain;
            controls.nFilterType = filter->nFilterType;
            controls.fFilterFrequency = filter->fFilterFrequency;
            controls.fFilterQ = filter->fFilterQ;
            return;
        }
    }
}
