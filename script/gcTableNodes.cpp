// The table nodes: their blocks, the query action's run records, and cell lookups in
// a table or a profile's copy of it.
#include "script/gcTableNodes.h"

#include "core/cReferenceVisitor.h"
#include "script/gcScriptHooks.h"
#include "script/gcScriptUtil.h"

// Selects a data table and then queries it, reads or writes one of its cells, or reports its row
// and result numbers. The nodes hold a table selector that is resolved again at each evaluation,
// so the same node can work on different tables over time. Reading and writing a cell share
// GetTable, which resolves row, column and profile and returns a table just when the cell exists
// in it. The result count and row order are taken from the table itself, not from the query node,
// so the information value needs no link to the query.
cDEFINE_TYPE(gcDesiredTableTemplate, gcDesiredObject, 235, "Desired TableTemplate", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoTableQuery, gcAction, 538, "Table Query", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValTableEntry, gcLValue, 536, "Table Entry", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValTableInfo, gcValue, 584, "Table Info", nullptr, nullptr, 4, 0);

// --- gcDesiredTableTemplate --------------------------------------------------------------------

bool gcDesiredTableTemplate::ReadHandle(cReadBlock& block, unsigned int version) {
    // The full form is read from the file the block belongs to, not through the block. The caller
    // passes the node version that introduced it: 3 for gcDoTableQuery, whose blocks of versions 1
    // and 2 therefore take the short path below, and 2 for the other two nodes.
    if (block.GetVersion() >= version) return Read(*block.GetFile(), cMemPool::GetPoolFromPtr(this));
    m_selection.m_named.Read(block);
    // The short record holds a named table and no word on how to select. Without this line a new
    // selector would keep participant 1 as its primary choice and not use the name just read.
    m_selection.m_primary = gcDesiredObjectHelper::kNamed;
    return !block.IsDamaged();
}

// --- gcDoTableQuery ----------------------------------------------------------------------------

gcDoTableQuery::gcDoTableQuery(cBase* owner)
    : gcAction(owner),
      m_table(this),
      m_sortColumns(this),
      m_sortDirections(this),
      m_filterEvent(this),
      m_resultEvent(this),
      m_compareEvent(this),
      m_firstValue(this),
      m_secondValue(this),
      m_eventParams(this) {}

gcDoTableQuery::~gcDoTableQuery() {}

bool gcDoTableQuery::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 5, file, pool)) return false;
    const unsigned int version = block.GetVersion();
    if (!m_table.ReadHandle(block, 3)) block.MarkDamaged();
    m_sortColumns.Read(block);
    m_sortDirections.Read(block);
    // The events read from the file directly, so they are tried only while the block is intact;
    // after damage, the place where the next one starts cannot be relied on.
    if (!block.IsDamaged() && !m_filterEvent.Read(file, pool)) block.MarkDamaged();
    if (!block.IsDamaged() && !m_resultEvent.Read(file, pool)) block.MarkDamaged();
    if (version >= 2 && !block.IsDamaged() && !m_compareEvent.Read(file, pool)) block.MarkDamaged();
    if (version >= 4) m_firstValue.Read(block);
    // The order of these three reads is the stored order. In version 5 the second value lies
    // between the first value and the event parameters, so joining the two version 4 tests would
    // misread such blocks.
    if (version >= 5) m_secondValue.Read(block);
    if (version >= 4) m_eventParams.Read(block);
    return !block.IsDamaged();
}

void gcDoTableQuery::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_table, mask, this, callback, user, options);
    // Both arrays may have empty slots, which are left out of the visit.
    for (const cBaseArrayT<gcValue>* list : {&m_sortColumns, &m_sortDirections})
        for (int i = 0; i < list->GetSize(); ++i)
            if (gcValue* value = list->Get(i)) cVisitReference(value, mask, this, callback, user, options);
    cVisitReference(&m_filterEvent, mask, this, callback, user, options);
    cVisitReference(&m_resultEvent, mask, this, callback, user, options);
    cVisitReference(&m_compareEvent, mask, this, callback, user, options);
    m_firstValue.VisitReferences(mask, this, callback, user, options);
    m_secondValue.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

