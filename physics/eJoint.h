// Joints: data of a dynamic mesh that ties two of its collider bodies together, or
// one body to the world, and the run-time state a model keeps for each. The kinds
// of joint add their rows to the constraint solver.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cName.h"
#include "math/mOCS.h"

class cReadBlock;
class eConstraintSolver;
class eDynamicModel;
class eJointRowBuilder;
class eJointState;
class eRigidBodyState;

// The limits of a hinge (one angle) or of a ball-and-socket joint (one per axis),
// in degrees, with their construction defaults.
template <typename T>
struct eJointLimits {
    T hardLower = T(-45.0f);
    T hardUpper = T(45.0f);
    T softLower = T(-45.0f);
    T softUpper = T(45.0f);
    T speedLower = T(0.0f);  // soft motor toward each limit
    T speedUpper = T(0.0f);
    T strengthLower = T(0.0f);
    T strengthUpper = T(0.0f);
    T spare1 = T(0.0f);  // read and copied, used by nothing
    T spare2 = T(0.0f);
};

class eJoint : public cBase {
    cDECLARE_TYPE(eJoint)

    enum eFlags : unsigned int {
        kBodiesCollide = 0x1,  // the two joined bodies collide with each other
        kHardLimit = 0x2,
        kSoftLimit = 0x4,
    };
    enum eKind : int { kBallSocket = 0, kHinge = 1, kFixed = 2 };

    explicit eJoint(cBase* owner) : cBase(owner) {}
    ~eJoint() override;
    // Name, nodes, frames, flags and kind.
    eJoint& operator=(const eJoint& source);

    // Version 1: name, node A, node B, frame A, frame B, flags.
    bool Read(cFile& file, cMemPool* pool) override;

    // The class of the run-time state.
    virtual const cType* GetInstanceType() const;
    // The most solver rows the joint adds in one step, by its flags.
    virtual int GetConstraintRows() const = 0;
    // The most rows of the kind whatever the flags and the lock (a locked joint adds
    // limit rows its flags do not count): the state's row impulses are this many.
    virtual int GetMaxConstraintRows() const { return GetConstraintRows(); }
    // How many joint values the state keeps.
    virtual int GetStateSize() const = 0;
    virtual void ComputeJointState(cArray<float>& values, const eRigidBodyState* a, const eRigidBodyState* b,
                                   const mOCS& frameA, const mOCS& frameB, bool locked, bool lockJustSet) const = 0;
    virtual void AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b,
                                eJointState* state, float dt) const = 0;

    // Makes or replaces the joint's state in the slot: a state of another joint goes;
    // an empty slot gets a new state of the instance type (kept only when it is a
    // joint state); then the state takes the joint and is reset.
    static void CreateJointStateInstance(cMemPool* pool, eDynamicModel* model, const eJoint* joint,
                                         eJointState** slot);

    const cName& GetNameRef() const { return m_name; }
    // Mesh collider indices; B is -1 for a joint to the world.
    int GetNodeA() const { return m_nNodeA; }
    int GetNodeB() const { return m_nNodeB; }
    void SetNodes(int a, int b) {
        m_nNodeA = a;
        m_nNodeB = b;
    }
    // The joint's frame in body A's space, and in body B's.
    const mOCS& GetFrameA() const { return m_frameA; }
    const mOCS& GetFrameB() const { return m_frameB; }
    void SetFrames(const mOCS& a, const mOCS& b) {
        m_frameA = a;
        m_frameB = b;
    }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int flags) { m_nFlags = flags; }
    bool IsHardLimitEnabled() const { return (m_nFlags & kHardLimit) != 0; }
    bool IsSoftLimitEnabled() const { return (m_nFlags & kSoftLimit) != 0; }
    int GetKind() const { return m_nKind; }

protected:
    void SetKind(int kind) { m_nKind = kind; }
    // With body B the reference frame is frame A and the other frame B; a joint to
    // the world swaps them.
    static void GetReferenceFrames(const eRigidBodyState* b, const mOCS& frameA, const mOCS& frameB,
                                   const mOCS** reference, const mOCS** other);
    // A's angular velocity less B's (or negated, against the world).
    static mVec3 GetRelativeAngularVelocity(const eRigidBodyState* a, const eRigidBodyState* b);
    // The angle about `about` that turns `from` toward `to`, both across it.
    static float AngleAbout(const mVec3& from, const mVec3& to, const mVec3& about);

private:
    cName m_name;
    int m_nNodeA = -1;
    int m_nNodeB = -1;
    mOCS m_frameA = mOCS::Identity();
    mOCS m_frameB = mOCS::Identity();
    unsigned int m_nFlags = 0;
    int m_nKind = kBallSocket;
};

// The limits, limit response and friction the hinge and the ball-and-socket joint
// share, their block (alike but for the limits), their copy, and the opening of
// their rows.
template <typename T>
class eLimitedJoint : public eJoint {
public:
    // A soft band this narrow or less is no band at all.
    static constexpr float kMinSoftBand = 0.00001f;

    eLimitedJoint(cBase* owner, int kind) : eJoint(owner) { SetKind(kind); }

    // Versions 1 to 4: the joint's block; the limits of the kind (ReadLimits); in
    // version 4 the speeds, strengths and spares, in version 3 one speed and one
    // strength for all; the friction (stored / 60 before 4); from 2 the limit
    // response. Another version is stepped over.
    bool Read(cFile& file, cMemPool* pool) override;

