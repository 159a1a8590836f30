// Joints: the data every kind shares, the run-time state, and the factory that
// gives a model a state per joint.
#include "physics/eJoint.h"

#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "physics/eConstraintSolver.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"

// Loads joints, gives them run-time states and feeds their rows to the solver.
// CreateJointStateInstance binds a state to its joint and sizes its arrays. ComputeJointState then
// refreshes the world frames and values, which a joint's AddConstraints reads, with BeginRows
// laying down the shared-point rows and eJointRowBuilder handing out stored impulses by row
// position. The joint is const along that path; what changes from step to step lives in the state.
cDEFINE_TYPE(eJoint, cBase, 730, "Joint", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eJointState, cBase, 738, "JointState", nullptr, nullptr, 16, 0);

// --- eJoint ---------------------------------------------------------------------------------------------

eJoint::~eJoint() {}

eJoint& eJoint::operator=(const eJoint& s) {
    m_name = s.m_name;
    m_nNodeA = s.m_nNodeA;
    m_nNodeB = s.m_nNodeB;
    m_frameA = s.m_frameA;
    m_frameB = s.m_frameB;
    m_nFlags = s.m_nFlags;
    m_nKind = s.m_nKind;
    return *this;
}

bool eJoint::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    // An unknown version is stepped over with the fields untouched. The kind is not in the block
    // and stays as it was.
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_name.Read(block);
    block.Read(m_nNodeA);
    block.Read(m_nNodeB);
    block.Read(m_frameA);
    block.Read(m_frameB);
    block.Read(m_nFlags);
    return !block.IsDamaged();
}

const cType* eJoint::GetInstanceType() const { return eJointState::Type(); }

void eJoint::GetReferenceFrames(const eRigidBodyState* b, const mOCS& frameA, const mOCS& frameB,
                                const mOCS** reference, const mOCS** other) {
    *reference = b ? &frameA : &frameB;
    *other = b ? &frameB : &frameA;
}

// The cross product gives the sine part, signed by the axis, and the dot product the cosine part,
// so the result covers the full turn and the vectors' lengths cancel. From Z to -Y about X the two
// are 1 and 0, a positive quarter turn.
float eJoint::AngleAbout(const mVec3& from, const mVec3& to, const mVec3& about) {
    mVec3 cross;
    cross.Cross(from, to);
    return mATan2(cross.Dot(about), from.Dot(to));
}

// Both cases give the reference side less the other: against the world the reference is frame B,
// taken as still, which leaves 0 - A.
mVec3 eJoint::GetRelativeAngularVelocity(const eRigidBodyState* a, const eRigidBodyState* b) {
    if (!b) return -a->GetAngularVelocity();
    return a->GetAngularVelocity() - b->GetAngularVelocity();
}

void eJoint::CreateJointStateInstance(cMemPool* pool, eDynamicModel* model, const eJoint* joint, eJointState** slot) {
    // The slot owns its state, so one made for another joint is deleted here. A state of the same
    // joint is kept and only reset.
    if (*slot && (*slot)->GetJoint() != joint) {
        delete *slot;
        *slot = nullptr;
    }
    if (!*slot) {
        const cType* type = joint ? joint->GetInstanceType() : nullptr;
        cBase* made = type ? type->New(pool, model) : nullptr;
        eJointState* state = dcast<eJointState*>(made);
        // Covers a null joint, a failed creation and an object of another type alike: deleting
        // null does nothing, and the slot stays null.
        if (!state) {
            delete made;
            return;
        }
        *slot = state;
    }
    (*slot)->SetJoint(joint);
    (*slot)->Reset(pool, true);
}

// --- eLimitedJoint -------------------------------------------------------------------------------------

template <typename T>
bool eLimitedJoint<T>::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    // The joint's own block is nested in this one and is read only when the version fits; on
    // either failure the outer block is skipped.
    if (version < 1 || version > 4 || !eJoint::Read(file, pool)) {
        block.Skip();
        return false;
    }
    ReadLimits(block, version);
    if (version == 4) {
        block.Read(m_limits.speedLower);
        block.Read(m_limits.speedUpper);
        block.Read(m_limits.strengthLower);
        block.Read(m_limits.strengthUpper);
        block.Read(m_limits.spare1);
        block.Read(m_limits.spare2);
    } else if (version == 3) {
        // One pair serves both sides. Versions 1 and 2 hold neither, so the joint keeps what it
        // had, 0 when newly constructed.
        float speed = 0.0f, strength = 0.0f;
        block.Read(speed);
        block.Read(strength);
        m_limits.speedLower = m_limits.speedUpper = T(speed);
        m_limits.strengthLower = m_limits.strengthUpper = T(strength);
    }
    block.Read(m_fFriction);
    // Brings friction stored before version 4 to the current scale: 0.5 becomes 30.
    if (version <= 3) m_fFriction *= 60.0f;
    if (version >= 2) block.Read(m_fLimitResponse);
    return !block.IsDamaged();
}

