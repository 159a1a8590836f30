// Stored forms of BSP volumes and query volumes for tests and fuzz seeds: a tree
// block of any version (version 1 with byte nodes, versions 1 and 2 with the hull in
// a nested block) and a volume block.
#pragma once
#include <cstdint>
#include <vector>

namespace fixture {

struct BspNode {
    unsigned short plane, back, front;
};
struct BspPlane {
    float x, y, z, d;  // in front when normal . p - d >= 0
};
struct BspHull {
    std::vector<float> vertices;  // three per vertex
    std::vector<uint16_t> indices;
    uint32_t tag = 0;
};

std::vector<uint8_t> BspTreeBlock(uint32_t version, const std::vector<BspNode>& nodes,
                                  const std::vector<BspPlane>& planes, const BspHull* hull);
// The unit cube [0, 1]^3 as a chain of six nodes: every plane faces inwards, the
// back of each ends outside, the front goes on, and the last front is inside.
std::vector<BspNode> CubeNodes();
std::vector<BspPlane> CubePlanes();

// Kind, radius, size, then the frame (position, then the rows).
std::vector<uint8_t> VolumeBlock(uint32_t version, int32_t kind, float radius, const float size[3],
                                 const float frame[12]);

}  // namespace fixture
