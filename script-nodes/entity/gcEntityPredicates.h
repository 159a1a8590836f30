// Small questions scripts ask of one entity: whether a selector finds it (of a
// template), whether it is active, controlled here, in a fluid, driven by a named
// controller or owning a named partial one; which client owns it and which mesh
// state its model shows, the last two assignable.
#pragma once
#include "core/cName.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "entity/gcDesiredEntityTemplate.h"
#include "script/gcExpression.h"

// The shape most of these share: an entity selector alone, in a block of one version.
template <typename Base>
class gcValEntityOnly : public Base {
public:
    explicit gcValEntityOnly(cBase* owner) : Base(owner), m_entity(this) {}
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEntity m_entity;

protected:
    template <typename Node>
    static bool ReadEntity(Node& node, cFile& file, cMemPool* pool, unsigned int version);
    void AssignEntity(const cBase* source);
};

class gcValEntityIsValid : public gcValue {
    cDECLARE_TYPE(gcValEntityIsValid)

    explicit gcValEntityIsValid(cBase* owner) : gcValue(owner), m_entity(this), m_template(this) {}
    // Version 2: the entity, the template, then the check byte.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEntityTemplate m_template;
    bool m_bCheckTemplate = false;
};

class gcValEntityIsActive : public gcValEntityOnly<gcValue> {
    cDECLARE_TYPE(gcValEntityIsActive)

    explicit gcValEntityIsActive(cBase* owner) : gcValEntityOnly(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignEntity(source); }
    float Evaluate() const override;
};

class gcValEntityIsLocallyControlled : public gcValEntityOnly<gcValue> {
    cDECLARE_TYPE(gcValEntityIsLocallyControlled)

    explicit gcValEntityIsLocallyControlled(cBase* owner) : gcValEntityOnly(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignEntity(source); }
    float Evaluate() const override;
};

class gcValEntityIsInFluid : public gcValue {
    cDECLARE_TYPE(gcValEntityIsInFluid)

    explicit gcValEntityIsInFluid(cBase* owner) : gcValue(owner), m_entity(this) {}
    // Version 1: the entity, then the node name (lower-cased).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The model's position, or its named node's; a name it lacks reads 0.0.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    cName m_node;
};

class gcValEntityIsControllerActive : public gcValue {
    cDECLARE_TYPE(gcValEntityIsControllerActive)

    explicit gcValEntityIsControllerActive(cBase* owner) : gcValue(owner), m_entity(this), m_controller(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Whether the primary controller's entry is the selected one.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
};

class gcValHasPartialController : public gcValue {
    cDECLARE_TYPE(gcValHasPartialController)

    explicit gcValHasPartialController(cBase* owner) : gcValue(owner), m_entity(this), m_controller(this) {}
    // Version 2: the entity, the entry, then the check byte.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_controller;
    bool m_bCheckActive = false;
};

class gcValEntityNetClientId : public gcValEntityOnly<gcLValue> {
    cDECLARE_TYPE(gcValEntityNetClientId)

    explicit gcValEntityNetClientId(cBase* owner) : gcValEntityOnly(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignEntity(source); }
    // The owning client's id; -1 when none.
    float Evaluate() const override;
    // Hands an entity this machine owns to another client with a live connection on
    // the game socket; anything short of that changes nothing.
    void Set(float id) override;
};

class gcValEntityMeshState : public gcValEntityOnly<gcLValue> {
    cDECLARE_TYPE(gcValEntityMeshState)

    explicit gcValEntityMeshState(cBase* owner) : gcValEntityOnly(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignEntity(source); }
    float Evaluate() const override;
    // Only on an entity controlled here; the state truncated toward zero.
    void Set(float state) override;
};
