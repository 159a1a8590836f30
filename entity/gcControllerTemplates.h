// The templates the entity template holds for its primary controllers: one class per
// kind of controller, each with its block, its few settings and the controller class
// it makes.
#pragma once
#include <cstdint>

#include "entity/gcEntityController.h"

class gcCreatureControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcCreatureControllerTemplate)
    explicit gcCreatureControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Version 2 exactly around the base block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class gcBipedControllerTemplate : public gcCreatureControllerTemplate {
    cDECLARE_TYPE(gcBipedControllerTemplate)
    explicit gcBipedControllerTemplate(cBase* owner) : gcCreatureControllerTemplate(owner) {}
    // Versions 3 to 5; version 4 carries a switch nothing uses any more.
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;
};

class gcVehicleControllerTemplate : public gcCreatureControllerTemplate {
    cDECLARE_TYPE(gcVehicleControllerTemplate)
    explicit gcVehicleControllerTemplate(cBase* owner) : gcCreatureControllerTemplate(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    // The abstract vehicle controller: nothing is made from it.
    const cType* GetInstanceType() const override;
};

class gcAirVehicleControllerTemplate : public gcVehicleControllerTemplate {
    cDECLARE_TYPE(gcAirVehicleControllerTemplate)
    explicit gcAirVehicleControllerTemplate(cBase* owner) : gcVehicleControllerTemplate(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;
};

class gcGroundVehicleControllerTemplate : public gcVehicleControllerTemplate {
    cDECLARE_TYPE(gcGroundVehicleControllerTemplate)
    explicit gcGroundVehicleControllerTemplate(cBase* owner) : gcVehicleControllerTemplate(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;
};

class gcSimpleGroundVehicleControllerTemplate : public gcVehicleControllerTemplate {
    cDECLARE_TYPE(gcSimpleGroundVehicleControllerTemplate)
    explicit gcSimpleGroundVehicleControllerTemplate(cBase* owner) : gcVehicleControllerTemplate(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;
};

class gcSimpleControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcSimpleControllerTemplate)
    explicit gcSimpleControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;
};

class gcRigidBodyControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcRigidBodyControllerTemplate)
    enum gcRigidBodyTemplateFlags : uint8_t { kMoves = 0x1 };

    explicit gcRigidBodyControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Versions 1 and 2; the flags came with version 2 (0 before).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    uint8_t m_nFlags = 0;
};
