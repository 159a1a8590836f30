// Pair collision: once a sub-step each awake pair runs the narrowphase, and its
// contacts become groups of nearly equal normals, impulse-threshold checks, solver
// rows (non-penetration, unembedding, friction, rolling friction) and reports to the
// controllers that listen.
#include <cfloat>
#include <cstring>
#include <new>

#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eScratchArray.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eVectorLanes.h"
#include "math/mMath.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"
#include "scene/eStaticModel.h"

namespace {

// Normals closer than this (about 10 degrees) share a group.
constexpr float kGroupDot = 0.985f;
constexpr int kMaxGroups = 10;
// Lengths of a normal whose copies surely share a group (see HandleContacts): well
// above kGroupDot, and short enough that 32 of them add up without overflow.
constexpr float kSameNormalMin = 0.99f;
constexpr float kSameNormalMax = 2.0f;
// A mesh with fewer tri lists is tested list by list, without its node tree.
constexpr int kMeshTreeMinLists = 10;
// Relative speeds below this give a head-on factor of 1.
constexpr float kStillSpeed = 1e-5f;

eSimulatedController* SimulatedControllerOf(const eRigidBodyState* body) {
    return body ? dcast<eSimulatedController*>(body->GetController()) : nullptr;
}

bool Notifies(const eRigidBodyState* body) { return body && body->DoesNotifyControllerOnContact(); }

bool Immovable(const eRigidBodyState* body) {
    return !body || !body->GetsPhysicsIntegration() || body->HasInfiniteTensor();
}

// The velocity of a body's point against thresholds or for reports; zero without a
// body or a controller.
void PointVelocity(const eRigidBodyState* body, const mVec3& point, bool threshold, mVec3* out) {
    const ePhysicsController* c = body ? body->GetController() : nullptr;
    if (!c) {
        out->Zero();
        return;
    }
    if (threshold)
        c->GetThresholdVelocity(body->GetSubObjectIndex(), point, out);
    else
        c->GetVelocity(body->GetSubObjectIndex(), point, out);
}

// -v made and stored whole: the row builders read their vectors whole, and a read
// that spans the separate stores of a vector made a component at a time waits for
// them to reach the cache.
mVec3 Negated(const mVec3& v) {
    mVec3 out;
    _mm_store_ps(&out.x, _mm_xor_ps(lanes::LoadXyz(v), _mm_set_ps(0.0f, -0.0f, -0.0f, -0.0f)));
    return out;
}

template <typename T>
void MarkUsed(T* accumulator) {
    accumulator->flags = static_cast<uint16_t>((accumulator->flags & ~kAccumulatorStale) | kAccumulatorUsed);
}

}  // namespace

// --- Groups ---------------------------------------------------------------------------------------

void eConsolidatedContact::Clear() {
    // Whole, fourth components too (see AddXyz).
    normal = mVec3(0.0f, 0.0f, 0.0f);
    pointA = normal;
    pointB = normal;
    firstRow = nullptr;
    rowCount = 0;
    depth = 0.0f;
    contactCount = 0;
    finalized = false;
    ignoreBits = 0;
}

mVec3 eConsolidatedContact::GetDirection() const {
    mVec3 d = normal;
    d.Normalize();
    return d;
}

// --- Collision ------------------------------------------------------------------------------------

namespace {

// How many pairs ahead of the one colliding are fetched.
constexpr int kFetchAhead = 4;

void Fetch(const void* p) { __builtin_prefetch(p); }

// The lines of an object of `size` bytes.
void FetchLines(const void* p, unsigned int size) {
    const char* c = static_cast<const char*>(p);
    for (unsigned int at = 0; at < size; at += 64) Fetch(c + at);
    Fetch(c + size - 1);
}

}  // namespace

