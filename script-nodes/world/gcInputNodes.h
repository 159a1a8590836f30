// Scripts read the mouse and the keyboard, and change how controllers and the mouse
// behave: bindings, pointer and motion settings, calibration, rumble, cursor, drag
// box and trapping.
#pragma once
#include "core/cHandle.h"
#include "math/eColor.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "script/gcExpression.h"

class eMaterial;

class gcValMouseState : public gcValue {
    cDECLARE_TYPE(gcValMouseState)

    explicit gcValMouseState(cBase* owner) : gcValue(owner), m_mouse(this), m_buttonExpression(this) {}
    // Versions 1 to 3 (2 adds the mouse, 3 the button expression).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Mouse 0 only; a button outside 0 to 6 reads 0.0.
    float Evaluate() const override;

    gcDesiredValue m_mouse;
    int m_nState = 0;
    int m_nButton = 1;
    gcDesiredValue m_buttonExpression;
};

class gcValKeyboardState : public gcValue {
    cDECLARE_TYPE(gcValKeyboardState)

    explicit gcValKeyboardState(cBase* owner) : gcValue(owner), m_keyExpression(this) {}
    // Versions 1 and 2 (2 adds the key expression).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // A key outside 0 to 108 reads 0.0.
    float Evaluate() const override;

    int m_nState = 0;
    int m_nKey = 72;
    gcDesiredValue m_keyExpression;
};

class gcDoInputOp : public gcAction {
    cDECLARE_TYPE(gcDoInputOp)

    enum gcSource : int { kLocal = 0, kEntity = 1, kNumber = 2, kPlayerSlot = 3 };
    // Full-strength rumble of the pulse operation, in ticks.
    static constexpr int kRumblePulse = 200;

    explicit gcDoInputOp(cBase* owner)
        : gcAction(owner), m_entity(this), m_number(this), m_first(this), m_second(this), m_third(this),
          m_sprite(this) {}
    // Versions 2 to 6; blocks before 5 have their old operations 11 and 13 converted.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Always 0.0.
    float Evaluate() const override;
    // The controller the operation acts on, by the source.
    int ResolveController() const;

    gcDesiredEntity m_entity;
    int m_nSource = kEntity;
    int m_nOperation = 0;
    int m_nAnalog = 0;
    int m_nAxis = 0;
    int m_nAxisElement = 0;
    int m_nButton = 14;
    gcDesiredValue m_number;
    gcDesiredValue m_first;
    gcDesiredValue m_second;
    gcDesiredValue m_third;
    gcDesiredSprite m_sprite;
};

class gcDoMouseOp : public gcAction {
    cDECLARE_TYPE(gcDoMouseOp)

    explicit gcDoMouseOp(cBase* owner) : gcAction(owner), m_mouse(this), m_sprite(this) {}
    // Versions 1 to 3 (2 adds the sprite, 3 the mouse).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Always 0.0; mouse 0 only.
    float Evaluate() const override;

    gcDesiredValue m_mouse;
    int m_nOperation = 7;
    eColor m_colour{255, 255, 255, 255};
    cHandleT<eMaterial> m_material;
    gcDesiredSprite m_sprite;
};
