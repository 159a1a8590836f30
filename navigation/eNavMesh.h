// The navigation mesh: one edge-linked triangle mesh over which characters find
// paths. Every region's triangles live in two shared containers, tagged with the
// region's owner id; each container indexes its triangles in a dynamic bounding-box
// tree. A loader thread may add triangles while the main thread searches: every
// change, search and drawing holds the recursive s_lock.
#pragma once
#include "core/cBase.h"
#include "core/cFixedSizeAllocator.h"
#include "core/cHandle.h"
#include "core/cList.h"
#include "core/cLock.h"
#include "core/cMap.h"
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "core/cSet.h"
#include "math/eColor.h"
#include "math/mVec.h"
#include "scene/eDynamicAABBTree.h"

class cFile;
class eCamera;
class eDrawContext;
class eNavMeshPath;
class eWorld;
struct mBox;
struct mFrustum;

class eNavMesh : public cBase {
    cDECLARE_TYPE(eNavMesh)

public:
    // Every vertex, edge, triangle, tree node, set and map node of the mesh comes from
    // "NavMesh". It stays thread-safe: a loader thread adds triangles while the main
    // thread allocates for searches and projections.
    static cDynamicMemPool s_pool;
    class eAllocator : public cMemPoolAllocator<s_pool> {};

    struct eEdge;
    struct eTri;
    class eContainer;
    using eHandleSet = cSet<cHandle, eAllocator>;

    struct alignas(16) eVert {
        mVec3 position;
        eEdge* firstEdge = nullptr;

        // Pushes at the head of the list unless present.
        void AddEdge(eEdge* edge);
        void RemoveEdge(eEdge* edge);
        bool Contains(const eEdge* edge) const;
        void GetBox(mBox* box) const;
    };

    struct eEdge {
        enum eFlags : unsigned int {
            kConstrained = 0x1,        // not traversable
            kConstrainedStatic = 0x2,  // a constraint of no dynamic object
            kMasked = 0x4,             // projection scratch
        };

        eTri* firstTri = nullptr;
        eVert* verts[2] = {};  // start, end
        eEdge* prevEdge[2] = {};  // links in the lists of verts[0] and verts[1]
        eEdge* nextEdge[2] = {};
        unsigned int flags = 0;
        eHandleSet owners;  // dynamic objects that constrain the edge
        // Creation order within the container: edge sets are ordered by it, so a
        // change walks its edges in the same order in every run.
        unsigned int serial = 0;

        int GetVertIndex(const eVert* vert) const { return verts[0] == vert ? 0 : verts[1] == vert ? 1 : -1; }
        // The next edge in the vertex's list; null at its end or when the vertex is not an end.
        eEdge* GetNext(const eVert* vert) const {
            const int i = GetVertIndex(vert);
            return i < 0 ? nullptr : nextEdge[i];
        }
        bool Contains(const eVert* vert) const { return GetVertIndex(vert) >= 0; }
        bool Contains(const eTri* tri) const;
        // Pushes at the head of the list unless present and sets the triangle's winding of this edge.
        void AddTri(eTri* tri, int winding);
        void RemoveTri(eTri* tri);
        // The first triangle of this edge that also holds `other`.
        eTri* GetSharedTri(const eEdge* other) const;
        eVert* GetSharedVert(const eEdge* other) const;
        int GetNumTris() const;
        bool IsNonManifold() const { return GetNumTris() >= 3; }
        bool IsExternal() const { return GetNumTris() <= 1; }
        // The triangle reached by crossing the edge out of `fromTri`, or null.
        eTri* GetTraverseTri(const eTri* fromTri) const;

