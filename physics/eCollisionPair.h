// A potentially touching pair of the broadphase: two bodies, a body and one tri list
// of a mesh body, or a body and a static collision geom. It lives in one of the
// broadphase's two rings and in the pair rings of its bodies, and keeps the impulse
// accumulators that warm-start the solver from one step to the next.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "collision/eCollisionContactInfo.h"
#include "math/mMath.h"
#include "math/mVec.h"
#include "scene/eGeom.h"

class eCollisionMask;
class eConstraintSolver;
class eRigidBodyState;
class eShape;
class eStaticModel;
class eSurfaceProperty;
struct eSolverRow;

// Accumulator flags: not used since the last collision, used in this one.
enum eAccumulatorFlags : uint16_t {
    kAccumulatorStale = 0x1,
    kAccumulatorUsed = 0x2,
};

// The normal impulse gathered at one contact feature (physics pool), and where that
// contact last stood in body A's frame.
struct eContactAccumulator {
    float impulse = 0.0f;
    eContactFeature feature{};
    mVec3 point{0.0f, 0.0f, 0.0f};
    eContactAccumulator* next = nullptr;
    uint16_t flags = 0;

    static eContactAccumulator* New();
    static void Delete(eContactAccumulator* accumulator);
};

// The friction impulses of one contact key: two directions, unused, rolling (physics pool).
struct eFrictionAccumulator {
    float impulse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t key = 0;
    mVec3 directions[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};  // the two tangents gathered along
    eFrictionAccumulator* next = nullptr;
    uint16_t flags = 0;

    static eFrictionAccumulator* New();
    static void Delete(eFrictionAccumulator* accumulator);
};

// Contacts of one collision whose normals nearly agree, summed and then averaged:
// they get their rows together and are reported as one.
struct eConsolidatedContact {
    static constexpr int kMaxContacts = 32;

    void Clear();
    // A member past the 32nd is ignored.
    void AddContact(const mVec3& n, const mVec3& pA, const mVec3& pB, float d, int index) {
        if (contactCount >= kMaxContacts) return;
        AddXyz(&normal, n);
        AddXyz(&pointA, pA);
        AddXyz(&pointB, pB);
        depth += d;
        contacts[contactCount++] = index;
    }
    // The normal normalised and the points and depth averaged (with several members).
    void Finalize() {
        if (contactCount > 1) {
            // Normalize's arithmetic.
            const float l2 = normal.LengthSquared();
            if (l2 != 0.0f) ScaleXyz(&normal, 1.0f / mSqrt(l2));
            const float inv = 1.0f / static_cast<float>(contactCount);
            ScaleXyz(&pointA, inv);
            ScaleXyz(&pointB, inv);
            depth *= inv;
        }
        finalized = true;
    }
    // The running normal, normalised: what a new contact is held against.
    mVec3 GetDirection() const;

    // The sums and averages work on whole vectors, lane by lane mVec3's adds and
    // scales, and store each vector at once: the row builders read them whole. The
    // group's fourth lanes are zero from Clear; the contacts' are left out.
    static void AddXyz(mVec3* to, const mVec3& v) {
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        _mm_store_ps(&to->x, _mm_add_ps(_mm_load_ps(&to->x), _mm_and_ps(_mm_load_ps(&v.x), xyz)));
    }
    static void ScaleXyz(mVec3* v, float s) { _mm_store_ps(&v->x, _mm_mul_ps(_mm_load_ps(&v->x), _mm_set1_ps(s))); }

    mVec3 normal;
    mVec3 pointA;
    mVec3 pointB;
    eSolverRow* firstRow = nullptr;  // the group's non-penetration rows
    int32_t rowCount = 0;
    float depth = 0.0f;
    int32_t contactCount = 0;
    int32_t contacts[kMaxContacts];  // indices into the contact information
    bool finalized = false;
    uint8_t ignoreBits = 0;  // 0x1 A ignores B, 0x2 B ignores A
};

// What the narrowphase finds for a pair in one sub-step, worked out ahead of the
// collision walk on the solver's threads: the walk then reads it instead.
struct ePreparedCollision {
    static constexpr unsigned int kHeader = 16;
    bool apart = false;      // the last separating axis still parts the shapes
    unsigned int bytes = 0;  // the used bytes of the info that follows the header
    // The narrowphase's info, whole.
    void CopyInfo(eCollisionContactInfo* info) const {
        std::memcpy(static_cast<void*>(info), reinterpret_cast<const char*>(this) + kHeader, bytes);
    }
};
static_assert(sizeof(ePreparedCollision) <= ePreparedCollision::kHeader);
static_assert(std::is_trivially_copyable_v<eCollisionContactInfo>);