void gcDoTableQuery::AssignCopy(const cBase* source) {
    const gcDoTableQuery* other = dcast<const gcDoTableQuery*>(source);
    if (!other || other == this) return;
    // AssignAction takes the inherited part; the node's own members follow one by one. A new
    // member needs a line here as well as in Read and, if it holds references, in VisitReferences.
    AssignAction(*other);
    m_table = other->m_table;
    m_sortColumns = other->m_sortColumns;
    m_sortDirections = other->m_sortDirections;
    m_filterEvent = other->m_filterEvent;
    m_resultEvent = other->m_resultEvent;
    m_compareEvent = other->m_compareEvent;
    m_firstValue = other->m_firstValue;
    m_secondValue = other->m_secondValue;
    m_eventParams = other->m_eventParams;
}

float gcDoTableQuery::Evaluate() const {
    gcTableTemplate* table = m_table.Get(true);
    // The answer is 1.0 with or without a table, so a caller cannot tell from it whether a query
    // ran.
    if (!table) return 1.0f;
    gcEventStackData data;
    // Both values are in the record before the optional parameter node receives it, so whatever
    // that node writes there comes on top of them.
    data.m_fParams[0] = m_firstValue.Evaluate();
    data.m_fParams[1] = m_secondValue.Evaluate();
    // Outside a run there is no participant or frame to pass on.
    const gcEventParams* running = gcEvent::GetCurParams();
    // The query's events get a record of their own. It takes over the first participant and the
    // transform of the running event and leaves the second participant null.
    gcEventParams params(running ? running->m_pParticipants[0] : nullptr, nullptr,
                         running ? running->m_pTransform : nullptr);
    // Declared outside the if so that it lives until Query has returned, in case the filled record
    // points into it.
    wchar_t text[gcDesiredEventParams::kTextBufferSize];
    if (const gcDesiredEventParams* fill = m_eventParams.Get())
        fill->Get(&params, &data, text, gcDesiredEventParams::kTextBufferSize);
    table->Query(m_sortColumns, m_sortDirections, m_filterEvent, m_resultEvent, m_compareEvent, params, data);
    return 1.0f;
}

// --- gcValTableEntry ---------------------------------------------------------------------------

gcValTableEntry::gcValTableEntry(cBase* owner)
    : gcLValue(owner), m_table(this), m_row(this), m_column(this), m_profile(this) {}

gcValTableEntry::~gcValTableEntry() {}

bool gcValTableEntry::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcLValue>(*this, block, 1, 3, file, pool)) return false;
    if (!m_table.ReadHandle(block, 2)) block.MarkDamaged();
    m_row.Read(block);
    m_column.Read(block);
    // Older blocks leave m_profile untouched; while it is empty, the node works on the table
    // itself.
    if (block.GetVersion() >= 3) m_profile.Read(block);
    return !block.IsDamaged();
}

void gcValTableEntry::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_table, mask, this, callback, user, options);
    m_row.VisitReferences(mask, this, callback, user, options);
    m_column.VisitReferences(mask, this, callback, user, options);
    m_profile.VisitReferences(mask, this, callback, user, options);
}

void gcValTableEntry::AssignCopy(const cBase* source) {
    const gcValTableEntry* other = dcast<const gcValTableEntry*>(source);
    if (!other || other == this) return;
    m_table = other->m_table;
    m_row = other->m_row;
    m_column = other->m_column;
    m_profile = other->m_profile;
}

namespace {

// The cell exists in this table: a profile's copy is checked as well as the table.
bool HasCell(const gcTableTemplate* table, int row, int column) {
    // The row is compared with the row count, while for the column a null from GetColumn is the
    // sign that it does not exist.
    return row >= 0 && row < table->GetNumRows() && table->GetColumn(column) != nullptr;
}

}  // namespace

