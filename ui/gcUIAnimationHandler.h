// The animations a dialog plays on its widgets, by channel. Playback itself comes
// with the interface animations; until then nothing plays, so a dialog waiting for
// its close animation closes at once.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class gcUIAnimation;
class gcUITemplateInstance;

class gcUIAnimationHandler {
public:
    void PlayAnimation(cHandleT<gcUIAnimation>, gcUITemplateInstance*, int, int, float, bool, bool) {}
    // Whether something plays on the instance's channel.
    bool IsPlaying(const gcUITemplateInstance*, int) const { return false; }
    void Update(cTimeValue) {}
};
