// The scene's hooks into the layers above it: constant-initialised, so a read during
// static initialisation sees them not installed.
#include "scene/eSceneHooks.h"

// Holds the storage for the function pointers through which scene code reaches collision, audio,
// physics, effects and navigation code, so the scene can be built without their headers. Each
// starts null and is plain shared state: a layer assigns its function directly, and a caller has
// to test the pointer before calling through it, as a call through null is undefined. Constant
// initialisation comes before dynamic initialisation, so an entry installed by another file's
// static initialiser is not set back to null later.
void (*eSceneHooks::s_readRoomSurfaces)(cReadBlock&, unsigned int, cArray<cHandleT<eCollisionMask>>*,
                                                  cArray<eSurfaceHandle>*) = nullptr;
void (*eSceneHooks::s_readRoomReferences)(cReadBlock&, unsigned int, cArray<cHandleT<eSoundDSP>>*,
                                                    cHandleT<eSoundEffect>*) = nullptr;
void (*eSceneHooks::s_roomModelEntered)(eGeom*) = nullptr;
void (*eSceneHooks::s_roomModelLeft)(eGeom*) = nullptr;
void (*eSceneHooks::s_fluidWakeBox)(const mBox&) = nullptr;
void (*eSceneHooks::s_cullNavMesh)(eDrawContext&, const eCamera&) = nullptr;
void (*eSceneHooks::s_cullSunLight)(const eSunLight*, eDrawContext&, const eCamera&, unsigned int, const eViewport&,
                                    const mFrustum&) = nullptr;
void (*eSceneHooks::s_cullDecalSystem)(const eDecalSystem*, eDrawContext&, const eCamera&, unsigned int,
                                       const eViewport&, const mFrustum&) = nullptr;
void (*eSceneHooks::s_staticGeomActive)(eGeom*, bool) = nullptr;
void (*eSceneHooks::s_staticGeomMoved)(eGeom*) = nullptr;
void (*eSceneHooks::s_geomLeftWorld)(eGeom*) = nullptr;
void (*eSceneHooks::s_geomDeleted)(const eGeom*) = nullptr;
bool (*eSceneHooks::s_shapeCastRay)(const cBase*, const eCollisionInfo&, const mRay&, mCollideHit*) = nullptr;
bool (*eSceneHooks::s_shapeCastSphere)(const cBase*, const eCollisionInfo&, const mRay&, float, mCollideHit*) = nullptr;
bool (*eSceneHooks::s_shapeSweptContacts)(const cBase*, const eCollisionInfo&, int, const mSphere*, const mCollideInfo*,
                                          eContactCollector*) = nullptr;
// The return type comes before the eSceneHooks:: scope is entered, so the nested alias needs its
// full name here, unlike in the class.
eSceneHooks::eSurfaceHandle (*eSceneHooks::s_surfaceOfSet)(const cObject*, int) = nullptr;
cHandleT<eCollisionMask> (*eSceneHooks::s_maskOfSet)(const cObject*, int) = nullptr;
bool (*eSceneHooks::s_meshShapeBounds)(const cBase*, mSphere*, int*) = nullptr;
unsigned int (*eSceneHooks::s_meshShapeNodeMasks)(const cBase*, int, const eGeom*, cArray<unsigned int>*) = nullptr;
