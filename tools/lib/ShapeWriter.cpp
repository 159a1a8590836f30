// Collision shape writers and the mesh shape's tree builder.
#include "tools/lib/ShapeWriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fixture {

// Serializes collision shapes field by field, and turns loose triangles into a mesh shape with a
// bounding box tree. BuildMeshShape has Builder split the triangles recursively into one
// MeshShapeData, which WriteMeshShape later stores as arrays, each behind its count. Tree nodes
// point to child nodes or tri lists, and a tri list holds the array offsets that its triangles'
// own small indices are relative to. The order of the write calls is the stored layout, so moving
// one changes the format.
void WriteShapeBlock(DataFileWriter& w, const ShapeData& s, uint32_t version) {
    w.Begin(version).Name(s.name).S32(s.surface).S32(s.node);
    for (float f : s.position) w.F32(f);
    for (float f : s.rows) w.F32(f);
    w.F32(s.mass).F32(s.invMass);
    for (float f : s.invInertia) w.F32(f);
    w.F32(s.linearAir).F32(s.angularAir).F32(s.linearFluid).F32(s.drag).F32(s.buoyancy);
    w.S32(s.meshState).S32(s.parent).U8(s.sub ? 1 : 0);
    for (float f : s.com) w.F32(f);
    for (float f : s.containing) w.F32(f);
    for (float f : s.contained) w.F32(f);
    w.F32(s.volume).End();
}

