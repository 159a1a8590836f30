// Writes string selectors and string-table values for tests and fuzz seeds: the
// selector block (the selector base block, the helper's nested block, the index and
// the variant), the string-table selector and the value that holds a selector.
#pragma once
#include <cstdint>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace string_id {
constexpr uint32_t kStringTableValue = 379;
constexpr uint32_t kDesiredStringTable = 464;
constexpr uint32_t kDesiredString = 533;
}  // namespace string_id

struct StringSel {
    int primary = 0;
    int secondary = 0;
    StringRef named{};
    Node index{};  // none: no index node
    int variant = 0;
    Node relationship{};  // an owned relationship record, none by default
    uint32_t version = 2;
    // From 3 primary and secondary are bytes; below 3 an s32 primary.
    uint32_t helperVersion = 3;
};

// The selector's own block, as a holder embeds it.
void WriteStringSel(DataFileWriter& w, const StringSel& s);
Node DesiredString(const StringSel& s);
// The string-table selector (version 1): s32 primary and the named table.
Node DesiredStringTable(int primary, ObjRef table = {}, uint32_t version = 1);
// The string-table value of version 3, holding a whole selector.
Node StringTableValue(const StringSel& s, uint32_t version = 3);
// The older value (version 2): a bare string reference.
Node StringTableValueV2(const StringRef& named);

}  // namespace fixture
