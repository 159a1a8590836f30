// Data tables: rows of typed cells, one column per entry of a column-name
// enumeration. Scripts read and write cells, run queries that filter and stably sort
// the rows, and read the result kept in the table; profiles keep copies and save
// them in the bit-stream form.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cGUID.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "script/gcStringTable.h"

class cInStream;
class cOutStream;
class gcEvent;
class gcValue;
struct gcEventParams;
struct gcEventStackData;

// One column: a cell per row. The columns do not check row indices; their callers do.
class gcTableColumn : public cBase {
    cDECLARE_TYPE(gcTableColumn)

    explicit gcTableColumn(cBase* owner) : cBase(owner) {}

    // The display name of the column's type.
    void GetName(char* out) const override;
    // Version 1, no fields: the innermost block of every kind.
    bool Read(cFile& file, cMemPool* pool) override;

    virtual bool IsValid() const { return true; }
    virtual void SetSize(int rows) = 0;
    // Only from a column of the same kind.
    virtual void CopyData(const gcTableColumn* source) = 0;
    // Scripts pass flag true, which string-table columns refuse.
    virtual void Set(int row, const wchar_t* text, bool flag) = 0;
    virtual void Set(int row, float value) = 0;
    virtual float Get(int row) const;
    // At most length - 1 characters and a terminator; nothing for a length below 1.
    virtual void Get(int row, wchar_t* buffer, int length) const;
    // Empties the pair; false.
    virtual bool Get(int row, gcStringHandle* out) const;
    // The null GUID.
    virtual void Get(int row, cGUID* out) const;
    // Negative when row a goes before row b ascending, 0 when equal.
    virtual int Compare(int a, int b) const = 0;
    virtual cBase* GetContainer() const { return nullptr; }
    // The cells in the bit stream; kinds whose contents are not saved write nothing.
    virtual void Write(cOutStream& out) const;
    // The stream form back into a column of the same shape: false when the stored
    // cell count is not the column's or a stored text is longer than its buffer
    // (the cells may then be partly overwritten: the table reads into a copy).
    virtual bool Read(cInStream& in);
    // Whether the stream form carries the cells (string-table and GUID columns do not).
    virtual bool IsStreamed() const { return false; }
    // Cells the column holds (the string-table kind: 0).
    virtual int GetNumCells() const { return 0; }
};

class gcTableColumnByte : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnByte)

    explicit gcTableColumnByte(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnByte() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Version 1: the column block, an s32 count and the bytes.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    // cAtoI of the text, its low 8 bits.
    void Set(int row, const wchar_t* text, bool flag) override;
    // Truncated toward zero, its low 8 bits.
    void Set(int row, float value) override;
    float Get(int row) const override;
    void Get(int row, wchar_t* buffer, int length) const override;
    int Compare(int a, int b) const override;
    void Write(cOutStream& out) const override;
    bool Read(cInStream& in) override;
    bool IsStreamed() const override { return true; }
    int GetNumCells() const override { return m_cells.GetSize(); }

    cArray<unsigned char> m_cells;
};

class gcTableColumnShort : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnShort)

    explicit gcTableColumnShort(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnShort() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Version 1: the column block, an s32 count and big-endian s16 cells.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    void Set(int row, const wchar_t* text, bool flag) override;
    void Set(int row, float value) override;
    float Get(int row) const override;
    void Get(int row, wchar_t* buffer, int length) const override;
    int Compare(int a, int b) const override;
    void Write(cOutStream& out) const override;
    bool Read(cInStream& in) override;
    bool IsStreamed() const override { return true; }
    int GetNumCells() const override { return m_cells.GetSize(); }

    cArray<short> m_cells;
};

class gcTableColumnFloat : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnFloat)

    explicit gcTableColumnFloat(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnFloat() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Version 1: the column block, an s32 count and the floats.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    void Set(int row, const wchar_t* text, bool flag) override;
    void Set(int row, float value) override;
    float Get(int row) const override;
    // Two decimals.
    void Get(int row, wchar_t* buffer, int length) const override;
    // Unordered values (a NaN) compare equal.
    int Compare(int a, int b) const override;
    void Write(cOutStream& out) const override;
    bool Read(cInStream& in) override;
    bool IsStreamed() const override { return true; }
    int GetNumCells() const override { return m_cells.GetSize(); }

    cArray<float> m_cells;
};

