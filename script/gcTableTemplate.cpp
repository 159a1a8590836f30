// Data tables: the six column kinds, the table's data block and reset, queries with
// their stable sort, copies and the bit-stream form.
#include "script/gcTableTemplate.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStableSort.h"
#include "core/cStream.h"
#include "core/cString.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Stores a table as typed columns, one cell array or string table per column, beside a row array
// whose size is the row count. Loading reads names, columns and a row count, then Reset brings the
// column slots, row numbers and cell counts into line. Query works on row numbers alone: it
// filters them into the front of the row array, sorts that stretch and lets a result event thin
// it, so cells stay where they are. Sorting packs cells into integer keys where it can and
// otherwise asks the columns' Compare, and both routes have to give the same order. The bit-stream
// form carries cell values between tables of equal shape, and a failed read leaves the target
// table as it was.
cDEFINE_TYPE(gcTableColumn, cBase, 577, "TableColumn", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcTableColumnByte, gcTableColumn, 578, "TableColumnByte", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableColumnShort, gcTableColumn, 579, "TableColumnShort", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableColumnFloat, gcTableColumn, 580, "TableColumnFloat", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableColumnStringTable, gcTableColumn, 581, "TableColumnStringTable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableColumnStringBuffer, gcTableColumn, 582, "TableColumnStringBuffer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableColumnGUID, gcTableColumn, 583, "TableColumnGUID", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableTemplate, cObject, 534, "TableTemplate", "TableTemplates", "tt", 4, cType::kExternal | 0x4);
cDEFINE_TYPE(gcTableTemplateGroup, cGroup, 535, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcTableTemplate::Type()));

namespace {

// printf-style into a wide buffer of `length` characters: at most length - 1 of them
// and a terminator.
void FormatCell(wchar_t* buffer, int length, const char* format, ...) {
    if (!buffer || length < 1) return;
    // The longest text formatted here is a large negative float under "%.2f": a sign, 39 digits
    // and ".00" make 43 characters, which fits. A longer format would be cut at 63.
    char text[64];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int n = 0;
    // The cast through unsigned char stops a char above 127 from being sign-extended into a wrong
    // wide character. With length 4, "1234" becomes "123" and the zero.
    for (; n < length - 1 && text[n]; ++n) buffer[n] = static_cast<unsigned char>(text[n]);
    buffer[n] = 0;
}

void EmptyText(wchar_t* buffer, int length) {
    if (buffer && length > 0) buffer[0] = 0;
}

// Rows are checked against the column's own cell count, not the table's row count, because a
// column put in by SetColumn may hold fewer cells.
template <typename T>
bool HasCell(const cArray<T>& cells, int row) {
    return row >= 0 && row < cells.GetSize();
}

// The block of a column kind in [first, last] around the empty column block.
template <typename Column>
bool ReadColumnBlock(Column& column, cReadBlock& block, unsigned int first, unsigned int last, cFile& file,
                     cMemPool* pool) {
    // The qualified call runs the base reader on the nested block; a plain column.Read would
    // re-enter the caller and recurse. Testing the version first means that a block of another
    // version is skipped before any cell is touched.
    const unsigned int version = block.GetVersion();
    if (version >= first && version <= last && column.gcTableColumn::Read(file, pool)) return true;
    block.Skip();
    return false;
}

// Cells of a numeric kind in the stream: a 32-bit count, then each cell.
template <typename T, typename WriteCell>
void WriteCells(cOutStream& out, const cArray<T>& cells, WriteCell write) {
    out.Write(cells.GetSize(), 32, true);
    for (int i = 0; i < cells.GetSize(); ++i) write(cells[i]);
}

// A save of the column's own shape holds as many cells as the column: another count
// is refused before anything is allocated.
template <typename T, typename ReadCell>
bool ReadCells(cInStream& in, cArray<T>& cells, ReadCell read) {
    const int count = in.ReadCount(2);
    // The cells are then overwritten in place, so a stream that ends halfway leaves a mixture of
    // old and new values. gcTableTemplate::Read therefore calls this on copies.
    if (in.IsUnderflow() || count != cells.GetSize()) return false;
    for (int i = 0; i < count; ++i) read(cells[i]);
    return !in.IsUnderflow();
}

// Asks for the exact type, since the static_cast has no check of its own. Null or another kind
// gives null, which the CopyData methods take as nothing to copy.
template <typename Column>
const Column* SameKind(const cBase* source) {
    return source && source->GetType() == Column::Type() ? static_cast<const Column*>(source) : nullptr;
}

int Sign(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// --- gcTableColumn -----------------------------------------------------------------------------

void gcTableColumn::GetName(char* out) const {
    // No length is passed on, so the caller's buffer must have room for the type name and its
    // terminator.
    const char* name = GetType()->GetFriendlyName();
    cStrCopy(out, name ? name : "");
}

// These base accessors are what a kind answers when it does not override them: zero, empty text,
// an empty handle or a default GUID.
float gcTableColumn::Get(int) const { return 0.0f; }

void gcTableColumn::Get(int, wchar_t* buffer, int length) const { EmptyText(buffer, length); }

// The result tells whether the kind deals in string handles, not whether the row holds a string.
bool gcTableColumn::Get(int, gcStringHandle* out) const {
    if (out) out->Empty();
    return false;
}

void gcTableColumn::Get(int, cGUID* out) const {
    if (out) *out = cGUID();
}

// Adds no bits, and the matching Read below takes none, so a kind without a stream form leaves the
// following columns aligned.
void gcTableColumn::Write(cOutStream&) const {}

bool gcTableColumn::Read(cInStream&) { return true; }

// The base block holds no fields, but it lies inside the block of each kind and has to be consumed
// before the cells that follow it.
bool gcTableColumn::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// --- Byte --------------------------------------------------------------------------------------

gcTableColumnByte::~gcTableColumnByte() {}

// The cell count comes from the file and is not compared with the table here; the Reset at the end
// of gcTableTemplate::Read resizes the column to the row count.
bool gcTableColumnByte::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadColumnBlock(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_cells);
    return !block.IsDamaged();
}

void gcTableColumnByte::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

// A source of another kind leaves the cells unchanged without any report, which is why the table's
// assignment compares types before it calls this.
void gcTableColumnByte::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnByte* other = SameKind<gcTableColumnByte>(source)) m_cells = other->m_cells;
}