        bool IsConstrained() const { return (flags & kConstrained) != 0; }
        void SetConstrained(bool on) { SetFlag(kConstrained, on); }
        bool IsConstrainedStatic() const { return (flags & kConstrainedStatic) != 0; }
        void SetConstrainedStatic(bool on) { SetFlag(kConstrainedStatic, on); }
        bool IsMasked() const { return (flags & kMasked) != 0; }
        void SetMasked(bool on) { SetFlag(kMasked, on); }
        // A dynamic test asks whether the handle constrains the edge; a static one
        // whether the edge is constrained static.
        bool IsConstrainedCompatible(bool dynamic, const cHandle& handle) const;
        // The same two vertices, in either order.
        bool operator==(const eEdge& o) const {
            return (verts[0] == o.verts[0] && verts[1] == o.verts[1]) ||
                   (verts[0] == o.verts[1] && verts[1] == o.verts[0]);
        }
        float GetLengthSquared() const { return verts[0]->position.DistanceSquared(verts[1]->position); }
        void GetBox(mBox* box) const;
        // Neither constrained nor external: a flip may take it away.
        bool ShouldDelaunay() const { return !IsConstrained() && !IsExternal(); }

    private:
        void SetFlag(unsigned int bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    };

    // Edge sets run in creation order, not in address order.
    struct eEdgeSerialCompare {
        static int Compare(const eEdge* a, const eEdge* b) {
            return a->serial < b->serial ? -1 : (b->serial < a->serial ? 1 : 0);
        }
    };

    struct eTri {
        enum eFlags : unsigned char {
            kWindingMask = 0x07,
            kVisited = 0x08,
            kVisitedWidth = 0x10,
            kMasked = 0x20,
            kFailure = 0x40,  // marked by a consistency failure
        };

        eEdge* edges[3] = {};  // counter-clockwise seen from above
        eTri* prevTri[3] = {};  // links in the list of edge i
        eTri* nextTri[3] = {};
        // Bits 0 to 2: edge i is walked from its end to its start.
        unsigned char flags = 0;
        unsigned char id = 0;

        int GetEdgeIndex(const eEdge* edge) const {
            return edges[0] == edge ? 0 : edges[1] == edge ? 1 : edges[2] == edge ? 2 : -1;
        }
        // The edge after `edge` in the triangle's order; null when it is not one of them.
        eEdge* GetNext(const eEdge* edge) const {
            const int i = GetEdgeIndex(edge);
            return i < 0 ? nullptr : edges[(i + 1) % 3];
        }
        bool Contains(const eEdge* edge) const { return GetEdgeIndex(edge) >= 0; }
        // Vertex i is where the triangle starts walking edge i.
        void GetVerts(eVert* verts[3]) const;
        eVert* GetOppositeVert(const eEdge* edge) const;
        eEdge* GetOppositeEdge(const eVert* vert) const;
        // The two edges that follow `edge` in the triangle's order.
        void GetOtherEdges(const eEdge* edge, eEdge** first, eEdge** second) const;
        void GetNormal(mVec3* normal) const;
        // Inside or on the boundary within `tolerance`, seen from above.
        bool Contains(const mVec3& point, float tolerance) const;
        bool IsValid() const;
        int GetEdgeWinding(int i) const { return (flags >> i) & 1; }
        void SetEdgeWinding(int i, int w) {
            flags = static_cast<unsigned char>(w ? (flags | (1 << i)) : (flags & ~(1 << i)));
        }
        // Keeps edge i's winding and makes edges i+1 and i+2 start where the previous one ends.
        void FixEdgeWinding(int i);
        // Exchanges two edges with their windings and list links.
        void SwapEdges(int i, int j);
        bool operator==(const eTri& o) const;
        // The box of the three vertices grown by the navigation margin.
        void GetBox(mBox* box) const;

        bool IsVisited() const { return (flags & kVisited) != 0; }
        void SetVisited(bool on) { SetFlag(kVisited, on); }
        bool IsVisitedWidth() const { return (flags & kVisitedWidth) != 0; }
        void SetVisitedWidth(bool on) { SetFlag(kVisitedWidth, on); }
        bool IsMasked() const { return (flags & kMasked) != 0; }
        void SetMasked(bool on) { SetFlag(kMasked, on); }

    private:
        void SetFlag(unsigned int bit, bool on) {
            flags = static_cast<unsigned char>(on ? (flags | bit) : (flags & ~bit));
        }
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

