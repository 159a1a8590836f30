// What the renderer asks of the floors above it (the rooms of a world, its light
// probes, the geoms that show skies; the program shell's overlay), installed by them
// at start-up. While an entry is not installed the renderer answers as it does
// without a world: no room, no probe samples, no sky geom, nothing over the frame.
#pragma once

class cBase;
class cMemPool;
class cReadBlock;
class eCamera;
class eDrawContext;
class eGeom;
class eGeomTemplate;
class eRoom;
class eWorld;
struct eIBLProbeSample;
struct eViewport;
struct mFrustum;
struct mVec3;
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

    // What the shell shows over every frame (the Home Button's icon): moved on once per
    // frame as the frame begins, drawn as it ends, before the scene is closed.
    static void (*s_frameOverlayUpdate)();
    static void (*s_frameOverlayDraw)(eDrawContext& dc);
};