void gcTableColumnByte::SetSize(int rows) { m_cells.SetSize(rows, 0); }

// Values outside 0 to 255 wrap instead of clamping: 300 & 0xFF stores 44, and -1 stores 255. A row
// without a cell is ignored.
void gcTableColumnByte::Set(int row, const wchar_t* text, bool) {
    if (HasCell(m_cells, row)) m_cells[row] = static_cast<unsigned char>(cAtoI(text) & 0xFF);
}

void gcTableColumnByte::Set(int row, float value) {
    if (HasCell(m_cells, row)) m_cells[row] = static_cast<unsigned char>(gcTruncate(value) & 0xFF);
}

// A row without a cell reads as 0, the same as a stored 0; the text form tells them apart, giving
// "" for the first and "0" for the second.
float gcTableColumnByte::Get(int row) const { return HasCell(m_cells, row) ? m_cells[row] : 0.0f; }

void gcTableColumnByte::Get(int row, wchar_t* buffer, int length) const {
    if (HasCell(m_cells, row))
        FormatCell(buffer, length, "%i", m_cells[row]);
    else
        EmptyText(buffer, length);
}

// Compares the stored unsigned values, so a cell set from -1 holds 255 and sorts after 254. A
// missing cell ties with any row.
int gcTableColumnByte::Compare(int a, int b) const {
    if (!HasCell(m_cells, a) || !HasCell(m_cells, b)) return 0;
    return Sign(m_cells[a], m_cells[b]);
}

// Ten rows take 32 + 10 * 8 = 112 bits. The cell width here and in Read below must change
// together.
void gcTableColumnByte::Write(cOutStream& out) const {
    WriteCells(out, m_cells, [&](unsigned char c) { out.Write(c, 8, true); });
}

bool gcTableColumnByte::Read(cInStream& in) {
    return ReadCells(in, m_cells, [&](unsigned char& c) { in.Read(c, 8, true); });
}

// --- Short -------------------------------------------------------------------------------------

gcTableColumnShort::~gcTableColumnShort() {}

bool gcTableColumnShort::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadColumnBlock(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_cells);
    return !block.IsDamaged();
}

void gcTableColumnShort::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

void gcTableColumnShort::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnShort* other = SameKind<gcTableColumnShort>(source)) m_cells = other->m_cells;
}

void gcTableColumnShort::SetSize(int rows) { m_cells.SetSize(rows, 0); }

// The low 16 bits are kept and read as signed: 40000 is stored as 40000 - 65536 = -25536.
void gcTableColumnShort::Set(int row, const wchar_t* text, bool) {
    if (HasCell(m_cells, row)) m_cells[row] = static_cast<short>(cAtoI(text) & 0xFFFF);
}

void gcTableColumnShort::Set(int row, float value) {
    if (HasCell(m_cells, row)) m_cells[row] = static_cast<short>(gcTruncate(value) & 0xFFFF);
}

float gcTableColumnShort::Get(int row) const { return HasCell(m_cells, row) ? m_cells[row] : 0.0f; }

void gcTableColumnShort::Get(int row, wchar_t* buffer, int length) const {
    if (HasCell(m_cells, row))
        FormatCell(buffer, length, "%i", m_cells[row]);
    else
        EmptyText(buffer, length);
}

// The order is signed. The 0x8000 flip in cRowKeys::Fill reproduces it for the key sort, so a
// change here needs one there.
int gcTableColumnShort::Compare(int a, int b) const {
    if (!HasCell(m_cells, a) || !HasCell(m_cells, b)) return 0;
    return Sign(m_cells[a], m_cells[b]);
}

void gcTableColumnShort::Write(cOutStream& out) const {
    WriteCells(out, m_cells, [&](short c) { out.Write(c, 16, true); });
}

bool gcTableColumnShort::Read(cInStream& in) {
    return ReadCells(in, m_cells, [&](short& c) { in.Read(c, 16, true); });
}

// --- Float -------------------------------------------------------------------------------------

gcTableColumnFloat::~gcTableColumnFloat() {}

bool gcTableColumnFloat::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadColumnBlock(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_cells);
    return !block.IsDamaged();
}

void gcTableColumnFloat::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

