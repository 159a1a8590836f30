// Writes collision masks (a surface's category bits) and collision mask sets (a
// model's surfaces mapped to masks) as the engine reads them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

constexpr uint32_t kCollisionMaskTypeId = 126;
constexpr uint32_t kCollisionMaskSetTypeId = 59;

// The mask's block in versions 8 to 10: from version 9 the object block; the bits
// and the second word; versions 8 and 9 then the reference and the surface pair that
// they stored and nothing reads (both null, the pair's sub-handle `droppedSub`).
void WriteCollisionMask(DataFileWriter& w, uint32_t version, const std::string& name, uint32_t bits,
                        uint32_t second, uint32_t droppedSub = 0x00030001u);
// The set's block (version 1, or another to damage it): the object block, the count,
// then each mask's reference record as `masks` writes it.
void WriteCollisionMaskSet(DataFileWriter& w, uint32_t version, const std::string& name,
                           const std::vector<std::function<void(DataFileWriter&)>>& masks);

}  // namespace fixture
