// The sequential-impulse solver: row storage, islands, Jacobians, the solve loop and
// the row builders of contacts, joints, bipeds and vehicles.
#include "physics/eConstraintSolver.h"

#include <cstring>
#include <new>

#include "collision/eCollisionContactInfo.h"
#include "collision/eScratchArray.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eVectorLanes.h"
#include "core/cMemPool.h"
#include "core/cThread.h"
#include "math/mBasis.h"
#include "math/mMath.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"

namespace {

const mVec3 kZero(0.0f, 0.0f, 0.0f);
const mVec3 kOne(1.0f, 1.0f, 1.0f);
// Directions and speeds this close to zero count as zero.
constexpr float kTiny = 1e-5f;

bool IsZero(const mVec3& v) { return v.ApproxEqual(kZero, kTiny); }

template <typename T>
T* NewArray(int count) {
    if (count <= 0) return nullptr;
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, static_cast<unsigned int>(sizeof(T)) * count,
                                  alignof(T) > 16 ? static_cast<int>(alignof(T)) : 16, "eConstraintSolver", 0);
    if (!p) return nullptr;
    T* items = static_cast<T*>(p);
    for (int i = 0; i < count; ++i) ::new (items + i) T();
    return items;
}

template <typename T>
void FreeArray(T* items) {
    if (items) cMemPool::FreeToOwner(items);  // plain records: nothing to destroy
}

float Gravity() {
    const ePhysics* physics = ePhysics::Get();
    return physics ? physics->GetGravity() : eConstraintSolver::kStandardGravity;
}

// The body's inverse mass and inverse inertia (local, scaled) from its controller;
// zero without one.
void InvMass(const eRigidBodyState* body, const mVec3& scale, float* invMass, mVec3* invInertia) {
    if (const ePhysicsController* controller = body->GetController()) {
        controller->GetInvMass(body->GetSubObjectIndex(), invMass, invInertia, scale);
        return;
    }
    *invMass = 0.0f;
    invInertia->Zero();
}

// The velocity of the point at the lever carried by the body; zero for the world.
inline __attribute__((always_inline)) mVec3 PointVelocity(const eRigidBodyState* body, const mVec3& lever) {
    if (!body) return kZero;
    mVec3 v;
    v.Cross(body->GetAngularVelocity(), lever);
    return v + body->GetLinearVelocity();
}

mVec3 AngularVelocity(const eRigidBodyState* body) { return body ? body->GetAngularVelocity() : kZero; }

eRigidBodyState* BodyOf(const eRigidBodySolverData* data) { return data ? data->body : nullptr; }

// --- Velocity and impulse operations by row type ---------------------------------------------
// The solver runs these for every row of every pass: they stay inline and pick their
// work by the row's kinds rather than through calls.

#define SOLVER_INLINE inline __attribute__((always_inline))

// The velocity of the point at the lever: w x lever + v.
SOLVER_INLINE mVec3 Point(const mVec3& v, const mVec3& w, const mVec3& lever) {
    return mVec3(w.y * lever.z - w.z * lever.y + v.x, w.z * lever.x - w.x * lever.z + v.y,
                 w.x * lever.y - w.y * lever.x + v.z);
}

SOLVER_INLINE mVec3 PointVelocity(const eSolverRow& row) {
    const eRigidBodySolverData* a = row.dataA;
    mVec3 out = Point(a->linearVelocity, a->angularVelocity, row.leverA);
    if (const eRigidBodySolverData* b = row.dataB) out.Sub(Point(b->linearVelocity, b->angularVelocity, row.leverB));
    return out;
}

// The passes below work on whole vectors (collision/eVectorLanes.h), the same
// arithmetic lane by lane. The fourth lane carries zeros: rows and records clear
// their vectors' fourth component when they are filled, so it never meets a value
// it could trap on.

// A record's velocities as the body has them, their fourth components cleared.
void LatchRecord(eRigidBodySolverData* data, const eRigidBodyState* body) {
    data->linearVelocity = body->GetLinearVelocity();
    data->angularVelocity = body->GetAngularVelocity();
    data->errorLinearVelocity = body->GetErrorLinearVelocity();
    data->unembedLinearVelocity = body->GetUnembedLinearVelocity();
    data->correctionAngularVelocity = body->GetCorrectionAngularVelocity();
    for (mVec3* v : {&data->linearVelocity, &data->angularVelocity, &data->errorLinearVelocity,
                     &data->unembedLinearVelocity, &data->correctionAngularVelocity})
        v->w = 0.0f;
}

// The row's vectors with their fourth components cleared.
void ClearFourthLanes(eSolverRow* row) {
    for (mVec3* v : {&row->linearA, &row->linearB, &row->angularA, &row->angularB, &row->leverA, &row->leverB,
                     &row->axis})
        v->w = 0.0f;
}

// to = v with its fourth component cleared.
SOLVER_INLINE void StoreXyz(mVec3* to, const mVec3& v) { _mm_store_ps(&to->x, lanes::LoadXyz(v)); }

// w x lever + v, the lever given turned round (see eSolverRow): lane for lane
// lanes::Cross, without turning the lever at every pass.
SOLVER_INLINE lanes::Lanes PointLanes(lanes::Lanes v, lanes::Lanes w, const mVec3& leverYzx, const mVec3& leverZxy) {
    const lanes::Lanes wYzx = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 0, 2, 1));
    const lanes::Lanes wZxy = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_add_ps(_mm_sub_ps(_mm_mul_ps(wYzx, lanes::Load(leverZxy)), _mm_mul_ps(wZxy, lanes::Load(leverYzx))), v);
}

// The record's velocity at a row's lever, and its correction velocity there.
SOLVER_INLINE lanes::Lanes RecordVelocityAt(const eRigidBodySolverData* d, const mVec3& leverYzx,
                                            const mVec3& leverZxy) {
    return PointLanes(lanes::Load(d->linearVelocity), lanes::Load(d->angularVelocity), leverYzx, leverZxy);
}
SOLVER_INLINE lanes::Lanes RecordCorrectionAt(const eRigidBodySolverData* d, const mVec3& leverYzx,
                                              const mVec3& leverZxy) {
    const lanes::Lanes linear = _mm_add_ps(lanes::Load(d->errorLinearVelocity), lanes::Load(d->unembedLinearVelocity));
    return PointLanes(linear, lanes::Load(d->correctionAngularVelocity), leverYzx, leverZxy);
}

// The row's levers turned round for the passes.
void TurnLevers(eSolverRow* row) {
    const lanes::Lanes a = lanes::Load(row->leverA);
    const lanes::Lanes b = lanes::Load(row->leverB);
    _mm_store_ps(&row->leverAYzx.x, _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)));
    _mm_store_ps(&row->leverAZxy.x, _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)));
    _mm_store_ps(&row->leverBYzx.x, _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1)));
    _mm_store_ps(&row->leverBZxy.x, _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2)));
}

// The relative velocity of the row's points along its axis: contacts, friction
// and joints measure so.
SOLVER_INLINE float MeasurePoint(const eSolverRow& row) {
    lanes::Lanes v = RecordVelocityAt(row.dataA, row.leverAYzx, row.leverAZxy);
    if (const eRigidBodySolverData* b = row.dataB) v = _mm_sub_ps(v, RecordVelocityAt(b, row.leverBYzx, row.leverBZxy));
    return lanes::Dot(v, lanes::Load(row.axis));
}

// The relative correction velocity of the row's points along its axis: joints'
// position rows and unembedding measure so.
SOLVER_INLINE float MeasureCorrectionPoint(const eSolverRow& row) {
    lanes::Lanes v = RecordCorrectionAt(row.dataA, row.leverAYzx, row.leverAZxy);
    if (const eRigidBodySolverData* b = row.dataB) v = _mm_sub_ps(v, RecordCorrectionAt(b, row.leverBYzx, row.leverBZxy));
    return lanes::Dot(v, lanes::Load(row.axis));
}

// The relative velocity the other rows (angular, correction angular) measure,
// along their axis.
SOLVER_INLINE float MeasureRow(const eSolverRow& row) {
    const eRigidBodySolverData* a = row.dataA;
    const eRigidBodySolverData* b = row.dataB;
    lanes::Lanes v;
    const uint8_t measure = row.measure;
    if (measure == eSolverRow::kMeasureAngular) {
        v = lanes::Load(a->angularVelocity);
        if (b) v = _mm_sub_ps(v, lanes::Load(b->angularVelocity));
        return lanes::Dot(v, lanes::Load(row.axis));
    }
    switch (measure) {
        case eSolverRow::kMeasureCorrectionAngular:
            v = lanes::Load(a->correctionAngularVelocity);
            if (b) v = _mm_sub_ps(v, lanes::Load(b->correctionAngularVelocity));
            break;
        default:
            v = RecordVelocityAt(a, row.leverAYzx, row.leverAZxy);
            if (b) v = _mm_sub_ps(v, RecordVelocityAt(b, row.leverBYzx, row.leverBZxy));
            break;
    }
    return lanes::Dot(v, lanes::Load(row.axis));
}

// to += by * impulse, lane by lane as mVec3::AddScaled.
SOLVER_INLINE void AddScaledLanes(mVec3& to, lanes::Lanes by, lanes::Lanes impulse) {
    _mm_store_ps(&to.x, _mm_add_ps(_mm_load_ps(&to.x), _mm_mul_ps(by, impulse)));
}

// A's vector += byA * impulse, then B's -= byB * impulse. The records and the row's
// vectors are read once: no record lies in a row, so the stores to A's change
// nothing the rest reads.
SOLVER_INLINE void PushRow(eRigidBodySolverData* a, eRigidBodySolverData* b, const mVec3& byA, const mVec3& byB,
                           float impulse, mVec3 eRigidBodySolverData::*to) {
    const lanes::Lanes vA = lanes::Load(byA);
    const lanes::Lanes vB = lanes::Load(byB);
    AddScaledLanes(a->*to, vA, _mm_set1_ps(impulse));
    if (b) AddScaledLanes(b->*to, vB, _mm_set1_ps(-impulse));
}

// Adds the impulse to A's vectors and takes it from B's: linear ones first. The
// records and the kind come in from the caller, who read them before storing the
// impulse (which may be the row's own field, and would make them read again).
SOLVER_INLINE void ApplyRow(const eSolverRow& row, eRigidBodySolverData* a, eRigidBodySolverData* b, uint8_t apply,
                            float impulse) {
    auto linear = [&](mVec3 eRigidBodySolverData::*to) __attribute__((always_inline)) {
        PushRow(a, b, row.linearA, row.linearB, impulse, to);
    };
    auto angular = [&](mVec3 eRigidBodySolverData::*to) __attribute__((always_inline)) {
        PushRow(a, b, row.angularA, row.angularB, impulse, to);
    };
    if (apply == eSolverRow::kApplyVelocity) {
        linear(&eRigidBodySolverData::linearVelocity);
        angular(&eRigidBodySolverData::angularVelocity);
        return;
    }
    if (apply == eSolverRow::kApplyCorrection) {
        linear(&eRigidBodySolverData::errorLinearVelocity);
        angular(&eRigidBodySolverData::correctionAngularVelocity);
        return;
    }
    if (apply == eSolverRow::kApplyAngular) {
        angular(&eRigidBodySolverData::angularVelocity);
        return;
    }
    switch (apply) {
        case eSolverRow::kApplyCorrectionLinear:
            linear(&eRigidBodySolverData::errorLinearVelocity);
            break;
        case eSolverRow::kApplyCorrectionAngular:
            angular(&eRigidBodySolverData::correctionAngularVelocity);
            break;
        case eSolverRow::kApplyUnembed:
            linear(&eRigidBodySolverData::unembedLinearVelocity);
            break;
        default:
            linear(&eRigidBodySolverData::linearVelocity);
            angular(&eRigidBodySolverData::angularVelocity);
            break;
    }
}

SOLVER_INLINE void ApplyRow(const eSolverRow& row, float impulse) {
    ApplyRow(row, row.dataA, row.dataB, row.apply, impulse);
}

// What each row type measures and moves; the point-velocity pair serves plain,
// friction and planar rows.
void ChooseOps(eSolverRow* row) {
    uint8_t measure = eSolverRow::kMeasurePoint, apply = eSolverRow::kApplyVelocity;
    switch (row->type) {
        case eSolverRow::kAngularVelocity:
        case eSolverRow::kTwistFriction:
            measure = eSolverRow::kMeasureAngular;
            apply = eSolverRow::kApplyAngular;
            break;
        case eSolverRow::kPosition:
        case 5:  // unused: a position row as 2
            measure = eSolverRow::kMeasureCorrectionPoint;
            apply = eSolverRow::kApplyCorrection;
            break;
        case eSolverRow::kPositionLinear:
            measure = eSolverRow::kMeasureCorrectionPoint;
            apply = eSolverRow::kApplyCorrectionLinear;
            break;
        case eSolverRow::kPositionAngular:
            measure = eSolverRow::kMeasureCorrectionAngular;
            apply = eSolverRow::kApplyCorrectionAngular;
            break;
        case eSolverRow::kUnembed:
            measure = eSolverRow::kMeasureCorrectionPoint;
            apply = eSolverRow::kApplyUnembed;
            break;
        case eSolverRow::kPlanar:
            measure = eSolverRow::kMeasurePlanar;
            break;
        case eSolverRow::kVelocity:
        case eSolverRow::kFriction:
            break;
        default:
            measure = eSolverRow::kMeasurePointOther;
            break;
    }
    row->measure = measure;
    row->apply = apply;
}

// What a friction row's bound scales: |sum of its linked rows' impulses|.
SOLVER_INLINE float LinkedSum(const eSolverRow& row) {
    float sum = 0.0f;
    for (int i = 0; i < row.linkedCount; ++i) sum += row.linkedRows[i].GetAccumulatedImpulse();
    return mAbs(sum);
}

SOLVER_INLINE float Clamp(const eSolverRow& row, float impulse) {
    // Joints' rows are free and contacts' one-sided: those first, without a table.
    const int32_t clamp = row.clamp;
    if (clamp == eSolverRow::kClampFree) return impulse;
    if (clamp == eSolverRow::kClampNonNegative) return mMax(impulse, 0.0f);
    if (clamp >= eSolverRow::kClampFriction) {
        const float bound = row.coefficient * LinkedSum(row);
        return mClamp(impulse, -bound, bound);
    }
    switch (clamp) {
        case eSolverRow::kClampNonPositive:
            return mMin(impulse, 0.0f);
        case eSolverRow::kClampNegativeLimit:
            return mClamp(impulse, -row.limit, 0.0f);
        case eSolverRow::kClampPositiveLimit:
            return mClamp(impulse, 0.0f, row.limit);
        case eSolverRow::kClampLimit:
            return mClamp(impulse, -row.limit, row.limit);
        default:
            return impulse;
    }
}

// Whether a friction row's bound is the one `before` works out when solved just ahead
// of it: the same linked rows, none of whose impulses `before` stores into.
bool BoundsAsBefore(const eSolverRow& before, const eSolverRow& row) {
    if (!row.linkedCount || before.clamp < eSolverRow::kClampFriction || before.linkedRows != row.linkedRows ||
        before.linkedCount != row.linkedCount)
        return false;
    for (int i = 0; i < row.linkedCount; ++i)
        if (row.linkedRows[i].impulse == before.impulse) return false;
    return true;
}

// Appends the row at the end of the ring (just before its first row).
void LinkRow(eSolverRow** ring, eSolverRow* row) {
    eSolverRow* first = *ring;
    if (!first) {
        row->prev = row->next = row;
        *ring = row;
        return;
    }
    eSolverRow* last = first->prev;
    row->prev = last;
    row->next = first;
    last->next = row;
    first->prev = row;
}

