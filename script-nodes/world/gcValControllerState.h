// The one place a controller's button or state becomes a number: scripts, dialog
// input and the game flow all ask here. As a script value it resolves whose
// controller to read from its source each time it is read.
#pragma once
#include "platform/eInputJoystick.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcExpression.h"

class gcEntity;

class gcValControllerState : public gcValue {
    cDECLARE_TYPE(gcValControllerState)

    enum gcState : int {
        kPressed = 0,
        kHeld = 1,
        kReleased = 2,
        kDoubleTap = 3,
        kLastPressed = 4,
        kValue = 5,
        kHeldTime = 6,
        kIdleTime = 7,
        kPresent = 8,
        kPresenceChanged = 9,
        kIndex = 10,
        kNone = 11,
        kBinding = 12,
        kBatteryLow = 13,
        kBatteryReminder = 14,
        kExtension = 15,
        kCalibrating = 16,
        kExtensionChanged = 17,
        kPointerEnabled = 18,
        kRepeat = 19,
    };
    // Whose controller the value reads.
    enum gcSource : int {
        kLocal = 0,
        kEntity = 1,
        kNumber = 2,
        kAll = 3,
        kPlayer = 4,
        kCurrentDialog = 5,
        kPlayers = 6,
    };

    explicit gcValControllerState(cBase* owner) : gcValue(owner), m_entity(this), m_number(this) {}
    // Versions 2 and 3 (3 adds the source and the number).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Controller 0 to 3; a negative index every controller (-1) or every player's
    // controller (-2); above 3, 0.0.
    static float Evaluate(gcState state, eInputJoystick::eButton button, int controller);
    static float EvaluateController(int controller, gcState state, eInputJoystick::eButton button);
    // Sum over the controllers taken; the least idle time for state 7.
    static float EvaluateAll(gcState state, eInputJoystick::eButton button, int controller);
    // The local controller for no entity; else its player's, -1 without a player.
    static int GetEntityControllerId(gcEntity* entity);

    int m_nSource = kEntity;
    int m_nState = kPressed;
    int m_nButton = 14;
    gcDesiredEntity m_entity;
    gcDesiredValue m_number;
};
