// The navigation mesh's triangle boxes, grown by the configured margin.
#include "navigation/eNavMesh.h"

#include <gtest/gtest.h>

#include "math/mBox.h"
#include "platform/eConfigBase.h"

namespace {

// Builds one triangle from shared vertices and edges and compares its box with the bare extent,
// (0, 0, 0) to (2, 3, 1), widened on every side by the margin. A stored tolerance of 0 yields
// 0.05, while 0.25 is used as it is. The configuration is a local object put in the global
// pointer, so the saved pointer has to go back before the test returns.
TEST(eNavMesh, ATrianglesBoxIsGrownByTheMarginWithZeroMeaningAHalfTenth) {
    // Edge i starts at vertex i; edge 1 is stored the other way round.
    eNavMesh::eVert v[3];
    v[0].position.Set(0, 0, 0);
    v[1].position.Set(2, 0, 1);
    v[2].position.Set(0, 3, 0);
    eNavMesh::eEdge e[3];
    e[0].verts[0] = &v[0];
    e[0].verts[1] = &v[1];
    e[1].verts[0] = &v[2];
    e[1].verts[1] = &v[1];
    e[2].verts[0] = &v[2];
    e[2].verts[1] = &v[0];
    eNavMesh::eTri tri;
    for (int i = 0; i < 3; ++i) tri.edges[i] = &e[i];
    tri.flags = 0x2;

    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config(nullptr);
    eConfigBase::s_pInstance = &config;
    for (const auto& [tolerance, margin] : {std::pair{0.0f, 0.05f}, {0.25f, 0.25f}}) {
        config.fNavMeshTolerance = tolerance;
        mBox box;
        tri.GetBox(&box);
        EXPECT_FLOAT_EQ(box.min.x, -margin);
        EXPECT_FLOAT_EQ(box.min.y, -margin);
        EXPECT_FLOAT_EQ(box.min.z, -margin);
        EXPECT_FLOAT_EQ(box.max.x, 2 + margin);
        EXPECT_FLOAT_EQ(box.max.y, 3 + margin);
        EXPECT_FLOAT_EQ(box.max.z, 1 + margin);
    }
    eConfigBase::s_pInstance = saved;
}

}  // namespace
