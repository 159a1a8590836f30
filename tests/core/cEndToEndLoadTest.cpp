// One data set from the disc to cleaning: an unpacked factory file whose roots are
// loaded at once, one from its own compressed, packed file that carries a second
// object inline, one whose file is missing; then the roots are dropped and
// cleaning gives every byte back to the pool.
#include <gtest/gtest.h>

#include "tests/core/ObjectTestTypes.h"
#include "tests/support/ContainerWriter.h"

using namespace objtest;

namespace {

class cEndToEndLoadTest : public ObjectTest {};

TEST_F(cEndToEndLoadTest, AFactoryLoadsItsObjectsAndCleaningGivesTheirMemoryBack) {
    const cGUID worldId(0x0E2E0001, 0x1);
    const cGUID aId(0x0E2E00A0, 0xA);
    const cGUID bId(0x0E2E00B0, 0xB);
    const cGUID cId(0x0E2E00C0, 0xC);

    // The world: unpacked; its two roots are loaded now. A has its own file, C none.
    disc.Write(DiscName(tSet::Type(), worldId),
               ObjectFile(false, kSetId, worldId, "World", 0, [&](DataFileWriter& w) {
                   w.Begin(1).Begin(1);
                   WriteObjectBlock(w, "World");
                   w.End();
                   WriteRef(w, MakeRef(kThingId, aId, 1024, "Thing A", true), false);
                   WriteRef(w, MakeRef(kThingId, cId, 512, "Missing Thing C", true), false);
                   w.S32(0).End();
               }));
    // A: packed, in a compressed container, carrying B inline after its reference.
    const std::vector<uint8_t> a = ObjectFile(true, kThingId, aId, "Thing A", 1024, [&](DataFileWriter& w) {
        WriteThing(w, "A", MakeRef(kThingId, bId, 768, "", true), 1, true, [](DataFileWriter& inl) {
            WriteThing(inl, "B", NullRef(), 2, true);
        });
    });
    const std::vector<uint8_t> packed = fixture::WriteContainer(a);
    ASSERT_EQ(fixture::GetWord(packed, 0), 0x2FA9C056u) << "A's file is a container";
    disc.Write(DiscName(tThing::Type(), aId), packed);

    tSet* world = static_cast<tSet*>(tSet::New(&pool, nullptr));
    world->SetGUID(worldId);
    world->CreateGroups(false, false, false, AddTestGroups);
    pool.SetFactory(world);
    const unsigned int before = Used();
    const int live = g_live;

    ASSERT_TRUE(world->Load());
    EXPECT_STREQ(world->GetNameRef().Get(), "World");

    tThing* thingA = world->m_roots[0].Get();
    ASSERT_NE(thingA, nullptr);
    tThing* thingB = thingA->m_link.Get();
    ASSERT_NE(thingB, nullptr);
    cObject* thingC = world->m_roots[1].Get();
    ASSERT_NE(thingC, nullptr);
    EXPECT_EQ(g_live, live + 3);

    EXPECT_EQ(thingA->m_value, 1);
    EXPECT_STREQ(thingA->GetNameRef().Get(), "A");
    EXPECT_EQ(thingB->m_value, 2);
    EXPECT_STREQ(thingB->GetNameRef().Get(), "B");
    EXPECT_EQ(thingB->GetGUID(), bId);
    for (cObject* o : {static_cast<cObject*>(thingA), static_cast<cObject*>(thingB)}) {
        EXPECT_TRUE(o->IsLoaded());
        EXPECT_FALSE(o->DidLoadFail());
        EXPECT_NE(o->GetHandle().GetValue(), 0u);
        EXPECT_EQ(cManager::Find(tThing::Type(), o->GetGUID()), o);
        EXPECT_GT(o->GetMemorySize(), 0u) << "built in its reserved block";
        EXPECT_EQ(o->GetFlags() & cObject::kVisitMarks, static_cast<unsigned int>(cFactory::kDefaultReferenceMask));
    }
    EXPECT_TRUE(thingC->DidLoadFail());
    EXPECT_STREQ(thingC->GetNameRef().Get(), "Missing Thing C*");
    EXPECT_EQ(thingC->GetFlags() & cObject::kVisitMarks, static_cast<unsigned int>(cFactory::kDefaultReferenceMask));
    EXPECT_EQ(world->FindGroup(tThing::Type())->GetCount(), 3);

    // Still reached: a full collection keeps all three.
    EXPECT_TRUE(world->Clean(false));
    EXPECT_EQ(g_live, live + 3);

    const cHandle ha(thingA), hb(thingB), hc(thingC);
    world->m_roots[0] = cHandleT<tThing>();
    world->m_roots[1] = cHandleT<tThing>();
    EXPECT_TRUE(world->Clean(false));
    EXPECT_EQ(ha.Get(), nullptr);
    EXPECT_EQ(hb.Get(), nullptr);
    EXPECT_EQ(hc.Get(), nullptr);
    EXPECT_EQ(g_live, live);
    EXPECT_EQ(Used(), before) << "every block went back to the pool";

    delete world;
    EXPECT_EQ(pool.GetFactory(), nullptr);
}

}  // namespace
