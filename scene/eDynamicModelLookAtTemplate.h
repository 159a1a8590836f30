// Look-at templates: the limits, speeds and filter times with which a model's
// look-at controller turns one mesh node, named after the mesh's look-at record.
#pragma once
#include "core/cBase.h"
#include "core/cName.h"
#include "math/mVec.h"

class eDynamicModelLookAtTemplate : public cBase {
    cDECLARE_TYPE(eDynamicModelLookAtTemplate)

    static constexpr unsigned int kVersion = 3;

    explicit eDynamicModelLookAtTemplate(cBase* owner) : cBase(owner) {}
    ~eDynamicModelLookAtTemplate() override;

    // Versions 2 and 3; another is skipped and the template keeps its values.
    // Version 2 stores one response value in place of the speeds and times.
    bool Read(cFile& file, cMemPool* pool) override;
    // Copies the name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;

    // An axis is driven when its maximum speed is above 0.
    bool UsesHeading() const { return maxSpeed.x > 0.0f; }
    bool UsesPitch() const { return maxSpeed.y > 0.0f; }
    bool UsesRoll() const { return maxSpeed.z > 0.0f; }

    // Heading, pitch and roll in x, y and z; degrees, degrees per second, seconds.
    bool headingLimited = true;
    bool rollLimited = true;
    mVec3 minAngles{0.0f, 0.0f, 0.0f};
    mVec3 maxAngles{0.0f, 0.0f, 0.0f};
    mVec3 maxSpeed{0.0f, 0.0f, 0.0f};
    mVec3 accelTime{0.5f, 0.5f, 0.5f};
    mVec3 decelTime{0.5f, 0.5f, 0.5f};
    cName name;
};
