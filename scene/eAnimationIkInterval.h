// A window of an animation's phase during which one inverse-kinematics controller
// of the model is switched on, with the value and option it is given then.
#pragma once
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cSubHandle.h"
#include "math/mVec.h"

class eAnimationClipConfig;

class eAnimationIkInterval : public cBase {
    cDECLARE_TYPE(eAnimationIkInterval)

    static constexpr unsigned int kVersion = 4;

    // The clip configurations of the animation that owns an interval; null when the
    // owner is not an animation. The animation's unit installs it.
    using cOwnerClipConfigsFn = const cBaseArrayT<eAnimationClipConfig>* (*)(const cBase* owner);
    static cOwnerClipConfigsFn s_pGetOwnerClipConfigs;

    explicit eAnimationIkInterval(cBase* owner) : cBase(owner) {}
    ~eAnimationIkInterval() override;

    // Versions 1 to 4: the controller (the enumeration's reference record and the
    // entry's u32 sub-handle); the interval, stored as fractions from version 4 and
    // as two tick counts before (see SetIntervalFromTicks); from version 2 the
    // value; from version 3 the option byte.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Ticks as fractions of the longest total length among the configurations
    // (null ones count 0), clamped to [0, 1]; (0, 0) when that length is not
    // positive or there are no configurations.
    void SetIntervalFromTicks(int start, int end, const cBaseArrayT<eAnimationClipConfig>* configs);

    const cEnumeration::Pair& GetController() const { return m_controller; }
    const mVec2& GetInterval() const { return m_interval; }
    float GetValue() const { return m_fValue; }
    bool GetOption() const { return m_bOption; }

private:
    cEnumeration::Pair m_controller;
    mVec2 m_interval{0.0f, 0.0f};
    float m_fValue = -1.0f;
    bool m_bOption = false;
};
