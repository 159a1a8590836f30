// Dynamic fluids: the template's block (whole, other versions, cut and flipped),
// the volume Reset builds, the ring of active fluids, copies, the wake box of a
// moved fluid and the point test of the rooms they are filed in.
#include "scene/eDynamicFluid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/cFile.h"
#include "math/mBox.h"
#include "physics/ePhysics.h"
#include "scene/eBspTree.h"
#include "scene/eDynamicFluidTemplate.h"
#include "scene/eFluidVolume.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/scene/RoomTestFixture.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::DataFileWriter;

// --- The template's file -------------------------------------------------------------------------

class eDynamicFluidTemplateFile : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }

    // Writes the bytes to the disc folder under the name made from the type and a fresh guid, then
    // loads a new template with that same guid. The count goes up on each call, so no load reuses
    // an earlier file name. The template comes back even when the load failed, so a test can
    // inspect what it holds; the caller deletes it.
    eDynamicFluidTemplate* Load(const std::vector<uint8_t>& bytes, bool* ok) {
        const cGUID guid(0x720, ++m_files);
        disc.Write(fixture::DiscName(eDynamicFluidTemplate::Type(), guid), bytes);
        auto* t = static_cast<eDynamicFluidTemplate*>(eDynamicFluidTemplate::New(&pool, nullptr));
        t->SetGUID(guid);
        *ok = t->Load();
        return t;
    }

    // The fluid block of the version around a dynamic geom template (3) around a
    // geom template (2), then the five values.
    std::vector<uint8_t> File(uint32_t version, const std::vector<float>& values) const {
        // The header carries m_files + 1, the guid the next Load will take. In Load(File(...)) the
        // argument is built before Load raises the count, so header and file name agree: both are
        // 1 for the first file of a test.
        return fixture::ObjectFile(false, eDynamicFluidTemplate::Type()->GetTypeId(), cGUID(0x720, m_files + 1),
                                   "Water", 0, [&](DataFileWriter& w) {
                                       w.Begin(version).Begin(3).Begin(2);
                                       fixture::WriteObjectBlock(w, "Water");
                                       // The mask word belongs to the innermost block. The two End
                                       // calls close blocks 2 and 3, which puts the five values
                                       // directly in the outer block, the one that carries the
                                       // version under test.
                                       w.U32(0x0000FFFFu).End().End();
                                       for (float v : values) w.F32(v);
                                       w.End();
                                   });
    }

    fixture::DiscFolder disc;
    fixture::EmptyDataDirectory dataDirectory;
    cDynamicMemPool pool{"eDynamicFluidTemplateFile", 1u << 18, 0, 1.0f};

private:
    // The number of loads so far, which is also the second half of the last guid used. Load raises
    // it before use, so the first file gets 1.
    unsigned int m_files = 0;
};

// The five values all differ, so two fields read in the wrong order would show. Each has an exact
// binary form, which is why plain equality on floats works here.
TEST_F(eDynamicFluidTemplateFile, VersionOneReadsWidthLengthHeightDensityAndDragInThatOrder) {
    bool ok = false;
    eDynamicFluidTemplate* t = Load(File(1, {6.0f, 8.0f, 2.0f, 1.25f, 0.5f}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t->GetWidth(), 6.0f);
    EXPECT_EQ(t->GetLength(), 8.0f);
    EXPECT_EQ(t->GetHeight(), 2.0f);
    EXPECT_EQ(t->GetDensity(), 1.25f);
    EXPECT_EQ(t->GetDrag(), 0.5f);
    EXPECT_EQ(t->GetVisibilityMask(), 0x0000FFFFu);
    EXPECT_EQ(t->GetInstanceType(), eDynamicFluid::Type());
    delete t;
}

// Versions 0 and 2 lie on either side of the accepted 1. Each value in the file differs from the
// default checked below, so a reader that stored even one field before giving up would be caught.
TEST_F(eDynamicFluidTemplateFile, OtherVersionsFailAndKeepTheDefaults) {
    for (uint32_t version : {0u, 2u}) {
        bool ok = true;
        eDynamicFluidTemplate* t = Load(File(version, {6.0f, 8.0f, 2.0f, 1.25f, 0.5f}), &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_EQ(t->GetWidth(), 4.0f);
        EXPECT_EQ(t->GetLength(), 4.0f);
        EXPECT_EQ(t->GetHeight(), 3.0f);
        EXPECT_EQ(t->GetDensity(), 1.0f);
        EXPECT_EQ(t->GetDrag(), 0.0f);
        delete t;
    }
}

TEST_F(eDynamicFluidTemplateFile, CutOrFlippedFilesFailCleanly) {
    const std::vector<uint8_t> good = File(1, {6.0f, 8.0f, 2.0f, 1.25f, 0.5f});
    bool ok = false;
    delete Load(good, &ok);
    ASSERT_TRUE(ok);
    // The level is taken after one good load and delete, so memory that a first load might keep
    // for good is already counted in it.
    const unsigned int used = pool.GetAllocator()->GetUsedSize();
    // Every cut that loses part of the template's data (the trailer word is not needed).
    for (size_t size = 0; size + 4 < good.size(); ++size) {
        // The sizes run from an empty file up to five bytes short of the whole, which drops the
        // trailer word and the last byte of the drag value. The bound adds 4 to size instead of
        // subtracting it from the unsigned length, so it cannot wrap.
        delete Load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)), &ok);
        EXPECT_FALSE(ok) << size;
    }
    // The result is not checked in this loop: a flipped byte inside a float or the name can still
    // give a file that loads. What counts is that each load returns and gives its memory back.
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x5A;
        delete Load(bad, &ok);
    }
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), used);
}