void gcTableColumnFloat::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnFloat* other = SameKind<gcTableColumnFloat>(source)) m_cells = other->m_cells;
}

void gcTableColumnFloat::SetSize(int rows) { m_cells.SetSize(rows, 0.0f); }

void gcTableColumnFloat::Set(int row, const wchar_t* text, bool) {
    if (HasCell(m_cells, row)) m_cells[row] = cAtoF(text);
}

void gcTableColumnFloat::Set(int row, float value) {
    if (HasCell(m_cells, row)) m_cells[row] = value;
}

float gcTableColumnFloat::Get(int row) const { return HasCell(m_cells, row) ? m_cells[row] : 0.0f; }

// The text is rounded to two decimals while the cell keeps its full value: 1.239 shows as "1.24".
// Storing that text back through Set would lose the rest.
void gcTableColumnFloat::Get(int row, wchar_t* buffer, int length) const {
    if (HasCell(m_cells, row))
        FormatCell(buffer, length, "%.2f", static_cast<double>(m_cells[row]));
    else
        EmptyText(buffer, length);
}

int gcTableColumnFloat::Compare(int a, int b) const {
    if (!HasCell(m_cells, a) || !HasCell(m_cells, b)) return 0;
    const float x = m_cells[a];
    const float y = m_cells[b];
    // Quiet comparisons: a NaN is unordered, not an error.
    return std::isless(x, y) ? -1 : (std::isgreater(x, y) ? 1 : 0);
}

void gcTableColumnFloat::Write(cOutStream& out) const {
    WriteCells(out, m_cells, [&](float c) { out.Write(c, true); });
}

bool gcTableColumnFloat::Read(cInStream& in) {
    return ReadCells(in, m_cells, [&](float& c) { in.Read(c, true); });
}

// --- StringTable -------------------------------------------------------------------------------

gcTableColumnStringTable::~gcTableColumnStringTable() {}

bool gcTableColumnStringTable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!ReadColumnBlock(*this, block, 1, 2, file, pool)) return false;
    m_stringTable.Read(block);
    // Version 1 blocks carry no flag, so for them the column keeps the value it already has.
    if (block.GetVersion() >= 2) block.Read(m_bTableFlag);
    return !block.IsDamaged();
}

void gcTableColumnStringTable::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

// Takes over the reference and its flag; no text is copied cell by cell here.
void gcTableColumnStringTable::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnStringTable* other = SameKind<gcTableColumnStringTable>(source)) {
        m_stringTable = other->m_stringTable;
        m_bTableFlag = other->m_bTableFlag;
    }
}

void gcTableColumnStringTable::VisitReferences(unsigned int mask, cBase* from,
                                               void (*callback)(cBase*, cBase*, void*), void* user,
                                               unsigned int options) {
    // The base gets the caller's `from`, while the string table is reported with this column as
    // its holder.
    gcTableColumn::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_stringTable, mask, this, callback, user, options);
}

// The rows belong to the referenced string table, so resizing the data table resizes that object.
// Without a table there is nothing to size.
void gcTableColumnStringTable::SetSize(int rows) {
    if (gcStringTable* table = m_stringTable.Get()) table->SetSize(rows);
}

void gcTableColumnStringTable::Set(int row, const wchar_t* text, bool flag) {
    // A set flag turns the call into a no-op for this kind; the other kinds ignore the parameter.
    if (flag) return;
    gcStringTable* table = m_stringTable.Get();
    if (!table) return;
    // The option is put on the string table before the text, so that the Set below runs under this
    // column's flag and not under one left by an earlier user of the table.
    table->SetOption(m_bTableFlag);
    table->Set(row, text);
}

void gcTableColumnStringTable::Get(int row, wchar_t* buffer, int length) const {
    const gcStringTable* table = m_stringTable.Get();
    const gcString* s = table ? table->Get(row) : nullptr;
    if (!buffer || length < 1) return;
    cStrCopy(buffer, s ? s->Get() : L"", length);
}

// True marks a kind that yields handles, even when no string was found. In that case *out is not
// written, unlike in the base version, which empties it.
bool gcTableColumnStringTable::Get(int row, gcStringHandle* out) const {
    const gcStringTable* table = m_stringTable.Get();
    if (table && out)
        if (const gcString* s = table->Get(row)) *out = gcStringHandle(table, s->GetHandle());
    return true;
}

// Missing strings are not turned into ties here as in the array kinds: they reach cStrCompare as
// null, and its answer places them.
int gcTableColumnStringTable::Compare(int a, int b) const {
    const gcStringTable* table = m_stringTable.Get();
    const gcString* x = table ? table->Get(a) : nullptr;
    const gcString* y = table ? table->Get(b) : nullptr;
    return cStrCompare(x ? x->Get() : nullptr, y ? y->Get() : nullptr, true);
}

// --- StringBuffer ------------------------------------------------------------------------------

namespace {

// Every text cell ends in a zero, whatever was stored or written into it.
void TerminateCells(cArray<cArray<wchar_t>>& cells) {
    // The last slot is overwritten, so a cell of n characters holds at most n - 1 of text. Cells
    // of size 0 are passed over, as they have no last slot.
    for (int i = 0; i < cells.GetSize(); ++i)
        if (const int n = cells[i].GetSize()) cells[i][n - 1] = 0;
}

// An empty cell has no element 0 to point at, hence the null.
const wchar_t* CellText(const cArray<wchar_t>& cell) { return cell.GetSize() ? &cell[0] : nullptr; }

}  // namespace

