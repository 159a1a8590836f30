// The plain controller: the entity goes where its animation's root motion, steered
// and scaled by the common state, takes it; no physics.
#pragma once
#include "entity/gcEntityController.h"

class gcSimpleController : public gcEntityController {
    cDECLARE_TYPE(gcSimpleController)

    // Remote entities snap beyond this error (or a tenth of the received speed) and
    // otherwise work it off over kCorrectionSteps moves.
    static constexpr float kSnapDistance = 5.0f;
    static constexpr int kCorrectionSteps = 4;

    explicit gcSimpleController(cBase* owner) : gcEntityController(owner) {}
    // Version 1 exactly around the base block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    void Move(cTimeValue dt) override;
    // The base stream with the full-state flag, else the short stream.
    void WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const override;
    void ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) override;
};
