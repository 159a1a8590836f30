// What the renderer asks of the floors above it (the rooms of a world, its light
// probes, the geoms that show skies, the renderer configuration's geoms, the geoms
// and worlds the draw context walks; the program shell's overlay), installed by them
// at start-up. While an entry is not installed the renderer answers as it does
// without a world: no room, no probe samples, no sky geom, no sun light, decal system
// or occlusion geom, nothing culled or drawn, nothing over the frame.
#pragma once

#include "render/eCull.h"
#include "render/eDrawContext.h"

class cBase;
class cMemPool;
class cReadBlock;
class cType;
class eCamera;
class eDecalSystem;
class eGeom;
class eGeomTemplate;
class eOcclusionBuffer;
class eOcclusionGeom;
class eRoom;
class eSunLight;
class eWorld;
struct eIBLProbeSample;
struct eViewport;
struct mFrustum;
struct mVec3;
template <typename T>
class cArray;
template <typename T>
class cHandleT;

struct eRenderHooks {
    // The room of the world that holds the point, looked up from the hint.
    static eRoom* (*s_roomFromPos)(const eWorld* world, const eRoom* hint, const mVec3& point);
    // The world's light-probe samples at the point; answers their count.
    static int (*s_iblSamples)(const eWorld* world, const mVec3& point, eIBLProbeSample* samples);
    // Reads a handle to a geom template, as a sky names its geom's.
    static void (*s_readGeomTemplate)(cReadBlock& block, cMemPool* pool, cHandleT<eGeomTemplate>* handle);
    // A sky's geom made, replaced or reset from the template (none without one),
    // marked as a sky's model, scaled on all three axes, its draw state current.
    static void (*s_resetSkyGeom)(cMemPool* pool, cBase* owner, const cHandleT<eGeomTemplate>& tmpl, float scale,
                                  eGeom** geom);
    // The geom's cull with no plane tested and visibility 1.
    static void (*s_cullSkyGeom)(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                                 const eViewport& viewport, const mFrustum& frustum);
    static void (*s_deleteGeom)(eGeom* geom);

    // The scene's references in the renderer configuration: the type record of a
    // kind (without it a record names none), and a list of geom templates read.
    enum eSceneRef { kGeomTemplateRef, kMeshRef };
    static const cType* (*s_sceneRefType)(eSceneRef kind);
    static void (*s_readGeomTemplateList)(cReadBlock& block, cArray<cHandleT<eGeomTemplate>>* list);
    // The configuration's geoms, the effects': a sun light kept while it is of the
    // template, else deleted and made again from it (none without one, or when its
    // instance is no sun light), set to blend as a sun and, as the last, its cascades;
    // the decal system and the occlusion geom each made when missing, the decal
    // system reset; and each deleted.
    static void (*s_resetSunLight)(cMemPool* pool, cBase* owner, const cHandleT<eGeomTemplate>& tmpl, bool last,
                                   eSunLight** light);
    static void (*s_createDecalsAndOcclusion)(cMemPool* pool, cBase* owner, eDecalSystem** decals,
                                              eOcclusionGeom** occlusion);
    static void (*s_deleteSunLight)(eSunLight* light);
    static void (*s_deleteDecalSystem)(eDecalSystem* decals);
    static void (*s_deleteOcclusionGeom)(eOcclusionGeom* occlusion);

    // The draw context's walks over the scene's geoms: a geom's cull, sub-cull,
    // pre-draw and draw (its virtuals), and its template (the sort key after the
    // material); a world's cull of a view, the next cull id, its occluders drawn into
    // an occlusion buffer (false: no occlusion for the view) and read back as
    // triangles. Without a scene there is no geom or world to walk.
    static void (*s_cullGeom)(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                              const eViewport& viewport, const mFrustum& frustum, unsigned int clipMask,
                              unsigned int visibility);
    static void (*s_subCullGeom)(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                                 int user2, const eViewport& viewport, const mFrustum& frustum, unsigned int user);
    static void (*s_preDrawGeom)(const eGeom* geom, eDrawContext& dc, const eCamera& camera,
                                 const eDrawContext::eInfo& info);
    static void (*s_drawGeom)(const eGeom* geom, eDrawContext& dc, const eCamera& camera,
                              const eDrawContext::eInfo& info, const eDrawContext::eState& state);
    static const eGeomTemplate* (*s_geomTemplate)(const eGeom* geom);
    static void (*s_cullWorld)(const eWorld* world, eDrawContext& dc, const eCamera& camera, const eViewport& viewport,
                               const mFrustum& frustum, const mVec3& eye, bool noPortals, float minRadius);
    static unsigned int (*s_nextCullId)();
    static bool (*s_renderOccluders)(const eWorld* world, const eCamera& camera, eOcclusionBuffer* buffer);
    static bool (*s_occluderTriangles)(const eWorld* world, eDrawContext& dc, const eCamera& camera,
                                       const mFrustum& frustum, bool sort, mVec3* vertices, unsigned short* indices,
                                       int* vertexCount, int* indexCount, int maxVertices, int maxIndices);
    // A geom's flat-cull entry: the slot word of its draw state (-1: none), and the
    // entry's fields read from its draw state (frame, sphere, flags, the box test;
    // with `whole` its local box and far distance too). A world's cull of what
    // belongs to no place after the flat cull's geoms.
    static int* (*s_flatCullSlot)(eGeom* geom);
    static void (*s_readCullEntry)(const eGeom* geom, bool whole, eCull::eEntry* entry);
    static void (*s_cullNonPlaced)(const eWorld* world, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                                   const eViewport& viewport, const mFrustum& frustum);
    // The shadow cascades of the camera's sun added to a flat cull (the lights').
    static void (*s_addSunCascades)(eDrawContext& dc, const eCamera& camera, const eSunLight& sun, eCull* cull,
                                    float lodScale);

    static void CullGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                         const eViewport& viewport, const mFrustum& frustum, unsigned int clipMask,
                         unsigned int visibility) {
        if (s_cullGeom) s_cullGeom(geom, dc, camera, cullId, viewport, frustum, clipMask, visibility);
    }
    static void PreDrawGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera,
                            const eDrawContext::eInfo& info) {
        if (s_preDrawGeom) s_preDrawGeom(geom, dc, camera, info);
    }
    static void DrawGeom(const eGeom* geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                         const eDrawContext::eState& state) {
        if (s_drawGeom) s_drawGeom(geom, dc, camera, info, state);
    }
    static const eGeomTemplate* GeomTemplate(const eGeom* geom) {
        return geom && s_geomTemplate ? s_geomTemplate(geom) : nullptr;
    }
    static unsigned int NextCullId() { return s_nextCullId ? s_nextCullId() : 0; }

    // What the shell shows over every frame (the Home Button's icon): moved on once per
    // frame as the frame begins, drawn as it ends, before the scene is closed.
    static void (*s_frameOverlayUpdate)();
    static void (*s_frameOverlayDraw)(eDrawContext& dc);
};