// Each call goes one step further down every list than the call before, so what it
// reads (the pairs up to kFetchAhead on, and their accumulators up to the depth the
// call before fetched) is already at hand: one pair's collision later the whole first
// kFetchAhead of its accumulators are. Colliding this pair may file other pairs out
// of the ring: nothing fetched here is kept for a later call.
void eCollisionPair::PrefetchFollowing(const eCollisionPair* head) const {
    const eCollisionPair* q = this;
    for (int k = 1; k <= kFetchAhead; ++k) {
        q = q->m_pNext;
        if (!q || q == head || q == this) return;
        const eContactAccumulator* c = q->m_pContacts;
        for (int j = 0; c && j < kFetchAhead - k; ++j) c = c->next;
        if (c) Fetch(c);
        // Its bodies came two calls ago: their geoms, whose surfaces the contacts read.
        if (k == kFetchAhead - 2)
            for (const eRigidBodyState* body : {q->m_pBodyA, q->m_pBodyB})
                if (body && body->GetGeom()) Fetch(body->GetGeom());
        if (k < kFetchAhead) continue;
        // The farthest pair is new to the walk: its bodies, its friction and the pair after it.
        if (q->m_pFrictions) Fetch(q->m_pFrictions);
        for (const eRigidBodyState* body : {q->m_pBodyA, q->m_pBodyB})
            if (body) FetchLines(body, sizeof(eRigidBodyState));
        if (const eCollisionPair* after = q->m_pNext) FetchLines(after, sizeof(eCollisionPair));
    }
}

unsigned int eCollisionPair::Prepare(unsigned short frame, void* at, unsigned int room) const {
    // The conditions of IsDisjoint and of Collide ahead of its narrowphase.
    const eRigidBodyState* a = m_pBodyA;
    const eRigidBodyState* b = m_pBodyB;
    if (IsExternal() || IsMeshPair() || BodiesSleeping() || m_nLastFrame == frame) return 0;
    if (a->IsCuller() || (b && b->IsCuller())) return 0;
    if (a->IsMarkedForObliterate() || (b && b->IsMarkedForObliterate())) return 0;
    if (!a->IsSimulated() && !(b && b->IsSimulated())) return 0;
    const eShape* shapeA = a->GetShape();
    const eShape* shapeB = b ? b->GetShape() : m_pStaticShape;
    if (!shapeA || !shapeB || room < ePreparedCollision::kHeader) return 0;

    ePreparedCollision* prepared = ::new (at) ePreparedCollision();
    if ((m_nFlags & kAxisValid) && b) {
        float minA, maxA, minB, maxB;
        shapeA->GetProjectedMinMax(m_separatingAxis, a->GetLocalToWorld(), &minA, &maxA);
        shapeB->GetProjectedMinMax(m_separatingAxis, b->GetLocalToWorld(), &minB, &maxB);
        if (minB > maxA || maxB < minA) {
            prepared->apart = true;
            return ePreparedCollision::kHeader;
        }
    }
    const mOCS& frameB = b ? b->GetLocalToWorld() : m_pStaticModel->GetLocalToWorld();
    eCollisionContactInfo info;
    shapeA->Collide(shapeB, static_cast<int>(m_nSubShapeA), static_cast<int>(m_nSubShapeB), a->GetLocalToWorld(),
                    frameB, &info);
    const unsigned int bytes = info.GetUsedBytes();
    const unsigned int total = (ePreparedCollision::kHeader + bytes + 15u) & ~15u;
    if (total > room) return 0;
    prepared->bytes = bytes;
    std::memcpy(static_cast<char*>(at) + ePreparedCollision::kHeader, static_cast<const void*>(&info), bytes);
    return total;
}

