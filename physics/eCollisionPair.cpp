// Collision pairs: their order in the broadphase's set, the collision filter, the
// surfaces and masks of their two sides, and the impulse accumulators.
#include "physics/eCollisionPair.h"

#include <new>

#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "scene/eStaticModel.h"

namespace {

template <typename T>
T* NewInPool() {
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(T), alignof(T), "eCollisionPair", 0);
    return p ? ::new (p) T() : nullptr;
}

// Back to the pool NewInPool took it from: asking every pool which owns it cost
// more than the rest of a pair's stale accumulators. Out of line, so that the walks
// that free (RemoveContacts, on every pair that parts) stay small enough to inline.
template <typename T>
[[gnu::noinline]] void DeleteFromPool(T* p) {
    if (!p) return;
    p->~T();
    ePhysics::eAllocator().Free(p);
}

bool IsSoft(const eSurfacePropertyHandle& surface) {
    // Sub-object 0 decides for the whole surface; without one the surface counts as hard.
    const eSurfaceProperty* p = surface.GetSubObject(0);
    return p && p->GetSurfaceFlag(eSurfaceProperty::kSoft);
}

uint32_t SerialOf(const eRigidBodyState* body) { return body ? body->GetSerial() : 0; }

// Bit i of a same-controller word, for an index taken modulo 64: from 32 on there is
// no bit.
bool HasSiblingBit(uint32_t bits, unsigned int index) {
    // Index 5 reads bit 5 and index 70 reads bit 6, while 98 becomes 34 and has no bit.
    const unsigned int i = index % 64;
    return i < 32 && (bits & (1u << i)) != 0;
}

}  // namespace

eContactAccumulator* eContactAccumulator::New() { return NewInPool<eContactAccumulator>(); }
void eContactAccumulator::Delete(eContactAccumulator* accumulator) { DeleteFromPool(accumulator); }
eFrictionAccumulator* eFrictionAccumulator::New() { return NewInPool<eFrictionAccumulator>(); }
void eFrictionAccumulator::Delete(eFrictionAccumulator* accumulator) { DeleteFromPool(accumulator); }

// --- Order ----------------------------------------------------------------------------------------

bool eCollisionPair::operator<(const eCollisionPair& o) const {
    // This order decides which pairs are the same in the set, so none of the compared fields may
    // change while a pair is filed.
    const uint32_t a = SerialOf(m_pBodyA), oa = SerialOf(o.m_pBodyA);
    if (a != oa) return a < oa;
    const uint32_t b = SerialOf(m_pBodyB), ob = SerialOf(o.m_pBodyB);
    if (b != ob) return b < ob;
    const uintptr_t s = reinterpret_cast<uintptr_t>(m_pStaticModel), os = reinterpret_cast<uintptr_t>(o.m_pStaticModel);
    if (s != os) return s < os;
    if (m_nSubShapeA != o.m_nSubShapeA) return m_nSubShapeA < o.m_nSubShapeA;
    if (m_nSubShapeB != o.m_nSubShapeB) return m_nSubShapeB < o.m_nSubShapeB;
    // An external pair is a different key from a scanned one of the same sides, so both can be in
    // the set at once.
    return !IsExternal() && o.IsExternal();
}

// --- Sides ----------------------------------------------------------------------------------------

int eCollisionPair::MeshSurface(const eShape* shape, int index) const {
    if (!shape || index < 0) return -1;
    // A mesh's index names a triangle list, another shape's a sub-shape; an index past the end
    // gives -1.
    if (const eMeshShape* mesh = dcast<const eMeshShape*>(shape)) {
        const cArray<eMeshShapeTriList>& lists = mesh->GetTriLists();
        return index < lists.GetSize() ? lists[index].surface : -1;
    }
    const eShape* sub = index < shape->GetNumSubShapes() ? shape->GetSubShape(index) : nullptr;
    return sub ? sub->GetSurface() : -1;
}

