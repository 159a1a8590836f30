// The occluders of a world as the occlusion code reaches them: the walk of the
// occluder tree that fills an occlusion buffer's commands, and the gathering of the
// occluders' triangles (nearest first) for drawing them with the occlusion material.
//
// Which occlusion mesh a geom's occluder draws, and with which transform, belongs to
// the geom's class (static models name their mesh's occluder, dynamic models one per
// occluder node); each such class registers its answer here by its exact type.
#pragma once
#include "scene/eGeomAABBObjects.h"

class cType;
class eCamera;
class eDrawContext;
class eOcclusionCmdBuffer;
struct eOcclusionMesh;
struct mFrustum;

// A node of an occluder walk and the frustum planes its box already passed.
struct eOcclusionCullStackElem {
    static constexpr int kStackSize = 256;

    eOcclusionAABBTree::eNodeIterator node;
    unsigned int clipMask = 0;
};

class eOcclusion {
public:
    // One gathered occluder.
    struct eOccluderInfo {
        const mOCS* transform;
        const eOcclusionMesh* mesh;
        float distance;
    };
    // Increasing distance.
    struct eCompareInfos {
        bool operator()(const eOccluderInfo& a, const eOccluderInfo& b) const { return a.distance < b.distance; }
    };

    // What an occluder draws. `lod` is given when triangles are gathered: a class
    // with levels of detail skips occluders the view is too far from.
    struct eOccluderLOD {
        const eCamera* camera;
        float lodScale;
    };
    struct eOccluder {
        const eOcclusionMesh* mesh = nullptr;
        const mOCS* transform = nullptr;
    };
    // False when the occluder draws nothing.
    using eOccluderFn = bool (*)(const eOcclusionAABBObject& object, const eOccluderLOD* lod, eOccluder* out);

    static constexpr int kMaxOccluderTypes = 8;
    static constexpr int kMaxInfos = 4096;
    // Sort ranges of at most this many infos are finished by selection.
    static constexpr int kSelectionRange = 8;

    // The occluders of geoms of exactly this type; a type registered twice keeps its
    // latest function, and a full table refuses further types.
    static bool RegisterOccluderType(const cType* type, eOccluderFn fn);
    static void UnregisterOccluderType(const cType* type);
    // The occluder of an object of the tree; false without a mesh or a registered
    // class, or when the class draws nothing for it.
    static bool GetOccluder(const eOcclusionAABBObject& object, const eOccluderLOD* lod, eOccluder* out);

    // The occluders of the tree inside the camera's frustum, cut at the
    // configuration's occluder range, into the commands.
    static void CullOcclusion(eOcclusionCmdBuffer& commands, const eCamera& camera, const eOcclusionAABBTree& tree);
    // Fills the buffer for the camera's view with the occluders of the tree that lie
    // within the configuration's occluder range. False when the buffer cannot be
    // used (no texels, no memory), which leaves the view without occlusion.
    static bool RenderOcclusion(const eCamera& camera, eOcclusionBuffer* buffer, const eOcclusionAABBTree& tree);
    // One occluder of the tree, with the planes its box still crosses.
    static void CullOcclusionGeom(eOcclusionCmdBuffer& commands, const eOcclusionAABBObject& object,
                                  unsigned int clipMask);

    // The triangles of the tree's occluders inside the frustum, nearest first when
    // sorted. True when every gathered occluder fitted; an occluder that does not
    // fit whole adds nothing.
    static bool GetOcclusionTriangles(eDrawContext& dc, const eCamera& camera, const mFrustum& frustum, bool sort,
                                      const eOcclusionAABBTree& tree, mVec3* vertices, unsigned short* indices,
                                      int* vertexCount, int* indexCount, int maxVertices, int maxIndices);
    // Appends one mesh's vertices (transformed) and indices (offset by the vertices
    // already there); true when it did not fit, and then nothing was added.
    static bool GetOcclusionTriangles(mVec3* vertices, unsigned short* indices, int* vertexCount, int* indexCount,
                                      int maxVertices, int maxIndices, const eOcclusionMesh* mesh,
                                      const mOCS& transform);
    // The quicksort of the infos: median of three, its own stack of pending ranges,
    // selection for short ranges. Not stable.
    static void SortInfos(eOccluderInfo* infos, int count);
};
