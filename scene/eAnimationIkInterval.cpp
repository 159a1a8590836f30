// IK intervals: reading every version, with old tick counts turned into fractions
// of the owning animation's longest clip configuration.
#include "scene/eAnimationIkInterval.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cTimeValue.h"
#include "math/mMath.h"
#include "scene/eAnimationClipConfig.h"

// Loads and copies the window in which an IK controller runs, kept as a start and end fraction
// between 0 and 1. Read takes the fractions straight from version 4 data. Older data goes through
// SetIntervalFromTicks, which needs the owner's clip configurations, so those must be loaded
// before an old interval is read.
cDEFINE_TYPE(eAnimationIkInterval, cBase, 4065743216u, "Animation IK Interval", nullptr, nullptr, 4, 0);

eAnimationIkInterval::cOwnerClipConfigsFn eAnimationIkInterval::s_pGetOwnerClipConfigs = nullptr;

eAnimationIkInterval::~eAnimationIkInterval() {}

bool eAnimationIkInterval::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion) {
        block.Skip();
        return false;
    }
    m_controller.Read(block);
    if (version >= 4) {
        block.Read(m_interval.x);
        block.Read(m_interval.y);
    } else {
        int start = 0, end = 0;
        block.Read(start);
        block.Read(end);
        const cBase* owner = GetOwner();
        // Without an owner or an installed lookup the configurations are null, and the interval
        // becomes (0, 0) while the read still goes on.
        SetIntervalFromTicks(start, end, owner && s_pGetOwnerClipConfigs ? s_pGetOwnerClipConfigs(owner) : nullptr);
    }
    // Older data leaves the value and option as they were, which on a fresh object means -1 and
    // false.
    if (version >= 2) block.Read(m_fValue);
    if (version >= 3) block.Read(m_bOption);
    return !block.IsDamaged();
}

// Finds the longest total length, then divides both ends by it. With configurations of 2 s and 4
// s, a start at 1 s and an end at 3 s give (0.25, 0.75), and an end at 5 s clamps to 1.
void eAnimationIkInterval::SetIntervalFromTicks(int start, int end, const cBaseArrayT<eAnimationClipConfig>* configs) {
    m_interval.Set(0.0f, 0.0f);
    if (!configs) return;
    float longest = 0.0f;
    for (int i = 0; i < configs->GetSize(); ++i) {
        const eAnimationClipConfig* config = configs->Get(i);
        const float seconds = config ? cTimeValue(config->GetTotalLength()).GetSeconds() : 0.0f;
        if (seconds > longest) longest = seconds;
    }
    // Lengths of zero or less never replace the initial 0, so this also keeps the divisions below
    // from dividing by zero.
    if (longest <= 0.0f) return;
    m_interval.Set(mClamp(cTimeValue(start).GetSeconds() / longest, 0.0f, 1.0f),
                   mClamp(cTimeValue(end).GetSeconds() / longest, 0.0f, 1.0f));
}

void eAnimationIkInterval::AssignCopy(const cBase* source) {
    const eAnimationIkInterval* other = dcast<const eAnimationIkInterval*>(source);
    if (!other || other == this) return;
    m_controller = other->m_controller;
    m_interval = other->m_interval;
    m_fValue = other->m_fValue;
    m_bOption = other->m_bOption;
}

void eAnimationIkInterval::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_controller.GetHandle(), mask, this, callback, user, options);
}