namespace {

// The surface index of a body's sub-shape, -1 when there is none.
int SubShapeSurface(const eRigidBodyState* body, uint32_t sub) {
    const eShape* shape = body->GetShape();
    if (!shape || sub >= static_cast<uint32_t>(shape->GetNumSubShapes())) return -1;
    const eShape* piece = shape->GetSubShape(static_cast<int>(sub));
    return piece ? piece->GetSurface() : -1;
}

}  // namespace

int eCollisionPair::GetBodyASurfaceIndex() const { return SubShapeSurface(m_pBodyA, m_nSubShapeA); }

eSurfacePropertyHandle eCollisionPair::GetBodyASurface() const {
    const int s = SubShapeSurface(m_pBodyA, m_nSubShapeA);
    const eGeom* geom = m_pBodyA->GetGeom();
    return s >= 0 && geom ? geom->GetSurfaceProperty(s) : eSurfacePropertyHandle();
}

const eCollisionMask* eCollisionPair::GetBodyAMask() const {
    const int s = SubShapeSurface(m_pBodyA, m_nSubShapeA);
    const eGeom* geom = m_pBodyA->GetGeom();
    return s >= 0 && geom ? geom->GetCollisionMask(s).Get() : nullptr;
}

const eGeom* eCollisionPair::GetBodyBSide(int index, int* surface) const {
    // A negative index asks for the pair's own piece: -1 with sub-shape 4 stored gives 4.
    const int own = index < 0 ? static_cast<int>(m_nSubShapeB) : index;
    if (!m_pBodyB) {
        *surface = MeshSurface(m_pStaticShape, own);
        return m_pStaticModel;
    }
    // With index -1 a mesh pair gets surface -1, hence no mask and no surface property; CanCollide
    // settles mesh pairs before it asks for either.
    if (IsMeshPair())
        *surface = MeshSurface(m_pBodyB->GetShape(), index);  // the whole mesh has no one surface
    else if (m_pBodyB->HasMeshShape())
        *surface = MeshSurface(m_pBodyB->GetShape(), own);
    else
        *surface = SubShapeSurface(m_pBodyB, m_nSubShapeB);
    return m_pBodyB->GetGeom();
}

eSurfacePropertyHandle eCollisionPair::GetBodyBSurface(int index) const {
    int s = -1;
    const eGeom* geom = GetBodyBSide(index, &s);
    return s >= 0 && geom ? geom->GetSurfaceProperty(s) : eSurfacePropertyHandle();
}

const eCollisionMask* eCollisionPair::GetBodyBMask(int index) const {
    int s = -1;
    const eGeom* geom = GetBodyBSide(index, &s);
    return s >= 0 && geom ? geom->GetCollisionMask(s).Get() : nullptr;
}

// --- Filter ---------------------------------------------------------------------------------------