template <>
void eLimitedJoint<float>::ReadLimits(cReadBlock& block, unsigned int version) {
    block.Read(m_limits.hardLower);
    block.Read(m_limits.hardUpper);
    if (version >= 3) {
        block.Read(m_limits.softLower);
        block.Read(m_limits.softUpper);
    }
}

template <>
void eLimitedJoint<mVec3>::ReadLimits(cReadBlock& block, unsigned int version) {
    if (version >= 3) {
        block.Read(m_limits.hardLower);
        block.Read(m_limits.hardUpper);
        block.Read(m_limits.softLower);
        block.Read(m_limits.softUpper);
        return;
    }
    // Lower and upper come axis by axis: -30, 30, -20, 40 gives X -30 to 30 and Y -20 to 40.
    // Version 1 leaves Z as it was.
    block.Read(m_limits.hardLower.x);
    block.Read(m_limits.hardUpper.x);
    block.Read(m_limits.hardLower.y);
    block.Read(m_limits.hardUpper.y);
    if (version == 2) {
        block.Read(m_limits.hardLower.z);
        block.Read(m_limits.hardUpper.z);
    }
}

template <typename T>
const cArray<float>* eLimitedJoint<T>::BeginRows(eJointRowBuilder& rows, const eRigidBodyState* b,
                                                 const eJointState* state, int numValues, const mOCS** reference,
                                                 const mOCS** other, float* sign) const {
    const cArray<float>& values = state->GetValues();
    // Checked before a row is added, so on null the caller can return with the solver untouched.
    if (values.GetSize() < numValues) return nullptr;
    const mOCS& frameA = state->GetFrameAInWorld();
    const mOCS& frameB = state->GetFrameBInWorld();
    GetReferenceFrames(b, frameA, frameB, reference, other);
    *sign = b ? 1.0f : -1.0f;
    const mBasis& ref = (*reference)->basis;
    // The points stay in A, B order even when the reference is swapped, since the first belongs to
    // body A. These rows must come first to take impulses 0 to 2.
    rows.Points(frameA.position, frameB.position, ref.X, ref.Y, ref.Z);
    return &values;
}

// Other source files link to these instantiations, as the template bodies live here. They must
// follow the ReadLimits specializations, and a further T would need its own.
template class eLimitedJoint<float>;
template class eLimitedJoint<mVec3>;

// --- eJointRowBuilder -----------------------------------------------------------------------------

eJointRowBuilder::eJointRowBuilder(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b,
                                   eJointState* state, float dt)
    : m_pSolver(solver), m_pA(a), m_pB(b), m_pState(state), m_fDt(dt) {}

float* eJointRowBuilder::Impulse(int row) const {
    cArray<float>& impulses = m_pState->GetRowImpulses();
    return row < impulses.GetSize() ? &impulses[row] : nullptr;
}

void eJointRowBuilder::Skip() {
    // The count stays put, so the next row takes this same slot, starting from 0. On a hinge with
    // its limit idle and no soft limit, friction takes slot 5, not 6.
    if (float* impulse = Impulse()) *impulse = 0.0f;
}

void eJointRowBuilder::Point(const mVec3& pA, const mVec3& pB, const mVec3& axis) {
    m_pSolver->AddJointLinearConstraint(m_pA, m_pB, pA, pB, axis, m_fDt, Impulse(), 0, true);
    ++m_nCount;
}

void eJointRowBuilder::Points(const mVec3& pA, const mVec3& pB, const mVec3* const* axes, int count) {
    float* impulses[3];
    for (int k = 0; k < count; ++k) impulses[k] = Impulse(m_nCount + k);
    m_pSolver->AddJointLinearConstraints(m_pA, m_pB, pA, pB, axes, count, m_fDt, impulses, 0);
    m_nCount += count;
}

void eJointRowBuilder::Points(const mVec3& pA, const mVec3& pB, const mVec3& axis0, const mVec3& axis1) {
    const mVec3* axes[2] = {&axis0, &axis1};
    Points(pA, pB, axes, 2);
}

