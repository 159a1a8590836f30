// Interface widgets read from a template of 1,000 widgets (50 groups of 19 sprite
// widgets under the root): the sizing pass after one leaf changes (the dirty path)
// and after a reset (every widget), the copy to the draw state of the whole tree,
// drawing 200 sprite widgets (their sprites have a material without a template, so
// the walk and the sprite calls are measured, no quad is rasterised), and creating
// a 200-widget instance in its memory block. No peer library.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eSpriteSimple.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUI.h"

namespace {

using fixture::TemplateData;
using fixture::WidgetData;
namespace ui_id = fixture::ui_id;

// Generates widget trees of a chosen shape, passes them through a template file and times the
// stages of an instance's life apart: creation, sizing, state copy and drawing. Two static sets
// hold the trees and live until the program ends, so what one benchmark changes in a shared
// instance is still there for the next. Benchmarks on a live tree fetch it through Instance, which
// brings sizes and then state up to date before any timing. This counter numbers the sets, which
// keeps their file names and GUIDs apart.
int s_nextSet = 0;

struct Widgets {
    // The counter is raised first, so ids start at 1 and the first file is bench1.ui. The tree has
    // groups * (1 + perGroup) widgets under the root: 50 and 19 give 1,000, 10 and 19 give 200.
    explicit Widgets(int groups, int perGroup) : id(static_cast<unsigned int>(++s_nextSet)) {
        eDisplayList::Initialize();
        TemplateData d;
        d.root.kind = ui_id::kGroup;
        d.root.name = "Main";
        d.root.sub = ui_id::kRootHandle;
        d.instanceSize = 1u << 20;
        // Groups and sprites draw from one running index, so no handle occurs twice: the first
        // group gets 1, its 19 sprites 2 to 20, the second group 21. It must stay below 65,536 to
        // keep clear of the bit set above it.
        int index = 1;
        for (int g = 0; g < groups; ++g) {
            WidgetData group;
            group.kind = ui_id::kGroup;
            group.name = "g";
            group.sub = (1u << 16) | static_cast<uint32_t>(index++);
            group.position = {static_cast<float>(g * 10), 0, 0};
            for (int s = 0; s < perGroup; ++s) {
                WidgetData sprite;
                sprite.kind = ui_id::kSprite;
                sprite.name = "s";
                sprite.sub = (1u << 16) | static_cast<uint32_t>(index++);
                sprite.size = {8, 8};
                sprite.position = {0, 0, static_cast<float>(s * 10)};
                group.children.push_back(sprite);
            }
            // push_back stores a copy, so the group has to have all its children by now.
            d.root.children.push_back(group);
        }
        fixture::DataFileWriter w;
        fixture::WriteTemplate(w, d);
        const std::string name = "bench" + std::to_string(id) + ".ui";
        disc.Write(name, w.Finish());
        tmpl = static_cast<gcUITemplate*>(gcUITemplate::New(&pool, nullptr));
        // The first half of the GUID differs for template, material and sprite, the second half is
        // the set's id, so objects of two sets do not collide in the manager.
        tmpl->SetGUID(cGUID(0xBE7A0000u, id));
        cManager::Add(tmpl);
        cFile f;
        // Read is tried only if the file opened. Without a tree the benchmarks would walk children
        // that are not there, so failure ends the program.
        if (!f.Open(name.c_str()) || !tmpl->Read(f, &pool)) abort();
        // This pointer and gcUI::s_pCurrent are shared by the whole program; building another set
        // turns both to that set's members.
        gcUITemplate::s_pDynamicInstancePool = &instances;
        layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        gcUI::s_pCurrent = &layer;
        material = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
        material->SetGUID(cGUID(0xBE7A0001u, id));
        cManager::Add(material);
        sprite = static_cast<eSpriteSimple*>(eSpriteSimple::New(&pool, nullptr));
        sprite->SetGUID(cGUID(0xBE7A0002u, id));
        cManager::Add(sprite);
        sprite->SetMaterial(cHandleT<eMaterial>(material));
    }
    ~Widgets() {
        // Instances go before the template they were made from, and the sprite before the material
        // it refers to. The pools are members and are destroyed after this body.
        for (gcUITemplateInstance* i : made) gcUITemplate::FreeDynamicInstance(i);
        delete sprite;
        delete material;
        delete tmpl;
        eDisplayList::Uninitialize();
    }
    // One live instance per template, made on first use, sized and copied.
    gcUITemplateInstance* Instance() {
        if (made.empty()) {
            gcUITemplateInstance* i = tmpl->CreateDynamicInstance(cGUID());
            if (!i) abort();
            made.push_back(i);
        }
        gcUITemplateInstance* i = made[0];
        // Runs on every call, not just the first, so work left over from an earlier benchmark does
        // not fall into the timed loop.
        i->UpdateSize();
        i->UpdateState();
        return i;
    }

