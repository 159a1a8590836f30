// Collision masks and mask sets, field by field in file order.
#include "tools/lib/CollisionMaskWriter.h"

namespace fixture {

void WriteCollisionMask(DataFileWriter& w, uint32_t version, const std::string& name, uint32_t bits,
                        uint32_t second, uint32_t droppedSub) {
    w.Begin(version);
    if (version >= 9) WriteObjectBlock(w, name);
    w.U32(bits).U32(second);
    // Version 10 has dropped these fields. A null reference takes 8 bytes, so the two of them and
    // the sub-handle add 20 bytes.
    if (version == 8 || version == 9) {
        w.Reference(0, 0, 0);
        w.Reference(0, 0, 0).U32(droppedSub);
    }
    w.End();
}

void WriteCollisionMaskSet(DataFileWriter& w, uint32_t version, const std::string& name,
                           const std::vector<std::function<void(DataFileWriter&)>>& masks) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    w.S32(static_cast<int32_t>(masks.size()));
    // The count comes from the vector, so each callback must write exactly one record or the count
    // no longer matches.
    for (const auto& m : masks) m(w);
    w.End();
}

}  // namespace fixture
