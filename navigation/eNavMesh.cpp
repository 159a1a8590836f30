// The navigation mesh module and the region's mesh object: the pool, the two
// containers, the consistency markers, the region block reader and the debug view.
#include "navigation/eNavMesh.h"

#include <new>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGUID.h"
#include "core/cManager.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "core/cType.h"
#include "math/mBox.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eGeomHelper.h"
#include "scene/eSceneHooks.h"

cDEFINE_TYPE(eNavMesh, cBase, 196, "NavMesh", nullptr, nullptr, 4, 0);

cDynamicMemPool eNavMesh::s_pool("NavMesh", 0, cMemAllocator::kThreadSafe | cMemAllocator::kTolerateFailure, 1.0f);
// Both containers are shared by all regions, whose triangles are told apart by the id from GetId.
// They are null before Initialize and after Uninitialize, so code that uses them tests for null
// under s_lock.
eNavMesh::eContainer* eNavMesh::s_dataWalkable = nullptr;
eNavMesh::eContainer* eNavMesh::s_dataCollider = nullptr;
cLock eNavMesh::s_lock;
bool eNavMesh::s_bFailure = false;
eNavMesh::eTestPoint eNavMesh::s_testPoints[eNavMesh::kMaxTestPoints];
int eNavMesh::s_nTestPoints = 0;

namespace {

// The variable exists only so that the registration runs during static initialisation.
const bool s_navMeshModule =
    eEngine::SetModuleFunctions(eEngine::kNavMesh, {&eNavMesh::Initialize, &eNavMesh::Uninitialize, nullptr});

// Cameras that draw shadow maps, reflections and other off-screen views show no
// debug geometry.
constexpr unsigned int kNoDebugViewCameraFlags = 0x58;
constexpr int kMinPoolSize = 400;

// Stored bytes of one triangle before its records: nine coordinates, three
// constrained flags, three more in version 2, three unused floats, and in version
// 2 the three record counts.
constexpr unsigned int kTriBytesV1 = 36 + 3 + 12;
// 66 bytes against 51 in version 1. Read passes the one that fits the block's version to ReadCount
// as the size of an entry.
constexpr unsigned int kTriBytesV2 = 36 + 6 + 12 + 12;
// A record is at least its present flag; a present one adds a type id and a GUID.
constexpr unsigned int kRecordBytes = 1;
// Leaves out the present flag, which has already been read when Read compares this with the bytes
// left.
constexpr unsigned int kPresentRecordBytes = 12;

// The allocator hands out raw memory, so the container is built in place. Null means the
// allocation failed, and Initialize then returns false.
eNavMesh::eContainer* NewContainer() {
    void* p = eNavMesh::eAllocator().Alloc(static_cast<int>(sizeof(eNavMesh::eContainer)),
                                           static_cast<int>(alignof(eNavMesh::eContainer)));
    return p ? new (p) eNavMesh::eContainer() : nullptr;
}

// Takes the pointer by reference so that the shared static itself becomes null. The destructor has
// to be called by hand, before Free, because the memory did not come from plain new.
void DeleteContainer(eNavMesh::eContainer*& c) {
    if (!c) return;
    c->~eContainer();
    eNavMesh::eAllocator().Free(c);
    c = nullptr;
}

}  // namespace

// A configured margin of exactly 0 is replaced by kZeroMargin; other configured values pass
// through unchanged. Without a configuration the default applies.
float eNavMesh::GetMargin() {
    const eConfigBase* c = eConfigBase::s_pInstance;
    if (!c) return kDefaultMargin;
    return c->GetNavMeshMargin() == 0.0f ? kZeroMargin : c->GetNavMeshMargin();
}

// --- Consistency markers -------------------------------------------------------------

void eNavMesh::AddTestPoint(const mVec3& point) {
    // Once the array is full, further markers are dropped and the earliest ones stay.
    if (s_nTestPoints >= kMaxTestPoints) return;
    eTestPoint& t = s_testPoints[s_nTestPoints++];
    t.a = point;
    t.b.Zero();
    t.c.Zero();
    t.color = eColor(255, 255, 255, 0);  // yellow
    t.isLine = false;
}

