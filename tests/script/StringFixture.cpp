// The string tests' harness.
#include "tests/script/StringFixture.h"

#include "core/cFile.h"

namespace stringtest {

// A missing string gets a text of its own, so a comparison can tell it from an empty one.
std::wstring W(const gcString* s) { return s ? std::wstring(s->Get()) : L"(null)"; }

bool StringTest::ReadInto(gcStringTable* table, const std::vector<uint8_t>& bytes) {
    // The counter gives each read its own file name, so a later table does not overwrite an
    // earlier one.
    const std::string name = "table" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    const bool ok = table->Read(file, &objects);
    file.Close(true);
    return ok;
}

gcStringTable* StringTest::Table(unsigned int n, const StringTableData& t, bool* ok) {
    gcStringTable* table = Make<gcStringTable>(n);
    fixture::DataFileWriter w;
    fixture::WriteStringTable(w, t);
    const bool read = ReadInto(table, w.Finish());
    // A caller passing ok judges the result itself; otherwise a failed read fails the test. The
    // table is returned either way.
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read);
    return table;
}

gcStringTable* StringTest::Table(unsigned int n, const std::vector<std::u16string>& texts) {
    StringTableData t;
    // Slot 1, for example, gets sub-handle 0x50001: salt 5 above index 1.
    for (size_t i = 0; i < texts.size(); ++i) t.strings.push_back(Text(texts[i], Sub(static_cast<int>(i))));
    return Table(n, t);
}

}  // namespace stringtest
