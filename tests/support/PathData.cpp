// Paths and points in their stored forms.
#include "tests/support/PathData.h"

#include <cmath>

namespace fixture {

// Writes paths and points as versioned blocks and builds point lists to put in them. A path block
// opens with the object block, then takes one of two layouts: version 1 holds a single point list
// and length, later versions hold counted lists of channels, segments, lengths and modes. Polyline
// fills in positions and distances, which can serve as a channel.
void WritePathBlock(DataFileWriter& w, uint32_t version, const PathData& path, const std::string& name) {
    // The floats per point depend on the version: 5 in version 1, 13 in version 2 and 14 from
    // version 3.
    auto points = [&](const std::vector<PathPointData>& pts) {
        w.S32(static_cast<int32_t>(pts.size()));
        for (const PathPointData& p : pts) {
            for (float f : p.pos) w.F32(f);
            if (version == 1) {
                w.F32(0.0f);  // read and not used
            } else {
                for (float f : p.basis) w.F32(f);
            }
            w.F32(p.distance);
            if (version >= 3) w.F32(p.width);
        }
    };
    w.Begin(version);
    WriteObjectBlock(w, name);
    if (version == 1) {
        // With no channels a count of 0 is written, so the block keeps its shape.
        points(path.channels.empty() ? std::vector<PathPointData>{} : path.channels[0]);
        w.F32(path.lengths.empty() ? 0.0f : path.lengths[0]);
    } else {
        w.S32(static_cast<int32_t>(path.channels.size()));
        for (const auto& c : path.channels) points(c);
        // The counts come from each list on its own; nothing here makes them agree with the number
        // of channels.
        w.S32(static_cast<int32_t>(path.segments.size()));
        for (const auto& segs : path.segments) {
            w.S32(static_cast<int32_t>(segs.size()));
            for (const PathSegmentData& s : segs) {
                for (float f : s.sFromT) w.F32(f);
                for (float f : s.tFromS) w.F32(f);
                for (float f : s.start) w.F32(f);
                for (float f : s.end) w.F32(f);
                w.U8(s.flags[0]).U8(s.flags[1]);
            }
        }
        w.S32(static_cast<int32_t>(path.lengths.size()));
        for (float f : path.lengths) w.F32(f);
        w.S32(static_cast<int32_t>(path.modes.size()));
        for (int32_t m : path.modes) w.S32(m);
    }
    w.End();
}

// The version goes only into the block's header; the fields are the same for every value.
void WritePointBlock(DataFileWriter& w, uint32_t version, const float pos[3], const float basis[9], uint32_t value,
                     const std::string& name) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    for (int i = 0; i < 3; ++i) w.F32(pos[i]);
    for (int i = 0; i < 9; ++i) w.F32(basis[i]);
    w.U32(value);
    w.End();
}

// Each position needs at least three numbers. Points (0,0,0), (3,4,0) and (3,4,2) get distances 0,
// 5 and 7; basis and width keep their defaults.
std::vector<PathPointData> Polyline(const std::vector<std::vector<float>>& positions) {
    std::vector<PathPointData> pts;
    float sum = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        PathPointData p;
        for (int k = 0; k < 3; ++k) p.pos[k] = positions[i][k];
        if (i > 0) {
            const PathPointData& q = pts.back();
            const double dx = p.pos[0] - q.pos[0], dy = p.pos[1] - q.pos[1], dz = p.pos[2] - q.pos[2];
            sum += static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        p.distance = sum;
        pts.push_back(p);
    }
    return pts;
}

}  // namespace fixture