bool eCollisionPair::CanCollide() {
    eRigidBodyState* a = m_pBodyA;
    eRigidBodyState* b = m_pBodyB;
    if (!b) {
        if (!a->GetsPhysicsIntegration()) return false;
        const eCollisionMask* maskA = GetBodyAMask();
        const eCollisionMask* maskS = GetBodyBMask(-1);
        // Just A's hit mask is asked, against the static side's bits: bits 0x4 pass a hit mask of
        // 0x6, bits 0x8 do not.
        if (!maskA || !maskS || !(maskS->GetCollisionBits() & a->GetHitMask())) return false;
        const eSurfacePropertyHandle surface = GetBodyBSurface(-1);
        if (!surface.GetSubObject(0)) return true;
        if (IsSoft(surface)) {
            if (!a->DoesHitSoft()) return false;
            m_nFlags |= kSoft;
        }
        return true;
    }

    if (!a->GetsPhysicsIntegration() && !b->GetsPhysicsIntegration()) return false;
    if (a->IsCuller() && b->IsCuller()) return false;
    // The mesh is judged as a whole by its body's cached values, so a mix of hard and soft
    // surfaces passes the softness test by its hard one; with soft ones alone, A has to hit soft.
    if (IsMeshPair())
        return (b->GetCachedCollisionMask() & a->GetHitMask()) != 0 && (b->HasCachedHardSurface() || a->DoesHitSoft());

    const eCollisionMask* maskA = GetBodyAMask();
    const eCollisionMask* maskB = GetBodyBMask(-1);
    if (!maskA || !maskB) return false;
    const uint32_t bitsA = maskA->GetCollisionBits(), bitsB = maskB->GetCollisionBits();
    // A culler does not pair with simulated bodies of the classes it ignores.
    if (a->IsCuller() && b->IsSimulated() && (a->GetIgnoreMask() & bitsB)) return false;
    if (b->IsCuller() && a->IsSimulated() && (b->GetIgnoreMask() & bitsA)) return false;

    const bool softA = IsSoft(GetBodyASurface());
    const bool softB = IsSoft(GetBodyBSurface(-1));
    // Each simulated side has to accept the other; an unsimulated side is not asked. If A has hit
    // mask 0x2 and B is unsimulated with bits 0x2, the masks pass whatever B would hit. If B is
    // simulated too, its hit mask needs one of A's bits as well.
    if (a->IsSimulated() && (!(bitsB & a->GetHitMask()) || (softB && !a->DoesHitSoft()))) return false;
    if (b->IsSimulated() && (!(bitsA & b->GetHitMask()) || (softA && !b->DoesHitSoft()))) return false;

    const eDynamicGeom* geomA = a->GetGeom();
    const eDynamicGeom* geomB = b->GetGeom();
    if (geomA == geomB) {
        if (a->GetController() != b->GetController()) return false;
        // Both words have to agree: for sub-objects 1 and 2, the first needs bit 2 (0x4) and the
        // second bit 1 (0x2). Either one missing refuses the pair.
        if (!HasSiblingBit(a->GetSameControllerCollisionBits(), b->GetSubObjectIndex()) ||
            !HasSiblingBit(b->GetSameControllerCollisionBits(), a->GetSubObjectIndex()))
            return false;
    } else if (geomA && geomB && (geomA->HasParent(geomB) || geomB->HasParent(geomA))) {
        return false;
    }

    // An unsimulated side can get here facing a soft surface it does not hit, so the flag needs a
    // side that does hit soft.
    if ((softB && a->DoesHitSoft()) || (softA && b->DoesHitSoft())) m_nFlags |= kSoft;
    return true;
}

// --- State ----------------------------------------------------------------------------------------

bool eCollisionPair::BodiesSleeping() const {
    return m_pBodyA->IsSleeping() && (!m_pBodyB || m_pBodyB->IsSleeping());
}

bool eCollisionPair::HasMeshShape() const {
    return m_pBodyA->HasMeshShape() || (m_pBodyB && m_pBodyB->HasMeshShape());
}

bool eCollisionPair::IsDisjoint() const {
    // External and sleeping pairs are reported disjoint without a test of their shapes.
    if (IsExternal() || BodiesSleeping()) return true;
    // Without a valid axis or a second body nothing is known, and false means just that: not shown
    // to be apart.
    if (!(m_nFlags & kAxisValid) || !m_pBodyB) return false;
    const eShape* shapeA = m_pBodyA->GetShape();
    const eShape* shapeB = m_pBodyB->GetShape();
    if (!shapeA || !shapeB) return false;
    float minA, maxA, minB, maxB;
    shapeA->GetProjectedMinMax(m_separatingAxis, m_pBodyA->GetLocalToWorld(), &minA, &maxA);
    shapeB->GetProjectedMinMax(m_separatingAxis, m_pBodyB->GetLocalToWorld(), &minB, &maxB);
    // Strict, so intervals that meet count as touching: A from 0 to 2 and B from 2 to 3 are not
    // disjoint, but with B from 2.1 they are.
    return minB > maxA || maxB < minA;
}