    using eVertSet = cSet<eVert*, eAllocator>;
    using eEdgeSet = cSet<eEdge*, eAllocator, eEdge*, eEdgeSerialCompare>;
    // A work list of edges to check; an edge may be listed more than once.
    using eEdgeList = cList<eEdge*, eAllocator>;
    using eTriSet = cSet<eTri*, eAllocator>;
    using eTriMap = cMap<unsigned char, eTriSet, eAllocator>;
    using eDynamicObjectMap = cMap<cHandle, eEdgeSet, eAllocator>;

    // A box query over a container's index: OnFound gets every triangle whose grown
    // box touches the query box; answering true stops the walk.
    class eFinder {
    public:
        virtual ~eFinder() = default;
        virtual bool OnFound(eTri* tri) = 0;
    };

    class eContainer {
    public:
        eContainer() = default;
        ~eContainer() { RemoveAll(); }
        eContainer(const eContainer&) = delete;
        eContainer& operator=(const eContainer&) = delete;

        // Finders look only at vertices, edges and triangles of triangles near the probe.
        eVert* AddVert(const mVec3& position, bool find);
        eEdge* AddEdge(eVert* v0, eVert* v1, bool find);
        eTri* AddTri(eEdge* e0, eEdge* e1, eEdge* e2, unsigned char id, bool find);
        // Quantises with a non-zero step and welds exactly; null for a degenerate
        // triangle, and null with s_bFailure set when memory ran out (what this
        // triangle added is taken back).
        eTri* AddTri(const mVec3& p0, const mVec3& p1, const mVec3& p2, unsigned char id, float step);

        void RemoveTri(eTri* tri);
        void RemoveTriEx(eTri* tri);
        void RemoveEdge(eEdge* edge);
        void RemoveVert(eVert* vert);
        void RemoveAllTris(unsigned char id);
        // Everything but the dynamic-object map.
        void RemoveAll();
        int GetNumTris() const;

        void AddDynamicObject(eEdge* edge, const cHandle& handle);
        void AddDynamicObject(eEdge* edge, const eHandleSet& handles);

        // Calls the finder for every triangle whose grown box touches `box` (or
        // passes the frustum); true when the finder stopped the walk.
        bool Find(const mBox& box, eFinder& finder);
        bool Find(const mFrustum& frustum, eFinder& finder);

        const eVertSet& GetVerts() const { return m_verts; }
        const eEdgeSet& GetEdges() const { return m_edges; }
        const eTriMap& GetTris() const { return m_tris; }
        eAABBTree& GetTree() { return m_tree; }
        const eDynamicObjectMap& GetDynamicObjects() const { return m_dynamicObjects; }

    private:
        unsigned int m_nextEdgeSerial = 0;
        eVertSet m_verts;
        eEdgeSet m_edges;
        eTriMap m_tris;
        eAABBTree m_tree;
        eDynamicObjectMap m_dynamicObjects;
    };

    // A debug marker left by a consistency failure.
    struct alignas(16) eTestPoint {
        mVec3 a;
        mVec3 b;
        mVec3 c;
        eColor color;
        bool isLine = false;
    };
    static constexpr int kMaxTestPoints = 16;

    static eContainer* s_dataWalkable;
    static eContainer* s_dataCollider;
    static cLock s_lock;
    static bool s_bFailure;
    static eTestPoint s_testPoints[kMaxTestPoints];
    static int s_nTestPoints;

    // Debug colours (red in the top byte): walkable green, collider red.
    static constexpr unsigned int kWalkableColor = 0x00FF00FFu;
    static constexpr unsigned int kColliderColor = 0xFF0000FFu;

    // Used when the engine configuration gives none, and instead of a margin of 0.
    static constexpr float kDefaultMargin = 0.1f;
    static constexpr float kZeroMargin = 0.05f;
    // The configured navigation margin.
    static float GetMargin();

    // Each coordinate to the nearest multiple of `step`, halves away from zero.
    static void Quantize(const mVec3& p, mVec3* out, float step);

