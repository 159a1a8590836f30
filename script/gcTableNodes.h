// The script nodes over data tables: the table selector, the query action, the cell
// value (of the table or of a profile's copy of it) and the table information value.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "script/gcDesiredObjectT.h"
#include "script/gcEvent.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"
#include "script/gcTableTemplate.h"

// A table by code or name; participant 1 by default, which inside a query's events
// is the queried table.
class gcDesiredTableTemplate : public gcDesiredFamilyT<gcDesiredTableTemplate, gcTableTemplate> {
    cDECLARE_TYPE(gcDesiredTableTemplate)

    explicit gcDesiredTableTemplate(cBase* owner) : gcDesiredFamilyT(owner, gcDesiredObjectHelper::kParticipant1) {}
    gcDesiredTableTemplate& operator=(const gcDesiredTableTemplate& other) {
        CopyFamily(&other);
        return *this;
    }
    // Version 1: the selector base block, then the nested selection.
    bool Read(cFile& file, cMemPool* pool) override { return ReadFamily(file, pool, 1, 1); }
    void AssignCopy(const cBase* source) override { CopyFamily(source); }
    // For a selector kept in a node's block: a node block of at least `version`
    // holds the selector's own blocks; an older one only the named table's record
    // (primary 7).
    bool ReadHandle(cReadBlock& block, unsigned int version);
};

class gcDoTableQuery : public gcAction {
    cDECLARE_TYPE(gcDoTableQuery)

    explicit gcDoTableQuery(cBase* owner);
    ~gcDoTableQuery() override;
    // Versions 1 to 5 (see the fields).
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // Queries the selected table; 1.0 always.
    float Evaluate() const override;

    gcDesiredTableTemplate m_table;
    // Entry i of each forms sort key i: the column index and the direction (0 unused).
    cBaseArrayT<gcValue> m_sortColumns;
    cBaseArrayT<gcValue> m_sortDirections;
    gcEvent m_filterEvent;
    gcEvent m_resultEvent;
    gcEvent m_compareEvent;
    // Parameters 0 and 1 of the query's own record.
    gcDesiredValue m_firstValue;
    gcDesiredValue m_secondValue;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

class gcValTableEntry : public gcLValue {
    cDECLARE_TYPE(gcValTableEntry)

    explicit gcValTableEntry(cBase* owner);
    ~gcValTableEntry() override;
    // Versions 1 to 3: the selector (its own blocks from 2), row, column, and in 3
    // the profile.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The cell's number; 0.0 without a cell.
    float Evaluate() const override;
    // Nothing without a cell.
    void Set(float value) override;

    // The table whose cell the node names (the profile's copy when a profile is
    // given), with the row and column resolved (-1 until they are); null when the
    // cell does not exist in the table read.
    gcTableTemplate* GetTable(int* row, int* column) const;

    gcDesiredTableTemplate m_table;
    gcDesiredValue m_row;
    gcDesiredValue m_column;
    // Absent: the table itself; else the index of a profile of the game settings.
    gcDesiredValue m_profile;
};

class gcValTableInfo : public gcValue {
    cDECLARE_TYPE(gcValTableInfo)

    enum gcInfo : int { kNumRows = 0, kResultCount = 1, kResultRow = 2 };

    explicit gcValTableInfo(cBase* owner) : gcValue(owner), m_table(this), m_index(this) {}
    ~gcValTableInfo() override;
    // Versions 1 and 2: the selector (its own blocks from 2), the info word, the index.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The rows, the result count, or result row `index` (0.0 outside the result).
    float Evaluate() const override;

    gcDesiredTableTemplate m_table;
    int m_nInfo = kResultRow;
    gcDesiredValue m_index;
};
