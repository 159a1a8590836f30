// Look-at templates: registration, the two block layouts and copies.
#include "scene/eDynamicModelLookAtTemplate.h"

#include <cstring>

#include "core/cReadBlock.h"

cDEFINE_TYPE(eDynamicModelLookAtTemplate, cBase, 72, "Dynamic Model LookAt Template", nullptr, nullptr, 4, 0);

eDynamicModelLookAtTemplate::~eDynamicModelLookAtTemplate() {}

bool eDynamicModelLookAtTemplate::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 3) {
        block.Skip();
        return false;
    }
    block.Read(headingLimited);
    if (version >= 3) block.Read(rollLimited);
    block.Read(minAngles.x);
    block.Read(maxAngles.x);
    block.Read(minAngles.y);
    block.Read(maxAngles.y);
    if (version >= 3) {
        block.Read(minAngles.z);
        block.Read(maxAngles.z);
        for (mVec3* v : {&maxSpeed, &accelTime, &decelTime}) {
            block.Read(v->x);
            block.Read(v->y);
            block.Read(v->z);
        }
        return !block.IsDamaged();
    }
    // One response value r: quick turns for a small r, slow filtered ones for a
    // large one. An axis whose limits meet cannot turn, so it is not driven.
    float r = 0.0f;
    block.Read(r);
    maxSpeed.x = maxSpeed.y = 30.0f * 360.0f * (1.0f - r);
    accelTime.x = accelTime.y = decelTime.x = decelTime.y = 0.5f * r;
    if (headingLimited && minAngles.x == maxAngles.x) maxSpeed.x = 0.0f;
    if (minAngles.y == maxAngles.y) maxSpeed.y = 0.0f;
    return !block.IsDamaged();
}

void eDynamicModelLookAtTemplate::GetName(char* out) const {
    if (out) memcpy(out, name.Get(), static_cast<size_t>(name.GetLength()) + 1);
}

void eDynamicModelLookAtTemplate::AssignCopy(const cBase* source) {
    if (const eDynamicModelLookAtTemplate* other = dcast<const eDynamicModelLookAtTemplate*>(source)) *this = *other;
}