// Works in steps and stops at the first failure, so row and column show how far it came. In a
// table of 10 rows, a row value of 12.0 gives row 12, column -1 and null, and the column
// expression is not evaluated. Row and column can both be set and the result still be null, so
// callers must test the pointer.
gcTableTemplate* gcValTableEntry::GetTable(int* row, int* column) const {
    *row = -1;
    *column = -1;
    gcTableTemplate* table = m_table.Get(true);
    if (!table) return nullptr;
    *row = gcTruncate(m_row.Evaluate());
    if (*row < 0 || *row >= table->GetNumRows()) return nullptr;
    *column = gcTruncate(m_column.Evaluate());
    if (!table->GetColumn(*column)) return nullptr;
    if (m_profile.IsEmpty()) return table;
    // The profile is evaluated last, for a cell already known to exist in the table. If there is
    // no copy the result is null and not the table, so Set cannot write into the shared table in
    // place of a profile's copy.
    gcTableTemplate* copy = gcScriptHooks::ProfileTable(gcTruncate(m_profile.Evaluate()), table);
    // A copy read from a save of another shape must not be indexed by the table's bounds.
    return copy && HasCell(copy, *row, *column) ? copy : nullptr;
}

float gcValTableEntry::Evaluate() const {
    int row, column;
    const gcTableTemplate* table = GetTable(&row, &column);
    // A table from GetTable implies that this column exists and the row is in range, so neither is
    // tested again.
    return table ? table->GetColumn(column)->Get(row) : 0.0f;
}

void gcValTableEntry::Set(float value) {
    int row, column;
    // With a profile given, the number goes into that profile's copy and the table keeps its own.
    // A cell that does not exist is passed over without a report.
    if (gcTableTemplate* table = GetTable(&row, &column)) table->GetColumn(column)->Set(row, value);
}

// --- gcValTableInfo ----------------------------------------------------------------------------

gcValTableInfo::~gcValTableInfo() {}

bool gcValTableInfo::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 2, file, pool)) return false;
    if (!m_table.ReadHandle(block, 2)) block.MarkDamaged();
    // The word is taken as stored; a value outside gcInfo falls to the default case in Evaluate
    // and gives 0.0.
    block.Read(m_nInfo);
    m_index.Read(block);
    return !block.IsDamaged();
}

void gcValTableInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_table, mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
}

void gcValTableInfo::AssignCopy(const cBase* source) {
    const gcValTableInfo* other = dcast<const gcValTableInfo*>(source);
    if (!other || other == this) return;
    m_table = other->m_table;
    m_nInfo = other->m_nInfo;
    m_index = other->m_index;
}

float gcValTableInfo::Evaluate() const {
    const gcTableTemplate* table = m_table.Get(true);
    if (!table) return 0.0f;
    switch (m_nInfo) {
        case kNumRows:
            return static_cast<float>(table->GetNumRows());
        case kResultCount:
            return static_cast<float>(table->GetResultCount());
        case kResultRow: {
            // The index expression is evaluated for this kind of information alone, so its side
            // effects, if it has any, do not occur for the two counts.
            const int i = gcTruncate(m_index.Evaluate());
            // The row array bounds the result too: a copy may hold fewer rows.
            if (i < 0 || i >= table->GetResultCount() || i >= table->GetRowOrder().GetSize()) return 0.0f;
            // With a result count of 2 and a row order starting 4, 0, 3, index 0 gives 4, index 1
            // gives 0 and index 2 gives 0.0 for being outside the result. Row 0 and "no such
            // result" thus look the same, and a script has to compare its index with the result
            // count to tell them apart.
            return static_cast<float>(table->GetRowOrder()[i]);
        }
        default:
            return 0.0f;
    }
}