bool eCollisionPair::Collide(unsigned short frame, eConstraintSolver* solver, float dt,
                             const ePreparedCollision* prepared) {
    if (m_nLastFrame == frame) return false;
    m_nLastFrame = frame;
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    if (a->IsCuller() || (b && b->IsCuller()) || BodiesSleeping()) return false;
    if (a->IsMarkedForObliterate() || (b && b->IsMarkedForObliterate())) return false;
    m_nFlags &= static_cast<uint16_t>(~kTouching);
    if (!a->IsSimulated() && !(b && b->IsSimulated())) return false;

    // Every accumulator is stale until this collision uses it again.
    for (eContactAccumulator* c = m_pContacts; c; c = c->next)
        c->flags = static_cast<uint16_t>((c->flags | kAccumulatorStale) & ~kAccumulatorUsed);
    for (eFrictionAccumulator* f = m_pFrictions; f; f = f->next)
        f->flags = static_cast<uint16_t>((f->flags | kAccumulatorStale) & ~kAccumulatorUsed);

    const eShape* shapeA = a->GetShape();
    const eShape* shapeB = b ? b->GetShape() : m_pStaticShape;
    bool result = false;
    if (b && IsMeshPair()) {
        result = CollideLargeDynamicMesh(solver, dt);
    } else if (shapeA && shapeB) {
        const mOCS& frameB = b ? b->GetLocalToWorld() : m_pStaticModel->GetLocalToWorld();
        eCollisionContactInfo info;
        if (prepared)
            prepared->CopyInfo(&info);
        else
            shapeA->Collide(shapeB, static_cast<int>(m_nSubShapeA), static_cast<int>(m_nSubShapeB),
                            a->GetLocalToWorld(), frameB, &info);
        if (info.GetNumContacts() > 0) {
            result = HandleContacts(info, solver, dt, m_nSubShapeB);
        } else if (info.HasSeperationAxis()) {
            SetSeparatingAxis(info.GetSeperationAxis());
        } else {
            m_separatingAxis.Zero();
            m_nFlags &= static_cast<uint16_t>(~kAxisValid);
        }
    }

    if (result) {
        CleanupContactAccumulators();
        m_nFlags &= static_cast<uint16_t>(~kAxisValid);
    } else {
        RemoveContacts();
    }
    return result;
}

bool eCollisionPair::CollideLargeDynamicMesh(eConstraintSolver* solver, float dt) {
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    const eShape* shapeA = a->GetShape();
    const eMeshShape* mesh = b ? dcast<const eMeshShape*>(b->GetShape()) : nullptr;
    if (!shapeA || !mesh) return false;

    mOCS relative;
    relative.XformInv(a->GetLocalToWorld(), b->GetLocalToWorld());
    mBox boxA;
    shapeA->GetAABB(&boxA, relative);

    const cArray<eMeshShapeTriList>& lists = mesh->GetTriLists();
    const cArray<mBox>& boxes = mesh->GetBoxes();
    const cArray<eMeshShapeNode>& nodes = mesh->GetNodes();
    const int numLists = lists.GetSize();
    const int numBoxes = boxes.GetSize();
    auto listBox = [&](int i) -> const mBox* {
        const uint32_t box = lists[i].box;
        return box < static_cast<uint32_t>(numBoxes) ? &boxes[static_cast<int>(box)] : nullptr;
    };

    bool result = false;
    auto collideList = [&](int i) {
        eCollisionPair probe(a, b, m_nSubShapeA, static_cast<uint32_t>(i), 0);
        if (!probe.CanCollide()) return;
        m_nFlags = static_cast<uint16_t>((m_nFlags & ~kSoft) | (probe.m_nFlags & kSoft));
        eCollisionContactInfo info;
        shapeA->Collide(mesh, static_cast<int>(m_nSubShapeA), i, a->GetLocalToWorld(), b->GetLocalToWorld(), &info);
        if (info.GetNumContacts() > 0 && HandleContacts(info, solver, dt, static_cast<unsigned int>(i))) result = true;
    };

    if (numLists < kMeshTreeMinLists) {
        for (int i = 0; i < numLists; ++i) {
            const mBox* box = listBox(i);
            if (box && boxA.Contains(*box)) collideList(i);
        }
        return result;
    }

    // The node tree: a walk stack that grows, and no more nodes visited than the
    // mesh has, so bad child indices cannot loop it.
    struct Entry {
        uint32_t node;
        int containment;
    };
    eGrowingList<Entry, 256> stack;
    const uint32_t numNodes = static_cast<uint32_t>(nodes.GetSize());
    if (numNodes == 0 || nodes[0].box >= static_cast<uint32_t>(numBoxes)) return false;
    if (!boxA.Contains(boxes[static_cast<int>(nodes[0].box)])) return false;
    stack.Push({0, 1});
    Entry e;
    uint32_t visited = 0;
    while (visited < numNodes && stack.Pop(&e)) {
        ++visited;
        const eMeshShapeNode& node = nodes[static_cast<int>(e.node)];
        if (e.containment != 2) {
            if (node.box >= static_cast<uint32_t>(numBoxes)) continue;
            e.containment = boxA.Contains(boxes[static_cast<int>(node.box)]);
            if (!e.containment) continue;
        }
        const uint32_t index = node.GetIndex();
        if (node.IsLeaf()) {
            for (uint32_t i = index; i < static_cast<uint32_t>(numLists); ++i) {
                const int list = static_cast<int>(i);
                const mBox* box = listBox(list);
                if (e.containment == 2 || (box && boxA.Contains(*box))) collideList(list);
                if (lists[list].IsLeafEnd()) break;
            }
            continue;
        }
        uint32_t child = index;
        for (uint32_t bit : {0x80000000u, 0x40000000u, 0x20000000u}) {
            if (!(node.contents & bit)) continue;
            if (child < numNodes) stack.Push({child, e.containment});
            ++child;
        }
    }
    return result;
}