// --- The fluid -----------------------------------------------------------------------------------

class eDynamicFluidTest : public ::testing::Test {
protected:
    // The ring's head is a static shared by all fluids, so one left over from an earlier test
    // would change the ring seen here. A failed assertion in SetUp keeps the test body from
    // running.
    void SetUp() override { ASSERT_EQ(eDynamicFluid::s_pFirstDynamicFluid, nullptr); }
    void TearDown() override { EXPECT_EQ(eDynamicFluid::s_pFirstDynamicFluid, nullptr) << "a fluid left in the ring"; }

    // Returns a fluid that has already been through its first reset, so its volume exists when the
    // template is valid. If no instance is made, g stays null and so does the result. The test
    // must delete the fluid before its body ends, because TearDown checks the ring.
    eDynamicFluid* Fluid(eDynamicFluidTemplate* tmpl) {
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, tmpl, &g);
        return static_cast<eDynamicFluid*>(g);
    }
    // Lists the ring from its head in link order. The last fluid links back to the first, which
    // ends the walk; the limit of 100 ends it when broken links never lead back. A null head gives
    // an empty list.
    static std::vector<eDynamicFluid*> Ring() {
        std::vector<eDynamicFluid*> out;
        if (eDynamicFluid* first = eDynamicFluid::s_pFirstDynamicFluid) {
            eDynamicFluid* f = first;
            do {
                out.push_back(f);
                f = f->GetNextFluid();
            } while (f != first && out.size() < 100);
        }
        return out;
    }

    cDynamicMemPool pool{"eDynamicFluidTest", 1u << 18, 0, 1.0f};
    // Lives in the fixture and not in the pool, so it outlasts the fluids a test deletes and does
    // not count towards the pool's used size.
    eDynamicFluidTemplate tmpl{nullptr};
};

