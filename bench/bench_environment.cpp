// Light probes and environment maps: the seven nearest probes of 10,000 in a
// median-split tree, beside nanoflann's 7-nearest search over the same points; and
// a 128-texel cube's mip chain with seamless borders, beside stb_image_resize's box
// filter down the same six faces (which makes no borders seamless).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <nanoflann.hpp>
#include <stb/stb_image_resize.h>

#include "core/cMemPool.h"
#include "render/eEnvironmentMapCompressor.h"
#include "render/eIBLProbeTree.h"

namespace {

// Compares two engine routines with library counterparts on identical input. Cloud() and Queries()
// feed both nearest-probe searches; Tree() copies the cloud, lets Build() reorder the copy into
// leaves and loads the result into the engine's tree, while nanoflann reads the cloud in place.
// Faces() feeds both mip benchmarks, each of which shrinks six faces to one texel by swapping two
// buffers. Seeds are fixed and the inputs are made outside the timed loops.
constexpr int kProbes = 10000;
constexpr int kQueries = 1024;
constexpr float kWorld = 100.0f;

// Also serves as nanoflann's dataset adaptor, which is why the method names and signatures must
// stay as they are.
struct Points {
    std::vector<mVec3> p;
    size_t kdtree_get_point_count() const { return p.size(); }
    float kdtree_get_pt(size_t i, size_t d) const { return p[i][static_cast<int>(d)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann to work out the bounding box from the points itself.
        return false;
    }
};

const Points& Cloud() {
    static Points cloud = [] {
        Points c;
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> u(0.0f, kWorld);
        for (int i = 0; i < kProbes; ++i) c.p.push_back(mVec3(u(rng), u(rng), u(rng)));
        return c;
    }();
    return cloud;
}

// A seed other than the cloud's, so the queries do not simply repeat the probe positions.
const std::vector<mVec3>& Queries() {
    static std::vector<mVec3> q = [] {
        std::vector<mVec3> v;
        std::mt19937 rng(32);
        std::uniform_real_distribution<float> u(0.0f, kWorld);
        for (int i = 0; i < kQueries; ++i) v.push_back(mVec3(u(rng), u(rng), u(rng)));
        return v;
    }();
    return q;
}

// Splits at the median of the widest axis until a leaf holds 8 probes or fewer.
int Build(std::vector<eIBLProbeKDNode>& nodes, std::vector<eIBLProbe>& probes, int first, int count) {
    // The node is addressed by index throughout, because the push_back in the recursive calls can
    // move the vector's storage and would leave a reference dangling.
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(eIBLProbeKDNode());
    // A leaf reuses the child fields: above holds its first probe and below its probe count.
    // Halving 10,000 passes 9 or 10 probes at the tenth level, so the leaves end up with 4 or 5.
    if (count <= 8) {
        nodes[index].above = static_cast<unsigned int>(first);
        nodes[index].below = static_cast<unsigned short>(count);
        return index;
    }
    mVec3 lo = probes[first].position, hi = lo;
    for (int i = first; i < first + count; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], probes[i].position[a]);
            hi[a] = std::max(hi[a], probes[i].position[a]);
        }
    int axis = 0;
    // The strict comparison keeps the lower axis when two extents are equal.
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    const int half = count / 2;
    // Only partitions the range: nothing before the middle is greater than it on this axis and
    // nothing after is smaller. Both halves stay contiguous, so a leaf can be given as a start and
    // a count.
    std::nth_element(probes.begin() + first, probes.begin() + first + half, probes.begin() + first + count,
                     [axis](const eIBLProbe& x, const eIBLProbe& y) { return x.position[axis] < y.position[axis]; });
    nodes[index].axis = static_cast<unsigned short>(axis);
    // Valid only after the partition, which puts the median at this place.
    nodes[index].split = probes[first + half].position[axis];
    const int below = Build(nodes, probes, first, half);
    const int above = Build(nodes, probes, first + half, count - half);
    // Child indices are known once both halves are built. The lower index must fit in 16 bits; the
    // 10,000 probes make 4,095 nodes.
    nodes[index].below = static_cast<unsigned short>(below);
    nodes[index].above = static_cast<unsigned int>(above);
    return index;
}

eIBLProbeTree* Tree() {
    static cDynamicMemPool pool("BenchProbes", 8u << 20, 0, 1.0f);
    static eIBLProbeTree* tree = [] {
        std::vector<eIBLProbe> probes(kProbes);
        // Build() reorders this copy, and the leaves refer to the new order, so the tree must
        // receive these probes and not the cloud's.
        for (int i = 0; i < kProbes; ++i) probes[i].position = Cloud().p[i];
        std::vector<eIBLProbeKDNode> nodes;
        Build(nodes, probes, 0, kProbes);
        eIBLProbeTree* t = static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr));
        t->GetNodes().SetSize(static_cast<int>(nodes.size()), eIBLProbeKDNode());
        for (size_t i = 0; i < nodes.size(); ++i) t->GetNodes()[static_cast<int>(i)] = nodes[i];
        t->GetProbes().SetSize(kProbes, eIBLProbe());
        for (int i = 0; i < kProbes; ++i) t->GetProbes()[i] = probes[i];
        // Spacing 2: a reach of 6, about eight probes at this density.
        t->SetSpacing(2.0f);
        return t;
    }();
    return tree;
}

