// What the renderer asks of the floors above it (the rooms of a world, its light
// probes, the geoms that show skies, the renderer configuration's geoms; the program
// shell's overlay), installed by them at start-up. While an entry is not installed
// the renderer answers as it does without a world: no room, no probe samples, no sky
// geom, no sun light, decal system or occlusion geom, nothing over the frame.
#pragma once

class cBase;
class cMemPool;
class cReadBlock;
class cType;
class eCamera;
class eDecalSystem;
class eDrawContext;
class eGeom;
class eGeomTemplate;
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

    // What the shell shows over every frame (the Home Button's icon): moved on once per
    // frame as the frame begins, drawn as it ends, before the scene is closed.
    static void (*s_frameOverlayUpdate)();
    static void (*s_frameOverlayDraw)(eDrawContext& dc);
};
