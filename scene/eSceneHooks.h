// What the scene asks of the layers above it (collision, audio, physics, effects,
// navigation), installed by them at start-up. While an entry is not installed the
// scene answers as it does without a physics world: nothing is filed or woken,
// references of classes it does not know are not kept, and what they draw is not
// culled.
#pragma once

class cBase;
class cObject;
class cReadBlock;
class eCamera;
class eCollisionInfo;
class eCollisionMask;
class eContactCollector;
class eDecalSystem;
class eDrawContext;
class eGeom;
class eSoundDSP;
class eSoundEffect;
class eSurfaceProperty;
class eSunLight;
class eSurfacePropertyTable;
struct eViewport;
struct mBox;
struct mCollideHit;
struct mCollideInfo;
struct mFrustum;
struct mRay;
struct mSphere;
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
    // broadphase's tree of static collision geoms); a static model leaves it too when
    // it is deleted.
    static void (*s_roomModelEntered)(eGeom* model);
    static void (*s_roomModelLeft)(eGeom* model);
    // A static model turned active or not (filed in that tree or taken out), moved
    // (its entry updated), removed from its world (physics forgets its cached
    // contacts) and deleted (the decal system forgets it).
    static void (*s_staticGeomActive)(eGeom* geom, bool active);
    static void (*s_staticGeomMoved)(eGeom* geom);
    static void (*s_geomLeftWorld)(eGeom* geom);
    static void (*s_geomDeleted)(const eGeom* geom);
    // A static model's collision (the collision layer): a ray, sphere or sphere
    // sweeps against its mesh's collision shape (false when it is no shape), a
    // surface or mask of its template's sets (none when the set is of another kind),
    // and the bounding sphere and node count of a mesh shape (false for another
    // shape) and the collision bits of its node `node`, cached per node in `masks`
    // from the geom's masks of the leaves' surfaces.
    static bool (*s_shapeCastRay)(const cBase* shape, const eCollisionInfo& info, const mRay& ray, mCollideHit* hit);
    static bool (*s_shapeCastSphere)(const cBase* shape, const eCollisionInfo& info, const mRay& ray, float radius,
                                     mCollideHit* hit);
    static bool (*s_shapeSweptContacts)(const cBase* shape, const eCollisionInfo& info, int count,
                                        const mSphere* spheres, const mCollideInfo* sweeps,
                                        eContactCollector* collector);
    static eSurfaceHandle (*s_surfaceOfSet)(const cObject* set, int surface);
    static cHandleT<eCollisionMask> (*s_maskOfSet)(const cObject* set, int surface);
    static bool (*s_meshShapeBounds)(const cBase* shape, mSphere* bound, int* nodes);
    static unsigned int (*s_meshShapeNodeMasks)(const cBase* shape, int node, const eGeom* geom,
                                                cArray<unsigned int>* masks);
    // A moved dynamic fluid's box: physics wakes the bodies sleeping in it.
    static void (*s_fluidWakeBox)(const mBox& box);
    // What a world's view culls beside its places: the navigation mesh's debug view
    // (navigation), and the renderer configuration's sun light and decal system
    // (effects), each as a whole geom with no plane tested and visibility 1.
    static void (*s_cullNavMesh)(eDrawContext& dc, const eCamera& camera);
    static void (*s_cullSunLight)(const eSunLight* sun, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                                  const eViewport& viewport, const mFrustum& frustum);
    static void (*s_cullDecalSystem)(const eDecalSystem* decals, eDrawContext& dc, const eCamera& camera,
                                     unsigned int cullId, const eViewport& viewport, const mFrustum& frustum);
};
