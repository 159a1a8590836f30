// Registration of gcUIAnimation and its group.
#include "ui/gcUIAnimation.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcUIAnimation, cObject, 2727156593u, "UI Animation", "UIAnimations", "uan", 4, cType::kExternal);
cDEFINE_TYPE(gcUIAnimationGroup, cGroup, 690, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcUIAnimation::Type()));
