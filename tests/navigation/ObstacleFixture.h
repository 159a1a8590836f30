// Obstacles on a navigation floor: a region data set stored in its own file (so
// that its objects find it as their external owner), obstacle objects it owns with
// handles, a flat floor of unit squares, and checks of the mesh's shape.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cFactory.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "navigation/eNavMesh.h"
#include "tests/navigation/NavMeshCheck.h"

namespace navtest {

// A region: stored one per file, so its objects' external owner.
class tObstacleRegion : public cFactory {
    cDECLARE_TYPE(tObstacleRegion)
    explicit tObstacleRegion(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};

// Something an entity stands for: registered, so it has a handle.
class tRegionObstacle : public cObject {
    cDECLARE_TYPE(tRegionObstacle)
    explicit tRegionObstacle(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

// A region in slot `slot` with its mesh and obstacles.
class ObstacleRegion {
public:
    explicit ObstacleRegion(int slot) : m_factory(nullptr), m_mesh(&m_factory) {
        m_factory.SetReferenceMask((4u << slot) << 20);
    }
    ~ObstacleRegion() {
        for (tRegionObstacle* o : m_obstacles) delete o;
    }
    ObstacleRegion(const ObstacleRegion&) = delete;
    ObstacleRegion& operator=(const ObstacleRegion&) = delete;
    eNavMesh& Mesh() { return m_mesh; }
    unsigned char Id() const { return m_mesh.GetId(); }
    // A registered, loaded obstacle object of this region.
    cHandle NewObstacle() {
        auto* o = static_cast<tRegionObstacle*>(tRegionObstacle::New(&m_pool, &m_factory));
        o->SetGUID(cGUID(0x0B57AC1Eu, ++s_guids));
        o->SetFlags(cObject::kLoaded);  // a saved game names only loaded objects
        EXPECT_TRUE(cManager::Add(o));
        m_obstacles.push_back(o);
        return cHandle(o);
    }
    // Cuts the blocking box into the walkable mesh as the obstacle's outline.
    void AddBoxObstacle(const mBox& box, const cHandle& handle) {
        m_mesh.AddBox(box, mOCS::Identity(), true, handle, false, Id());
    }

private:
    static inline uint32_t s_guids = 0;
    cDynamicMemPool m_pool{"Obstacles", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    tObstacleRegion m_factory;
    eNavMesh m_mesh;
    std::vector<tRegionObstacle*> m_obstacles;
};

// The floor [0, n] x [0, n] of unit squares.
inline void AddFloor(int n, unsigned char id) { ASSERT_EQ(AddGrid(&Walkable(), n, 1.0f, id), 2 * n * n); }

// The walkable mesh whole, constrained Delaunay where it may flip, and its area
// seen from above.
inline void ExpectWholeFloor(float area) {
    EXPECT_EQ(CheckMesh(&Walkable(), true), "");
    EXPECT_NEAR(TotalArea(&Walkable()), area, 1e-3);
}

// The edges a handle constrains, as the container lists them.
inline std::vector<eNavMesh::eEdge*> OwnedEdges(eNavMesh::eContainer& c, const cHandle& handle) {
    std::vector<eNavMesh::eEdge*> out;
    if (auto* entry = c.GetDynamicObjects().FindNode(handle))
        for (auto it = entry->GetValue().GetValue().First(); it; ++it) out.push_back(*it);
    return out;
}

// Whether p lies on the boundary of the box's footprint, within tol.
inline bool OnFootprint(const mVec3& p, const mBox& box, float tol = 1e-4f) {
    const bool inX = p.x >= box.min.x - tol && p.x <= box.max.x + tol;
    const bool inY = p.y >= box.min.y - tol && p.y <= box.max.y + tol;
    const bool onX = std::fabs(p.x - box.min.x) <= tol || std::fabs(p.x - box.max.x) <= tol;
    const bool onY = std::fabs(p.y - box.min.y) <= tol || std::fabs(p.y - box.max.y) <= tol;
    return (onX && inY) || (onY && inX);
}

// The handle's edges form one closed loop along the footprint's outline: every
// edge lies on it, each end meets exactly two of them, every one is constrained
// and owned by the handle, and together they are as long as the outline.
inline void ExpectClosedLoop(eNavMesh::eContainer& c, const cHandle& handle, const mBox& box) {
    const std::vector<eNavMesh::eEdge*> edges = OwnedEdges(c, handle);
    ASSERT_FALSE(edges.empty());
    float length = 0.0f;
    for (eNavMesh::eEdge* e : edges) {
        EXPECT_TRUE(e->IsConstrained());
        EXPECT_TRUE(e->owners.Find(handle));
        const mVec3 a = e->verts[0]->position, b = e->verts[1]->position;
        EXPECT_TRUE(OnFootprint(a, box) && OnFootprint(b, box) && OnFootprint((a + b) * 0.5f, box))
            << "(" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
        length += a.Distance(b);
        for (eNavMesh::eVert* v : e->verts) {
            int meeting = 0;
            for (eNavMesh::eEdge* f : edges) meeting += f->Contains(v);
            EXPECT_EQ(meeting, 2) << "at (" << v->position.x << ", " << v->position.y << ")";
        }
    }
    const float outline = 2.0f * ((box.max.x - box.min.x) + (box.max.y - box.min.y));
    EXPECT_NEAR(length, outline, 1e-3f);
}

// Constrained edges that are not constrained static.
inline int CountDynamicConstraints(eNavMesh::eContainer& c) {
    int n = 0;
    for (auto it = c.GetEdges().First(); it; ++it) n += (*it)->IsConstrained() && !(*it)->IsConstrainedStatic();
    return n;
}

}  // namespace navtest
