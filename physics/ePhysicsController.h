// The base of every physics controller: the run-time object a model's controller
// template makes for one model, which drives some of the model's rigid bodies. The
// model makes one current, and activates it with itself.
#pragma once
#include "core/cBase.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mVec.h"

class eDynamicMesh;
class eDynamicModel;
class eRigidBodyState;
class ePhysicsControllerTemplate;
struct eAnimationClipKey;

// The operations every controller that holds bodies of its own answers (the
// keyframed and the simulated controller), declared in one place; each class
// defines them, and keeps its current shape in m_nCurrentShape.
#define ePHYSICS_CONTROLLER_OPERATIONS()                                                                    \
    void Initialize() override;                                                                             \
    void Uninitialize() override;                                                                           \
    bool Activate() override;                                                                               \
    void Deactivate() override;                                                                             \
    void PostUpdate(mOCS* localToWorld) const override;                                                     \
    int ChangeShape(int shape, const mVec3& offset, bool wake) override;                                    \
    int GetCurrentShape() const override { return m_nCurrentShape; }                                        \
    void GetColliderAABB(mBox* box, const mOCS& frame) const override;                                     \
    float GetColliderSnapHeight() const override;                                                           \
    void GetVelocity(int body, const mVec3& point, mVec3* out) const override;                              \
    void GetVelocity(int body, mVec3* linear, mVec3* angular) const override;                               \
    void GetInvMass(int body, float* invMass, mVec3* invInertia, const mVec3& scale) const override;        \
    void GetLocalToWorld(int body, mOCS* out) const override;                                               \
    void GetPosition(int body, mVec3* out) const override;                                                  \
    void SetPosition(int body, const mVec3& position) override;                                             \
    void ApplyImpulse(int body, const mVec3& linear, const mVec3& angular) override;                        \
    void ApplyPositionedImpulse(int body, const mVec3& point, const mVec3& impulse) override;               \
    void ApplyPrecomputedImpulse(int body, const mVec3& linear, const mVec3& angular) override;             \
    void ApplyPositionedForce(int body, const mVec3& point, const mVec3& force) override;                   \
    void ApplyForce(int body, const mVec3& force, const mVec3& torque) override

class ePhysicsController : public cBase {
    cDECLARE_TYPE(ePhysicsController)

    // The owner is the model.
    explicit ePhysicsController(cBase* owner) : cBase(owner) {}
    ~ePhysicsController() override;
    // Template, model, gravity and activated.
    ePhysicsController& operator=(const ePhysicsController& source);

    // Version 1, no fields: controllers are not stored in data.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override = 0;

    const ePhysicsControllerTemplate* GetTemplate() const { return m_pTemplate; }
    void SetTemplate(const ePhysicsControllerTemplate* t) { m_pTemplate = t; }
    eDynamicModel* GetModel() const { return m_pModel; }
    void SetModel(eDynamicModel* model) { m_pModel = model; }
    bool IsGravityEnabled() const { return m_bGravity; }
    void EnableGravity(bool enable) { m_bGravity = enable; }
    bool IsActivated() const { return m_bActivated; }

    // --- The operations every controller offers, in table order ---
    // It becomes the model's current controller, or stops being it.
    virtual void Initialize() = 0;
    virtual void Uninitialize() = 0;
    // The model enters or leaves the world; sets or clears the activated flag.
    virtual bool Activate() = 0;
    virtual void Deactivate() = 0;
    virtual void NotifyCollidableChange(bool enabled);
    virtual void OnExternallyControlled(bool controlled);
    virtual void UpdateAuxiliaryColliders();
    // After the step: the model's new local-to-world.
    virtual void PostUpdate(mOCS* localToWorld) const = 0;
    // From the cursor (-1 to start), the next of its bodies, the cursor moved to it;
    // null and -1 when none (the base has none).
    virtual const eRigidBodyState* GetNextRigidBodyNode(int* cursor) const;
    virtual void ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int config, int state,
                                  const eDynamicMesh* mesh) const;
    virtual int ChangeShape(int shape, const mVec3& position, bool force) = 0;
    virtual int GetCurrentShape() const = 0;
    virtual int GetNumSubObjects() const = 0;
    virtual void GetColliderAABB(mBox* box, const mOCS& frame) const = 0;
    virtual float GetColliderSnapHeight() const = 0;
    // The velocity held against impulse thresholds: the point's velocity here.
    virtual void GetThresholdVelocity(int body, const mVec3& point, mVec3* out) const;
    virtual void GetVelocity(int body, const mVec3& point, mVec3* out) const = 0;
    virtual void GetVelocity(int body, mVec3* linear, mVec3* angular) const = 0;
    virtual void GetInvMass(int body, float* invMass, mVec3* invInertia, const mVec3& scale) const = 0;
    virtual void GetLocalToWorld(int body, mOCS* out) const = 0;
    virtual void GetPosition(int body, mVec3* out) const = 0;
    virtual void SetPosition(int body, const mVec3& position) = 0;
    virtual void ApplyImpulse(int body, const mVec3& linear, const mVec3& angular) = 0;
    virtual void ApplyPositionedImpulse(int body, const mVec3& point, const mVec3& impulse) = 0;
    virtual void ApplyPrecomputedImpulse(int body, const mVec3& linear, const mVec3& angular) = 0;
    virtual void ApplyPositionedForce(int body, const mVec3& point, const mVec3& force) = 0;
    virtual void ApplyForce(int body, const mVec3& force, const mVec3& torque) = 0;
    virtual void SnapConstraints();
    virtual void OnSnappedTo();
    virtual unsigned int GetHitMask() const;
    virtual unsigned int GetIgnoreMask() const;
    virtual unsigned int GetContactReportMask() const;
    virtual void SetHitMask(unsigned int mask);
    virtual void SetIgnoreMask(unsigned int mask);
    virtual void SetContactReportMask(unsigned int mask);
    virtual bool IsAnimationEnabled() const;
    virtual void SetSleepState(bool sleep, bool flag);

protected:
    void SetActivated(bool activated) { m_bActivated = activated; }

private:
    const ePhysicsControllerTemplate* m_pTemplate = nullptr;
    eDynamicModel* m_pModel = nullptr;
    bool m_bGravity = true;
    bool m_bActivated = false;
};
