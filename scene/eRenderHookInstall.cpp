// The scene's answers to the renderer's hooks (room lookup, light-probe samples, the
// geoms of skies, the references to geom templates and meshes), installed before the
// program's entry point.
#include "core/cBlockReaders.h"
#include "math/mFrustum.h"
#include "render/eRenderHooks.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "scene/eWorld.h"

namespace {

eRoom* RoomFromPos(const eWorld* world, const eRoom* hint, const mVec3& point) {
    return world->GetRoomFromPos(hint, point, false);
}

int IBLSamples(const eWorld* world, const mVec3& point, eIBLProbeSample* samples) {
    return world->GetIBLSamples(point, samples);
}

void ReadGeomTemplate(cReadBlock& block, cMemPool* pool, cHandleT<eGeomTemplate>* handle) { handle->Read(block, pool); }

void ResetSkyGeom(cMemPool* pool, cBase* owner, const cHandleT<eGeomTemplate>& tmpl, float scale, eGeom** geom) {
    eGeomTemplate::CreateAndResetInstance(pool, owner, tmpl.Get(), geom);
    if (!*geom) return;
    (*geom)->SetGeomFlagsOnOff(eGeom::kStaticModelMark, 0);
    (*geom)->SetScale(scale, eGeom::kScaleAxes);
    (*geom)->CopyUpdateToDrawState();
}

void CullSkyGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                 const eViewport& viewport, const mFrustum& frustum) {
    geom->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

void DeleteGeom(eGeom* geom) { delete geom; }

const cType* SceneRefType(eRenderHooks::eSceneRef kind) {
    return kind == eRenderHooks::kMeshRef ? eMesh::Type() : eGeomTemplate::Type();
}

void ReadGeomTemplateList(cReadBlock& block, cArray<cHandleT<eGeomTemplate>>* list) { block.Read(*list); }

struct eSceneRenderHookInstall {
    eSceneRenderHookInstall() {
        eRenderHooks::s_roomFromPos = &RoomFromPos;
        eRenderHooks::s_iblSamples = &IBLSamples;
        eRenderHooks::s_readGeomTemplate = &ReadGeomTemplate;
        eRenderHooks::s_resetSkyGeom = &ResetSkyGeom;
        eRenderHooks::s_cullSkyGeom = &CullSkyGeom;
        eRenderHooks::s_deleteGeom = &DeleteGeom;
        eRenderHooks::s_sceneRefType = &SceneRefType;
        eRenderHooks::s_readGeomTemplateList = &ReadGeomTemplateList;
    }
};
const eSceneRenderHookInstall s_sceneRenderHookInstall;

}  // namespace
