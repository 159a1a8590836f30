// Persistent objects' data in their stored forms: the cObject block, a whole object
// file with its header block, and the name such a file has on a test disc.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cGUID.h"
#include "tools/lib/DataFileWriter.h"

class cType;

namespace fixture {

// The cObject block (version 2): the name block, then the persisted flags.
void WriteObjectBlock(DataFileWriter& w, const std::string& name, uint16_t flags = 0);
// An object file: the outer block holding the header block (version 2 unless
// given) and then the object's data written by `body`.
std::vector<uint8_t> ObjectFile(bool packed, uint32_t typeId, const cGUID& guid, const std::string& name,
                                uint32_t memorySize, const std::function<void(DataFileWriter&)>& body,
                                int headerVersion = 2, uint32_t stamp = 0);
// The file name an object of the type gets on a disc folder whose data directory
// is empty: "Things/<GUID>.thg" and the like.
std::string DiscName(const cType* type, const cGUID& guid);

}  // namespace fixture