// Appends a velocity row to its ring. A ring only ever grows at its end, and merges
// keep each ring's order: the row now last stays just before this one in every pass,
// and a friction row may take its sum over.
void LinkVelocityRow(eSolverRow** ring, eSolverRow* row) {
    if (row->clamp == eSolverRow::kClampFriction && *ring && BoundsAsBefore(*(*ring)->prev, *row))
        row->clamp = eSolverRow::kClampFrictionAsBefore;
    LinkRow(ring, row);
}

// Appends ring `from` after the end of ring `into`.
void SpliceRing(eSolverRow** into, eSolverRow* from) {
    if (!from) return;
    eSolverRow* first = *into;
    if (!first) {
        *into = from;
        return;
    }
    eSolverRow* last = first->prev;
    eSolverRow* fromLast = from->prev;
    last->next = from;
    from->prev = last;
    fromLast->next = first;
    first->prev = fromLast;
}

}  // namespace

// --- Life ------------------------------------------------------------------------------------

eConstraintSolver::eConstraintSolver(int maxRows, int maxRecords, int maxIslands) {
    m_pRows = NewArray<eSolverRow>(maxRows);
    m_pRecords = NewArray<eRigidBodySolverData>(maxRecords);
    m_pIslands = NewArray<eConstraintIsland>(maxIslands);
    // Without all three the solver takes nothing.
    if (m_pRows && m_pRecords && m_pIslands) {
        m_nMaxRows = maxRows;
        m_nMaxRecords = maxRecords;
        m_nMaxIslands = maxIslands;
    }
}

// A thread that solves its share of the islands each time it is started.
class eSolverWorker : public cThread {
public:
    explicit eSolverWorker(eConstraintSolver* solver) : cThread(0, kNormal, 0, nullptr, 0), m_pSolver(solver) {}
    // The thread ends here, not in the base's destructor: a worker woken for a solve
    // could otherwise make its call to Run while this part of it is already gone.
    ~eSolverWorker() override { Close(); }
    void Run() override { m_pSolver->JoinSolve(); }
    bool Made() const { return GetThreadId() != 0; }

private:
    eConstraintSolver* m_pSolver;
};

void eConstraintSolver::SetThreads(int count) {
    count = count < 1 ? 1 : count > kMaxThreads ? kMaxThreads : count;
    // Workers woken for a solve that never came leave before any goes.
    CloseSolve();
    m_bWoken = false;
    ResetSharing();
    while (m_nWorkers > count - 1) delete m_pWorkers[--m_nWorkers];
    while (m_nWorkers < count - 1) {
        eSolverWorker* worker = new eSolverWorker(this);
        if (!worker->Made()) {
            delete worker;
            return;
        }
        m_pWorkers[m_nWorkers++] = worker;
    }
}

// The bodies may be gone by now: records are left alone.
eConstraintSolver::~eConstraintSolver() {
    SetThreads(1);
    FreeArray(m_pRows);
    FreeArray(m_pRecords);
    FreeArray(m_pIslands);
}

void eConstraintSolver::ClearSolver() {
    // A sub-step that never reached Solve leaves records on its bodies.
    for (int i = 0; i < m_nRecords; ++i)
        if (eRigidBodyState* body = m_pRecords[i].body) body->SetSolverData(nullptr);
    m_nVelocityRows = 0;
    m_nPositionRows = 0;
    m_nRecords = 0;
    m_nIslands = 0;
    m_bRowGroup = false;
}

// --- Rows, records and islands ---------------------------------------------------------------

eSolverRow* eConstraintSolver::TakeRow(int type) {
    if (m_nVelocityRows + m_nPositionRows >= m_nMaxRows) return nullptr;
    if (eSolverRow::IsPositionType(type)) return &m_pRows[m_nMaxRows - ++m_nPositionRows];
    return &m_pRows[m_nVelocityRows++];
}

void eConstraintSolver::GiveBack(eSolverRow* row) {
    if (eSolverRow::IsPositionType(row->type))
        --m_nPositionRows;
    else
        --m_nVelocityRows;
}

// The velocities are latched by Solve, before any pass reads them: the builders
// read the bodies' own.
eRigidBodySolverData* eConstraintSolver::TakeRecord(eRigidBodyState* body) {
    eRigidBodySolverData* data = &m_pRecords[m_nRecords++];
    data->body = body;
    data->island = nullptr;
    data->latched = false;
    body->SetSolverData(data);
    return data;
}

eConstraintIsland* eConstraintSolver::GetIsland(const eRigidBodySolverData* data) {
    eConstraintIsland* island = data ? data->island : nullptr;
    // Halving the path as it goes keeps chains of merges short.
    while (island && island->mergedInto) {
        if (island->mergedInto->mergedInto) island->mergedInto = island->mergedInto->mergedInto;
        island = island->mergedInto;
    }
    return island;
}

// Rings are spliced and counts added; the bodies follow through mergedInto, so a
// merge costs the same whatever the islands hold.
void eConstraintSolver::Merge(eConstraintIsland* from, eConstraintIsland* into) {
    SpliceRing(&into->highPriorityRows, from->highPriorityRows);
    SpliceRing(&into->normalRows, from->normalRows);
    SpliceRing(&into->positionRows, from->positionRows);
    into->velocityRowCount += from->velocityRowCount;
    into->positionRowCount += from->positionRowCount;
    into->bodyCount += from->bodyCount;
    into->mixedRows |= from->mixedRows;
    *from = eConstraintIsland();
    from->mergedInto = into;
}

namespace {

// A row's vectors, in with their fourth lanes cleared (see ClearFourthLanes).
SOLVER_INLINE void StoreVectors(eSolverRow* row, const mVec3& axis, const mVec3& linA, const mVec3& linB,
                                const mVec3& angA, const mVec3& angB, const mVec3& rA, const mVec3& rB) {
    StoreXyz(&row->linearA, linA);
    StoreXyz(&row->linearB, linB);
    StoreXyz(&row->angularA, angA);
    StoreXyz(&row->angularB, angB);
    StoreXyz(&row->leverA, rA);
    StoreXyz(&row->leverB, rB);
    TurnLevers(row);
    StoreXyz(&row->axis, axis);
}

// A row's scalars: everything but its vectors, records and island.
SOLVER_INLINE void FillScalars(eSolverRow* row, float target, float mass, float coefficient, float limit,
                               float* accumulator, eSolverRow* linkedRows, uint8_t linkedCount, int type, int clamp) {
    row->target = target;
    row->mass = mass;
    row->coefficient = coefficient;
    row->limit = limit;
    row->ownImpulse = 0.0f;
    row->currentVelocity = 0.0f;
    row->impulse = accumulator ? accumulator : &row->ownImpulse;
    row->linkedRows = linkedRows;
    row->linkedCount = linkedRows ? linkedCount : 0;
    // The fifth line (planar and biped rows) is left to the builders that use it.
    row->type = type;
    row->clamp = clamp;
    ChooseOps(row);
}

}  // namespace

// The builders below make their rows through this inline copy: passing nineteen
// arguments cost a fair part of a row.
SOLVER_INLINE eSolverRow* eConstraintSolver::MakeRow(const mVec3& axis, float target, float mass, float coefficient,
                                                     float limit, float* accumulator, eSolverRow* linkedRows,
                                                     uint8_t linkedCount, int type, int clamp, eRigidBodyState* a,
                                                     eRigidBodyState* b, const mVec3& linA, const mVec3& linB,
                                                     const mVec3& angA, const mVec3& angB, const mVec3& rA,
                                                     const mVec3& rB, int priority) {
    if (!(mass > 0.0f) || !a) return nullptr;
    eSolverRow* row = TakeRow(type);
    if (!row) return nullptr;
    StoreVectors(row, axis, linA, linB, angA, angB, rA, rB);
    return FillRow(row, target, mass, coefficient, limit, accumulator, linkedRows, linkedCount, type, clamp, a, b,
                   priority);
}

// The row's scalars, its records and its island: the part every row shares once its
// vectors are in.
SOLVER_INLINE eSolverRow* eConstraintSolver::FillRow(eSolverRow* row, float target, float mass, float coefficient,
                                                     float limit, float* accumulator, eSolverRow* linkedRows,
                                                     uint8_t linkedCount, int type, int clamp, eRigidBodyState* a,
                                                     eRigidBodyState* b, int priority, bool checkLinked) {
    FillScalars(row, target, mass, coefficient, limit, accumulator, linkedRows, linkedCount, type, clamp);

    // Both records or neither.
    eRigidBodySolverData* dataA = a->GetSolverData();
    eRigidBodySolverData* dataB = b ? b->GetSolverData() : nullptr;
    eConstraintIsland* island;
    if (dataA && dataA->island && !dataA->island->mergedInto && (b ? dataB && dataB->island == dataA->island : true)) {
        // The pair's rows after its first: both records already in one island that
        // has gone into no other, which the general path below would find and keep.
        island = dataA->island;
        row->dataA = dataA;
        row->dataB = dataB;
    } else {
        const int needed = (dataA ? 0 : 1) + (b && !dataB ? 1 : 0);
        if (m_nRecords + needed > m_nMaxRecords) {
            GiveBack(row);
            return nullptr;
        }
        if (!dataA) dataA = TakeRecord(a);
        if (b && !dataB) dataB = TakeRecord(b);
        row->dataA = dataA;
        row->dataB = dataB;

        eConstraintIsland* islandA = GetIsland(dataA);
        eConstraintIsland* islandB = GetIsland(dataB);
        island = islandA;
        if (islandA) {
            if (dataB && !islandB) {
                dataB->island = islandA;
                ++islandA->bodyCount;
            } else if (islandB && islandB != islandA) {
                Merge(islandB, islandA);
            }
        } else if (islandB) {
            island = islandB;
            ++islandB->bodyCount;
        } else {
            if (m_nIslands >= m_nMaxIslands) {
                GiveBack(row);
                return nullptr;
            }
            island = &m_pIslands[m_nIslands++];
            *island = eConstraintIsland();
            island->valid = true;
            island->bodyCount = dataB ? 2 : 1;
            if (dataB) dataB->island = island;
        }
        dataA->island = island;
        if (dataB) dataB->island = GetIsland(dataB);
    }

    if (eSolverRow::IsPositionType(type)) {
        if (accumulator || row->linkedCount) island->mixedRows = true;
        LinkRow(&island->positionRows, row);
        ++island->positionRowCount;
    } else {
        // A builder whose rows all link the same rows into one island checks them for
        // its first row only.
        if (checkLinked)
            for (int i = 0; i < row->linkedCount; ++i)
                if (eSolverRow::IsPositionType(linkedRows[i].type)) island->mixedRows = true;
        LinkVelocityRow(priority == kPriorityHigh ? &island->highPriorityRows : &island->normalRows, row);
        ++island->velocityRowCount;
    }
    return row;
}

// What MakeRow does for a row without linked rows between the bodies of `first`, a
// row MakeRow made just before with nothing made in between: both records are there
// and share the island `first`'s record of A names (MakeRow left it the root), so
// the row joins it as it is.
SOLVER_INLINE eSolverRow* eConstraintSolver::MakeRowBeside(const eSolverRow* first, const mVec3& axis, float target,
                                                           float mass, float* accumulator, int type, int clamp,
                                                           const mVec3& linA, const mVec3& linB, const mVec3& angA,
                                                           const mVec3& angB, const mVec3& rA, const mVec3& rB,
                                                           int priority) {
    if (!(mass > 0.0f)) return nullptr;
    eSolverRow* row = TakeRow(type);
    if (!row) return nullptr;
    StoreVectors(row, axis, linA, linB, angA, angB, rA, rB);
    FillScalars(row, target, mass, 0.0f, 0.0f, accumulator, nullptr, 0, type, clamp);
    row->dataA = first->dataA;
    row->dataB = first->dataB;
    eConstraintIsland* island = first->dataA->island;
    if (eSolverRow::IsPositionType(type)) {
        if (accumulator) island->mixedRows = true;
        LinkRow(&island->positionRows, row);
        ++island->positionRowCount;
    } else {
        LinkRow(priority == kPriorityHigh ? &island->highPriorityRows : &island->normalRows, row);
        ++island->velocityRowCount;
    }
    return row;
}

eSolverRow* eConstraintSolver::AddConstraint(const mVec3& axis, float target, float mass, float coefficient,
                                             float limit, float* accumulator, eSolverRow* linkedRows,
                                             uint8_t linkedCount, int type, int clamp, eRigidBodyState* a,
                                             eRigidBodyState* b, const mVec3& linA, const mVec3& linB,
                                             const mVec3& angA, const mVec3& angB, const mVec3& rA, const mVec3& rB,
                                             int priority) {
    return MakeRow(axis, target, mass, coefficient, limit, accumulator, linkedRows, linkedCount, type, clamp, a, b,
                   linA, linB, angA, angB, rA, rB, priority);
}

void eConstraintSolver::ModifyConstraintAxis(eSolverRow* row, const mVec3& axis, float target, float mass,
                                             const mVec3& linA, const mVec3& linB, const mVec3& angA,
                                             const mVec3& angB) {
    row->axis = axis;
    row->target = target;
    row->mass = mass;
    row->linearA = linA;
    row->linearB = linB;
    row->angularA = angA;
    row->angularB = angB;
    ClearFourthLanes(row);
}

// --- Jacobians -------------------------------------------------------------------------------

void eConstraintSolver::GetBodyVectors(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& pA,
                                       const mVec3& pB, mVec3* rA, mVec3* rB) {
    mVec3 centre;
    a->GetCenterOfMass(&centre);
    *rA = pA - centre;
    if (b) {
        b->GetCenterOfMass(&centre);
        *rB = pB - centre;
    } else {
        *rB = pB;
    }
}

void eConstraintSolver::GetMovable(const eRigidBodyState* a, const eRigidBodyState* b, unsigned int ignoreBits,
                                   bool* moveA, bool* moveB) {
    auto rank = [ignoreBits](const eRigidBodyState* body, unsigned int ownBit) {
        if (!body) return 1000;
        return ((ignoreBits & ownBit) ? 1 : 0) + (body->GetsPhysicsIntegration() ? 0 : 100) +
               (body->HasWakeUpThreshold() ? 10 : 0);
    };
    const int rankA = rank(a, 0x1);
    const int rankB = rank(b, 0x2);
    *moveA = a && !(rankA > rankB);
    *moveB = b && !(rankB > rankA);
}

namespace {

// A basis as ComputeAngularMass works on it: the rows with their fourth lanes cleared,
// then turned on their side (lane i of column k is component k of row i).
void TurnBasis(const mBasis& basis, mVec3* out) {
    const lanes::Lanes bx = lanes::LoadXyz(basis.X);
    const lanes::Lanes by = lanes::LoadXyz(basis.Y);
    const lanes::Lanes bz = lanes::LoadXyz(basis.Z);
    lanes::Lanes c0 = bx, c1 = by, c2 = bz, c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_store_ps(&out[0].x, bx);
    _mm_store_ps(&out[1].x, by);
    _mm_store_ps(&out[2].x, bz);
    _mm_store_ps(&out[3].x, c0);
    _mm_store_ps(&out[4].x, c1);
    _mm_store_ps(&out[5].x, c2);
}

// v expressed in a turned basis: (v.x * c0 + v.y * c1) + v.z * c2, lane by lane each
// row's dot product in its own order.
inline __attribute__((always_inline)) lanes::Lanes InBasis(const mVec3* turned, lanes::Lanes v) {
    const lanes::Lanes vx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const lanes::Lanes vy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const lanes::Lanes vz = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, lanes::Load(turned[3])), _mm_mul_ps(vy, lanes::Load(turned[4]))),
                      _mm_mul_ps(vz, lanes::Load(turned[5])));
}

