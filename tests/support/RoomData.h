// Stored forms of rooms, room sets and portals, for tests and fuzz seeds. Each
// writer appends one block (the object's own, after any owned-record type id) in
// the order of its fields.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/ObjectFiles.h"
#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kRoomTypeId = 540;
constexpr uint32_t kPortalTypeId = 542;
constexpr uint32_t kRoomSetTypeId = 546;
constexpr uint32_t kRoomDataTypeId = 797;
constexpr uint32_t kFluidVolumeTypeId = 603;
constexpr uint32_t kBspTreeTypeId = 602;

// The cube [0, size]^3 as bare nodes and planes (inside is the front of every
// plane); in a version-1 block the nodes are bytes.
void WriteBareCube(DataFileWriter& w, float size = 1.0f, bool narrow = false);
// An owned BSP volume record (version 3, no hull) of the cube.
void WriteCubeRecord(DataFileWriter& w, float size = 1.0f);

struct RoomDesc {
    uint32_t version = 10;
    uint32_t flags = 0;
    float bounds[6] = {0, 0, 0, 1, 1, 1};  // min, then max
    std::vector<Ref> portals;
    // From version 9: the table's rows and the reverse bytes; before: one word per
    // portal.
    std::vector<std::vector<uint8_t>> table;
    std::vector<uint8_t> reverse;
    std::vector<uint16_t> words;
    // Fluid cubes of this size (old records in versions 2 and 3, version 1 of the
    // old record there).
    std::vector<float> fluids;
    uint32_t oldFluidVersion = 1;
    Ref modelTemplate = NullRef();
    // The type id of a model geom record (an eStaticGeom block), 0 for none.
    uint32_t modelType = 0;
};
void WriteRoom(DataFileWriter& w, const RoomDesc& r);

struct RoomSetDesc {
    uint32_t version = 4;
    // first, second (count or child | 0x8000), then the box.
    struct Node {
        uint16_t first, second;
        float box[6];
    };
    std::vector<Node> nodes;
    std::vector<Ref> rooms;
    std::vector<Ref> portals;
};
void WriteRoomSet(DataFileWriter& w, const RoomSetDesc& s);

// A portal block (version 1): corners, plane, frame (position, rows), width, height.
struct PortalDesc {
    float corners[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    float plane[4] = {0, -1, 0, 0};
    float frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    float width = 1.0f, height = 1.0f;
    uint32_t version = 1;
};
void WritePortal(DataFileWriter& w, const PortalDesc& p);

}  // namespace fixture
