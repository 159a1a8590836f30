// Baked lighting: records of every version, lookups by instance and mesh id, stale
// sub-handles, shared colours, the manager's versions and the world's environments.
#include "scene/eMeshInstanceDataManager.h"

#include <gtest/gtest.h>

#include "core/cManager.h"
#include "scene/eMesh.h"
#include "scene/eWorld.h"
#include "tests/scene/MeshFixture.h"

namespace {

using fixture::InstanceDataRecord;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// Builds a record whose instance GUID is (0x1A, guidLow). An empty rigid list means a record
// without colours, while the skinned list holds one value in either case.
InstanceDataRecord Record(uint32_t guidLow, uint32_t meshId, std::vector<uint16_t> rigid = {}) {
    InstanceDataRecord r;
    r.instanceGUID[0] = 0x1A;
    r.instanceGUID[1] = guidLow;
    r.meshId = meshId;
    // This must come before the move in the next line, which leaves the argument's contents
    // unspecified.
    r.hasColours = !rigid.empty();
    r.rigid = std::move(rigid);
    r.skinned = {0x7777};
    return r;
}

class eMeshInstanceDataTest : public MeshTest {
protected:
    // The lambda writes the block and ReadBlock reads it back into a new object; ok receives the
    // result of the read, and sentinelFollows tells whether the reader stopped exactly at the end
    // of the block.
    eMeshInstanceDataManager* ReadManager(uint32_t version, const std::vector<InstanceDataRecord>& records,
                                          bool* ok) {
        return ReadBlock<eMeshInstanceDataManager>(
            [&](DataFileWriter& w) { fixture::WriteInstanceDataManager(w, version, records); }, ok);
    }
    eMeshInstanceData* ReadRecord(const InstanceDataRecord& r, bool* ok) {
        return ReadBlock<eMeshInstanceData>([&](DataFileWriter& w) { fixture::WriteInstanceData(w, r); }, ok);
    }
};

TEST_F(eMeshInstanceDataTest, RecordsAreFoundByInstanceAndMeshId) {
    bool ok = false;
    // The first two records share an instance GUID and the first and third share a mesh id, so a
    // lookup that compared one key alone would return the wrong record.
    eMeshInstanceDataManager* m =
        ReadManager(5, {Record(1, 100, {1, 2}), Record(1, 200, {3, 4, 5}), Record(2, 100, {6})}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    ASSERT_EQ(m->GetNumRecords(), 3);
    m->SetGUID(cGUID(0x757, 1));
    ASSERT_TRUE(cManager::Add(m));

    // The handle joins two parts: the manager, and a sub-handle that the manager turns into a
    // record. GetSubObject takes an offset in records as its second argument.
    const eMeshInstanceDataHandle second = m->GetInstanceData(cGUID(0x1A, 1), 200);
    EXPECT_EQ(second.Get(), m);
    const eMeshInstanceData* r = m->GetSubObject(second.GetSubHandle(), 0);
    ASSERT_EQ(r, m->GetRecord(1));
    ASSERT_NE(r->GetRigidColours(0, 3), nullptr);
    // The record stores {3, 4, 5}, so index 2 is 5; finding it also shows that the colours were
    // not mixed up with those of the record before.
    EXPECT_EQ(eGXValue(r->GetRigidColours(0, 3)[2]), 5);
    EXPECT_EQ(eGXValue(r->GetSkinnedColours(0, 1)[0]), 0x7777);
    EXPECT_EQ(m->GetSubObject(m->GetInstanceData(cGUID(0x1A, 1), 100).GetSubHandle(), 0), m->GetRecord(0));
    EXPECT_EQ(m->GetSubObject(m->GetInstanceData(cGUID(0x1A, 2), 100).GetSubHandle(), 0), m->GetRecord(2));

    // No match: an empty sub-handle with this manager.
    const eMeshInstanceDataHandle none = m->GetInstanceData(cGUID(0x1A, 2), 200);
    // A failed lookup still names the manager, so callers have to test the sub-handle, or the
    // record it yields, and not the handle's Get.
    EXPECT_EQ(none.Get(), m);
    EXPECT_TRUE(none.GetSubHandle().IsNull());
    EXPECT_EQ(m->GetSubObject(none.GetSubHandle(), 0), nullptr);

    // Offsets: the next record, but nothing negative or past the end.
    const cSubHandleT<eMeshInstanceData> first = m->GetRecord(0)->GetSubHandle();
    // The first record is in slot 0, so offset 2 reaches slot 2, the last of three; offset 3 would
    // be one past the end.
    EXPECT_EQ(m->GetSubObject(first, 2), m->GetRecord(2));
    EXPECT_EQ(m->GetSubObject(first, 3), nullptr);
    EXPECT_EQ(m->GetSubObject(first, -1), nullptr);

    // A stale sub-handle: its slot now holds a record with another sub-handle.
    m->RemoveRecord(0);
    EXPECT_EQ(m->GetSubObject(first, 0), nullptr);
}

TEST_F(eMeshInstanceDataTest, ManagerOlderThanVersionFiveIsEmpty) {
    // Versions 1 and 4 are the two ends of the old range. The read succeeds and stops at the
    // sentinel, but the stored record is dropped.
    for (uint32_t version : {1u, 4u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        eMeshInstanceDataManager* m = ReadManager(version, {Record(1, 100, {1})}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(m->GetNumRecords(), 0);
        EXPECT_TRUE(m->GetInstanceData(cGUID(0x1A, 1), 100).GetSubHandle().IsNull());
    }
    // Starting from true shows that the failed read sets the flag. Even an unknown version has to
    // leave the file at the end of its block, so that what follows can still be read.
    bool ok = true;
    ReadManager(6, {Record(1, 100, {1})}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eMeshInstanceDataTest, RecordFieldsOfEachVersion) {
    // A mesh the version-4 and 5 references name.
    ASSERT_NE(Create<eMesh>(cGUID(0xAB, 0xCD)), nullptr);

    struct Case {
        uint32_t version;
        uint32_t meshGUIDLow;  // what the record names
        uint32_t meshId, spare;
        cGUID second, meshGUID;
    };
    // Versions 1 to 3 yield no mesh GUID whatever the record names. Version 4 finds the mesh
    // created above, version 5 names 0xEE, which no mesh here has, and gets a null GUID, and
    // version 6 keeps the GUID as stored without needing the mesh. The second GUID appears from
    // version 3 and the spare value from version 5.
    const Case cases[] = {
        {1, 0xCD, 0xABCD1234u, 0, cGUID(), cGUID()},
        {2, 0xCD, 7, 0, cGUID(), cGUID()},
        {3, 0xCD, 7, 0, cGUID(3, 4), cGUID()},
        {4, 0xCD, 7, 0, cGUID(3, 4), cGUID(0xAB, 0xCD)},
        {5, 0xEE, 7, 9, cGUID(3, 4), cGUID()},  // the reference does not resolve
        {6, 0xEE, 7, 9, cGUID(3, 4), cGUID(0xAB, 0xEE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Every field is filled whatever the version, so the expected columns show which of them a
        // version yields: version 1 ignores the mesh id 7 and gets 0xABCD1234.
        InstanceDataRecord r = Record(5, 7, {0x1111});
        r.version = c.version;
        r.secondGUID[0] = 3;
        r.secondGUID[1] = 4;
        r.spare = 9;
        r.meshGUID[0] = 0xAB;
        r.meshGUID[1] = c.meshGUIDLow;
        r.meshType = 14;
        bool ok = false;
        eMeshInstanceData* d = ReadRecord(r, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(d->GetInstanceGUID(), cGUID(0x1A, 5));
        EXPECT_EQ(d->GetMeshId(), c.meshId);
        EXPECT_EQ(d->GetSecondGUID(), c.second);
        EXPECT_EQ(d->GetSpare(), c.spare);
        EXPECT_EQ(d->GetMeshGUID(), c.meshGUID);
        ASSERT_NE(d->GetRigidColours(0, 1), nullptr);
        EXPECT_EQ(eGXValue(d->GetRigidColours(0, 1)[0]), 0x1111);
    }
}

TEST_F(eMeshInstanceDataTest, ShortOrMissingColoursAreNotUsed) {
    bool ok = false;
    eMeshInstanceData* none = ReadRecord(Record(1, 1), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(none->GetColours(), nullptr);
    EXPECT_EQ(none->GetRigidColours(0, 1), nullptr);

    eMeshInstanceData* some = ReadRecord(Record(1, 1, {1, 2, 3}), &ok);
    ASSERT_TRUE(ok);
    // A request must fit as a whole: from index 1 two colours end at 3, the stored count, while
    // three would end at 4.
    EXPECT_NE(some->GetRigidColours(1, 2), nullptr);
    EXPECT_EQ(some->GetRigidColours(1, 3), nullptr) << "the record holds two from index 1";
    // A start past the end gives null even when no colours are asked for.
    EXPECT_EQ(some->GetRigidColours(4, 0), nullptr);
    EXPECT_EQ(some->GetSkinnedColours(0, 2), nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(some->GetRigidColours(0, 1)), &video) << "colours live in the video pool";
}

TEST_F(eMeshInstanceDataTest, CopiesShareColoursFreedOnce) {
    // Colours are allocated from the video pool, so its used size before and after tells whether
    // they were given back.
    const unsigned int before = video.GetAllocator()->GetUsedSize();
    bool ok = false;
    eMeshInstanceData* source = ReadRecord(Record(1, 1, {1, 2, 3}), &ok);
    ASSERT_TRUE(ok);
    eMeshInstanceData* copy = static_cast<eMeshInstanceData*>(source->Copy(&pool, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetColours(), source->GetColours());
    // The fixture deletes what is left in its list, so the source has to leave the list before it
    // is deleted by hand.
    made.pop_back();
    delete source;
    EXPECT_EQ(eGXValue(copy->GetRigidColours(0, 3)[2]), 3) << "the copy keeps the colours";
    // With the last holder gone the colours are freed, and the used size below must be back at its
    // first value; a leak would leave it higher.
    delete copy;
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), before);
}

TEST(ePlatformUsesLightmaps, OnlyPlatformsZeroToTwoAndSevenToNine) {
    // The range runs past the last accepted id on purpose: 3 to 6 and 10 to 12 must be refused.
    for (unsigned int id = 0; id < 13; ++id) {
        const bool expected = id <= 2 || (id >= 7 && id <= 9);
        EXPECT_EQ(ePlatformUsesLightmaps(id), expected) << id;
    }
}

TEST_F(eMeshInstanceDataTest, WorldTakesThreeEnvironmentsAndReusesAFreedSlot) {
    eMeshInstanceDataManager* m[5];
    for (int i = 0; i < 5; ++i) {
        m[i] = static_cast<eMeshInstanceDataManager*>(eMeshInstanceDataManager::New(&pool, nullptr));
        m[i]->SetGUID(cGUID(0x757, i + 1));
        ASSERT_TRUE(cManager::Add(m[i]));
    }
    {
        eWorld world;
        // Four managers are offered for three slots. The fourth is dropped without an error, which
        // is why each slot is then checked against it.
        for (int i = 0; i < 4; ++i) world.AddLightingEnvironment(cHandleT<eMeshInstanceDataManager>(m[i]));
        EXPECT_EQ(world.GetLightingEnvironment(0).Get(), m[0]);
        EXPECT_EQ(world.GetLightingEnvironment(2).Get(), m[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NE(world.GetLightingEnvironment(i).Get(), m[3]);
        // Deleting the manager frees its slot in the world without a call to the world, and the
        // next environment added lands at index 1. The pointer is cleared so that the closing loop
        // does not delete it twice.
        delete m[1];
        m[1] = nullptr;
        world.AddLightingEnvironment(cHandleT<eMeshInstanceDataManager>(m[4]));
        EXPECT_EQ(world.GetLightingEnvironment(1).Get(), m[4]);
    }
    // The world has already gone out of scope here, so no slot refers to these managers when they
    // are deleted; the cleared entry is null and does nothing.
    for (eMeshInstanceDataManager* p : m) delete p;
}

}  // namespace
