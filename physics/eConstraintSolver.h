// The physics world's sequential-impulse solver. During a sub-step contacts, joints,
// bipeds and vehicles add one-dimensional rows between two bodies (or a body and the
// world); rows join islands of connected bodies, and each island is iterated on
// per-body copies of the velocities, which go back to the bodies at the end.
#pragma once
#include <xmmintrin.h>

#include <atomic>
#include <cstdint>

#include "math/mVec.h"

class eRigidBodyState;
class eSurfacePropertyPair;
struct eCollisionContact;
struct eConstraintIsland;

// A body's velocities while the solver works on them. Records of bodies in different
// islands lie side by side and threads write them pass after pass: each keeps its
// own cache lines.
struct alignas(64) eRigidBodySolverData {
    mVec3 linearVelocity;
    mVec3 angularVelocity;
    mVec3 errorLinearVelocity;
    mVec3 unembedLinearVelocity;
    mVec3 correctionAngularVelocity;
    eRigidBodyState* body = nullptr;
    eConstraintIsland* island = nullptr;
    bool latched = false;
    // While an island's passes are planned: the last row of a pass that uses the record.
    int32_t lastRow = 0;
};

// One constraint row: an impulse along an axis between body A and body B. A gains
// the impulse times its response vectors, B loses it times its own.
struct alignas(64) eSolverRow {
    enum eSolverRowType : int32_t {
        kVelocity = 0,         // point velocity; v and w of both
        kAngularVelocity = 1,  // wA - wB; w of both
        kPosition = 2,         // correction point velocity; error-correction e and angular c
        kPositionLinear = 3,   // the same, e only
        kPositionAngular = 4,  // cA - cB; c only
        kUnembed = 6,          // as 2; unembed u only
        kFriction = 7,         // as 0
        kTwistFriction = 8,    // as 1
        kPlanar = 9,           // re-aimed at every evaluation; as 0
    };
    enum eSolverRowClampType : int32_t {
        kClampNonPositive = 0,    // lambda <= 0
        kClampNonNegative = 1,    // lambda >= 0
        kClampNegativeLimit = 2,  // -limit <= lambda <= 0
        kClampPositiveLimit = 3,  // 0 <= lambda <= limit
        kClampLimit = 4,          // |lambda| <= limit
        kClampFree = 5,
        kClampFriction = 6,  // |lambda| <= coefficient x |sum of the linked rows' impulses|
        // The same, the row just before it in its ring linking the same rows (and
        // changing none of their impulses): a pass takes that row's sum over.
        kClampFrictionAsBefore = 7,
    };

    // What the row measures and what its impulse moves, from its type.
    enum eSolverRowMeasure : uint8_t {
        kMeasurePoint = 0,
        kMeasureAngular = 1,
        kMeasureCorrectionPoint = 2,
        kMeasureCorrectionAngular = 3,
        kMeasurePlanar = 4,  // re-aimed first, then as a point
        // As a point, for a velocity row of a type no other kind names. Told apart from
        // kMeasurePoint so that the warm start knows its rows from this line of the row.
        kMeasurePointOther = 5,
    };
    enum eSolverRowApply : uint8_t {
        kApplyVelocity = 0,
        kApplyAngular = 1,
        kApplyCorrection = 2,
        kApplyCorrectionLinear = 3,
        kApplyCorrectionAngular = 4,
        kApplyUnembed = 5,
    };

    // Position rows come from the back of the solver's array.
    static bool IsPositionType(int type) { return type >= kPosition && type <= kUnembed; }
    float GetAccumulatedImpulse() const { return *impulse; }

