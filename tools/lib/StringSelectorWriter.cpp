// String selector and string-table value records.
#include "tools/lib/StringSelectorWriter.h"

namespace fixture {

// Writes string selectors as nested versioned blocks, and wraps them in the object records that
// scripts hold. The node makers return closures that copy their arguments, so nothing is written
// until one is run with a writer. Blocks close in reverse order of opening.
void WriteStringSel(DataFileWriter& w, const StringSel& s) {
    w.Begin(s.version);
    w.Begin(1);
    Record(w, s.relationship);
    w.End();
    w.Begin(s.helperVersion);
    // This choice follows helperVersion alone, not the outer version. The byte form keeps only the
    // low eight bits, so 300 is stored as 44.
    if (s.helperVersion >= 3)
        w.U8(static_cast<uint8_t>(s.primary)).U8(static_cast<uint8_t>(s.secondary));
    else
        w.S32(s.primary);
    WriteStringRef(w, s.named);
    w.End();
    Param(w, s.index);
    if (s.version >= 2) w.S32(s.variant);
    w.End();
}

Node DesiredString(const StringSel& s) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kDesiredString);
        WriteStringSel(w, s);
    };
}

Node DesiredStringTable(int primary, ObjRef table, uint32_t version) {
    return Desired(string_id::kDesiredStringTable, version, primary, table);
}

Node StringTableValue(const StringSel& s, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kStringTableValue).Begin(version);
        StringValueBase(w);
        WriteStringSel(w, s);
        w.End();
    };
}

Node StringTableValueV2(const StringRef& named) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kStringTableValue).Begin(2);
        StringValueBase(w);
        WriteStringRef(w, named);
        w.End();
    };
}

}  // namespace fixture