    // A segment not yet in the mesh.
    struct eRawEdge {
        mVec3 a;
        mVec3 b;
    };

    static void AddTestPoint(const mVec3& point);
    static void AddTestPoint(const eEdge* edge);
    static void AddTestPoint(const eRawEdge& edge);
    static void AddTestTri(eTri* tri);

    explicit eNavMesh(cBase* owner) : cBase(owner) {}
    ~eNavMesh() override;

    void AssignCopy(const cBase* source) override;
    // The region's block: versions 1 and 2.
    bool Read(cFile& file, cMemPool* pool) override;

    // Bits 20 to 27 of the reference mask of the nearest owning factory.
    unsigned char GetId() const;
    void AddToWorld(eWorld*) {}
    void RemoveFromWorld() { RemoveAll(); }
    // Every triangle of this mesh's id, from both containers.
    void RemoveAll();

    // The highest triangle of the container under the point, facing up, at most
    // `depth` below it (searched from 0.1 above), and where the downward ray hits it.
    static eTri* FindTri(const mVec3& point, float depth, eContainer* container, mVec3* hit);

    // --- Predicates (angles in degrees) ----------------------------------------------

    // Barycentric weights all at least -tolerance; where they cannot be had, on the
    // inner side of all three edge lines.
    static bool IsPointInTri(const mVec3& p, const mVec3& a, const mVec3& b, const mVec3& c, float tolerance);
    // p and q on the same side of the line through a and b, within the tolerance.
    static bool IsSameSideLine(const mVec3& p, const mVec3& q, const mVec3& a, const mVec3& b, float tolerance);
    // Whether p projects onto the segment (within the tolerance past its ends) and
    // lies within the tolerance of it; *out is the foot and *distanceSquared its squared
    // distance to p, -1 when the projection fell outside.
    static bool IsPointOnEdge(const mVec3& p, const mVec3& a, const mVec3& b, mVec3* out, float* distanceSquared,
                              float tolerance);
    // The nearest point of the segment; *clamped when the projection fell past an
    // end. Returns the squared distance.
    static float ClampPointOnEdge(const mVec3& p, const mVec3& a, const mVec3& b, mVec3* out, bool* clamped);
    static float PointToLineDistanceSquared(const mVec3& p, const mVec3& a, const mVec3& b);
    // The angle at q between q->p and q->r; 0 when either has no length.
    static float GetAngleBetween(const mVec3& p, const mVec3& q, const mVec3& r);
    // The angle at the edges' shared vertex between their other ends.
    static float GetAngleBetween(const eEdge* e1, const eEdge* e2);
    // The angle at b or at a is at most 0.01 degrees.
    static bool IsDegenerateTri(const mVec3& a, const mVec3& b, const mVec3& c);

    // --- Tessellation ----------------------------------------------------------------

    // Where a point lies against a triangle. A vertex code carries the bits of its
    // two edges; 0 is unclassified.
    enum eClassify : unsigned int {
        kClassifyNone = 0,
        kClassifyInside = 0x1,
        kClassifyVertBits = 0x0E,
        kClassifyEdge0 = 0x10,
        kClassifyEdge1 = 0x20,
        kClassifyEdge2 = 0x40,
        kClassifyEdgeBits = 0x70,
        kClassifyVert0 = 0x02 | kClassifyEdge0 | kClassifyEdge2,  // 0x52
        kClassifyVert1 = 0x04 | kClassifyEdge0 | kClassifyEdge1,  // 0x34
        kClassifyVert2 = 0x08 | kClassifyEdge1 | kClassifyEdge2,  // 0x68
    };