// A missing end vertex is replaced by the origin, so an incomplete edge still gets a marker.
void eNavMesh::AddTestPoint(const eEdge* edge) {
    const mVec3 zero(0, 0, 0);
    AddTestPoint(eRawEdge{edge->verts[0] ? edge->verts[0]->position : zero,
                          edge->verts[1] ? edge->verts[1]->position : zero});
}

void eNavMesh::AddTestPoint(const eRawEdge& edge) {
    if (s_nTestPoints >= kMaxTestPoints) return;
    eTestPoint& t = s_testPoints[s_nTestPoints++];
    t.a = edge.a;
    t.b = edge.b;
    t.c.Zero();
    t.color = eColor(255, 255, 255, 0);  // yellow
    t.isLine = true;
}

// The flag makes eDrawFinder draw this triangle in the highlight colour.
void eNavMesh::AddTestTri(eTri* tri) { tri->flags |= eTri::kFailure; }

// --- The region's mesh ---------------------------------------------------------------

eNavMesh::~eNavMesh() { RemoveAll(); }

void eNavMesh::AssignCopy(const cBase* source) {
    // Triangles live in the shared containers: a copy has nothing of its own to take.
    (void)dcast<const eNavMesh*>(source);
}

// The id is bits 20 to 27 of the owning factory's reference mask: 0x01200000 gives 0x12. Without
// an owning factory the id is 0, so all such meshes share it and RemoveAll on one clears the
// triangles of the others.
unsigned char eNavMesh::GetId() const {
    const cFactory* factory = static_cast<const cFactory*>(GetFirstOwner(cFactory::Type()));
    return factory ? static_cast<unsigned char>((factory->GetReferenceMask() >> 20) & 0xFF) : 0;
}

// Runs from the destructor and at the start of Read. The id must be the one the triangles were
// added under, and the null tests let a mesh be destroyed after Uninitialize.
void eNavMesh::RemoveAll() {
    cLockRef lock(s_lock, true);
    const unsigned char id = GetId();
    if (s_dataWalkable) s_dataWalkable->RemoveAllTris(id);
    if (s_dataCollider) s_dataCollider->RemoveAllTris(id);
}

bool eNavMesh::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        // An unknown version is stepped over as a whole, without marking the block as damaged.
        block.Skip();
        return false;
    }
    // Before the module started there is nowhere to put the triangles.
    if (!s_dataWalkable) {
        block.MarkDamaged();
        return false;
    }
    // Reading again replaces this region's triangles instead of adding to them. A failure further
    // down keeps the triangles added up to that point.
    RemoveAll();
    const unsigned char id = GetId();
    int count = 0;
    if (!block.ReadCount(count, version == 1 ? kTriBytesV1 : kTriBytesV2)) return false;
    for (int n = 0; n < count; ++n) {
        mVec3 p[3];
        for (mVec3& q : p) {
            block.Read(q.x);
            block.Read(q.y);
            block.Read(q.z);
        }
        bool constrained[3] = {};
        // Stays all false for version 1, which does not store these flags.
        bool constrainedStatic[3] = {};
        block.Read(3, constrained);
        if (version >= 2) block.Read(3, constrainedStatic);
        float unused[3];
        block.Read(3, unused);
        // Tested before the container is touched, so coordinates from a damaged read never become
        // a triangle.
        if (block.IsDamaged()) return false;

        eTri* tri = nullptr;
        {
            // The lock is taken for one triangle at a time, not for the whole read. Uninitialize
            // can run in between, so the container is tested again here.
            cLockRef lock(s_lock, true);
            if (!s_dataWalkable) {
                block.MarkDamaged();
                return false;
            }
            tri = s_dataWalkable->AddTri(p[0], p[1], p[2], id, 0.0f);
            // Running out of memory stops the read; a degenerate triangle is only skipped.
            if (!tri && p[0] != p[1] && p[1] != p[2] && p[2] != p[0]) {
                block.MarkDamaged();
                return false;
            }
            if (tri)
                for (int i = 0; i < 3; ++i) {
                    tri->edges[i]->SetConstrained(constrained[i]);
                    tri->edges[i]->SetConstrainedStatic(constrainedStatic[i]);
                }
        }
        // In version 1 the next bytes already belong to the next triangle.
        if (version < 2) continue;
        // The records are read even when tri is null, since skipping them would leave the stream
        // in the middle of this triangle.
        for (int i = 0; i < 3; ++i) {
            int records = 0;
            if (!block.ReadCount(records, kRecordBytes)) return false;
            for (int r = 0; r < records; ++r) {
                bool present = false;
                block.Read(present);
                if (!present) continue;
                if (block.GetBytesLeft() < kPresentRecordBytes) {
                    block.MarkDamaged();
                    return false;
                }
                unsigned int typeId = 0;
                cGUID guid;
                block.Read(typeId);
                block.Read(guid);
                // Held from the lookup until the object is attached. A record whose type or object
                // cannot be found is dropped without failing the read.
                cLockRef lock(s_lock, true);
                const cType* type = cType::GetTypeFromId(typeId);
                cObject* object = type ? cManager::Find(type, guid) : nullptr;
                if (object && tri && s_dataWalkable) s_dataWalkable->AddDynamicObject(tri->edges[i], cHandle(object));
            }
        }
        if (block.IsDamaged()) return false;
    }
    return !block.IsDamaged();
}

