// The scene's answers to the renderer's hooks (room lookup, light-probe samples, the
// geoms of skies, the references to geom templates and meshes), installed before the
// program's entry point.
#include "core/cBlockReaders.h"
#include "math/mFrustum.h"
#include "render/eRenderHooks.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "render/eOcclusionBuffer.h"
#include "scene/eMesh.h"
#include "scene/eOcclusion.h"
#include "scene/eWorld.h"

namespace {

// Connects the renderer to the scene through function pointers. The local functions turn each
// hook's plain arguments into calls on worlds, geoms and templates, and hand results back through
// return values or the caller's storage. They keep no state of their own. A static object at the
// end stores their addresses while the program's statics are being built, so a static initialiser
// elsewhere cannot count on the hooks being set yet.
eRoom* RoomFromPos(const eWorld* world, const eRoom* hint, const mVec3& point) {
    return world->GetRoomFromPos(hint, point, false);
}

int IBLSamples(const eWorld* world, const mVec3& point, eIBLProbeSample* samples) {
    return world->GetIBLSamples(point, samples);
}

void ReadGeomTemplate(cReadBlock& block, cMemPool* pool, cHandleT<eGeomTemplate>* handle) { handle->Read(block, pool); }

void ResetSkyGeom(cMemPool* pool, cBase* owner, const cHandleT<eGeomTemplate>& tmpl, float scale, eGeom** geom) {
    eGeomTemplate::CreateAndResetInstance(pool, owner, tmpl.Get(), geom);
    // No instance means there is nothing to set up, and the caller sees the null pointer.
    // Otherwise the flag and scale are set first and the copy to the draw state comes last, so
    // that what is drawn already includes both.
    if (!*geom) return;
    (*geom)->SetGeomFlagsOnOff(eGeom::kStaticModelMark, 0);
    (*geom)->SetScale(scale, eGeom::kScaleAxes);
    (*geom)->CopyUpdateToDrawState();
}

void CullSkyGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                 const eViewport& viewport, const mFrustum& frustum) {
    // The hook carries neither a clip mask nor a visibility value, so both are fixed here: the
    // mask is the one that still asks for frustum tests.
    geom->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

// The delete stands where eGeom is a complete type. Through a mere forward declaration the
// destructor would not be run properly. A null pointer is allowed and does nothing.
void DeleteGeom(eGeom* geom) { delete geom; }

void CullGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
              const eViewport& viewport, const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) {
    geom->Cull(dc, camera, cullId, viewport, frustum, clipMask, visibility);
}

void SubCullGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId, int user2,
                 const eViewport& viewport, const mFrustum& frustum, unsigned int user) {
    geom->SubCull(dc, camera, cullId, user2, viewport, frustum, user);
}

void PreDrawGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info) {
    geom->PreDraw(dc, camera, info);
}

void DrawGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) {
    geom->Draw(dc, camera, info, state);
}

const eGeomTemplate* GeomTemplate(const eGeom* geom) { return geom->GetTemplate(); }

// Hands out the address inside the geom's own draw state, so the renderer reads and writes the
// slot in place. The pointer is good only as long as the geom lives.
int* FlatCullSlot(eGeom* geom) { return &geom->GetDrawState().flatCullSlot; }

void ReadCullEntry(const eGeom* geom, bool whole, eCull::eEntry* e) {
    const eGeom::eGeomDrawState& d = geom->GetDrawState();
    e->localToWorld = d.localToWorld;
    // The local box and the far LOD distance are written only for a whole read. A partial read
    // leaves the entry's earlier values, so an entry needs one whole read before partial ones can
    // keep it up to date.
    if (whole) geom->GetLocalAABB(&e->localBox);
    e->sphere = d.worldVisSphere;
    if (whole) e->farLOD = geom->GetFarLOD();
    e->boxOcclusionTest = geom->UseAABBOcclusionTest() ? 1 : 0;
    // Flags, transform and sphere come from the draw state, so changes that have not yet been
    // copied there do not show in the entry.
    e->geomFlags = d.geomFlags;
    e->cullFlags = d.cullFlags;
}