// --- Contacts -------------------------------------------------------------------------------------

bool eCollisionPair::HandleContacts(const eCollisionContactInfo& info, eConstraintSolver* solver, float dt,
                                    unsigned int key) {
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    const int numContacts = info.GetNumContacts();
    if (numContacts <= 0 || a->IsMarkedForObliterate() || (b && b->IsMarkedForObliterate())) return false;

    const int keyIndex = static_cast<int>(key);
    // Each side's piece looked up once for its surface and its mask.
    const int pieceA = GetBodyASurfaceIndex();
    const eGeom* geomA = a->GetGeom();
    const bool hasA = pieceA >= 0 && geomA;
    int pieceB = -1;
    const eGeom* geomB = GetBodyBSide(keyIndex, &pieceB);
    const bool hasB = pieceB >= 0 && geomB;
    const eSurfacePropertyHandle surfaceA = hasA ? geomA->GetSurfaceProperty(pieceA) : eSurfacePropertyHandle();
    const eSurfacePropertyHandle surfaceB = hasB ? geomB->GetSurfaceProperty(pieceB) : eSurfacePropertyHandle();
    const eCollisionMask* maskA = hasA ? geomA->GetCollisionMask(pieceA).Get() : nullptr;
    const eCollisionMask* maskB = hasB ? geomB->GetCollisionMask(pieceB).Get() : nullptr;
    if (!maskA || !maskB) return false;

    uint8_t ignoreBits = 0;
    if (a->GetIgnoreMask() & maskB->GetCollisionBits()) ignoreBits |= 0x1;
    if (b && (b->GetIgnoreMask() & maskA->GetCollisionBits())) ignoreBits |= 0x2;
    if (ignoreBits == 0x3) return false;

    const eSurfacePropertyPair* properties =
        eSurfacePropertyTable::GetPairProperties(surfaceA, surfaceB, nullptr, nullptr);
    if (!properties) return false;

    // Consolidation: each contact joins the first group whose normal it nearly
    // shares; past ten groups a contact is dropped.
    eScratchArray<eConsolidatedContact, kMaxGroups> groups;
    int numGroups = 0;
    float deepest = 0.0f;
    if (numContacts == 1) {
        const eCollisionContact& c = info.GetContact(0);
        groups[0].Clear();
        groups[0].ignoreBits = ignoreBits;
        groups[0].AddContact(c.normal, c.pointA, c.pointB, c.depth, 0);
        numGroups = 1;
        deepest = c.depth;
    } else {
        for (int i = 0; i < numContacts; ++i) deepest = mMax(deepest, info.GetContact(i).depth);
        // Most collisions give every contact one normal, bit for bit. The sum of up to
        // 32 copies of a normal of about unit length points along it to within a few
        // parts in a million, so each copy's test against the group's direction would
        // join it: they join without the test's normalising.
        int same = 1;
        const mVec3& n0 = info.GetContact(0).normal;
        while (same < numContacts && std::memcmp(&info.GetContact(same).normal.x, &n0.x, 3 * sizeof(float)) == 0)
            ++same;
        const float length2 = n0.LengthSquared();
        if (same == numContacts && length2 >= kSameNormalMin * kSameNormalMin &&
            length2 <= kSameNormalMax * kSameNormalMax) {
            groups[0].Clear();
            groups[0].ignoreBits = ignoreBits;
            for (int i = 0; i < numContacts; ++i) {
                const eCollisionContact& c = info.GetContact(i);
                groups[0].AddContact(c.normal, c.pointA, c.pointB, c.depth, i);
            }
            numGroups = 1;
        }
        for (int i = numGroups ? numContacts : 0; i < numContacts; ++i) {
            const eCollisionContact& c = info.GetContact(i);
            int g = 0;
            while (g < numGroups && groups[g].GetDirection().Dot(c.normal) <= kGroupDot) ++g;
            if (g == numGroups) {
                if (numGroups >= kMaxGroups) continue;
                groups[g].Clear();
                groups[g].ignoreBits = ignoreBits;
                ++numGroups;
            }
            groups[g].AddContact(c.normal, c.pointA, c.pointB, c.depth, i);
        }
    }
    for (int g = 0; g < numGroups; ++g) groups[g].Finalize();

    m_nFlags |= kTouching;
    WakeUpPair(false);

    const bool notifies = Notifies(a) || Notifies(b);
    if (m_nFlags & kSoft) {
        if (notifies) ReportContacts(groups, numGroups, surfaceA, surfaceB, maskA, maskB, nullptr, 0);
        return true;
    }
    if ((a->HasImpulseThreshold() || (b && b->HasImpulseThreshold())) &&
        !CheckImpulseThresholds(groups, numGroups, surfaceA, surfaceB, maskA, maskB))
        return true;

    // The deepest contact of the step, for the continuous check's skip test.
    for (eRigidBodyState* body : {a, b}) {
        if (!body || !body->IsSimulated()) continue;
        eSimulatedController* c = SimulatedControllerOf(body);
        eSimulatedState* state = c ? c->GetState(body->GetSubObjectIndex()) : nullptr;
        if (state && state->GetPenetrationDepth() < deepest) state->SetPenetrationDepth(deepest);
    }

    const bool immovableA = Immovable(a);
    const bool immovableB = Immovable(b);
    const bool bothImmovable = immovableA && immovableB;
    // Only the contacts' own entries are read.
    eContactAccumulator* accumulators[eCollisionContactInfo::kMaxContacts];
    for (int i = 0; i < numContacts; ++i) accumulators[i] = nullptr;
    float* impulses[eCollisionContactInfo::kMaxContacts];
    if (!bothImmovable) {
        FindContactAccumulators(info, groups, numGroups, accumulators);
        for (int i = 0; i < numContacts; ++i) impulses[i] = accumulators[i] ? &accumulators[i]->impulse : nullptr;
    }
    // Every group carries the pair's ignore bits and nothing below moves a body or
    // changes a mass: all the pair's rows share one row group.
    solver->BeginRowGroup(a, b, ignoreBits);
    for (int g = 0; g < numGroups; ++g) {
        eConsolidatedContact& group = groups[g];
        if (bothImmovable) {
            group.firstRow = solver->AddNonPenetrationConstraint(a, b, 0.0f, -group.normal, group.pointA, group.pointB,
                                                                 dt, nullptr, group.ignoreBits, false);
            group.rowCount = 1;
        } else {
            group.rowCount = solver->AddContactRows(a, b, properties->GetRestitution(), &info.GetContact(0),
                                                    group.contacts, group.contactCount, impulses, dt,
                                                    group.ignoreBits, &group.firstRow);
        }
        solver->AddUnembedConstraint(a, b, Negated(group.normal), group.pointA, group.pointB, dt, group.depth,
                                     group.ignoreBits, false, true, -1.0f);
    }

    if (properties->GetFriction() > 0.0f && !a->IsBiped() && !(b && b->IsBiped())) {
        const eShape* shapeA = a->GetShape();
        const eShape* shapeB = b ? b->GetShape() : m_pStaticShape;
        float coefficient = 0.0f;
        const bool rolling = (shapeA && shapeA->NeedsRollingFriction(&coefficient)) ||
                             (shapeB && shapeB->NeedsRollingFriction(&coefficient));
        const float minRadius = properties->GetMinimumContactRadius();
        // The row group looked both centres up.
        const mVec3& centreA = solver->GetGroupCentreA();
        const mVec3& centreB = solver->GetGroupCentreB();
        for (int g = 0; g < numGroups; ++g) {
            eConsolidatedContact& group = groups[g];
            if (!group.firstRow) continue;
            // Only the collision's first group keeps its friction from step to step.
            eFrictionAccumulator* accumulator = nullptr;
            if (g == 0) {
                accumulator = FindFrictionAccumulator(keyIndex);
                if (accumulator) {
                    MarkUsed(accumulator);
                } else if ((accumulator = eFrictionAccumulator::New())) {
                    accumulator->key = keyIndex;
                    if (!AddFrictionAccumulator(accumulator)) {
                        eFrictionAccumulator::Delete(accumulator);
                        accumulator = nullptr;
                    }
                }
            }

            float spread = 0.0f;
            for (int m = 0; m < group.contactCount; ++m)
                spread += info.GetContact(group.contacts[m]).pointA.Distance(group.pointA);
            const float radius = mMax(spread / static_cast<float>(group.contactCount), minRadius);

            mVec3 surfaceVelocityA, surfaceVelocityB;
            GetSurfaceVelocities(group.normal, surfaceA.GetSubObject(0), surfaceB.GetSubObject(0), &surfaceVelocityA,
                                 &surfaceVelocityB);
            const uint8_t linked = static_cast<uint8_t>(group.rowCount);

            if (rolling) {
                const float dA = mAbs((group.pointA - centreA).Dot(group.normal));
                const float dB = b ? mAbs((group.pointB - centreB).Dot(group.normal)) : 0.0f;
                mVec3 direction;
                if (group.contactCount == 2) {
                    direction = info.GetContact(group.contacts[0]).pointA - info.GetContact(group.contacts[1]).pointA;
                } else {
                    direction = a->GetAngularVelocity();
                    if (b) direction.Sub(b->GetAngularVelocity());
                }
                if (direction.Normalize() != 0.0f) {
                    direction.Cross(direction, group.normal);
                    solver->AddRollingFrictionConstraint(a, b, surfaceVelocityA, surfaceVelocityB, properties,
                                                         direction, group.pointA, group.pointB,
                                                         accumulator ? &accumulator->impulse[3] : nullptr,
                                                         group.ignoreBits, mMax(dA + dB, minRadius), group.firstRow,
                                                         linked);
                }
            }
            solver->AddFrictionConstraint(a, b, surfaceVelocityA, surfaceVelocityB, properties, Negated(group.normal),
                                          group.pointA, group.pointB, accumulator ? accumulator->impulse : nullptr,
                                          group.ignoreBits, radius, group.firstRow, linked, bothImmovable,
                                          accumulator ? accumulator->directions : nullptr);
        }
    }
    solver->EndRowGroup();

    if (notifies) ReportContacts(groups, numGroups, surfaceA, surfaceB, maskA, maskB, nullptr, 0);
    return true;
}

