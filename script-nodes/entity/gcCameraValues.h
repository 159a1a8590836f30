// Values over the game camera of a viewport or entity (validity, the view, the motion
// settings of its current state, which scripts may also write while they hold the
// camera's script lock), the streamed-cinematic configurations and playback, and an
// entity's planner state.
#pragma once
#include "core/cHandle.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "script/gcExpression.h"

class gcCamera;
class gcPlannerTask;

class gcValCameraIsValid : public gcValue {
    cDECLARE_TYPE(gcValCameraIsValid)

    explicit gcValCameraIsValid(cBase* owner) : gcValue(owner), m_camera(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredCamera m_camera;
};

class gcValCameraValue : public gcValue {
    cDECLARE_TYPE(gcValCameraValue)

    enum gcKind : int {
        kHeading = 0,
        kPitch = 1,
        kRoll = 2,
        kX = 3,
        kY = 4,
        kZ = 5,
        kHorizontalFOV = 6,
        kVerticalFOV = 7,
        kFOVScale = 8,
    };

    explicit gcValCameraValue(cBase* owner) : gcValue(owner), m_camera(this) {}
    // Version 4 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredCamera m_camera;
    int m_nValue = kHeading;
};

class gcValCameraVariable : public gcLValue {
    cDECLARE_TYPE(gcValCameraVariable)

    // Variables past the last one read 0.0 and take no writes.
    static constexpr int kNumVariables = 49;
    static constexpr int kMinPitch = 47;
    static constexpr int kMaxPitch = 48;

    explicit gcValCameraVariable(cBase* owner) : gcLValue(owner), m_camera(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // Only while `locked` equals the camera's script lock flag.
    void Set(float value) override;

    // The variable of the camera's current state (47 and 48 are every camera's).
    static float Get(const gcCamera& camera, int variable);
    static void Put(gcCamera& camera, int variable, float value);

    gcDesiredCamera m_camera;
    bool m_bLocked = false;
    int m_nVariable = 0;
};

class gcValCinematicInfo : public gcValue {
    cDECLARE_TYPE(gcValCinematicInfo)

    enum gcQuery : int {
        kFullscreenPlaying = 0,
        kHasCinematic = 1,     // 1 to 3: owner, map, game
        kGroupCount = 4,       // 4 to 6
        kConfigCount = 7,      // 7 to 9
        kLastQuery = 9,
    };

    explicit gcValCinematicInfo(cBase* owner) : gcValue(owner), m_group(this), m_entry(this) {}
    // Versions 1 and 2; version 1 holds no fields and asks query 0.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nQuery = kFullscreenPlaying;
    gcDesiredValue m_group;
    gcDesiredValue m_entry;
};

class gcValPlannerInfo : public gcValue {
    cDECLARE_TYPE(gcValPlannerInfo)

    enum gcQuery : int { kIsCurrentGoal = 0, kIsAnyGoal = 1, kIsUninterruptible = 2 };

    explicit gcValPlannerInfo(cBase* owner) : gcValue(owner), m_entity(this) {}
    // Version 1 only; the query comes before the selector.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Only on an entity controlled here, where its planning runs.
    float Evaluate() const override;

    int m_nQuery = kIsCurrentGoal;
    gcDesiredEntity m_entity;
    cHandleT<gcPlannerTask> m_task;
};
