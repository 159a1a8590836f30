// Writes named sets for tests and fuzz seeds: a set record is its type id and its
// block, the named-set block inside it (the enumeration's reference record), the
// count and the values.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace set_id {
constexpr uint32_t kFloatSet = 174;
constexpr uint32_t kBoolSet = 175;
}  // namespace set_id

// `count`, when given, is stored in place of the real count (to state a damaged one).
Node FloatSet(ObjRef enumeration, const std::vector<float>& values, uint32_t version = 1,
              std::optional<int32_t> count = {});
Node BoolSet(ObjRef enumeration, const std::vector<bool>& values, uint32_t version = 1,
             std::optional<int32_t> count = {});

}  // namespace fixture
