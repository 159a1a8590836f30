// Stored forms of rooms, room sets and portals, for tests and fuzz seeds: the
// writers the disc tool uses, with references made from GUIDs.
#pragma once
#include <cstdint>
#include <string>

#include "core/cGUID.h"
#include "tools/lib/RoomWriter.h"

namespace fixture {

inline RoomRef MakeRoomRef(uint32_t type, const cGUID& guid, uint32_t memorySize, const std::string& name,
                           bool loadNow) {
    return RoomRef{type, guid.a, guid.b, memorySize, name, loadNow};
}

}  // namespace fixture
