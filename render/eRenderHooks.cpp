// The renderer's hooks into the scene: initialised by constants, so a read during static
// initialisation sees them not installed.
#include "render/eRenderHooks.h"

// Gives storage to the function pointers by which the renderer calls into rooms, geoms, worlds and
// the frame overlay without depending on their code. All of them start null, and nothing here
// fills or calls them. Five (s_cullGeom, s_preDrawGeom, s_drawGeom, s_geomTemplate and
// s_nextCullId) have inline wrappers in the struct that test the pointer and otherwise do nothing
// or answer null or 0. The others have no wrapper there, so the code that uses one must test it
// before the call, since calling a null function pointer is undefined.
eRoom* (*eRenderHooks::s_roomFromPos)(const eWorld*, const eRoom*, const mVec3&) = nullptr;
int (*eRenderHooks::s_iblSamples)(const eWorld*, const mVec3&, eIBLProbeSample*) = nullptr;
void (*eRenderHooks::s_readGeomTemplate)(cReadBlock&, cMemPool*, cHandleT<eGeomTemplate>*) = nullptr;
void (*eRenderHooks::s_resetSkyGeom)(cMemPool*, cBase*, const cHandleT<eGeomTemplate>&, float,
                                                eGeom**) = nullptr;
void (*eRenderHooks::s_cullSkyGeom)(const eGeom*, eDrawContext&, const eCamera&, unsigned int,
                                              const eViewport&, const mFrustum&) = nullptr;
void (*eRenderHooks::s_deleteGeom)(eGeom*) = nullptr;
void (*eRenderHooks::s_frameOverlayUpdate)() = nullptr;
void (*eRenderHooks::s_frameOverlayDraw)(eDrawContext&) = nullptr;
const cType* (*eRenderHooks::s_sceneRefType)(eSceneRef) = nullptr;
void (*eRenderHooks::s_readGeomTemplateList)(cReadBlock&, cArray<cHandleT<eGeomTemplate>>*) = nullptr;
void (*eRenderHooks::s_resetSunLight)(cMemPool*, cBase*, const cHandleT<eGeomTemplate>&, bool, eSunLight**) = nullptr;
void (*eRenderHooks::s_createDecalsAndOcclusion)(cMemPool*, cBase*, eDecalSystem**, eOcclusionGeom**) = nullptr;
void (*eRenderHooks::s_deleteSunLight)(eSunLight*) = nullptr;
void (*eRenderHooks::s_deleteDecalSystem)(eDecalSystem*) = nullptr;
void (*eRenderHooks::s_deleteOcclusionGeom)(eOcclusionGeom*) = nullptr;
void (*eRenderHooks::s_cullGeom)(const eGeom*, eDrawContext&, const eCamera&, unsigned int, const eViewport&,
                                 const mFrustum&, unsigned int, unsigned int) = nullptr;
void (*eRenderHooks::s_subCullGeom)(const eGeom*, eDrawContext&, const eCamera&, unsigned int, int, const eViewport&,
                                    const mFrustum&, unsigned int) = nullptr;
void (*eRenderHooks::s_preDrawGeom)(const eGeom*, eDrawContext&, const eCamera&, const eDrawContext::eInfo&) = nullptr;
void (*eRenderHooks::s_drawGeom)(const eGeom*, eDrawContext&, const eCamera&, const eDrawContext::eInfo&,
                                 const eDrawContext::eState&) = nullptr;
// GeomTemplate tests the geom as well as this pointer, so an installed function is not handed a
// null geom by that path.
const eGeomTemplate* (*eRenderHooks::s_geomTemplate)(const eGeom*) = nullptr;
void (*eRenderHooks::s_cullWorld)(const eWorld*, eDrawContext&, const eCamera&, const eViewport&, const mFrustum&,
                                  const mVec3&, bool, float) = nullptr;
// Until this is installed NextCullId answers 0 on each call, so ids taken then do not tell one
// cull from another.
unsigned int (*eRenderHooks::s_nextCullId)() = nullptr;
bool (*eRenderHooks::s_renderOccluders)(const eWorld*, const eCamera&, eOcclusionBuffer*) = nullptr;
bool (*eRenderHooks::s_occluderTriangles)(const eWorld*, eDrawContext&, const eCamera&, const mFrustum&, bool, mVec3*,
                                          unsigned short*, int*, int*, int, int) = nullptr;
void (*eRenderHooks::s_addSunCascades)(eDrawContext&, const eCamera&, const eSunLight&, eCull*, float) = nullptr;
// Two cases of none have to be kept apart: this pointer being null, and the slot word of an
// installed function holding -1.
int* (*eRenderHooks::s_flatCullSlot)(eGeom*) = nullptr;
void (*eRenderHooks::s_readCullEntry)(const eGeom*, bool, eCull::eEntry*) = nullptr;
void (*eRenderHooks::s_cullNonPlaced)(const eWorld*, eDrawContext&, const eCamera&, unsigned int, const eViewport&,
                                      const mFrustum&) = nullptr;
