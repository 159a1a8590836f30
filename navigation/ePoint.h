// Points: named frames that scripts and data use as locations, and their group.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "math/mOCS.h"

class ePoint : public cObject {
    cDECLARE_TYPE(ePoint)

public:
    explicit ePoint(cBase* owner);
    ~ePoint() override;

    // The frame and the value, from a point only.
    void AssignCopy(const cBase* source) override;
    // Version 2 only: the cObject block, the frame (position, then the rows) and the value.
    bool Read(cFile& file, cMemPool* pool) override;

    const mOCS& GetFrame() const { return m_frame; }
    void SetFrame(const mOCS& frame) { m_frame = frame; }
    unsigned int GetValue() const { return m_nValue; }

private:
    mOCS m_frame;
    unsigned int m_nValue = 0;  // carried along, read by no one here
};

class ePointGroup : public cGroupT<ePoint> {
    cDECLARE_TYPE(ePointGroup)

    explicit ePointGroup(cBase* owner);
    ~ePointGroup() override;
};