    unsigned int id;
    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchUI", 1u << 21, 0, 1.0f};
    cDynamicMemPool instances{"BenchUIInstances", 1u << 22, 0, 1.0f};
    gcUI layer{nullptr, 0};
    gcUITemplate* tmpl = nullptr;
    eMaterial* material = nullptr;
    eSpriteSimple* sprite = nullptr;
    // Holds at most one instance; BM_Create200WidgetInstance frees its own and does not enter them
    // here.
    std::vector<gcUITemplateInstance*> made;
};

// Built on the first call, so a run filtered to the other set does not pay for this one.
Widgets& Thousand() {
    static Widgets w(50, 19);
    return w;
}

Widgets& TwoHundred() {
    static Widgets w(10, 19);
    return w;
}

void BM_ResizeAfterOneLeaf(benchmark::State& state) {
    Widgets& w = Thousand();
    gcUITemplateInstance* i = w.Instance();
    // Index 25 among 50 groups and 9 among 19 sprites: a leaf near the middle of the tree.
    gcUIWidgetInstance* leaf = i->GetRoot().GetChildByIndex(25)->GetChildByIndex(9);
    float size = 8.0f;
    for (auto _ : state) {
        // Alternates 9 and 8 so that each pass sets another size than the pass before. Both are
        // exact as floats, so the == is reliable.
        size = size == 8.0f ? 9.0f : 8.0f;
        leaf->SetLocalSize(mVec2(size, size));
        i->UpdateSize();
    }
    // One item is a whole sizing pass here, while the reset and state copy benchmarks count 1,000
    // widgets a pass.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResizeAfterOneLeaf);

void BM_ResizeAfterReset(benchmark::State& state) {
    Widgets& w = Thousand();
    gcUITemplateInstance* i = w.Instance();
    for (auto _ : state) {
        // The reset is inside the loop, so the time is that of reset and sizing together.
        i->Reset(&w.instances, true);
        i->UpdateSize();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ResizeAfterReset);

void BM_StateCopyOfAllWidgets(benchmark::State& state) {
    Widgets& w = Thousand();
    gcUITemplateInstance* i = w.Instance();
    for (auto _ : state) {
        // Every widget's state dirty (the size marks go down the tree), then copied.
        i->GetRoot().SetDirtySizeRecurse();
        // No UpdateSize in the loop: the size marks stay set until the next Instance call runs the
        // sizing pass.
        i->UpdateState();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StateCopyOfAllWidgets);

void BM_Draw200SpriteWidgets(benchmark::State& state) {
    Widgets& w = TwoHundred();
    gcUITemplateInstance* i = w.Instance();
    for (gcUIWidgetInstance* g = i->GetRoot().GetFirstChild(); g; g = g->GetNextSibling())
        for (gcUIWidgetInstance* s = g->GetFirstChild(); s; s = s->GetNextSibling())
            s->SetSprite(cHandleT<eSprite>(w.sprite));
    // The sprites were set after Instance had sized and copied the tree, so both passes are
    // repeated before drawing.
    i->UpdateSize();
    i->UpdateState();
    eDrawContext dc;
    eCamera camera{0};
    // 320 and 240 are half of the 640 x 480 viewport.
    const mOCS centre(mVec3(320.0f, 0.5f, 240.0f), mOCS::Identity().basis);
    for (auto _ : state) i->GetRoot().Draw(dc, camera, centre, 1.0f);
    // The 200 items are 190 sprite widgets and the 10 groups that hold them.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Draw200SpriteWidgets);

void BM_Create200WidgetInstance(benchmark::State& state) {
    Widgets& w = TwoHundred();
    for (auto _ : state) {
        gcUITemplateInstance* i = w.tmpl->CreateDynamicInstance(cGUID());
        if (!i) abort();
        // Freed in the same pass, so creation and release are timed together and instances do not
        // pile up in the 4 MB pool.
        gcUITemplate::FreeDynamicInstance(i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Create200WidgetInstance);

}  // namespace
