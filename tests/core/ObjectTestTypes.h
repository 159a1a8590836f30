// Data classes, groups and a factory for the object-model tests, and writers for
// the files they read: reference records, object blocks and whole object files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"

#include <gtest/gtest.h>

namespace objtest {

constexpr unsigned int kThingId = 0xFFE70001u;     // external, "Things", "thg"
constexpr unsigned int kBigThingId = 0xFFE70002u;  // derived from tThing
constexpr unsigned int kPartId = 0xFFE70003u;      // internal
constexpr unsigned int kStaticId = 0xFFE70004u;    // external, no automatic group
constexpr unsigned int kThingGroupId = 0xFFE70011u;
constexpr unsigned int kPartGroupId = 0xFFE70012u;
constexpr unsigned int kStaticGroupId = 0xFFE70013u;
constexpr unsigned int kSetId = 0xFFE70021u;  // a factory, external, "Sets", "set"

// Objects of these classes alive now, to catch leaks and double deletes.
extern int g_live;

// An external object with a link to another thing and a number.
// Block version 1: the cObject block, a reference record, an s32.
class tThing : public cObject {
    cDECLARE_TYPE(tThing)
    explicit tThing(cBase* owner) : cObject(owner) { ++g_live; }
    ~tThing() override { --g_live; }
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cHandleT<tThing> m_link;
    int m_value = 0;
};

class tBigThing : public tThing {
    cDECLARE_TYPE(tBigThing)
    explicit tBigThing(cBase* owner) : tThing(owner) {}
};

// An object that lives inside its factory's data. Block version 1: the cObject
// block, a reference record to a thing, an s32.
class tPart : public cObject {
    cDECLARE_TYPE(tPart)
    explicit tPart(cBase* owner) : cObject(owner) { ++g_live; }
    ~tPart() override { --g_live; }
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cHandleT<tThing> m_thing;
    int m_value = 0;
};

// External, but wanting no automatic group.
class tStatic : public cObject {
    cDECLARE_TYPE(tStatic)
    explicit tStatic(cBase* owner) : cObject(owner) { ++g_live; }
    ~tStatic() override { --g_live; }
    void AssignCopy(const cBase* source) override;
};

class tThingGroup : public cGroupT<tThing> {
    cDECLARE_TYPE(tThingGroup)
    explicit tThingGroup(cBase* owner) : cGroupT<tThing>(owner) {}
};
class tPartGroup : public cGroupT<tPart> {
    cDECLARE_TYPE(tPartGroup)
    explicit tPartGroup(cBase* owner) : cGroupT<tPart>(owner) {}
};
class tStaticGroup : public cGroupT<tStatic> {
    cDECLARE_TYPE(tStaticGroup)
    explicit tStaticGroup(cBase* owner) : cGroupT<tStatic>(owner) {}
};

// A data set. Block version 1: the cFactory block, two reference records (its
// roots), then a group list. Child factories are set by the tests.
class tSet : public cFactory {
    cDECLARE_TYPE(tSet)
    explicit tSet(cBase* owner) : cFactory(owner) { ++g_live; }
    ~tSet() override {
        DeleteGroups();
        --g_live;
    }
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void GetChildFactories(cFactory** children, int& count) override;

    cHandleT<tThing> m_roots[2];
    cFactory* m_children[kMaxChildFactories] = {};
    int m_nChildren = 0;
};

// Groups for exactly the test classes (tThing, tPart, tStatic), whatever other group
// types the binary registers: CreateGroups(false, false, false, AddTestGroups).
int AddTestGroups(const cType** out);

// --- File writers ---------------------------------------------------------------------------

using fixture::DataFileWriter;
using fixture::DiscName;
using fixture::MakeRef;
using fixture::NullRef;
using fixture::ObjectFile;
using fixture::Ref;
using fixture::WriteObjectBlock;
using fixture::WriteRef;

// A tThing block. `inlineLink` writes the linked object's data after its record.
void WriteThing(DataFileWriter& w, const std::string& name, const Ref& link, int value, bool packed,
                const std::function<void(DataFileWriter&)>& inlineLink = {});
// A tPart block.
void WritePart(DataFileWriter& w, const std::string& name, const Ref& thing, int value, bool packed,
               const std::function<void(DataFileWriter&)>& inlineThing = {});

// A disc folder with an empty data directory, a pool, and the check that a test
// leaves no object alive and no handle registered.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        m_registered = cManager::GetCount();
        m_live = g_live;
    }
    void TearDown() override {
        cFile::SetDataDirectory(m_dataDir);
        EXPECT_EQ(cManager::GetCount(), m_registered) << "handles left registered";
        EXPECT_EQ(g_live, m_live) << "objects left alive";
    }
    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"ObjectTest", 1u << 21, 0, 1.0f};

private:
    cStr m_dataDir;
    int m_registered = 0;
    int m_live = 0;
};

// A word written after a record, to see that reading stopped exactly at its end.
constexpr uint32_t kSentinel = 0x5E171E1Fu;

// A factory list that offers only the part group.
inline int AddPartGroupOnly(const cType** out) {
    out[0] = tPartGroup::Type();
    return 1;
}

}  // namespace objtest