    const eJointLimits<T>& GetLimits() const { return m_limits; }
    void SetLimits(const eJointLimits<T>& limits) { m_limits = limits; }
    float GetLimitResponse() const { return m_fLimitResponse; }
    void SetLimitResponse(float response) { m_fLimitResponse = response; }
    float GetFriction() const { return m_fFriction; }
    void SetFriction(float friction) { m_fFriction = friction; }

protected:
    // The limits as the block of the version holds them. A hinge: the hard limits,
    // from version 3 the soft ones. A ball-and-socket joint: in versions 1 and 2
    // the hard limits about X and Y (and Z in 2) one by one, from 3 the hard and
    // soft limit vectors.
    void ReadLimits(cReadBlock& block, unsigned int version);
    // The state's values when there are enough of them, else null; the reference and
    // other frames in world; the sign that turns A-against-B errors round against
    // the world. The joint's shared point then takes the first three rows, one along
    // each reference axis.
    const cArray<float>* BeginRows(eJointRowBuilder& rows, const eRigidBodyState* b, const eJointState* state,
                                   int numValues, const mOCS** reference, const mOCS** other, float* sign) const;

    eJointLimits<T> m_limits;
    float m_fLimitResponse = 1.0f;
    float m_fFriction = 0.0f;  // every block carries it; constructed, none
};

// Adds a joint's rows to the solver in order: the n-th row added takes row impulse
// n (warm-started from it), and a row not needed this step (error or fraction
// exactly 0) adds nothing and zeroes the impulse it would have taken. Angular rows
// are anchored at the frame positions of frame A and frame B.
class eJointRowBuilder {
public:
    eJointRowBuilder(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b, eJointState* state, float dt);

    // A point row holding pA (on A) and pB (on B or in the world) together along the axis.
    void Point(const mVec3& pA, const mVec3& pB, const mVec3& axis);
    // Point rows along two or three axes at the same points, in their order.
    void Points(const mVec3& pA, const mVec3& pB, const mVec3& axis0, const mVec3& axis1);
    void Points(const mVec3& pA, const mVec3& pB, const mVec3& axis0, const mVec3& axis1, const mVec3& axis2);
    // An angular limit row `error` degrees past its limit.
    void Limit(const mVec3& axis, float error, float response);
    // A soft-limit motor row: target speed fraction x speed, strength |fraction x
    // strength|, driving forward only for a positive fraction, else backward only.
    void Motor(const mVec3& axis, float fraction, float speed, float strength);
    void Friction(const mVec3& axis, float friction);
    // How many rows have been added.
    int GetCount() const { return m_nCount; }

private:
    // The impulse of the next row, or null past the state's array (the row then
    // keeps its own).
    float* Impulse() const { return Impulse(m_nCount); }
    float* Impulse(int row) const;
    void Skip();
    void Points(const mVec3& pA, const mVec3& pB, const mVec3* const* axes, int count);

    eConstraintSolver* m_pSolver;
    eRigidBodyState* m_pA;
    eRigidBodyState* m_pB;
    eJointState* m_pState;
    float m_fDt;
    int m_nCount = 0;
};

class eJointState : public cBase {
    cDECLARE_TYPE(eJointState)

    explicit eJointState(cBase* owner) : cBase(owner) {}
    ~eJointState() override;
    eJointState& operator=(const eJointState& source);

    // Version 1, no fields.
    bool Read(cFile& file, cMemPool* pool) override;
    // A row impulse for each row the kind can ever add and the joint's values, all
    // 0; enabled, unlocked, both bodies -1.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;

    // Takes effect at the next computation; the same value again is ignored unless
    // forced.
    void Lock(bool locked, bool force);
    // The frames in world from the bodies (frame B stays as set for a joint to the
    // world), then the joint's values.
    void ComputeJointState(const eRigidBodyState* a, const eRigidBodyState* b);

    const eJoint* GetJoint() const { return m_pJoint; }
    void SetJoint(const eJoint* joint) { m_pJoint = joint; }
    const mOCS& GetFrameAInWorld() const { return m_frameAInWorld; }
    const mOCS& GetFrameBInWorld() const { return m_frameBInWorld; }
    void SetFrameBInWorld(const mOCS& frame) { m_frameBInWorld = frame; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsLocked() const { return m_bLocked; }
    bool IsLockChanged() const { return m_bLockChanged; }
    cArray<float>& GetRowImpulses() { return m_rowImpulses; }
    const cArray<float>& GetRowImpulses() const { return m_rowImpulses; }
    const cArray<float>& GetValues() const { return m_values; }
    int GetBodyA() const { return m_nBodyA; }
    int GetBodyB() const { return m_nBodyB; }
    void SetBodies(int a, int b) {
        m_nBodyA = a;
        m_nBodyB = b;
    }

private:
    mOCS m_frameAInWorld = mOCS::Identity();
    mOCS m_frameBInWorld = mOCS::Identity();
    const eJoint* m_pJoint = nullptr;
    bool m_bEnabled = true;
    bool m_bLocked = false;
    bool m_bLockChanged = false;
    cArray<float> m_rowImpulses;
    cArray<float> m_values;
    int m_nBodyA = -1;
    int m_nBodyB = -1;
};