// AngularMass below with the axis and lever already in the body's frame (InBasis) and
// the inverse inertia loaded; the world response comes back in lanes.
inline __attribute__((always_inline)) float AngularMassLocal(const mVec3* turned, lanes::Lanes inverse,
                                                              lanes::Lanes localAxis, const lanes::Lanes* localLever,
                                                              lanes::Lanes* world) {
    lanes::Lanes c;
    float k;
    if (localLever) {
        c = _mm_mul_ps(lanes::Cross(*localLever, localAxis), inverse);
        k = mAbs(lanes::Dot(localAxis, lanes::Cross(c, *localLever)));
    } else {
        c = _mm_mul_ps(inverse, localAxis);
        k = mAbs(lanes::Dot(localAxis, c));
    }
    // Back to world space: (c.x * X + c.y * Y) + c.z * Z.
    const lanes::Lanes cx = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0));
    const lanes::Lanes cy = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1));
    const lanes::Lanes cz = _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2));
    *world = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, lanes::Load(turned[0])), _mm_mul_ps(cy, lanes::Load(turned[1]))),
                        _mm_mul_ps(cz, lanes::Load(turned[2])));
    return k;
}

// AngularMass with the lever already in the basis (null for a pure turn): rows at one
// pair of points put their levers there once.
inline __attribute__((always_inline)) float AngularMassAt(const mVec3* turned, const mVec3& invInertia,
                                                           const mVec3& axis, const lanes::Lanes* localLever,
                                                           mVec3* angular) {
    // The inertia is diagonal in the body's own frame. On whole vectors as the solver's
    // passes work (the same arithmetic lane by lane), the fourth lanes masked to zero.
    lanes::Lanes world;
    const float k = AngularMassLocal(turned, lanes::LoadXyz(invInertia), InBasis(turned, lanes::LoadXyz(axis)),
                                     localLever, &world);
    // Whole: the fourth lane is zero (the bases' are cleared), and no operation reads it.
    _mm_store_ps(&angular->x, world);
    return k;
}

inline __attribute__((always_inline)) float AngularMass(const mVec3* turned, const mVec3& invInertia,
                                                         const mVec3& axis, const mVec3* lever, mVec3* angular) {
    if (!lever) return AngularMassAt(turned, invInertia, axis, nullptr, angular);
    const lanes::Lanes localLever = InBasis(turned, lanes::LoadXyz(*lever));
    return AngularMassAt(turned, invInertia, axis, &localLever, angular);
}

}  // namespace

float eConstraintSolver::ComputeAngularMass(const eRigidBodyState* body, const mVec3& invInertia, const mVec3& axis,
                                            const mVec3* lever, mVec3* angular) {
    mVec3 turned[6];
    TurnBasis(body->GetLocalToWorld().basis, turned);
    return AngularMass(turned, invInertia, axis, lever, angular);
}

namespace {

using eRowBodies = eConstraintSolver::eRowBodies;

eRowBodies RowBodies(const eRigidBodyState* a, const eRigidBodyState* b, unsigned int ignoreBits, const mVec3& scaleA,
                     const mVec3& scaleB) {
    eRowBodies m;
    eConstraintSolver::GetMovable(a, b, ignoreBits, &m.moveA, &m.moveB);
    if (m.moveA) InvMass(a, scaleA, &m.invMassA, &m.invInertiaA);
    if (m.moveB) InvMass(b, scaleB, &m.invMassB, &m.invInertiaB);
    return m;
}

// One body's response vectors and its share of the inverse effective mass: the
// linear part unless it is a pure turn (no lever), the angular part when asked.
inline __attribute__((always_inline)) float BodyResponse(const eRigidBodyState* body, const mVec3* turned,
                                                          float invMass, const mVec3& invInertia,
                   const mVec3& axis, const mVec3* lever, bool angular, mVec3* linear, mVec3* turn) {
    float sum = 0.0f;
    if (lever) {
        linear->Scale(axis, invMass);
        sum += invMass;
    }
    if (angular)
        sum += turned ? AngularMass(turned, invInertia, axis, lever, turn)
                      : eConstraintSolver::ComputeAngularMass(body, invInertia, axis, lever, turn);
    return sum;
}

SOLVER_INLINE void LinearJacobians(const eRowBodies& m, const eRigidBodyState* a, const eRigidBodyState* b,
                                   const mVec3& axis, const mVec3& rA, const mVec3& rB, float* mass, mVec3* linA,
                                   mVec3* linB, mVec3* angA, mVec3* angB, bool angular) {
    linA->Zero();
    linB->Zero();
    angA->Zero();
    angB->Zero();
    float sum = 0.0f;
    if (m.moveA)
        sum += BodyResponse(a, m.turned ? m.basisA : nullptr, m.invMassA, m.invInertiaA, axis, &rA, angular, linA, angA);
    if (m.moveB)
        sum += BodyResponse(b, m.turned ? m.basisB : nullptr, m.invMassB, m.invInertiaB, axis, &rB, angular, linB, angB);
    *mass = sum > 0.0f ? 1.0f / sum : 0.0f;
}

SOLVER_INLINE void AngularJacobians(const eRowBodies& m, const eRigidBodyState* a, const eRigidBodyState* b,
                                    const mVec3& axis, float* mass, mVec3* angA, mVec3* angB) {
    angA->Zero();
    angB->Zero();
    float sum = 0.0f;
    if (m.moveA)
        sum += BodyResponse(a, m.turned ? m.basisA : nullptr, m.invMassA, m.invInertiaA, axis, nullptr, true, nullptr,
                            angA);
    if (m.moveB)
        sum += BodyResponse(b, m.turned ? m.basisB : nullptr, m.invMassB, m.invInertiaB, axis, nullptr, true, nullptr,
                            angB);
    *mass = sum > 0.0f ? 1.0f / sum : 0.0f;
}

// The contact rows' Jacobians in lanes: the arithmetic of BodyResponse and
// LinearJacobians above in their order, each lane one component, so that the
// vectors go from the builders' registers to the row without passing through the
// stack one component at a time (and waiting there to be read back whole).
using lanes::Lanes;

SOLVER_INLINE Lanes XyzOf(Lanes v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))); }

// (s, s, s, 0): a broadcast masked, where _mm_set_ps(0, s, s, s) goes through memory to
// clear its fourth lane.
SOLVER_INLINE Lanes SplatXyz(float s) { return XyzOf(_mm_set1_ps(s)); }

SOLVER_INLINE float AngularPart(const mVec3* turned, const mVec3& invInertia, Lanes axis, const Lanes* lever,
                                Lanes* turn) {
    const Lanes inverse = lanes::LoadXyz(invInertia);
    const Lanes localAxis = InBasis(turned, axis);
    if (!lever) return AngularMassLocal(turned, inverse, localAxis, nullptr, turn);
    const Lanes localLever = InBasis(turned, *lever);
    return AngularMassLocal(turned, inverse, localAxis, &localLever, turn);
}

SOLVER_INLINE float BodyResponseLanes(const eRigidBodyState* body, const mVec3* turned, float invMass,
                                      const mVec3& invInertia, Lanes axis, const Lanes* lever, bool angular,
                                      Lanes* linear, Lanes* turn) {
    float sum = 0.0f;
    if (lever) {
        // Each component times the inverse mass; the fourth lane times zero.
        *linear = _mm_mul_ps(axis, SplatXyz(invMass));
        sum += invMass;
    }
    if (angular) {
        if (turned) {
            sum += AngularPart(turned, invInertia, axis, lever, turn);
        } else {
            mVec3 own[6];
            TurnBasis(body->GetLocalToWorld().basis, own);
            sum += AngularPart(own, invInertia, axis, lever, turn);
        }
    }
    return sum;
}

// The axis and levers with their fourth lanes cleared.
SOLVER_INLINE void LinearJacobiansLanes(const eRowBodies& m, const eRigidBodyState* a, const eRigidBodyState* b,
                                        Lanes axis, Lanes rA, Lanes rB, float* mass, Lanes* linA, Lanes* linB,
                                        Lanes* angA, Lanes* angB, bool angular) {
    *linA = *linB = *angA = *angB = _mm_setzero_ps();
    float sum = 0.0f;
    if (m.moveA)
        sum += BodyResponseLanes(a, m.turned ? m.basisA : nullptr, m.invMassA, m.invInertiaA, axis, &rA, angular, linA,
                                 angA);
    if (m.moveB)
        sum += BodyResponseLanes(b, m.turned ? m.basisB : nullptr, m.invMassB, m.invInertiaB, axis, &rB, angular, linB,
                                 angB);
    *mass = sum > 0.0f ? 1.0f / sum : 0.0f;
}

SOLVER_INLINE void AngularJacobiansLanes(const eRowBodies& m, const eRigidBodyState* a, const eRigidBodyState* b,
                                         Lanes axis, float* mass, Lanes* angA, Lanes* angB) {
    *angA = *angB = _mm_setzero_ps();
    float sum = 0.0f;
    if (m.moveA)
        sum += BodyResponseLanes(a, m.turned ? m.basisA : nullptr, m.invMassA, m.invInertiaA, axis, nullptr, true,
                                 nullptr, angA);
    if (m.moveB)
        sum += BodyResponseLanes(b, m.turned ? m.basisB : nullptr, m.invMassB, m.invInertiaB, axis, nullptr, true,
                                 nullptr, angB);
    *mass = sum > 0.0f ? 1.0f / sum : 0.0f;
}

// The velocity of the body's point at the lever, w x lever + v, as PointVelocity; zero
// for the world.
SOLVER_INLINE Lanes BodyPointLanes(const eRigidBodyState* body, Lanes lever) {
    if (!body) return _mm_setzero_ps();
    return _mm_add_ps(lanes::Cross(lanes::LoadXyz(body->GetAngularVelocity()), lever),
                      lanes::LoadXyz(body->GetLinearVelocity()));
}

}  // namespace

namespace {

// A row's vectors from lanes, fourth lanes cleared, the levers also turned round.
SOLVER_INLINE void StoreVectorLanes(eSolverRow* row, Lanes axis, Lanes linA, Lanes linB, Lanes angA, Lanes angB,
                                    Lanes rA, Lanes rB) {
    _mm_store_ps(&row->linearA.x, XyzOf(linA));
    _mm_store_ps(&row->linearB.x, XyzOf(linB));
    _mm_store_ps(&row->angularA.x, XyzOf(angA));
    _mm_store_ps(&row->angularB.x, XyzOf(angB));
    rA = XyzOf(rA);
    rB = XyzOf(rB);
    _mm_store_ps(&row->leverA.x, rA);
    _mm_store_ps(&row->leverB.x, rB);
    // TurnLevers on the levers at hand.
    _mm_store_ps(&row->leverAYzx.x, _mm_shuffle_ps(rA, rA, _MM_SHUFFLE(3, 0, 2, 1)));
    _mm_store_ps(&row->leverAZxy.x, _mm_shuffle_ps(rA, rA, _MM_SHUFFLE(3, 1, 0, 2)));
    _mm_store_ps(&row->leverBYzx.x, _mm_shuffle_ps(rB, rB, _MM_SHUFFLE(3, 0, 2, 1)));
    _mm_store_ps(&row->leverBZxy.x, _mm_shuffle_ps(rB, rB, _MM_SHUFFLE(3, 1, 0, 2)));
    _mm_store_ps(&row->axis.x, XyzOf(axis));
}

}  // namespace

SOLVER_INLINE eSolverRow* eConstraintSolver::MakeRowLanes(Lanes axis, float target, float mass, float coefficient,
                                                          float limit, float* accumulator, eSolverRow* linkedRows,
                                                          uint8_t linkedCount, int type, int clamp,
                                                          eRigidBodyState* a, eRigidBodyState* b, Lanes linA,
                                                          Lanes linB, Lanes angA, Lanes angB, Lanes rA, Lanes rB,
                                                          int priority, bool checkLinked) {
    if (!(mass > 0.0f) || !a) return nullptr;
    eSolverRow* row = TakeRow(type);
    if (!row) return nullptr;
    StoreVectorLanes(row, axis, linA, linB, angA, angB, rA, rB);
    return FillRow(row, target, mass, coefficient, limit, accumulator, linkedRows, linkedCount, type, clamp, a, b,
                   priority, checkLinked);
}

// MakeRowBeside in lanes, for a velocity row whose links (if any) `first` already
// brought into the island: the records and the island are `first`'s.
SOLVER_INLINE eSolverRow* eConstraintSolver::MakeRowLanesBeside(const eSolverRow* first, Lanes axis, float target,
                                                                float mass, float coefficient, float* accumulator,
                                                                eSolverRow* linkedRows, uint8_t linkedCount, int type,
                                                                int clamp, Lanes linA, Lanes linB, Lanes angA,
                                                                Lanes angB, Lanes rA, Lanes rB, int priority) {
    if (!(mass > 0.0f)) return nullptr;
    eSolverRow* row = TakeRow(type);
    if (!row) return nullptr;
    StoreVectorLanes(row, axis, linA, linB, angA, angB, rA, rB);
    FillScalars(row, target, mass, coefficient, 0.0f, accumulator, linkedRows, linkedCount, type, clamp);
    row->dataA = first->dataA;
    row->dataB = first->dataB;
    eConstraintIsland* island = first->dataA->island;
    LinkVelocityRow(priority == kPriorityHigh ? &island->highPriorityRows : &island->normalRows, row);
    ++island->velocityRowCount;
    return row;
}

SOLVER_INLINE void eConstraintSolver::RowLevers(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& pA,
                                                const mVec3& pB, Lanes* rA, Lanes* rB) const {
    if (!(m_bRowGroup && a == m_pGroupA && b == m_pGroupB)) {
        mVec3 ra, rb;
        GetBodyVectors(a, b, pA, pB, &ra, &rb);
        *rA = lanes::LoadXyz(ra);
        *rB = lanes::LoadXyz(rb);
        return;
    }
    *rA = _mm_sub_ps(lanes::LoadXyz(pA), lanes::LoadXyz(m_groupCentreA));
    *rB = b ? _mm_sub_ps(lanes::LoadXyz(pB), lanes::LoadXyz(m_groupCentreB)) : lanes::LoadXyz(pB);
}

void eConstraintSolver::GetLinearJacobians(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& axis,
                                           const mVec3& rA, const mVec3& rB, float* mass, mVec3* linA, mVec3* linB,
                                           mVec3* angA, mVec3* angB, unsigned int ignoreBits, bool angular,
                                           const mVec3& scaleA, const mVec3& scaleB) {
    LinearJacobians(RowBodies(a, b, ignoreBits, scaleA, scaleB), a, b, axis, rA, rB, mass, linA, linB, angA, angB,
                    angular);
}

eConstraintSolver::eKeptBody& eConstraintSolver::KeptBody(const eRigidBodyState* body) {
    for (eKeptBody& k : m_keptBodies)
        if (k.body == body) return k;
    eKeptBody& k = m_keptBodies[m_nKeptNext];
    m_nKeptNext = (m_nKeptNext + 1) % kKeptBodies;
    k.body = body;
    k.massKnown = false;
    body->GetCenterOfMass(&k.centre);
    return k;
}