// String i of the referenced string table is the cell of row i; its contents are
// the string table's, so the stream carries nothing.
class gcTableColumnStringTable : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnStringTable)

    explicit gcTableColumnStringTable(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnStringTable() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Versions 1 and 2: the column block, the string table's handle record, from 2
    // the flag byte.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    bool IsValid() const override { return m_stringTable.Get() != nullptr; }
    // The string table's slots follow the rows; strings past them are deleted.
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    // Nothing with the flag set; otherwise the string table takes the column's flag
    // byte and the text (an empty text deletes the string).
    void Set(int row, const wchar_t* text, bool flag) override;
    void Set(int, float) override {}
    void Get(int row, wchar_t* buffer, int length) const override;
    // True always; the pair is set only when the string exists.
    bool Get(int row, gcStringHandle* out) const override;
    // Ignoring A-Z case; a missing string counts as a null text.
    int Compare(int a, int b) const override;
    cBase* GetContainer() const override { return m_stringTable.Get(); }

    cHandleT<gcStringTable> m_stringTable;
    bool m_bTableFlag = true;
};

// Fixed-length wide texts: every cell holds bufferLength characters, the last one 0.
class gcTableColumnStringBuffer : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnStringBuffer)

    // The longest buffer a file may give a column: the size of the text buffers
    // through which script values hand texts over.
    static constexpr int kMaxBufferLength = 4096;

    explicit gcTableColumnStringBuffer(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnStringBuffer() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Version 3 only: the column block, s32 bufferLength, s32 count, and each cell as
    // an s32 character count and 16-bit characters.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    void Set(int row, const wchar_t* text, bool flag) override;
    void Set(int, float) override {}
    void Get(int row, wchar_t* buffer, int length) const override;
    // Ignoring A-Z case.
    int Compare(int a, int b) const override;
    void Write(cOutStream& out) const override;
    // A stored cell longer than the buffer fails the read.
    bool Read(cInStream& in) override;
    bool IsStreamed() const override { return true; }
    int GetNumCells() const override { return m_cells.GetSize(); }

    // Characters per cell, terminator included; below 1 counts as 1.
    int GetBufferLength() const { return m_nBufferLength < 1 ? 1 : m_nBufferLength; }

    int m_nBufferLength = 0;
    cArray<cArray<wchar_t>> m_cells;
};

// 64-bit GUIDs, written as sixteen hexadecimal digits; not part of the stream.
class gcTableColumnGUID : public gcTableColumn {
    cDECLARE_TYPE(gcTableColumnGUID)

    explicit gcTableColumnGUID(cBase* owner) : gcTableColumn(owner) {}
    ~gcTableColumnGUID() override;
    using gcTableColumn::Get;
    using gcTableColumn::Read;
    using gcTableColumn::Set;
    // Version 1: the column block, an s32 count and GUIDs of two u32.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void SetSize(int rows) override;
    void CopyData(const gcTableColumn* source) override;
    // The text's first 31 characters narrowed and parsed as two 8-digit hex numbers.
    void Set(int row, const wchar_t* text, bool flag) override;
    void Set(int, float) override {}
    // 1.0 for a GUID that is not null.
    float Get(int row) const override;
    void Get(int row, wchar_t* buffer, int length) const override;
    void Get(int row, cGUID* out) const override;
    // Unsigned, first word, then second.
    int Compare(int a, int b) const override;
    int GetNumCells() const override { return m_cells.GetSize(); }

    cArray<cGUID> m_cells;
};

struct gcTableTemplateRowCompare;

class gcTableTemplate : public cObject {
    cDECLARE_TYPE(gcTableTemplate)

    // Sort keys a query takes; further keys are ignored.
    static constexpr int kMaxSortKeys = 100;

