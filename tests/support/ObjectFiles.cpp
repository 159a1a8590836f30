// Writers of persistent objects' stored forms for tests.
#include "tests/support/ObjectFiles.h"

#include "core/cType.h"

namespace fixture {

// Writes object references and whole object files field by field, with layouts that depend on the
// version and on whether the file is packed.
void WriteRef(DataFileWriter& w, const Ref& ref, bool packed) {
    // From version 2 the type follows as 32 bits and this field is just 0, or -1 for null; older
    // records hold the type's low 16 bits here.
    int16_t kind = ref.null ? -1 : (ref.version >= 2 ? 0 : static_cast<int16_t>(ref.type));
    w.S16(kind).S16(static_cast<int16_t>(ref.version));
    if (ref.version >= 2) w.U32(ref.type);
    if (kind < 0) return;
    w.U32(ref.guid.a).U32(ref.guid.b);
    if (ref.version >= 1) w.U32(ref.memorySize);
    if (!packed) w.Name(ref.name);
    w.U8(ref.loadNow ? 1 : 0);
}

std::vector<uint8_t> ObjectFile(bool packed, uint32_t typeId, const cGUID& guid, const std::string& name,
                                uint32_t memorySize, const std::function<void(DataFileWriter&)>& body,
                                int headerVersion, uint32_t stamp) {
    return ObjectFileBytes(packed, typeId, guid.a, guid.b, name, memorySize, body, headerVersion, stamp);
}

// The type must have both a data directory and an extension.
std::string DiscName(const cType* type, const cGUID& guid) {
    char text[cGUID::kTextSize];
    return std::string(type->GetDataDirectory()) + "/" + guid.GetText(text) + "." + type->GetFileExtension();
}

}  // namespace fixture