void eConstraintSolver::BeginRowGroup(const eRigidBodyState* a, const eRigidBodyState* b, uint16_t ignoreBits) {
    m_bRowGroup = true;
    m_pGroupA = a;
    m_pGroupB = b;
    m_nGroupBits = ignoreBits;
    // As RowBodies, written in place; in a group run each body's answers come from
    // its kept entry (each body's whole before the other's: an entry made for B may
    // take A's place).
    eRowBodies& m = m_groupBodies;
    GetMovable(a, b, ignoreBits, &m.moveA, &m.moveB);
    m.invMassA = m.invMassB = 0.0f;
    auto body = [this](const eRigidBodyState* x, bool move, float* invMass, mVec3* invInertia, mVec3* centre) {
        if (!m_bGroupRun) {
            if (move) InvMass(x, kOne, invMass, invInertia);
            x->GetCenterOfMass(centre);
            return;
        }
        eKeptBody& k = KeptBody(x);
        if (move) {
            if (!k.massKnown) {
                InvMass(x, kOne, &k.invMass, &k.invInertia);
                k.massKnown = true;
            }
            *invMass = k.invMass;
            *invInertia = k.invInertia;
        }
        *centre = k.centre;
    };
    if (a) body(a, m.moveA, &m.invMassA, &m.invInertiaA, &m_groupCentreA);
    if (b) body(b, m.moveB, &m.invMassB, &m.invInertiaB, &m_groupCentreB);
    // The group's rows turn no body: the bases are turned once for all of them.
    m.turned = true;
    if (m.moveA) TurnBasis(a->GetLocalToWorld().basis, m.basisA);
    if (m.moveB) TurnBasis(b->GetLocalToWorld().basis, m.basisB);
    m_nScaled = 0;
    m_nScaledNext = 0;
}

SOLVER_INLINE void eConstraintSolver::RowVectors(const eRigidBodyState* a, const eRigidBodyState* b,
                                                 const mVec3& pA, const mVec3& pB, mVec3* rA, mVec3* rB) const {
    if (!(m_bRowGroup && a == m_pGroupA && b == m_pGroupB)) return GetBodyVectors(a, b, pA, pB, rA, rB);
    *rA = pA - m_groupCentreA;
    *rB = b ? pB - m_groupCentreB : pB;
}

SOLVER_INLINE const eConstraintSolver::eRowBodies& eConstraintSolver::GroupBodies(const eRigidBodyState* a,
                                                                                  const eRigidBodyState* b,
                                                                                  unsigned int ignoreBits) const {
    if (m_bRowGroup && a == m_pGroupA && b == m_pGroupB && ignoreBits == m_nGroupBits) return m_groupBodies;
    m_otherBodies = RowBodies(a, b, ignoreBits, kOne, kOne);
    return m_otherBodies;
}

const eConstraintSolver::eRowBodies& eConstraintSolver::ScaledGroupBodies(const eRigidBodyState* a,
                                                                          const eRigidBodyState* b,
                                                                          unsigned int ignoreBits,
                                                                          const mVec3& scaleA) const {
    if (!(m_bRowGroup && a == m_pGroupA && b == m_pGroupB && ignoreBits == m_nGroupBits)) {
        m_otherBodies = RowBodies(a, b, ignoreBits, scaleA, kOne);
        return m_otherBodies;
    }
    // Compared bit for bit: an equal scale of another sign of zero scales differently.
    for (int i = 0; i < m_nScaled; ++i)
        if (std::memcmp(&m_scaledScale[i].x, &scaleA.x, 3 * sizeof(float)) == 0) return m_scaledBodies[i];
    // The bases do not depend on the scale: the group's turned ones stand.
    const int i = m_nScaledNext;
    m_nScaledNext = 1 - i;
    if (m_nScaled < 2) ++m_nScaled;
    eRowBodies& bodies = m_scaledBodies[i];
    bodies = m_groupBodies;
    if (bodies.moveA) InvMass(a, scaleA, &bodies.invMassA, &bodies.invInertiaA);
    m_scaledScale[i] = scaleA;
    return bodies;
}

void eConstraintSolver::GetAngularJacobians(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& axis,
                                            float* mass, mVec3* angA, mVec3* angB, unsigned int ignoreBits) {
    AngularJacobians(RowBodies(a, b, ignoreBits, kOne, kOne), a, b, axis, mass, angA, angB);
}

// --- Solving ---------------------------------------------------------------------------------

void eConstraintSolver::ReAim(eSolverRow& row, mVec3* velocity) const {
    // Take back what the row gave, measure, and push again toward the wanted velocity.
    const float old = *row.impulse;
    ApplyRow(row, -old);
    *row.impulse = 0.0f;
    *velocity = PointVelocity(row);
    mVec3 direction = row.planarTarget - *velocity;
    direction.AddScaled(row.planarNormal, -direction.Dot(row.planarNormal));
    float mass = 0.0f;
    mVec3 linA, linB, angA, angB;
    if (!IsZero(direction) && direction.Normalize() > 0.0f)
        GetLinearJacobians(BodyOf(row.dataA), BodyOf(row.dataB), direction, row.leverA, row.leverB, &mass, &linA, &linB,
                           &angA, &angB, row.ignoreBits, true, kOne, kOne);
    if (!(mass > 0.0f)) {
        row.target = 0.0f;
        velocity->Zero();
        return;
    }
    const float carried = old * row.axis.Dot(direction);
    ModifyConstraintAxis(&row, direction, row.planarTarget.Dot(direction), mass, linA, linB, angA, angB);
    ApplyRow(row, carried);
    *row.impulse = carried;
    *velocity = PointVelocity(row);
}

namespace {

// A row's wanted impulse clamped to its bounds, the friction rows of a group summing
// their linked rows once.
SOLVER_INLINE float Clamped(const eSolverRow& row, float wanted, float& linkedSum) {
    const int32_t clamp = row.clamp;
    if (clamp == eSolverRow::kClampFree) return wanted;
    if (clamp == eSolverRow::kClampNonNegative) return mMax(wanted, 0.0f);
    if (clamp >= eSolverRow::kClampFriction) {
        if (clamp == eSolverRow::kClampFriction) linkedSum = LinkedSum(row);
        const float bound = row.coefficient * linkedSum;
        return mClamp(wanted, -bound, bound);
    }
    return Clamp(row, wanted);
}

// Clamps and stores a measured row's impulse; true, with the change, when the change
// is to be applied. The impulse may be the row's own field: what is needed after
// storing it is read before, and the measured velocity stays in a register.
// The velocity a row is left with counts only after the last pass: in a pass that
// cannot be the last (`last` false) a row that applies its change leaves the measured
// velocity, and the pass after it, which is sure to come, stores the right one.
SOLVER_INLINE bool Settle(eSolverRow& row, float vn, float& linkedSum, float* change, bool last) {
    float* const impulse = row.impulse;
    const float mass = row.mass;
    const float old = *impulse;
    const float wanted = old + (row.target - vn) * mass;
    const float fresh = Clamped(row, wanted, linkedSum);
    *impulse = fresh;
    const float delta = fresh - old;
    // Compared as an impulse, so a row left without mass divides nothing.
    if (mAbs(delta) > eConstraintSolver::kMaxVelocityChange * mass) {
        *impulse = 0.0f;
        row.currentVelocity = vn;
        return false;
    }
    if (mAbs(delta) <= eConstraintSolver::kMinImpulse) {
        row.currentVelocity = vn;
        return false;
    }
    row.currentVelocity = last ? vn + delta / mass : vn;
    *change = delta;
    return true;
}

// A point row (contacts, friction, joints), which moves velocities (ChooseOps), with
// a B record or against the world: MeasurePoint, Settle and ApplyRow without asking
// again what the row is.
template <bool kB>
SOLVER_INLINE bool SolvePoint(eSolverRow& row, eRigidBodySolverData* a, eRigidBodySolverData* b, float& linkedSum,
                              bool last) {
    lanes::Lanes v = RecordVelocityAt(a, row.leverAYzx, row.leverAZxy);
    if (kB) v = _mm_sub_ps(v, RecordVelocityAt(b, row.leverBYzx, row.leverBZxy));
    float delta;
    if (!Settle(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &delta, last)) return false;
    const lanes::Lanes d = _mm_set1_ps(delta);
    AddScaledLanes(a->linearVelocity, lanes::Load(row.linearA), d);
    if (kB) AddScaledLanes(b->linearVelocity, lanes::Load(row.linearB), _mm_set1_ps(-delta));
    AddScaledLanes(a->angularVelocity, lanes::Load(row.angularA), d);
    if (kB) AddScaledLanes(b->angularVelocity, lanes::Load(row.angularB), _mm_set1_ps(-delta));
    return true;
}

// The same for an angular row (twist friction, joints' angular rows), which moves
// angular velocities only.
template <bool kB>
SOLVER_INLINE bool SolveAngular(eSolverRow& row, eRigidBodySolverData* a, eRigidBodySolverData* b,
                                float& linkedSum, bool last) {
    lanes::Lanes v = lanes::Load(a->angularVelocity);
    if (kB) v = _mm_sub_ps(v, lanes::Load(b->angularVelocity));
    float delta;
    if (!Settle(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &delta, last)) return false;
    AddScaledLanes(a->angularVelocity, lanes::Load(row.angularA), _mm_set1_ps(delta));
    if (kB) AddScaledLanes(b->angularVelocity, lanes::Load(row.angularB), _mm_set1_ps(-delta));
    return true;
}

// The velocities of the records of the rows being solved, kept in registers while the
// rows after them move the same bodies (a contact group's rows all do) rather than
// stored by one row and loaded again by the next: each row waits on the one before
// it, and a store and load added to every wait. Every other record is as the memory
// has it, and the correction velocities always are.
struct eCarry {
    eRigidBodySolverData* a = nullptr;
    eRigidBodySolverData* b = nullptr;  // null against the world, or when empty
    lanes::Lanes va = _mm_setzero_ps(), wa = _mm_setzero_ps(), vb = _mm_setzero_ps(), wb = _mm_setzero_ps();

    SOLVER_INLINE void Flush() {
        if (a) {
            _mm_store_ps(&a->linearVelocity.x, va);
            _mm_store_ps(&a->angularVelocity.x, wa);
        }
        if (b) {
            _mm_store_ps(&b->linearVelocity.x, vb);
            _mm_store_ps(&b->angularVelocity.x, wb);
        }
        a = b = nullptr;
    }
    // The row's records in the carry, one it holds already taken over (the next pair's
    // first body is often this pair's second); false, emptied, for a row with one
    // record on both sides, which goes in memory.
    bool Take(eRigidBodySolverData* na, eRigidBodySolverData* nb) {
        if (na == nb) {
            Flush();
            return false;
        }
        auto take = [this](eRigidBodySolverData* d, lanes::Lanes* v, lanes::Lanes* w)
                        __attribute__((always_inline)) {
            if (d == a) {
                *v = va;
                *w = wa;
            } else if (d == b) {
                *v = vb;
                *w = wb;
            } else {
                *v = lanes::Load(d->linearVelocity);
                *w = lanes::Load(d->angularVelocity);
            }
        };
        lanes::Lanes nva, nwa, nvb = _mm_setzero_ps(), nwb = _mm_setzero_ps();
        take(na, &nva, &nwa);
        if (nb) take(nb, &nvb, &nwb);
        if (a && a != na && a != nb) {
            _mm_store_ps(&a->linearVelocity.x, va);
            _mm_store_ps(&a->angularVelocity.x, wa);
        }
        if (b && b != na && b != nb) {
            _mm_store_ps(&b->linearVelocity.x, vb);
            _mm_store_ps(&b->angularVelocity.x, wb);
        }
        a = na;
        b = nb;
        va = nva;
        wa = nwa;
        vb = nvb;
        wb = nwb;
        return true;
    }
};

// Settle without a branch on what came out: whether a row applies its change follows
// the velocities, which no predictor foresees, and a wrong guess throws away the work
// of the rows in flight beside it. The change, and a mask of all ones when it is to be
// applied, come back; what is stored is what Settle stores.
SOLVER_INLINE bool SettleMasked(eSolverRow& row, float vn, float& linkedSum, lanes::Lanes* change,
                                lanes::Lanes* mask, bool last) {
    float* const impulse = row.impulse;
    const float mass = row.mass;
    const float old = *impulse;
    const float wanted = old + (row.target - vn) * mass;
    const float fresh = Clamped(row, wanted, linkedSum);
    const float delta = fresh - old;
    const lanes::Lanes d = _mm_set_ss(delta);
    const lanes::Lanes size = _mm_andnot_ps(_mm_set_ss(-0.0f), d);
    // Not too big (else dropped), and not too small to apply.
    const lanes::Lanes kept = _mm_cmple_ss(size, _mm_set_ss(eConstraintSolver::kMaxVelocityChange * mass));
    const lanes::Lanes keep = _mm_and_ps(kept, _mm_cmpgt_ss(size, _mm_set_ss(eConstraintSolver::kMinImpulse)));
    _mm_store_ss(impulse, _mm_and_ps(kept, _mm_set_ss(fresh)));
    if (last) {
        // A row that applies nothing may have no mass: it divides by one, and keeps vn.
        const lanes::Lanes one = _mm_set_ss(1.0f);
        const lanes::Lanes over = _mm_or_ps(_mm_and_ps(keep, _mm_set_ss(mass)), _mm_andnot_ps(keep, one));
        const lanes::Lanes v = _mm_set_ss(vn);
        const lanes::Lanes moved = _mm_add_ss(v, _mm_div_ss(_mm_and_ps(keep, d), over));
        _mm_store_ss(&row.currentVelocity, _mm_or_ps(_mm_and_ps(keep, moved), _mm_andnot_ps(keep, v)));
    } else {
        row.currentVelocity = vn;
    }
    *change = _mm_shuffle_ps(d, d, 0);
    *mask = _mm_shuffle_ps(keep, keep, 0);
    return _mm_movemask_ps(keep) & 1;
}

// v + by * change where the mask is set, v where it is clear, given the change turned
// round: v - by * -change is v + by * change to the bit, and v - +0 is v (-0 too).
SOLVER_INLINE lanes::Lanes MaskedAdd(lanes::Lanes v, lanes::Lanes by, lanes::Lanes turned, lanes::Lanes keep) {
    return _mm_sub_ps(v, _mm_and_ps(keep, _mm_mul_ps(by, turned)));
}

// SolvePoint and SolveAngular on the carry's registers, the same operations.
template <bool kB>
SOLVER_INLINE bool SolvePointCarried(eSolverRow& row, eCarry& c, float& linkedSum, bool last) {
    lanes::Lanes v = PointLanes(c.va, c.wa, row.leverAYzx, row.leverAZxy);
    if (kB) v = _mm_sub_ps(v, PointLanes(c.vb, c.wb, row.leverBYzx, row.leverBZxy));
    float delta;
    if (!Settle(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &delta, last)) return false;
    const lanes::Lanes d = _mm_set1_ps(delta);
    c.va = _mm_add_ps(c.va, _mm_mul_ps(lanes::Load(row.linearA), d));
    c.wa = _mm_add_ps(c.wa, _mm_mul_ps(lanes::Load(row.angularA), d));
    if (kB) {
        const lanes::Lanes nd = _mm_set1_ps(-delta);
        c.vb = _mm_add_ps(c.vb, _mm_mul_ps(lanes::Load(row.linearB), nd));
        c.wb = _mm_add_ps(c.wb, _mm_mul_ps(lanes::Load(row.angularB), nd));
    }
    return true;
}

template <bool kB>
SOLVER_INLINE bool SolveAngularCarried(eSolverRow& row, eCarry& c, float& linkedSum, bool last) {
    lanes::Lanes v = c.wa;
    if (kB) v = _mm_sub_ps(v, c.wb);
    float delta;
    if (!Settle(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &delta, last)) return false;
    c.wa = _mm_add_ps(c.wa, _mm_mul_ps(lanes::Load(row.angularA), _mm_set1_ps(delta)));
    if (kB) c.wb = _mm_add_ps(c.wb, _mm_mul_ps(lanes::Load(row.angularB), _mm_set1_ps(-delta)));
    return true;
}

// The same with SettleMasked, for the rows of two passes in flight, where a wrong
// guess costs both runners their work: there the masks pay; a single pass is faster
// with the branch.
template <bool kB>
SOLVER_INLINE bool SolvePointMasked(eSolverRow& row, eCarry& c, float& linkedSum, bool last) {
    lanes::Lanes v = PointLanes(c.va, c.wa, row.leverAYzx, row.leverAZxy);
    if (kB) v = _mm_sub_ps(v, PointLanes(c.vb, c.wb, row.leverBYzx, row.leverBZxy));
    lanes::Lanes d, keep;
    const bool applies = SettleMasked(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &d, &keep, last);
    const lanes::Lanes nd = _mm_xor_ps(d, _mm_set1_ps(-0.0f));
    c.va = MaskedAdd(c.va, lanes::Load(row.linearA), nd, keep);
    c.wa = MaskedAdd(c.wa, lanes::Load(row.angularA), nd, keep);
    if (kB) {
        // B's change is -d.
        c.vb = MaskedAdd(c.vb, lanes::Load(row.linearB), d, keep);
        c.wb = MaskedAdd(c.wb, lanes::Load(row.angularB), d, keep);
    }
    return applies;
}

template <bool kB>
SOLVER_INLINE bool SolveAngularMasked(eSolverRow& row, eCarry& c, float& linkedSum, bool last) {
    lanes::Lanes v = c.wa;
    if (kB) v = _mm_sub_ps(v, c.wb);
    lanes::Lanes d, keep;
    const bool applies = SettleMasked(row, lanes::Dot(v, lanes::Load(row.axis)), linkedSum, &d, &keep, last);
    c.wa = MaskedAdd(c.wa, lanes::Load(row.angularA), _mm_xor_ps(d, _mm_set1_ps(-0.0f)), keep);
    if (kB) c.wb = MaskedAdd(c.wb, lanes::Load(row.angularB), d, keep);
    return applies;
}

}  // namespace

