// Named-set records.
#include "tools/lib/NamedSetWriter.h"

namespace fixture {

namespace {

// Builds a deferred writer for a set record: type id, outer block, nested version 1 block with the
// enumeration reference, count, values. The public functions supply the type id and a callback
// that stores one element.
template <typename T, typename Put>
Node Set(uint32_t typeId, ObjRef enumeration, const std::vector<T>& values, uint32_t version,
         std::optional<int32_t> count, Put put) {
    return [=](DataFileWriter& w) {
        w.Object(typeId).Begin(version);
        w.Begin(1);
        WriteObjRef(w, enumeration);
        w.End();
        // An override changes only this word; the values that follow stay as given.
        w.S32(count ? *count : static_cast<int32_t>(values.size()));
        for (T v : values) put(w, v);
        w.End();
    };
}

}  // namespace

Node FloatSet(ObjRef enumeration, const std::vector<float>& values, uint32_t version, std::optional<int32_t> count) {
    return Set(set_id::kFloatSet, enumeration, values, version, count, [](DataFileWriter& w, float v) { w.F32(v); });
}

Node BoolSet(ObjRef enumeration, const std::vector<bool>& values, uint32_t version, std::optional<int32_t> count) {
    return Set(set_id::kBoolSet, enumeration, values, version, count,
               [](DataFileWriter& w, bool v) { w.U8(v ? 1 : 0); });
}

}  // namespace fixture
