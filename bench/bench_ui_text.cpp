// Text widgets and animation playback. A text box of 100 characters with markup (a
// number and a colour tag) whose style holds two fonts, the first too wide for its
// maximum width: each frame a parameter changes, the box measures with both fonts,
// copies and prints (recorded into display-list chunks, nothing rasterised). Beside
// it, the printer alone doing the same two measurements and the print: the box's own
// cost is the ratio. Then a handler update of 200 states, each with four float tracks
// on one widget. Items are frames and states.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eFontPrinter.h"
#include "render/eFontStyle.h"
#include "render/eMaterial.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUIAnimationHandler.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBoxInstance.h"
#include "ui/gcUI.h"

namespace {

namespace ui_id = fixture::ui_id;

// A data set, so that the style's references find the fonts.
class tBenchTextSet : public cFactory {
    cDECLARE_TYPE(tBenchTextSet)
    explicit tBenchTextSet(cBase* owner) : cFactory(owner) {}
    // The groups are deleted here, while the derived object still exists, before the base
    // destructor runs.
    ~tBenchTextSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tBenchTextSet, cFactory, 0xBE7B00F0u, "Bench Text Set", nullptr, nullptr, 4, 0);

// The set is created on the first call, in the pool passed then. Later calls return the same set
// and ignore their argument, so callers should pass the same pool.
tBenchTextSet* BenchSet(cMemPool& pool) {
    static tBenchTextSet* set = [&] {
        auto* s = new (&pool, __FILE__, __LINE__) tBenchTextSet(nullptr);
        pool.SetFactory(s);
        s->CreateGroups(false, true, true, nullptr);
        return s;
    }();
    return set;
}

// Creates the object through the data set instead of with New, so that references by GUID can find
// it, then marks it loaded. The pair a, b has to be unique for its type.
template <typename T>
T* Add(cMemPool& pool, unsigned int a, unsigned int b) {
    T* o = static_cast<T*>(BenchSet(pool)->CreateObject(T::Type(), cGUID(a, b), false, 0, false));
    if (!o) abort();
    o->SetFlags(cObject::kLoaded);
    return o;
}

// Builds two fonts, a style over them and a text box using that style, in that order, because each
// step refers to the one before. The printer and handler benchmarks reuse the same objects.
struct TextScene {
    TextScene() {
        eDisplayList::Initialize();
        eMaterial* page = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
        page->SetGUID(cGUID(0xBE7B0000u, 1));
        cManager::Add(page);
        for (int f = 0; f < 2; ++f) {
            // The ids are 1 and 2, the same pair that the style's references name below.
            fonts[f] = Add<eFont>(pool, 0xBE7B0001u, static_cast<unsigned int>(f + 1));
            cArray<cHandleT<eMaterial>> pages;
            pages.InsertAt(0, cHandleT<eMaterial>(page));
            fonts[f]->SetPageMaterials(pages);
            cArray<eFontCharKern> glyphs;
            // Covers the 95 printable ASCII characters, 32 to 126, which is all that the text
            // uses.
            for (wchar_t c = 32; c < 127; ++c) {
                eFontCharKern k;
                k.character = c;
                // Every glyph of a font has the same advance, so a line's width is its character
                // count times 12 in the first font or times 6 in the second.
                k.width = k.advance = static_cast<unsigned char>(f == 0 ? 12 : 6);
                k.height = 12;
                glyphs.InsertAt(glyphs.GetSize(), k);
            }
            fonts[f]->SetGlyphs(glyphs);
            fonts[f]->SetLineHeight(12.0f);
            fonts[f]->Reset(&pool, false);
        }
        render::FontStyleDesc sd;
        // The order matters: the wide font comes first, so the box has to measure it and reject it
        // before it tries the narrow one.
        sd.fonts = {render::Ref{render::kFontTypeId, 0xBE7B0001u, 1, true}, render::Ref{render::kFontTypeId, 0xBE7B0001u, 2, true}};
        sd.scales = {1.0f, 1.0f};
        fixture::DataFileWriter sw;
        render::WriteFontStyle(sw, sd);
        disc.Write("style.fst", sw.Finish());
        style = Add<eFontStyle>(pool, 0xBE7B0002u, 1);
        cFile sf;
        // The fonts already exist in the data set at this point, so the style's references can be
        // resolved.
        if (!sf.Open("style.fst") || !style->Read(sf, &pool)) abort();
        style->Reset(&pool, false);

        fixture::TemplateData d;
        d.root.kind = ui_id::kGroup;
        d.root.name = "Main";
        d.root.sub = ui_id::kRootHandle;
        d.instanceSize = 1u << 16;
        fixture::WidgetData box;
        box.kind = ui_id::kTextBox;
        box.name = "t";
        box.sub = (1u << 16) | 1u;
        // Room for the 73 characters of marked-up text and its terminator.
        box.bufferLength = 128;
        // One parameter, the number that {0:2} prints.
        box.paramCount = 1;
        box.maxSize = {500, 0};
        d.root.children.push_back(box);
        fixture::DataFileWriter w;
        fixture::WriteTemplate(w, d);
        disc.Write("text.ui", w.Finish());
        tmpl = static_cast<gcUITemplate*>(gcUITemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0xBE7B0003u, 1));
        cManager::Add(tmpl);
        cFile f;
        if (!f.Open("text.ui") || !tmpl->Read(f, &pool)) abort();
        gcUITemplate::s_pDynamicInstancePool = &instances;
        layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        gcUI::s_pCurrent = &layer;
        instance = tmpl->CreateDynamicInstance(cGUID());
        if (!instance) abort();
        // The box is the root's only child, so index 0 finds it.
        textBox = dcast<gcUITextBoxInstance*>(instance->GetRoot().GetChildByIndex(0));
        if (!textBox) abort();
        textBox->SetFontStyle(cHandleT<eFontStyle>(style));
        // 100 characters once the number is printed with two digits.
        text = L"Score {0:2} {color:FF0000FF}";
        while (text.size() < 73) text += L"abcdefgh ";
        // The opening with its markup is 28 characters, and five repeats of nine bring it to 73.
        // With a two-digit number and the tag not printed, 54 characters show: 648 wide in the
        // first font, over the limit of 500, and 324 in the second.
        text.resize(73);
        textBox->SetText(text.c_str(), -1);
        // The printer benchmark passes its number through this array, while the text box keeps its
        // own parameter.
        numbers.SetSize(1, 0.0f);
        // Sizing is what measures the text and picks the font, so it has to run before the check
        // below.
        instance->UpdateSize();
        // Both fonts measured, the narrow one kept: otherwise nothing is being timed.
        if (style->GetNumFonts() != 2 || !style->GetFont(1).Get() || textBox->GetFontIndex() != 1 ||
            textBox->GetTextInfo().size.x <= 0.0f)
            abort();
    }