class eCollisionPair {
public:
    enum eFlags : uint16_t {
        kUnvisited = 0x1,
        kAxisValid = 0x2,
        kSoft = 0x4,  // contacts are reported, no rows are made
        kSleeping = 0x8,
        kTouching = 0x10,
        kMeshPair = 0x20,  // body B is a mesh body: every tri list of it is tested
        kExternal = 0x40,  // made by a controller: never re-scanned, never collided
    };
    static constexpr int kMaxContactAccumulators = 127;
    static constexpr int kMaxFrictionAccumulators = 31;
    // A contact whose feature has no accumulator takes one left this close to where
    // it stands (in body A's frame).
    static constexpr float kAccumulatorMatchDistance = 0.02f;

    // Bodies in the order given (callers order them).
    eCollisionPair(eRigidBodyState* bodyA, eRigidBodyState* bodyB, uint32_t subA, uint32_t subB, uint16_t flags)
        : m_pBodyA(bodyA), m_pBodyB(bodyB), m_nSubShapeA(subA), m_nSubShapeB(subB), m_nFlags(flags) {}
    // A body against a static model's shape; the index is the static side's tri list.
    eCollisionPair(eRigidBodyState* body, uint32_t subA, const eStaticModel* model, const eShape* shape,
                   uint32_t staticIndex, uint16_t flags)
        : m_pBodyA(body),
          m_pStaticModel(model),
          m_pStaticShape(shape),
          m_nSubShapeA(subA),
          m_nSubShapeB(staticIndex),
          m_nFlags(flags) {}

    // Body A, body B, static model (as addresses), sub-shapes, then a scanned pair
    // before an external one. Bodies compare by serial, not address, so which body is
    // A does not depend on where the models lie.
    bool operator<(const eCollisionPair& other) const;

    eRigidBodyState* GetBodyA() const { return m_pBodyA; }
    eRigidBodyState* GetBodyB() const { return m_pBodyB; }
    const eStaticModel* GetStaticModel() const { return m_pStaticModel; }
    const eShape* GetStaticShape() const { return m_pStaticShape; }
    uint32_t GetSubShapeA() const { return m_nSubShapeA; }
    uint32_t GetSubShapeB() const { return m_nSubShapeB; }
    uint16_t GetFlags() const { return m_nFlags; }
    // Clears the off bits, then sets the on bits.
    void SetFlags(uint16_t on, uint16_t off) { m_nFlags = static_cast<uint16_t>((m_nFlags & ~off) | on); }
    bool IsMeshPair() const { return (m_nFlags & kMeshPair) != 0; }
    bool IsExternal() const { return (m_nFlags & kExternal) != 0; }
    const mVec3& GetSeparatingAxis() const { return m_separatingAxis; }
    // Valid until cleared: the shapes were apart along it.
    void SetSeparatingAxis(const mVec3& axis) {
        m_separatingAxis = axis;
        m_nFlags |= kAxisValid;
    }
    uint16_t GetLastFrame() const { return m_nLastFrame; }
    void SetLastFrame(uint16_t frame) { m_nLastFrame = frame; }
    eCollisionPair* GetNext() const { return m_pNext; }

    // Whether the pair passes the collision filter; sets the soft flag where one side
    // is soft and the other hits soft surfaces.
    bool CanCollide();
    // Apart for sure: external, asleep, or the last separating axis still parts the
    // two shapes' projections (touching intervals do not).
    bool IsDisjoint() const;
    // A asleep and B absent or asleep.
    bool BodiesSleeping() const;
    bool HasMeshShape() const;
    // A touching or external pair wakes its simulated sleeping bodies through their
    // controllers.
    void WakeUpPair(bool reset);

    // The surface and mask of each side (index -1: the pair's own piece).
    eSurfacePropertyHandle GetBodyASurface() const;
    eSurfacePropertyHandle GetBodyBSurface(int index) const;
    const eCollisionMask* GetBodyAMask() const;
    const eCollisionMask* GetBodyBMask(int index) const;

    // Accumulators: the first of a feature (or key) not yet used in this collision.
    eContactAccumulator* FindContactAccumulator(const eContactFeature& feature) const;
    // The unused one nearest the point (body A's frame) within the match distance.
    eContactAccumulator* FindContactAccumulatorNear(const mVec3& point) const;
    eFrictionAccumulator* FindFrictionAccumulator(int key) const;
    // The accumulators of the grouped contacts of one collision, indexed like the
    // contacts (null where none could be had); those found are marked used.
    void FindContactAccumulators(const eCollisionContactInfo& info, const eConsolidatedContact* groups, int numGroups,
                                 eContactAccumulator** found);
    // At the head; false at the cap (127 / 31), and the caller frees it.
    bool AddContactAccumulator(eContactAccumulator* accumulator);
    bool AddFrictionAccumulator(eFrictionAccumulator* accumulator);
    eContactAccumulator* GetFirstContactAccumulator() const { return m_pContacts; }
    eFrictionAccumulator* GetFirstFrictionAccumulator() const { return m_pFrictions; }
    int GetNumContactAccumulators() const { return m_nContacts; }
    int GetNumFrictionAccumulators() const { return m_nFrictions; }
    // Frees those still stale, keeps the rest in order.
    void CleanupContactAccumulators();
    // Frees them all.
    void RemoveContacts();

