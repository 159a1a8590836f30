// Moves of swept spheres carried into a shape's own frame.
#include "collision/mCollideInfo.h"

#include "math/mOCS.h"

void mCollideInfo::XformInv(const mCollideInfo& info, const mOCS& ocs) {
    start.XformInv(info.start, ocs);
    end.XformInv(info.end, ocs);
    dir.XformInv(info.dir, ocs.basis);
    length = info.length;
}