SOLVER_INLINE bool eConstraintSolver::SolveRow(eSolverRow& row, float& linkedSum, bool last) const {
    const uint8_t measure = row.measure;
    eRigidBodySolverData* const a = row.dataA;
    eRigidBodySolverData* const b = row.dataB;
    if (measure == eSolverRow::kMeasurePoint)
        return b ? SolvePoint<true>(row, a, b, linkedSum, last) : SolvePoint<false>(row, a, nullptr, linkedSum, last);
    float vn;
    if (measure == eSolverRow::kMeasureCorrectionPoint) {
        // Joints' and unembedding position rows, told apart here at once.
        vn = MeasureCorrectionPoint(row);
    } else if (measure == eSolverRow::kMeasureAngular) {
        return b ? SolveAngular<true>(row, a, b, linkedSum, last)
                 : SolveAngular<false>(row, a, nullptr, linkedSum, last);
    } else if (measure != eSolverRow::kMeasurePlanar) {
        vn = MeasureRow(row);
    } else {
        mVec3 v;
        ReAim(row, &v);
        vn = v.Dot(row.axis);
    }
    // Read before Settle stores the impulse.
    const uint8_t apply = row.apply;
    float delta;
    if (!Settle(row, vn, linkedSum, &delta, last)) return false;
    ApplyRow(row, a, b, apply, delta);
    return true;
}

namespace {

// Velocity, angular velocity, friction and twist friction rows start from what they
// gathered: told by what they measure (only those four measure plain points or turns),
// which lies on the line the warm start reads anyway, rather than by the type on the
// next one, which a contact row's passes never read.
void WarmStart(eSolverRow* ring) {
    eSolverRow* row = ring;
    if (!row) return;
    do {
        const uint8_t measure = row->measure;
        if (measure == eSolverRow::kMeasurePoint || measure == eSolverRow::kMeasureAngular) {
            const float impulse = Clamp(*row, *row->impulse);
            *row->impulse = impulse;
            if (mAbs(impulse) > eConstraintSolver::kMinImpulse) ApplyRow(*row, impulse);
        }
        row = row->next;
    } while (row != ring);
}

// One island's velocity passes, or its position passes, as a run of rows: a pass
// goes round each of its rings in turn, and the passes stop after one that applied
// nothing or at the most asked for.
struct eRowRun {
    eSolverRow* row = nullptr;  // the next row; null once the passes are done
    eSolverRow* head = nullptr;  // the first row of the ring being gone round
    eSolverRow* rings[2] = {};
    int ring = 0;
    bool applied = false;
    float linkedSum = 0.0f;  // see SolveRow
    int32_t* iterations = nullptr;
    int maxIterations = 0;
};

// From the current ring on, the first ring with rows; null at the end of the pass.
SOLVER_INLINE void FindRing(eRowRun& run) {
    for (; run.ring < 2; ++run.ring)
        if ((run.row = run.head = run.rings[run.ring])) return;
    run.row = nullptr;
}

SOLVER_INLINE void StartPass(eRowRun& run) {
    ++*run.iterations;
    run.applied = false;
    run.ring = 0;
    FindRing(run);  // a pass without rows applies nothing: the passes stop
}

void BeginRun(eRowRun& run, eSolverRow* first, eSolverRow* second, int32_t* iterations, int maxIterations) {
    run.rings[0] = first;
    run.rings[1] = second;
    run.iterations = iterations;
    run.maxIterations = maxIterations;
    run.row = nullptr;
    *iterations = 0;
    if (maxIterations > 0) StartPass(run);
}

// The run's ring came round: on to the next ring, or the next pass, or the end.
SOLVER_INLINE void EndRing(eRowRun& run) {
    ++run.ring;
    FindRing(run);
    if (!run.row && run.applied && *run.iterations < run.maxIterations) StartPass(run);
}

// Fetches the rows of the island to come while one is solved: in a large world its
// rings, records and accumulators lie far apart and out of cache, and its warm start
// would wait on each row in turn. Every eighth row solved it fetches one more row,
// reading a row's links only once the fetch of it has had that long to land. It
// only reads links, which no pass changes.
struct eRingFetch {
    static constexpr int kEvery = 8;
    eSolverRow* rings[2] = {};
    int ring = 0;
    eSolverRow* row = nullptr;
    int count = 0;

    static void FetchRow(const eSolverRow* r) {
        const char* c = reinterpret_cast<const char*>(r);
        for (int line = 0; line < 4; ++line) __builtin_prefetch(c + 64 * line);
    }
    static void FetchUses(const eSolverRow* r) {
        __builtin_prefetch(r->impulse);
        for (const eRigidBodySolverData* d : {r->dataA, r->dataB}) {
            if (!d) continue;
            __builtin_prefetch(d);
            __builtin_prefetch(reinterpret_cast<const char*>(d) + 64);
        }
    }
    void Start(const eConstraintIsland* island) {
        rings[0] = island ? island->highPriorityRows : nullptr;
        rings[1] = island ? island->positionRows : nullptr;
        ring = 0;
        count = 0;
        row = rings[0] ? rings[0] : rings[1];
        if (!rings[0]) ring = 1;
        if (row) FetchRow(row);
    }
    SOLVER_INLINE void Step() {
        if (!row || (++count & (kEvery - 1))) return;
        FetchUses(row);
        eSolverRow* n = row->next;
        if (n == rings[ring]) {
            n = ring == 0 ? rings[1] : nullptr;
            ring = 1;
        }
        row = n;
        if (n) FetchRow(n);
    }
};

// Two passes in flight at once. Each row waits on the one before it through the
// bodies' velocities, but a row of the next pass that shares no record with the rows
// still left of this pass comes out the same solved now or after them: each runner
// keeps its pass's order, and the later pass only solves a row once the earlier has
// gone past its gate (PlanOverlap) and the row after it, whose records the earlier
// runner may still carry in registers. A runner whose pass ends carries its records
// back to memory and takes the pass after the other's.
struct ePassRunner {
    eSolverRow* row = nullptr;  // the next row; null while idle
    eSolverRow* head = nullptr;
    int32_t ring = 0;
    int32_t pos = 0;   // rows of its pass solved
    int32_t pass = 0;  // counted from 1
    bool applied = false;
    float linkedSum = 0.0f;  // see SolveRow; a row taking it over never starts a ring
    eCarry carry;

    SOLVER_INLINE void Start(eSolverRow* const* rings, int32_t number) {
        ring = rings[0] ? 0 : 1;
        row = head = rings[ring];
        pos = 0;
        pass = number;
        applied = false;
    }
    // On to the next row; false at the end of the pass, the carry then in memory.
    SOLVER_INLINE bool Advance(eSolverRow* const* rings) {
        ++pos;
        row = row->next;
        if (row != head) return true;
        if (ring == 0 && rings[1]) {
            ring = 1;
            row = head = rings[1];
            return true;
        }
        carry.Flush();
        row = nullptr;
        return false;
    }
};

// The linked rows last looked at, and whether all their records are the row's own (a
// contact group's friction rows link its contact rows, between the same bodies).
struct eLinkedSeen {
    const eSolverRow* rows = nullptr;
    const eRigidBodySolverData* a = nullptr;
    const eRigidBodySolverData* b = nullptr;
    uint8_t count = 0;
    bool inside = false;
};

// What a row shares with others: its records and those of its linked rows, whose
// impulses its bound reads. The rows of a group link the same rows: they are looked
// at once.
template <typename F>
SOLVER_INLINE void ForRecords(const eSolverRow* row, eLinkedSeen& seen, F&& f) {
    const eRigidBodySolverData* a = row->dataA;
    const eRigidBodySolverData* b = row->dataB;
    f(row->dataA);
    if (b) f(row->dataB);
    if (!row->linkedCount) return;
    if (row->linkedRows != seen.rows || row->linkedCount != seen.count || a != seen.a || b != seen.b) {
        seen.rows = row->linkedRows;
        seen.count = row->linkedCount;
        seen.a = a;
        seen.b = b;
        seen.inside = true;
        for (int i = 0; i < row->linkedCount; ++i) {
            const eSolverRow& linked = row->linkedRows[i];
            if ((linked.dataA != a && linked.dataA != b) || (linked.dataB && linked.dataB != a && linked.dataB != b))
                seen.inside = false;
        }
    }
    if (seen.inside) return;
    for (int i = 0; i < row->linkedCount; ++i) {
        const eSolverRow& linked = row->linkedRows[i];
        f(linked.dataA);
        if (linked.dataB) f(linked.dataB);
    }
}

// The accumulators of a pass's rows that are not their own, each with the records of
// the row that keeps it: a caller may hand one accumulator to rows of different bodies,
// whose order then matters although they share no record. Kept small: it lives on the
// solving thread's stack (a worker's is 64 KiB).
struct eAccumulatorSeen {
    static constexpr int kMaxRows = 128;
    struct eEntry {
        const float* key;
        const eRigidBodySolverData* a;
        const eRigidBodySolverData* b;
    };
    eEntry entries[2 * kMaxRows];
    int bits = 4;

    // For at most `rows` rows (kMaxRows at most): a third of the slots or more stay free.
    explicit eAccumulatorSeen(int rows) {
        while ((1 << bits) < rows + rows / 2) ++bits;
        for (int i = 0; i < (1 << bits); ++i) entries[i].key = nullptr;
    }
    // False when the row's accumulator is kept by a row of other records.
    bool Add(const eSolverRow* row) {
        const float* key = row->impulse;
        if (key == &row->ownImpulse) return true;
        size_t slot = (reinterpret_cast<uintptr_t>(key) >> 2) * 0x9E3779B97F4A7C15ull >> (64 - bits);
        for (;; slot = (slot + 1) & ((size_t(1) << bits) - 1)) {
            eEntry& e = entries[slot];
            if (!e.key) {
                e = {key, row->dataA, row->dataB};
                return true;
            }
            if (e.key == key) return e.a == row->dataA && e.b == row->dataB;
        }
    }
};

// Sets every row's gate for a pass over the two rings in turn; the rows of a pass when
// the passes overlap enough to pay for the runners' upkeep, else 0: every row must be
// free to start by the time the pass ahead is half through it. Passes of more rows than
// the accumulators' table holds go one after the other.
int32_t PlanOverlap(eSolverRow* const* rings, int32_t count) {
    if (count > eAccumulatorSeen::kMaxRows) return 0;
    // A pass that ends on a record it starts with (a pile's rows round its lowest body)
    // holds the next pass back until it ends.
    const eSolverRow* first = rings[0] ? rings[0] : rings[1];
    if (!first) return 0;
    const eSolverRow* last = rings[1] ? rings[1]->prev : rings[0]->prev;
    if (first->dataA == last->dataA || first->dataA == last->dataB ||
        (first->dataB && (first->dataB == last->dataA || first->dataB == last->dataB)))
        return 0;
    int32_t n = 0;
    eLinkedSeen seen;
    eAccumulatorSeen accumulators(count);
    // The rows in pass order, so that the gates are set without going round the rings
    // again from link to link.
    eSolverRow* order[eAccumulatorSeen::kMaxRows];
    for (int k = 0; k < 2; ++k) {
        eSolverRow* row = rings[k];
        if (!row) continue;
        do {
            if (n == count || !accumulators.Add(row)) return 0;
            ForRecords(row, seen, [n](eRigidBodySolverData* d) { d->lastRow = n; });
            order[n++] = row;
            row = row->next;
        } while (row != rings[k]);
    }
    // Row `pos` waits until the pass ahead has solved gate + 2 rows.
    for (int32_t pos = 0; pos < n; ++pos) {
        eSolverRow* row = order[pos];
        int32_t gate = 0;
        ForRecords(row, seen, [&gate](eRigidBodySolverData* d) { gate = d->lastRow > gate ? d->lastRow : gate; });
        if (2 * (gate + 2 - pos) > n) return 0;
        row->gate = gate;
    }
    return n;
}

}  // namespace

// A worker that the system runs late, once its solve is over, finds the door shut
// and leaves: the solve waits only for workers inside it, never for one to wake.
void eConstraintSolver::JoinSolve() {
    uint32_t state = m_nSolveState.load(std::memory_order_relaxed);
    do {
        if (!(state & (kSolveOpen | kSolveAhead))) return;
    } while (!m_nSolveState.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed));
    // Woken ahead: wait at the door until the solve opens, or the caller shuts it
    // without one (a single island).
    for (int spins = 0; !(state & kSolveOpen); state = m_nSolveState.load(std::memory_order_acquire)) {
        if (!(state & kSolveAhead)) {
            m_nSolveState.fetch_sub(1, std::memory_order_release);
            return;
        }
        if (++spins < 4096)
            _mm_pause();
        else
            cThread::Yield();
    }
    if (m_pJob)
        m_pJob(m_pJobContext);
    else
        SolveIslands(m_nSolveVelocityIterations, m_nSolvePositionIterations);
    m_nSolveState.fetch_sub(1, std::memory_order_release);
}

bool eConstraintSolver::RunShared(void (*job)(void*), void* context, bool worth) {
    if (m_nWorkers == 0 || !m_bShare || !(worth || !m_bFollowTime)) return false;
    // Workers woken ahead for the solve wait at the door: they take the job first.
    m_pJob = job;
    m_pJobContext = context;
    m_nSolveState.fetch_or(kSolveOpen, std::memory_order_release);
    if (!m_bWoken)
        for (int k = 0; k < m_nWorkers; ++k) m_pWorkers[k]->Start();
    job(context);
    CloseSolve();
    m_pJob = nullptr;
    m_bWoken = false;
    // The step's time now tells whether sharing pays.
    m_bSolveCounted = true;
    return true;
}

