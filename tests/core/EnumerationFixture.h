// A data set holding an enumeration group for the sub-handle and enumeration tests,
// and writers for enumeration blocks and files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/cEnumeration.h"
#include "tests/core/ObjectTestTypes.h"

namespace enumtest {

using namespace objtest;

constexpr uint32_t kEntryId = 170;
constexpr uint32_t kEnumerationId = 171;

// One place of a stored entries array.
struct EntryData {
    std::string name;
    uint32_t sub = 0;
    uint8_t flags = 0;
    bool empty = false;  // a record holding no object
};

inline EntryData Entry(const std::string& name, uint32_t sub, uint8_t flags = 0) { return {name, sub, flags, false}; }
inline EntryData EmptyPlace() { return {"", 0, 0, true}; }

// An owned entries array: the count, then a type-tagged version-2 entry block each.
inline void WriteEntries(DataFileWriter& w, const std::vector<EntryData>& entries) {
    w.S32(static_cast<int32_t>(entries.size()));
    for (const EntryData& e : entries) {
        if (e.empty) {
            w.NoObject();
            continue;
        }
        w.Object(kEntryId).Begin(2).Begin(1).Name(e.name).End().U32(e.sub).U8(e.flags).End();
    }
}

// An enumeration block of the version: the object block, the entries, and from
// version 2 the flags and value count, from version 3 the referred enumeration.
inline void WriteEnumeration(DataFileWriter& w, uint32_t version, const std::string& name,
                             const std::vector<EntryData>& entries, uint8_t flags = 0, int32_t count = 0,
                             const Ref& referred = NullRef()) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    WriteEntries(w, entries);
    if (version >= 2) w.U8(flags).S32(count);
    if (version >= 3) WriteRef(w, referred, false);
    w.End();
}

inline int AddEnumerationGroups(const cType** out) {
    out[0] = cEnumerationGroup::Type();
    out[1] = tThingGroup::Type();
    return 2;
}

class EnumerationTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        set = static_cast<tSet*>(tSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddEnumerationGroups);
        pool.SetFactory(set);
        group = set->FindGroup(cEnumeration::Type());
    }
    void TearDown() override {
        delete set;
        ObjectTest::TearDown();
    }

    // A registered enumeration of the data set.
    cEnumeration* Add(const std::string& name, uint32_t guidLow) {
        auto* e = static_cast<cEnumeration*>(
            group->CreateObject(cEnumeration::Type(), cGUID(0xE0, guidLow), &pool, false, false));
        if (e) e->SetName(name.c_str());
        return e;
    }
    // A registered enumeration with entries named as given, made at run time.
    cEnumeration* AddList(const std::string& name, uint32_t guidLow, const std::vector<std::string>& names) {
        cEnumeration* e = Add(name, guidLow);
        for (const std::string& n : names) e->CreateSubObject(cEnumerationEntry::Type(), nullptr)->SetName(n.c_str());
        return e;
    }

    tSet* set = nullptr;
    cGroup* group = nullptr;
};

}  // namespace enumtest