void eCollisionPair::FindContactAccumulators(const eCollisionContactInfo& info, const eConsolidatedContact* groups,
                                             int numGroups, eContactAccumulator** found) {
    // Each grouped contact takes the accumulator of its feature; one whose feature
    // has none takes one left where it stands, since clipping renames a corner that
    // slips a hair past an edge of the face below (or onto one of its corners) while
    // the load on it stays; the rest get new ones. Features go first so that a
    // renamed contact never takes the accumulator of a contact still named alike.
    eScratchArray<mVec3, eCollisionContactInfo::kMaxContacts> local;
    auto each = [&](auto visit) {
        for (int g = 0; g < numGroups; ++g)
            for (int m = 0; m < groups[g].contactCount; ++m) visit(groups[g].contacts[m]);
    };
    // A's frame turned on its side once: each point then goes into it as XformInv
    // takes it, every lane a dot product in Dot's order.
    const mOCS& frame = m_pBodyA->GetLocalToWorld();
    const mVec3 none(0.0f, 0.0f, 0.0f);
    const lanes::Turned turned = lanes::Turn(frame.basis.X, frame.basis.Y, frame.basis.Z, none);
    // A found accumulator takes its contact's point at once: the search by place passes
    // over used ones, so no later search reads it.
    int missing = 0;
    each([&](int i) {
        _mm_store_ps(&local[i].x, lanes::DotTurned(turned, info.GetContact(i).pointA - frame.position));
        if ((found[i] = FindContactAccumulator(info.GetContact(i).feature))) {
            MarkUsed(found[i]);
            found[i]->point = local[i];
        } else {
            ++missing;
        }
    });
    // Most steps every contact keeps its feature.
    if (missing == 0) return;
    each([&](int i) {
        if (found[i] || !(found[i] = FindContactAccumulatorNear(local[i]))) return;
        MarkUsed(found[i]);
        found[i]->feature = info.GetContact(i).feature;
        found[i]->point = local[i];
    });
    each([&](int i) {
        if (found[i]) return;
        if ((found[i] = eContactAccumulator::New())) {
            found[i]->feature = info.GetContact(i).feature;
            if (!AddContactAccumulator(found[i])) {
                eContactAccumulator::Delete(found[i]);
                found[i] = nullptr;
            }
        }
        if (found[i]) found[i]->point = local[i];
    });
}

