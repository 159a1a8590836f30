// A mesh shape filled straight from the writer's record of it, for benchmarks
// that build their meshes in memory.
#pragma once
#include "collision/eMeshShape.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "tools/lib/ShapeWriter.h"

namespace benchutil {

// Sizes and fills the shape's seven arrays from the record, element by element and in the same
// order, so an index from one array into another carries over unchanged. Elements are converted to
// the engine's types, but no index or count is checked. Each source array must hold at least one
// element, because its first is read before the loop.
inline void Fill(eMeshShape* shape, const fixture::MeshShapeData& d) {
    auto copy = [](auto& to, const auto& from, auto make) {
        // The converted first element is only SetSize's second argument; the loop then assigns
        // every slot, slot 0 included.
        to.SetSize(static_cast<int>(from.size()), make(from[0]));
        for (size_t i = 0; i < from.size(); ++i) to[static_cast<int>(i)] = make(from[i]);
    };
    copy(shape->GetVertices(), d.vertices, [](const std::array<float, 3>& v) { return mVec3(v[0], v[1], v[2]); });
    // The three integers are packed as they come, with no scaling, so the record must already hold
    // them in Pack's units.
    copy(shape->GetNormals(), d.normals, [](const std::array<int32_t, 3>& n) {
        return eMeshShapeNormal{eMeshShapeNormal::Pack(n[0], n[1], n[2])};
    });
    copy(shape->GetPlanes(), d.planes,
         [](const std::array<float, 4>& p) { return mPlane(mVec3(p[0], p[1], p[2]), p[3]); });
    copy(shape->GetTriangles(), d.triangles, [](const fixture::MeshShapeTriangleData& t) {
        eMeshShapeTriangle r;
        for (int c = 0; c < 3; ++c) {
            r.vertices[c] = t.vertices[c];
            r.normals[c] = t.normals[c];
        }
        r.plane = t.plane;
        r.flags = t.flags;
        return r;
    });
    copy(shape->GetBoxes(), d.boxes, [](const std::array<float, 6>& b) {
        return mBox(mVec3(b[0], b[1], b[2]), mVec3(b[3], b[4], b[5]));
    });
    copy(shape->GetNodes(), d.nodes, [](const std::array<uint32_t, 2>& n) { return eMeshShapeNode{n[0], n[1]}; });
    copy(shape->GetTriLists(), d.triLists, [](const fixture::MeshShapeTriListData& l) {
        eMeshShapeTriList r;
        r.firstTriangle = l.firstTriangle;
        r.firstVertex = l.firstVertex;
        r.firstPlane = l.firstPlane;
        r.firstNormal = l.firstNormal;
        r.box = l.box;
        r.countAndFlags = l.countAndFlags;
        r.surface = l.surface;
        return r;
    });
}

}  // namespace benchutil
