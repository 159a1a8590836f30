// Test geoms: registrations and their hooks.
#include "tests/support/TestGeoms.h"

#include "scene/eOcclusion.h"
#include "tools/lib/MeshWriter.h"

// Registers the test geom kinds and routes their engine callbacks to one shared set of hooks. Cull
// and SubCull only call their hook, so without one they do nothing, while Draw also logs each
// call. Resets of static and dynamic geoms add to one counter. The occluder kind adds a mesh that
// the occlusion code gets through a callback registered for its type.
cDEFINE_TYPE(tStaticGeom, eStaticGeom, 0x7E200001u, "Test Static Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tDynamicGeom, eDynamicGeom, 0x7E200002u, "Test Dynamic Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tStaticGeomTemplate, eStaticGeomTemplate, 0x7E200003u, "Test Static Geom Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tDynamicGeomTemplate, eDynamicGeomTemplate, 0x7E200004u, "Test Dynamic Geom Template", nullptr, nullptr,
             4, 0);

cDEFINE_TYPE(tOccluderGeom, tStaticGeom, 0x7E200005u, "Test Occluder Geom", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tMesh, eMesh, 0x7E200006u, "Test Mesh", nullptr, nullptr, 16, 0);

namespace fixture {

// Made on first use and shared by the whole program, so hooks, log and counter carry over from one
// test to the next until GeomHooks::Reset is called.
GeomHooks& Hooks() {
    static GeomHooks s_hooks;
    return s_hooks;
}

namespace {

void LogDraw(const eGeom& geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
             const eDrawContext::eState& state) {
    // The entry is logged before the hook runs, so a hook finds its own draw at the back of the
    // list. The log keeps the geom's address, not a copy, so the pointer is good only while the
    // geom lives.
    Hooks().draws.push_back({&geom, info.index, state.changeFlags, info.scissor});
    if (Hooks().draw) Hooks().draw(geom, dc, camera, info);
}

}  // namespace
}  // namespace fixture

using fixture::Hooks;

void tStaticGeom::AssignCopy(const cBase* source) {
    // Assigns through eGeom, whereas the dynamic geom below assigns through eDynamicGeom. When the
    // cast gives null the geom stays as it was.
    if (const tStaticGeom* s = dcast<const tStaticGeom*>(source)) eGeom::operator=(*s);
}

void tStaticGeom::Reset(cMemPool* pool, bool flag) {
    // The engine's own reset runs first; the counter then tells a test how many resets happened,
    // not which geom had them.
    eStaticGeom::Reset(pool, flag);
    ++Hooks().resets;
}

void tStaticGeom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                       const mFrustum&, unsigned int clipMask, unsigned int visibility) const {
    // The viewport and frustum are not handed on, so a hook decides from the camera, cull id, clip
    // mask and visibility.
    if (Hooks().cull) Hooks().cull(*this, dc, camera, cullId, clipMask, visibility);
}

void tStaticGeom::SubCull(eDrawContext& dc, const eCamera& camera, unsigned int, int user2, const eViewport&,
                          const mFrustum&, unsigned int user) const {
    // Of the numbers passed in, the hook gets user2 and user; the cull id is dropped.
    if (Hooks().subCull) Hooks().subCull(*this, dc, camera, user2, user);
}

void tStaticGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                       const eDrawContext::eState& state) const {
    fixture::LogDraw(*this, dc, camera, info, state);
}

void tDynamicGeom::AssignCopy(const cBase* source) {
    if (const tDynamicGeom* s = dcast<const tDynamicGeom*>(source)) eDynamicGeom::operator=(*s);
}

void tDynamicGeom::Reset(cMemPool* pool, bool flag) {
    eDynamicGeom::Reset(pool, flag);
    ++Hooks().resets;
}

void tDynamicGeom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                        const mFrustum&, unsigned int clipMask, unsigned int visibility) const {
    if (Hooks().cull) Hooks().cull(*this, dc, camera, cullId, clipMask, visibility);
}

void tDynamicGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                        const eDrawContext::eState& state) const {
    fixture::LogDraw(*this, dc, camera, info, state);
}

void tStaticGeomTemplate::AssignCopy(const cBase* source) {
    if (const tStaticGeomTemplate* s = dcast<const tStaticGeomTemplate*>(source)) eGeomTemplate::operator=(*s);
}

void tDynamicGeomTemplate::AssignCopy(const cBase* source) {
    if (const tDynamicGeomTemplate* s = dcast<const tDynamicGeomTemplate*>(source)) eGeomTemplate::operator=(*s);
}

// --- Occluders -----------------------------------------------------------------------------------

void tOccluderGeom::GetOccluderVolume(int, mBox* box) const {
    box->SetEmpty();
    const mOCS& frame = GetDrawState().localToWorld;
    // The bits of i pick the corner: 4 for x, 2 for y, 1 for z, so i = 5 is (max.x, min.y, max.z).
    // All eight are transformed because under a rotation the two extreme corners alone would not
    // bound the box.
    for (int i = 0; i < 8; ++i) {
        const mVec3 corner((i & 4) ? occluder.bounds.max.x : occluder.bounds.min.x,
                           (i & 2) ? occluder.bounds.max.y : occluder.bounds.min.y,
                           (i & 1) ? occluder.bounds.max.z : occluder.bounds.min.z);
        mVec3 p;
        p.Xform(corner, frame);
        box->Extend(p);
    }
}

namespace {

bool OccluderOf(const eOcclusionAABBObject& object, const eOcclusion::eOccluderLOD*, eOcclusion::eOccluder* out) {
    // The cast is unchecked and relies on this callback being registered for tOccluderGeom's type
    // only. The mesh and transform are passed as pointers into the geom, so it must outlive their
    // use.
    const tOccluderGeom* g = static_cast<const tOccluderGeom*>(object.geom);
    out->mesh = &g->occluder;
    out->transform = &g->GetDrawState().localToWorld;
    return true;
}

}  // namespace

// Registration goes by type, so one call serves every tOccluderGeom, and Unregister ends it for
// all of them.
void tOccluderGeom::Register() { eOcclusion::RegisterOccluderType(Type(), &OccluderOf); }

void tOccluderGeom::Unregister() { eOcclusion::UnregisterOccluderType(Type()); }

void fixture::MakeSquareOccluder(eOcclusionMesh* mesh, float s, bool back) {
    const OccluderData square = SquareOccluder(s);
    // Turning the square away negates only the fourth value of each strip entry; the vertices,
    // indices and bounds are the same either way. Push appends, so the mesh should start empty: a
    // second call would add another square to the arrays but replace the bounds.
    for (const auto& v : square.strip) Push(mesh->strip, mVec4(v[0], v[1], v[2], back ? -v[3] : v[3]));
    for (const auto& v : square.vertices) Push(mesh->vertices, mVec3(v[0], v[1], v[2]));
    for (unsigned short i : square.indices) Push(mesh->indices, i);
    const float* b = square.bounds;
    mesh->bounds = mBox(mVec3(b[0], b[1], b[2]), mVec3(b[3], b[4], b[5]));
}
