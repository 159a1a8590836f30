// Scripts manage the eight player slots: bind an entity, give a viewport, assign and
// reset controllers, and read or write a few numbers of a slot.
#pragma once
#include "entity/gcDesiredEntity.h"
#include "script/gcExpression.h"

class gcDoPlayerSetEntity : public gcAction {
    cDECLARE_TYPE(gcDoPlayerSetEntity)

    explicit gcDoPlayerSetEntity(cBase* owner) : gcAction(owner), m_player(this), m_entity(this) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Nothing on a network client; a selector that finds nothing unbinds the slot.
    float Evaluate() const override;

    gcDesiredValue m_player;
    gcDesiredEntity m_entity;
};

class gcDoPlayerSetViewport : public gcAction {
    cDECLARE_TYPE(gcDoPlayerSetViewport)

    explicit gcDoPlayerSetViewport(cBase* owner) : gcAction(owner), m_player(this), m_viewport(this) {}
    // Version 4 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredValue m_player;
    gcDesiredValue m_viewport;
};

class gcDoPlayerAssignController : public gcAction {
    cDECLARE_TYPE(gcDoPlayerAssignController)

    enum gcOperation : int {
        kStartingController = 0,
        kAssignNew = 1,
        kResetControllers = 2,
        kSetJoinValue = 3,
        kResetOtherControllers = 4,
        kSetController = 5,
    };
    // Controllers 0 to 3, and 4 for keyboard and mouse.
    static constexpr int kMaxController = 4;

    explicit gcDoPlayerAssignController(cBase* owner) : gcAction(owner), m_first(this), m_second(this) {}
    // Version 5 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nOperation = kAssignNew;
    gcDesiredValue m_first;
    gcDesiredValue m_second;
};

class gcValPlayerVariable : public gcLValue {
    cDECLARE_TYPE(gcValPlayerVariable)

    enum gcVariable : int {
        kScriptValue = 0,
        kTimePlayed = 1,
        kController = 2,
        kLocalController = 3,
        kIsLocal = 4,
        kKeyboardAndMouse = 5,
    };

    explicit gcValPlayerVariable(cBase* owner) : gcLValue(owner), m_player(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // Variables 0 and 1 only.
    void Set(float value) override;

    gcDesiredValue m_player;
    int m_nVariable = kTimePlayed;
};
