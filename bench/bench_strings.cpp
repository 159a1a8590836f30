// Strings: formatting 'Score: {0:i} of {1:f} ({2:s})' into a 256-character buffer
// (time per Get), looking a string up by its reference with an offset in a table of
// 1,000 strings (time per lookup), and the "String Compare" node over two table texts
// (time per Evaluate, both texts formatted and narrowed), beside the C library's
// strcasecmp of the same two narrow texts. No peer library does the rest.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "script/gcStringNodes.h"
#include "script/gcStringTable.h"
#include "script/gcStringValue.h"
#include "script/gcValNumber.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ScriptWriter.h"

namespace {

constexpr int kStrings = 1000;

// A table read from its block, registered for its handle: slot 0 the pattern, slot 1
// the text of the string argument, the rest numbered texts.
struct Strings {
    Strings() {
        fixture::StringTableData data;
        data.strings.push_back(Text(u"Score: {0:i} of {1:f} ({2:s})", 0));
        data.strings.push_back(Text(u"best run", 1));
        for (int i = 2; i < kStrings; ++i) {
            const std::string n = "String number " + std::to_string(i);
            data.strings.push_back(Text(std::u16string(n.begin(), n.end()), i));
        }
        fixture::DataFileWriter w;
        fixture::WriteStringTable(w, data);
        disc.Write("table.dat", w.Finish());
        table = static_cast<gcStringTable*>(gcStringTable::New(&pool, nullptr));
        table->SetGUID(cGUID(0xBE5C0001u, 1));
        cManager::Add(table);
        cFile file;
        ok = file.Open("table.dat") && table->Read(file, &pool);
        file.Close(true);
    }
    ~Strings() { delete table; }
    static fixture::StringData Text(const std::u16string& text, int i) {
        fixture::StringData s;
        s.text = text;
        s.sub = (static_cast<uint32_t>(2 * i + 1) << 16) | static_cast<uint32_t>(i);
        return s;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchStrings", 1u << 20, 0, 1.0f};
    gcStringTable* table = nullptr;
    bool ok = false;
};

void BM_FormatScoreLine(benchmark::State& state) {
    Strings strings;
    auto* made = static_cast<gcFormatString*>(gcFormatString::New(&strings.pool, nullptr));
    gcFormatString& format = *made;
    format.SetFormat(strings.table->GetStringHandle(0));
    format.GetNumbers().Add(new (&strings.pool, __FILE__, __LINE__) gcValNumber(nullptr, 1234.0f));
    format.GetNumbers().Add(new (&strings.pool, __FILE__, __LINE__) gcValNumber(nullptr, 99.125f));
    auto* argument = static_cast<gcFormatString*>(gcFormatString::New(&strings.pool, nullptr));
    argument->SetFormat(strings.table->GetStringHandle(1));
    // Arguments are addressed by position: the text is string argument 2.
    format.GetStrings().Add(nullptr);
    format.GetStrings().Add(nullptr);
    format.GetStrings().Add(argument);
    wchar_t out[256];
    for (auto _ : state) {
        format.Get(out, 256);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    if (!strings.ok || std::wstring(out) != L"Score: 1234 of 99.125 (best run)")
        state.SkipWithError("the format string wrote something else");
    delete made;
}

void BM_LookupByReferenceWithOffset(benchmark::State& state) {
    Strings strings;
    std::vector<gcStringHandle> refs;
    for (int i = 0; i < kStrings - 8; i += 7) refs.push_back(strings.table->GetStringHandle(i));
    size_t i = 0;
    const gcString* found = nullptr;
    for (auto _ : state) {
        found = refs[i].GetSubObject(5);
        benchmark::DoNotOptimize(found);
        if (++i == refs.size()) i = 0;
    }
    if (!strings.ok || !found) state.SkipWithError("the lookup found nothing");
}

// "String number 998" against "String number 999", ignoring case, giving the difference.
void BM_StringCompareNode(benchmark::State& state) {
    Strings strings;
    auto* compare = static_cast<gcValStringCompare*>(gcValStringCompare::New(&strings.pool, nullptr));
    for (int slot : {kStrings - 2, kStrings - 1}) {
        auto* text = static_cast<gcFormatString*>(gcFormatString::New(&strings.pool, nullptr));
        text->SetFormat(strings.table->GetStringHandle(slot));
        (slot == kStrings - 2 ? compare->m_first : compare->m_second) = text;
    }
    compare->m_bEquality = false;
    float result = 0.0f;
    for (auto _ : state) {
        result = compare->Evaluate();
        benchmark::DoNotOptimize(result);
    }
    if (!strings.ok || result != -1.0f) state.SkipWithError("the comparison answered something else");
    delete compare;
}

void BM_StrcasecmpReference(benchmark::State& state) {
    const char* a = "String number 998";
    const char* b = "String number 999";
    int result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        result = strcasecmp(a, b);
        benchmark::DoNotOptimize(result);
    }
    if (result >= 0) state.SkipWithError("strcasecmp answered something else");
}

}  // namespace

BENCHMARK(BM_FormatScoreLine);
BENCHMARK(BM_LookupByReferenceWithOffset);
BENCHMARK(BM_StringCompareNode);
BENCHMARK(BM_StrcasecmpReference);
