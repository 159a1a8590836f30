// Rooms and room sets: their blocks in every version window (indoor forcing, old
// BSP and fluid layouts, the two forms of the portal table), room trees whose
// links point outside their arrays, re-reading a set in a world, and filing geoms
// and volumes through portals.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/cBlockReaders.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "scene/eBspTree.h"
#include "scene/eFluidVolume.h"
#include "scene/eSceneHooks.h"
#include "tests/scene/RoomTestFixture.h"

namespace roomtest {
namespace {

using fixture::DataFileWriter;
using fixture::RoomRef;
using fixture::RoomDesc;
using fixture::RoomSetDesc;

// Reads rooms, sets, portals and fluid volumes from blocks written on the spot, so that a test can
// pick any version and any odd content. ReadRoom covers the common case; tests for the other types
// create the object and call Read themselves.
class eRoomReadTest : public RoomTest {
protected:
    // Writes the description as a block and reads it into a new room, which is returned even when
    // the read fails. The outcome goes to ok; a caller that passes none must notice a failed read
    // through its later checks.
    eRoom* ReadRoom(const RoomDesc& desc, bool* ok = nullptr) {
        eRoom* room = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
        // Listed before the read, so that a room whose read fails is on record too.
        made.push_back(room);
        const bool read = Read(room, [&](DataFileWriter& w) { fixture::WriteRoom(w, desc); });
        if (ok) *ok = read;
        return room;
    }
};

// --- Room blocks ---------------------------------------------------------------------------------

TEST_F(eRoomReadTest, UpToVersionSixARoomReadsIndoorWhateverItStores) {
    // Versions 6 and 7 are the two sides of the border: both store 0, and only version 6 turns
    // that into indoor. A stored 2 shows that other bits do not upset the forcing, and from
    // version 7 on the stored bit 0 decides.
    const struct {
        uint32_t version, stored;
        bool indoor;
    } cases[] = {{1, 0, true}, {6, 0, true}, {6, 2, true}, {7, 0, false}, {10, 0, false}, {10, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        RoomDesc d;
        d.version = c.version;
        d.flags = c.stored;
        bool ok = false;
        eRoom* room = ReadRoom(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(room->IsIndoor(), c.indoor);
        // Every layout leaves a working volume: the unit cube.
        EXPECT_EQ(room->Contains(mVec3(0.5f, 0.5f, 0.5f)), room);
        // Contains answers with the room itself or with null, not with true or false. This point
        // leaves the unit cube in y alone.
        EXPECT_EQ(room->Contains(mVec3(0.5f, 1.5f, 0.5f)), nullptr);
        EXPECT_NE(room->GetRoomGeom(), nullptr);
        EXPECT_NE(room->GetRoomData(), nullptr);
    }
}

// A room cannot step over collision references it has no reader for: without the
// collision layer's hook its read fails rather than misreading what follows.
TEST_F(eRoomReadTest, WithoutTheCollisionReaderARoomReadFails) {
    const auto reader = eSceneHooks::s_readRoomSurfaces;
    ASSERT_NE(reader, nullptr) << "the collision layer installs it before the tests run";
    // The round with the hook in place is the control: the same block reads then, so the failure
    // in the second round can only come from the missing hook.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        eSceneHooks::s_readRoomSurfaces = installed ? reader : nullptr;
        // Starts as the wrong answer, so the check passes only if ReadRoom stored a result.
        bool ok = !installed;
        ReadRoom(RoomDesc{}, &ok);
        // Put back before anything is checked, because the hook is shared by the whole program and
        // later tests read rooms through it.
        eSceneHooks::s_readRoomSurfaces = reader;
        EXPECT_EQ(ok, installed);
    }
}

// The two boxes overlap in x from 2 to 8 and in y and z from 0 to 10, and a point must lie in that
// overlap. For example, (1, 5, 5) passes the bounds but is short of the volume's 2, while (5,
// 10.5, 5) is under the volume's 11 but over the bounds' 10. The last point, at z = 10.5, is
// outside both.
TEST_F(eRoomReadTest, APointIsInTheRoomOnlyInsideBothItsBoundsAndItsVolume) {
    // Bounds [0, 10] each way; the volume a box of its own, narrower in x and
    // reaching lower in z, in the block form of version 1 (byte nodes), 3 and 10.
    for (uint32_t version : {1u, 3u, 10u}) {
        SCOPED_TRACE(version);
        RoomDesc d;
        d.version = version;
        const float bounds[6] = {0, 0, 0, 10, 10, 10};
        const float volume[6] = {2, -1, -5, 8, 11, 10};
        std::copy(bounds, bounds + 6, d.bounds);
        std::copy(volume, volume + 6, d.volume);
        eRoom* room = ReadRoom(d);
        const struct {
            float x, y, z;
            bool inside;
        } points[] = {
            {5, 5, 5, true},     {2, 0, 0, true},     {8, 10, 10, true},  // the faces count as inside
            {1, 5, 5, false},    {9, 5, 5, false},                        // in the bounds, not the volume
            {5, 10.5f, 5, false}, {5, 5, -2, false},                      // in the volume, not the bounds
            {5, 5, 10.5f, false},
        };
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
            EXPECT_EQ(room->Contains(mVec3(p.x, p.y, p.z)), p.inside ? room : nullptr);
        }
    }
}

// Seventeen is the smallest count with a portal, number 16, that a 16-bit word cannot describe.
TEST_F(eRoomReadTest, AnOldTableOfSeventeenPortalsTakesPortalFifteenFromTheReverseBit) {
    RoomDesc d;
    d.version = 8;
    d.portals.assign(17, RoomRef());
    // Bit j of word i says whether portal j is visible through portal i. Even words are 0x7FFF,
    // with bit 15 clear, and odd ones 0xFFFF. So portal 0 reads as front side and does not see
    // portal 15, portal 1 reads as reversed and does, and both see portal 14.
    for (int i = 0; i < 17; ++i) d.words.push_back(i % 2 ? 0xFFFF : 0x7FFF);
    eRoom* room = ReadRoom(d);
    ASSERT_EQ(room->GetPortalVisibility().GetSize(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(room->IsPortalReverse(i), i % 2 == 1);
        EXPECT_TRUE(room->IsPortalVisible(i, 14));
        EXPECT_EQ(room->IsPortalVisible(i, 15), i % 2 == 1) << "bit 15 is also the reverse flag";
        EXPECT_FALSE(room->IsPortalVisible(i, 16)) << "a word has no bit for portal 16";
    }
}

// Three portals get a table with a row for the first one only. The missing rows must read as zero
// rather than as whatever lies past the end of the stored data.
TEST_F(eRoomReadTest, ATableShorterThanThePortalListReadsAsNotVisibleAndFrontSide) {
    for (uint32_t version : {8u, 10u}) {
        SCOPED_TRACE(version);
        RoomDesc d;
        d.version = version;
        d.portals.assign(3, RoomRef());
        // The description holds both forms at once: version 8 stores the words, version 10 the
        // table with its separate reverse list. The same expectations then serve for both.
        d.words = {0xFFFF};
        d.table = {{1, 1, 1}};
        d.reverse = {1};
        eRoom* room = ReadRoom(d);
        EXPECT_TRUE(room->IsPortalVisible(0, 2));
        EXPECT_TRUE(room->IsPortalReverse(0));
        for (int i = 1; i < 3; ++i) {
            EXPECT_FALSE(room->IsPortalReverse(i));
            for (int j = 0; j < 3; ++j) EXPECT_FALSE(room->IsPortalVisible(i, j));
        }
    }
}

TEST_F(eRoomReadTest, OldLayoutsReadTheBareVolumeAndTheOldFluidRecords) {
    for (uint32_t version : {2u, 3u}) {
        for (uint32_t fluidVersion : {1u, 2u, 3u}) {
            // Puts both versions into one number: 23 is room version 2 with fluid version 3.
            SCOPED_TRACE(version * 10 + fluidVersion);
            RoomDesc d;
            d.version = version;
            d.fluids = {0.5f};
            d.oldFluidVersion = fluidVersion;
            bool ok = false;
            eRoom* room = ReadRoom(d, &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(room->Contains(mVec3(0.5f, 0.5f, 0.5f)), room);
            ASSERT_EQ(room->GetFluidVolumes().GetSize(), 1);
            const eFluidVolume* fluid = room->GetFluidVolumes().Get(0);
            EXPECT_FLOAT_EQ(fluid->GetDrag(), 0.5f);
            // Inside a fluid is the back of its planes: outside the half-size cube.
            EXPECT_TRUE(room->IsPointInFluidVolume(mVec3(0.75f, 0.25f, 0.25f)));
            // 0.25 is under the cube's half-unit edge on every axis, whereas the point before it
            // passes that edge in x. The answers look swapped because the planes face the other
            // way round from a room's volume.
            EXPECT_FALSE(room->IsPointInFluidVolume(mVec3(0.25f, 0.25f, 0.25f)));
        }
    }
}

// The model belongs to its room: it takes the room as its primary room and enters and leaves the
// world with it. It still collides, so the static collision tree has to gain and lose it although
// the world's own list stays empty.
TEST_F(eRoomReadTest, AModelGeomFollowsTheRoomAndIsNeverFiled) {
    tStaticGeomTemplate* tmpl =
        static_cast<tStaticGeomTemplate*>(data->CreateObject(tStaticGeomTemplate::Type(), cGUID(0x7E, 1), false, 0, true));
    ASSERT_NE(tmpl, nullptr);
    RoomDesc d;
    d.modelTemplate = fixture::MakeRoomRef(tStaticGeomTemplate::Type()->GetTypeId(), cGUID(0x7E, 1), 0, "T", false);
    d.modelType = tStaticGeom::Type()->GetTypeId();
    bool ok = false;
    eRoom* room = ReadRoom(d, &ok);
    ASSERT_TRUE(ok);
    eGeom* model = room->GetModelGeom();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetTemplate(), tmpl);
    EXPECT_EQ(model->GetPrimaryRoom(), room);
    EXPECT_EQ(model->GetDrawState().room, room);
    EXPECT_TRUE(model->GetGeomFlags() & eGeom::kNotPlaced);
    // The room was made without an identity, so it gets a GUID before it is added to the manager
    // and put into a set.
    room->SetGUID(cGUID(0x7E, 2));
    ASSERT_TRUE(cManager::Add(room));
    // Physics has to be running before the room enters the world, or there would be no tree for
    // the model to join.
    ASSERT_TRUE(ePhysics::Initialize());
    eCollisionGeomAABBTree& collide = ePhysics::Get()->GetBroadphase()->GetStaticGeomTree();
    // Counted before entering, so the checks rest on a difference of one and not on the tree being
    // empty.
    const int colliders = collide.GetNumObjects();
    eRoomSet* set = rooms->Set({room});
    Enter(set);
    EXPECT_EQ(model->GetWorld(), &world);
    EXPECT_EQ(world.GetFirstGeom(), nullptr) << "the room's own geometry is not filed";
    EXPECT_EQ(collide.GetNumObjects(), colliders + 1) << "it collides";
    set->RemoveFromWorld(&world);
    EXPECT_EQ(model->GetWorld(), nullptr) << "it leaves with its room";
    EXPECT_EQ(collide.GetNumObjects(), colliders);
    // Shut down only after the set has left the world and taken the model out of the tree.
    ePhysics::Uninitialize();
}

// Tries the versions next to the accepted ones: 0 and 11 around a room's 1 to 10, 5 after a set's
// 4, and 2 after a portal's 1.
TEST_F(eRoomReadTest, BlocksOutsideTheirWindowsFail) {
    for (uint32_t version : {0u, 11u}) {
        RoomDesc d;
        d.version = version;
        // Starts true, the wrong answer, so the failure has to be reported by the read.
        bool ok = true;
        ReadRoom(d, &ok);
        EXPECT_FALSE(ok) << version;
    }
    eRoomSet* set = static_cast<eRoomSet*>(eRoomSet::New(&pool, nullptr));
    made.push_back(set);
    RoomSetDesc s;
    s.version = 5;
    EXPECT_FALSE(Read(set, [&](DataFileWriter& w) { fixture::WriteRoomSet(w, s); }));
    ePortal* portal = static_cast<ePortal*>(ePortal::New(&pool, nullptr));
    made.push_back(portal);
    fixture::PortalDesc p;
    p.version = 2;
    EXPECT_FALSE(Read(portal, [&](DataFileWriter& w) { fixture::WritePortal(w, p); }));
    // The same portal object is read again after its failed read, so a refusal must leave it fit
    // for another try.
    p.version = 1;
    p.width = 3.0f;
    ASSERT_TRUE(Read(portal, [&](DataFileWriter& w) { fixture::WritePortal(w, p); }));
    EXPECT_FLOAT_EQ(portal->GetWidth(), 3.0f);
    EXPECT_FLOAT_EQ(portal->GetPlane().GetNormal().y, -1.0f);
    EXPECT_TRUE(portal->IsActive());
}

// If the two shared one volume, deleting the source would leave the copy with a dangling pointer,
// and deleting the copy would free the volume twice.
TEST_F(eRoomReadTest, ACopiedFluidVolumeOwnsACopyOfItsVolume) {
    eFluidVolume* source = static_cast<eFluidVolume*>(eFluidVolume::New(&pool, nullptr));
    ASSERT_TRUE(Read(source, [](DataFileWriter& w) {
        w.Begin(1);
        fixture::WriteCubeRecord(w, 2.0f);
        // The density scale is stored first and the drag second; the checks on the copy rely on
        // that order.
        w.F32(1.5f).F32(0.25f).End();
    }));
    eFluidVolume* copy = static_cast<eFluidVolume*>(eFluidVolume::New(&pool, nullptr));
    copy->AssignCopy(source);
    ASSERT_NE(copy->GetVolume(), nullptr);
    EXPECT_NE(copy->GetVolume(), source->GetVolume());
    // The source goes before the copy's values are looked at, so none of them can come from it.
    delete source;
    EXPECT_FLOAT_EQ(copy->GetDensityScale(), 1.5f);
    EXPECT_FLOAT_EQ(copy->GetDrag(), 0.25f);
    EXPECT_TRUE(copy->GetVolume()->Contains(mVec3(1, 1, 1))) << "the copy's volume outlives the source";
    delete copy;
}

// --- Room sets -----------------------------------------------------------------------------------

TEST_F(eRoomReadTest, ARoomTreeWhoseLinksLeaveItsArraysFailsTheRead) {
    const float box[6] = {0, 0, 0, 1, 1, 1};
    using Node = RoomSetDesc::Node;
    // All nodes share one box, so the cases differ in their links alone.
    auto node = [&](uint16_t first, uint16_t second) {
        Node n{first, second, {}};
        for (int i = 0; i < 6; ++i) n.box[i] = box[i];
        return n;
    };
    // A set high bit in the second word marks an inner node, whose low bits name the first of two
    // neighbouring children. Without it the node is a leaf: first room, then number of rooms. With
    // three nodes, 0x8002 asks for nodes 2 and 3, and 3 does not exist. Children must come after
    // their parent, which rules out a walk that goes in circles.
    const struct {
        const char* what;
        std::vector<Node> nodes;
        bool ok;
    } cases[] = {
        {"a root with two leaves", {node(0, 0x8001), node(0, 1), node(1, 1)}, true},
        {"a child pair past the nodes", {node(0, 0x8002), node(0, 1), node(1, 1)}, false},
        {"a child before its parent", {node(0, 0x8001), node(0, 0x8000), node(1, 1)}, false},
        {"a child that is its parent", {node(0, 0x8000), node(0, 1)}, false},
        {"a leaf past the rooms", {node(1, 2)}, false},
        {"an empty leaf at the end", {node(2, 0)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eRoomSet* set = static_cast<eRoomSet*>(eRoomSet::New(&pool, nullptr));
        made.push_back(set);
        RoomSetDesc s;
        s.nodes = c.nodes;
        // Two rooms, so a leaf of (1, 2) wants rooms 1 and 2 and runs one past the end, while (2,
        // 0) starts at the end but takes nothing and is accepted.
        s.rooms = {RoomRef(), RoomRef()};
        EXPECT_EQ(Read(set, [&](DataFileWriter& w) { fixture::WriteRoomSet(w, s); }), c.ok);
        if (!c.ok) {
            // A tree that was turned down is left empty, so that later code has no bad link to
            // follow.
            EXPECT_EQ(set->GetRoomTree().GetNodes().GetSize(), 0) << "nothing unsound is kept";
        }
    }
}

// Follows a geom through the reload: it is filed in the old room, that room is deleted under it,
// and it must end up in the new one without being moved.
TEST_F(eRoomReadTest, ReReadingASetInAWorldDeletesItsRoomsAndFilesTheNewOnes) {
    // Rooms a and b, each the unit cube, in files of their own.
    auto roomRef = [](uint32_t low) {
        return fixture::MakeRoomRef(fixture::kRoomTypeId, cGUID(0x7E3, low), 0, "Room", true);
    };
    // Both room files are in place before the set is loaded, as the set's references lead to them.
    for (uint32_t low : {1u, 2u}) {
        disc.Write(fixture::DiscName(eRoom::Type(), cGUID(0x7E3, low)),
                   fixture::ObjectFile(false, fixture::kRoomTypeId, cGUID(0x7E3, low), "Room", 0,
                                       [](DataFileWriter& w) { fixture::WriteRoom(w, RoomDesc()); }));
    }
    auto setOf = [&](uint32_t low) {
        // The room number is captured by value because the returned function outlives this call;
        // roomRef may be taken by reference since it lives as long as the test body.
        return [&, low](DataFileWriter& w) {
            RoomSetDesc s;
            s.nodes = {{0, 1, {0, 0, 0, 1, 1, 1}}};
            s.rooms = {roomRef(low)};
            fixture::WriteRoomSet(w, s);
        };
    };
    const cGUID setGuid(0x7E4, 1);
    eRoomSet* set = static_cast<eRoomSet*>(Load(eRoomSet::Type(), setGuid, setOf(1)));
    ASSERT_NE(set, nullptr);
    // Kept as a handle and not as a pointer: it turns null when the room is deleted, which is what
    // the check after the reload looks for.
    cHandleT<eRoom> a = set->GetRoomTree().GetRooms()[0];
    ASSERT_NE(a.Get(), nullptr);
    Enter(set);
    tStaticGeom* g = Geom(mVec3(0.5f, 0.5f, 0.5f), 0.25f);
    EXPECT_EQ(g->GetDrawState().room, a.Get());

    // Replaces the set's file under the same GUID, so Load on the existing object finds room 2
    // where room 1 was.
    disc.Write(fixture::DiscName(eRoomSet::Type(), setGuid),
               fixture::ObjectFile(false, fixture::kRoomSetTypeId, setGuid, "File", 0, setOf(2)));
    ASSERT_TRUE(set->Load());
    EXPECT_EQ(a.Get(), nullptr) << "the old room was deleted";
    eRoom* b = set->GetRoomTree().GetRooms()[0].Get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWorld(), &world);
    EXPECT_EQ(world.GetRoomSet(0), set);
    EXPECT_EQ(g->GetDrawState().room, b) << "the geom is filed in the new room";
    // Looks at the whole list and not just at the main room, so an entry left over from the
    // deleted room would show.
    EXPECT_EQ(RoomsOf(g), std::vector<eRoom*>{b});
}

// The description names no portals for the set itself, so the list has to come from the rooms.
// They hold p2, p1 and then p1, p2: four references, of which two are distinct, kept in the order
// they are first met.
TEST_F(eRoomReadTest, AVersionOneSetGathersTheDistinctPortalsOfItsRooms) {
    const cGUID p1(0x7E5, 1), p2(0x7E5, 2);
    // The portals are loaded first and the rooms after them, so that each reference finds its
    // object when it is read.
    for (const cGUID& guid : {p1, p2})
        ASSERT_NE(Load(ePortal::Type(), guid, [](DataFileWriter& w) { fixture::WritePortal(w, fixture::PortalDesc()); }),
                  nullptr);
    auto portalRef = [](const cGUID& guid) { return fixture::MakeRoomRef(fixture::kPortalTypeId, guid, 0, "P", false); };
    const std::vector<std::vector<cGUID>> lists = {{p2, p1}, {p1, p2}};
    for (uint32_t i = 0; i < 2; ++i) {
        RoomDesc r;
        for (const cGUID& guid : lists[i]) r.portals.push_back(portalRef(guid));
        ASSERT_NE(Load(eRoom::Type(), cGUID(0x7E6, i), [&](DataFileWriter& w) { fixture::WriteRoom(w, r); }), nullptr);
    }
    RoomSetDesc s;
    s.version = 1;
    // A single leaf that holds both rooms, starting at room 0.
    s.nodes = {{0, 2, {0, 0, 0, 1, 1, 1}}};
    for (uint32_t i = 0; i < 2; ++i)
        s.rooms.push_back(fixture::MakeRoomRef(fixture::kRoomTypeId, cGUID(0x7E6, i), 0, "R", false));
    eRoomSet* set = static_cast<eRoomSet*>(
        Load(eRoomSet::Type(), cGUID(0x7E4, 2), [&](DataFileWriter& w) { fixture::WriteRoomSet(w, s); }));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetPortals().GetSize(), 2);
    EXPECT_EQ(set->GetPortals()[0].Get()->GetGUID(), p2);
    EXPECT_EQ(set->GetPortals()[1].Get()->GetGUID(), p1);
}

// --- Filing --------------------------------------------------------------------------------------

class eRoomFilingTest : public RoomTest {};

// A geom can be filed in seven rooms at most. One that reaches further is kept by the world and by
// no room at all, not by the first seven.
TEST_F(eRoomFilingTest, AGeomReachingSevenRoomsIsFiledInAllOfThemAndOneReachingEightInTheWorld) {
    std::vector<eRoom*> corridor = Corridor(9);
    Enter(rooms->Set(corridor));
    // Centre x = 5: the placement (radius + 2) reaches the portals at x = 10 ...
    // 5 + radius + 2; the portal at 70 opens the eighth room.
    tStaticGeom* seven = Geom(mVec3(5, 5, 5), 56.0f);
    // 5 + 56 + 2 = 63 passes the portals at 10 to 60 but not the one at 70, which gives rooms 0 to
    // 6.
    EXPECT_EQ(RoomsOf(seven), std::vector<eRoom*>(corridor.begin(), corridor.begin() + 7));
    EXPECT_EQ(seven->GetDrawState().room, corridor[0]);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(corridor[i]->GetGeomTree().GetNumObjects(), 1);
    EXPECT_FALSE(seven->IsInWorldRing());

    // 5 + 63.5 + 2 = 70.5 is just past the portal at 70.
    tStaticGeom* eight = Geom(mVec3(5, 5, 5), 63.5f);
    EXPECT_TRUE(RoomsOf(eight).empty());
    EXPECT_EQ(eight->GetDrawState().room, nullptr);
    EXPECT_TRUE(eight->IsInWorldRing());
    // The one object counted is the first geom. Entries made for the second before the limit was
    // met would raise the number.
    EXPECT_EQ(corridor[0]->GetGeomTree().GetNumObjects(), 1) << "nothing is left behind";
}

// Volumes have a lower limit than geoms, three rooms. Radius 15 reaches x = 20, where the third
// room begins, and radius 25 reaches 30, where the fourth does.
TEST_F(eRoomFilingTest, AVolumeReachingAFourthRoomIsFiledInTheWorld) {
    std::vector<eRoom*> corridor = Corridor(5);
    Enter(rooms->Set(corridor));
    eVolume* three = Volume(mVec3(5, 5, 5), 15.0f);
    EXPECT_EQ(RoomsOf(three), std::vector<eRoom*>(corridor.begin(), corridor.begin() + 3));
    EXPECT_EQ(three->GetRoom(), corridor[0]);
    EXPECT_FALSE(three->IsInWorldRing());
    eVolume* four = Volume(mVec3(5, 5, 5), 25.0f);
    EXPECT_TRUE(RoomsOf(four).empty());
    EXPECT_EQ(four->GetRoom(), nullptr);
    EXPECT_TRUE(four->IsInWorldRing());

    // A query meets the first volume through rooms 1 and 2 and reports it once; the
    // second, in the world, holds both ends.
    eVolumeQuery q;
    // The path runs from x = 25 to x = 12. The first volume ends at 20, so the path starts outside
    // it and finishes inside, which counts as entering. The second reaches 30 and holds both
    // points, so it is reported as inside and not as entered.
    q.Set(mVec3(25, 5, 5), mVec3(12, 5, 5), 0, 2);
    world.QueryVolumes(&q, nullptr);
    ASSERT_EQ(q.numEntered, 1);
    EXPECT_EQ(q.entered[0], three);
    ASSERT_EQ(q.numInside, 1);
    EXPECT_EQ(q.inside[0], four);
}

// The placement is a sphere two units larger than the geom, and the filing stands for as long as
// the geom stays within it. Moves take effect in CleanGeomStateChangedList, so each one is
// followed by that call before anything is checked.
TEST_F(eRoomFilingTest, AMoveInsideThePlacementSlackKeepsTheFilingAndALargerOneRefiles) {
    std::vector<eRoom*> corridor = Corridor(2);
    Enter(rooms->Set(corridor));
    tStaticGeom* g = Geom(mVec3(5, 5, 5), 1.0f);
    // The entry's address is kept because a fresh filing in the same room would look alike in
    // every other way.
    const eRoomEntry* entry = static_cast<const eRoomEntry*>(g->GetDrawState().roomList);
    ASSERT_NE(entry, nullptr);
    g->SetLocalToWorld(fixture::At(6, 5, 5));
    world.CleanGeomStateChangedList();
    EXPECT_EQ(g->GetDrawState().roomList, entry) << "the same entry: not filed again";
    // The centre stays at 5 although the geom is at 6: a move of 1 is within the slack of 2, so
    // the old sphere still covers it.
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.GetCenter().x, 5.0f);
    // Past the slack, across the portal at 10: now in both rooms.
    g->SetLocalToWorld(fixture::At(9, 5, 5));
    world.CleanGeomStateChangedList();
    // From 5 to 9 is more than the slack. The new sphere reaches 9 + 1 + 2 = 12 and so crosses the
    // portal at 10.
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.GetCenter().x, 9.0f);
    EXPECT_EQ(RoomsOf(g), (std::vector<eRoom*>{corridor[0], corridor[1]}));
    // Into the second room, clear of the portal: only there.
    g->SetLocalToWorld(fixture::At(15, 5, 5));
    world.CleanGeomStateChangedList();
    // At 15 the sphere begins at 15 - 3 = 12, clear of the portal, so the first room must let go
    // of the geom.
    EXPECT_EQ(RoomsOf(g), std::vector<eRoom*>{corridor[1]});
    EXPECT_EQ(g->GetDrawState().room, corridor[1]);
    EXPECT_EQ(corridor[0]->GetGeomTree().GetNumObjects(), 0);
}

// The two kinds are handled at different times: a geom is only marked and keeps its room until the
// changed list is worked through, while a volume changes hands inside the call.
TEST_F(eRoomFilingTest, MoveIntoWorldReplacesGeomsAtTheNextCopyAndVolumesAtOnce) {
    std::vector<eRoom*> corridor = Corridor(1);
    Enter(rooms->Set(corridor));
    tStaticGeom* g = Geom(mVec3(5, 5, 5), 1.0f);
    eVolume* v = Volume(mVec3(5, 5, 5), 1.0f);
    ASSERT_EQ(g->GetDrawState().room, corridor[0]);
    ASSERT_EQ(v->GetRoom(), corridor[0]);
    corridor[0]->MoveIntoWorld();
    EXPECT_EQ(g->GetDrawState().room, corridor[0]) << "geoms wait for the copy step";
    // This mark is what makes the copy step file the geom again, though it has not moved.
    EXPECT_TRUE(g->GetGeomFlags() & eGeom::kReplace);
    EXPECT_EQ(v->GetRoom(), nullptr);
    EXPECT_TRUE(v->IsInWorldRing());
    world.CleanGeomStateChangedList();
    EXPECT_EQ(g->GetDrawState().room, nullptr);
    EXPECT_TRUE(g->IsInWorldRing());
    EXPECT_TRUE(RoomsOf(g).empty());
    // The room's own list must be empty as well; an entry left there would point to a geom that no
    // longer counts the room as its own.
    EXPECT_EQ(corridor[0]->GetFirstGeomEntry(), nullptr);
}

// The portal is known to both rooms from the start but leads somewhere only once the second room
// is in the world. What was filed before that has to be looked at again, or it would be missing
// from the new room.
TEST_F(eRoomFilingTest, APortalGainingItsSecondRoomRefilesWhatLiesNearIt) {
    eRoom* a = rooms->Room(mBox(mVec3(0, 0, 0), mVec3(10, 10, 10)));
    eRoom* b = rooms->Room(mBox(mVec3(10, 0, 0), mVec3(20, 10, 10)));
    rooms->PortalX(a, b, 10, 0, 10, 0, 10);
    Enter(rooms->Set({a}));
    // With its slack this one reaches 9 + 1 + 2 = 12, past the portal at 10. The far one ends at 2
    // + 1 + 2 = 5 and must stay as it was.
    tStaticGeom* near = Geom(mVec3(9, 5, 5), 1.0f);
    tStaticGeom* far = Geom(mVec3(2, 5, 5), 1.0f);
    eVolume* v = Volume(mVec3(9, 5, 5), 2.0f);
    EXPECT_EQ(RoomsOf(near), std::vector<eRoom*>{a}) << "the portal leads nowhere yet";
    EXPECT_EQ(RoomsOf(v), std::vector<eRoom*>{a});
    Enter(rooms->Set({b}));
    EXPECT_EQ(RoomsOf(near), (std::vector<eRoom*>{a, b}));
    EXPECT_EQ(RoomsOf(far), std::vector<eRoom*>{a});
    // The volume reaches at least 9 + 2 = 11, so it belongs in both rooms too.
    EXPECT_EQ(RoomsOf(v), (std::vector<eRoom*>{a, b}));
}

TEST_F(eRoomFilingTest, DeletingARoomSetSendsItsGeomsToTheWorld) {
    std::vector<eRoom*> corridor = Corridor(2);
    eRoomSet* set = rooms->Set(corridor);
    Enter(set);
    tStaticGeom* g = Geom(mVec3(9, 5, 5), 1.0f);
    // Makes sure the geom lies in both rooms first, so that the deletion has two entries to clear
    // up.
    ASSERT_EQ(RoomsOf(g).size(), 2u);
    // Deletes the set and its rooms while the geom lives on. The pointers in corridor and set
    // dangle from here, so the checks below go through the geom and the world.
    rooms.reset();
    world.CleanGeomStateChangedList();
    EXPECT_EQ(g->GetDrawState().room, nullptr);
    EXPECT_TRUE(g->IsInWorldRing());
    EXPECT_TRUE(RoomsOf(g).empty());
    EXPECT_EQ(world.GetRoomSet(0), nullptr);
}

}  // namespace
}  // namespace roomtest