void eCollisionPair::WakeUpPair(bool reset) {
    // Waking spreads through contact or an external pair, not through boxes that merely overlap.
    if (!(m_nFlags & (kTouching | kExternal))) return;
    for (eRigidBodyState* body : {m_pBodyA, m_pBodyB})
        if (body && body->IsSimulated() && body->IsSleeping())
            if (ePhysicsController* controller = body->GetController()) controller->SetSleepState(false, reset);
}

// --- Accumulators ---------------------------------------------------------------------------------

eContactAccumulator* eCollisionPair::FindContactAccumulator(const eContactFeature& feature) const {
    // An entry already marked used is passed over, so once a contact has claimed one in that way
    // another cannot take it.
    for (eContactAccumulator* c = m_pContacts; c; c = c->next)
        if (!(c->flags & kAccumulatorUsed) && c->feature == feature) return c;
    return nullptr;
}

eContactAccumulator* eCollisionPair::FindContactAccumulatorNear(const mVec3& point) const {
    eContactAccumulator* nearest = nullptr;
    float best = kAccumulatorMatchDistance * kAccumulatorMatchDistance;
    for (eContactAccumulator* c = m_pContacts; c; c = c->next) {
        if (c->flags & kAccumulatorUsed) continue;
        const float d = (c->point - point).LengthSquared();
        // The first candidate may lie exactly at the limit, later ones must be nearer. With
        // squared distances of 0.5, 0.5 and 0.2 times the squared limit, the first is taken, the
        // tie keeps it, and the third replaces it.
        if (nearest ? d < best : d <= best) {  // the first of equals
            best = d;
            nearest = c;
        }
    }
    return nearest;
}

eFrictionAccumulator* eCollisionPair::FindFrictionAccumulator(int key) const {
    for (eFrictionAccumulator* f = m_pFrictions; f; f = f->next)
        if (!(f->flags & kAccumulatorUsed) && f->key == key) return f;
    return nullptr;
}

bool eCollisionPair::AddContactAccumulator(eContactAccumulator* accumulator) {
    // On false nothing is linked, and the accumulator is still the caller's to deal with.
    if (m_nContacts >= kMaxContactAccumulators) return false;
    accumulator->next = m_pContacts;
    m_pContacts = accumulator;
    ++m_nContacts;
    return true;
}

bool eCollisionPair::AddFrictionAccumulator(eFrictionAccumulator* accumulator) {
    if (m_nFrictions >= kMaxFrictionAccumulators) return false;
    accumulator->next = m_pFrictions;
    m_pFrictions = accumulator;
    ++m_nFrictions;
    return true;
}

namespace {

// Frees the entries of a list that the test picks, keeping the rest in order.
template <typename T, typename Pick>
void FreeWhere(T** head, uint16_t* count, Pick pick) {
    // link is the address of the pointer to the current entry, first the head and later some
    // entry's next, so removal at the head needs no special case. In A, B, C with B picked, A's
    // next becomes C, B is freed, and link stays to look at C.
    T** link = head;
    while (T* e = *link) {
        if (pick(e)) {
            *link = e->next;
            T::Delete(e);
            --*count;
        } else {
            link = &e->next;
        }
    }
}

}  // namespace

void eCollisionPair::CleanupContactAccumulators() {
    auto stale = [](const auto* e) { return (e->flags & kAccumulatorStale) != 0; };
    FreeWhere(&m_pContacts, &m_nContacts, stale);
    FreeWhere(&m_pFrictions, &m_nFrictions, stale);
}

// Leaves both lists empty with null heads, so calling it again does nothing. The pair itself stays
// filed; RemovePair and the broadphase's destructor call this before the pair goes.
void eCollisionPair::RemoveContacts() {
    auto all = [](const auto*) { return true; };
    FreeWhere(&m_pContacts, &m_nContacts, all);
    FreeWhere(&m_pFrictions, &m_nFrictions, all);
}
