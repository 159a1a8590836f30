// The radar widget: one rebuild over 4,000 active entities scattered around the
// centre, of which 50 show, inside a circle; and the blip sort on 50 blips of random
// keys beside the standard library's sort on the same blips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "render/eSpriteSimple.h"
#include "script/gcNamedSet.h"
#include "ui/gcUI.h"
#include "ui/gcUIGroup.h"
#include "ui/gcUIRadar.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

namespace {

// The scene's own objects use this value with small ids (1 to 3, 10 to 13, 20, 30). The entities
// use the next value up, so their indices cannot collide with these.
constexpr unsigned int kBenchRadarGuid = 0xBE7B0000u;

// Builds an enumeration with the given number of entries, registers it under the id and marks it
// loaded by hand, as no loader is involved. Each id may be used once.
cEnumeration* RadarEnum(cMemPool& pool, int entries, unsigned int id) {
    auto* e = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
    for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    e->SetGUID(cGUID(kBenchRadarGuid, id));
    cManager::Add(e);
    e->SetFlags(cObject::kLoaded);
    return e;
}

// Names entry i by its enumeration and handle; i has to be below the count given to RadarEnum.
gcEnumEntryPair RadarEntry(cEnumeration* e, int i) { return gcEnumEntryPair(e, e->GetEntry(i)->GetHandle()); }

// The scene is costly to build, so it is made once and shared; the rebuild benchmark changes
// nothing in it that a later run depends on.
struct RadarScene {
    RadarScene() {
        centreSet = RadarEnum(pool, 1, 1);
        icons = RadarEnum(pool, 4, 2);
        variables = RadarEnum(pool, 1, 3);
        for (int i = 0; i < 4; ++i) {
            sprites[i] = static_cast<eSpriteSimple*>(eSpriteSimple::New(&pool, nullptr));
            sprites[i]->SetGUID(cGUID(kBenchRadarGuid, 10 + static_cast<unsigned int>(i)));
            cManager::Add(sprites[i]);
            sprites[i]->SetSize(mVec2(8, 8));
        }
        tmpl = static_cast<gcUITemplate*>(gcUITemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(kBenchRadarGuid, 20));
        cManager::Add(tmpl);
        tmpl->SetInstanceSize(1u << 18);
        tmpl->AddRelationshipSet(centreSet);
        // The returned index identifies the icon set when its four default sprites are assigned,
        // one sprite to each icon.
        const int iconSet = tmpl->AddRelationshipSet(icons);
        for (int i = 0; i < 4; ++i) tmpl->SetDefaultRelationship(iconSet, i, sprites[i]);
        auto* data = static_cast<gcUIRadar*>(gcUIRadar::New(&pool, nullptr));
        data->SetName("radar");
        // The limit equals the number of entities that show, so no blip is dropped for lack of
        // room.
        data->m_nMaxBlips = 50;
        data->m_centre = RadarEntry(centreSet, 0);
        data->m_iconSet = RadarEntry(icons, 0);
        data->m_iconVariable = RadarEntry(variables, 0);
        data->m_sortKeys.SetSize(4, 0);
        // The keys run against the icon order: icon 0 gets 3, icon 1 gets 2, icon 2 gets 1 and
        // icon 3 gets 0.
        for (int i = 0; i < 4; ++i) data->m_sortKeys[i] = static_cast<char>(3 - i);
        tmpl->GetRoot()->AddWidget(data);
        // Both globals have to be in place before the instance is created: the pool supplies its
        // memory and the layer is the current one.
        gcUITemplate::s_pDynamicInstancePool = &instances;
        gcUI::s_pCurrent = &layer;
        instance = tmpl->CreateDynamicInstance(cGUID());
        if (!instance) abort();
        // The cast gives null if the widget is not a radar, which the next check turns into an
        // abort.
        radar = dcast<gcUIRadarInstance*>(instance->GetWidget(data->GetHandle()));
        if (!radar) abort();

        entityTemplate = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        entityTemplate->SetGUID(cGUID(kBenchRadarGuid, 30));
        cManager::Add(entityTemplate);
        entityTemplate->SetFlags(cObject::kLoaded);
        auto* values = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, entityTemplate));
        values->m_enumeration = cHandleT<cEnumeration>(variables);
        // One value for the single entry of `variables`; the radar reads an entity's icon number
        // from it.
        values->m_values.SetSize(1, 0.0f);
        entityTemplate->m_variableSets.Add(values);
        // A fixed seed gives the same scatter in every run, so results can be compared.
        std::mt19937 rng(4000);
        std::uniform_real_distribution<float> spread(-500.0f, 500.0f);
        // The active entity table is filled to its limit, so a rebuild faces the longest walk it
        // can have.
        for (int i = 0; i < gcEntity::kMaxActiveEntities; ++i) {
            auto* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
            e->SetGUID(cGUID(kBenchRadarGuid + 1, static_cast<unsigned int>(i)));
            cManager::Add(e);
            e->SetTemplate(entityTemplate);
            // The template is set before the reset so that the entity has its variable set when
            // the icon number is stored through GetVariables below.
            e->Reset(&pool, true);
            mOCS f = mOCS::Identity();
            f.position.Set(spread(rng), spread(rng), 0.0f);
            e->SetLocalToWorld(f);
            // One in 80 shows (icons 0 to 3), the rest name no icon: the walk crosses
            // the whole table to find its 50 blips.
            e->GetVariables()[0][0] = i % 80 == 1 ? static_cast<float>(rng() % 4) : 9.0f;
            // Activation comes last, once the template, position and icon number are in place.
            e->Activate(true, false);
            entities.push_back(e);
        }
        // Entity 0 is the centre. Since 0 % 80 is 0, not 1, it carries 9 and adds no blip of its
        // own; the showing ones are 1, 81, and so on to 3921, which makes 50.
        instance->SetRelationship(RadarEntry(centreSet, 0), cHandle(entities[0]), false);
    }

    // The pools are declared first, so they are built before the layer and destroyed after it.
    cDynamicMemPool pool{"BenchRadar", 1u << 24, 0, 1.0f};
    cDynamicMemPool instances{"BenchRadarInstances", 1u << 20, 0, 1.0f};
    gcUI layer{nullptr, 0};
    cEnumeration* centreSet = nullptr;
    cEnumeration* icons = nullptr;
    cEnumeration* variables = nullptr;
    eSpriteSimple* sprites[4] = {};
    gcUITemplate* tmpl = nullptr;
    gcUITemplateInstance* instance = nullptr;
    gcUIRadarInstance* radar = nullptr;
    gcEntityTemplate* entityTemplate = nullptr;
    std::vector<gcEntity*> entities;
};