void eConstraintSolver::SetThreadsFollowTime(bool on) {
    m_bFollowTime = on;
    ResetSharing();
}

void eConstraintSolver::ResetSharing() {
    m_nKeepAlone = kMinKeepAlone;
    StartTrial();
}

void eConstraintSolver::StartTrial() {
    m_bKeeping = false;
    m_bShare = true;
    m_nRun = 0;
    m_nStepsLeft = kTrialRun;
    m_shared = m_alone = m_kept = eTrialTimes();
}

void eConstraintSolver::EndStep(double seconds) {
    const bool counted = m_bSolveCounted;
    m_bSolveCounted = false;
    if (!m_bFollowTime || m_nWorkers == 0) return;
    auto keepAlone = [this] {
        m_bKeeping = true;
        m_bShare = false;
        m_nStepsLeft = m_nKeepAlone;
        m_nKeepAlone = m_nKeepAlone * 2 > kMaxKeepAlone ? kMaxKeepAlone : m_nKeepAlone * 2;
    };
    // Steps without islands to share cost the same either way: they do not count.
    if (!counted) return;
    if (m_bKeeping) {
        // A shared step far slower than the trial's alone (a worker the system
        // stopped holding the solve up) ends sharing at once, and so does a run of
        // shared steps slower on the whole (the scene grew, or other programs took
        // the cores).
        if (m_bShare) {
            m_kept.Add(seconds);
            if (seconds > kLostFactor * m_alone.Typical() ||
                (m_kept.count == 2 * kTrialRun && m_kept.Typical() > m_alone.Typical())) {
                keepAlone();
                return;
            }
            if (m_kept.count == 2 * kTrialRun) m_kept = eTrialTimes();
        }
        if (--m_nStepsLeft <= 0) StartTrial();
        return;
    }
    if (m_nStepsLeft < (m_nRun == 1 ? 2 * kTrialRun : kTrialRun)) (m_bShare ? m_shared : m_alone).Add(seconds);
    if (--m_nStepsLeft > 0) return;
    if (++m_nRun < kTrialRuns) {
        m_bShare = !m_bShare;
        m_nStepsLeft = m_nRun == 1 ? 2 * kTrialRun : kTrialRun;
        return;
    }
    if (m_shared.Typical() < m_alone.Typical()) {
        m_nKeepAlone = kMinKeepAlone;
        m_bKeeping = true;
        m_bShare = true;
        m_nStepsLeft = kKeepShared;
    } else {
        keepAlone();
    }
}

void eConstraintSolver::WakeThreads() {
    if (m_nWorkers == 0 || m_bWoken || !m_bShare) return;
    m_bWoken = true;
    m_nSolveState.fetch_or(kSolveAhead, std::memory_order_release);
    for (int k = 0; k < m_nWorkers; ++k) m_pWorkers[k]->Start();
}

void eConstraintSolver::CloseSolve() {
    uint32_t state = m_nSolveState.fetch_and(~(kSolveOpen | kSolveAhead), std::memory_order_acq_rel) &
                     ~(kSolveOpen | kSolveAhead);
    for (int spins = 0; state; state = m_nSolveState.load(std::memory_order_acquire)) {
        if (++spins < 4096)
            _mm_pause();
        else
            cThread::Yield();
    }
}

const eConstraintIsland* eConstraintSolver::PeekIsland() const {
    for (int i = m_nextIsland.load(std::memory_order_relaxed); i < m_nIslands; ++i)
        if (m_pIslands[i].valid) return &m_pIslands[i];
    return nullptr;
}

int eConstraintSolver::ClaimIsland() {
    for (;;) {
        const int i = m_nextIsland.fetch_add(1, std::memory_order_relaxed);
        if (i >= m_nIslands) return -1;
        if (m_pIslands[i].valid) return i;
    }
}

void eConstraintSolver::SolveIslands(int velocityIterations, int positionIterations) {
    eRingFetch ahead;
    // A row of a velocity run: point and angular rows (the only ones measuring so,
    // and moving velocities so) on the carry, the others in memory.
    auto solve = [this]<bool kMasked = false>(eSolverRow& row, eCarry& carry, float& linkedSum, bool last)
                     __attribute__((always_inline)) {
        const uint8_t measure = row.measure;
        if (measure <= eSolverRow::kMeasureAngular) {
            eRigidBodySolverData* const a = row.dataA;
            eRigidBodySolverData* const b = row.dataB;
            if ((a == carry.a && b == carry.b) || carry.Take(a, b)) {
                if constexpr (kMasked) {
                    if (measure == eSolverRow::kMeasurePoint)
                        return b ? SolvePointMasked<true>(row, carry, linkedSum, last)
                                 : SolvePointMasked<false>(row, carry, linkedSum, last);
                    return b ? SolveAngularMasked<true>(row, carry, linkedSum, last)
                             : SolveAngularMasked<false>(row, carry, linkedSum, last);
                }
                if (measure == eSolverRow::kMeasurePoint)
                    return b ? SolvePointCarried<true>(row, carry, linkedSum, last)
                             : SolvePointCarried<false>(row, carry, linkedSum, last);
                return b ? SolveAngularCarried<true>(row, carry, linkedSum, last)
                         : SolveAngularCarried<false>(row, carry, linkedSum, last);
            }
        }
        carry.Flush();
        return SolveRow(row, linkedSum, last);
    };
    // The rows from `row` round to the ring's first, in order; true when some row
    // applied an impulse. Most rows go through here: kept out of line, the loop has
    // the registers to itself and keeps its state (and the fetch's) out of memory.
    auto rows = [&solve](eSolverRow* row, const eSolverRow* head, eRingFetch& fetch, float& linkedSum, bool last)
                    __attribute__((noinline)) {
        eRingFetch at = fetch;
        eCarry carry;
        float sum = linkedSum;
        bool applied = false;
        // Once nothing is left to fetch (always, for the last island) the rows go
        // on without the fetch's count.
        while (at.row) {
            at.Step();
            applied |= solve(*row, carry, sum, last);
            row = row->next;
            if (row == head) goto done;
        }
        do {
            applied |= solve(*row, carry, sum, last);
            row = row->next;
        } while (row != head);
    done:
        carry.Flush();
        fetch = at;
        linkedSum = sum;
        return applied;
    };
    // One pass over a ring. A row that takes the sum over never starts a ring.
    float linkedSum = 0.0f;
    auto pass = [&rows, &ahead, &linkedSum](eSolverRow* ring, bool last) __attribute__((always_inline)) {
        return ring ? rows(ring, ring, ahead, linkedSum, last) : false;
    };
    // The velocity run and the position run, which touch nothing in common, a row of
    // each in turn, until one of them comes round to the first row of its ring; out of
    // line for the same reason. The position rows move only correction velocities,
    // which the carry leaves in memory.
    auto both = [this, &solve](eRowRun& first, eRowRun& second, eRingFetch& fetch) __attribute__((noinline)) {
        eRingFetch at = fetch;
        eCarry carry;
        eSolverRow* row1 = first.row;
        eSolverRow* row2 = second.row;
        const eSolverRow* head1 = first.head;
        const eSolverRow* head2 = second.head;
        float sum1 = first.linkedSum, sum2 = second.linkedSum;
        const bool last1 = *first.iterations == first.maxIterations;
        const bool last2 = *second.iterations == second.maxIterations;
        bool applied1 = false, applied2 = false;
        // As in rows, the fetch's count only while there is something to fetch.
        while (at.row) {
            at.Step();
            applied1 |= solve(*row1, carry, sum1, last1);
            row1 = row1->next;
            at.Step();
            applied2 |= SolveRow(*row2, sum2, last2);
            row2 = row2->next;
            if (row1 == head1 || row2 == head2) goto done;
        }
        do {
            applied1 |= solve(*row1, carry, sum1, last1);
            row1 = row1->next;
            applied2 |= SolveRow(*row2, sum2, last2);
            row2 = row2->next;
        } while (row1 != head1 && row2 != head2);
    done:
        carry.Flush();
        first.row = row1;
        second.row = row2;
        first.applied |= applied1;
        second.applied |= applied2;
        first.linkedSum = sum1;
        second.linkedSum = sum2;
        fetch = at;
    };
    // All the velocity passes of an island over the two rings (each pass the first,
    // then the second), two passes in flight once the earlier has applied something (so
    // that the later is sure to follow), each runner's row solved only when free
    // (ePassRunner). The position run, when it is one apart (see below), goes beside
    // them a row at a time until it or they end. Out of line for the same reason as rows.
    auto overlapped = [this, &solve](eSolverRow* const* rings, int32_t* iterations, int maxIterations,
                                     eRowRun& position, eRingFetch& fetch) __attribute__((noinline)) {
        eRingFetch at = fetch;
        ePassRunner x, y;
        int32_t started = 1;
        x.Start(rings, started);
        auto solveRow = [&](ePassRunner& r) __attribute__((always_inline)) {
            at.Step();
            r.applied |= solve.template operator()<true>(*r.row, r.carry, r.linkedSum, r.pass == maxIterations);
            return r.Advance(rings);
        };
        // The lead's pass to its end, the trail's rows beside it as they come free. The
        // trail never reaches its last row meanwhile: that row's gate is the last row.
        auto run = [&](ePassRunner& lead, ePassRunner& trail) __attribute__((always_inline)) {
            bool more;
            do {
                more = solveRow(lead);
                if (trail.row) {
                    if (lead.pos > trail.row->gate + 1) solveRow(trail);
                } else if (lead.applied && started < maxIterations) {
                    trail.Start(rings, ++started);
                }
                if (position.row) {
                    position.applied |= SolveRow(*position.row, position.linkedSum,
                                                 *position.iterations == position.maxIterations);
                    position.row = position.row->next;
                    if (position.row == position.head) EndRing(position);
                }
            } while (more);
        };
        // Then the trail leads, or the lead goes on alone to the next pass, or the
        // passes are over: 1, 0, -1.
        auto turn = [&](ePassRunner& lead, ePassRunner& trail) __attribute__((always_inline)) {
            run(lead, trail);
            if (trail.row) return 1;
            if (lead.applied && started < maxIterations) {
                lead.Start(rings, ++started);
                return 0;
            }
            return -1;
        };
        for (int xLeads = 1;;) {
            const int next = xLeads ? turn(x, y) : turn(y, x);
            if (next < 0) break;
            xLeads ^= next;
        }
        *iterations = started;
        fetch = at;
    };
    // The run's passes to the end, a ring's rest at a time.
    auto finishRun = [&rows, &ahead](eRowRun& run) __attribute__((always_inline)) {
        while (run.row) {
            run.applied |= rows(run.row, run.head, ahead, run.linkedSum, *run.iterations == run.maxIterations);
            EndRing(run);
        }
    };
    // The rows of the island the next claim will likely get are fetched while this
    // one is solved. It is not claimed ahead: a thread the system stops would hold it
    // unsolved while the others run out of work.
    for (int i = ClaimIsland(); i >= 0; i = ClaimIsland()) {
        ahead.Start(PeekIsland());
        eConstraintIsland& island = m_pIslands[i];
        // Warm started here rather than all islands ahead of all passes: the island
        // touches nothing of another, and its rows are still at hand for its passes.
        WarmStart(island.normalRows);
        WarmStart(island.highPriorityRows);
        // Passes overlap only where rows of three or more bodies leave every row free
        // early enough (PlanOverlap), and no position row shares an accumulator with a
        // velocity row. Where position rows are about as many as velocity rows (a chain
        // of joints), the two runs side by side already keep the processor busy.
        eSolverRow* const velocityRings[2] = {island.normalRows, island.highPriorityRows};
        if (!island.mixedRows && island.bodyCount > 2 && velocityIterations > 1 &&
            4 * island.positionRowCount <= island.velocityRowCount && PlanOverlap(velocityRings, island.velocityRowCount)) {
            eRowRun position;
            BeginRun(position, island.positionRows, nullptr, &island.positionIterations, positionIterations);
            overlapped(velocityRings, &island.velocityIterations, velocityIterations, position, ahead);
            finishRun(position);
            continue;
        }
        if (island.positionRows && !island.mixedRows) {
            // Velocity rows move only the records' velocities and position rows only
            // their correction velocities: the two runs touch nothing in common, so
            // they go side by side, a row of each in turn (the processor overlaps
            // their work), and each sees its rows and passes in its own order.
            eRowRun velocity, position;
            BeginRun(velocity, island.normalRows, island.highPriorityRows, &island.velocityIterations,
                     velocityIterations);
            BeginRun(position, island.positionRows, nullptr, &island.positionIterations, positionIterations);
            // Each run's rows keep their order; how the two interleave changes nothing.
            while (velocity.row && position.row) {
                both(velocity, position, ahead);
                if (velocity.row == velocity.head) EndRing(velocity);
                if (position.row == position.head) EndRing(position);
            }
            finishRun(velocity);
            finishRun(position);
            continue;
        }
        island.velocityIterations = 0;
        while (island.velocityIterations < velocityIterations) {
            ++island.velocityIterations;
            const bool last = island.velocityIterations == velocityIterations;
            bool applied = pass(island.normalRows, last);
            applied |= pass(island.highPriorityRows, last);
            if (!applied) break;
        }
        island.positionIterations = 0;
        while (island.positionIterations < positionIterations) {
            ++island.positionIterations;
            if (!pass(island.positionRows, island.positionIterations == positionIterations)) break;
        }
    }
}

void eConstraintSolver::Solve(int velocityIterations, int positionIterations) {
    for (int i = 0; i < m_nRecords; ++i) {
        eRigidBodySolverData& data = m_pRecords[i];
        const eRigidBodyState* body = data.body;
        if (!body) continue;  // solved before
        LatchRecord(&data, body);
        data.latched = true;
    }

    m_bSolveCounted = m_bSolveCounted || m_nIslands > 1;
    const bool threaded = m_nWorkers > 0 && m_nIslands > 1 && m_bShare;
    m_nextIsland.store(0, std::memory_order_relaxed);
    if (threaded) {
        m_nSolveVelocityIterations = velocityIterations;
        m_nSolvePositionIterations = positionIterations;
        m_nSolveState.fetch_or(kSolveOpen, std::memory_order_release);
        if (!m_bWoken)
            for (int k = 0; k < m_nWorkers; ++k) m_pWorkers[k]->Start();
        SolveIslands(velocityIterations, positionIterations);
        // Every island is claimed: shut the door, then wait for the workers still in.
        CloseSolve();
    } else {
        if (m_bWoken) CloseSolve();  // nothing to share: the woken workers leave
        SolveIslands(velocityIterations, positionIterations);
    }
    m_bWoken = false;

    for (int i = 0; i < m_nRecords; ++i) {
        eRigidBodySolverData& data = m_pRecords[i];
        eRigidBodyState* body = data.body;
        if (!body) continue;
        if (body->IsSimulated()) {
            body->SetLinearVelocity(data.linearVelocity);
            body->SetAngularVelocity(data.angularVelocity);
            body->SetErrorLinearVelocity(data.errorLinearVelocity);
            body->SetUnembedLinearVelocity(data.unembedLinearVelocity);
            body->SetCorrectionAngularVelocity(data.correctionAngularVelocity);
        }
        body->SetSolverData(nullptr);
        data.body = nullptr;  // done with it
    }
}

// --- Contact rows ----------------------------------------------------------------------------

