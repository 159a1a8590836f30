// Room, room-set, portal and fluid-volume readers given cut and bit-flipped blocks:
// a cut block fails, a flipped one reads or fails, and either way nothing is left
// behind in the pool or the handle table.
#include <gtest/gtest.h>

#include <random>

#include "scene/eFluidVolume.h"
#include "tests/scene/RoomTestFixture.h"

namespace roomtest {
namespace {

using fixture::DataFileWriter;
using Bytes = std::vector<uint8_t>;

// A block known to read, with the type whose objects can read it and a label for failure messages.
// Samples builds a list of these, and the tests hand each one to ReadFresh, either as it stands or
// as a damaged copy. The sample's own bytes stay untouched, so every cut or flip starts from the
// same good block.
struct Sample {
    const char* name;
    const cType* type;
    Bytes bytes;
};

// Runs the body on a writer of its own and finishes it here, so a body only writes records and the
// blocks of two samples cannot run into each other.
Bytes Block(const std::function<void(DataFileWriter&)>& body) {
    DataFileWriter w;
    body(w);
    return w.Finish();
}

// One room description is altered from sample to sample, so later rooms keep what earlier steps
// set, such as the portals and the fluid. Capturing it by reference works because Block calls the
// body at once, before the next change.
std::vector<Sample> Samples() {
    std::vector<Sample> out;
    const fixture::RoomRef portal = fixture::MakeRoomRef(fixture::kPortalTypeId, cGUID(0x7E9, 1), 0, "P", false);
    fixture::RoomDesc room;
    room.portals = {portal, fixture::RoomRef()};
    room.table = {{0, 1}, {1, 0}};
    room.reverse = {0, 1};
    room.fluids = {0.5f};
    room.modelType = tStaticGeom::Type()->GetTypeId();
    out.push_back({"room 10", eRoom::Type(), Block([&](DataFileWriter& w) { fixture::WriteRoom(w, room); })});
    room.version = 8;
    // The older form has one word per portal. 0x8002 sets the reverse bit 15 and makes portal 1
    // visible from portal 0; 0x0001 makes portal 0 visible from portal 1.
    room.words = {0x8002, 0x0001};
    out.push_back({"room 8", eRoom::Type(), Block([&](DataFileWriter& w) { fixture::WriteRoom(w, room); })});
    room.version = 3;
    room.oldFluidVersion = 3;
    out.push_back({"room 3", eRoom::Type(), Block([&](DataFileWriter& w) { fixture::WriteRoom(w, room); })});
    room.version = 2;
    room.oldFluidVersion = 1;
    out.push_back({"room 2", eRoom::Type(), Block([&](DataFileWriter& w) { fixture::WriteRoom(w, room); })});
    fixture::RoomSetDesc set;
    // The root's 0x8001 has the high bit of an inner node and names nodes 1 and 2 as its children.
    // These are leaves of one room each, rooms 0 and 1, and the root's box encloses both of
    // theirs.
    set.nodes = {{0, 0x8001, {0, 0, 0, 2, 1, 1}}, {0, 1, {0, 0, 0, 1, 1, 1}}, {1, 1, {1, 0, 0, 2, 1, 1}}};
    set.rooms = {fixture::RoomRef(), fixture::RoomRef()};
    set.portals = {portal};
    for (uint32_t version : {4u, 3u, 1u}) {
        set.version = version;
        out.push_back({version == 4 ? "set 4" : version == 3 ? "set 3" : "set 1", eRoomSet::Type(),
                       Block([&](DataFileWriter& w) { fixture::WriteRoomSet(w, set); })});
    }
    out.push_back({"portal", ePortal::Type(), Block([](DataFileWriter& w) { fixture::WritePortal(w, {}); })});
    out.push_back({"fluid", eFluidVolume::Type(), Block([](DataFileWriter& w) {
                       w.Begin(1);
                       fixture::WriteCubeRecord(w, 2.0f);
                       w.F32(1.5f).F32(0.25f).End();
                   })});
    return out;
}

class eRoomDamageTest : public RoomTest {
protected:
    void SetUp() override {
        // The base goes first, since Load needs what it sets up. The portal then exists before
        // ReadFresh takes its counts and is not mistaken for a leftover.
        RoomTest::SetUp();
        // The portal the samples name, so that the reference resolves.
        ASSERT_NE(Load(ePortal::Type(), cGUID(0x7E9, 1),
                       [](DataFileWriter& w) { fixture::WritePortal(w, fixture::PortalDesc()); }),
                  nullptr);
    }
    // One read into a fresh object, which is deleted again.
    bool ReadFresh(const Sample& s, const Bytes& bytes) {
        // The counts are taken before New and compared after the delete, so whatever a failed read
        // had already built must be gone as well. Geoms have a pool of their own, which the room
        // samples can touch through their model type.
        const unsigned int used = pool.GetAllocator()->GetUsedSize();
        const unsigned int geomUsed = eGeom::s_geomMgrPool.GetAllocator()->GetUsedSize();
        const int registered = cManager::GetCount();
        cBase* object = s.type->New(&pool, nullptr);
        disc.Write("damaged.dat", bytes);
        cFile f;
        // A file that does not open counts as a failed read, so CutBlocksFail may start from an
        // empty file.
        const bool ok = f.Open("damaged.dat") && object->Read(f, &pool);
        f.Close(false);
        delete object;
        // These are EXPECT and not ASSERT because a fatal assertion cannot be used in a function
        // that returns a value; the caller looks at HasFailure instead.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), used);
        EXPECT_EQ(eGeom::s_geomMgrPool.GetAllocator()->GetUsedSize(), geomUsed);
        EXPECT_EQ(cManager::GetCount(), registered);
        return ok;
    }
};

// Guards the other two tests: if a sample did not read whole, a cut copy of it would fail for the
// wrong reason.
TEST_F(eRoomDamageTest, SamplesReadWhole) {
    for (const Sample& s : Samples()) EXPECT_TRUE(ReadFresh(s, s.bytes)) << s.name;
}

TEST_F(eRoomDamageTest, CutBlocksFail) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        // Short of the block's end marker, in steps that meet every offset in a word.
        for (size_t size = 0; size + 4 < s.bytes.size(); size += 3) {
            const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<long>(size));
            EXPECT_FALSE(ReadFresh(s, cut)) << "cut at " << size;
            // Stops at the first bad size, as what one read leaves behind could blur the reads
            // after it.
            if (HasFailure()) return;
        }
    }
}

TEST_F(eRoomDamageTest, FlippedBitsAreSurvived) {
    // A fixed seed gives the same flips on each run. All rounds share the one generator, so
    // repeating a late round means running those before it too.
    const uint32_t seed = 20261214;
    std::mt19937 rng(seed);
    for (const Sample& s : Samples()) {
        // Past the eight bytes that only say this is a data file for this console.
        const size_t bits = (s.bytes.size() - 8) * 8;
        for (int round = 0; round < 96; ++round) {
            SCOPED_TRACE(testing::Message() << s.name << " seed " << seed << " round " << round);
            Bytes flipped = s.bytes;
            // Rounds take turns at one, two and three flips. Two flips may hit the same bit and
            // cancel out, which does no harm here.
            for (int i = 0; i <= round % 3; ++i) {
                // The 64 skips the first eight bytes. A draw of 13 gives bit 77, which is bit 5 of
                // byte 9.
                const size_t bit = 64 + rng() % bits;
                flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            }
            // The result is dropped on purpose, since a flipped float or flag can still make a
            // valid block. The leak checks inside ReadFresh are the test.
            ReadFresh(s, flipped);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace roomtest