// --- Debug view ----------------------------------------------------------------------

namespace {

// Edges are drawn as flat ribbons in the triangle-list debug shape (the debug
// shapes have no line widths): "thick" counts hundredths of a unit.
constexpr float kLineUnit = 0.01f;
// 3 hundredths make a ribbon 0.03 units wide.
constexpr float kThickEdge = 3.0f;
constexpr float kThinEdge = 2.0f;
constexpr float kLift = 0.005f;
constexpr unsigned int kHighlightColor = 0xFFFF00FFu;  // yellow

// A ribbon of `thick` units along a-b, lifted a little so that it lies on top of
// the floor it marks; nothing for an edge that is a point seen from above.
void AddRibbon(eTriangleListHelper& shape, const mVec3& a, const mVec3& b, float thick, unsigned int color) {
    // Perpendicular to a-b in the horizontal plane, pointing left. From (0, 0) to (2, 0) it is (0,
    // 2) with len 2; a thickness of 3 scales it by 0.0075 to (0, 0.015), half the width of 0.03.
    mVec3 side(a.y - b.y, b.x - a.x, 0.0f);
    const float len = mSqrt(side.x * side.x + side.y * side.y);
    if (len == 0.0f) return;
    side = side * (0.5f * thick * kLineUnit / len);
    const mVec3 lift(0.0f, 0.0f, kLift);
    const mVec3 a0 = a + lift - side, a1 = a + lift + side;
    const mVec3 b0 = b + lift - side, b1 = b + lift + side;
    eTriangleListHelper::eTriangle t{};
    t.color = color;
    for (unsigned int& c : t.colors) c = color;
    // The two triangles share the diagonal a0-b1 and both turn anticlockwise seen from above.
    t.points[0] = a0;
    t.points[1] = b0;
    t.points[2] = b1;
    shape.AddTriangle(t);
    t.points[0] = a0;
    t.points[1] = b1;
    t.points[2] = a1;
    shape.AddTriangle(t);
}

// Turns the triangles that a container finds into ribbons, all gathered in one shape. It keeps
// only a reference, so the shape must outlive the finder; Draw declares the shape first for that
// reason.
class eDrawFinder : public eNavMesh::eFinder {
public:
    eDrawFinder(eTriangleListHelper& shape, unsigned int color) : m_shape(shape), m_color(color) {}
    bool OnFound(eNavMesh::eTri* tri) override {
        if (!tri->IsValid()) return false;
        const bool highlight = tri->IsVisited() || (tri->flags & eNavMesh::eTri::kFailure);
        const unsigned int color = highlight ? kHighlightColor : m_color;
        eNavMesh::eVert* v[3];
        tri->GetVerts(v);
        for (int i = 0; i < 3; ++i) {
            const eNavMesh::eEdge* e = tri->edges[i];
            // Edge i is taken to join corners i and i + 1, with edge 2 closing the loop from
            // corner 2 to corner 0.
            const float thick = e->IsConstrained() || e->IsExternal() ? kThickEdge : kThinEdge;
            AddRibbon(m_shape, v[i]->position, v[(i + 1) % 3]->position, thick, color);
        }
        return false;
    }

private:
    eTriangleListHelper& m_shape;
    unsigned int m_color;
};

}  // namespace

