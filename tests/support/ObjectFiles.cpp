// Writers of persistent objects' stored forms for tests.
#include "tests/support/ObjectFiles.h"

#include "core/cType.h"

namespace fixture {

void WriteObjectBlock(DataFileWriter& w, const std::string& name, uint16_t flags) {
    w.Begin(2).Begin(1).Name(name).End().U16(flags).End();
}

std::vector<uint8_t> ObjectFile(bool packed, uint32_t typeId, const cGUID& guid, const std::string& name,
                                uint32_t memorySize, const std::function<void(DataFileWriter&)>& body,
                                int headerVersion, uint32_t stamp) {
    DataFileWriter w(packed ? kPackedDataMagic : kDataMagic);
    w.Begin(1);
    size_t header = 0;
    w.Begin(static_cast<uint32_t>(headerVersion), &header);
    // No dependency table: the field names its own position.
    w.S32(static_cast<int32_t>(header + 12)).U32(stamp).U32(guid.a).U32(guid.b).Name(name).U32(typeId).U32(0);
    if (headerVersion >= 2) w.U32(memorySize);
    w.End();
    if (body) body(w);
    w.End();
    return w.Finish();
}

std::string DiscName(const cType* type, const cGUID& guid) {
    char text[cGUID::kTextSize];
    return std::string(type->GetDataDirectory()) + "/" + guid.GetText(text) + "." + type->GetFileExtension();
}

}  // namespace fixture