void BM_ClosestIBLProbes(benchmark::State& state) {
    const eIBLProbeTree* tree = Tree();
    const std::vector<mVec3>& q = Queries();
    size_t i = 0;
    for (auto _ : state) {
        eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
        // Walks the 1,024 queries in turn and starts again at the first, so that no single query
        // decides the figure.
        tree->GetClosestIBLProbes(q[i++ % q.size()], 0, samples, 1.0f);
        benchmark::DoNotOptimize(samples[0].distance);
    }
}
BENCHMARK(BM_ClosestIBLProbes)->Name("seven nearest of 10k probes/engine");

void BM_NanoflannSevenNearest(benchmark::State& state) {
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Points>, Points, 3>;
    // Static, because the library may call the benchmark function several times while it settles
    // the iteration count. The leaf limit of 8 matches Build().
    static Index index(3, Cloud(), nanoflann::KDTreeSingleIndexAdaptorParams(8));
    static bool built = (index.buildIndex(), true);
    (void)built;
    const std::vector<mVec3>& q = Queries();
    size_t i = 0;
    for (auto _ : state) {
        const mVec3& p = q[i++ % q.size()];
        const float point[3] = {p.x, p.y, p.z};
        unsigned int ids[7];
        // L2_Simple_Adaptor yields squared distances; no square root is taken.
        float d[7];
        benchmark::DoNotOptimize(index.knnSearch(point, 7, ids, d));
    }
}
BENCHMARK(BM_NanoflannSevenNearest)->Name("seven nearest of 10k probes/peer nanoflann");

std::vector<eColor> Faces() {
    std::vector<eColor> faces(6 * 128 * 128);
    std::mt19937 rng(33);
    for (eColor& c : faces) c = eColor(0, rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    return faces;
}

// The compressor's chain: 128 to 64, then each level halved, borders fixed at each.
void BM_CubeMipChainSeamless(benchmark::State& state) {
    const std::vector<eColor> faces = Faces();
    // Every level keeps the stride of a 64 x 64 face, 4,096 texels. A 32 x 32 face fills only the
    // first 1,024 of its slot.
    std::vector<eColor> a(6 * 4096), b(6 * 4096);
    for (auto _ : state) {
        for (int f = 0; f < 6; ++f)
            eEnvironmentMapCompressor::GenerateMip(&faces[f * 128 * 128], &a[f * 4096], 128, 0);
        // Runs once all six faces are written, since it is handed the whole cube.
        eEnvironmentMapCompressor::FixBorders(a.data(), 4096, 64, 0);
        eColor* from = a.data();
        eColor* to = b.data();
        // Six passes, from 64 down to 1. Size is halved between the two calls because GenerateMip
        // takes the source's size and FixBorders that of the level just written.
        for (int size = 64, level = 1; size > 1; ++level) {
            for (int f = 0; f < 6; ++f) eEnvironmentMapCompressor::GenerateMip(from + f * 4096, to + f * 4096, size, level);
            size /= 2;
            eEnvironmentMapCompressor::FixBorders(to, 4096, size, level);
            std::swap(from, to);
        }
        // After the last swap, from points at the final one-texel level.
        benchmark::DoNotOptimize(from[0].r);
    }
}
BENCHMARK(BM_CubeMipChainSeamless);

void BM_StbBoxFilterChain(benchmark::State& state) {
    const std::vector<eColor> faces = Faces();
    std::vector<unsigned char> a(6 * 64 * 64 * 4), b(6 * 64 * 64 * 4);
    for (auto _ : state) {
        // A stride of 0 means tightly packed rows. With no alpha channel named and a linear colour
        // space, all four channels are averaged alike, without weighting or gamma conversion.
        for (int f = 0; f < 6; ++f)
            stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(&faces[f * 128 * 128]), 128, 128, 0,
                                       &a[f * 64 * 64 * 4], 64, 64, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        unsigned char* from = a.data();
        unsigned char* to = b.data();
        for (int size = 64; size > 1; size /= 2) {
            for (int f = 0; f < 6; ++f)
                stbir_resize_uint8_generic(from + f * 64 * 64 * 4, size, size, 0, to + f * 64 * 64 * 4, size / 2,
                                           size / 2, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                           STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
            std::swap(from, to);
        }
        benchmark::DoNotOptimize(from[0]);
    }
}
BENCHMARK(BM_StbBoxFilterChain);

}  // namespace
