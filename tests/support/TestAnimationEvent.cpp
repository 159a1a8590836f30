// The test event kind.
#include "tests/support/TestAnimationEvent.h"

// Registers the test event type and forwards each Apply to the hook, or does nothing when none is
// set.
cDEFINE_TYPE(tAnimationEvent, eAnimationEvent, tAnimationEvent::kTypeId, "Test Animation Event", nullptr, nullptr, 4,
             0);

std::function<void(const eDynamicModel*, const tAnimationEvent*)> tAnimationEvent::s_onApply;
int tAnimationEvent::s_nextSerial = 0;

void tAnimationEvent::AssignCopy(const cBase* source) {
    // Only the base part is assigned: `serial` is const, so a copy keeps its own number.
    if (const tAnimationEvent* other = dcast<const tAnimationEvent*>(source)) eAnimationEvent::operator=(*other);
}

void tAnimationEvent::Apply(const eDynamicModel* model) const {
    if (s_onApply) s_onApply(model, this);
}

eColor tAnimationEvent::GetDisplayColor() const { return eColor(255, 255, 255, 255); }