void CullNonPlaced(const eWorld* world, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                   const eViewport& viewport, const mFrustum& frustum) {
    world->CullNonPlaced(dc, camera, cullId, viewport, frustum);
}

void CullWorld(const eWorld* world, eDrawContext& dc, const eCamera& camera, const eViewport& viewport,
               const mFrustum& frustum, const mVec3& eye, bool noPortals, float minRadius) {
    world->Cull(dc, camera, viewport, frustum, eye, noPortals, minRadius);
}

bool RenderOccluders(const eWorld* world, const eCamera& camera, eOcclusionBuffer* buffer) {
    // The world supplies only its occluder tree. A false result means the buffer could not be used
    // and the view goes without occlusion.
    return eOcclusion::RenderOcclusion(camera, buffer, world->GetOccluderTree());
}

bool OccluderTriangles(const eWorld* world, eDrawContext& dc, const eCamera& camera, const mFrustum& frustum,
                       bool sort, mVec3* vertices, unsigned short* indices, int* vertexCount, int* indexCount,
                       int maxVertices, int maxIndices) {
    // True means that every gathered occluder fitted into the caller's arrays, whose limits are
    // passed on unchanged.
    return eOcclusion::GetOcclusionTriangles(dc, camera, frustum, sort, world->GetOccluderTree(), vertices, indices,
                                             vertexCount, indexCount, maxVertices, maxIndices);
}

const cType* SceneRefType(eRenderHooks::eSceneRef kind) {
    // Any kind other than kMeshRef is answered with the geom template type, so a new kind of
    // reference needs its own case here.
    return kind == eRenderHooks::kMeshRef ? eMesh::Type() : eGeomTemplate::Type();
}

void ReadGeomTemplateList(cReadBlock& block, cArray<cHandleT<eGeomTemplate>>* list) { block.Read(*list); }

// Exists only for its constructor's side effect. A hook added to the renderer needs its line here,
// or its pointer keeps whatever value it started with.
struct eSceneRenderHookInstall {
    eSceneRenderHookInstall() {
        eRenderHooks::s_roomFromPos = &RoomFromPos;
        eRenderHooks::s_iblSamples = &IBLSamples;
        eRenderHooks::s_readGeomTemplate = &ReadGeomTemplate;
        eRenderHooks::s_resetSkyGeom = &ResetSkyGeom;
        eRenderHooks::s_cullSkyGeom = &CullSkyGeom;
        eRenderHooks::s_deleteGeom = &DeleteGeom;
        eRenderHooks::s_cullGeom = &CullGeom;
        eRenderHooks::s_subCullGeom = &SubCullGeom;
        eRenderHooks::s_preDrawGeom = &PreDrawGeom;
        eRenderHooks::s_drawGeom = &DrawGeom;
        eRenderHooks::s_geomTemplate = &GeomTemplate;
        eRenderHooks::s_cullWorld = &CullWorld;
        // The world's function is stored directly, with no local adapter in between.
        eRenderHooks::s_nextCullId = &eWorld::GetNextCullId;
        eRenderHooks::s_renderOccluders = &RenderOccluders;
        eRenderHooks::s_occluderTriangles = &OccluderTriangles;
        eRenderHooks::s_flatCullSlot = &FlatCullSlot;
        eRenderHooks::s_readCullEntry = &ReadCullEntry;
        eRenderHooks::s_cullNonPlaced = &CullNonPlaced;
        eRenderHooks::s_sceneRefType = &SceneRefType;
        eRenderHooks::s_readGeomTemplateList = &ReadGeomTemplateList;
    }
};
// Nothing else here names this object. In a static library the linker may leave out an object file
// that nobody refers to, and then none of these hooks would be installed.
const eSceneRenderHookInstall s_sceneRenderHookInstall;

}  // namespace