void eCollisionPair::GetSurfaceVelocities(const mVec3& normal, const eSurfaceProperty* a, const eSurfaceProperty* b,
                                          mVec3* outA, mVec3* outB) const {
    // A still surface (the usual one) gives zero stored whole, its fourth component
    // too: the friction rows read the two at once, whole (see Negated).
    auto still = [](mVec3* out) { _mm_store_ps(&out->x, _mm_setzero_ps()); };
    if (a && a->GetSpeed() != 0.0f)
        a->GetSurfaceVelocity(normal, m_pBodyA->GetLocalToWorld().basis, outA);
    else
        still(outA);
    if (b && b->GetSpeed() != 0.0f)
        b->GetSurfaceVelocity(-normal, m_pBodyB ? m_pBodyB->GetLocalToWorld().basis : mOCS::Identity().basis, outB);
    else
        still(outB);
}

// --- Thresholds -----------------------------------------------------------------------------------

float eCollisionPair::ComputeSimpleCollisionImpulse(float vA, float mA, float vB, float mB) {
    if (vA < vB) return 0.0f;
    if (mA == 0.0f) return mB * (vA - vB);
    if (mB == 0.0f) return mA * (vA - vB);
    const float total = mA + mB;
    const float afterA = ((mA - mB) * vA + 2.0f * mB * vB) / total;
    const float afterB = (2.0f * mA * vA - (mA - mB) * vB) / total;
    return mA * mAbs(afterA - vA) + mB * mAbs(afterB - vB);
}