float Length(const mVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(eDynamicFluidTest, TheDefaultTemplateGivesABoxOfFourByFourByThree) {
    tmpl.SetDensity(1.5f);
    tmpl.SetDrag(0.25f);
    eDynamicFluid* f = Fluid(&tmpl);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsExactlyA(eDynamicFluid::Type()));
    EXPECT_EQ(f->GetCullFlags(), 1u);
    EXPECT_EQ(f->GetUpdateFlags(), 0x1Fu);
    // The visibility sphere holds the box: |(2, 2, 1.5)| = sqrt(10.25).
    EXPECT_NEAR(f->GetVisVolume().radius, 3.2016f, 1e-4f);
    EXPECT_EQ(f->GetVisVolume().GetCenter(), mVec3(0, 0, 0));

    const eFluidVolume* v = f->GetFluidVolume();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetOwner(), f);
    EXPECT_EQ(v->GetDensityScale(), 1.5f);
    EXPECT_EQ(v->GetDrag(), 0.25f);
    const eBspTree* tree = v->GetVolume();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetPlanes().GetSize(), 6);
    // The planes come in pairs, maximum side first: height along z, then width along x, then
    // length along y. Other tests rely on this order when they read planes 0, 2 and 4.
    const mVec3 normals[6] = {mVec3(0, 0, 1), mVec3(0, 0, -1), mVec3(1, 0, 0),
                              mVec3(-1, 0, 0), mVec3(0, 1, 0), mVec3(0, -1, 0)};
    // Half of each size, since the box is centred on the fluid: 3 / 2 = 1.5 for z and 4 / 2 = 2
    // for x and y. Both planes of a pair have a positive offset because their normals point
    // opposite ways.
    const float offsets[6] = {1.5f, 1.5f, 2.0f, 2.0f, 2.0f, 2.0f};
    ASSERT_EQ(tree->GetNodes().GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
        const mPlane& p = tree->GetPlanes()[i];
        EXPECT_EQ(mVec3(p.x, p.y, p.z), normals[i]) << i;
        EXPECT_EQ(p.d, offsets[i]) << i;
        const eBspNode& n = tree->GetNodes()[i];
        EXPECT_EQ(n.plane, i);
        // The nodes form a chain: the back of node i leads to node i + 1, and only the last one
        // ends in 0xFFFF. A front side ends at once in 0xFFFE, so being in front of a single plane
        // is enough to be outside.
        EXPECT_EQ(n.back, i < 5 ? i + 1 : 0xFFFF) << i;
        EXPECT_EQ(n.front, 0xFFFE) << i;
    }
    // In the fluid is behind every plane.
    EXPECT_TRUE(f->Contains(mVec3(1.9f, -1.9f, 1.4f)));
    EXPECT_FALSE(f->Contains(mVec3(0, 0, 1.6f)));
    EXPECT_FALSE(f->Contains(mVec3(-2.1f, 0, 0)));
    delete f;
}

TEST_F(eDynamicFluidTest, TheHullIsTheClosedOutwardSurfaceOfTheBox) {
    eDynamicFluid* f = Fluid(&tmpl);
    int triangles = 0;
    const mVec3* vertices = nullptr;
    const unsigned short* indices = nullptr;
    unsigned int tag = 0;
    f->GetFluidVolume()->GetVolume()->GetHullData(&triangles, &vertices, &indices, &tag);
    ASSERT_EQ(triangles, 12);
    EXPECT_EQ(tag, 0x800000FFu);
    for (int i = 0; i < 8; ++i) {
        // Corner i: bit 2 max x, bit 1 max y, bit 0 max z.
        EXPECT_EQ(vertices[i], mVec3(i & 4 ? 2.0f : -2.0f, i & 2 ? 2.0f : -2.0f, i & 1 ? 1.5f : -1.5f)) << i;
    }
    float area = 0.0f;
    for (int t = 0; t < 12; ++t) {
        // The corners of each triangle are wound so that the cross product of its edges points out
        // of the box. The box is centred on the origin, so the triangle's own midpoint serves as
        // the outward direction to compare with.
        const mVec3 &a = vertices[indices[3 * t]], &b = vertices[indices[3 * t + 1]], &c = vertices[indices[3 * t + 2]];
        mVec3 n;
        n.Cross(b - a, c - a);
        area += 0.5f * Length(n);
        const mVec3 mid = (a + b + c) * (1.0f / 3.0f);
        EXPECT_GT(n.Dot(mid), 0.0f) << "triangle " << t << " faces inward";
    }
    // 2 (4x4 + 4x3 + 4x3) = 80.
    EXPECT_FLOAT_EQ(area, 80.0f);
    delete f;
}

TEST_F(eDynamicFluidTest, ResettingAfterTheTemplateChangedMovesThePlanes) {
    eDynamicFluid* f = Fluid(&tmpl);
    tmpl.SetSize(10.0f, 6.0f, 2.0f);
    f->Reset(&pool, false);
    // Taken after the reset, so the check holds whether Reset reuses the volume or builds another.
    // The offsets are half of height 2, width 10 and length 6: 1, 5 and 3.
    const cArray<mPlane>& planes = f->GetFluidVolume()->GetVolume()->GetPlanes();
    EXPECT_EQ(planes[0].d, 1.0f);
    EXPECT_EQ(planes[2].d, 5.0f);
    EXPECT_EQ(planes[4].d, 3.0f);
    // 4.5 lies inside the new half width of 5 but outside the old one of 2.
    EXPECT_TRUE(f->Contains(mVec3(4.5f, 0, 0)));
    delete f;
}

