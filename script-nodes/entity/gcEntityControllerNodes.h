// Actions on an entity's controllers: the primary controller, partial controllers
// and their messages, the collision shape, IK and look-at targets, and attacks.
#pragma once
#include "core/cName.h"
#include "core/cHandle.h"
#include "math/mVec.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityAttack.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"

class ePoint;

class gcDoEntitySetPrimaryController : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetPrimaryController)

    explicit gcDoEntitySetPrimaryController(cBase* owner) : gcAction(owner), m_entity(this), m_controller(this) {}
    // Versions 4 to 6: 4 holds dropped fields, 5 the name, 6 the template switch.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
    bool m_bUseTemplateDefault = false;
};

class gcDoEntityActivatePartialController : public gcAction {
    cDECLARE_TYPE(gcDoEntityActivatePartialController)

    explicit gcDoEntityActivatePartialController(cBase* owner)
        : gcAction(owner), m_entity(this), m_controller(this), m_blendTime(this) {}
    // Versions 2 and 3 (3 adds the blend time).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nOperation = 0;
    gcDesiredEnumerationEntry m_controller;
    gcDesiredValue m_blendTime;
};

// Sends a message to every partial controller of the name; the last one's value,
// 1.0 when there was none.
class gcDoEntitySendPartialControllerMessage : public gcAction {
    cDECLARE_TYPE(gcDoEntitySendPartialControllerMessage)

    explicit gcDoEntitySendPartialControllerMessage(cBase* owner)
        : gcAction(owner), m_entity(this), m_controller(this), m_message(this), m_parameters(this),
          m_eventParams(this) {}
    // Version 3 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
    gcDesiredEnumerationEntry m_message;
    cBaseArrayT<gcExpression> m_parameters;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

// Changes the collision shape of the primary controller's physics.
class gcDoEntityBipedSetShape : public gcAction {
    cDECLARE_TYPE(gcDoEntityBipedSetShape)

    explicit gcDoEntityBipedSetShape(cBase* owner) : gcAction(owner), m_entity(this), m_shape(this) {}
    // Versions 1 to 5; up to 3 the shape kind is a plain int, kept as a number node.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    mVec3 m_size{0.0f, 0.0f, 0.0f};
    gcDesiredValue m_shape;
    bool m_bShapeFlag = true;
};

// Aims the IK controllers of the name at an entity's node (modes 0, 3, 6), a point
// (1, 4, 7) or the event's transform (2, 5, 8).
class gcDoEntitySetIkTarget : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetIkTarget)

    explicit gcDoEntitySetIkTarget(cBase* owner)
        : gcAction(owner), m_entity(this), m_controller(this), m_target(this), m_blendTime(this) {}
    // Version 1 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
    // No mode until data gives one: a refused block aims nothing.
    int m_nTargetMode = -1;
    cHandleT<ePoint> m_point;
    gcDesiredEntity m_target;
    cName m_node;
    gcDesiredValue m_blendTime;
};

class gcDoEntitySetLookAtTarget : public gcAction {
    cDECLARE_TYPE(gcDoEntitySetLookAtTarget)

    explicit gcDoEntitySetLookAtTarget(cBase* owner)
        : gcAction(owner), m_entity(this), m_controller(this), m_target(this) {}
    // Version 2 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
    int m_nTargetMode = -1;
    cHandleT<ePoint> m_point;
    gcDesiredEntity m_target;
    cName m_node;
};

// Begins (0) or ends (1) an attack of the entity.
class gcDoEntityAttack : public gcAction {
    cDECLARE_TYPE(gcDoEntityAttack)

    explicit gcDoEntityAttack(cBase* owner) : gcAction(owner), m_entity(this), m_attack(this) {}
    // Versions 5 and 6 (5 holds a dropped value).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nOperation = 0;
    gcDesiredEntityAttack m_attack;
};

// The same on the first partial-body controller of the name.
class gcDoEntityPartialBodyAttack : public gcAction {
    cDECLARE_TYPE(gcDoEntityPartialBodyAttack)

    explicit gcDoEntityPartialBodyAttack(cBase* owner)
        : gcAction(owner), m_entity(this), m_attack(this), m_controller(this) {}
    // Versions 5 and 6 (5 holds a dropped value).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    int m_nOperation = 0;
    gcDesiredEntityAttack m_attack;
    gcDesiredEnumerationEntry m_controller;
};
