// Interface values read from data over a live template instance of 200 sprite widgets
// (10 groups of 19 under the root) and a variable set of four: a UI Position of a named
// widget's world x on a clean layout (the sizing pass finds nothing to do, the frame is
// composed up two parents) and a UI Variable of the template. Nanoseconds per Evaluate;
// no peer library.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/NodeRecord.h"
#include "core/cEnumeration.h"
#include "script-nodes/ui/gcUITemplateValues.h"
#include "script-nodes/ui/gcUIWidgetValues.h"
#include "tools/lib/NamedSetWriter.h"
#include "tools/lib/UIValueNodeWriter.h"
#include "tools/lib/UIWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"

namespace {

using namespace fixture;

// Shared by both objects of the scene: id 1 is the variable enumeration and id 2 the template.
constexpr uint32_t kGuid = 0xBE91B000u;
constexpr int kGroups = 10;
// Each group counts as a widget too: 10 x (1 + 19) makes 200.
constexpr int kPerGroup = 19;

uint32_t Sub(int index) { return (1u << 16) | static_cast<uint32_t>(index); }

// Each benchmark call builds its own scene and takes it down again. The constructor points
// interface globals at members of this object, so only one should be alive at a time.
class Values {
public:
    Values() : scene("BenchUIValues", 4u << 20, kGuid) {
        vars = scene.Add<cEnumeration>(1);
        for (int i = 0; i < 4; ++i) vars->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        // Names the enumeration by type and GUID, as data on disc would; the 1 has to match the id
        // used when it was added.
        const ObjRef varsRef{cEnumeration::Type()->GetTypeId(), kGuid, 1};
        TemplateData d;
        d.root.kind = ui_id::kGroup;
        d.root.name = "Main";
        d.root.sub = ui_id::kRootHandle;
        d.instanceSize = 1u << 18;
        // One value for each of the four entries. Entry 1 holds 2.5, the figure that the variable
        // benchmark checks.
        d.variableSets = {FloatSet(varsRef, {0.5f, 2.5f, 4.5f, 6.5f})};
        int index = 1;
        for (int g = 0; g < kGroups; ++g) {
            WidgetData group;
            group.kind = ui_id::kGroup;
            group.name = "g";
            // Numbers run through the tree depth first: group g gets 1 + 20g and its sprite s gets
            // 2 + 20g + s.
            group.sub = Sub(index++);
            group.position = {static_cast<float>(g * 10), 0, 0};
            for (int s = 0; s < kPerGroup; ++s) {
                WidgetData sprite;
                sprite.kind = ui_id::kSprite;
                sprite.name = "s";
                sprite.sub = Sub(index++);
                sprite.size = {8, 8};
                // Sprites are spread along z only, so a sprite's world x comes from its group
                // alone.
                sprite.position = {0, 0, static_cast<float>(s * 10)};
                group.children.push_back(sprite);
            }
            d.root.children.push_back(group);
        }
        DataFileWriter w;
        WriteTemplate(w, d);
        scene.disc.Write("values.ui", w.Finish());
        tmpl = scene.Add<gcUITemplate>(2);
        cFile f;
        if (!f.Open("values.ui") || !tmpl->Read(f, &scene.pool)) abort();
        gcUITemplate::s_pDynamicInstancePool = &instances;
        layer.SetViewport(eRect(-320.0f, -240.0f, 640.0f, 480.0f));
        gcUI::s_pCurrent = &layer;
        instance = tmpl->CreateDynamicInstance(cGUID());
        if (!instance) abort();
        // Sizing and copying once here leaves the layout clean, so the timed evaluations find no
        // sizing work to do.
        instance->UpdateSize();
        instance->UpdateState();
        // The nodes find the template instance through participant 0 of the event parameters.
        scene.params.m_pParticipants[0] = instance;
        // Selects entry 1 by its handle, so the entries have to exist by now.
        varsEntry = {1, 0, varsRef, vars->GetEntry(1)->GetHandle().GetValue()};
        templateRef = {gcUITemplate::Type()->GetTypeId(), kGuid, 2};
    }
    ~Values() {
        // The instance is freed while the pool pointer is still set. The two globals are cleared
        // afterwards, as they point at members about to be destroyed.
        gcUITemplate::FreeDynamicInstance(instance);
        gcUI::s_pCurrent = nullptr;
        gcUITemplate::s_pDynamicInstancePool = nullptr;
    }

    // Declared first and so destroyed last, after the scene and the layer.
    cDynamicMemPool instances{"BenchUIValueInstances", 1u << 21, 0, 1.0f};
    NodeBenchSet scene;
    gcUI layer{nullptr, 0};
    cEnumeration* vars = nullptr;
    gcUITemplate* tmpl = nullptr;
    gcUITemplateInstance* instance = nullptr;
    EntrySel varsEntry;
    ObjRef templateRef;
};

void BM_PositionWorldXOfANamedWidgetOnACleanLayout(benchmark::State& state) {
    Values v;
    // Group 7's sprite 5: sub-handle 2 + 7 x 20 + 5; world x = 7 x 10 (centred pivots).
    ValueWidget named;
    named.primary = 7;
    named.widgetTemplate = v.templateRef;
    // This comes to Sub(147): group 7 is number 141, its sprites start at 142, and sprite 5 is
    // 147.
    named.widgetSub = Sub(2 + 7 * 20 + 5);
    const gcValUIPosition* node = v.scene.Read<gcValUIPosition>(UIPosition(named, 2));
    if (!node) {
        state.SkipWithError("the node did not read");
        return;
    }
    NodeBenchRun run(v.scene);
    float x = 0.0f;
    for (auto _ : state) {
        x = node->Evaluate();
        benchmark::DoNotOptimize(x);
    }
    // The result is checked once, outside the timed loop. 70 is exact as a float, so a plain
    // comparison will do.
    if (x != 70.0f) state.SkipWithError("wrong world x");
}
BENCHMARK(BM_PositionWorldXOfANamedWidgetOnACleanLayout);

void BM_TemplateVariable(benchmark::State& state) {
    Values v;
    // The widget is left at its default and only the entry is chosen, so the value comes from the
    // template instance's own variables.
    const gcValUIVar* node = v.scene.Read<gcValUIVar>(UIVar({}, 0, v.varsEntry));
    if (!node) {
        state.SkipWithError("the node did not read");
        return;
    }
    NodeBenchRun run(v.scene);
    float value = 0.0f;
    for (auto _ : state) {
        value = node->Evaluate();
        benchmark::DoNotOptimize(value);
    }
    // 2.5 is the second of the four values, the one that belongs to entry 1; any other figure
    // means the wrong entry was read.
    if (value != 2.5f) state.SkipWithError("wrong variable");
}
BENCHMARK(BM_TemplateVariable);

}  // namespace
