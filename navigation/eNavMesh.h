// The navigation mesh: one edge-linked triangle mesh over which characters find
// paths. Its triangles are indexed by a dynamic bounding-box tree, and it draws a
// debug view when the world is culled.
#pragma once
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "math/mVec.h"
#include "scene/eDynamicAABBTree.h"

class eCamera;
class eDrawContext;
struct mBox;

class eNavMesh {
public:
    // Every vertex, edge, triangle and tree node of the mesh comes from "NavMesh".
    static cDynamicMemPool s_pool;
    class eAllocator : public cMemPoolAllocator<s_pool> {};

    struct eEdge;
    struct eTri;

    struct eVert {
        mVec3 position;
        eEdge* firstEdge = nullptr;
    };

    struct eEdge {
        eTri* firstTri = nullptr;
        eVert* verts[2] = {};  // start, end
        eEdge* prevEdge[2] = {};
        eEdge* nextEdge[2] = {};
        unsigned int flags = 0;
    };

    struct eTri {
        eEdge* edges[3] = {};  // counter-clockwise seen from above
        eTri* prevTri[3] = {};
        eTri* nextTri[3] = {};
        // Bits 0 to 2: edge i is walked from its end to its start.
        unsigned char flags = 0;
        unsigned char id = 0;

        int GetEdgeWinding(int i) const { return (flags >> i) & 1; }
        // Vertex i is where the triangle starts walking edge i.
        void GetVerts(eVert* verts[3]) const;
        // The box of the three vertices grown by the navigation margin.
        void GetBox(mBox* box) const;
    };

    // A triangle of the mesh's spatial index.
    struct eAABBObject {
        eTri* tri = nullptr;

        void GetAABB(mBox* box) const { tri->GetBox(box); }
        static int Compare(const eAABBObject& a, const eAABBObject& b) {
            return cRedBlackTreeCompare<eTri*>::Compare(a.tri, b.tri);
        }
    };
    using eAABBTree = eDynamicAABBTree<eAABBObject, eDynamicAABBTreeDefaultNode<eAABBObject, 8>, eAllocator>;

    // Used when the engine configuration gives none, and instead of a margin of 0.
    static constexpr float kDefaultMargin = 0.1f;
    static constexpr float kZeroMargin = 0.05f;
    // The configured navigation margin.
    static float GetMargin();

    // The debug view: only with the draw context's navigation-mesh render flag and a
    // camera without flags 0x58.
    static void Cull(eDrawContext& dc, const eCamera& camera);

    // The engine module: "NavMesh" gets its memory.
    static bool Initialize();
    static void Uninitialize();
};