    // Laid out by cache line. A pass reads the first three of a row (the fourth too
    // for a row that holds its own impulse or has a friction or limit clamp), the
    // builders write the first four, and only planar and biped rows use the fifth.
    // Line 0: velocity change per unit impulse.
    mVec3 linearA, linearB, angularA, angularB;
    // Line 1: the levers with their components turned round (y, z, x and z, x, y),
    // as the passes' cross products take them: turned once when the row is made.
    mVec3 leverAYzx, leverAZxy, leverBYzx, leverBZxy;
    // Line 2.
    mVec3 axis;
    float target = 0.0f;
    float mass = 0.0f;             // effective
    float currentVelocity = 0.0f;  // along the axis, after the last solve
    uint8_t measure = kMeasurePoint;
    uint8_t apply = kApplyVelocity;
    uint8_t clamp = kClampFree;
    uint8_t linkedCount = 0;
    float* impulse = nullptr;  // the caller's accumulator or ownImpulse
    eRigidBodySolverData* dataA = nullptr;
    eRigidBodySolverData* dataB = nullptr;  // null against the world
    eSolverRow* next = nullptr;             // island ring
    // Line 3.
    int32_t type = kVelocity;
    float coefficient = 0.0f;
    float limit = 0.0f;
    float ownImpulse = 0.0f;
    eSolverRow* linkedRows = nullptr;  // friction: the group's consecutive contact rows
    eSolverRow* prev = nullptr;
    mVec3 leverA, leverB;  // the point minus each centre of mass
    // Line 4: planar and biped rows only, but for the gate.
    mVec3 planarTarget, planarNormal;
    mVec3 contactPoint;
    uint8_t ignoreBits = 0;
    // The last row of a pass (counted from its first) that shares a record with this
    // one, directly or through linked rows: the next pass may solve this row as soon
    // as the pass before has gone past that one. Set when an island's passes overlap.
    int32_t gate = 0;
};
static_assert(sizeof(eSolverRow) == 320, "a row is five cache lines");

// Bodies connected by rows. Each ring is circular through the rows' links and held
// by its first row. The thread solving an island counts its passes in it: each has
// its own cache line.
struct alignas(64) eConstraintIsland {
    eSolverRow* highPriorityRows = nullptr;  // solved after the normal ring
    eSolverRow* normalRows = nullptr;
    eSolverRow* positionRows = nullptr;
    int32_t velocityRowCount = 0;
    int32_t positionRowCount = 0;
    int32_t velocityIterations = 0;  // passes done by the last solve
    int32_t positionIterations = 0;
    int32_t bodyCount = 0;
    bool valid = false;  // false once merged into another island
    // A position row shares an accumulator or links rows: the position passes wait
    // for the velocity passes rather than go beside them.
    bool mixedRows = false;
    // Where a merged island's bodies went: records still naming it follow this.
    eConstraintIsland* mergedInto = nullptr;
};

class eSolverWorker;

class eConstraintSolver {
public:
    // At most this many threads share the islands of a solve. Islands share no records
    // or accumulators, so each is solved whole by one thread, its rows and passes in
    // their order, and every result is the one of a single thread.
    static constexpr int kMaxThreads = 8;
    enum eConstraintRowPriority : int { kPriorityLow = 0, kPriorityNormal = 1, kPriorityHigh = 2 };

    static constexpr float kDefaultErrorCorrectionFactor = 0.6f;
    static constexpr float kDefaultUnembedFactor = 0.9f;
    // A change of accumulated impulse at most this applies nothing.
    static constexpr float kMinImpulse = 1e-4f;
    // A row asking for a bigger velocity change in one pass drops its impulse.
    static constexpr float kMaxVelocityChange = 5000.0f;
    // Depth left embedded so that resting contacts keep touching.
    static constexpr float kUnembedSlop = 0.005f;
    // Between two integrated bodies unembedding pushes at most this far per step.
    static constexpr float kUnembedStepLimit = 0.05f;
    // Slower bounces rest, at gravity 9.8; the threshold follows the gravity.
    static constexpr float kBounceThreshold = 0.1f;
    static constexpr float kStandardGravity = 9.8f;

    // The three arrays come from the "Physics" pool; when they do not fit, every
    // row is refused.
    eConstraintSolver(int maxRows, int maxRecords, int maxIslands);
    ~eConstraintSolver();
    eConstraintSolver(const eConstraintSolver&) = delete;
    eConstraintSolver& operator=(const eConstraintSolver&) = delete;

