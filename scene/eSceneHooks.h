// What the scene asks of the layers above it (collision, audio, physics), installed
// by them at start-up. While an entry is not installed the scene answers as it does
// without a physics world: nothing is filed or woken, and references of classes it
// does not know are not kept.
#pragma once

class cReadBlock;
class eCollisionMask;
class eGeom;
class eSoundDSP;
class eSoundEffect;
class eSurfaceProperty;
class eSurfacePropertyTable;
struct mBox;
template <typename T>
class cArray;
template <typename T>
class cHandleT;
template <typename T>
class cSubHandleT;
template <typename O, typename H>
class cHandlePairT;

struct eSceneHooks {
    using eSurfaceHandle = cHandlePairT<eSurfacePropertyTable, cSubHandleT<eSurfaceProperty>>;

    // A room's collision masks and, from version 10, its surface properties (the
    // collision layer). Without it a room cannot step over them: its read fails as
    // a damaged block.
    static void (*s_readRoomSurfaces)(cReadBlock& block, unsigned int version, cArray<cHandleT<eCollisionMask>>* masks,
                                      cArray<eSurfaceHandle>* surfaces);
    // Room data's DSP references from version 2 and its ambience in version 3 (the
    // audio layer). Without it the data keeps none.
    static void (*s_readRoomReferences)(cReadBlock& block, unsigned int version, cArray<cHandleT<eSoundDSP>>* dsps,
                                        cHandleT<eSoundEffect>* ambience);
    // A room's model geom entering and leaving a world (physics files it in its
    // broadphase's tree of static collision geoms).
    static void (*s_roomModelEntered)(eGeom* model);
    static void (*s_roomModelLeft)(eGeom* model);
    // A moved dynamic fluid's box: physics wakes the bodies sleeping in it.
    static void (*s_fluidWakeBox)(const mBox& box);
};