eSolverRow* eConstraintSolver::AddNonPenetrationConstraint(eRigidBodyState* a, eRigidBodyState* b, float restitution,
                                                           const mVec3& n, const mVec3& pA, const mVec3& pB, float dt,
                                                           float* accumulator, uint16_t ignoreBits, bool linearOnly,
                                                           float depth) {
    Lanes rA, rB, linA, linB, angA, angB;
    float mass;
    RowLevers(a, b, pA, pB, &rA, &rB);
    const Lanes axis = lanes::LoadXyz(n);
    LinearJacobiansLanes(GroupBodies(a, b, ignoreBits), a, b, axis, rA, rB, &mass, &linA, &linB, &angA, &angB,
                         !linearOnly);
    float target = 0.0f;
    if (restitution > 0.0f) {
        const float bounce = -lanes::Dot(_mm_sub_ps(BodyPointLanes(a, rA), BodyPointLanes(b, rB)), axis) * restitution;
        if (bounce >= kBounceThreshold * Gravity() / kStandardGravity) target = bounce;
    }
    if (depth < 0.0f && dt > 0.0f) target = depth / dt;
    return MakeRowLanes(axis, target, mass, 0.0f, 0.0f, accumulator, nullptr, 0, eSolverRow::kVelocity,
                        eSolverRow::kClampNonNegative, a, b, linA, linB, angA, angB, rA, rB, kPriorityHigh);
}

int eConstraintSolver::AddContactRows(eRigidBodyState* a, eRigidBodyState* b, float restitution,
                                      const eCollisionContact* contacts, const int32_t* indices, int count,
                                      float* const* impulses, float dt, uint16_t ignoreBits, eSolverRow** first) {
    *first = nullptr;
    if (count <= 0) return 0;
    // What AddNonPenetrationConstraint looks up or works out alike for every row of the
    // group is taken once: the bodies, their turned bases, their velocities, the
    // bounce threshold, and for a row whose normal is the one before's (to the bit)
    // the axis in each body's frame and the linear responses.
    const eRowBodies& m = GroupBodies(a, b, ignoreBits);
    const bool group = m_bRowGroup && a == m_pGroupA && b == m_pGroupB;
    // Bases of its own only outside a row group: left unset until then.
    mVec3 centreA, centreB;
    eScratchArray<mVec3, 6> ownA, ownB;
    if (group) {
        centreA = m_groupCentreA;
        if (b) centreB = m_groupCentreB;
    } else {
        a->GetCenterOfMass(&centreA);
        if (b) b->GetCenterOfMass(&centreB);
    }
    const mVec3* turnedA = nullptr;
    const mVec3* turnedB = nullptr;
    if (m.moveA) {
        if (!m.turned) TurnBasis(a->GetLocalToWorld().basis, ownA);
        turnedA = m.turned ? m.basisA : &ownA[0];
    }
    if (m.moveB) {
        if (!m.turned) TurnBasis(b->GetLocalToWorld().basis, ownB);
        turnedB = m.turned ? m.basisB : &ownB[0];
    }
    const Lanes inverseA = lanes::LoadXyz(m.invInertiaA);
    const Lanes inverseB = lanes::LoadXyz(m.invInertiaB);
    const Lanes massA = SplatXyz(m.invMassA);
    const Lanes massB = SplatXyz(m.invMassB);
    const Lanes lanesCentreA = lanes::LoadXyz(centreA);
    const Lanes lanesCentreB = b ? lanes::LoadXyz(centreB) : _mm_setzero_ps();
    const bool bounces = restitution > 0.0f;
    Lanes spinA = _mm_setzero_ps(), linearA = _mm_setzero_ps(), spinB = _mm_setzero_ps(), linearB = _mm_setzero_ps();
    float threshold = 0.0f;
    if (bounces) {
        spinA = lanes::LoadXyz(a->GetAngularVelocity());
        linearA = lanes::LoadXyz(a->GetLinearVelocity());
        if (b) {
            spinB = lanes::LoadXyz(b->GetAngularVelocity());
            linearB = lanes::LoadXyz(b->GetLinearVelocity());
        }
        threshold = kBounceThreshold * Gravity() / kStandardGravity;
    }
    const Lanes negate = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, INT32_MIN, INT32_MIN));

    Lanes last = _mm_setzero_ps(), localAxisA = _mm_setzero_ps(), localAxisB = _mm_setzero_ps();
    Lanes axisLinA = _mm_setzero_ps(), axisLinB = _mm_setzero_ps();
    int made = 0;
    const eSolverRow* joined = nullptr;
    for (int k = 0; k < count; ++k) {
        const int index = indices[k];
        const eCollisionContact& c = contacts[index];
        // -normal, each component's sign turned.
        const Lanes axis = _mm_xor_ps(lanes::LoadXyz(c.normal), negate);
        if (k == 0 || _mm_movemask_ps(_mm_castsi128_ps(
                          _mm_cmpeq_epi32(_mm_castps_si128(axis), _mm_castps_si128(last)))) != 0xf) {
            last = axis;
            if (turnedA) {
                localAxisA = InBasis(turnedA, axis);
                axisLinA = _mm_mul_ps(axis, massA);
            }
            if (turnedB) {
                localAxisB = InBasis(turnedB, axis);
                axisLinB = _mm_mul_ps(axis, massB);
            }
        }
        const Lanes rA = _mm_sub_ps(lanes::LoadXyz(c.pointA), lanesCentreA);
        const Lanes rB = b ? _mm_sub_ps(lanes::LoadXyz(c.pointB), lanesCentreB) : lanes::LoadXyz(c.pointB);

        // LinearJacobians with angular terms, BodyResponse's sums in their order.
        Lanes linA = _mm_setzero_ps(), linB = _mm_setzero_ps(), angA = _mm_setzero_ps(), angB = _mm_setzero_ps();
        float sum = 0.0f;
        if (turnedA) {
            float own = 0.0f;
            linA = axisLinA;
            own += m.invMassA;
            const Lanes localLever = InBasis(turnedA, rA);
            own += AngularMassLocal(turnedA, inverseA, localAxisA, &localLever, &angA);
            sum += own;
        }
        if (turnedB) {
            float own = 0.0f;
            linB = axisLinB;
            own += m.invMassB;
            const Lanes localLever = InBasis(turnedB, rB);
            own += AngularMassLocal(turnedB, inverseB, localAxisB, &localLever, &angB);
            sum += own;
        }
        const float mass = sum > 0.0f ? 1.0f / sum : 0.0f;

        // A contact still apart closes its gap: the bounce it would have is not asked for.
        float target = 0.0f;
        if (c.depth < 0.0f && dt > 0.0f) {
            target = c.depth / dt;
        } else if (bounces) {
            const Lanes pointA = _mm_add_ps(lanes::Cross(spinA, rA), linearA);
            const Lanes pointB = b ? _mm_add_ps(lanes::Cross(spinB, rB), linearB) : _mm_setzero_ps();
            const float bounce = -lanes::Dot(_mm_sub_ps(pointA, pointB), axis) * restitution;
            if (bounce >= threshold) target = bounce;
        }
        // Once a row is in, the rest join its records and island as they stand.
        eSolverRow* row =
            made ? MakeRowLanesBeside(joined, axis, target, mass, 0.0f, impulses[index], nullptr, 0, eSolverRow::kVelocity,
                                      eSolverRow::kClampNonNegative, linA, linB, angA, angB, rA, rB, kPriorityHigh)
                 : MakeRowLanes(axis, target, mass, 0.0f, 0.0f, impulses[index], nullptr, 0, eSolverRow::kVelocity,
                                eSolverRow::kClampNonNegative, a, b, linA, linB, angA, angB, rA, rB, kPriorityHigh);
        if (k == 0) *first = row;
        if (row) {
            joined = row;
            ++made;
        }
    }
    return made;
}

eSolverRow* eConstraintSolver::AddUnembedConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n,
                                                    const mVec3& pA, const mVec3& pB, float dt, float depth,
                                                    uint16_t ignoreBits, bool twoSided, bool limitSpeed,
                                                    float speedLimit) {
    if (!(dt > 0.0f)) return nullptr;  // no step to spread the push over
    Lanes rA, rB, linA, linB, angA, angB;
    float mass;
    RowLevers(a, b, pA, pB, &rA, &rB);
    const Lanes axis = lanes::LoadXyz(n);
    LinearJacobiansLanes(GroupBodies(a, b, ignoreBits), a, b, axis, rA, rB, &mass, &linA, &linB, &angA, &angB, false);
    int clamp = twoSided ? eSolverRow::kClampFree : eSolverRow::kClampNonNegative;
    float limit = 0.0f;
    if (b && b->GetsPhysicsIntegration()) {
        limit = (kUnembedStepLimit / dt) * mass;
        clamp = twoSided ? eSolverRow::kClampLimit : eSolverRow::kClampPositiveLimit;
    }
    float correction = twoSided ? depth - kUnembedSlop : m_fUnembedFactor * mMax(depth - kUnembedSlop, 0.0f);
    if (limitSpeed) correction = speedLimit > 0.0f ? mMin(correction, speedLimit) : mMax(correction, speedLimit);
    return MakeRowLanes(axis, correction / dt, mass, 0.0f, limit, nullptr, nullptr, 0, eSolverRow::kUnembed, clamp, a,
                        b, linA, linB, angA, angB, rA, rB, kPriorityHigh);
}

eSolverRow* eConstraintSolver::AddFrictionConstraint(eRigidBodyState* a, eRigidBodyState* b,
                                                     const mVec3& surfaceVelocityA, const mVec3& surfaceVelocityB,
                                                     const eSurfacePropertyPair* properties, const mVec3& n,
                                                     const mVec3& pA, const mVec3& pB, float* accumulators,
                                                     uint16_t ignoreBits, float radius, eSolverRow* normalRows,
                                                     uint8_t normalCount, bool noTwist, mVec3* directions) {
    if (!properties) return nullptr;
    // In lanes, each the scalar operations of mVec3 in their order.
    Lanes rA, rB;
    RowLevers(a, b, pA, pB, &rA, &rB);
    const Lanes axis = lanes::LoadXyz(n);
    const Lanes velocityA = lanes::LoadXyz(surfaceVelocityA);
    const Lanes velocityB = lanes::LoadXyz(surfaceVelocityB);
    auto scaled = [](Lanes v, float s) { return _mm_mul_ps(v, SplatXyz(s)); };

    // The sliding direction: the relative surface velocity across n, else the
    // bodies' own linear velocities across n.
    Lanes tangent =
        _mm_sub_ps(_mm_add_ps(_mm_sub_ps(BodyPointLanes(a, rA), BodyPointLanes(b, rB)), velocityA), velocityB);
    tangent = _mm_add_ps(tangent, scaled(axis, -lanes::Dot(tangent, axis)));
    bool degenerate = false;
    if (IsZero(lanes::ToVec3(tangent))) {
        tangent = _mm_sub_ps(lanes::LoadXyz(a->GetLinearVelocity()),
                             b ? lanes::LoadXyz(b->GetLinearVelocity()) : _mm_setzero_ps());
        const float along = lanes::Dot(tangent, axis);
        if (mAbs(along) <= kTiny) degenerate = true;
        tangent = _mm_add_ps(tangent, scaled(axis, -along));
    }
    Lanes t = _mm_setzero_ps(), u = _mm_setzero_ps();
    if (!degenerate) {
        const float length = mSqrt(lanes::Dot(tangent, tangent));
        if (length <= kTiny) {
            degenerate = true;
        } else {
            t = scaled(tangent, -1.0f / length);
            u = lanes::Cross(axis, t);
            const float squared = lanes::Dot(u, u);
            if (squared != 0.0f) u = scaled(u, 1.0f / mSqrt(squared));
            if (mAbs(lanes::Dot(lanes::Cross(t, u), axis) - 1.0f) > kTiny) degenerate = true;
        }
    }
    if (degenerate) {
        mBasis basis;
        basis.SetDir(n);
        t = lanes::LoadXyz(basis.Z);  // Z x X = Y: t x u is n as above
        u = lanes::LoadXyz(basis.X);
    }

    if (accumulators && directions) {
        const Lanes gathered = _mm_add_ps(scaled(lanes::LoadXyz(directions[0]), accumulators[0]),
                                          scaled(lanes::LoadXyz(directions[1]), accumulators[1]));
        accumulators[0] = lanes::Dot(gathered, t);
        accumulators[1] = lanes::Dot(gathered, u);
        _mm_store_ps(&directions[0].x, t);
        _mm_store_ps(&directions[1].x, u);
    }

    const float friction = properties->GetFriction();
    const Lanes relative = _mm_sub_ps(velocityB, velocityA);
    float* own[3] = {nullptr, nullptr, nullptr};
    if (accumulators)
        for (int i = 0; i < 3; ++i) own[i] = &accumulators[i];
    eSolverRow* first = nullptr;
    Lanes linA, linB, angA, angB;
    float mass;
    const eRowBodies& bodies = GroupBodies(a, b, ignoreBits);
    if (!noTwist) {
        AngularJacobiansLanes(bodies, a, b, axis, &mass, &angA, &angB);
        first = MakeRowLanes(axis, lanes::Dot(relative, axis), mass, friction * radius, 0.0f, own[2], normalRows,
                             normalCount, eSolverRow::kTwistFriction, eSolverRow::kClampFriction, a, b,
                             _mm_setzero_ps(), _mm_setzero_ps(), angA, angB, rA, rB, kPriorityHigh);
    }
    // The rows go into one island (a and b's) and link the same rows: once one is in,
    // what the links make of the island is done, and the rest join it as it stands.
    const Lanes tangents[2] = {t, u};
    // Both tangents push at the same points: with the bases turned the levers go into
    // them once (LinearJacobiansLanes otherwise, its sums in the same order).
    Lanes localA = _mm_setzero_ps(), localB = _mm_setzero_ps();
    if (bodies.turned) {
        if (bodies.moveA) localA = InBasis(bodies.basisA, rA);
        if (bodies.moveB) localB = InBasis(bodies.basisB, rB);
    }
    const Lanes inverseA = lanes::LoadXyz(bodies.invInertiaA);
    const Lanes inverseB = lanes::LoadXyz(bodies.invInertiaB);
    for (int i = 0; i < 2; ++i) {
        const Lanes d = tangents[i];
        if (bodies.turned) {
            linA = linB = angA = angB = _mm_setzero_ps();
            float sum = 0.0f;
            if (bodies.moveA) {
                float own = 0.0f;
                linA = _mm_mul_ps(d, SplatXyz(bodies.invMassA));
                own += bodies.invMassA;
                own += AngularMassLocal(bodies.basisA, inverseA, InBasis(bodies.basisA, d), &localA, &angA);
                sum += own;
            }
            if (bodies.moveB) {
                float own = 0.0f;
                linB = _mm_mul_ps(d, SplatXyz(bodies.invMassB));
                own += bodies.invMassB;
                own += AngularMassLocal(bodies.basisB, inverseB, InBasis(bodies.basisB, d), &localB, &angB);
                sum += own;
            }
            mass = sum > 0.0f ? 1.0f / sum : 0.0f;
        } else {
            LinearJacobiansLanes(bodies, a, b, d, rA, rB, &mass, &linA, &linB, &angA, &angB, true);
        }
        eSolverRow* row =
            first ? MakeRowLanesBeside(first, d, lanes::Dot(relative, d), mass, friction, own[i], normalRows,
                                       normalCount, eSolverRow::kFriction, eSolverRow::kClampFriction, linA, linB,
                                       angA, angB, rA, rB, kPriorityHigh)
                  : MakeRowLanes(d, lanes::Dot(relative, d), mass, friction, 0.0f, own[i], normalRows, normalCount,
                                 eSolverRow::kFriction, eSolverRow::kClampFriction, a, b, linA, linB, angA, angB, rA,
                                 rB, kPriorityHigh);
        if (!first) first = row;
    }
    return first;
}