    // Empties rows, records and islands (start of each sub-step).
    void ClearSolver();
    // Per island a warm start, then the velocity passes and the position passes, each
    // stopping after a pass that applied nothing; the velocities go back to the
    // simulated bodies.
    void Solve(int velocityIterations, int positionIterations);

    // The threads that solve islands, the caller among them (1 to kMaxThreads; 1 by
    // default). Workers that cannot be made leave fewer.
    void SetThreads(int count);
    int GetThreads() const { return m_nWorkers + 1; }
    // Wakes the workers ahead of the solve (their waking takes as long as a good part
    // of the solve), so that they are there when it starts. Nothing with one thread,
    // or while the workers are kept asleep because they did not pay.
    void WakeThreads();
    // Whether the workers are used for the next solves. Threads pay only when there
    // are idle cores and the islands outweigh the cost of handing rows from core to
    // core: the world times its steps (EndStep) and the solver tries a few steps on
    // the caller alone and a few shared, keeps what was faster for a while (a span
    // that doubles each time sharing loses again), then tries again. A shared step
    // far slower than the trial's steps alone ends sharing at once, and so does a run
    // of them slower on the whole. With following off (tests that must see the
    // workers solve), every solve of more than one island is shared.
    void SetThreadsFollowTime(bool on);
    bool IsSharing() const { return m_nWorkers > 0 && m_bShare; }
    // Runs job(context) on the caller and the workers at once while the solves are
    // shared, when `worth` says the work outweighs waking the workers (or following
    // is off), and returns true once every thread has left it; otherwise false at
    // once, and the caller does the work alone. Each call of the job takes pieces of
    // the work until none is left; what they write is the caller's to read after.
    bool RunShared(void (*job)(void*), void* context, bool worth);
    // The wall time of the step whose solve this was (seconds).
    void EndStep(double seconds);

    float GetErrorCorrectionFactor() const { return m_fErrorCorrectionFactor; }
    void SetErrorCorrectionFactor(float f) { m_fErrorCorrectionFactor = f; }
    float GetUnembedFactor() const { return m_fUnembedFactor; }
    void SetUnembedFactor(float f) { m_fUnembedFactor = f; }

    int GetMaxRows() const { return m_nMaxRows; }
    int GetNumVelocityRows() const { return m_nVelocityRows; }
    int GetNumPositionRows() const { return m_nPositionRows; }
    int GetMaxRecords() const { return m_nMaxRecords; }
    int GetNumRecords() const { return m_nRecords; }
    int GetMaxIslands() const { return m_nMaxIslands; }
    int GetNumIslands() const { return m_nIslands; }
    const eConstraintIsland& GetIsland(int i) const { return m_pIslands[i]; }
    // The island a record belongs to now (merges followed), or null.
    static eConstraintIsland* GetIsland(const eRigidBodySolverData* data);