void eJointRowBuilder::Points(const mVec3& pA, const mVec3& pB, const mVec3& axis0, const mVec3& axis1,
                              const mVec3& axis2) {
    const mVec3* axes[3] = {&axis0, &axis1, &axis2};
    Points(pA, pB, axes, 3);
}

void eJointRowBuilder::Limit(const mVec3& axis, float error, float response) {
    if (error == 0.0f) return Skip();
    m_pSolver->AddJointAngularLimitConstraint(m_pA, m_pB, axis, m_pState->GetFrameAInWorld().position,
                                              m_pState->GetFrameBInWorld().position, error, response, m_fDt,
                                              Impulse(), 0);
    ++m_nCount;
}

void eJointRowBuilder::Motor(const mVec3& axis, float fraction, float speed, float strength) {
    if (fraction == 0.0f) return Skip();
    // Fraction -0.4 with speed 10 and strength 50 gives target speed -4, strength 20 and direction
    // 2.
    m_pSolver->AddJointAngularMotorConstraint(m_pA, m_pB, axis, m_pState->GetFrameAInWorld().position,
                                              m_pState->GetFrameBInWorld().position, fraction * speed,
                                              mAbs(fraction * strength), fraction > 0.0f ? 1 : 2, m_fDt, Impulse(), 0);
    ++m_nCount;
}

// Unlike Limit and Motor, this adds a row even for 0, so the caller decides whether friction
// applies.
void eJointRowBuilder::Friction(const mVec3& axis, float friction) {
    m_pSolver->AddJointAngularFrictionConstraint(m_pA, m_pB, axis, m_pState->GetFrameAInWorld().position,
                                                 m_pState->GetFrameBInWorld().position, 0.0f, friction, m_fDt,
                                                 Impulse(), 0);
    ++m_nCount;
}

// --- eJointState ----------------------------------------------------------------------------------------

eJointState::~eJointState() {}

eJointState& eJointState::operator=(const eJointState& s) {
    m_frameAInWorld = s.m_frameAInWorld;
    m_frameBInWorld = s.m_frameBInWorld;
    m_pJoint = s.m_pJoint;
    m_bEnabled = s.m_bEnabled;
    m_bLocked = s.m_bLocked;
    m_bLockChanged = s.m_bLockChanged;
    m_rowImpulses = s.m_rowImpulses;
    m_values = s.m_values;
    m_nBodyA = s.m_nBodyA;
    m_nBodyB = s.m_nBodyB;
    return *this;
}

void eJointState::AssignCopy(const cBase* source) {
    if (const eJointState* other = dcast<const eJointState*>(source)) *this = *other;
}

bool eJointState::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eJointState::Reset(cMemPool*, bool) {
    // The joint must be set before this, since it gives the sizes: 8 impulses and 3 values for a
    // hinge.
    const int rows = m_pJoint ? m_pJoint->GetMaxConstraintRows() : 0;
    const int values = m_pJoint ? m_pJoint->GetStateSize() : 0;
    // Emptying first keeps impulses of earlier steps from surviving as a warm start.
    m_rowImpulses.RemoveAll();
    m_values.RemoveAll();
    if (rows > 0) m_rowImpulses.SetSize(rows, 0.0f);
    if (values > 0) m_values.SetSize(values, 0.0f);
    m_bEnabled = true;
    m_bLocked = false;
    m_bLockChanged = false;
    m_nBodyA = -1;
    m_nBodyB = -1;
}

// Forcing the same value raises the change flag again, so a locked joint samples its held angle
// afresh. IsLocked changes at once but the held angle only in ComputeJointState, which must
// therefore run before rows are added.
void eJointState::Lock(bool locked, bool force) {
    if (locked == m_bLocked && !force) return;
    m_bLockChanged = true;
    m_bLocked = locked;
}

void eJointState::ComputeJointState(const eRigidBodyState* a, const eRigidBodyState* b) {
    // Returning here leaves the change flag raised, so a pending lock is still sampled by the next
    // complete call.
    if (!m_pJoint || !a) return;
    m_frameAInWorld.Xform(m_pJoint->GetFrameA(), a->GetLocalToWorld());
    if (b) m_frameBInWorld.Xform(m_pJoint->GetFrameB(), b->GetLocalToWorld());
    // Only a change to locked asks for a sample; unlocking passes false. Clearing the flag
    // afterwards makes one lock sample once.
    m_pJoint->ComputeJointState(m_values, a, b, m_frameAInWorld, m_frameBInWorld, m_bLocked,
                                m_bLockChanged && m_bLocked);
    m_bLockChanged = false;
}
