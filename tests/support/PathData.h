// Paths and points in their stored forms, for the navigation tests and the fuzz
// target's seeds: field by field in file order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

struct PathPointData {
    float pos[3] = {0, 0, 0};
    float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows X, Y, Z
    float distance = 0;
    float width = 0;
};

struct PathSegmentData {
    float sFromT[2] = {1.0f / 3, 2.0f / 3};
    float tFromS[2] = {1.0f / 3, 2.0f / 3};
    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
    uint8_t flags[2] = {0x80, 0x80};
};

struct PathData {
    std::vector<std::vector<PathPointData>> channels;
    std::vector<std::vector<PathSegmentData>> segments;
    std::vector<float> lengths;
    std::vector<int32_t> modes;
};

// The path's block of the version (1 writes channel 0 and lengths[0] only).
void WritePathBlock(DataFileWriter& w, uint32_t version, const PathData& path, const std::string& name = "Path");
// A point's block: the cObject block, the frame (position, rows) and the value.
void WritePointBlock(DataFileWriter& w, uint32_t version, const float pos[3], const float basis[9], uint32_t value,
                     const std::string& name = "Point");

// Points along a polyline with their distances summed from the positions.
std::vector<PathPointData> Polyline(const std::vector<std::vector<float>>& positions);

}  // namespace fixture
