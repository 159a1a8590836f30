// A loader thread reads a large region block while the main thread looks up
// triangles and searches paths: every lookup and search sees whole triangles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "navigation/eNavMeshPath.h"
#include "sdk/os.h"
#include "tests/navigation/NavMeshFixture.h"

namespace navtest {
namespace {

// Runs a region load on a second thread while the main thread keeps probing the same mesh. Loader
// carries the input to the thread and its result back, so it has to outlive the load. The probing
// loop takes the mesh lock afresh on each pass, checks the links of whatever triangle it finds and
// tries a path from it. Once done is set, the totals are compared with the full floor.
struct Loader {
    NavMeshModule* module;
    eNavMesh* mesh;
    std::vector<uint8_t> bytes;
    std::atomic<bool> done{false};
    bool ok = false;
};

void* Load(void* arg) {
    Loader* l = static_cast<Loader*>(arg);
    l->ok = l->module->ReadBytes(l->mesh, l->bytes);
    // Stored after ok on purpose: ok is a plain bool, and a reader that has seen the atomic done
    // as true also sees the final ok.
    l->done = true;
    return nullptr;
}

TEST(eNavMeshThread, ASearchBetweenTwoTrianglesOfALoadingRegionSeesWholeTriangles) {
    NavMeshModule m(1 << 24);
    // 50 x 50 unit squares, two triangles each: 5,000 triangles.
    std::vector<NavTri> tris;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            tris.push_back(MakeNavTri({fx, fy, 0}, {fx + 1, fy, 0}, {fx + 1, fy + 1, 0}));
            tris.push_back(MakeNavTri({fx, fy, 0}, {fx + 1, fy + 1, 0}, {fx, fy + 1, 0}));
        }
    DataFileWriter w;
    fixture::WriteNavMeshBlock(w, tris, 2);
    Loader loader;
    loader.module = &m;
    loader.mesh = m.Region(1);
    loader.bytes = w.Finish();

    static unsigned char stack[64 * 1024];
    OSThread thread;
    ASSERT_TRUE(OSCreateThread(&thread, Load, &loader, stack + sizeof stack, sizeof stack, 16, 0));
    OSResumeThread(&thread);
    int found = 0, searches = 0;
    unsigned int seed = 12345;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loader.done && std::chrono::steady_clock::now() < until) {
        // Unsigned arithmetic wraps, and the fixed seed repeats the same points on every run. Each
        // coordinate falls between 0 and 49.99, inside the 50 x 50 floor.
        seed = seed * 1664525u + 1013904223u;
        const mVec3 p(static_cast<float>(seed % 5000) / 100.0f, static_cast<float>((seed >> 16) % 5000) / 100.0f, 0);
        // Held to the end of the pass, because tri and its edges are still read below; continue
        // releases it too.
        cLockRef lock(eNavMesh::s_lock, true);
        mVec3 hit;
        eNavMesh::eTri* tri = eNavMesh::FindTri(p, 1.0f, eNavMesh::s_dataWalkable, &hit);
        if (!tri) continue;
        ++found;
        ASSERT_TRUE(tri->IsValid());
        for (eNavMesh::eEdge* e : tri->edges) {
            ASSERT_TRUE(e->Contains(tri));
            ASSERT_TRUE(e->verts[0]->Contains(e));
            ASSERT_TRUE(e->verts[1]->Contains(e));
        }
        ASSERT_TRUE(tri->Contains(p, 1e-4f));
        // A search from there to another point of the floor, if it has loaded yet.
        const mVec3 q(static_cast<float>((seed >> 8) % 5000) / 100.0f, static_cast<float>((seed >> 3) % 5000) / 100.0f, 0);
        eNavMeshPath path;
        float length = 0.0f;
        if (eNavMesh::FindPath(p, q, 1.0f, 0.1f, &path, &length, true)) {
            ++searches;
            ASSERT_NE(path.GetPath(), nullptr);
            ASSERT_GE(path.GetPath()->GetNumPoints(), 2);
            ASSERT_GE(length, p.Distance(q) - 1e-3f);
        }
    }
    ASSERT_TRUE(loader.done);
    EXPECT_TRUE(loader.ok);
    EXPECT_EQ(eNavMesh::s_dataWalkable->GetNumTris(), 5000);
    // Neighbouring squares share corners: 51 x 51 = 2,601 vertices rather than 15,000.
    EXPECT_EQ(eNavMesh::s_dataWalkable->GetVerts().GetSize(), 51 * 51);
    for (auto it = eNavMesh::s_dataWalkable->GetTris().First(); it; ++it)
        for (auto t = it->GetValue().First(); t; ++t) ASSERT_FALSE((*t)->IsVisited());
    (void)found;
    (void)searches;
}

}  // namespace
}  // namespace navtest