    // Fetches ahead what colliding the pairs after this one in the ring (up to the
    // head) reads first, so that a large world's walk does not wait on each pair,
    // body and accumulator in turn. Reads only what is valid before this pair collides.
    void PrefetchFollowing(const eCollisionPair* head) const;

    // --- Collision, once per sub-step (the frame stamp keeps a second call out) ---
    // True when contacts were handled; accumulators that stayed stale go. With a
    // prepared answer (Prepare) the narrowphase is not run again.
    bool Collide(unsigned short frame, eConstraintSolver* solver, float dt,
                 const ePreparedCollision* prepared = nullptr);
    // Works out what the coming collision walk's IsDisjoint and Collide will find by
    // the shapes alone (the axis test, the narrowphase), writing it at `at` (room
    // bytes, 16-aligned). It reads only the pair, its bodies' flags, shapes and
    // places, which nothing changes before the walk reaches the pair, so any thread
    // may prepare any pair while no other code runs on the world. Returns the bytes
    // written: 0 for a pair Collide would not reach its narrowphase with or that it
    // works out otherwise (a mesh pair), or when the room is too small.
    unsigned int Prepare(unsigned short frame, void* at, unsigned int room) const;
    // The answer Prepare wrote for this walk, if any; the pair forgets it.
    const ePreparedCollision* TakePrepared() {
        const ePreparedCollision* p = m_pPrepared;
        m_pPrepared = nullptr;
        return p;
    }
    void SetPrepared(const ePreparedCollision* prepared) { m_pPrepared = prepared; }
    // A body against every tri list of a mesh body whose box meets it (A the body, B
    // the mesh).
    bool CollideLargeDynamicMesh(eConstraintSolver* solver, float dt);
    // Groups the contacts, checks impulse thresholds, makes the rows and reports to
    // the controllers. The key picks side B's surface and mask (a mesh pair's tri
    // list, else sub-shape B) and keys the friction accumulator.
    bool HandleContacts(const eCollisionContactInfo& info, eConstraintSolver* solver, float dt, unsigned int key);
    // Wakes (breaks the wake-up threshold) or queues an obliteration by the hardest
    // group's impulse; false when an obliteration was queued.
    bool CheckImpulseThresholds(const eConsolidatedContact* groups, int count, const eSurfacePropertyHandle& surfaceA,
                                const eSurfacePropertyHandle& surfaceB, const eCollisionMask* maskA,
                                const eCollisionMask* maskB);
    // The momentum a perfectly elastic one-dimensional collision exchanges; a mass of
    // 0 stands for an immovable side.
    static float ComputeSimpleCollisionImpulse(float vA, float mA, float vB, float mB);
    // Each group to the notifying controllers of both sides.
    void ReportContacts(const eConsolidatedContact* groups, int count, const eSurfacePropertyHandle& surfaceA,
                        const eSurfacePropertyHandle& surfaceB, const eCollisionMask* maskA,
                        const eCollisionMask* maskB, eSolverRow* unusedRow, int unusedCount);
    // The moving surfaces' velocities of the two sides for the normal.
    void GetSurfaceVelocities(const mVec3& normal, const eSurfaceProperty* a, const eSurfaceProperty* b, mVec3* outA,
                              mVec3* outB) const;

private:
    friend class eRigidBodyState;
    friend class eBroadphase;

    // The surface index of a static or mesh side's piece, -1 when there is none.
    int MeshSurface(const eShape* shape, int index) const;
    // The surface index of body A's piece, -1 when there is none.
    int GetBodyASurfaceIndex() const;
    // Side B's geom (B's model or the static model), and the surface index of its piece.
    const eGeom* GetBodyBSide(int index, int* surface) const;

    mVec3 m_separatingAxis{0.0f, 0.0f, 0.0f};
    eRigidBodyState* m_pBodyA = nullptr;
    eRigidBodyState* m_pBodyB = nullptr;
    const eStaticModel* m_pStaticModel = nullptr;
    const eShape* m_pStaticShape = nullptr;
    eCollisionPair* m_pNext = nullptr;
    eCollisionPair* m_pPrev = nullptr;
    eCollisionPair* m_pNextA = nullptr;
    eCollisionPair* m_pPrevA = nullptr;
    eCollisionPair* m_pNextB = nullptr;
    eCollisionPair* m_pPrevB = nullptr;
    uint32_t m_nSubShapeA = 0;
    uint32_t m_nSubShapeB = 0;
    uint16_t m_nFlags = 0;
    uint16_t m_nLastFrame = 0;
    eContactAccumulator* m_pContacts = nullptr;
    uint16_t m_nContacts = 0;
    eFrictionAccumulator* m_pFrictions = nullptr;
    uint16_t m_nFrictions = 0;
    const ePreparedCollision* m_pPrepared = nullptr;
};
