// libFuzzer target for data tables: the input holds a table file, read into a data set
// beside a column enumeration of six entries, copied, queried by every column and
// streamed; the rest of the input is then read as a table's bit-stream form into the
// copy. Whatever the bytes: reading stays inside the file, every column holds a cell
// per row and every text cell ends in a zero; a stream either fails (leaving the copy
// exactly as it was) or fits the copy's shape and writes back the same cells; and
// everything deletes cleanly.
//
// Not part of the CMake build. scripts/fuzz-tables.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_tables.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
//
// Input: bytes 0-1 the table file's length n (little-endian), n bytes of table file,
// then the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "script/gcEvent.h"
#include "script/gcTableTemplate.h"
#include "script/gcValNumber.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/TableWriter.h"

namespace {

using namespace fixture;

// The target's own GUID range: 0x7D0.
const cGUID kTableGUID(0x7D0, 1);
const cGUID kNamesGUID(0x7D0, 2);
const cGUID kCopyGUID(0x7D0, 3);

class tFuzzSet : public cFactory {
    cDECLARE_TYPE(tFuzzSet)
    explicit tFuzzSet(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSet, cFactory, 0xF07D0001u, "Fuzz Table Set", nullptr, nullptr, 4, 0);

std::vector<uint8_t> TableBytes() {
    TableData t;
    t.columnNames = {171, kNamesGUID.a, kNamesGUID.b};
    t.columns = {ByteColumn({3, 1, 2}),
                 ShortColumn({-4, 7, 0}),
                 FloatColumn({0.5f, 1.0f, -2.0f}),
                 StringBufferColumn(5, {u"abc", std::u16string(u"B\0", 2), std::u16string(u"\0", 1)}),
                 std::nullopt,
                 GuidColumn({{1, 2}, {0, 0}, {3, 4}})};
    t.rows = 3;
    DataFileWriter w;
    WriteTable(w, t);
    return w.Finish();
}

void WriteSeeds(const char* dir) {
    const std::vector<uint8_t> table = TableBytes();
    std::vector<uint8_t> input = {static_cast<uint8_t>(table.size()), static_cast<uint8_t>(table.size() >> 8)};
    input.insert(input.end(), table.begin(), table.end());
    fuzzseed::Write(dir, "table", input);
}

// Every column holds a cell per row; texts end in a zero.
void CheckShape(const gcTableTemplate* t) {
    for (int c = 0; c < t->GetNumColumns(); ++c) {
        const gcTableColumn* column = t->GetColumn(c);
        if (!column) continue;
        if (column->GetType() != gcTableColumnStringTable::Type() && column->GetNumCells() != t->GetNumRows()) abort();
        if (const auto* text = dcast<const gcTableColumnStringBuffer*>(column))
            for (int r = 0; r < text->m_cells.GetSize(); ++r) {
                const cArray<wchar_t>& cell = text->m_cells[r];
                if (cell.GetSize() != text->GetBufferLength() || cell[cell.GetSize() - 1] != 0) abort();
            }
    }
    if (t->GetResultCount() < 0 || t->GetResultCount() > t->GetNumRows()) abort();
}

std::vector<uint8_t> Streamed(const gcTableTemplate* t) {
    std::vector<uint8_t> bytes(1u << 16);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    t->Write(out);
    if (out.IsOverflow()) abort();
    bytes.resize(static_cast<size_t>((out.GetCurrentOffset() + 7) / 8));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool pool("FuzzTables", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static tFuzzSet* set = [] {
        tFuzzSet* s = new (&pool, __FILE__, __LINE__) tFuzzSet(nullptr);
        pool.SetFactory(s);
        s->CreateGroups(false, true, true, nullptr);
        auto* names = static_cast<cEnumeration*>(s->CreateObject(cEnumeration::Type(), kNamesGUID, false, 0, false));
        if (!names) abort();
        names->SetFlags(cObject::kLoaded);
        for (int i = 0; i < 6; ++i)
            if (!names->CreateSubObject(cEnumerationEntry::Type(), nullptr)) abort();
        return s;
    }();
    static const unsigned int baseline = pool.GetAllocator()->GetUsedSize();
    static DiscFolder disc;
    if (size < 2) return 0;
    size_t n = data[0] | (static_cast<size_t>(data[1]) << 8);
    if (n > size - 2) n = size - 2;
    disc.Write("t.tt", data + 2, n);
    const uint8_t* stream = data + 2 + n;
    const int streamSize = static_cast<int>(size - 2 - n);

    auto* table = static_cast<gcTableTemplate*>(set->CreateObject(gcTableTemplate::Type(), kTableGUID, false, 0, false));
    auto* copy = static_cast<gcTableTemplate*>(set->CreateObject(gcTableTemplate::Type(), kCopyGUID, false, 0, false));
    if (!table || !copy) abort();
    cFile file;
    if (file.Open("t.tt")) {
        const unsigned int fileSize = file.GetSize();
        table->Read(file, &pool);
        if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
        file.Close(true);
    }
    CheckShape(table);
    *copy = *table;
    CheckShape(copy);

    // A query by every column, ascending then descending, with no events.
    {
        cBaseArrayT<gcValue> columns(nullptr), directions(nullptr);
        for (int c = 0; c < table->GetNumColumns(); ++c) {
            columns.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, static_cast<float>(c)));
            directions.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, c % 2 ? -1.0f : 1.0f));
        }
        gcEvent none(nullptr);
        gcEventParams params;
        gcEventStackData record;
        table->Query(columns, directions, none, none, none, params, record);
        CheckShape(table);
        std::vector<bool> seen(static_cast<size_t>(table->GetNumRows()));
        for (int i = 0; i < table->GetResultCount(); ++i) {
            const int row = table->GetRowOrder()[i];
            if (row < 0 || row >= table->GetNumRows() || seen[static_cast<size_t>(row)]) abort();
            seen[static_cast<size_t>(row)] = true;
        }
    }
    for (int c = 0; c < table->GetNumColumns(); ++c)
        if (const gcTableColumn* column = table->GetColumn(c))
            for (int r = 0; r < table->GetNumRows(); ++r) {
                wchar_t text[8];
                column->Get(r, text, 8);
                if (wcsnlen(text, 8) >= 8) abort();
                (void)column->Get(r);
            }

    // The stream: all or nothing.
    const std::vector<uint8_t> before = Streamed(copy);
    cInStream in(stream, streamSize);
    if (copy->Read(in)) {
        CheckShape(copy);
        const std::vector<uint8_t> after = Streamed(copy);
        gcTableTemplate* again =
            static_cast<gcTableTemplate*>(set->CreateObject(gcTableTemplate::Type(), cGUID(0x7D0, 4), false, 0, false));
        if (!again) abort();
        *again = *copy;
        cInStream back(after.data(), static_cast<int>(after.size()));
        if (!again->Read(back) || Streamed(again) != after) abort();
        delete again;
    } else if (Streamed(copy) != before) {
        abort();
    }

    delete copy;
    delete table;
    // References in the data make placeholders the set owns (other column names, a
    // string-table column's table): they go with the run, the column names stay.
    for (int i = 0; i < set->GetNumGroups(); ++i) {
        cGroup* group = set->GetGroup(i);
        for (cObject* o = group ? group->GetFirst() : nullptr; o;) {
            cObject* next = group->GetNext(o);
            if (o->GetGUID() != kNamesGUID) delete o;
            o = next;
        }
    }
    if (pool.GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
