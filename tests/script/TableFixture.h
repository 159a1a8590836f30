// Set-up the table tests share: tables read from their blocks into the selection
// data set under chosen GUIDs, with a column enumeration of their own.
#pragma once
#include <vector>

#include "script/gcTableTemplate.h"
#include "tests/script/StringFixture.h"
#include "tools/lib/TableWriter.h"

namespace tabletest {

using namespace stringtest;
using fixture::ColumnData;
using fixture::TableData;
using fixture::TableSel;

class TableTest : public StringTest {
protected:
    using StringTest::Table;
    // A table with test GUID n from the block `t` states; when `t` names no column
    // enumeration, one of as many entries as it has columns is made (GUID n + 1000).
    gcTableTemplate* Table(unsigned int n, TableData t, bool* ok = nullptr);
    // Reads a whole file's bytes as the table's block.
    bool ReadTable(gcTableTemplate* table, const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> TableBlock(const TableData& t);

    // The first `count` entries of the row order.
    static std::vector<int> Result(const gcTableTemplate* t);
    static std::wstring Text(const gcTableTemplate* t, int row, int column, int length = 64);
};

}  // namespace tabletest
