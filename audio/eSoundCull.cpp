// The per-frame cull pass over the active sounds: each group's limit on audible
// sounds, the nearest listener, culling by distance through the track trees, and
// the hand-over to the voices loudest-key first; the 3-D mute and occlusion.
#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "audio/eSoundGroup.h"


void eSound::CullAll(int nListeners, const mOCS* frames, const mVec3*) {
    if (!s_pFirstActiveSound || nListeners <= 0 || !frames) return;
    s_nOcclusionTestBin = (s_nOcclusionTestBin + 1) % kNumOcclusionBins;
    s_nOcclusionTestsThisFrame = 0;
    eAudio::ResetGroupsAudibleCount();
    eSound* list = nullptr;
    eSound* last = nullptr;
    eSound* first = s_pFirstActiveSound;
    for (eSound* s = first; s;) {
        eSound* next = s->pActiveNext;
        if (next == first) next = nullptr;
        s->pCullNext = nullptr;
        if (!s->GetSoundEffect()) {
            s->Stop(true);
        } else {
            eSoundGroup* group = s->hGroup.Get();
            if (group && group->nMaxPlaying > 0 && group->instance.nAudible >= group->nMaxPlaying) {
                s->root.SetAudible(false);
                s->root.StopHardwareSound();
            } else {
                int nearest = 0;
                float best = (s->ocsLocalToWorld.position - frames[0].position).LengthSquared();
                for (int i = 1; i < nListeners; ++i) {
                    const float d2 = (s->ocsLocalToWorld.position - frames[i].position).LengthSquared();
                    if (d2 < best) {
                        best = d2;
                        nearest = i;
                    }
                }
                s->nListener = static_cast<signed char>(nearest);
                s->fAudibility = 1.0f;
                s->root.CullByDistance(frames[nearest], &s->fAudibility);
                if (s->root.IsAudible()) {
                    if (last)
                        last->pCullNext = s;
                    else
                        list = s;
                    last = s;
                    if (group) ++group->instance.nAudible;
                }
            }
        }
        if (!s_pFirstActiveSound) break;
        s = next;
    }
    // Stable merge, largest audibility first.
    auto merge = [](eSound* a, eSound* b) {
        eSound* first = nullptr;
        eSound** tail = &first;
        while (a && b) {
            if (b->fAudibility > a->fAudibility) {
                *tail = b;
                b = b->pCullNext;
            } else {
                *tail = a;
                a = a->pCullNext;
            }
            tail = &(*tail)->pCullNext;
        }
        *tail = a ? a : b;
        return first;
    };
    // Bottom-up merge sort on the singly linked list.
    for (int width = 1;; width *= 2) {
        eSound* result = nullptr;
        eSound* tail = nullptr;
        int merges = 0;
        eSound* p = list;
        while (p) {
            ++merges;
            eSound* a = p;
            eSound* aEnd = a;
            for (int i = 1; i < width && aEnd->pCullNext; ++i) aEnd = aEnd->pCullNext;
            eSound* b = aEnd->pCullNext;
            aEnd->pCullNext = nullptr;
            eSound* bEnd = b;
            for (int i = 1; bEnd && i < width && bEnd->pCullNext; ++i) bEnd = bEnd->pCullNext;
            p = bEnd ? bEnd->pCullNext : nullptr;
            if (bEnd) bEnd->pCullNext = nullptr;
            eSound* merged = merge(a, b);
            if (tail)
                tail->pCullNext = merged;
            else
                result = merged;
            tail = merged;
            while (tail->pCullNext) tail = tail->pCullNext;
        }
        list = result;
        if (merges <= 1) break;
    }
    for (eSound* s = list; s;) {
        eSound* next = s->pCullNext;
        s->pCullNext = nullptr;
        s->root.UpdateHardwareSound(nListeners, frames, nullptr);
        s = next;
    }
    s_nOcclusionBinUsage[s_nOcclusionTestBin] = s_nOcclusionTestsThisFrame;
}

void eSound::MuteAll3D(bool mute) { s_nMuteAll3D += mute ? 1 : -1; }

void eSound::OcclusionTest(const mOCS&, eSoundControls&) {
    // Without occluders nothing is ever occluded.
    if (s_nOcclusionBitmask == 0) nFlags &= static_cast<unsigned short>(~kOccluded);
}