TEST_F(eDynamicFluidTest, WithoutATemplateThereIsNoVolumeYetAnActiveFluidIsRinged) {
    eDynamicFluid* f = static_cast<eDynamicFluid*>(eDynamicFluid::New(&pool, nullptr));
    f->Reset(&pool, true);
    EXPECT_EQ(f->GetFluidVolume(), nullptr);
    EXPECT_EQ(f->GetVisVolume().radius, -1.0f);
    EXPECT_FALSE(f->Contains(mVec3(0, 0, 0)));
    f->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // A fluid alone in the ring is its own successor, so the walk lists it once.
    EXPECT_EQ(Ring(), std::vector<eDynamicFluid*>{f});
    delete f;
}

TEST_F(eDynamicFluidTest, ActivatingTwiceLeavesAFluidOnceInTheRingAndDeletingTakesItOut) {
    eDynamicFluid* a = Fluid(&tmpl);
    eDynamicFluid* b = Fluid(&tmpl);
    a->SetGeomFlagsOnOff(eGeom::kActive, 0);
    b->SetGeomFlagsOnOff(eGeom::kActive, 0);
    a->SetGeomFlagsOnOff(0, eGeom::kActive);
    // The ring was a, b. Taking out its head a must move the head on to b.
    EXPECT_EQ(Ring(), std::vector<eDynamicFluid*>{b});
    a->SetGeomFlagsOnOff(eGeom::kActive, 0);
    a->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // It joins at the end.
    EXPECT_EQ(Ring(), (std::vector<eDynamicFluid*>{b, a}));
    // A reset keeps an active fluid where it is.
    a->Reset(&pool, true);
    EXPECT_EQ(Ring(), (std::vector<eDynamicFluid*>{b, a}));
    // b is the head at this point, so deleting it tests the unlinking done on destruction as well
    // as the move of the head.
    delete b;
    EXPECT_EQ(Ring(), std::vector<eDynamicFluid*>{a});
    delete a;
}

TEST_F(eDynamicFluidTest, ACopyOwnsNoVolumeAndStandsOutsideTheRing) {
    eDynamicFluid* source = Fluid(&tmpl);
    source->SetGeomFlagsOnOff(eGeom::kActive, 0);
    eDynamicFluid* copy = static_cast<eDynamicFluid*>(source->Copy(&pool, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTemplate(), &tmpl);
    EXPECT_EQ(copy->GetFluidVolume(), nullptr);
    EXPECT_FALSE(copy->IsInFluidRing());
    EXPECT_EQ(Ring(), std::vector<eDynamicFluid*>{source});
    // Its own reset builds a volume of its own.
    copy->Reset(&pool, true);
    ASSERT_NE(copy->GetFluidVolume(), nullptr);
    EXPECT_NE(copy->GetFluidVolume(), source->GetFluidVolume());
    // Copying over a fluid that had a volume and stood in the ring.
    eDynamicFluid* other = Fluid(&tmpl);
    other->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // The target must drop its volume and leave the ring, although the source is active. Keeping
    // the source's volume pointer would make two fluids delete one volume.
    other->AssignCopy(source);
    EXPECT_EQ(other->GetFluidVolume(), nullptr);
    EXPECT_EQ(Ring(), std::vector<eDynamicFluid*>{source});
    delete copy;
    delete other;
    delete source;
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u) << "every volume deleted once";
}

// --- Wake boxes ----------------------------------------------------------------------------------

class eDynamicFluidWakeTest : public eDynamicFluidTest {
protected:
    void SetUp() override {
        eDynamicFluidTest::SetUp();
        ASSERT_TRUE(ePhysics::Initialize());
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: physics goes first, then the base class checks that the
        // ring is empty.
        ePhysics::Uninitialize();
        eDynamicFluidTest::TearDown();
    }
    static ePhysics& P() { return *ePhysics::Get(); }
};