    // --- Row builders: each returns the first row made, or null ---
    // The general entry: null for a mass <= 0, or when rows, records or islands
    // run out (a row already taken is given back).
    eSolverRow* AddConstraint(const mVec3& axis, float target, float mass, float coefficient, float limit,
                              float* accumulator, eSolverRow* linkedRows, uint8_t linkedCount, int type, int clamp,
                              eRigidBodyState* a, eRigidBodyState* b, const mVec3& linA, const mVec3& linB,
                              const mVec3& angA, const mVec3& angB, const mVec3& rA, const mVec3& rB, int priority);
    // Keeps the bodies apart along n, bouncing back at the restitution when that is
    // fast enough. A contact still apart (depth below 0) may close its gap within the
    // step and bounces only once it touches: holding it at zero speed would prop the
    // body on a point it does not touch and keep a tilt it should fall out of.
    eSolverRow* AddNonPenetrationConstraint(eRigidBodyState* a, eRigidBodyState* b, float restitution, const mVec3& n,
                                            const mVec3& pA, const mVec3& pB, float dt, float* accumulator,
                                            uint16_t ignoreBits, bool linearOnly, float depth = 0.0f);
    // The non-penetration rows of a group of contacts between a and b, one for each
    // of `count` contacts picked by `indices`, in that order, each the row
    // AddNonPenetrationConstraint(a, b, restitution, -normal, pointA, pointB, dt,
    // impulses[index], ignoreBits, false, depth) makes. The first contact's row (or
    // null) goes to *first; returns how many rows were made.
    int AddContactRows(eRigidBodyState* a, eRigidBodyState* b, float restitution, const eCollisionContact* contacts,
                       const int32_t* indices, int count, float* const* impulses, float dt, uint16_t ignoreBits,
                       eSolverRow** first);
    // Pushes embedded bodies apart through the unembed velocity.
    eSolverRow* AddUnembedConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n, const mVec3& pA,
                                     const mVec3& pB, float dt, float depth, uint16_t ignoreBits, bool twoSided,
                                     bool limitSpeed, float speedLimit);
    // Twist (unless asked not to) and two tangent rows bounded by the friction times
    // the group's contact impulses; accumulators: tangent, second tangent, twist.
    // `directions`, when given, holds the two tangents the accumulators were gathered
    // along (zero when new): the tangents follow the sliding velocity from step to
    // step, so the gathered push is carried over to the new ones rather than applied
    // along whatever direction the velocity turned to; the new tangents are stored.
    eSolverRow* AddFrictionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& surfaceVelocityA,
                                      const mVec3& surfaceVelocityB, const eSurfacePropertyPair* properties,
                                      const mVec3& n, const mVec3& pA, const mVec3& pB, float* accumulators,
                                      uint16_t ignoreBits, float radius, eSolverRow* normalRows, uint8_t normalCount,
                                      bool noTwist, mVec3* directions = nullptr);
    eSolverRow* AddRollingFrictionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& surfaceVelocityA,
                                             const mVec3& surfaceVelocityB, const eSurfacePropertyPair* properties,
                                             const mVec3& direction, const mVec3& pA, const mVec3& pB,
                                             float* accumulator, uint16_t ignoreBits, float radius,
                                             eSolverRow* normalRows, uint8_t normalCount);
    // A velocity row holding the points together along the axis, then a row
    // correcting their gap; returns the velocity row.
    eSolverRow* AddJointLinearConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& pA, const mVec3& pB,
                                         const mVec3& axis, float dt, float* accumulator, uint16_t ignoreBits,
                                         bool withAngular);
    // The same for up to three axes at the one pair of points, each axis's two rows
    // made in turn as that call makes them; the responses of all are worked out
    // first, so that their arithmetic overlaps.
    void AddJointLinearConstraints(eRigidBodyState* a, eRigidBodyState* b, const mVec3& pA, const mVec3& pB,
                                   const mVec3* const* axes, int count, float dt, float* const* accumulators,
                                   uint16_t ignoreBits);
    // An angular limit passed by `error` degrees (one degree of dead band), softened
    // by a response below 1.
    eSolverRow* AddJointAngularLimitConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& axis,
                                               const mVec3& pA, const mVec3& pB, float error, float response, float dt,
                                               float* accumulator, uint16_t ignoreBits);
    // Direction 1 drives forward only, 2 backward only, anything else both.
    eSolverRow* AddJointAngularMotorConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& axis,
                                               const mVec3& pA, const mVec3& pB, float speed, float strength,
                                               int direction, float dt, float* accumulator, uint16_t ignoreBits);
    eSolverRow* AddJointAngularFrictionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& axis,
                                                  const mVec3& pA, const mVec3& pB, float target, float strength,
                                                  float dt, float* accumulator, uint16_t ignoreBits);
    // The biped's desired motion: across n a planar row re-aimed at the wanted
    // velocity every pass, along n (vertical) a plain row; the impulse is bounded by
    // the maximum acceleration over the step.
    eSolverRow* AddBipedConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& ownSurfaceVelocity,
                                   const mVec3& groundSurfaceVelocity, const mVec3& velocity, const mVec3& point,
                                   float maximum, const mVec3& n, bool vertical, uint8_t ignoreBits, float dt);
    eSolverRow* AddBipedClampConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n, const mVec3& pA,
                                        const mVec3& pB, uint16_t ignoreBits);
    // Takes n out of a velocity row's axis, so that side contacts do not lift the biped.
    void FixBipedContact(eSolverRow* row, const mVec3& n, uint16_t ignoreBits);
    // A spring row toward the target and a damping row toward rest; returns the first.
    eSolverRow* AddSuspensionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& n, const mVec3& pA,
                                        const mVec3& pB, float unused, float* accumulator, uint16_t ignoreBits,
                                        float target, float limit, float secondLimit);
    eSolverRow* AddFakeTractionConstraint(eRigidBodyState* a, eRigidBodyState* b, const mVec3& surfaceVelocity,
                                          const mVec3& axis, const mVec3& pA, const mVec3& pB, float target,
                                          float limit1, float limit2, int direction, const mVec3& inertiaScale);
    // Replaces those fields; the accumulated impulse stays.
    static void ModifyConstraintAxis(eSolverRow* row, const mVec3& axis, float target, float mass, const mVec3& linA,
                                     const mVec3& linB, const mVec3& angA, const mVec3& angB);

    // Rows made between BeginRowGroup and EndRowGroup between bodies a and b look
    // the bodies' centres of mass up once, and with these ignore bits their masses:
    // nothing may move the bodies or change a mass or an inertia in between.
    void BeginRowGroup(const eRigidBodyState* a, const eRigidBodyState* b, uint16_t ignoreBits);
    void EndRowGroup() { m_bRowGroup = false; }
    // Between these the row groups begun also keep a few bodies' masses and centres
    // of mass for the groups after them (a controller's joints, a group each, share
    // their bodies): nothing may move a body or change a mass or an inertia until
    // the run ends.
    void BeginGroupRun() {
        m_bGroupRun = true;
        for (eKeptBody& k : m_keptBodies) k.body = nullptr;
    }
    void EndGroupRun() { m_bGroupRun = false; }
    // The centres of mass of the row group's bodies (B's only with a B).
    const mVec3& GetGroupCentreA() const { return m_groupCentreA; }
    const mVec3& GetGroupCentreB() const { return m_groupCentreB; }

    // What a row between two bodies may move, and their masses.
    struct eRowBodies {
        bool moveA = false, moveB = false;
        float invMassA = 0.0f, invMassB = 0.0f;
        mVec3 invInertiaA, invInertiaB;
        // A row group's bodies keep their bases ready for the angular terms: the rows
        // X, Y, Z (fourth lanes cleared) and the same turned on their side.
        bool turned = false;
        mVec3 basisA[6], basisB[6];
    };

    // --- Helpers ---
    // The points relative to the centres of mass; without B, pB itself.
    static void GetBodyVectors(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& pA, const mVec3& pB,
                               mVec3* rA, mVec3* rB);
    // Response vectors and effective mass of a push along the axis at the levers
    // (angular terms when asked); an immovable body keeps zero vectors.
    static void GetLinearJacobians(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& axis,
                                   const mVec3& rA, const mVec3& rB, float* mass, mVec3* linA, mVec3* linB, mVec3* angA,
                                   mVec3* angB, unsigned int ignoreBits, bool angular, const mVec3& scaleA,
                                   const mVec3& scaleB);
    // The same for a pure turn about the axis.
    static void GetAngularJacobians(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& axis, float* mass,
                                    mVec3* angA, mVec3* angB, unsigned int ignoreBits);
    // A body's angular response in world space to a unit impulse along the axis
    // at the lever (or a unit turn about it without one), and its share of the
    // inverse effective mass.
    static float ComputeAngularMass(const eRigidBodyState* body, const mVec3& invInertia, const mVec3& axis,
                                    const mVec3* lever, mVec3* angular);
    // Which of the two bodies a row may move: ignore bits, no integration, a
    // wake-up threshold and the world rank the higher one immovable.
    static void GetMovable(const eRigidBodyState* a, const eRigidBodyState* b, unsigned int ignoreBits, bool* moveA,
                           bool* moveB);