gcTableColumnStringBuffer::~gcTableColumnStringBuffer() {}

bool gcTableColumnStringBuffer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!ReadColumnBlock(*this, block, 3, 3, file, pool)) return false;
    block.Read(m_nBufferLength);
    // Every cell is allocated at this length: a length no text could fill (scripts
    // hand texts over in buffers of kMaxBufferLength) is damage, not data.
    if (m_nBufferLength > kMaxBufferLength) {
        // Cleared so that the refused length does not stay behind in the column for a later
        // SetSize to allocate with.
        m_nBufferLength = 0;
        block.MarkDamaged();
        return false;
    }
    block.Read(m_cells);
    // Cells from the file may lack a final zero, and Get and Compare treat them as terminated
    // strings.
    TerminateCells(m_cells);
    return !block.IsDamaged();
}

void gcTableColumnStringBuffer::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

void gcTableColumnStringBuffer::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnStringBuffer* other = SameKind<gcTableColumnStringBuffer>(source)) {
        m_nBufferLength = other->m_nBufferLength;
        m_cells = other->m_cells;
    }
}

void gcTableColumnStringBuffer::SetSize(int rows) {
    m_cells.SetSize(rows, cArray<wchar_t>());
    const int length = GetBufferLength();
    // Brings every cell to the common length, including cells loaded from a file at some other
    // size. A cell cut shorter may lose its end, so the terminators are renewed afterwards.
    for (int i = 0; i < m_cells.GetSize(); ++i) m_cells[i].SetSize(length, 0);
    TerminateCells(m_cells);
}

void gcTableColumnStringBuffer::Set(int row, const wchar_t* text, bool) {
    if (!HasCell(m_cells, row)) return;
    cArray<wchar_t>& cell = m_cells[row];
    // The cell can be smaller than the nominal length, for instance after a refused allocation, so
    // the smaller of the two limits the copy. At 0 there is no cell[0] to write to.
    const int room = cell.GetSize() < GetBufferLength() ? cell.GetSize() : GetBufferLength();
    if (room > 0) cStrCopy(&cell[0], text, room);
}

void gcTableColumnStringBuffer::Get(int row, wchar_t* buffer, int length) const {
    if (!buffer || length < 1) return;
    if (!HasCell(m_cells, row) || m_cells[row].GetSize() == 0) {
        buffer[0] = 0;
        return;
    }
    const cArray<wchar_t>& cell = m_cells[row];
    // Three limits apply: the caller's buffer, the nominal length and the cell's real size. With
    // 64, 32 and 16 the copy is limited to 16.
    int n = length < GetBufferLength() ? length : GetBufferLength();
    if (n > cell.GetSize()) n = cell.GetSize();
    cStrCopy(buffer, &cell[0], n);
}

int gcTableColumnStringBuffer::Compare(int a, int b) const {
    if (!HasCell(m_cells, a) || !HasCell(m_cells, b)) return 0;
    return cStrCompare(CellText(m_cells[a]), CellText(m_cells[b]), true);
}

// Each cell is written with its own size, its characters at 16 bits and the terminator included.
// Two cells of 4 characters take 32 + 2 * (32 + 64) = 224 bits.
void gcTableColumnStringBuffer::Write(cOutStream& out) const {
    out.Write(m_cells.GetSize(), 32, true);
    for (int i = 0; i < m_cells.GetSize(); ++i) {
        const cArray<wchar_t>& cell = m_cells[i];
        out.Write(cell.GetSize(), 32, true);
        for (int c = 0; c < cell.GetSize(); ++c) out.Write(cell[c], 16, true);
    }
}

bool gcTableColumnStringBuffer::Read(cInStream& in) {
    const int length = GetBufferLength();
    const int count = in.ReadCount(2);
    if (in.IsUnderflow() || count != m_cells.GetSize()) return false;
    for (int i = 0; i < count; ++i) {
        const int n = in.ReadCount(2);
        cArray<wchar_t>& cell = m_cells[i];
        // A text the buffer cannot hold is a save of another shape.
        if (n > length || in.IsUnderflow() || !cell.SetSize(length, 0)) return false;
        // Runs over the full buffer, not just the n stored characters, to clear old text: with n =
        // 3 and length 8, slots 0 to 2 come from the stream and 3 to 7 become zero.
        for (int c = 0; c < length; ++c) {
            cell[c] = 0;
            if (c < n) in.Read(cell[c], 16, true);
        }
        // A stored text that fills the whole buffer gives up its last character to the terminator.
        cell[length - 1] = 0;
    }
    return !in.IsUnderflow();
}

// --- GUID --------------------------------------------------------------------------------------

gcTableColumnGUID::~gcTableColumnGUID() {}

bool gcTableColumnGUID::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadColumnBlock(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_cells);
    return !block.IsDamaged();
}

void gcTableColumnGUID::AssignCopy(const cBase* source) { CopyData(dcast<const gcTableColumn*>(source)); }

void gcTableColumnGUID::CopyData(const gcTableColumn* source) {
    if (const gcTableColumnGUID* other = SameKind<gcTableColumnGUID>(source)) m_cells = other->m_cells;
}

