// libFuzzer target for interface templates and the widget stream: the input holds a
// template file (widgets of every kind: groups, sprites, check boxes, borders, scroll
// boxes, text boxes, edit boxes, marquees and list boxes with their sources in trees,
// with anchors, handlers, sets and properties), read into a data set under the game
// globals; instances are made from it in their memory blocks, sized, copied, hit by
// a pointer, updated and reset; the rest of the input is read as the widget tree's
// stream form and as an animation handler's.
// Whatever the bytes: reading stays inside the file, the passes end, every live
// widget's table entry names it, list boxes take item operations and properties
// are read and written, a stream that reads writes and reads back the same,
// and every byte goes back to the pools.
//
// Not part of the CMake build. scripts/fuzz-uitemplate.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_uitemplate.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
//
// Input: bytes 0-1 the template file's length n (little-endian), n bytes of file,
// then the widget stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "ui/gcUIAnimationHandler.h"
#include "game/gcGameGlobals.h"
#include "script/gcEvent.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "tools/lib/UIWriter.h"
#include "tools/lib/UIEmbedWriter.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUIProperty.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUI.h"
#include "ui/gcViewport.h"

namespace {

using namespace fixture;

class tFuzzUISet : public cFactory {
    cDECLARE_TYPE(tFuzzUISet)
    explicit tFuzzUISet(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzUISet, cFactory, 0xF0500101u, "Fuzz UI Set", nullptr, nullptr, 4, 0);

WidgetData FuzzWidget(uint32_t kind, const char* name, int index, std::vector<WidgetData> children = {}) {
    WidgetData d;
    d.kind = kind;
    d.name = name;
    d.sub = (1u << 16) | static_cast<uint32_t>(index);
    d.children = std::move(children);
    return d;
}

std::vector<uint8_t> SeedTemplate(int variant) {
    TemplateData d;
    WidgetData a = FuzzWidget(ui_id::kSprite, "a", 1), b = FuzzWidget(ui_id::kCheckBox, "b", 2);
    b.anchors[0] = a.sub;
    b.targetEdges[0] = 2;
    b.flags = 0xF;
    WidgetData border = FuzzWidget(ui_id::kBorder, "border", 3, {FuzzWidget(ui_id::kSprite, "in", 4)});
    border.version = static_cast<uint32_t>(1 + variant % 4);
    WidgetData scroll = FuzzWidget(ui_id::kScrollBox, "scroll", 5, {FuzzWidget(ui_id::kGroup, "g", 6)});
    scroll.canvas = {100, -1};
    a.version = variant % 2 ? 8 : 9;
    // Text widgets with buffers, parameters and windows, so streams reach their forms.
    WidgetData text = FuzzWidget(ui_id::kTextBox, "text", 7), edit = FuzzWidget(ui_id::kEditBox, "edit", 8),
               marquee = FuzzWidget(ui_id::kMarquee, "marquee", 9);
    text.bufferLength = 12;
    text.paramCount = 2;
    text.paramLengths = {4, 0};
    text.overflow = static_cast<uint8_t>(variant % 3);
    edit.bufferLength = 16;
    edit.version = variant % 2 ? 5 : 6;
    marquee.bufferLength = 8;
    marquee.minSize = {100, 0};
    marquee.version = static_cast<uint32_t>(1 + variant % 3);
    // A list box of two rows over the generic float list, with slots or without.
    WidgetData list = FuzzWidget(ui_id::kListBox, "list", 10,
                                 {FuzzWidget(ui_id::kSprite, "row0", 11), FuzzWidget(ui_id::kSprite, "row1", 12)});
    list.listFlags = static_cast<uint32_t>(variant * 7) & 0x1F;
    list.listSource = GenericSubscriber(variant % 2 ? 0 : 3);
    fixture::RadarData radar;
    radar.version = static_cast<uint32_t>(2 + variant % 4);
    radar.flags = static_cast<uint32_t>(variant) & 0x3F;
    radar.sortKeys = {2, -1, 0};
    WidgetData embed[3] = {fixture::RadarWidget(FuzzWidget(0, "radar", 13), radar),
                           fixture::GeomWidget(FuzzWidget(0, "geom", 14), ObjRef{}),
                           fixture::TemplateWidget(FuzzWidget(0, "nest", 15), ObjRef{})};
    d.root = FuzzWidget(ui_id::kGroup, "Main", 0, {a, b, border, scroll, text, edit, marquee, list, embed[0], embed[1], embed[2]});
    d.root.sub = ui_id::kRootHandle;
    d.root.canvas = {-2, -3};
    d.flags = 1;
    d.timerSets.push_back({171, 1, 2});
    // Properties over a widget value, the text, a variable, a relationship and a
    // pass-through to a widget that embeds nothing.
    const EntryRef name0{{171, 1, 2}, 0x10000}, name1{{171, 1, 2}, 0x10001};
    d.variableSets.push_back(FloatSet({171, 1, 2}, {1.0f, 2.0f}));
    d.relationshipSets.push_back({171, 1, 2});
    d.properties = {PropWidget(name0, 14, a.sub), PropWidget(name1, 16, text.sub), PropVariable(name0, name1),
                    PropRelationship(name1, name0), PropPassThrough(name0, variant % 3, 16, name1, scroll.sub)};
    DataFileWriter w;
    WriteTemplate(w, d);
    return w.Finish();
}

// The same tree as a dialog template (versions 11 to 14), its file marked by the top
// bit of the length.
std::vector<uint8_t> SeedDialog(int variant) {
    const std::vector<uint8_t> inner = SeedTemplate(variant);
    DataFileWriter w;
    DialogData d;
    d.version = static_cast<uint32_t>(11 + variant % 4);
    d.flags = 0x2 | 0x400 | (variant % 2 ? 0x1000u : 0x200u);
    d.firstFocus = 0x10001;
    d.base.root = FuzzWidget(ui_id::kGroup, "Main", 0, {FuzzWidget(ui_id::kSprite, "a", 1)});
    d.base.root.sub = ui_id::kRootHandle;
    WriteDialog(w, d);
    return w.Finish();
}

void WriteSeeds(const char* dir) {
    for (int v = 0; v < 4; ++v) {
        const std::vector<uint8_t> t = SeedDialog(v);
        std::vector<uint8_t> input = {static_cast<uint8_t>(t.size()), static_cast<uint8_t>((t.size() >> 8) | 0x80)};
        input.insert(input.end(), t.begin(), t.end());
        fuzzseed::Write(dir, "dialog" + std::to_string(v), input);
    }
    for (int v = 0; v < 4; ++v) {
        const std::vector<uint8_t> t = SeedTemplate(v);
        std::vector<uint8_t> input = {static_cast<uint8_t>(t.size()), static_cast<uint8_t>(t.size() >> 8)};
        input.insert(input.end(), t.begin(), t.end());
        for (int i = 0; i < 64; ++i) input.push_back(static_cast<uint8_t>(i * 37 + v));
        fuzzseed::Write(dir, "ui" + std::to_string(v), input);
    }
}

// Every live widget below w is its template instance's entry for its sub-handle.
void CheckTree(const gcUITemplateInstance* i, const gcUIWidgetInstance* w, int depth) {
    if (depth > 4096) abort();
    for (const gcUIWidgetInstance* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetParent() != w || c->GetTemplateInstance() != i) abort();
        if (i->GetWidget(c->GetHandle()) != c) abort();
        CheckTree(i, c, depth + 1);
    }
}

// Item operations on every list box, and every property read and written.
void ExerciseLists(gcUITemplateInstance* i, gcUIWidgetInstance* w, int depth) {
    if (depth > 4096) abort();
    for (gcUIWidgetInstance* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (auto* list = dcast<gcUIListBoxInstance*>(c)) {
            list->SetSize(5);
            list->AddItem(2.5f);
            list->SelectItem(-1);
            for (int dir = -1; dir < 5; ++dir) list->Scroll(dir);
            list->RemoveItemByData(2.5f);
            list->RemoveItemByIndex(1);
            list->SetItemData(0, 9.0f);
            list->Confirm(gcEventStackData(), 0x2);
            list->Back(gcEventStackData(), 0);
            list->Show(false, false);
            list->Show(true, false);
            list->GetMouseOverItem(-1);
        }
        ExerciseLists(i, c, depth + 1);
    }
    const gcUITemplate* t = i->GetTemplate();
    if (!t || depth) return;
    for (int k = 0; k < t->GetPropertyList().GetSize(); ++k) {
        const gcUIProperty* p = t->GetPropertyList().Get(k);
        if (!p) continue;
        wchar_t text[16];
        p->SetFloat(i, p->GetFloat(i) + 1.0f, true);
        p->SetHandle(i, p->GetHandle(i), true);
        p->GetString(i, text, 16);
        p->SetString(i, L"fuzz", true);
    }
}

void Exercise(gcUITemplateInstance* i) {
    gcViewport::s_mouseInfo.fullscreenValid = true;
    gcViewport::s_mouseInfo.fullscreenPosition.Set(10.0f, 100.0f, 5.0f);
    const gcEventStackData stack;
    for (int k = 0; k < 2; ++k) {
        i->UpdateFocused(1, stack);
        i->UpdateAppearance(1, true, stack);
        i->UpdateSize();
        i->UpdateState();
        i->GetRoot().UpdateMouse(mOCS(mVec3(0.0f, 100.0f, 0.0f), mOCS::Identity().basis), 1.0f);
    }
    ExerciseLists(i, &i->GetRoot(), 0);
    CheckTree(i, &i->GetRoot(), 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool globalsPool("FuzzUIGlobals", 1u << 18, 0, 1.0f);
    static gcGameGlobals* globals = new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    static cDynamicMemPool pool("FuzzUI", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static cDynamicMemPool instances("FuzzUIInstances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f);
    static tFuzzUISet* set = [] {
        tFuzzUISet* s = new (&pool, __FILE__, __LINE__) tFuzzUISet(globals);
        pool.SetFactory(s);
        s->CreateGroups(false, true, true, nullptr);
        return s;
    }();
    static gcUI layer(nullptr, 0);
    static const unsigned int baseline = pool.GetAllocator()->GetUsedSize();
    static const unsigned int instanceBaseline = instances.GetAllocator()->GetUsedSize();
    static DiscFolder disc;
    if (size < 2) return 0;
    // The top bit of the length makes the file a dialog template.
    const bool dialog = (data[1] & 0x80) != 0;
    size_t n = data[0] | (static_cast<size_t>(data[1] & 0x7F) << 8);
    if (n > size - 2) n = size - 2;
    disc.Write("t.ui", data + 2, n);
    const uint8_t* stream = data + 2 + n;
    const int streamSize = static_cast<int>(size - 2 - n > 4096 ? 4096 : size - 2 - n);
    layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
    gcUI::s_pCurrent = &layer;
    gcUITemplate::s_pDynamicInstancePool = &instances;

    auto* t = static_cast<gcUITemplate*>(set->CreateObject(dialog ? gcUIDialog::Type() : gcUITemplate::Type(),
                                                           cGUID(0xF0500102u, 1), false, 0, false));
    if (!t) abort();
    t->SetFlags(cObject::kLoaded);
    cFile file;
    if (file.Open("t.ui")) {
        const unsigned int fileSize = file.GetSize();
        t->Read(file, &pool);
        if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
        file.Close(true);
    }
    // Instances in blocks of the data's size; a block too small gives none.
    gcUITemplateInstance* a = t->CreateDynamicInstance(cGUID());
    if (!a && t->GetInstanceSize() < 0x100000) t->SetInstanceSize(0x100000);
    if (!a) a = t->CreateDynamicInstance(cGUID());
    gcUITemplateInstance* b = t->CreateDynamicInstance(cGUID());
    if (a) {
        Exercise(a);
        a->Reset(&instances, true);
        Exercise(a);
    }
    if (b) {
        b->UpdateSize();
        cInStream in(stream, streamSize);
        if (b->GetRoot().Read(in)) {
            std::vector<uint8_t> out(static_cast<size_t>(streamSize) * 2 + 64);
            cOutStream w(out.data(), static_cast<int>(out.size()), false);
            b->GetRoot().Write(w);
            if (w.IsOverflow()) abort();
            cInStream again(out.data(), w.NumBytesWritten());
            if (!b->GetRoot().Read(again)) abort();
        }
        Exercise(b);
        // The same bits as an animation handler's states.
        gcUIAnimationHandler handler;
        cInStream states(stream, streamSize);
        handler.Read(states);
        handler.Update(20);
        handler.DeleteAllStates();
    }
    gcUITemplate::FreeDynamicInstance(a);
    gcUITemplate::FreeDynamicInstance(b);
    if (dialog) {
        // Opened, updated with input, copied, closed and freed; the counts go back.
        gcEventParams params;
        gcUIDialogInstance* d = layer.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
        if (d) layer.OpenDialog(t, d, nullptr, params, gcEventStackData());
        for (int k = 0; k < 2; ++k) {
            layer.Update(20, k == 1);
            layer.CopyUpdateToDrawState();
        }
        layer.CloseAllDialogs(false);
        gcUI::FreeAllDestroyed();
        layer.HandleDrawListCmds();
        if (gcUI::s_nSystemModalDialogs != 0 || layer.GetPausingCount() != 0 || layer.GetFirstDrawn()) abort();
    }
    for (int i = 0; i < set->GetNumGroups(); ++i)
        if (cGroup* group = set->GetGroup(i)) group->RemoveAll();
    gcUI::s_pCurrent = nullptr;
    gcUITemplate::s_pDynamicInstancePool = nullptr;
    if (pool.GetAllocator()->GetUsedSize() != baseline) abort();
    if (instances.GetAllocator()->GetUsedSize() != instanceBaseline) abort();
    return 0;
}