namespace {

// A world's view shows the debug view with what belongs to no place.
const bool s_navMeshCullInstalled = [] {
    // The lambda is called at once, so the hook is set during static initialisation.
    eSceneHooks::s_cullNavMesh = &eNavMesh::Cull;
    return true;
}();

}  // namespace

void eNavMesh::Cull(eDrawContext& dc, const eCamera& camera) {
    if (!(dc.GetRenderFlags() & eDrawContext::kRenderNavMesh) || (camera.GetFlags() & kNoDebugViewCameraFlags))
        return;
    // Held over all three passes so that no other holder of the lock can change the containers or
    // markers between them. Draw and DrawTestPoints take it again, so the lock must allow nesting
    // within one thread.
    cLockRef lock(s_lock, true);
    Draw(s_dataWalkable, camera, kWalkableColor);
    Draw(s_dataCollider, camera, kColliderColor);
    DrawTestPoints();
}

void eNavMesh::Draw(eContainer* container, const eCamera& camera, unsigned int color) {
    if (!container) return;
    cLockRef lock(s_lock, true);
    // The identity frame fits because vertex positions are used as world coordinates. The colour
    // given here is the container's; AddRibbon sets one for each triangle it adds.
    eTriangleListHelper shape(mOCS::Identity(), color, 0);
    eDrawFinder finder(shape, color);
    container->Find(camera.GetWorldFrustum(), finder);
    // Nothing is submitted when no ribbon was made, for instance when no triangle is in view.
    if (!shape.GetTriangles().IsEmpty()) shape.Add();
}

void eNavMesh::DrawTestPoints() {
    cLockRef lock(s_lock, true);
    eTriangleListHelper lines(mOCS::Identity(), kHighlightColor, 0);
    for (int i = 0; i < s_nTestPoints; ++i) {
        const eTestPoint& t = s_testPoints[i];
        const unsigned int color = t.color.GetABGR();
        if (t.isLine) {
            AddRibbon(lines, t.a, t.b, kThinEdge, color);
            continue;
        }
        // A point becomes a wireframe box 0.01 units wide, submitted on its own, while line
        // markers collect in one shape that is added after the loop.
        const mVec3 half(kLift, kLift, kLift);
        eBoxHelper(mOCS::Identity(), color, eGeomHelper::kWireframe, mBox(t.a - half, t.a + half)).Add();
    }
    if (!lines.GetTriangles().IsEmpty()) lines.Add();
}

// --- Module --------------------------------------------------------------------------

bool eNavMesh::Initialize() {
    cMemAllocator* allocator = s_pool.GetAllocator();
    // Memory that is already in place is kept, so a repeated call does not allocate the pool
    // twice.
    if (!allocator->GetStart()) {
        const eConfigBase* c = eConfigBase::s_pInstance;
        int size = c ? c->GetNavMeshMemPoolSize() : 0x40000;
        // Also catches a zero or negative size from the configuration before the cast to unsigned.
        if (size < kMinPoolSize) size = kMinPoolSize;
        allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    }
    cLockRef lock(s_lock, true);
    // A container that already exists is kept. If the second one fails, the first stays, and a
    // later Initialize carries on from there or Uninitialize frees it.
    if (!s_dataWalkable && !(s_dataWalkable = NewContainer())) return false;
    if (!s_dataCollider && !(s_dataCollider = NewContainer())) return false;
    return true;
}

void eNavMesh::Uninitialize() {
    {
        // The containers go before the pool's memory is released, so that no destructor runs
        // afterwards. Both pointers end up null, which RemoveAll, Read and Draw test for.
        cLockRef lock(s_lock, true);
        DeleteContainer(s_dataWalkable);
        DeleteContainer(s_dataCollider);
    }
    cMemAllocator* allocator = s_pool.GetAllocator();
    allocator->Reset();
    allocator->FreePoolMemory();
}