void gcTableColumnGUID::SetSize(int rows) { m_cells.SetSize(rows, cGUID()); }

void gcTableColumnGUID::Set(int row, const wchar_t* text, bool) {
    if (!HasCell(m_cells, row)) return;
    // Room for the 16 hex digits of a GUID and a terminator, with some to spare; the size passed
    // below bounds the copy for longer texts.
    char narrow[32];
    cStrCopy(narrow, text, static_cast<int>(sizeof narrow));
    unsigned int a = 0, b = 0;
    // The width of 8 splits the digits into two halves: "0000000A0000000B" gives a = 10 and b =
    // 11. Both start at 0, so a half that is not parsed stays 0; "1F" gives a = 31 and b = 0.
    sscanf(narrow, "%8X%8X", &a, &b);
    m_cells[row] = cGUID(a, b);
}

// A GUID has no numeric value, so the number works as a test: 1 for a cell that differs from the
// default GUID, 0 for a default or missing one.
float gcTableColumnGUID::Get(int row) const {
    return HasCell(m_cells, row) && m_cells[row] != cGUID() ? 1.0f : 0.0f;
}

void gcTableColumnGUID::Get(int row, wchar_t* buffer, int length) const {
    // Zero padding makes this 16 digits in the layout that Set parses, so the text converts back
    // to the same GUID. The buffer needs 17 characters to take it whole.
    if (HasCell(m_cells, row))
        FormatCell(buffer, length, "%08X%08X", m_cells[row].a, m_cells[row].b);
    else
        EmptyText(buffer, length);
}

void gcTableColumnGUID::Get(int row, cGUID* out) const {
    if (out) *out = HasCell(m_cells, row) ? m_cells[row] : cGUID();
}

// cRowKeys places a above b in its 64-bit key, so operator< has to order by a first and then by b
// for the two sort routes to agree.
int gcTableColumnGUID::Compare(int a, int b) const {
    if (!HasCell(m_cells, a) || !HasCell(m_cells, b)) return 0;
    const cGUID& x = m_cells[a];
    const cGUID& y = m_cells[b];
    return x < y ? -1 : (y < x ? 1 : 0);
}

// --- gcTableTemplate ---------------------------------------------------------------------------

gcTableTemplate::gcTableTemplate(cBase* owner) : cObject(owner), m_columns(this) {}

gcTableTemplate::~gcTableTemplate() {}

bool gcTableTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_columnNames.Read(block);
    m_columns.Read(block);
    // Only the row count is kept: Reset numbers the rows.
    int rows = 0;
    if (block.ReadCount(rows, 4)) {
        // The stored row numbers are passed over at 4 bytes apiece, so 100 rows skip 400 bytes.
        block.SkipBytes(static_cast<unsigned int>(rows) * 4u);
        if (!m_rowOrder.SetSize(rows, 0)) block.MarkDamaged();
    }
    // The outcome is noted first, then Reset runs even for a damaged block, so that slots, rows
    // and columns agree whatever was read.
    const bool ok = !block.IsDamaged();
    Reset(pool, false);
    return ok;
}

// There is one column slot per name in the enumeration, and none without an enumeration. Both
// parameters are unused.
void gcTableTemplate::Reset(cMemPool*, bool) {
    const cEnumeration* names = m_columnNames.Get();
    m_columns.SetSize(names ? names->GetSize() : 0);
    // Passing the current count back in is not idle: it renumbers the rows and resizes the
    // columns, which may have arrived from the file at other sizes.
    SetNumRows(GetNumRows());
    m_nResultCount = 0;
}

void gcTableTemplate::SetNumRows(int n) {
    if (n < 0) n = 0;
    // Columns follow the row array, so a refused allocation leaves the two agreeing.
    if (!m_rowOrder.SetSize(n, 0)) n = m_rowOrder.GetSize();
    // Row numbers return to 0, 1, 2 and so on, which discards any order left by a query.
    for (int i = 0; i < n; ++i) m_rowOrder[i] = i;
    for (int i = 0; i < m_columns.GetSize(); ++i)
        if (gcTableColumn* column = m_columns.Get(i)) column->SetSize(n);
}

// An index outside the slots is ignored. The object is not resized here, so its cell count may
// differ from the row count until SetNumRows runs.
void gcTableTemplate::SetColumn(int column, gcTableColumn* object) {
    if (column >= 0 && column < m_columns.GetSize()) m_columns.Set(column, object);
}

void gcTableTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_columnNames, mask, this, callback, user, options);
    for (int i = 0; i < m_columns.GetSize(); ++i)
        if (gcTableColumn* column = m_columns.Get(i)) cVisitReference(column, mask, this, callback, user, options);
}

void gcTableTemplate::AssignCopy(const cBase* source) {
    if (const gcTableTemplate* other = dcast<const gcTableTemplate*>(source)) *this = *other;
}