namespace {

// What one side of a pair stands against impulses: its mass and its two thresholds
// (the largest float when it has none).
struct eThresholdSide {
    explicit eThresholdSide(const eRigidBodyState* body) {
        if (!body) return;
        const bool integrated = body->GetsPhysicsIntegration();
        wake = body->HasWakeUpThreshold();
        obliterate = body->HasObliterateThreshold();
        mass = integrated && body->GetShape() ? body->GetShape()->GetMass() : 0.0f;
        if (wake) {
            const ePhysicsController* c = body->GetController();
            const auto* t = c ? dcast<const eSimulatedControllerTemplate*>(c->GetTemplate()) : nullptr;
            if (t) wakeThreshold = t->GetWakeUpThreshold();
        }
        if (obliterate) {
            const auto* model = dcast<const eDynamicModel*>(body->GetGeom());
            if (model) obliterateThreshold = model->GetImpulseDestructionThreshold();
        }
        lower = mMin(wakeThreshold, obliterateThreshold);
    }
    bool Has() const { return wake || obliterate; }

    bool wake = false;
    bool obliterate = false;
    float mass = 0.0f;
    float wakeThreshold = FLT_MAX;
    float obliterateThreshold = FLT_MAX;
    float lower = FLT_MAX;
};

}  // namespace

