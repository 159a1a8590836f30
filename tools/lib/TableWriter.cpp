// Data-table and table-node writers.
#include "tools/lib/TableWriter.h"

namespace fixture {

// Builds data tables and the script nodes that read them. The column makers fill just the fields
// of one kind, and WriteColumn picks what to write by that type; WriteTable puts the columns in
// slots and TableFile wraps the table's block as a whole object file. The node makers return
// closures over copies of their arguments, and share one helper that chooses between the two
// selector forms by node version.
ColumnData ByteColumn(std::vector<uint8_t> cells) {
    ColumnData c;
    c.type = table_id::kColumnByte;
    c.bytes = std::move(cells);
    return c;
}

ColumnData ShortColumn(std::vector<int16_t> cells) {
    ColumnData c;
    c.type = table_id::kColumnShort;
    c.shorts = std::move(cells);
    return c;
}

ColumnData FloatColumn(std::vector<float> cells) {
    ColumnData c;
    c.type = table_id::kColumnFloat;
    c.floats = std::move(cells);
    return c;
}

ColumnData GuidColumn(std::vector<std::pair<uint32_t, uint32_t>> cells) {
    ColumnData c;
    c.type = table_id::kColumnGUID;
    c.guids = std::move(cells);
    return c;
}

ColumnData StringTableColumn(ObjRef table, bool flag) {
    ColumnData c;
    c.type = table_id::kColumnStringTable;
    c.stringTable = table;
    c.tableFlag = flag;
    return c;
}

// The buffer length is stored as given and is not checked against the cells, so the two can be set
// apart from each other.
ColumnData StringBufferColumn(int32_t bufferLength, std::vector<std::u16string> cells) {
    ColumnData c;
    c.type = table_id::kColumnStringBuffer;
    c.bufferLength = bufferLength;
    c.texts = std::move(cells);
    return c;
}

void WriteColumn(DataFileWriter& w, const ColumnData& c) {
    uint32_t version = c.version;
    // Zero means the kind's default; another value is kept and also steers the fields below, so a
    // string-table column of version 1 has no flag byte.
    if (version == 0)
        version = c.type == table_id::kColumnStringTable ? 2 : c.type == table_id::kColumnStringBuffer ? 3 : 1;
    w.Object(c.type).Begin(version);
    w.Begin(1).End();  // the column block
    switch (c.type) {
        case table_id::kColumnByte:
            w.S32(static_cast<int32_t>(c.bytes.size()));
            for (uint8_t b : c.bytes) w.U8(b);
            break;
        case table_id::kColumnShort:
            w.S32(static_cast<int32_t>(c.shorts.size()));
            for (int16_t s : c.shorts) w.S16(s);
            break;
        case table_id::kColumnFloat:
            w.S32(static_cast<int32_t>(c.floats.size()));
            for (float f : c.floats) w.F32(f);
            break;
        case table_id::kColumnGUID:
            w.S32(static_cast<int32_t>(c.guids.size()));
            // The count is of pairs, so two cells store 2 and then four words.
            for (const auto& g : c.guids) w.U32(g.first).U32(g.second);
            break;
        case table_id::kColumnStringTable:
            WriteObjRef(w, c.stringTable);
            if (version >= 2) w.U8(c.tableFlag ? 1 : 0);
            break;
        case table_id::kColumnStringBuffer:
            // The buffer length comes before the cell count. Each cell then has its own length in
            // 16-bit units, not bytes, with no terminator added.
            w.S32(c.bufferLength).S32(static_cast<int32_t>(c.texts.size()));
            for (const std::u16string& t : c.texts) {
                w.S32(static_cast<int32_t>(t.size()));
                for (char16_t ch : t) w.U16(ch);
            }
            break;
        // An unknown type still gets its header, column block and closing, but no cells.
        default:
            break;
    }
    w.End();
}

void WriteTable(DataFileWriter& w, const TableData& t) {
    w.Begin(t.version);
    w.ObjectBlock(t.name);
    WriteObjRef(w, t.columnNames);
    // Empty slots count too, so the columns after a gap keep their positions.
    w.S32(static_cast<int32_t>(t.columns.size()));
    for (const std::optional<ColumnData>& c : t.columns) {
        if (c)
            WriteColumn(w, *c);
        else
            w.NoObject();
    }
    // Three rows store 3, then 2, 1, 0.
    w.S32(t.rows);
    // The stored row numbers are rewritten by the reader: any values will do.
    for (int32_t i = 0; i < t.rows; ++i) w.S32(t.rows - 1 - i);
    w.End();
}

// The table's name goes to the file wrapper here and is written again in the table's own object
// block.
std::vector<uint8_t> TableFile(uint32_t guidA, uint32_t guidB, const TableData& t) {
    return ObjectFileBytes(false, table_id::kTableTemplate, guidA, guidB, t.name, 0,
                           [&](DataFileWriter& w) { WriteTable(w, t); });
}

void WriteDesiredTable(DataFileWriter& w, const TableSel& s, uint32_t version) {
    w.Begin(version);
    DesiredBase(w);
    w.Begin(1).S32(s.primary);
    WriteObjRef(w, s.named);
    // The first End closes the selection block, the second the selector around it.
    w.End().End();
}

Node DesiredTable(const TableSel& s, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(table_id::kDesiredTableTemplate);
        WriteDesiredTable(w, s, version);
    };
}

namespace {

// The selector inside a node: its blocks from `ownBlocksFrom` on, else a bare record.
void WriteTableSel(DataFileWriter& w, const TableSel& s, uint32_t version, uint32_t ownBlocksFrom) {
    // The threshold differs by node: a query passes 3, while the entry and information nodes pass
    // 2. A version 2 query therefore writes the bare record, which loses the primary, where a
    // version 2 entry keeps it.
    if (version >= ownBlocksFrom)
        WriteDesiredTable(w, s);
    else
        WriteObjRef(w, s.named);
}

}  // namespace

Node TableQuery(const TableQueryData& q) {
    return [=](DataFileWriter& w) {
        w.Object(table_id::kDoTableQuery).Begin(q.version);
        ActionBase(w);
        WriteTableSel(w, q.table, q.version, 3);
        Records(w, q.sortColumns);
        Records(w, q.sortDirections);
        Event(w, 2, q.filter);
        Event(w, 2, q.result);
        if (q.version >= 2) Event(w, 2, q.compare);
        if (q.version >= 4) Param(w, q.first);
        if (q.version >= 5) Param(w, q.second);
        // The event parameters came with version 4 but stay last, so version 5 puts its second
        // parameter before them and not at the end.
        if (q.version >= 4) Record(w, q.eventParams);
        w.End();
    };
}

Node TableEntry(const TableSel& table, const Node& row, const Node& column, const Node& profile, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(table_id::kValTableEntry).Begin(version);
        LValueBase(w);
        WriteTableSel(w, table, version, 2);
        Param(w, row);
        Param(w, column);
        if (version >= 3) Param(w, profile);
        w.End();
    };
}

Node TableInfo(const TableSel& table, int info, const Node& index, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(table_id::kValTableInfo).Begin(version);
        ValueBase(w);
        WriteTableSel(w, table, version, 2);
        w.S32(info);
        Param(w, index);
        w.End();
    };
}

}  // namespace fixture
