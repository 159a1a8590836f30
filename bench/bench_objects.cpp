// The object model's hot paths: resolving handles, finding objects by GUID and by
// key in the handle table (beside a std::unordered_map keyed by GUID), and loading
// a factory of 10,000 small objects from one packed file, each built in its block.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"

// Engine classes carry no host RTTI, so classes derived from them here need the
// benchmark built without it too; a build with RTTI only says so.
#ifdef __GXX_RTTI
namespace {
// This stands in for the real benchmarks when RTTI is on. The empty loop runs first, and the error
// after it makes the run report the message in place of a timing.
void BM_ObjectsNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_objects derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_ObjectsNeedNoRtti);
}  // namespace
#else

namespace {

constexpr unsigned int kItemId = 0xF0240001u;
constexpr unsigned int kItemGroupId = 0xF0240011u;
constexpr unsigned int kSetId = 0xF0240021u;
constexpr int kObjects = 10000;

class tItem : public cObject {
    cDECLARE_TYPE(tItem)
    explicit tItem(cBase* owner) : cObject(owner) {}
    // The reads mirror the nesting PackedSet writes for an item: a version 1 block, inside it the
    // cObject part, then the integer. On another version or a failed base read the block is
    // skipped and value stays 0.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.Read(value);
        return true;
    }
    void AssignCopy(const cBase*) override {}
    int value = 0;
};

class tItemGroup : public cGroupT<tItem> {
    cDECLARE_TYPE(tItemGroup)
    explicit tItemGroup(cBase* owner) : cGroupT<tItem>(owner) {}
};

class tSet : public cFactory {
    cDECLARE_TYPE(tSet)
    explicit tSet(cBase* owner) : cFactory(owner) {}
    // The groups go in this destructor, so the factory is still a whole tSet while they are
    // destroyed.
    ~tSet() override { DeleteGroups(); }
    // The base part comes before the group list, as in the written file. ReadGroups takes the open
    // block because the items lie inline inside it.
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cFactory::Read(file, pool)) {
            block.Skip();
            return false;
        }
        ReadGroups(block, pool);
        return true;
    }
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(tItem, cObject, kItemId, "Item", "Items", "itm", 4, cType::kExternal);
cDEFINE_TYPE(tItemGroup, cGroup, kItemGroupId, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(tItem::Type()));
// PackedSet writes its file under Sets with the ending .set, the same plural name and extension as
// here, so change them together.
cDEFINE_TYPE(tSet, cFactory, kSetId, "Set", "Sets", "set", 4, cType::kExternal);

// Callback for CreateGroups: it fills in the group types and returns how many there are. The
// single entry is why the load benchmark reads its items from GetGroup(0).
int AddGroups(const cType** out) {
    out[0] = tItemGroup::Type();
    return 1;
}

// GUIDs as data carries them: random words, so keys spread over the bins.
cGUID ItemGUID(int i) {
    // Built once, on the first call, so the registered objects, the lookups and the packed file
    // all agree on the GUID of item i. The setup of each benchmark makes that first call, which
    // keeps the generation out of the timed loops. The index must lie in 0 to kObjects - 1.
    static const std::vector<cGUID> guids = [] {
        std::vector<cGUID> g;
        for (int k = 0; k < kObjects; ++k) g.push_back(cGUID::Generate());
        return g;
    }();
    return guids[static_cast<size_t>(i)];
}

// kObjects registered items, the handles to them, and a map of the same objects.
struct Registered {
    Registered() : pool("BenchObjects", 1u << 23, 0, 1.0f) {
        for (int i = 0; i < kObjects; ++i) {
            tItem* item = static_cast<tItem*>(tItem::New(&pool, nullptr));
            // The GUID is set before Add, so the object is registered under the identity the
            // lookups ask for.
            item->SetGUID(ItemGUID(i));
            cManager::Add(item);
            items.push_back(item);
            handles.emplace_back(item);
            // The cast comes before the shift because a 32-bit word cannot be shifted by 32. Words
            // a = 1 and b = 2 give 0x100000002. BM_StdUnorderedMapFind must build its key the same
            // way.
            map[static_cast<uint64_t>(ItemGUID(i).a) << 32 | ItemGUID(i).b] = item;
        }
    }
    ~Registered() {
        for (tItem* item : items) delete item;
    }
    // Declared first and so destroyed last: the items deleted in the destructor body still have
    // their pool.
    cDynamicMemPool pool;
    std::vector<tItem*> items;
    std::vector<cHandle> handles;
    std::unordered_map<uint64_t, cObject*> map;
};

