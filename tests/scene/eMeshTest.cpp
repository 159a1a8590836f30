// Meshes: the shared mesh block of every version with its level-of-detail table
// repair, and the transition distances worked out by hand.
#include "scene/eMesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/eMeshInstanceDataManager.h"
#include "tests/scene/MeshFixture.h"

namespace {

using fixture::MeshBlockData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

class eMeshReadTest : public MeshTest {
protected:
    // Goes through the same write, read and sentinel steps for each version, so a reader that
    // takes too many or too few bytes shows up as a missing sentinel.
    eMesh* Read(const MeshBlockData& data, bool* ok) {
        return ReadBlock<eMesh>([&](DataFileWriter& w) { fixture::WriteMeshBlock(w, data); }, ok);
    }
    // Copies the table into a standard vector, so that one comparison checks both its length and
    // its values and prints them on failure.
    static std::vector<float> Table(const eMesh* mesh) {
        std::vector<float> t;
        for (int i = 0; i < mesh->GetLODDistanceTable().GetSize(); ++i) t.push_back(mesh->GetLODDistanceTable()[i]);
        return t;
    }
};

TEST_F(eMeshReadTest, LODTableRepair) {
    struct Case {
        uint32_t version;
        bool custom;
        std::vector<float> stored;
        std::vector<float> expected;
    };
    // The repair depends on version, custom flag and length. With custom distances, version 13
    // rebuilds index 3 even when four were stored: 2 x 30 = 60 replaces 99. Version 14 does so
    // only for a short table: {5, 9} gains a 0 at index 2, and twice that is 0. Without the flag
    // the missing entries are simply 0.
    const Case cases[] = {
        // Version 13 always ends with four: extra dropped, missing 0.0.
        {13, false, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
        {13, false, {7}, {7, 0, 0, 0}},
        // Custom distances repaired from two entries: entry 3 is twice entry 2, which is new.
        {14, true, {5, 9}, {5, 9, 0, 0}},
        {13, true, {10, 20, 30, 99}, {10, 20, 30, 60}},
        // Four entries in another version stay as stored.
        {14, true, {10, 20, 30, 99}, {10, 20, 30, 99}},
        {16, false, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " entries " << c.stored.size());
        // A fresh block for each case: everything but these three fields keeps its default, so
        // nothing carries over from the case before.
        MeshBlockData data;
        data.version = c.version;
        data.customLODDistances = c.custom;
        data.lodDistances = c.stored;
        bool ok = false;
        eMesh* mesh = Read(data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(Table(mesh), c.expected);
        EXPECT_EQ(mesh->HasCustomLODDistances(), c.custom);
    }
}

TEST_F(eMeshReadTest, FieldsOfEachVersion) {
    // Version 7: one authoring integer fills both, no stored id, no-edit flag cleared.
    MeshBlockData old;
    old.version = 7;
    old.flags = 0x20;
    // The two integers differ in the data, so 42 in both places afterwards shows that the second
    // was filled from the first.
    old.authoringIntegers[0] = 42;
    old.authoringIntegers[1] = 0;
    bool ok = false;
    eMesh* mesh = Read(old, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(mesh->GetAuthoringInteger(0), 42);
    EXPECT_EQ(mesh->GetAuthoringInteger(1), 42);
    // A block of this age holds no id, and the mesh gets the same value as an instance data record
    // of version 1.
    EXPECT_EQ(mesh->GetMeshId(), 0xABCD1234u);
    EXPECT_EQ(mesh->GetFlags() & cObject::kNoEdit, 0u);
    EXPECT_EQ(mesh->GetLightingMode(), 2) << "the lighting mode is stored from version 13";

    // Version 6 has no authoring fields at all.
    MeshBlockData oldest;
    oldest.version = 6;
    mesh = Read(oldest, &ok);
    ASSERT_TRUE(ok);
    // With nothing stored to read, 8.0 is the value the mesh starts out with.
    EXPECT_FLOAT_EQ(mesh->GetAuthoringValue(), 8.0f);

    // Version 16: everything stored, the no-edit flag kept.
    MeshBlockData full;
    // The version is left at the default of the block data, and the fields below get values that
    // differ from each other, so that two fields read in the wrong order would be noticed.
    full.flags = 0x20;
    full.materialSlots = 3;
    full.originRadius = 2.5f;
    full.originCentred = true;
    full.positionScale = 512.0f;
    full.positionInvScale = 1.0f / 512.0f;
    full.authoringIntegers[0] = 5;
    full.authoringIntegers[1] = 6;
    full.lightingMode = 1;
    full.meshId = 0x11223344u;
    // Opposite values for the two flags: were they swapped in the read, both checks below would
    // fail.
    full.hiddenInSpecialViews = true;
    full.shownInSpecialViews = false;
    full.texCoordInvScale[0] = 0.25f;
    full.texCoordInvScale[1] = 0.5f;
    full.lodDistanceScale = 3.0f;
    mesh = Read(full, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(mesh->GetNumMaterialSlots(), 3);
    EXPECT_FLOAT_EQ(mesh->GetOriginRadius(), 2.5f);
    EXPECT_TRUE(mesh->HasOriginCentredBounds());
    EXPECT_FLOAT_EQ(mesh->GetPositionScale(), 512.0f);
    EXPECT_EQ(mesh->GetAuthoringInteger(0), 5);
    EXPECT_EQ(mesh->GetAuthoringInteger(1), 6);
    EXPECT_EQ(mesh->GetLightingMode(), 1);
    EXPECT_EQ(mesh->GetMeshId(), 0x11223344u);
    EXPECT_STREQ(mesh->GetSourceName().Get(), "source");
    EXPECT_TRUE(mesh->IsHiddenInSpecialViews());
    EXPECT_FALSE(mesh->IsShownInSpecialViews());
    EXPECT_FLOAT_EQ(mesh->GetTexCoordInvScale().x, 0.25f);
    EXPECT_FLOAT_EQ(mesh->GetTexCoordInvScale().y, 0.5f);
    EXPECT_FLOAT_EQ(mesh->GetLODDistanceScale(), 3.0f);
    // The same flag bit that version 7 cleared survives here, so the clearing depends on the
    // version and not on the flag.
    EXPECT_NE(mesh->GetFlags() & cObject::kNoEdit, 0u);
}

TEST_F(eMeshReadTest, VersionOutsideSixToSixteenIsSkipped) {
    // These are the nearest versions on either side of the accepted range.
    for (uint32_t version : {5u, 17u}) {
        SCOPED_TRACE(version);
        MeshBlockData data;
        data.version = version;
        data.materialSlots = 9;
        bool ok = true;
        eMesh* mesh = Read(data, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        // The block stores nine slots, so 0 shows that nothing was taken from it, although the
        // reader still moved on to the sentinel.
        EXPECT_EQ(mesh->GetNumMaterialSlots(), 0);
    }
}

TEST_F(eMeshReadTest, SkippedLODBlockLeavesTheDefaults) {
    eMesh* mesh = static_cast<eMesh*>(eMesh::New(&pool, nullptr));
    made.push_back(mesh);
    // The mode has to be set before the read, so this test makes its mesh and file by hand instead
    // of calling Read, which creates the mesh itself.
    mesh->SetLODBlockMode(2);
    MeshBlockData data;
    data.lodDistances = {5, 6};
    data.lodDistanceScale = 4.0f;
    DataFileWriter w;
    fixture::WriteMeshBlock(w, data);
    WriteSentinel(w);
    Open(w.Finish());
    // The read still succeeds and ends at the sentinel: the level-of-detail data is passed over,
    // not left unread.
    ASSERT_TRUE(mesh->Read(file, &pool));
    EXPECT_TRUE(SentinelFollows());
    // The stored scale of 4 and the two stored distances are ignored; the mesh keeps its scale of
    // 1 and its table of four.
    EXPECT_FLOAT_EQ(mesh->GetLODDistanceScale(), 1.0f);
    EXPECT_EQ(mesh->GetLODDistanceTable().GetSize(), 4);
}

class eMeshLODTest : public MeshTest {
protected:
    // The distances depend on the radius of the bounding sphere, so that is all the mesh needs.
    // The fixture's list keeps the mesh for deletion.
    eMesh* Mesh(float radius) {
        eMesh* mesh = static_cast<eMesh*>(eMesh::New(&pool, nullptr));
        made.push_back(mesh);
        mesh->SetBoundingSphere(mSphere(mVec3(0.0f, 0.0f, 0.0f), radius));
        return mesh;
    }
};

TEST_F(eMeshLODTest, DefaultDistances) {
    // One factor means one transition, so index 0 is the only valid one and index 1 must give the
    // very large distance.
    config.lodTransitionDistances.SetSize(1, 2.0f);
    // r = 99: r / log10(100) = 49.5 < 99, times the factor 2.
    EXPECT_FLOAT_EQ(Mesh(99.0f)->GetDefaultLODTransitionDistance(0), 99.0f);
    // r = 0.5 is raised to the floor 1: min(1, 1 / log10(2) = 3.32) = 1, times 2.
    EXPECT_FLOAT_EQ(Mesh(0.5f)->GetDefaultLODTransitionDistance(0), 2.0f);
    // An index past the factors.
    EXPECT_FLOAT_EQ(Mesh(99.0f)->GetDefaultLODTransitionDistance(1), 1000000.0f);
    // Both scales multiply: 49.5 x 2 x 3 x 0.5.
    config.fLODDistanceScaleB = 0.5f;
    // The setting changed above stays in force for the rest of this test, while the mesh's own
    // scale affects this mesh alone.
    eMesh* scaled = Mesh(99.0f);
    scaled->SetLODDistanceScale(3.0f);
    EXPECT_FLOAT_EQ(scaled->GetDefaultLODTransitionDistance(0), 148.5f);
    // A floor and a radius of 0 divide by log10(1): no distance.
    config.fLODDistanceScale = 0.0f;
    // The floor is now 0, and a radius of -1 is raised to it, so both calls meet log10(1 + 0) = 0
    // and must return 0 instead of dividing.
    EXPECT_FLOAT_EQ(Mesh(0.0f)->GetDefaultLODTransitionDistance(0), 0.0f);
    EXPECT_FLOAT_EQ(Mesh(-1.0f)->GetDefaultLODTransitionDistance(0), 0.0f);
}

TEST_F(eMeshLODTest, CustomDistancesComeFromTheTable) {
    // Factors of 1 leave the default distance at 99 / 2 = 49.5, far from the table's 30 for the
    // same index, so the result shows which source was used.
    config.lodTransitionDistances.SetSize(4, 1.0f);
    eMesh* mesh = Mesh(99.0f);
    mesh->SetCustomLODDistances(true);
    for (int i = 0; i < 4; ++i) mesh->GetLODDistanceTable()[i] = 10.0f * (i + 1);
    EXPECT_FLOAT_EQ(mesh->GetLODTransitionDistance(2), 30.0f);
    // The table has four entries, 10 to 40, so index 4 is one past the end and gives the same
    // large distance as a missing factor.
    EXPECT_FLOAT_EQ(mesh->GetLODTransitionDistance(4), 1000000.0f);
    // Clearing the flag leaves the table filled but no longer consulted.
    mesh->SetCustomLODDistances(false);
    EXPECT_FLOAT_EQ(mesh->GetLODTransitionDistance(2), 49.5f);
}

}  // namespace

namespace {

TEST_F(eMeshLODTest, InstanceDataIsCopiedDeeplyAndVisited) {
    eMesh* mesh = Mesh(1.0f);
    eMeshInstanceData* record = static_cast<eMeshInstanceData*>(eMeshInstanceData::New(&pool, nullptr));
    record->SetMeshId(77);
    // Attaching the record makes the mesh its owner. That is why, unlike the meshes, the record is
    // not put on the fixture's deletion list.
    mesh->SetInstanceData(record);
    EXPECT_EQ(record->GetOwner(), mesh);
    // The target starts with radius 2, so a radius of 1 afterwards can only have come from the
    // source.
    eMesh* copy = Mesh(2.0f);
    copy->AssignCopy(mesh);
    ASSERT_NE(copy->GetInstanceData(), nullptr);
    // Two meshes must not own one record: the copy gets its own with the same mesh id, so deleting
    // one mesh leaves the other's intact.
    EXPECT_NE(copy->GetInstanceData(), record);
    EXPECT_EQ(copy->GetInstanceData()->GetMeshId(), 77u);
    EXPECT_FLOAT_EQ(copy->GetBoundingSphere().radius, 1.0f);

    // The callback below captures nothing, so what it looks for and what it found travel through
    // the user pointer.
    struct Seen {
        const cBase* record;
        bool found = false;
    } seen{record};
    // The visit must report the attached record among the mesh's references; others may come up as
    // well, so the callback only notes the one it wants.
    mesh->VisitReferences(cFactory::kDefaultReferenceMask, nullptr,
                          [](cBase*, cBase* to, void* user) {
                              Seen* s = static_cast<Seen*>(user);
                              if (to == s->record) s->found = true;
                          },
                          &seen, 0);
    EXPECT_TRUE(seen.found);
}

}  // namespace
