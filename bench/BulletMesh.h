// Bullet's bounding-volume triangle mesh of the same triangles as an engine mesh
// shape, for the benchmarks that measure Bullet beside the engine.
#pragma once
#include <btBulletCollisionCommon.h>

#include <vector>

#include "tools/lib/ShapeWriter.h"

namespace benchutil {

// Gives each triangle three vertices of its own, sharing none, and has Bullet build its
// bounding-volume tree over them. The shape reads the vertex and index vectors in place, so both
// must stay unchanged while it lives.
struct BulletMesh {
    explicit BulletMesh(const std::vector<fixture::MeshSourceTriangle>& tris) {
        for (const auto& t : tris)
            for (const auto* v : {&t.a, &t.b, &t.c}) verts.push_back(btVector3((*v)[0], (*v)[1], (*v)[2]));
        // With no corners merged the indices just count up: two triangles give six vertices and
        // indices 0 to 5.
        for (size_t i = 0; i < verts.size(); ++i) indices.push_back(static_cast<int>(i));
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(tris.size());
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(verts.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(verts.data());
        part.m_vertexStride = sizeof(btVector3);
        array.addIndexedMesh(part, PHY_INTEGER);
        bvh = new btBvhTriangleMeshShape(&array, true, true);
    }
    // The shape goes first, while the array and vectors it points into still exist.
    ~BulletMesh() { delete bvh; }
    BulletMesh(const BulletMesh&) = delete;
    BulletMesh& operator=(const BulletMesh&) = delete;

    std::vector<btVector3> verts;
    std::vector<int> indices;
    btTriangleIndexVertexArray array;
    btBvhTriangleMeshShape* bvh = nullptr;
};

}  // namespace benchutil
