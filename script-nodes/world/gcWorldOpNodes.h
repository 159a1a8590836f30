// Script actions on the world around the entities: placed and carried lights, the
// camera's environment, the physics world's settings, portals and an entity's
// planner goals. The navigation-mesh action has a unit of its own.
#pragma once
#include "core/cHandle.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredObject.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcExpression.h"

class cGroup;
class eLightInstance;
class eSky;
class gcPlannerTask;
class gcPrefabGroup;

class gcDoLightOp : public gcAction {
    cDECLARE_TYPE(gcDoLightOp)

    enum gcOperation : int { kOn = 0, kOff, kIntensity, kIntensityGraph, kColor, kColorGraph };
    enum gcTarget : int { kEntityLight = 0, kPlacedLights = 1 };

    explicit gcDoLightOp(cBase* owner);
    // Versions 3 to 5: 3 holds a light selector that is thrown away, 4 brings the
    // entity's light and a byte that 5 dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Every light instance of a group of them, in group order; nothing for null.
    void EvaluateGroup(const cGroup* group) const;
    // The lights of the prefabs whose light groups meet the mask; nothing for null.
    void EvaluatePrefabGroup(const gcPrefabGroup* group) const;
    // One placed light: only a script-controllable one with a light whose groups
    // meet the mask.
    void EvaluateLight(eLightInstance* instance) const;

    unsigned int m_nLightMask = 0;
    int m_nOperation = kIntensity;
    gcDesiredValue m_time;
    int m_nTarget = kPlacedLights;
    gcDesiredEntity m_entity;
    gcDesiredValue m_subGeom;
    gcDesiredGraph m_graph;
    gcDesiredValue m_graphSpeed;
    gcDesiredValue m_graphScale;
    gcDesiredValue m_intensity;
    unsigned int m_nColor = 0xFFFFFFFFu;
    bool m_bRandomStart = true;

private:
    float EvaluateEntityLight() const;
};

class gcDoEnvironmentOp : public gcAction {
    cDECLARE_TYPE(gcDoEnvironmentOp)

    enum gcOperation : int {
        kBlendTo = 0,
        kLightColor1 = 1,
        kLightColor2 = 2,
        kSunColor = 3,
        kSunHeading = 4,
        kSunPitch = 5,
        kSunIntensity = 6,
        kSky = 7,
        kLightColor3 = 8,
        kFogStart = 9,
        kFogEnd = 10,
        kFogColor = 11,
        kBlendToDefault = 12,
    };

    explicit gcDoEnvironmentOp(cBase* owner);
    // Versions 1 to 6: 2 adds the sky, 3 the map switch, 4 alone a dropped handle; 6
    // holds the whole environment selector, older blocks only its handle.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredCamera m_camera;
    int m_nOperation = kBlendTo;
    bool m_bLocked = false;
    gcDesiredValue m_value;
    gcDesiredValue m_time;
    unsigned int m_nColor = 0xFF808080u;
    gcDesiredEnvironment m_environment;
    cHandleT<eSky> m_sky;
    bool m_bInvalidateMaps = false;
};

class gcDoPhysicsOp : public gcAction {
    cDECLARE_TYPE(gcDoPhysicsOp)

    enum gcOperation : int {
        kSubSteps = 0,
        kVelocityIterations = 1,
        kPositionIterations = 2,
        kGravity = 3,
        kJointLimitFactor = 4,
        kUnembedFactor = 5,
    };

    explicit gcDoPhysicsOp(cBase* owner) : gcAction(owner), m_value(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 whatever it did.
    float Evaluate() const override;

    int m_nOperation = kSubSteps;
    gcDesiredValue m_value;
};

class gcDoPortalActivate : public gcAction {
    cDECLARE_TYPE(gcDoPortalActivate)

    explicit gcDoPortalActivate(cBase* owner) : gcAction(owner), m_portal(this) {
        m_portal.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
    }
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 whether or not a portal was found.
    float Evaluate() const override;

    bool m_bActivate = true;
    gcDesiredPortal m_portal;
};

class gcDoPlannerOp : public gcAction {
    cDECLARE_TYPE(gcDoPlannerOp)

    enum gcOperation : int {
        kClearGoals = 0,
        kAddGoal = 1,
        kAddGoalAfterEqual = 2,
        kStart = 3,
        kStop = 4,
        kCompleteSubtask = 5,
        kFailSubtask = 6,
        kInterrupt = 7,
    };

    explicit gcDoPlannerOp(cBase* owner);
    // Versions 1 to 5: 1 to 3 hold a dropped handle, 2 adds the participant, 3 the
    // priority, 5 the preplanning switch.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nOperation = kClearGoals;
    gcDesiredEntity m_entity;
    cHandleT<gcPlannerTask> m_task;
    gcDesiredValue m_time;
    cBasePtrT<gcDesiredObject> m_participant;
    int m_nPriority = 1;
    bool m_bPreplan = false;
};