eSolverRow* eConstraintSolver::AddRollingFrictionConstraint(
    eRigidBodyState* a, eRigidBodyState* b, const mVec3& surfaceVelocityA, const mVec3& surfaceVelocityB,
    const eSurfacePropertyPair* properties, const mVec3& direction, const mVec3& pA, const mVec3& pB,
    float* accumulator, uint16_t ignoreBits, float radius, eSolverRow* normalRows, uint8_t normalCount) {
    if (radius < kTiny || !properties) return nullptr;
    mVec3 rA, rB, linA, linB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    GetLinearJacobians(a, b, direction, rA, rB, &mass, &linA, &linB, &angA, &angB, ignoreBits, false, kOne, kOne);
    return MakeRow(direction, (surfaceVelocityB - surfaceVelocityA).Dot(direction), mass,
                         properties->GetRollingFriction() / radius, 0.0f, accumulator, normalRows, normalCount,
                         eSolverRow::kVelocity, eSolverRow::kClampFriction, a, b, linA, linB, kZero, kZero, kZero,
                         kZero, kPriorityHigh);
}

// --- Joint rows ------------------------------------------------------------------------------

eSolverRow* eConstraintSolver::AddJointLinearConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& pA,
                                                        const mVec3& pB, const mVec3& axis, float dt,
                                                        float* accumulator, uint16_t ignoreBits, bool withAngular) {
    mVec3 rA, rB, linA, linB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    const eRowBodies& bodies = GroupBodies(a, b, ignoreBits);
    LinearJacobians(bodies, a, b, axis, rA, rB, &mass, &linA, &linB, &angA, &angB, true);
    eSolverRow* row = MakeRow(axis, 0.0f, mass, 0.0f, 0.0f, accumulator, nullptr, 0, eSolverRow::kVelocity,
                                    eSolverRow::kClampFree, a, b, linA, linB, angA, angB, rA, rB, kPriorityNormal);
    if (!(dt > 0.0f)) return row;
    const float target = m_fErrorCorrectionFactor * (pB - pA).Dot(axis) / dt;
    if (!withAngular) LinearJacobians(bodies, a, b, axis, rA, rB, &mass, &linA, &linB, &angA, &angB, false);
    MakeRow(axis, target, mass, 0.0f, 0.0f, nullptr, nullptr, 0,
                  withAngular ? eSolverRow::kPosition : eSolverRow::kPositionLinear, eSolverRow::kClampFree, a, b, linA,
                  linB, angA, angB, rA, rB, kPriorityNormal);
    return row;
}

void eConstraintSolver::AddJointLinearConstraints(eRigidBodyState* a, eRigidBodyState* b, const mVec3& pA,
                                                  const mVec3& pB, const mVec3* const* axes, int count, float dt,
                                                  float* const* accumulators, uint16_t ignoreBits) {
    constexpr int kMax = 3;
    if (count > kMax) count = kMax;
    mVec3 rA, rB, linA[kMax], linB[kMax], angA[kMax], angB[kMax];
    float mass[kMax];
    RowVectors(a, b, pA, pB, &rA, &rB);
    const eRowBodies& bodies = GroupBodies(a, b, ignoreBits);
    if (bodies.turned) {
        // LinearJacobians for each axis, the levers put in the bases once.
        lanes::Lanes localA = _mm_setzero_ps(), localB = _mm_setzero_ps();
        if (bodies.moveA) localA = InBasis(bodies.basisA, lanes::LoadXyz(rA));
        if (bodies.moveB) localB = InBasis(bodies.basisB, lanes::LoadXyz(rB));
        for (int k = 0; k < count; ++k) {
            const mVec3& axis = *axes[k];
            linA[k].Zero();
            linB[k].Zero();
            angA[k].Zero();
            angB[k].Zero();
            float sum = 0.0f;
            if (bodies.moveA) {
                linA[k].Scale(axis, bodies.invMassA);
                float own = 0.0f;
                own += bodies.invMassA;
                own += AngularMassAt(bodies.basisA, bodies.invInertiaA, axis, &localA, &angA[k]);
                sum += own;
            }
            if (bodies.moveB) {
                linB[k].Scale(axis, bodies.invMassB);
                float own = 0.0f;
                own += bodies.invMassB;
                own += AngularMassAt(bodies.basisB, bodies.invInertiaB, axis, &localB, &angB[k]);
                sum += own;
            }
            mass[k] = sum > 0.0f ? 1.0f / sum : 0.0f;
        }
    } else {
        for (int k = 0; k < count; ++k)
            LinearJacobians(bodies, a, b, *axes[k], rA, rB, &mass[k], &linA[k], &linB[k], &angA[k], &angB[k], true);
    }
    // Once a row is made the others join its records and island as they are.
    const mVec3 gap = pB - pA;
    eSolverRow* first = nullptr;
    for (int k = 0; k < count; ++k) {
        const mVec3& axis = *axes[k];
        eSolverRow* row =
            first ? MakeRowBeside(first, axis, 0.0f, mass[k], accumulators[k], eSolverRow::kVelocity,
                                  eSolverRow::kClampFree, linA[k], linB[k], angA[k], angB[k], rA, rB, kPriorityNormal)
                  : MakeRow(axis, 0.0f, mass[k], 0.0f, 0.0f, accumulators[k], nullptr, 0, eSolverRow::kVelocity,
                            eSolverRow::kClampFree, a, b, linA[k], linB[k], angA[k], angB[k], rA, rB, kPriorityNormal);
        if (!first) first = row;
        if (!(dt > 0.0f)) continue;
        const float target = m_fErrorCorrectionFactor * gap.Dot(axis) / dt;
        row = first ? MakeRowBeside(first, axis, target, mass[k], nullptr, eSolverRow::kPosition,
                                    eSolverRow::kClampFree, linA[k], linB[k], angA[k], angB[k], rA, rB, kPriorityNormal)
                    : MakeRow(axis, target, mass[k], 0.0f, 0.0f, nullptr, nullptr, 0, eSolverRow::kPosition,
                              eSolverRow::kClampFree, a, b, linA[k], linB[k], angA[k], angB[k], rA, rB,
                              kPriorityNormal);
        if (!first) first = row;
    }
}

eSolverRow* eConstraintSolver::AddJointAngularLimitConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& axis,
                                                              const mVec3& pA, const mVec3& pB, float error,
                                                              float response, float dt, float* accumulator,
                                                              uint16_t ignoreBits) {
    mVec3 rA, rB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    AngularJacobians(GroupBodies(a, b, ignoreBits), a, b, axis, &mass, &angA, &angB);
    const bool positive = error > 0.0f;
    float target = 0.0f;
    if (response < 1.0f) {
        // A soft limit lets part of the turn through.
        target = (AngularVelocity(a) - AngularVelocity(b)).Dot(axis) * (1.0f - response);
        target = positive ? mMin(target, 0.0f) : mMax(target, 0.0f);
    }
    const int clamp = positive ? eSolverRow::kClampNonNegative : eSolverRow::kClampNonPositive;
    eSolverRow* row =
        MakeRow(axis, target, mass, 0.0f, 0.0f, accumulator, nullptr, 0, eSolverRow::kAngularVelocity, clamp, a,
                      b, kZero, kZero, angA, angB, rA, rB, kPriorityNormal);
    if (!(dt > 0.0f)) return row;
    // Degrees past the limit, less one degree of dead band.
    const float past = positive ? mMax(error - 1.0f, 0.0f) : mMin(error + 1.0f, 0.0f);
    const float correction = m_fErrorCorrectionFactor * past / dt * response * kDegToRad;
    MakeRow(axis, correction, mass, 0.0f, 0.0f, nullptr, nullptr, 0, eSolverRow::kPositionAngular, clamp, a, b,
                  kZero, kZero, angA, angB, rA, rB, kPriorityNormal);
    return row;
}

eSolverRow* eConstraintSolver::AddJointAngularMotorConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& axis,
                                                              const mVec3& pA, const mVec3& pB, float speed,
                                                              float strength, int direction, float dt,
                                                              float* accumulator, uint16_t ignoreBits) {
    mVec3 rA, rB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    AngularJacobians(GroupBodies(a, b, ignoreBits), a, b, axis, &mass, &angA, &angB);
    const int clamp = direction == 1   ? eSolverRow::kClampPositiveLimit
                      : direction == 2 ? eSolverRow::kClampNegativeLimit
                                       : eSolverRow::kClampLimit;
    return MakeRow(axis, speed, mass, 0.0f, strength * dt, accumulator, nullptr, 0, eSolverRow::kAngularVelocity,
                         clamp, a, b, kZero, kZero, angA, angB, rA, rB, kPriorityNormal);
}

eSolverRow* eConstraintSolver::AddJointAngularFrictionConstraint(eRigidBodyState* a, eRigidBodyState* b,
                                                                 const mVec3& axis, const mVec3& pA, const mVec3& pB,
                                                                 float target, float strength, float dt,
                                                                 float* accumulator, uint16_t ignoreBits) {
    mVec3 rA, rB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    AngularJacobians(GroupBodies(a, b, ignoreBits), a, b, axis, &mass, &angA, &angB);
    // Only against the current turn.
    const int clamp = (AngularVelocity(a) - AngularVelocity(b)).Dot(axis) > 0.0f ? eSolverRow::kClampNegativeLimit
                                                                                 : eSolverRow::kClampPositiveLimit;
    return MakeRow(axis, target, mass, 0.0f, strength * dt, accumulator, nullptr, 0, eSolverRow::kAngularVelocity,
                         clamp, a, b, kZero, kZero, angA, angB, rA, rB, kPriorityNormal);
}

// --- Biped and vehicle rows ------------------------------------------------------------------

eSolverRow* eConstraintSolver::AddBipedConstraint(eRigidBodyState* a, eRigidBodyState* b,
                                                  const mVec3& ownSurfaceVelocity, const mVec3& groundSurfaceVelocity,
                                                  const mVec3& velocity, const mVec3& point, float maximum,
                                                  const mVec3& n, bool vertical, uint8_t ignoreBits, float dt) {
    float invMass;
    mVec3 invInertia;
    InvMass(a, kOne, &invMass, &invInertia);
    if (!(invMass > 0.0f)) return nullptr;  // no mass to bound the push by
    const float limit = maximum * dt / invMass;
    mVec3 rA, rB;
    RowVectors(a, b, point, point, &rA, &rB);
    if (!vertical) {
        mVec3 planar = velocity - ownSurfaceVelocity + groundSurfaceVelocity;
        planar.AddScaled(n, -planar.Dot(n));
        mVec3 axis = planar;
        axis.Normalize();
        // Aimed, with its response, when it is first solved.
        eSolverRow* row =
            MakeRow(axis, planar.Dot(axis), 1.0f, 0.0f, limit, nullptr, nullptr, 0, eSolverRow::kPlanar,
                          eSolverRow::kClampPositiveLimit, a, b, kZero, kZero, kZero, kZero, rA, rB, kPriorityLow);
        if (row) {
            row->planarTarget = planar;
            row->planarNormal = n;
            row->contactPoint = point;
            row->ignoreBits = ignoreBits;
        }
        return row;
    }
    mVec3 linA, linB, angA, angB;
    float mass;
    GetLinearJacobians(a, b, n, rA, rB, &mass, &linA, &linB, &angA, &angB, ignoreBits, false, kOne, kOne);
    eSolverRow* row = MakeRow(n, velocity.Dot(n), mass, 0.0f, limit, nullptr, nullptr, 0, eSolverRow::kVelocity,
                                    eSolverRow::kClampLimit, a, b, linA, linB, angA, angB, rA, rB, kPriorityLow);
    if (row) row->contactPoint = point;
    return row;
}

eSolverRow* eConstraintSolver::AddBipedClampConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n,
                                                       const mVec3& pA, const mVec3& pB, uint16_t ignoreBits) {
    mVec3 rA, rB, linA, linB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    GetLinearJacobians(a, b, n, rA, rB, &mass, &linA, &linB, &angA, &angB, ignoreBits, false, kOne, kOne);
    return MakeRow(n, 0.0f, mass, 0.0f, 0.0f, nullptr, nullptr, 0, eSolverRow::kVelocity, eSolverRow::kClampFree,
                         a, b, linA, linB, angA, angB, rA, rB, kPriorityLow);
}

void eConstraintSolver::FixBipedContact(eSolverRow* row, const mVec3& n, uint16_t ignoreBits) {
    if (!row || row->type != eSolverRow::kVelocity) return;
    mVec3 axis = row->axis;
    if (axis != n) axis.AddScaled(n, -axis.Dot(n));
    if (IsZero(axis)) return;
    axis.Normalize();
    mVec3 linA, linB, angA, angB;
    float mass;
    GetLinearJacobians(BodyOf(row->dataA), BodyOf(row->dataB), axis, row->leverA, row->leverB, &mass, &linA, &linB,
                       &angA, &angB, ignoreBits, false, kOne, kOne);
    ModifyConstraintAxis(row, axis, 0.0f, mass, linA, linB, angA, angB);
}

eSolverRow* eConstraintSolver::AddSuspensionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n,
                                                       const mVec3& pA, const mVec3& pB, float, float* accumulator,
                                                       uint16_t ignoreBits, float target, float limit,
                                                       float secondLimit) {
    mVec3 rA, rB, linA, linB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    LinearJacobians(GroupBodies(a, b, ignoreBits), a, b, n, rA, rB, &mass, &linA, &linB, &angA, &angB, true);
    eSolverRow* spring =
        MakeRow(n, target, mass, 0.0f, limit, accumulator, nullptr, 0, eSolverRow::kVelocity,
                      eSolverRow::kClampPositiveLimit, a, b, linA, linB, angA, angB, rA, rB, kPriorityLow);
    // The damper pushes for a positive limit and pulls otherwise.
    MakeRow(n, 0.0f, mass, 0.0f, mAbs(secondLimit), nullptr, nullptr, 0, eSolverRow::kVelocity,
                  secondLimit > 0.0f ? eSolverRow::kClampPositiveLimit : eSolverRow::kClampNegativeLimit, a, b, linA,
                  linB, angA, angB, rA, rB, kPriorityLow);
    return spring;
}

eSolverRow* eConstraintSolver::AddFakeTractionConstraint(eRigidBodyState* a, eRigidBodyState* b,
                                                         const mVec3& surfaceVelocity, const mVec3& axis,
                                                         const mVec3& pA, const mVec3& pB, float target, float limit1,
                                                         float limit2, int direction, const mVec3& inertiaScale) {
    mVec3 rA, rB, linA, linB, angA, angB;
    float mass;
    RowVectors(a, b, pA, pB, &rA, &rB);
    LinearJacobians(ScaledGroupBodies(a, b, 0, inertiaScale), a, b, axis, rA, rB, &mass, &linA, &linB, &angA, &angB,
                    true);
    const int clamp = direction == 1   ? eSolverRow::kClampPositiveLimit
                      : direction == 2 ? eSolverRow::kClampNegativeLimit
                                       : eSolverRow::kClampLimit;
    return MakeRow(axis, target + surfaceVelocity.Dot(axis), mass, 0.0f, mMin(limit1, limit2), nullptr, nullptr,
                         0, eSolverRow::kVelocity, clamp, a, b, linA, linB, angA, angB, rA, rB, kPriorityLow);
}

#undef SOLVER_INLINE
