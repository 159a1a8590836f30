// The scene's hooks into the layers above it: constant-initialised, so a read during
// static initialisation sees them not installed.
#include "scene/eSceneHooks.h"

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
