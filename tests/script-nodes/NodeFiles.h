// Nodes and events read the way the script runtime reads them, from bytes written to a
// test disc folder, into the pool a fixture names (whose factory resolves references).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "script/gcEvent.h"
#include "tests/support/DiscFolder.h"

namespace nodefiles {

// One outer block holding a node record; null when not even its type was there.
inline gcExpression* ReadNode(fixture::DiscFolder& disc, const std::string& name, const std::vector<uint8_t>& bytes,
                              cMemPool* pool, bool* ok) {
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    cBase* object = nullptr;
    bool result = false;
    {
        cReadBlock outer(file, 1);
        if (outer.CreateBase(pool, nullptr, object, gcExpression::Type()) && object) result = object->Read(file, pool);
        outer.Skip();
    }
    file.Close(true);
    if (ok) *ok = result;
    return static_cast<gcExpression*>(object);
}

// A whole event file; the event is the caller's to delete.
inline gcEvent* ReadEvent(fixture::DiscFolder& disc, const std::string& name, const std::vector<uint8_t>& bytes,
                          cMemPool* pool) {
    disc.Write(name, bytes);
    auto* event = new (pool, __FILE__, __LINE__) gcEvent(nullptr);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    EXPECT_TRUE(event->Read(file, pool));
    file.Close(true);
    return event;
}

}  // namespace nodefiles