    explicit gcTableTemplate(cBase* owner);
    ~gcTableTemplate() override;

    using cObject::Read;
    // Version 1: the object block, the column enumeration's handle record, the
    // columns as owned records, and the row array (only its count matters); then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // One slot per entry of the column enumeration (none when it does not resolve),
    // every column sized to the rows, the row order 0..rows-1, no result.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Copies the columns, row order and result, not the object part.
    void AssignCopy(const cBase* source) override;
    gcTableTemplate& operator=(const gcTableTemplate& other);

    // Every column sized to n and the row order 0..n-1; the result count stays.
    void SetNumRows(int n);
    int GetNumRows() const { return m_rowOrder.GetSize(); }
    int GetNumColumns() const { return m_columns.GetSize(); }
    // Null outside the slots or for an empty slot.
    gcTableColumn* GetColumn(int column) const {
        return column >= 0 && column < m_columns.GetSize() ? m_columns.Get(column) : nullptr;
    }
    // Takes ownership; the slot's previous column goes. Nothing outside the slots.
    void SetColumn(int column, gcTableColumn* object);
    const cHandleT<cEnumeration>& GetColumnNames() const { return m_columnNames; }
    void SetColumnNames(const cEnumeration* names) { m_columnNames = names; }

    // The result of the last query: rowOrder's first resultCount entries.
    int GetResultCount() const { return m_nResultCount; }
    const cArray<int>& GetRowOrder() const { return m_rowOrder; }

    // Filters the rows with filterEvent, stably sorts them by the keys (entry i of
    // the two arrays forms key i), keeps those resultEvent accepts; params'
    // participant 1 becomes this table. A table without rows, or one whose query is
    // already running (a script event querying the same table), is left as it is.
    void Query(const cBaseArrayT<gcValue>& sortColumns, const cBaseArrayT<gcValue>& sortDirections,
               const gcEvent& filterEvent, const gcEvent& resultEvent, const gcEvent& compareEvent,
               gcEventParams& params, const gcEventStackData& stackData);

    // The query's stable sort of `count` row indices by the predicate. With a
    // comparison event, or keys whose comparison is not a plain order of cell values
    // (texts, a NaN cell, rows past a column's cells), every comparison is made in the
    // merge's own sequence; otherwise the rows are ordered by packed cell keys, which
    // gives the same order without calling the predicate.
    static void SortRows(int* rows, int count, const gcTableTemplateRowCompare& compare);

    // The slot count, then per slot a presence bit and the column's form.
    void Write(cOutStream& out) const;
    // All or nothing: the slot count, the presence bits, every cell count against the
    // rows and every text against its buffer must match, else false and the table
    // stays as it was.
    bool Read(cInStream& in);

private:
    cHandleT<cEnumeration> m_columnNames;
    cBaseArrayT<gcTableColumn> m_columns;
    cArray<int> m_rowOrder;
    int m_nResultCount = 0;
    // Set while this table's query runs.
    bool m_bQuerying = false;
};

// The goes-before predicate of a query's sort: the keys in order, each through its
// column's comparison or the comparison event; equal rows answer false.
struct gcTableTemplateRowCompare {
    bool operator()(int a, int b) const;

    const gcTableTemplate* table = nullptr;
    int keyCount = 0;
    int keyColumns[gcTableTemplate::kMaxSortKeys] = {};
    int keyDirections[gcTableTemplate::kMaxSortKeys] = {};
    const gcEvent* compareEvent = nullptr;
    const gcEventParams* params = nullptr;
    const gcEventStackData* stackData = nullptr;
};

class gcTableTemplateGroup : public cGroupT<gcTableTemplate> {
    cDECLARE_TYPE(gcTableTemplateGroup)

    explicit gcTableTemplateGroup(cBase* owner) : cGroupT<gcTableTemplate>(owner) {}
    ~gcTableTemplateGroup() override;
    static bool IsManagedTypeExternalStatic() { return gcTableTemplate::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return gcTableTemplate::Type()->CanAutoCreateGroup(); }
};