// m_bQuerying is left out, because it describes a query running on this object and not the table's
// data.
gcTableTemplate& gcTableTemplate::operator=(const gcTableTemplate& other) {
    if (&other == this) return *this;
    m_columnNames = other.m_columnNames;
    m_rowOrder = other.m_rowOrder;
    m_nResultCount = other.m_nResultCount;
    // New columns are allocated from the pool this table lives in, not from the pool of the
    // source.
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_columns.SetSize(other.m_columns.GetSize());
    for (int i = 0; i < m_columns.GetSize(); ++i) {
        // A column of the same kind keeps its object and receives the cells; a differing or absent
        // one is replaced by a fresh copy owned by this table.
        const gcTableColumn* from = other.m_columns.Get(i);
        gcTableColumn* to = m_columns.Get(i);
        if (!from)
            m_columns.DeleteItem(i);
        else if (to && to->GetType() == from->GetType())
            to->CopyData(from);
        else
            m_columns.Set(i, static_cast<gcTableColumn*>(from->Copy(pool, this)));
    }
    return *this;
}

// Tells whether row a goes before row b; the first key that does not tie decides. With c = -1, a
// positive direction gives true and a negative one false, so positive means ascending.
bool gcTableTemplateRowCompare::operator()(int a, int b) const {
    for (int k = 0; k < keyCount; ++k) {
        const gcTableColumn* column = table->GetColumn(keyColumns[k]);
        int c = column ? column->Compare(a, b) : 0;
        if (compareEvent) {
            // A fresh copy for each call. The event sees the column, both rows and the built-in
            // result, followed by the query's own first two parameters.
            gcEventStackData data = *stackData;
            data.m_fParams[0] = static_cast<float>(keyColumns[k]);
            data.m_fParams[1] = static_cast<float>(a);
            data.m_fParams[2] = static_cast<float>(b);
            data.m_fParams[3] = static_cast<float>(c);
            data.m_fParams[4] = stackData->m_fParams[0];
            data.m_fParams[5] = stackData->m_fParams[1];
            // The event's answer replaces the built-in one, even where that had already decided.
            // An answer that truncates to 0 is a tie and passes on to the next key.
            c = gcTruncate(compareEvent->Apply(*params, data));
        }
        // Before when the comparison and the direction have opposite signs.
        if (c != 0) return (c < 0) != (keyDirections[k] < 0);
    }
    // A tie on all keys is "not before" in both directions, which lets a stable sort keep the
    // incoming order.
    return false;
}

namespace {

// Row keys whose unsigned order is a column's Compare order, one key per sort key,
// packed from the top of 64-bit words: the first key is the most significant, a key
// that does not fit the rest of a word starts the next, a descending key is inverted.
class cRowKeys {
public:
    // False when some key has no exact key form for these rows.
    bool Build(const gcTableTemplateRowCompare& compare, const int* rows, int count) {
        // The first pass counts words, the second fills them, and both must pack alike. Float,
        // short, byte and GUID keys use 32 + 16 + 8 = 56 bits of word 0, and the GUID opens word
        // 1; the shifts are 32, 16, 8 and 0.
        int bits[gcTableTemplate::kMaxSortKeys];
        // Starting at 64, as if a word were full, makes the first key open word 0 through the same
        // test as any later one.
        int words = 0, used = 64;
        for (int k = 0; k < compare.keyCount; ++k) {
            bits[k] = KeyBits(compare.table->GetColumn(compare.keyColumns[k]));
            // One key without a key form gives up the whole build, and SortRows falls back to the
            // merge sort.
            if (bits[k] == 0) return false;
            if (used + bits[k] > 64) {
                ++words;
                used = 0;
            }
            used += bits[k];
        }
        m_nWords = words;
        // The size is tested before the int product is used for the allocation. The words have to
        // start at zero, because FillCells ORs its bits into them.
        if (static_cast<long>(count) * words > cArray<uint64_t>::kMaxSize || !m_keys.SetSize(count * words, 0))
            return false;
        used = 64;
        int word = -1;
        for (int k = 0; k < compare.keyCount; ++k) {
            if (used + bits[k] > 64) {
                ++word;
                used = 0;
            }
            used += bits[k];
            // The mask covers just this key's bits, so inverting leaves its neighbours alone. For
            // a descending byte it is 0xFF: 3 becomes 252 and 5 becomes 250, which puts 5 first.
            const uint64_t flip = compare.keyDirections[k] < 0 ? ~uint64_t(0) >> (64 - bits[k]) : 0;
            if (!Fill(compare.table->GetColumn(compare.keyColumns[k]), rows, count, word, 64 - used, flip))
                return false;
        }
        return true;
    }
    // Needs a Build that returned true with at least one row and one key, or there is no element
    // 0.
    const uint64_t* Keys() const { return &m_keys[0]; }
    int Words() const { return m_nWords; }

private:
    // The widths equal the cell sizes, so no value is shortened. 0 means that there is no key
    // form, as for an empty slot.
    static int KeyBits(const gcTableColumn* column) {
        if (!column) return 0;
        const cType* type = column->GetType();
        if (type == gcTableColumnByte::Type()) return 8;
        if (type == gcTableColumnShort::Type()) return 16;
        if (type == gcTableColumnFloat::Type()) return 32;
        if (type == gcTableColumnGUID::Type()) return 64;
        return 0;  // texts compare through cStrCompare
    }

    // Ascending floats as ascending unsigned words: -0 is 0, negatives turned round.
    static uint64_t FloatKey(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        // Compare calls -0 and 0 equal, so they need the same key; otherwise they would be ordered
        // where a later key or the incoming order should decide.
        if (u == 0x80000000u) u = 0;
        // Inverting a negative makes the larger magnitude the smaller key, and the set top bit
        // lifts the others above them: -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF, 0 gives
        // 0x80000000 and 1 gives 0xBF800000.
        return u & 0x80000000u ? ~u : u | 0x80000000u;
    }

