// Stored forms of BSP volumes and query volumes.
#include "tests/support/BspData.h"

#include "tools/lib/DataFileWriter.h"

namespace fixture {

namespace {

// Turns BSP trees and query volumes into stored bytes through a DataFileWriter, and supplies the
// nodes and planes of a cube to feed the tree writer. WriteHull serves both hull layouts of
// BspTreeBlock and puts each count before its elements.
void WriteHull(DataFileWriter& w, const BspHull& h) {
    // The count is of vertices, not floats: 24 floats are stored as 8, followed by all 24.
    w.S32(static_cast<int32_t>(h.vertices.size() / 3));
    for (float f : h.vertices) w.F32(f);
    w.S32(static_cast<int32_t>(h.indices.size()));
    for (uint16_t i : h.indices) w.U16(i);
    w.U32(h.tag);
}

}  // namespace

std::vector<uint8_t> BspTreeBlock(uint32_t version, const std::vector<BspNode>& nodes,
                                  const std::vector<BspPlane>& planes, const BspHull* hull) {
    DataFileWriter w;
    w.Begin(version).S32(static_cast<int32_t>(nodes.size()));
    for (const BspNode& n : nodes) {
        // Narrowing to a byte turns 0xFFFF into 0xFF and 0xFFFE into 0xFE; a plane or node index
        // above 255 would lose its high bits.
        if (version == 1)
            w.U8(static_cast<uint8_t>(n.plane)).U8(static_cast<uint8_t>(n.back)).U8(static_cast<uint8_t>(n.front));
        else
            w.U16(n.plane).U16(n.back).U16(n.front);
    }
    w.S32(static_cast<int32_t>(planes.size()));
    for (const BspPlane& p : planes) w.F32(p.x).F32(p.y).F32(p.z).F32(p.d);
    if (version >= 3) {
        // The inline hull has no presence flag, so a null hull is written as two zero counts and a
        // zero tag.
        const BspHull none;
        WriteHull(w, hull ? *hull : none);
    } else {
        w.Begin(1).U8(hull ? 1 : 0);
        if (hull) WriteHull(w, *hull);
        w.End();
    }
    w.End();
    return w.Bytes();
}

std::vector<BspNode> CubeNodes() {
    std::vector<BspNode> nodes;
    // Node 2 becomes {2, 0xFFFF, 3}, and node 5 ends the chain as {5, 0xFFFF, 0xFFFE}.
    for (unsigned short i = 0; i < 6; ++i)
        nodes.push_back({i, 0xFFFF, static_cast<unsigned short>(i == 5 ? 0xFFFE : i + 1)});
    return nodes;
}

std::vector<BspPlane> CubePlanes() {
    // For x = 0.25 the first two planes give 0.25 and -0.25 + 1 = 0.75, both in front; x = 2 gives
    // -1 on the second and lies outside.
    return {{1, 0, 0, 0}, {-1, 0, 0, -1}, {0, 1, 0, 0}, {0, -1, 0, -1}, {0, 0, 1, 0}, {0, 0, -1, -1}};
}

std::vector<uint8_t> VolumeBlock(uint32_t version, int32_t kind, float radius, const float size[3],
                                 const float frame[12]) {
    DataFileWriter w;
    w.Begin(version).S32(kind).F32(radius);
    for (int i = 0; i < 3; ++i) w.F32(size[i]);
    for (int i = 0; i < 12; ++i) w.F32(frame[i]);
    w.End();
    return w.Bytes();
}

}  // namespace fixture
