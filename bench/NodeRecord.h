// Reads one script node from its record, as the first action of an event would be
// read, for the node benchmarks.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "game/gcMap.h"
#include "script/gcEvent.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"

// The object the record made (null when none could be), and whether it read.
inline cBase* ReadNodeRecord(fixture::DiscFolder& disc, cMemPool& pool,
                             const std::function<void(fixture::DataFileWriter&)>& node, const cType* type,
                             bool* ok) {
    fixture::DataFileWriter w;
    w.Begin(1);
    node(w);
    w.End();
    disc.Write("n.dat", w.Finish());
    *ok = false;
    cFile file;
    if (!file.Open("n.dat")) return nullptr;
    cBase* object = nullptr;
    {
        cReadBlock outer(file, 1);
        if (outer.CreateBase(&pool, nullptr, object, type) && object) *ok = object->Read(file, &pool);
        outer.Skip();
    }
    file.Close(true);
    return object;
}

// The data set a node benchmark builds its scene in: a map's groups as the pool's
// factory, objects added under one GUID family, and the nodes read from records
// (deleted with the set). `params` and `data` are what a `NodeBenchRun` evaluates under.
class NodeBenchSet {
public:
    NodeBenchSet(const char* poolName, unsigned int poolSize, uint32_t guid)
        : pool(poolName, poolSize, 0, 1.0f), m_guid(guid) {
        set = static_cast<gcMap*>(gcMap::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    ~NodeBenchSet() {
        for (cBase* n : nodes) delete n;
        pool.SetFactory(nullptr);
        set->DeleteGroups();
        delete set;
    }
    NodeBenchSet(const NodeBenchSet&) = delete;
    NodeBenchSet& operator=(const NodeBenchSet&) = delete;

    template <typename T>
    T* Add(unsigned int n) {
        cGroup* group = set->FindGroup(T::Type());
        T* object = static_cast<T*>(T::New(&pool, group));
        group->AddObject(object, cGUID(m_guid, n), false, false);
        object->SetFlags(cObject::kLoaded);
        return object;
    }
    // The node of the record, read as the first action of an event would be; null when
    // it did not read.
    template <typename T>
    T* Read(const std::function<void(fixture::DataFileWriter&)>& node) {
        bool ok = false;
        cBase* object = ReadNodeRecord(disc, pool, node, T::Type(), &ok);
        if (object) nodes.push_back(object);
        return ok ? static_cast<T*>(object) : nullptr;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool;
    gcMap* set = nullptr;
    std::vector<cBase*> nodes;
    gcEventParams params;
    gcEventStackData data;

private:
    uint32_t m_guid;
};

// Evaluation under a frame of the script call stack, as inside an event.
struct NodeBenchRun {
    explicit NodeBenchRun(NodeBenchSet& scene) : frame(scene.params, scene.data, nullptr) {}
    gcEvent::gcStack frame;
};