TEST_F(eDynamicFluidWakeTest, AMovedFluidQueuesItsBoxInTheWorldAndAStillOneNone) {
    eDynamicFluid* f = Fluid(&tmpl);
    f->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // Placed by its reset: the first update wakes its box at the origin.
    f->Update(cTimeValue(0), cTimeValue(10));
    ASSERT_EQ(P().GetNumWakeBoxes(), 1);
    // The half sizes 2, 2 and 1.5 are grown by a margin of 0.01 on each side.
    EXPECT_EQ(P().GetWakeBox(0).box, mBox(mVec3(-2.01f, -2.01f, -1.51f), mVec3(2.01f, 2.01f, 1.51f)));
    EXPECT_TRUE(P().GetWakeBox(0).IsWakeAll());
    f->Update(cTimeValue(10), cTimeValue(10));
    EXPECT_EQ(P().GetNumWakeBoxes(), 1);

    f->SetLocalToParent(fixture::At(10, 0, 0));
    f->Update(cTimeValue(20), cTimeValue(10));
    ASSERT_EQ(P().GetNumWakeBoxes(), 2);
    // This reference points into the queue, so it is read before the next Update, which might add
    // to it.
    const mBox& moved = P().GetWakeBox(1).box;
    EXPECT_TRUE(moved.min.ApproxEqual(mVec3(7.99f, -2.01f, -1.51f), 1e-5f));
    EXPECT_TRUE(moved.max.ApproxEqual(mVec3(12.01f, 2.01f, 1.51f), 1e-5f));
    f->Update(cTimeValue(30), cTimeValue(10));
    EXPECT_EQ(P().GetNumWakeBoxes(), 2);

    // Turned a quarter about Z, the box's footprint turns with it.
    mOCS turned = fixture::At(100, 0, 0);
    turned.basis.SetH(90.0f);
    tmpl.SetSize(4.0f, 8.0f, 3.0f);
    // The reset takes up the new size before the fluid is moved, and a single update follows both
    // changes, so just one box is added. Half sizes 2 by 4 turn into 4 by 2: with the margin, x
    // runs from 100 - 4.01 to 100 + 4.01 and y from -2.01 to 2.01.
    f->Reset(&pool, false);
    f->SetLocalToParent(turned);
    f->Update(cTimeValue(40), cTimeValue(10));
    ASSERT_EQ(P().GetNumWakeBoxes(), 3);
    EXPECT_TRUE(P().GetWakeBox(2).box.min.ApproxEqual(mVec3(95.99f, -2.01f, -1.51f), 1e-4f));
    EXPECT_TRUE(P().GetWakeBox(2).box.max.ApproxEqual(mVec3(104.01f, 2.01f, 1.51f), 1e-4f));
    delete f;
}

// --- In a room -----------------------------------------------------------------------------------

class eDynamicFluidRoomTest : public roomtest::RoomTest {};

TEST_F(eDynamicFluidRoomTest, APointInAnActiveFluidsBoxInARoomIsInFluid) {
    std::vector<eRoom*> corridor = Corridor(1);
    Enter(rooms->Set(corridor));
    eDynamicFluidTemplate tmpl(nullptr);
    eGeom* g = nullptr;
    eGeomTemplate::CreateAndResetInstance(&pool, nullptr, &tmpl, &g);
    auto* f = static_cast<eDynamicFluid*>(g);
    made.insert(made.begin(), f);
    f->SetLocalToParent(fixture::At(5, 5, 5));
    f->AddToWorld(&world);
    f->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // Runs before the rooms are looked up, so that the move and the activation above have been
    // dealt with.
    world.CleanGeomStateChangedList();
    ASSERT_EQ(RoomsOf(f), std::vector<eRoom*>{corridor[0]});
    // The default box around (5, 5, 5) spans 3 to 7 in x and y and 3.5 to 6.5 in z. The second
    // point is just inside three faces at once; the next three are 0.1 beyond one face each.
    struct {
        mVec3 point;
        bool in;
    } cases[] = {
        {mVec3(5, 5, 5), true},       {mVec3(6.9f, 3.1f, 6.4f), true}, {mVec3(5, 5, 6.6f), false},
        {mVec3(7.1f, 5, 5), false},   {mVec3(5, 2.9f, 5), false},      {mVec3(1, 1, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corridor[0]->IsPointInFluidVolume(c.point), c.in) << c.point.x << " " << c.point.y << " " << c.point.z;
        // The world, given null as its first argument, must give the same answer as the room
        // itself.
        EXPECT_EQ(world.IsPointInFluidVolume(nullptr, c.point), c.in);
    }
}

}  // namespace
