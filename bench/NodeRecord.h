// Reads one script node from its record, as the first action of an event would be
// read, for the node benchmarks.
#pragma once
#include <functional>

#include "core/cFile.h"
#include "core/cReadBlock.h"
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
