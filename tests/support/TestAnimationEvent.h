// An animation event kind for tests: it reads the plain event block and, when
// applied, hands itself and the model to a hook the test installs (playing another
// animation, counting, recording the order). Each event made gets the next serial
// number, so a test can tell the order in which a file's events were read.
#pragma once
#include <functional>

#include "scene/eAnimation.h"

class tAnimationEvent : public eAnimationEvent {
    cDECLARE_TYPE(tAnimationEvent)

    static constexpr unsigned int kTypeId = 0xFFE80071u;

    explicit tAnimationEvent(cBase* owner) : eAnimationEvent(owner), serial(s_nextSerial++) {}
    void AssignCopy(const cBase* source) override;
    void Apply(const eDynamicModel* model) const override;
    eColor GetDisplayColor() const override;

    // Called by Apply; tests set it and clear it again.
    static std::function<void(const eDynamicModel*, const tAnimationEvent*)> s_onApply;

    const int serial;
    static int s_nextSerial;
};
