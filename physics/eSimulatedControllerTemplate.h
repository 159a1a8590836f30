// The simulated (rigid-body) and vehicle controller templates and configs. The
// rigid-body kinds are whole and made by the registry; the abstract vehicle kinds
// add nothing. The ground, air and simple ground vehicles' kinds live with their
// controllers.
#pragma once
#include "physics/ePhysicsControllerTemplate.h"

// One shape of a rigid-body controller: what its bodies report and how they move.
class eSimulatedControllerConfig : public ePhysicsControllerConfig {
    cDECLARE_TYPE(eSimulatedControllerConfig)

    enum eOptions : unsigned int {
        kReportsContacts = 0x1,
        kQuarterInertia = 0x2,  // the bodies' inverse inertia times 0.25
        kNeverSleep = 0x4,
        kReportsSleepEvents = 0x8,
        kAlwaysContinuous = 0x10,  // every move is swept
    };
    // Which contact kinds make events.
    enum eReportOptions : unsigned int {
        kReportSoft = 0x1,
        kReportImpact = 0x2,
        kReportRolling = 0x4,
        kReportSliding = 0x8,
    };

    explicit eSimulatedControllerConfig(cBase* owner) : ePhysicsControllerConfig(owner) {}
    ~eSimulatedControllerConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 9 to 12: the base block, options, from 10 the report options, from 12
    // the gravity scale; before 11 the quarter-inertia option is cleared.
    bool Read(cFile& file, cMemPool* pool) override;

    unsigned int GetOptions() const { return m_nOptions; }
    void SetOptions(unsigned int options) { m_nOptions = options; }
    unsigned int GetReportOptions() const { return m_nReportOptions; }
    void SetReportOptions(unsigned int options) { m_nReportOptions = options; }
    float GetGravityScale() const { return m_fGravityScale; }
    void SetGravityScale(float scale) { m_fGravityScale = scale; }

    bool ReportsContacts() const { return (m_nOptions & kReportsContacts) != 0; }
    bool HasQuarterInertia() const { return (m_nOptions & kQuarterInertia) != 0; }
    bool NeverSleep() const { return (m_nOptions & kNeverSleep) != 0; }
    bool ReportsSleepEvents() const { return (m_nOptions & kReportsSleepEvents) != 0; }
    bool AlwaysChecksContinuous() const { return (m_nOptions & kAlwaysContinuous) != 0; }
    bool ReportSoftContacts() const { return (m_nReportOptions & kReportSoft) != 0; }
    bool ReportImpactingContacts() const { return (m_nReportOptions & kReportImpact) != 0; }
    bool ReportRollingContacts() const { return (m_nReportOptions & kReportRolling) != 0; }
    bool ReportSlidingContacts() const { return (m_nReportOptions & kReportSliding) != 0; }

private:
    unsigned int m_nOptions = 0;
    unsigned int m_nReportOptions = 0;
    float m_fGravityScale = 1.0f;
};

class eSimulatedControllerTemplate : public ePhysicsControllerTemplate {
    cDECLARE_TYPE(eSimulatedControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 563;

    explicit eSimulatedControllerTemplate(cBase* owner) : ePhysicsControllerTemplate(owner) {}
    ~eSimulatedControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 2 to 9. From 7 the base block; in 7 and 8 a float that becomes every
    // config's gravity scale; from 8 the wake-up threshold. Versions 2 to 6 hold one
    // inner block of version 6: the base block and that float.
    bool Read(cFile& file, cMemPool* pool) override;
    // The simulated controller.
    const cType* GetInstanceType() const override;

    // The impulse that wakes a controller made with a threshold above 0.
    float GetWakeUpThreshold() const { return m_fWakeUpThreshold; }
    void SetWakeUpThreshold(float threshold) { m_fWakeUpThreshold = threshold; }
    // Config i as a rigid-body config, or null.
    const eSimulatedControllerConfig* GetSimulatedConfig(int i) const;

private:
    // Every rigid-body config takes the scale.
    void SetConfigsGravityScale(float scale);

    float m_fWakeUpThreshold = 0.0f;
};

class eVehicleControllerConfig : public eSimulatedControllerConfig {
    cDECLARE_TYPE(eVehicleControllerConfig)

    explicit eVehicleControllerConfig(cBase* owner) : eSimulatedControllerConfig(owner) {}
    ~eVehicleControllerConfig() override;
    // Version 1 exactly: the rigid-body config's block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class eVehicleControllerTemplate : public eSimulatedControllerTemplate {
    cDECLARE_TYPE(eVehicleControllerTemplate)

    explicit eVehicleControllerTemplate(cBase* owner) : eSimulatedControllerTemplate(owner) {}
    ~eVehicleControllerTemplate() override;
    // Version 1 exactly: the rigid-body template's block.
    bool Read(cFile& file, cMemPool* pool) override;
};
