// Physics controller templates and configs: the data a model's physics controllers
// are made from. A template names the controller class and holds one config per
// shape; the keyframed kind is every model's default.
#pragma once
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cName.h"

class eDynamicModel;
class ePhysicsController;

class ePhysicsControllerConfig : public cBase {
    cDECLARE_TYPE(ePhysicsControllerConfig)

    explicit ePhysicsControllerConfig(cBase* owner) : cBase(owner) {}
    ~ePhysicsControllerConfig() override;
    ePhysicsControllerConfig& operator=(const ePhysicsControllerConfig& source);

    // Version 1: the name.
    bool Read(cFile& file, cMemPool* pool) override;
    // Copies the name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override = 0;

    const cName& GetNameRef() const { return m_name; }
    void SetName(const cName& name) { m_name = name; }

private:
    cName m_name;
};

class ePhysicsControllerTemplate : public cBase {
    cDECLARE_TYPE(ePhysicsControllerTemplate)

    explicit ePhysicsControllerTemplate(cBase* owner) : cBase(owner), m_configs(this) {}
    ~ePhysicsControllerTemplate() override;
    // The configs deeply, and the masks.
    ePhysicsControllerTemplate& operator=(const ePhysicsControllerTemplate& source);

    // Versions 3 to 8: the configs; in 3 to 5 one dropped int, in 4 and 5 a second;
    // from 5 the hit mask, from 7 the ignore mask, from 8 the contact report mask.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override = 0;

    // The class of the controller this template makes.
    virtual const cType* GetInstanceType() const = 0;

    // Fills a model's controller slot from the template: a null template empties
    // it, a controller of this very template is kept, any other is replaced by a
    // new one of the instance type (owner and model the model); then the one in the
    // slot is reset.
    static void CreateAndResetInstance(cMemPool* pool, eDynamicModel* model, const ePhysicsControllerTemplate* tmpl,
                                       ePhysicsController** slot);

    int GetNumConfigs() const { return m_configs.GetSize(); }
    // Config i (null for an empty slot); i must be below the count.
    ePhysicsControllerConfig* GetConfig(int i) const { return m_configs.Get(i); }
    cBaseArrayT<ePhysicsControllerConfig>& GetConfigs() { return m_configs; }
    unsigned int GetHitMask() const { return m_nHitMask; }
    unsigned int GetIgnoreMask() const { return m_nIgnoreMask; }
    unsigned int GetContactReportMask() const { return m_nContactReportMask; }

private:
    cBaseArrayT<ePhysicsControllerConfig> m_configs;  // by shape number
    unsigned int m_nHitMask = 1;
    unsigned int m_nIgnoreMask = 0;
    unsigned int m_nContactReportMask = 0;
};

class eKeyframedControllerConfig : public ePhysicsControllerConfig {
    cDECLARE_TYPE(eKeyframedControllerConfig)

    explicit eKeyframedControllerConfig(cBase* owner) : ePhysicsControllerConfig(owner) {}
    ~eKeyframedControllerConfig() override;
    // Version 1: the base config's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
};

class eKeyframedControllerTemplate : public ePhysicsControllerTemplate {
    cDECLARE_TYPE(eKeyframedControllerTemplate)

    // The keyframed controller's type id.
    static constexpr unsigned int kInstanceTypeId = 570;

    explicit eKeyframedControllerTemplate(cBase* owner) : ePhysicsControllerTemplate(owner) {}
    ~eKeyframedControllerTemplate() override;
    // Version 1: the base template's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The keyframed controller.
    const cType* GetInstanceType() const override;
};
