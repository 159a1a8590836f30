// Object selection: an entity selector with two hierarchy steps and a relationship
// to follow (time per Get), a widget selector with a secondary relation, and the
// For Each action over a relationship set of 512 objects (time per evaluation).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcDesiredEntity.h"
#include "ui/gcDesiredUI.h"
#include "script/gcEvent.h"
#include "script/gcObjectPredicates.h"
#include "ui/gcUITemplateInstance.h"

namespace {

// Sizes the set's entries, the entities made as their defaults and the item count of the For Each
// benchmark, so these change together.
constexpr int kSlots = 512;

// Entities registered for handles: a child attached to a parent that a spawner
// made, and a template whose one set has kSlots defaults.
struct World {
    World() {
        // The set gets its entries before the template takes it, and the defaults come last
        // because each is stored by set index and slot.
        set = New<cEnumeration>(1);
        for (int i = 0; i < kSlots; ++i) set->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        tmpl = New<gcEntityTemplate>(2);
        tmpl->AddRelationshipSet(set);
        for (int i = 0; i < kSlots; ++i) {
            // Numbers 100 to 611 go to the default entities, clear of 1 to 5, which the other
            // objects use.
            gcEntity* e = New<gcEntity>(100 + static_cast<unsigned int>(i));
            tmpl->SetDefaultRelationship(0, i, e);
        }
        child = New<gcEntity>(3);
        parent = New<gcEntity>(4);
        spawner = New<gcEntity>(5);
        spawner->SetTemplate(tmpl);
        child->AttachToParent(parent, -1, mOCS::Identity(), false);
        parent->SetSpawner(spawner);
        child->SetTemplate(tmpl);
    }
    ~World() {
        // Newest first: the entities go before the template and the set they were built on, and
        // all of them before the pool, which is destroyed only after this body.
        for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    }
    template <typename T>
    T* New(unsigned int n) {
        // The object's memory comes from the world's pool, and its entry in the made list is what
        // gets it deleted. Each call needs a number of its own, since the GUID is built from it.
        T* object = static_cast<T*>(T::New(&pool, nullptr));
        object->SetGUID(cGUID(0xBE5E1EC7u, n));
        cManager::Add(object);
        made.push_back(object);
        return object;
    }

    cDynamicMemPool pool{"BenchSelection", 1u << 22, 0, 1.0f};
    std::vector<cObject*> made;
    cEnumeration* set = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* child = nullptr;
    gcEntity* parent = nullptr;
    gcEntity* spawner = nullptr;
};

// A run whose participant 1 is the object given.
struct Run {
    explicit Run(cBase* participant) : params(participant, nullptr, nullptr), stack(params, data, nullptr) {}
    // The stack is built from references to the two records, so both must stay declared above it;
    // it is then also destroyed before them.
    gcEventParams params;
    gcEventStackData data;
    gcEvent::gcStack stack;
};

// The path starts at the child, steps to its attach parent, then to that parent's spawner, and
// follows one relationship from there. The spawner carries the template that holds the defaults.
void BM_EntitySelectorTwoStepsAndFollow(benchmark::State& state) {
    World world;
    gcDesiredEntity selector(nullptr);
    selector.m_selection.m_primary = gcDesiredEntityHelper::kParticipant1;
    selector.m_selection.m_first = gcDesiredEntityHelper::kAttachParent;
    selector.m_selection.m_second = gcDesiredEntityHelper::kSpawner;
    selector.m_follow.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    // Slot 256 of 512, whose default is the entity numbered 356.
    selector.m_follow.m_helper.m_entry = world.set->Get(kSlots / 2);
    Run run(world.child);
    for (auto _ : state) benchmark::DoNotOptimize(selector.Get(true));
    // Checked once after the loop, so the test adds nothing to the timed work.
    if (!selector.Get(true)) state.SkipWithError("the selector found nothing");
}
BENCHMARK(BM_EntitySelectorTwoStepsAndFollow);

void BM_WidgetSelectorWithSecondary(benchmark::State& state) {
    cDynamicMemPool pool{"BenchWidgets", 1u << 16, 0, 1.0f};
    auto* parent = static_cast<gcUIWidgetInstance*>(gcUITemplateWidgetInstance::New(&pool, nullptr));
    for (int i = 0; i < 4; ++i) parent->AddWidget(static_cast<gcUIWidgetInstance*>(gcUITemplateWidgetInstance::New(&pool, nullptr)));
    // The second of four children, so it has a next sibling for the secondary relation to reach.
    gcUIWidgetInstance* middle = parent->GetFirstChild()->GetNextSibling();
    gcDesiredUIWidget selector(nullptr);
    selector.m_widget.m_primary = 1;
    selector.m_widget.m_secondary = gcDesiredUIWidgetHelper::kNextSibling;
    Run run(middle);
    for (auto _ : state) benchmark::DoNotOptimize(selector.GetObject(true));
    if (!selector.GetObject(true)) state.SkipWithError("the selector found nothing");
    delete parent;
}
BENCHMARK(BM_WidgetSelectorWithSecondary);

void BM_ForEachOver512Objects(benchmark::State& state) {
    World world;
    gcDoObjectForEachRelationship action(nullptr);
    auto* selector = static_cast<gcDesiredEntity*>(gcDesiredEntity::New(&world.pool, &action));
    // The action is declared after the world, so it is destroyed while the pool that holds this
    // selector still exists.
    action.m_object = selector;
    action.m_set.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
    // The empty sub-handle names the set without picking an entry, unlike the entity selector's
    // follow, which names one slot.
    action.m_set.m_helper.m_entry = cEnumeration::Pair(world.set, cSubHandleT<cEnumerationEntry>());
    Run run(world.child);
    for (auto _ : state) benchmark::DoNotOptimize(action.Evaluate());
    // Each evaluation counts as 512 items, so the reported rate is per object: 10 iterations give
    // 5,120.
    state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_ForEachOver512Objects);

}  // namespace