void BM_HandleGet(benchmark::State& state) {
    Registered r;
    for (auto _ : state) {
        for (const cHandle& h : r.handles) benchmark::DoNotOptimize(h.Get());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_HandleGet);

void BM_FindByTypeAndGUID(benchmark::State& state) {
    Registered r;
    // Fetched once outside the loop, so that only Find and the GUID fetch are timed.
    const cType* type = tItem::Type();
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) benchmark::DoNotOptimize(cManager::Find(type, ItemGUID(i)));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FindByTypeAndGUID)->Name("object lookup/engine by type and GUID");

void BM_FindByKey(benchmark::State& state) {
    Registered r;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            const cGUID g = ItemGUID(i);
            // The key folds the two GUID words into one by exclusive or, so different GUIDs can
            // share it: 5 and 3 give 6, and so do 6 and 0.
            benchmark::DoNotOptimize(cManager::Find(cObjectKey(g.a ^ g.b)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FindByKey)->Name("object lookup/engine by key");

// The same lookups in a hash map: what a table keyed by GUID alone would cost.
void BM_StdUnorderedMapFind(benchmark::State& state) {
    Registered r;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            const cGUID g = ItemGUID(i);
            benchmark::DoNotOptimize(r.map.find(static_cast<uint64_t>(g.a) << 32 | g.b));
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_StdUnorderedMapFind)->Name("object lookup/peer std::unordered_map");

// One packed set file whose group list carries kObjects items inline, each with a
// reservation of 128 bytes.
struct PackedSet {
    PackedSet() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/benchobjectsXXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        host::SetDiscDir(dir.c_str());
        cFile::SetDataDirectory("");

        fixture::DataFileWriter w(fixture::kPackedDataMagic);
        w.Begin(1);
        size_t at = 0;
        // Begin stores a position in at, and S32 then writes that position plus 12. This relies on
        // the C++17 rule that the call to Begin is complete before the argument of S32 is
        // evaluated; otherwise at could still be read as 0.
        w.Begin(2, &at).S32(static_cast<int32_t>(at + 12)).U32(0).U32(guid.a).U32(guid.b).Name("Set");
        w.U32(kSetId).U32(0).U32(0).End();
        // Of the four blocks opened here three are closed again. The outermost, which tSet::Read
        // opens, stays open to take the group list.
        w.Begin(1).Begin(1).Begin(2).Begin(1).Name("Set").End().U16(0).End().End();
        w.S32(1).U8(1).U32(kItemGroupId).Begin(1).Begin(2);
        for (int i = 0; i < kObjects; ++i) {
            const cGUID g = ItemGUID(i);
            // A byte of 1 goes before each item, and the 0 after the loop ends the list. The type
            // id and GUID precede the item's own block.
            w.U8(1).S16(0).S16(2).U32(kItemId).U32(g.a).U32(g.b).U32(128).U8(1);
            w.Begin(1).Begin(2).Begin(1).Name("Item").End().U16(0).End().S32(i).End();
        }
        w.U8(0).End().End();
        // Closes the tSet block and then the block opened first of all; each Begin needs its End
        // before Finish.
        w.End().End();
        std::vector<uint8_t> bytes = w.Finish();
        char text[cGUID::kTextSize];
        // fopen creates no directories, so the folder has to exist first.
        std::filesystem::create_directories(dir + "/Sets");
        FILE* f = fopen((dir + "/Sets/" + guid.GetText(text) + ".set").c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        size = bytes.size();
    }
    ~PackedSet() {
        host::SetDiscDir(nullptr);
        std::error_code ignored;
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::filesystem::remove_all(dir, ignored);
    }
    // Names the file on disc and is also given to each tSet, which is how Load is pointed at this
    // file.
    const cGUID guid{0x5E7, 0xB};
    std::string dir;
    size_t size = 0;
};

void BM_LoadPackedFactoryOf10000Objects(benchmark::State& state) {
    PackedSet file;
    cDynamicMemPool pool("BenchLoad", 1u << 24, 0, 1.0f);
    int loaded = 0;
    for (auto _ : state) {
        // Creating the set and its groups is timed along with the load. The GUID, the groups and
        // the pool's factory must all be in place before Load.
        tSet* set = static_cast<tSet*>(tSet::New(&pool, nullptr));
        set->SetGUID(file.guid);
        set->CreateGroups(false, false, false, AddGroups);
        pool.SetFactory(set);
        set->Load();
        loaded = set->GetGroup(0)->GetCount();
        // Destroying the 10,000 items is kept out of the time, yet must happen in each iteration
        // so that the pool has room for the next set.
        state.PauseTiming();
        delete set;
        state.ResumeTiming();
    }
    // loaded holds the count of the last iteration, so a short load there turns the result into an
    // error.
    if (loaded != kObjects) state.SkipWithError("the set did not load every object");
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_LoadPackedFactoryOf10000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

#endif  // __GXX_RTTI