    // Cuts the segment a->b, whose ends were classified against tri, into the mesh
    // as a chain of constrained edges: owned by the handle when dynamic, else
    // constrained static. Constrained edges go into `affected`. True when the mesh
    // changed.
    static bool Tessellate(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                           eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateVertVert(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                   eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateVertEdge(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                   eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateVertTri(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                  eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateEdgeEdge(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                   eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateEdgeTri(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                  eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    static bool TessellateTriTri(eTri* tri, const eRawEdge& segment, unsigned int codeA, unsigned int codeB,
                                 eContainer* container, bool dynamic, const cHandle& handle, eEdgeSet* affected);
    // Classifies the point against the triangle, snapping it to a near vertex or
    // edge; *snapped gets the point to use.
    static unsigned int TessellateClassify(eTri* tri, const mVec3& point, mVec3* snapped);
    // The vertex a vertex code names, else null.
    static eVert* TessellateVertClassify(eTri* tri, unsigned int code);
    // The edge index of an edge bit (lowest first), else -1.
    static int GetClipResultEdgeIndex(unsigned int code);
    // Constrains the edge joining v0 and v1 (true at once when they are one vertex).
    static bool TessellateMark(eVert* v0, eVert* v1, bool dynamic, const cHandle& handle, eContainer* container,
                               eEdgeSet* affected);
    // Splits the edge at the point; the new vertex, or null when it is too close
    // to an end. *newEdge gets the part from the new vertex to the old end. Without
    // a list the flips run at once.
    static eVert* TessellateOnEdge(eEdge* edge, const mVec3& point, eContainer* container, eEdgeList* list,
                                   eEdge** newEdge);
    // Splits the triangle at an interior point into three; triangles[3] (tri
    // first) and spokes[3] are filled when given.
    static eVert* TessellateOnTri(eTri* tri, const mVec3& point, eContainer* container, eEdgeList* list,
                                  eTri** triangles, eEdge** spokes);

    // --- Constrained Delaunay --------------------------------------------------------

    // The angles opposite the edge sum to at most 180 degrees (and a rounding
    // allowance); otherwise the four edges around it are queued at the front.
    static bool IsDelaunay(eEdge* edge, eEdgeList* list);
    // With flip false only asks whether the edge may be flipped.
    static bool FlipEdge(eEdge* edge, bool flip, eContainer* container, eEdgeList* list);
    // Flips until the list is empty (or a run makes too many flips).
    static void MakeDelaunay(eEdgeList* list, eContainer* container);
    static void AddDelaunayEdges(eVert* vert, eEdgeList* list);

    // --- Simplification ----------------------------------------------------------------

    // Collapses the vertices of the set's edges that no longer carry anything,
    // wherever the surface keeps its facing (angle in degrees).
    static void Simplify(eContainer* container, eEdgeSet* edges, float angle, eEdgeList* list);
    // Whether end i of the edge may disappear into the other end.
    static bool CanCollapseEdge(eEdge* edge, int i, float cosine, eContainer* container);
    // None of the vertex's edges is constrained or external.
    static bool CanMoveVert(const eVert* vert);
    static void CollapseEdge(eEdge* edge, int i, eContainer* container, eEdgeSet* edges, eEdgeList* list);
    // Removes tri, flattened by a collapse of vert along e; f's other triangles move onto
    // the edge of tri opposite vert.
    static void DeleteDegenerate(eTri* tri, eEdge* e, eEdge* f, eVert* vert, eContainer* container);

    // --- Path search ---------------------------------------------------------------

    // A node of the search: where the path crosses into its triangle.
    struct eFindNode {
        mVec3 pos;
        eTri* tri = nullptr;
        eEdge* edge = nullptr;  // crossed to enter; null for the start
        float g = 0.0f;         // path length from the start to pos
        float f = 0.0f;         // g plus the straight distance to the goal
        eFindNode* parent = nullptr;
    };
    // The open list keeps the smallest f on top; equal f never moves a node.
    struct eFindNodeCompare {
        static int Compare(const eFindNode* a, const eFindNode* b) {
            if (a->f < b->f) return 1;
            if (a->f > b->f) return -1;
            return 0;
        }
    };
    static constexpr int kMaxFindNodes = 1024;

    // The radius-aware funnel: a deque of corners from the head (left chain)
    // through the apex to the tail (right chain). Angles are radians in the XY plane.
    struct eFunnelNode {
        eFunnelNode* prev = nullptr;  // toward the head
        eFunnelNode* next = nullptr;  // toward the tail
        mVec3 pos;
        eFunnelNode() = default;
        explicit eFunnelNode(const mVec3& p) : pos(p) {}
    };
    // Every corner of the longest chain the search can make, the start and the goal
    // may be alive at once, and each can be put out twice.
    static constexpr int kMaxFunnelNodes = kMaxFindNodes + 2;
    static constexpr int kMaxFunnelPoints = 2 * kMaxFunnelNodes;

    class eFunnelDeque {
    public:
        // A point is passed exactly; a right corner is kept on the path's right and
        // passed at the radius to its left; a left corner the other way round.
        enum eCornerType { kPoint = 0, kRight = 1, kLeft = 2 };

        eFunnelDeque(const mVec3& start, float radius);
        eFunnelDeque(const eFunnelDeque&) = delete;
        eFunnelDeque& operator=(const eFunnelDeque&) = delete;

        // One funnel step; adding a point (the goal) puts out the rest of the path.
        void Add(const mVec3& p, eCornerType type);
        // Puts out p, or the point at the radius beside a corner for a path heading
        // `angle`; drops it when it repeats the last one within 1e-5.
        void AddPoint(const mVec3& p, eCornerType type, float angle);

        // The heading of the path from corner p1 to corner p2.
        float Angle(const mVec3& p1, eCornerType t1, const mVec3& p2, eCornerType t2) const;
        static float ToTangent(const mVec3& a, const mVec3& b);
        // The crossing tangent of the two circles of the radius around a and b.
        float ToTangentAlt(const mVec3& a, const mVec3& b, bool flip) const;
        // The heading from p of a line touching the circle of the radius around c.
        float PointToTangent(const mVec3& p, const mVec3& c, bool flip) const;
        // Into (-pi, pi].
        static float AngleRange(float angle);

        int GetNumPoints() const { return m_nPoints; }
        const mVec3* GetPoints() const { return m_points; }

    private:
        void AddSide(const mVec3& p, eCornerType type, bool left);

        eFunnelNode* m_head;
        eFunnelNode* m_tail;
        eFunnelNode* m_apex;
        eCornerType m_apexType = kPoint;
        float m_radius;
        cFixedSizeAllocator<eFunnelNode, kMaxFunnelNodes> m_store;
        mVec3 m_points[kMaxFunnelPoints];
        int m_nPoints = 0;
    };

    // A path for an agent of `radius` from the triangle under `start` to the one
    // under `goal` (each at most `depth` below its point), from where the downward
    // rays hit them. True when the goal's triangle was reached or the node limit
    // cut the search short; with `partial` an unreachable goal still gets the path
    // toward the node nearest it. The path and its length are optional.
    static bool FindPath(const mVec3& start, const mVec3& goal, float depth, float radius, eNavMeshPath* path,
                         float* length, bool partial);
    // The width of the corridor through tri between its edges k and k+1.
    static float CalculateTriWidths(eTri* tri, int k);
    // The nearest obstacle to corner c across edge e of tri, no farther than d.
    static float CalculateTriWidths(eTri* tri, eEdge* e, const mVec3& c, float d);
    // Clears the search marks, walks end's chain back to the start and runs the
    // funnel; false only when the path object cannot be made.
    static bool BuildPath(const mVec3& start, const mVec3& goal, float radius, eFindNode* nodes, int count,
                          eFindNode* end, eNavMeshPath* path, float* length);

    // The debug view: only with the draw context's navigation-mesh render flag and a
    // camera without flags 0x58.
    static void Cull(eDrawContext& dc, const eCamera& camera);
    // Queues the container's triangles in the camera's view as debug shapes.
    static void Draw(eContainer* container, const eCamera& camera, unsigned int color);
    static void DrawTestPoints();

    // The engine module: "NavMesh" gets its memory and the two containers.
    static bool Initialize();
    static void Uninitialize();
};