    template <typename Cell, typename ToKey>
    bool FillCells(const cArray<Cell>& cells, const int* rows, int count, int word, int shift, uint64_t flip,
                   ToKey toKey) {
        // A row without a cell compares equal to every row: no key can say that.
        const unsigned limit = static_cast<unsigned>(cells.GetSize());
        // The unsigned comparison catches negative rows as well, since -1 turns into a very large
        // number.
        for (int i = 0; i < count; ++i)
            if (static_cast<unsigned>(rows[i]) >= limit) return false;
        uint64_t* out = &m_keys[word];
        // Words of one row lie together, so this steps by m_nWords: with two words per row, word 1
        // of entry 3 is at 1 + 3 * 2 = 7.
        for (int i = 0; i < count; ++i) out[static_cast<long>(i) * m_nWords] |= (toKey(cells[rows[i]]) ^ flip) << shift;
        return true;
    }

    // KeyBits has already refused other kinds, so what is left after the three tests is a float
    // column and the last cast holds.
    bool Fill(const gcTableColumn* column, const int* rows, int count, int word, int shift, uint64_t flip) {
        const cType* type = column->GetType();
        if (type == gcTableColumnByte::Type())
            return FillCells(static_cast<const gcTableColumnByte*>(column)->m_cells, rows, count, word, shift, flip,
                             [](unsigned char c) { return uint64_t(c); });
        // Flipping the sign bit turns signed order into unsigned order: -1 becomes 0x7FFF and 0
        // becomes 0x8000.
        if (type == gcTableColumnShort::Type())
            return FillCells(static_cast<const gcTableColumnShort*>(column)->m_cells, rows, count, word, shift, flip,
                             [](short c) { return uint64_t(static_cast<uint16_t>(c) ^ 0x8000u); });
        if (type == gcTableColumnGUID::Type())
            return FillCells(static_cast<const gcTableColumnGUID*>(column)->m_cells, rows, count, word, shift, flip,
                             [](const cGUID& g) { return uint64_t(g.a) << 32 | g.b; });
        // A NaN compares equal to every value, so it orders by no key either.
        const cArray<float>& cells = static_cast<const gcTableColumnFloat*>(column)->m_cells;
        // The range test comes first so that a missing cell is not read here; FillCells refuses
        // such a row afterwards.
        for (int i = 0; i < count; ++i)
            if (static_cast<unsigned>(rows[i]) < static_cast<unsigned>(cells.GetSize()) && cIsNaN(cells[rows[i]]))
                return false;
        return FillCells(cells, rows, count, word, shift, flip, FloatKey);
    }

    // Indexed by position in the list being sorted, not by row number: m_nWords words for each
    // entry.
    cArray<uint64_t> m_keys;
    int m_nWords = 0;
};

}  // namespace

void gcTableTemplate::SortRows(int* rows, int count, const gcTableTemplateRowCompare& compare) {
    if (count < 2) return;
    // Short runs are the insertion sort either way. A comparison event is script code
    // whose every call may be seen, so it runs in the merge's own sequence.
    if (count >= cStableSortDetail::kInsertionLimit && !compare.compareEvent && compare.keyCount > 0) {
        // Keys whose unsigned order is the predicate's order make the result the one
        // any stable sort gives, the merge's included.
        cRowKeys keys;
        cArray<int> room;
        // One allocation serves three stretches of count entries: the order, the sort's second
        // buffer and a copy of the input. If the keys or the room cannot be had, the merge sort
        // below does the work.
        if (keys.Build(compare, rows, count) && room.SetSize(3 * count, 0)) {
            int* order = &room[0];
            int* given = order + 2 * count;
            memcpy(given, rows, static_cast<size_t>(count) * sizeof(int));
            cStableSortByKeys(keys.Keys(), keys.Words(), count, order, order + count);
            // order holds positions in the input, and rows is being overwritten, hence the copy.
            // Given {7, 2, 9} and order {1, 0, 2}, rows becomes {2, 7, 9}.
            for (int i = 0; i < count; ++i) rows[i] = given[order[i]];
            return;
        }
    }
    cStableSort(rows, rows + count, [&compare](int a, int b) { return compare(a, b); });
}

