// The table tests' harness.
#include "tests/script/TableFixture.h"

#include "core/cFile.h"

namespace tabletest {

std::vector<uint8_t> TableTest::TableBlock(const TableData& t) {
    fixture::DataFileWriter w;
    fixture::WriteTable(w, t);
    return w.Finish();
}

bool TableTest::ReadTable(gcTableTemplate* table, const std::vector<uint8_t>& bytes) {
    // The counter is shared with ReadInto; the "tt" prefix keeps the two kinds of file apart.
    const std::string name = "tt" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    const bool ok = table->Read(file, &objects);
    file.Close(true);
    return ok;
}

gcTableTemplate* TableTest::Table(unsigned int n, TableData t, bool* ok) {
    // Type 0 means that the caller named no enumeration. For n = 2 and three columns, one with
    // three entries is made as number 1002. This happens before the block is built, because the
    // block stores the reference; t is a copy, so the caller's data stays as it was.
    if (t.columnNames.type == 0) {
        MakeEnum(n + 1000, static_cast<int>(t.columns.size()));
        t.columnNames = R<cEnumeration>(n + 1000);
    }
    gcTableTemplate* table = Make<gcTableTemplate>(n);
    const bool read = ReadTable(table, TableBlock(t));
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read);
    return table;
}

std::vector<int> TableTest::Result(const gcTableTemplate* t) {
    std::vector<int> rows;
    // Only the part of the row order covered by the result count is copied; entries after it are
    // not part of the result.
    for (int i = 0; i < t->GetResultCount(); ++i) rows.push_back(t->GetRowOrder()[i]);
    return rows;
}

std::wstring TableTest::Text(const gcTableTemplate* t, int row, int column, int length) {
    // One extra place leaves room for the terminator. The '#' filling makes places that Get did
    // not write stand out from real text.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'#');
    t->GetColumn(column)->Get(row, buffer.data(), length);
    return buffer.data();
}

}  // namespace tabletest
