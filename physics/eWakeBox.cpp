// The physics world's wake boxes: regions queued when something leaves a place,
// merged so that few box culls wake the bodies in them at the next step.
#include <cfloat>

#include "math/mMath.h"
#include "physics/ePhysics.h"

namespace {

// A merge that adds less than this part of the larger box's volume extends it.
constexpr float kMergeRatio = 0.2f;
// With every slot taken, a merge that adds less than this volume still happens.
constexpr float kFullMergeVolume = 10.0f;
// Volumes this close to zero give no ratio.
constexpr float kTinyVolume = 1e-5f;

float Volume(const mBox& b) {
    if (b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z) return 0.0f;
    return (b.max.x - b.min.x) * (b.max.y - b.min.y) * (b.max.z - b.min.z);
}

}  // namespace

void ePhysics::AddWakeBox(const mBox& box, bool wakeAll) {
    if (!m_bEnabled || m_nWakeBoxDisableCount > 0 || box.IsEmpty()) return;
    mBox b = box;
    b.Grow(mVec3(kWakeBoxGrowth, kWakeBoxGrowth, kWakeBoxGrowth));
    const float volume = Volume(b);

    // Only slots after the one being handled: the handled ones are done with.
    const int first = m_nHandledWakeBox + 1;
    int free = -1, bestRatio = -1, bestExtra = -1;
    float smallestRatio = FLT_MAX, smallestExtra = FLT_MAX;
    for (int i = first; i < m_nWakeBoxes; ++i) {
        const eWakeBox& slot = m_wakeBoxes[i];
        if (!slot.IsValid()) {
            free = i;
            continue;
        }
        if (wakeAll && !slot.IsWakeAll()) continue;
        if (slot.box.Contains(b) == 2) return;
        mBox merged = slot.box;
        merged.Extend(b);
        mBox overlap = slot.box;
        overlap.Retract(b);
        const float slotVolume = Volume(slot.box);
        const float extra = Volume(merged) - volume - slotVolume + Volume(overlap);
        const float larger = mMax(slotVolume, volume);
        const float ratio = larger <= kTinyVolume ? FLT_MAX : extra / larger;
        if (ratio < smallestRatio) {
            smallestRatio = ratio;
            bestRatio = i;
        }
        if (extra < smallestExtra) {
            smallestExtra = extra;
            bestExtra = i;
        }
    }

    int into = -1;
    if (bestRatio >= 0 && smallestRatio < kMergeRatio) {
        into = bestRatio;
        m_wakeBoxes[into].box.Extend(b);
    } else if (free >= 0 || m_nWakeBoxes < kMaxWakeBoxes) {
        into = free >= 0 ? free : m_nWakeBoxes++;
        m_wakeBoxes[into].box = b;
        m_wakeBoxes[into].flags = eWakeBox::kValid | (wakeAll ? eWakeBox::kWakeAll : 0u);
    } else if (bestExtra >= 0 && smallestExtra < kFullMergeVolume) {
        into = bestExtra;
        m_wakeBoxes[into].box.Extend(b);
    } else {
        return;
    }

    // Boxes now inside the one that took b are covered by it. A wake-all box stays
    // unless the one covering it wakes all too: a plain box would not wake the bodies
    // that have been awake before.
    const eWakeBox& taker = m_wakeBoxes[into];
    for (int i = first; i < m_nWakeBoxes; ++i) {
        eWakeBox& slot = m_wakeBoxes[i];
        if (i == into || !slot.IsValid()) continue;
        if (slot.IsWakeAll() && !taker.IsWakeAll()) continue;
        if (taker.box.Contains(slot.box) == 2) slot.SetFlagsOnOff(0, eWakeBox::kValid);
    }
}

void ePhysics::EnableWakeBoxes(bool enable) {
    if (!m_bEnabled) return;
    m_nWakeBoxDisableCount += enable ? -1 : 1;
}
