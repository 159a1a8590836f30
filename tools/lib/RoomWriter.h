// Stored forms of rooms, room sets and portals, and the BSP volume that tells a
// room's inside: each writer appends one block (the object's own, after any
// owned-record type id) in the order of its fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kRoomTypeId = 540;
constexpr uint32_t kPortalTypeId = 542;
constexpr uint32_t kRoomSetTypeId = 546;
constexpr uint32_t kRoomDataTypeId = 797;
constexpr uint32_t kFluidVolumeTypeId = 603;
constexpr uint32_t kBspTreeTypeId = 602;

// A reference record (version 2) to a room or portal; type 0 is the null record.
// The name goes into unpacked files only.
struct RoomRef {
    uint32_t type = 0;
    uint32_t a = 0, b = 0;
    uint32_t memorySize = 0;
    std::string name;
    bool loadNow = false;
};
void WriteRoomRef(DataFileWriter& w, const RoomRef& ref, bool packed = false);

// The box min x, y, z, max x, y, z as bare nodes and planes (inside is the front of
// every plane, so a point inside passes all six); in a version-1 block the nodes
// are bytes.
void WriteBareBox(DataFileWriter& w, const float box[6], bool narrow = false);
// An owned BSP volume record (version 3, no hull) of the box.
void WriteBoxRecord(DataFileWriter& w, const float box[6]);
// The cube [0, size]^3 in the two forms above.
void WriteBareCube(DataFileWriter& w, float size = 1.0f, bool narrow = false);
void WriteCubeRecord(DataFileWriter& w, float size = 1.0f);

struct RoomDesc {
    uint32_t version = 10;
    uint32_t flags = 0;  // 1: indoor
    float bounds[6] = {0, 0, 0, 1, 1, 1};  // min, then max
    // The box of the BSP volume: a point is in the room when it is inside both.
    float volume[6] = {0, 0, 0, 1, 1, 1};
    std::vector<RoomRef> portals;
    // From version 9: the table's rows and the reverse bytes; before: one word per
    // portal.
    std::vector<std::vector<uint8_t>> table;
    std::vector<uint8_t> reverse;
    std::vector<uint16_t> words;
    // Fluid cubes of this size (old records in versions 2 and 3, version 1 of the
    // old record there).
    std::vector<float> fluids;
    uint32_t oldFluidVersion = 1;
    RoomRef modelTemplate;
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
    std::vector<RoomRef> rooms;
    std::vector<RoomRef> portals;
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