private:
    friend class eSolverWorker;
    // The velocity and position passes of the islands this thread claims.
    void SolveIslands(int velocityIterations, int positionIterations);
    // A valid island no thread has claimed yet, now this thread's; -1 when none is left.
    int ClaimIsland();
    // The island the next claim will likely get, left unclaimed (its rows are fetched
    // while this thread solves another); null when none is left.
    const eConstraintIsland* PeekIsland() const;
    // A worker's part in the solve under way, if one still is; a worker woken ahead
    // of the solve waits for it at the door for a while.
    void JoinSolve();
    // Shuts the door and waits for the workers still inside.
    void CloseSolve();

    eSolverRow* MakeRow(const mVec3& axis, float target, float mass, float coefficient, float limit,
                        float* accumulator, eSolverRow* linkedRows, uint8_t linkedCount, int type, int clamp,
                        eRigidBodyState* a, eRigidBodyState* b, const mVec3& linA, const mVec3& linB,
                        const mVec3& angA, const mVec3& angB, const mVec3& rA, const mVec3& rB, int priority);
    eSolverRow* MakeRowBeside(const eSolverRow* first, const mVec3& axis, float target, float mass, float* accumulator,
                              int type, int clamp, const mVec3& linA, const mVec3& linB, const mVec3& angA,
                              const mVec3& angB, const mVec3& rA, const mVec3& rB, int priority);
    eSolverRow* FillRow(eSolverRow* row, float target, float mass, float coefficient, float limit, float* accumulator,
                        eSolverRow* linkedRows, uint8_t linkedCount, int type, int clamp, eRigidBodyState* a,
                        eRigidBodyState* b, int priority, bool checkLinked = true);
    // MakeRow with the vectors in lanes (collision/eVectorLanes.h), fourth lanes any.
    eSolverRow* MakeRowLanes(__m128 axis, float target, float mass, float coefficient, float limit,
                             float* accumulator, eSolverRow* linkedRows, uint8_t linkedCount, int type, int clamp,
                             eRigidBodyState* a, eRigidBodyState* b, __m128 linA, __m128 linB, __m128 angA,
                             __m128 angB, __m128 rA, __m128 rB, int priority, bool checkLinked = true);
    eSolverRow* MakeRowLanesBeside(const eSolverRow* first, __m128 axis, float target, float mass, float coefficient,
                                   float* accumulator, eSolverRow* linkedRows, uint8_t linkedCount, int type,
                                   int clamp, __m128 linA, __m128 linB, __m128 angA, __m128 angB, __m128 rA,
                                   __m128 rB, int priority);
    // RowVectors in lanes, fourth lanes cleared.
    void RowLevers(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& pA, const mVec3& pB, __m128* rA,
                   __m128* rB) const;
    const eRowBodies& GroupBodies(const eRigidBodyState* a, const eRigidBodyState* b, unsigned int ignoreBits) const;
    // The same with A's inertia scaled; in a group the answers for the last two scales
    // are kept (a vehicle's forward and lateral rows take one each).
    const eRowBodies& ScaledGroupBodies(const eRigidBodyState* a, const eRigidBodyState* b, unsigned int ignoreBits,
                                        const mVec3& scaleA) const;
    void RowVectors(const eRigidBodyState* a, const eRigidBodyState* b, const mVec3& pA, const mVec3& pB, mVec3* rA,
                    mVec3* rB) const;
    eSolverRow* TakeRow(int type);
    void GiveBack(eSolverRow* row);
    eRigidBodySolverData* TakeRecord(eRigidBodyState* body);
    void Merge(eConstraintIsland* from, eConstraintIsland* into);
    // linkedSum: |sum of the linked rows' impulses| of the last friction row solved
    // in the run, kept for the row after it; last: the pass may be the last.
    bool SolveRow(eSolverRow& row, float& linkedSum, bool last) const;
    void ReAim(eSolverRow& row, mVec3* velocity) const;

    int m_nMaxRows = 0;
    int m_nVelocityRows = 0;
    int m_nPositionRows = 0;
    eSolverRow* m_pRows = nullptr;
    int m_nMaxRecords = 0;
    int m_nRecords = 0;
    eRigidBodySolverData* m_pRecords = nullptr;
    float m_fErrorCorrectionFactor = kDefaultErrorCorrectionFactor;
    float m_fUnembedFactor = kDefaultUnembedFactor;
    int m_nMaxIslands = 0;
    int m_nIslands = 0;
    eConstraintIsland* m_pIslands = nullptr;
    bool m_bRowGroup = false;
    const eRigidBodyState* m_pGroupA = nullptr;
    const eRigidBodyState* m_pGroupB = nullptr;
    unsigned int m_nGroupBits = 0;
    eRowBodies m_groupBodies;
    mutable eRowBodies m_otherBodies;  // rows outside the group
    mutable eRowBodies m_scaledBodies[2];  // the group's bodies, A's inertia scaled by m_scaledScale
    mutable mVec3 m_scaledScale[2];
    mutable int m_nScaled = 0;  // entries valid
    mutable int m_nScaledNext = 0;
    mVec3 m_groupCentreA, m_groupCentreB;
    // A body's answers kept through a group run.
    struct eKeptBody {
        const eRigidBodyState* body = nullptr;
        bool massKnown = false;
        float invMass = 0.0f;
        mVec3 invInertia, centre;
    };
    static constexpr int kKeptBodies = 4;
    eKeptBody m_keptBodies[kKeptBodies];
    int m_nKeptNext = 0;
    bool m_bGroupRun = false;
    // The body's entry, made (centre found, mass not yet) when it has none.
    eKeptBody& KeptBody(const eRigidBodyState* body);
    // The words the threads share sit on lines of their own, apart from the fields the
    // row builders write.
    char m_padShared[64] = {};
    // The islands below it are claimed: threads take them one by one as they get
    // to them, so one that the system runs late leaves its share to the others.
    std::atomic<int> m_nextIsland{0};
    // Whether workers may still join the solve (kSolveOpen), whether woken workers
    // may wait for it to open (kSolveAhead), and how many are in it.
    static constexpr uint32_t kSolveOpen = 0x80000000u;
    static constexpr uint32_t kSolveAhead = 0x40000000u;
    std::atomic<uint32_t> m_nSolveState{0};
    int m_nSolveVelocityIterations = 0;
    int m_nSolvePositionIterations = 0;
    // The job of RunShared under way instead of a solve, or null.
    void (*m_pJob)(void*) = nullptr;
    void* m_pJobContext = nullptr;
    char m_padShared2[64] = {};
    eSolverWorker* m_pWorkers[kMaxThreads - 1] = {};
    int m_nWorkers = 0;
    // Following the step times (SetThreadsFollowTime): a trial of a few steps shared,
    // twice as many alone and as many shared again (so that a scene that grows or
    // settles meanwhile weighs on both alike), the first step of each run left out
    // as it pays for the rows changing cores; then the faster is kept for a span.
    static constexpr int kTrialRun = 4;
    static constexpr int kTrialRuns = 3;
    static constexpr int kKeepShared = 40;
    static constexpr int kMinKeepAlone = 160;
    static constexpr int kMaxKeepAlone = 2560;
    static constexpr double kLostFactor = 1.5;
    struct eTrialTimes {
        double sum = 0.0, max = 0.0;
        int count = 0;
        void Add(double t) {
            sum += t;
            max = t > max ? t : max;
            ++count;
        }
        // The mean without the slowest step (one the system interrupted).
        double Typical() const { return count > 1 ? (sum - max) / (count - 1) : sum; }
    };
    void ResetSharing();
    void StartTrial();
    bool m_bFollowTime = true;
    bool m_bShare = true;          // the coming solves use the workers
    bool m_bSolveCounted = false;  // this step's solve had islands to share
    bool m_bKeeping = false;       // keeping a choice (else trying)
    int m_nRun = 0;                // the trial's run
    int m_nStepsLeft = 0;          // in the run, or of the choice kept
    int m_nKeepAlone = kMinKeepAlone;
    eTrialTimes m_shared, m_alone, m_kept;
    bool m_bWoken = false;  // WakeThreads woke the workers for the coming solve
};