// The result is the first m_nResultCount entries of m_rowOrder; entries beyond that are leftovers.
// The order of stages is fixed: filter, sort, result event.
void gcTableTemplate::Query(const cBaseArrayT<gcValue>& sortColumns, const cBaseArrayT<gcValue>& sortDirections,
                            const gcEvent& filterEvent, const gcEvent& resultEvent, const gcEvent& compareEvent,
                            gcEventParams& params, const gcEventStackData& stackData) {
    const int n = GetNumRows();
    // A script event of this query that queries the table again would move the
    // result under the running one's feet.
    if (n == 0 || m_bQuerying) return;
    // Stays set until the last statement. A return added in between would have to clear it, or
    // later queries would be turned away.
    m_bQuerying = true;
    params.m_pParticipants[0] = this;
    m_nResultCount = 0;

    // The row-number parameters of the filter and result events.
    auto rowData = [&](int row) {
        gcEventStackData data = stackData;
        // The row takes slot 0 and the caller's first two parameters move to slots 1 and 2. A
        // float holds whole numbers exactly up to 16,777,216, which bounds the row numbers an
        // event can tell apart.
        data.m_fParams[0] = static_cast<float>(row);
        data.m_fParams[1] = stackData.m_fParams[0];
        data.m_fParams[2] = stackData.m_fParams[1];
        return data;
    };

    if (filterEvent.IsEmpty()) {
        for (int i = 0; i < n; ++i) m_rowOrder[i] = i;
        m_nResultCount = n;
    } else {
        // n was read before any event ran, so the size test keeps the write inside the row array
        // should an event have changed it.
        for (int i = 0; i < n; ++i)
            if (filterEvent.Apply(params, rowData(i)) != 0.0f && m_nResultCount < m_rowOrder.GetSize())
                m_rowOrder[m_nResultCount++] = i;
    }

    if (sortColumns.GetSize() > 0) {
        gcTableTemplateRowCompare compare;
        compare.table = this;
        // A null event is what lets SortRows try the key sort, and makes the predicate rely on
        // Compare alone.
        compare.compareEvent = compareEvent.IsEmpty() ? nullptr : &compareEvent;
        compare.params = &params;
        compare.stackData = &stackData;
        // Columns and directions pair up by index, and unusable pairs are dropped without using up
        // a key. Columns {2, 0, 5} with directions {1, 0, -1} sort by 2 ascending, then 5
        // descending, if both columns are valid.
        for (int i = 0; i < sortColumns.GetSize() && compare.keyCount < kMaxSortKeys; ++i) {
            const gcValue* direction = i < sortDirections.GetSize() ? sortDirections.Get(i) : nullptr;
            if (!direction) continue;
            const int sign = gcTruncate(direction->Evaluate());
            if (sign == 0) continue;
            const gcValue* columnValue = sortColumns.Get(i);
            if (!columnValue) continue;
            const int column = gcTruncate(columnValue->Evaluate());
            const gcTableColumn* object = GetColumn(column);
            if (!object || !object->IsValid()) continue;
            compare.keyColumns[compare.keyCount] = column;
            compare.keyDirections[compare.keyCount] = sign;
            ++compare.keyCount;
        }
        // With no usable key the rows stay in the filter's order, which is ascending row number.
        if (compare.keyCount > 0 && m_nResultCount > 1) {
            SortRows(&m_rowOrder[0], m_nResultCount, compare);
        }
    }

    if (!resultEvent.IsEmpty()) {
        int kept = 0;
        // Runs after the sort, so the event meets the rows in their final order. kept is at most
        // i, so compacting in place does not overwrite an entry still to be visited.
        for (int i = 0; i < m_nResultCount; ++i) {
            const int row = m_rowOrder[i];
            if (resultEvent.Apply(params, rowData(row)) != 0.0f) m_rowOrder[kept++] = row;
        }
        m_nResultCount = kept;
    }
    m_bQuerying = false;
}

// Row order and query result are not part of the stream, and neither are names or column kinds;
// the reading table must already have those.
void gcTableTemplate::Write(cOutStream& out) const {
    out.Write(m_columns.GetSize(), 32, true);
    for (int i = 0; i < m_columns.GetSize(); ++i) {
        const gcTableColumn* column = m_columns.Get(i);
        // The presence bit lets Read check slot by slot that the save matches its own columns.
        out.Write(column != nullptr);
        if (column) column->Write(out);
    }
}

bool gcTableTemplate::Read(cInStream& in) {
    int slots = 0;
    in.Read(slots, 32, true);
    if (in.IsUnderflow() || slots != m_columns.GetSize()) return false;
    // Streamed columns are read into copies and swapped in only when every one fits
    // the table, so a damaged save changes nothing.
    cBaseArrayT<gcTableColumn> scratch(nullptr);
    scratch.SetSize(slots);
    if (slots > 0 && scratch.GetSize() != slots) return false;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    const int rows = GetNumRows();
    for (int i = 0; i < slots; ++i) {
        const gcTableColumn* column = m_columns.Get(i);
        bool present = false;
        in.Read(present);
        if (in.IsUnderflow() || present != (column != nullptr)) return false;
        // Nothing is read for such a column, so its Write must add no bits, or the next presence
        // bit would be taken from its data.
        if (!column || !column->IsStreamed()) continue;
        // Copying the live column gives the reader the right kind, cell count and buffer length,
        // which the column readers check the stream against.
        gcTableColumn* copy = static_cast<gcTableColumn*>(column->Copy(pool, nullptr));
        if (!copy) return false;
        // Placed in scratch before reading, so that the early returns below do not leave the copy
        // without a holder.
        scratch[i] = copy;
        if (!copy->Read(in) || in.IsUnderflow() || copy->GetNumCells() != rows) return false;
    }
    for (int i = 0; i < slots; ++i)
        if (gcTableColumn* copy = scratch.Get(i)) {
            // scratch lets go before the table takes the column, so that the two arrays do not
            // hold the same object.
            scratch[i] = nullptr;
            m_columns.Set(i, copy);
        }
    return true;
}

// --- gcTableTemplateGroup ----------------------------------------------------------------------

gcTableTemplateGroup::~gcTableTemplateGroup() {}
