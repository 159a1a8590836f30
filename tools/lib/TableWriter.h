// Writes data tables and the table script nodes for tests, benchmarks and fuzz
// seeds: a table's block with its columns, and the selector, query, cell and
// information nodes with the versions each block form belongs to.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace table_id {
constexpr uint32_t kTableTemplate = 534;
constexpr uint32_t kTableTemplateGroup = 535;
constexpr uint32_t kColumnByte = 578;
constexpr uint32_t kColumnShort = 579;
constexpr uint32_t kColumnFloat = 580;
constexpr uint32_t kColumnStringTable = 581;
constexpr uint32_t kColumnStringBuffer = 582;
constexpr uint32_t kColumnGUID = 583;
constexpr uint32_t kDesiredTableTemplate = 235;
constexpr uint32_t kValTableEntry = 536;
constexpr uint32_t kDoTableQuery = 538;
constexpr uint32_t kValTableInfo = 584;
}  // namespace table_id

// One column's record. Only the fields of its kind are written; version 0 writes
// the kind's current version (StringTable 2, StringBuffer 3, the others 1).
struct ColumnData {
    uint32_t type = table_id::kColumnByte;
    uint32_t version = 0;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> shorts;
    std::vector<float> floats;
    std::vector<std::pair<uint32_t, uint32_t>> guids;
    ObjRef stringTable;
    bool tableFlag = true;
    int32_t bufferLength = 0;
    // Stored exactly as given (add the terminator where the cell should have one).
    std::vector<std::u16string> texts;
};
ColumnData ByteColumn(std::vector<uint8_t> cells);
ColumnData ShortColumn(std::vector<int16_t> cells);
ColumnData FloatColumn(std::vector<float> cells);
ColumnData GuidColumn(std::vector<std::pair<uint32_t, uint32_t>> cells);
ColumnData StringTableColumn(ObjRef table, bool flag = true);
ColumnData StringBufferColumn(int32_t bufferLength, std::vector<std::u16string> cells);
void WriteColumn(DataFileWriter& w, const ColumnData& c);

// A table's block (version 1 current): the object block, the column enumeration's
// record, the columns (nullopt leaves a slot empty) and `rows` row entries.
struct TableData {
    uint32_t version = 1;
    std::string name = "Table";
    ObjRef columnNames{};
    std::vector<std::optional<ColumnData>> columns;
    int32_t rows = 0;
};
void WriteTable(DataFileWriter& w, const TableData& t);
std::vector<uint8_t> TableFile(uint32_t guidA, uint32_t guidB, const TableData& t);

// A table selector kept inside a node: its own blocks when the node's version holds
// them, else the named table's bare record.
struct TableSel {
    int primary = 1;
    ObjRef named{};
};
// The selector's own block (version 1): the selector base and the selection.
void WriteDesiredTable(DataFileWriter& w, const TableSel& s, uint32_t version = 1);
// A table selector as an owned record.
Node DesiredTable(const TableSel& s, uint32_t version = 1);

struct TableQueryData {
    uint32_t version = 5;
    TableSel table;
    Nodes sortColumns;
    Nodes sortDirections;
    Nodes filter;
    Nodes result;
    Nodes compare;
    Node first;
    Node second;
    Node eventParams;
};
Node TableQuery(const TableQueryData& q);
// Version 3 carries the profile value; the selector has its own blocks from 2.
Node TableEntry(const TableSel& table, const Node& row, const Node& column, const Node& profile = nullptr,
                uint32_t version = 3);
Node TableInfo(const TableSel& table, int info, const Node& index, uint32_t version = 2);

}  // namespace fixture