bool eCollisionPair::CheckImpulseThresholds(const eConsolidatedContact* groups, int count,
                                            const eSurfacePropertyHandle& surfaceA,
                                            const eSurfacePropertyHandle& surfaceB, const eCollisionMask*,
                                            const eCollisionMask*) {
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    const eThresholdSide sideA(a), sideB(b);

    int best = -1;
    float impulse = 0.0f;
    for (int g = 0; g < count; ++g) {
        const eConsolidatedContact& group = groups[g];
        mVec3 velocityA, velocityB;
        PointVelocity(a, group.pointA, true, &velocityA);
        PointVelocity(b, group.pointB, true, &velocityB);
        const float vA = velocityA.Dot(group.normal);
        const float vB = velocityB.Dot(group.normal);
        if (vA - vB <= 0.0f) continue;
        const float j = ComputeSimpleCollisionImpulse(vA, sideA.mass, vB, sideB.mass);
        if (best < 0 || j > impulse) {
            best = g;
            impulse = j;
        }
    }
    if (best < 0) return true;
    const eConsolidatedContact& group = groups[best];

    bool queued = false;
    auto handle = [&](eRigidBodyState* body, const eThresholdSide& side, const eGeom* other,
                      const eSurfacePropertyHandle& own, const eSurfacePropertyHandle& theirs, const mVec3& normal,
                      const mVec3& point) {
        if (impulse > side.obliterateThreshold) {
            auto* model = dcast<eDynamicModel*>(body->GetGeom());
            if (model && ePhysics::Get()->AddObliterateEvent(model, const_cast<eGeom*>(other), own, theirs, impulse,
                                                             point, normal))
                queued = true;
        }
        if (side.wake && impulse > side.wakeThreshold)
            if (eSimulatedController* c = SimulatedControllerOf(body)) c->BreakWakeUpThreshold();
    };
    if (sideA.Has() && (!sideB.Has() || sideA.lower < sideB.lower))
        handle(a, sideA, b ? b->GetGeom() : nullptr, surfaceA, surfaceB, group.normal, group.pointA);
    else if (sideB.Has())
        handle(b, sideB, a->GetGeom(), surfaceB, surfaceA, -group.normal, group.pointB);
    return !queued;
}

// --- Reports --------------------------------------------------------------------------------------

void eCollisionPair::ReportContacts(const eConsolidatedContact* groups, int count,
                                    const eSurfacePropertyHandle& surfaceA, const eSurfacePropertyHandle& surfaceB,
                                    const eCollisionMask* maskA, const eCollisionMask* maskB, eSolverRow*, int) {
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    eSimulatedController* controllerA = Notifies(a) ? SimulatedControllerOf(a) : nullptr;
    eSimulatedController* controllerB = Notifies(b) ? SimulatedControllerOf(b) : nullptr;
    const bool soft = (m_nFlags & kSoft) != 0;
    const eGeom* otherOfA = b ? static_cast<const eGeom*>(b->GetGeom()) : m_pStaticModel;
    for (int g = 0; g < count; ++g) {
        const eConsolidatedContact& group = groups[g];
        const mVec3 mid = (group.pointA + group.pointB) * 0.5f;
        mVec3 velocityA, velocityB;
        PointVelocity(a, mid, false, &velocityA);
        PointVelocity(b, mid, false, &velocityB);
        const mVec3 w = velocityA - velocityB;
        const float approach = w.Dot(group.normal);
        const float speed = w.Length();
        const float headOn = speed > kStillSpeed ? mAbs(approach / speed) : 1.0f;
        if (controllerA)
            controllerA->AddContact(mid, group.normal, approach, group.depth, headOn, otherOfA, surfaceA, surfaceB,
                                    maskA, maskB, a, b, group.firstRow, group.rowCount, soft, group.ignoreBits);
        if (controllerB) {
            const uint8_t swapped =
                static_cast<uint8_t>(((group.ignoreBits & 0x1) << 1) | ((group.ignoreBits & 0x2) >> 1));
            controllerB->AddContact(mid, -group.normal, approach, group.depth, headOn, a->GetGeom(), surfaceB,
                                    surfaceA, maskB, maskA, b, a, group.firstRow, group.rowCount, soft, swapped);
        }
    }
}
