// Persistent objects' data in their stored forms: reference records, the cObject
// block, a whole object file with its header block, and the name such a file has on
// a test disc.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cGUID.h"
#include "core/cStr.h"
#include "tools/lib/DataFileWriter.h"

class cType;

namespace fixture {

struct Ref {
    uint32_t type = 0;
    cGUID guid;
    uint32_t memorySize = 0;
    std::string name;
    bool loadNow = false;
    int version = 2;
    bool null = false;
};

inline Ref NullRef(int version = 2) {
    Ref r;
    r.null = true;
    r.version = version;
    return r;
}
inline Ref MakeRef(uint32_t type, const cGUID& guid, uint32_t memorySize, const std::string& name, bool loadNow,
                   int version = 2) {
    Ref r;
    r.type = type;
    r.guid = guid;
    r.memorySize = memorySize;
    r.name = name;
    r.loadNow = loadNow;
    r.version = version;
    return r;
}

// A reference record; the name goes only into unpacked files.
void WriteRef(DataFileWriter& w, const Ref& ref, bool packed);
// ObjectFileBytes with the GUID as one value.
std::vector<uint8_t> ObjectFile(bool packed, uint32_t typeId, const cGUID& guid, const std::string& name,
                                uint32_t memorySize, const std::function<void(DataFileWriter&)>& body,
                                int headerVersion = 2, uint32_t stamp = 0);
// The file name an object of the type gets on a disc folder whose data directory
// is empty: "Things/<GUID>.thg" and the like.
std::string DiscName(const cType* type, const cGUID& guid);

// The data directory is empty (object files lie at the disc folder's root) while
// this lives.
class EmptyDataDirectory {
public:
    EmptyDataDirectory() : m_saved(cFile::s_dataDir) { cFile::SetDataDirectory(""); }
    ~EmptyDataDirectory() { cFile::SetDataDirectory(m_saved); }
    EmptyDataDirectory(const EmptyDataDirectory&) = delete;
    EmptyDataDirectory& operator=(const EmptyDataDirectory&) = delete;

private:
    cStr m_saved;
};

}  // namespace fixture