    cDynamicMemPool pool{"BenchUIText", 1u << 20, 0, 1.0f};
    cDynamicMemPool instances{"BenchUITextInstances", 1u << 20, 0, 1.0f};
    fixture::DiscFolder disc;
    gcUI layer{nullptr, 0};
    eFont* fonts[2] = {};
    eFontStyle* style = nullptr;
    gcUITemplate* tmpl = nullptr;
    gcUITemplateInstance* instance = nullptr;
    gcUITextBoxInstance* textBox = nullptr;
    std::wstring text;
    cArray<float> numbers;
};

TextScene& Scene() {
    static TextScene s;
    return s;
}

void BM_TextBoxFrame(benchmark::State& state) {
    TextScene& s = Scene();
    eDrawContext dc;
    eCamera camera{0};
    const mOCS centre(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis);
    float n = 10.0f;
    for (auto _ : state) {
        // The number alternates between 10 and 11, so the parameter changes in every frame while
        // the text keeps two digits and the same width. Both values are exact as floats, so the
        // comparison is reliable.
        n = n == 10.0f ? 11.0f : 10.0f;
        s.textBox->SetTextParam(0, n);
        // The order is that of a frame: measure, copy the state over for drawing, then draw.
        s.instance->UpdateSize();
        s.instance->UpdateState();
        s.instance->GetRoot().Draw(dc, camera, centre, 1.0f);
        eDisplayList::Flip();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextBoxFrame)->Name("text box frame/engine");

// Repeats the box's printing work without the widget: two measurements and one print per frame,
// with the same text, limit and changing number.
void BM_PrinterFrame(benchmark::State& state) {
    TextScene& s = Scene();
    eDrawContext dc;
    eCamera camera{0};
    float n = 10.0f;
    for (auto _ : state) {
        n = n == 10.0f ? 11.0f : 10.0f;
        s.numbers[0] = n;
        eFontDraw r;
        for (int f = 0; f < 2; ++f) {
            // Each measurement starts from a fresh record, so nothing left by the first font
            // reaches the second.
            r = eFontDraw();
            r.flags = eFontDraw::kUnused | eFontDraw::kMeasureOnly;
            r.text = s.text.c_str();
            r.maxWidth = 500.0f;
            r.numbers = &s.numbers;
            // No draw context or camera is needed, because this call only measures.
            s.fonts[f]->Print(nullptr, nullptr, r);
        }
        // Dropping the measure-only flag turns the record last used for font 1 into a real print.
        r.flags = eFontDraw::kUnused;
        s.fonts[1]->Print(&dc, &camera, r);
        eDisplayList::Flip();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterFrame)->Name("text box frame/peer printer");

void BM_HandlerUpdate200States(benchmark::State& state) {
    TextScene& s = Scene();
    fixture::UIAnimationData d;
    d.flags = 1;
    // The same sub-handle as the text box, so all four tracks act on that widget.
    fixture::UIAnimNodeData node{(1u << 16) | 1u, {}};
    for (int k = 0; k < 4; ++k) {
        fixture::UIAnimTrackData t;
        t.keyType = k == 3 ? 14 : k;
        // Three keys at 0, 300 and 600 take each track from 0 up to 1 and back to 0.
        t.keys = {0, 300, 600};
        t.values = {0, 1, 0};
        node.tracks.push_back(t);
    }
    d.nodes.push_back(node);
    fixture::DataFileWriter w;
    fixture::WriteUIAnimation(w, d);
    s.disc.Write("a.uan", w.Finish());
    // The object is static because its GUID is fixed and the library may call this function
    // several times; creating it again would use the same GUID twice. The file is still read again
    // on each call.
    static gcUIAnimation* anim = Add<gcUIAnimation>(s.pool, 0xBE7B0004u, 1);
    cFile f;
    if (!f.Open("a.uan") || !anim->Read(f, &s.pool)) abort();
    // A new handler for each call starts with no states, so the count is 200 every time.
    gcUIAnimationHandler handler;
    for (int c = 0; c < 200; ++c)
        handler.PlayAnimation(cHandleT<gcUIAnimation>(anim), s.instance, c, 0, 1.0f, false, false);
    for (auto _ : state) handler.Update(cTimeValue(10));
    // One update advances all 200 states, so the items are states, not updates.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_HandlerUpdate200States);

}  // namespace