// Replaces the struct's placement, mass, link and bounds values; the air, fluid, drag and buoyancy
// fields keep their initial values.
ShapeData PlainShapeData(const std::string& name, float containingRadius) {
    ShapeData s;
    s.name = name;
    s.surface = 0;
    s.node = 0;
    std::fill(std::begin(s.position), std::end(s.position), 0.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(std::begin(identity), std::end(identity), std::begin(s.rows));
    s.mass = 0.0f;
    s.invMass = 0.0f;
    std::fill(std::begin(s.invInertia), std::end(s.invInertia), 0.0f);
    s.meshState = -1;
    s.parent = -1;
    s.sub = false;
    std::fill(std::begin(s.com), std::end(s.com), 0.0f);
    const float containing[4] = {0, 0, 0, containingRadius};
    std::copy(std::begin(containing), std::end(containing), std::begin(s.containing));
    const float contained[4] = {0, 0, 0, -1};
    std::copy(std::begin(contained), std::end(contained), std::begin(s.contained));
    s.volume = 0.0f;
    return s;
}

// Negative y and z have all their high bits set, so without the masks they would overwrite the
// fields above them. For example (0, -1, 256) gives 0x1FFC00 | 0x100 = 0x1FFD00. Values outside a
// field's signed range wrap silently.
uint32_t PackMeshNormal(int32_t x, int32_t y, int32_t z) {
    return (static_cast<uint32_t>(x) << 21) | ((static_cast<uint32_t>(y) << 10) & 0x1FFC00u) |
           (static_cast<uint32_t>(z) & 0x3FFu);
}

void WriteMeshShape(DataFileWriter& w, const MeshShapeData& m) {
    w.Begin(m.version);
    // The nested block takes the default version 8, whatever m.version is.
    WriteShapeBlock(w, m.shape);
    w.U16(m.flags);
    if (m.version == 6)
        for (float f : m.droppedBox) w.F32(f);
    w.S32(static_cast<int32_t>(m.vertices.size()));
    for (const auto& v : m.vertices) w.F32(v[0]).F32(v[1]).F32(v[2]);
    w.S32(static_cast<int32_t>(m.normals.size()));
    for (const auto& n : m.normals) {
        if (m.version >= 8)
            w.S32(n[0]).S32(n[1]).S32(n[2]);
        else
            w.U32(PackMeshNormal(n[0], n[1], n[2]));
    }
    w.S32(static_cast<int32_t>(m.planes.size()));
    for (const auto& p : m.planes) w.F32(p[0]).F32(p[1]).F32(p[2]).F32(p[3]);
    w.S32(static_cast<int32_t>(m.triangles.size()));
    for (const auto& t : m.triangles) {
        for (uint16_t v : t.vertices) w.U16(v);
        for (uint16_t n : t.normals) w.U16(n);
        w.U16(t.plane).U16(t.flags);
    }
    w.S32(static_cast<int32_t>(m.boxes.size()));
    for (const auto& b : m.boxes)
        for (float f : b) w.F32(f);
    w.S32(static_cast<int32_t>(m.nodes.size()));
    for (const auto& n : m.nodes) w.U32(n[0]).U32(n[1]);
    w.S32(static_cast<int32_t>(m.triLists.size()));
    for (const auto& l : m.triLists)
        w.U32(l.firstTriangle).U32(l.firstVertex).U32(l.firstPlane).U32(l.firstNormal).U32(l.box).U16(
            l.countAndFlags).U16(l.surface);
    w.End();
}

void WriteMeshShapeRecord(DataFileWriter& w, const MeshShapeData& m) {
    w.Object(kMeshShapeTypeId);
    WriteMeshShape(w, m);
}

namespace {

using Vec = std::array<float, 3>;
// Tri lists hold at most this many: the count field's bit 7 is the leaf-end flag.
constexpr int kMaxListTriangles = 127;

// Refers to the caller's triangles without copying them, so they must outlive the builder.
// Everything produced is addressed by index, because the growing vectors in out may move their
// elements.
struct Builder {
    const std::vector<MeshSourceTriangle>& source;
    int leafSize;
    MeshShapeData out;

    Vec Centre(int t) const {
        const MeshSourceTriangle& s = source[t];
        return {(s.a[0] + s.b[0] + s.c[0]) / 3.0f, (s.a[1] + s.b[1] + s.c[1]) / 3.0f,
                (s.a[2] + s.b[2] + s.c[2]) / 3.0f};
    }
    uint32_t AddBox(const std::vector<int>& tris) {
        // Starts inverted so that the first vertex sets both ends; the list must not be empty or
        // the box stays inverted.
        std::array<float, 6> b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (int t : tris)
            for (const Vec* v : {&source[t].a, &source[t].b, &source[t].c})
                for (int k = 0; k < 3; ++k) {
                    b[k] = std::min(b[k], (*v)[k]);
                    b[k + 3] = std::max(b[k + 3], (*v)[k]);
                }
        out.boxes.push_back(b);
        return static_cast<uint32_t>(out.boxes.size() - 1);
    }
    // A leaf's only list shares the leaf's box.
    void AddList(const std::vector<int>& tris, uint16_t surface, const uint32_t* sharedBox) {
        MeshShapeTriListData l;
        // Offsets are taken before anything is appended. A list that follows 5 triangles gets 5
        // for its first triangle and plane, and 15 for its first vertex and normal.
        l.firstTriangle = static_cast<uint32_t>(out.triangles.size());
        l.firstVertex = static_cast<uint32_t>(out.vertices.size());
        l.firstPlane = static_cast<uint32_t>(out.planes.size());
        l.firstNormal = static_cast<uint32_t>(out.normals.size());
        l.box = sharedBox ? *sharedBox : AddBox(tris);
        l.countAndFlags = static_cast<uint16_t>(tris.size());
        l.surface = surface;
        for (size_t k = 0; k < tris.size(); ++k) {
            const MeshSourceTriangle& s = source[tris[k]];
            const Vec e1 = {s.b[0] - s.a[0], s.b[1] - s.a[1], s.b[2] - s.a[2]};
            const Vec e2 = {s.c[0] - s.a[0], s.c[1] - s.a[1], s.c[2] - s.a[2]};
            // The cross product of the two edges: the normal faces the side from which a, b, c run
            // counterclockwise.
            Vec n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area keeps a zero normal instead of dividing by zero.
            if (len > 0.0f)
                for (float& c : n) c /= len;
            // Relative to the list's firstVertex and firstNormal, so 16 bits are enough: triangle
            // 2 uses 6, 7 and 8, and the last of 127 uses up to 380.
            const uint16_t base = static_cast<uint16_t>(3 * k);
            MeshShapeTriangleData t;
            for (int c = 0; c < 3; ++c) {
                t.vertices[c] = static_cast<uint16_t>(base + c);
                t.normals[c] = static_cast<uint16_t>(base + c);
            }
            t.plane = static_cast<uint16_t>(k);
            t.flags = s.flags;
            out.triangles.push_back(t);
            for (const Vec* v : {&s.a, &s.b, &s.c}) {
                out.vertices.push_back(*v);
                // Fixed point that fits PackMeshNormal. The z scale is half the others because its
                // 10 signed bits end at 511: a z of 1 gives 256, where a scale of 512 would
                // overflow.
                out.normals.push_back({static_cast<int32_t>(std::lround(n[0] * 512.0f)),
                                       static_cast<int32_t>(std::lround(n[1] * 512.0f)),
                                       static_cast<int32_t>(std::lround(n[2] * 256.0f))});
            }
            // The offset is the normal's dot product with a corner, so a triangle facing up at z =
            // 3 stores (0, 0, 1, 3).
            out.planes.push_back({n[0], n[1], n[2], n[0] * s.a[0] + n[1] * s.a[1] + n[2] * s.a[2]});
        }
        out.triLists.push_back(l);
    }
    // Fills node `index` with the triangles.
    void Build(uint32_t index, std::vector<int> tris) {
        const uint32_t box = AddBox(tris);
        if (static_cast<int>(tris.size()) <= leafSize) {
            // The first list's index, read before AddList appends it; the leaf's other lists
            // follow directly.
            out.nodes[index] = {static_cast<uint32_t>(out.triLists.size()), box};
            // Brings equal surfaces together so the loop below can cut them into runs; being
            // stable, it keeps the order within a surface.
            std::stable_sort(tris.begin(), tris.end(),
                             [&](int x, int y) { return source[x].surface < source[y].surface; });
            for (size_t i = 0; i < tris.size();) {
                std::vector<int> run;
                const uint16_t surface = source[tris[i]].surface;
                // A run also ends when full: with a leafSize of 200, 200 triangles of one surface
                // become lists of 127 and 73.
                while (i < tris.size() && source[tris[i]].surface == surface &&
                       static_cast<int>(run.size()) < kMaxListTriangles)
                    run.push_back(tris[i++]);
                const bool only = i == tris.size() && run.size() == tris.size();
                AddList(run, surface, only ? &box : nullptr);
            }
            // The lists of a leaf have no stored count, so this bit ends them: a last list of 5
            // triangles holds 0x85. There is a last list because Build gets at least one triangle.
            out.triLists.back().countAndFlags |= 0x80;
            return;
        }
        Vec lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
        for (int t : tris) {
            const Vec c = Centre(t);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        int axis = 0;
        // Ties keep the lower axis. Even if all centres coincide, the split below is by count and
        // still makes progress.
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        // More than leafSize triangles means at least 2 here, so neither half is empty and the
        // recursion ends; 9 split into 4 and 5.
        const size_t half = tris.size() / 2;
        // Only partitions around the median, which is all the split needs; neither half is sorted.
        std::nth_element(tris.begin(), tris.begin() + static_cast<std::ptrdiff_t>(half), tris.end(),
                         [&](int x, int y) { return Centre(x)[axis] < Centre(y)[axis]; });
        // Both children are reserved side by side before recursing, since the parent stores only
        // the first index and the first child's subtree appends more nodes.
        const uint32_t first = static_cast<uint32_t>(out.nodes.size());
        out.nodes.push_back({0, 0});
        out.nodes.push_back({0, 0});
        // The top two bits tell an inner node from a leaf: a split root whose children are nodes 1
        // and 2 holds 0xC0000001.
        out.nodes[index] = {0xC0000000u | first, box};
        Build(first, std::vector<int>(tris.begin(), tris.begin() + static_cast<std::ptrdiff_t>(half)));
        Build(first + 1, std::vector<int>(tris.begin() + static_cast<std::ptrdiff_t>(half), tris.end()));
    }
};

}  // namespace

MeshShapeData BuildMeshShape(const std::vector<MeshSourceTriangle>& triangles, int leafSize) {
    Builder b{triangles, std::max(1, leafSize), {}};
    if (!triangles.empty()) {
        // Build fills an existing node, so the root must be there first. With no triangles there
        // are no nodes and the radius stays 0.
        b.out.nodes.push_back({0, 0});
        std::vector<int> all(triangles.size());
        std::iota(all.begin(), all.end(), 0);
        b.Build(0, all);
    }
    // Compares squared distances from the origin, where the containing sphere is centred, and
    // takes one root at the end: a farthest vertex (3, 4, 0) gives 25, then 5.
    float farthest = 0.0f;
    for (const Vec& v : b.out.vertices) farthest = std::max(farthest, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    b.out.shape.containing[3] = std::sqrt(farthest);
    return b.out;
}

}  // namespace fixture
