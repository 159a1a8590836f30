// The simulated (rigid-body) and vehicle controller templates and configs, as far
// as a model template reads them when it lists its node controllers: config names,
// the ground vehicle's support nodes and the simple ground vehicle's wheel nodes.
// Their stored forms come with the controllers themselves; until then their types
// are registered without a factory, so data naming them leaves the slot empty, and
// each concrete kind makes its copies itself.
#pragma once
#include "physics/ePhysicsControllerTemplate.h"

class eSimulatedControllerConfig : public ePhysicsControllerConfig {
    cDECLARE_TYPE(eSimulatedControllerConfig)

    explicit eSimulatedControllerConfig(cBase* owner) : ePhysicsControllerConfig(owner) {}
    ~eSimulatedControllerConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
};

class eSimulatedControllerTemplate : public ePhysicsControllerTemplate {
    cDECLARE_TYPE(eSimulatedControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 563;

    explicit eSimulatedControllerTemplate(cBase* owner) : ePhysicsControllerTemplate(owner) {}
    ~eSimulatedControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // The simulated controller.
    const cType* GetInstanceType() const override;
};

class eVehicleControllerConfig : public eSimulatedControllerConfig {
    cDECLARE_TYPE(eVehicleControllerConfig)

    explicit eVehicleControllerConfig(cBase* owner) : eSimulatedControllerConfig(owner) {}
    ~eVehicleControllerConfig() override;
};

class eVehicleControllerTemplate : public eSimulatedControllerTemplate {
    cDECLARE_TYPE(eVehicleControllerTemplate)

    explicit eVehicleControllerTemplate(cBase* owner) : eSimulatedControllerTemplate(owner) {}
    ~eVehicleControllerTemplate() override;
};

// One support of a ground vehicle: which of its nodes the support state shows.
class eGroundVehicleSupportConfig : public cBase {
    cDECLARE_TYPE(eGroundVehicleSupportConfig)

    enum eFlags : unsigned int {
        kUsesMeshRotation = 0x08,  // the wheel node shows the spin
        kUsesMeshPosition = 0x20,  // the suspension node shows the compression
    };

    explicit eGroundVehicleSupportConfig(cBase* owner) : cBase(owner) {}
    ~eGroundVehicleSupportConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;

    unsigned int flags = 0;
    cName suspensionNodeName;
    cName wheelNodeName;
};

class eGroundVehicleControllerConfig : public eVehicleControllerConfig {
    cDECLARE_TYPE(eGroundVehicleControllerConfig)

    explicit eGroundVehicleControllerConfig(cBase* owner) : eVehicleControllerConfig(owner), m_supports(this) {}
    ~eGroundVehicleControllerConfig() override;
    eGroundVehicleControllerConfig& operator=(const eGroundVehicleControllerConfig& source);
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;

    cBaseArrayT<eGroundVehicleSupportConfig>& GetSupports() { return m_supports; }
    const cBaseArrayT<eGroundVehicleSupportConfig>& GetSupports() const { return m_supports; }

private:
    cBaseArrayT<eGroundVehicleSupportConfig> m_supports;
};

class eGroundVehicleControllerTemplate : public eVehicleControllerTemplate {
    cDECLARE_TYPE(eGroundVehicleControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 2309691612u;

    explicit eGroundVehicleControllerTemplate(cBase* owner) : eVehicleControllerTemplate(owner) {}
    ~eGroundVehicleControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    const cType* GetInstanceType() const override;
};

// A wheel of a simple ground vehicle: the mesh node that spins.
class eSimpleGroundVehicleWheelConfig : public cBase {
    cDECLARE_TYPE(eSimpleGroundVehicleWheelConfig)

    explicit eSimpleGroundVehicleWheelConfig(cBase* owner) : cBase(owner) {}
    ~eSimpleGroundVehicleWheelConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;

    cName nodeName;
};

class eBaseGroundVehicleControllerConfig : public eVehicleControllerConfig {
    cDECLARE_TYPE(eBaseGroundVehicleControllerConfig)

    explicit eBaseGroundVehicleControllerConfig(cBase* owner) : eVehicleControllerConfig(owner) {}
    ~eBaseGroundVehicleControllerConfig() override;
};

class eSimpleGroundVehicleControllerConfig : public eBaseGroundVehicleControllerConfig {
    cDECLARE_TYPE(eSimpleGroundVehicleControllerConfig)

    explicit eSimpleGroundVehicleControllerConfig(cBase* owner)
        : eBaseGroundVehicleControllerConfig(owner), m_wheels(this) {}
    ~eSimpleGroundVehicleControllerConfig() override;
    eSimpleGroundVehicleControllerConfig& operator=(const eSimpleGroundVehicleControllerConfig& source);
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;

    cBaseArrayT<eSimpleGroundVehicleWheelConfig>& GetWheels() { return m_wheels; }
    const cBaseArrayT<eSimpleGroundVehicleWheelConfig>& GetWheels() const { return m_wheels; }

private:
    cBaseArrayT<eSimpleGroundVehicleWheelConfig> m_wheels;
};

class eBaseGroundVehicleControllerTemplate : public eVehicleControllerTemplate {
    cDECLARE_TYPE(eBaseGroundVehicleControllerTemplate)

    explicit eBaseGroundVehicleControllerTemplate(cBase* owner) : eVehicleControllerTemplate(owner) {}
    ~eBaseGroundVehicleControllerTemplate() override;
};

class eSimpleGroundVehicleControllerTemplate : public eBaseGroundVehicleControllerTemplate {
    cDECLARE_TYPE(eSimpleGroundVehicleControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 3321321900u;

    explicit eSimpleGroundVehicleControllerTemplate(cBase* owner) : eBaseGroundVehicleControllerTemplate(owner) {}
    ~eSimpleGroundVehicleControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    const cType* GetInstanceType() const override;
};
