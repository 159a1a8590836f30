// The text printer on 10,000 characters of marked-up text wrapped at 1,000 units
// (about fifty lines, inside the printer's 128): the measuring pass alone, and the
// drawing pass (its own measuring run, the layout and the glyph quads recorded into
// one display-list chunk per page; no draw context, so nothing is rasterised). Both
// report characters per second as items.
#include <benchmark/benchmark.h>

#include <string>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eDisplayList.h"
#include "render/eFontPrinter.h"
#include "render/eMaterial.h"

namespace {

constexpr int kChars = 10000;

struct Text {
    cDynamicMemPool pool{"BenchText", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    eFont* font = nullptr;
    std::wstring text;
    cArray<float> numbers;

    Text() {
        eDisplayList::Initialize();
        font = static_cast<eFont*>(eFont::New(&pool, nullptr));
        cArray<cHandleT<eMaterial>> pages;
        for (int i = 0; i < 2; ++i) {
            eMaterial* m = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
            m->SetGUID(cGUID(0xBE7, static_cast<uint32_t>(i + 1)));
            cManager::Add(m);
            pages.InsertAt(i, cHandleT<eMaterial>(m));
        }
        font->SetPageMaterials(pages);
        // Printable ASCII, half on each page.
        cArray<eFontCharKern> glyphs;
        for (wchar_t c = 32; c < 127; ++c) {
            eFontCharKern k;
            k.character = c;
            k.x = static_cast<unsigned short>((c % 16) * 16);
            k.y = static_cast<unsigned short>((c / 16) * 16);
            k.width = k.height = 12;
            k.advance = static_cast<unsigned char>(c == L' ' ? 5 : 10);
            k.rightSpacing = 1;
            k.page = static_cast<unsigned char>(c & 1);
            glyphs.InsertAt(glyphs.GetSize(), k);
        }
        font->SetGlyphs(glyphs);
        font->Reset(&pool, false);
        numbers.InsertAt(0, 3.14159f);
        const std::wstring piece = L"Some words {color:rgb(255,128,0)}in colour{color} and {number:0:.2} more text, ";
        while (text.size() < static_cast<size_t>(kChars)) text += piece;
        text.resize(kChars);
    }
    ~Text() { eDisplayList::Uninitialize(); }

    eFontDraw Request() const {
        eFontDraw r;
        r.text = text.c_str();
        r.flags = eFontDraw::kWrap;
        r.maxWidth = 1000.0f;
        r.numbers = &numbers;
        return r;
    }
};

// Items are the characters of the source text, tags included: a thousandth of the
// items per second is the characters per millisecond.
void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kChars); }

void BM_TextMeasure(benchmark::State& state) {
    static Text t;
    eFontDraw r = t.Request();
    r.flags |= eFontDraw::kMeasureOnly;
    for (auto _ : state) {
        t.font->Print(nullptr, nullptr, r);
        benchmark::DoNotOptimize(r.info);
    }
    if (r.info.lineCount >= eFont::ePrinter::kMaxLines) state.SkipWithError("the text reached the line limit");
    state.counters["lines"] = r.info.lineCount;
    Report(state);
}
BENCHMARK(BM_TextMeasure)->Unit(benchmark::kMicrosecond);

void BM_TextDraw(benchmark::State& state) {
    static Text t;
    eFontDraw r = t.Request();
    r.flags |= eFontDraw::kMeasureOnly;
    t.font->Print(nullptr, nullptr, r);
    r.flags &= ~eFontDraw::kMeasureOnly;
    for (auto _ : state) {
        eDisplayList::Flip();
        eDisplayList::Flip();
        t.font->Print(nullptr, nullptr, r);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