RadarScene& Scene() {
    static RadarScene s;
    return s;
}

void BM_RadarRebuild(benchmark::State& state) {
    RadarScene& s = Scene();
    for (auto _ : state) {
        s.radar->UpdateAppearance(cTimeValue(0), gcEventStackData());
        benchmark::DoNotOptimize(s.radar->GetBlipCount());
    }
    // Reported so that a reader can check that the expected 50 blips were really built.
    state.counters["blips"] = s.radar->GetBlipCount();
}
BENCHMARK(BM_RadarRebuild)->Name("radar rebuild over 4000 entities, 50 blips/engine");

// Both sort benchmarks call this, and the fixed seed gives them identical input.
std::vector<gcUIRadarInstance::gcRadarBlip> RadarBlips() {
    std::mt19937 rng(50);
    std::vector<gcUIRadarInstance::gcRadarBlip> blips(50);
    // The cast comes before the subtraction so that keys can go negative. They span -128 to 127: a
    // remainder of 5 gives -123 and 200 gives 72.
    for (auto& b : blips) b.sortKey = static_cast<int>(rng() % 256) - 128;
    return blips;
}

void BM_RadarSort(benchmark::State& state) {
    const std::vector<gcUIRadarInstance::gcRadarBlip> original = RadarBlips();
    std::vector<gcUIRadarInstance::gcRadarBlip> blips;
    for (auto _ : state) {
        // The sort works in place, so each pass starts from a new copy; otherwise all but the
        // first would sort ordered data. The copy is timed, here and in the std::sort benchmark
        // alike.
        blips = original;
        gcUIRadarInstance::SortBlips(blips.data(), static_cast<int>(blips.size()));
        benchmark::DoNotOptimize(blips.data());
    }
}
BENCHMARK(BM_RadarSort)->Name("sort of 50 blips/engine");

void BM_RadarStdSort(benchmark::State& state) {
    const std::vector<gcUIRadarInstance::gcRadarBlip> original = RadarBlips();
    std::vector<gcUIRadarInstance::gcRadarBlip> blips;
    for (auto _ : state) {
        blips = original;
        // Ordering comes from the blip type's own comparison, and equal keys may end up in any
        // order.
        std::sort(blips.begin(), blips.end());
        benchmark::DoNotOptimize(blips.data());
    }
}
BENCHMARK(BM_RadarStdSort)->Name("sort of 50 blips/peer std::sort");

}  // namespace
