// An entity's replicated state through the replication visitor: what each group
// costs, what a reader makes of it, run-time spawns in saved games, and who owns an
// entity in a network game.
#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "effects/eGeomTrail.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcReplicationVisitor.h"
#include "script/gcNamedSet.h"

namespace entityreplicationtest {

// Writes entity state to a bit stream with a replication visitor in memory-card mode, reads it
// into another entity or a set of run-time spawns, and checks the bit cost and the state that
// results. Capture and Restore handle one entity, while MemoryCardReplicateDynamic handles the
// spawns in two passes, 0 and then 1. The tests share the dynamic pool hook and the global clock
// s_updateTime with the entity code; SetUp sets both and TearDown puts them back. TearDown removes
// entities before templates, and templates before enumerations.
cMemPool* s_repDynamicPool = nullptr;
// The hook holds a plain function pointer, which can't carry the fixture with it, so the pool is
// reached through the namespace variable.
cMemPool* RepDynamicPool() { return s_repDynamicPool; }

class gcEntityReplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_repDynamicPool = &dynamicPool;
        gcEntityHooks::s_dynamicInstancesPool = &RepDynamicPool;
        gcEntity::s_updateTime = 0;
        t = MakeTemplate(1);
    }
    void TearDown() override {
        for (gcEntity* e : made) delete e;
        // Spawns from CreateDynamicInstance are not in `made`; these two calls remove them, while
        // their templates and the pool hook are still in place.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        gcEntity::s_updateTime = 0;
        for (gcEntityTemplate* x : templates) delete x;
        for (cEnumeration* e : enums) delete e;
        gcEntityHooks::s_dynamicInstancesPool = nullptr;
        s_repDynamicPool = nullptr;
    }
    // Each template needs its own id, as the id is half of its GUID: SetUp takes 1, and a test
    // that wants a second one passes another number. The loaded flag is set by hand because no
    // file is read here.
    gcEntityTemplate* MakeTemplate(unsigned int id) {
        auto* x = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        x->SetGUID(cGUID(0x7E84, id));
        cManager::Add(x);
        x->SetFlags(cObject::kLoaded);
        x->m_nInstanceBlockSize = 1u << 16;
        templates.push_back(x);
        return x;
    }
    // The template is set before Reset. Tests that need variable sets, time-since sets or geometry
    // configs add them to the template before they call this.
    gcEntity* Make(gcEntityTemplate* from = nullptr) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetTemplate(from ? from : t);
        e->Reset(&pool, true);
        made.push_back(e);
        return e;
    }
    // Enumerations use 0x7E85 as the first half of their GUID and templates 0x7E84, so equal ids
    // in the two groups don't clash.
    cEnumeration* Enum(int entries, unsigned int id) {
        cEnumeration* e = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        e->SetGUID(cGUID(0x7E85, id));
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        enums.push_back(e);
        return e;
    }
    // A saved-game capture of the entity; the bits written.
    int Capture(gcEntity* e, std::vector<unsigned char>& bytes) {
        // Replaces whatever the vector held, so a second capture into it keeps no old bits, and
        // the space after the written bits is zero.
        bytes.assign(4096, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        v.Visit(e);
        EXPECT_FALSE(out.IsOverflow());
        return out.GetCurrentOffset();
    }
    void Restore(gcEntity* e, const std::vector<unsigned char>& bytes) {
        // The stream covers the whole buffer, not just the bits written, so the underflow check
        // below speaks for the full 4096 bytes.
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        v.Visit(e);
        EXPECT_FALSE(in.IsUnderflow());
    }

    cDynamicMemPool pool{"EntityReplication", 1u << 22, 0, 1.0f};
    cDynamicMemPool dynamicPool{"Dynamic Instances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> made;
    std::vector<gcEntityTemplate*> templates;
    std::vector<cEnumeration*> enums;
};

TEST_F(gcEntityReplicationTest, AVariableAtItsInitialValueCostsOneBitAndARestoreResetsIt) {
    cEnumeration* vars = Enum(2, 1);
    auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, t));
    set->m_enumeration = cHandleT<cEnumeration>(vars);
    // The initial values are 3.0 for slot 0 and 0.0 for slot 1.
    set->m_values.SetSize(2, 0.0f);
    set->m_values[0] = 3.0f;
    t->m_variableSets.Add(set);
    gcEntity* e = Make();

    std::vector<unsigned char> initial, changed;
    const int atInitial = Capture(e, initial);
    // Slot 0 keeps its initial value, so only slot 1 adds bits. The changed bit of each slot is in
    // both captures and cancels out, which leaves 1 + 32 = 33.
    e->GetVariables()[0][1] = 2.5f;
    const int withChange = Capture(e, changed);
    // A changed slot: the bit, then the value's short-form flag (clear) and its 32 raw
    // bits (a saved game keeps full precision).
    EXPECT_EQ(withChange - atInitial, 1 + 32);

    gcEntity* reader = Make();
    // The saved state has only a clear bit for slot 0. The restore must therefore put back the
    // initial 3.0 itself; skipping the slot would leave 9.0.
    reader->GetVariables()[0][0] = 9.0f;
    Restore(reader, changed);
    EXPECT_EQ(reader->GetVariables()[0][0], 3.0f);
    EXPECT_EQ(reader->GetVariables()[0][1], 2.5f);
}

TEST_F(gcEntityReplicationTest, MaterialBlendTimesCostNothingUntilOneIsSet) {
    gcEntity* e = Make();
    std::vector<unsigned char> zero, timed;
    const int plain = Capture(e, zero);
    const cTimeValue times[4] = {600, 600, 600, 600};
    // Both vectors stay zero, so the four times account for the whole difference of 132 bits.
    e->GetModel().SetMaterialVariableState(mVec4(0, 0, 0, 0), mVec4(0, 0, 0, 0), times);
    const int withTimes = Capture(e, timed);
    // Four u32 in the compact form: a clear flag bit and 32 bits each.
    EXPECT_EQ(withTimes - plain, 4 * 33);

    gcEntity* reader = Make();
    const mVec4 cur(1.0f, 0.0f, 0.5f, 0.0f);
    // Captured again with a current vector that isn't zero, to check that values and times arrive
    // together.
    e->GetModel().SetMaterialVariableState(cur, mVec4(0, 0, 0, 0), times);
    Capture(e, timed);
    Restore(reader, timed);
    EXPECT_TRUE(reader->GetModel().GetMaterialVariables() == cur);
    EXPECT_EQ(static_cast<int>(reader->GetModel().GetMaterialVariableTime(3)), 600);
}

TEST_F(gcEntityReplicationTest, ADestroyedEntitysFadeStartsOnceOnTheReader) {
    gcEntity* e = Make();
    e->Activate(true, false);
    e->Destroy(cTimeValue(300), false);
    std::vector<unsigned char> bytes;
    Capture(e, bytes);

    gcEntity* reader = Make();
    reader->Activate(true, false);
    Restore(reader, bytes);
    EXPECT_TRUE(reader->IsMarkedForDestroy());
    EXPECT_EQ(static_cast<int>(reader->GetFadeDuration()), 300);
    // A second read of the same state does not start the fade over.
    reader->Update(cTimeValue(60));
    // Taken after the reader has moved on by 60 ticks. Restoring the same bytes must keep this
    // progress.
    const int position = static_cast<int>(reader->GetFadePosition());
    Restore(reader, bytes);
    EXPECT_EQ(static_cast<int>(reader->GetFadePosition()), position);
    // Both entities are deactivated and cleared out with RemoveAllInactive before TearDown deletes
    // them, as in the other tests that activate entities.
    e->Activate(false, false);
    reader->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityReplicationTest, SavedSpawnsSkipNotSavedTemplatesAndExistingKeys) {
    gcEntityTemplate* notSaved = MakeTemplate(2);
    notSaved->m_nFlags |= gcEntityTemplate::kNotSaved;
    gcEntity* kept = t->CreateDynamicInstance(cGUID(0x1234, 0), gcInitialState(), 0, cHandleT<gcEntity>());
    gcEntity* dropped = notSaved->CreateDynamicInstance(cGUID(0x5678, 0), gcInitialState(), 0, cHandleT<gcEntity>());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // A mark on the saved spawn: finding 0.5 after the load shows that its state came back, not
    // just the entity.
    kept->SetTimeScale(0.5f);
    // Kept as a number because pass 0 of the read frees `kept`, and the pointer must not be used
    // after that.
    const unsigned int keptKey = cObjectKey(kept).GetValue();

    std::vector<unsigned char> bytes(1 << 14, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    // Pass 0 carries the spawns and pass 1 their states. The reader has to make the same calls in
    // the same order, since both passes share one stream.
    gcEntity::MemoryCardReplicateDynamic(w, 0);
    gcEntity::MemoryCardReplicateDynamic(w, 1);
    ASSERT_FALSE(out.IsOverflow());

    // Reading destroys every spawn first, then brings back the saved one under its key.
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    gcEntity::MemoryCardReplicateDynamic(r, 0);
    gcEntity::MemoryCardReplicateDynamic(r, 1);
    EXPECT_FALSE(in.IsUnderflow());
    auto* back = static_cast<gcEntity*>(cManager::Find(cObjectKey(keptKey)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTemplate(), t);
    EXPECT_EQ(back->GetTimeScale(), 0.5f);
    // Pass 0 of the read destroyed this spawn too, and nothing in the stream brings it back, as
    // its template is marked not saved.
    EXPECT_EQ(cManager::Find(cObjectKey(0x5678u)), nullptr);

    // Read again while the key exists: pass 0 destroys and frees it first, so it is
    // made once more, never twice.
    int count = 0;
    cInStream again(bytes.data(), static_cast<int>(bytes.size()));
    gcReplicationVisitor r2(gcReplicationVisitor::kMemCardRead);
    r2.SetMemCardStream(&again);
    gcEntity::MemoryCardReplicateDynamic(r2, 0);
    // The entities form a ring, so the walk steps first and then stops when it is back at the
    // first one. An empty ring is a null pointer and ends the loop at once.
    for (gcEntity* x = gcEntity::s_pFirstEntity; x;) {
        if (x->IsDynamicInstance() && cObjectKey(x).GetValue() == keptKey) ++count;
        x = x->GetNextEntityInRing();
        if (x == gcEntity::s_pFirstEntity) break;
    }
    EXPECT_EQ(count, 1);
}

TEST_F(gcEntityReplicationTest, AStateWithoutItsEntityStopsTheRead) {
    gcEntity* spawned = t->CreateDynamicInstance(cGUID(0x4321, 0), gcInitialState(), 0, cHandleT<gcEntity>());
    ASSERT_NE(spawned, nullptr);
    std::vector<unsigned char> bytes(1 << 14, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    // Only the states are written, without pass 0, so the stream holds nothing that could recreate
    // the spawn.
    gcEntity::MemoryCardReplicateDynamic(w, 1);
    // Destroying and then freeing leaves no entity under key 0x4321 when its state is read.
    gcEntity::DestroyAllDynamic();
    gcEntity::FreeAllDestroyed();

    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    gcEntity::MemoryCardReplicateDynamic(r, 1);
    // The buffer has 16384 bytes, far more than one state takes, so the underflow marks the
    // stopped read rather than a lack of data.
    EXPECT_TRUE(in.IsUnderflow());
}

TEST_F(gcEntityReplicationTest, AResetConnectionIsNoLongerReplicatedTo) {
    gcEntity* e = t->CreateDynamicInstance(cGUID(0x99, 0), gcInitialState(), 0, cHandleT<gcEntity>());
    ASSERT_NE(e, nullptr);
    e->ResetReplicationState();
    EXPECT_EQ(e->GetReplicatedTo(), 0xFFFFFFFFu);
    // Set first, so that the false found after the reset must come from the reset.
    gcEntity::s_bInitialReplicationCompleted[3] = true;
    gcEntity::ResetNetConnection(3);
    // Only bit 3 is cleared, which gives 0xFFFFFFF7.
    EXPECT_EQ(e->GetReplicatedTo(), 0xFFFFFFFFu & ~(1u << 3));
    EXPECT_FALSE(gcEntity::s_bInitialReplicationCompleted[3]);
    // A connection outside the eight touches nothing.
    gcEntity::ResetNetConnection(9);
    // Using 9 as a bit number would have cleared bit 9 as well and given 0xFFFFFDF7.
    EXPECT_EQ(e->GetReplicatedTo(), 0xFFFFFFFFu & ~(1u << 3));
}

// The first bit where two captures differ.
int FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int bits) {
    cInStream x(a.data(), static_cast<int>(a.size())), y(b.data(), static_cast<int>(b.size()));
    // Both streams advance one bit per turn. The result counts from 0, so it can be passed to
    // SetCurrentOffset as it is; -1 means that the first `bits` bits agree.
    for (int i = 0; i < bits; ++i) {
        bool p = false, q = false;
        x.Read(p);
        y.Read(q);
        if (p != q) return i;
    }
    return -1;
}

// Builds a state that Capture would not give for an activated entity: the active bit set and the
// wanted-activation bit clear. It is made by finding the active bit and clearing the one after it.
TEST_F(gcEntityReplicationTest, AStateActiveWithoutWantingItLeavesTheEntityDestroyable) {
    gcEntity* on = Make();
    gcEntity* off = Make();
    on->Activate(true, false);
    std::vector<unsigned char> active, inactive;
    const int bits = Capture(on, active);
    // Both captures must have the same length, or their bit positions would not line up for the
    // comparison.
    ASSERT_EQ(Capture(off, inactive), bits);
    // The status group starts with the active bit, then the wanted-activation bit.
    const int at = FirstDifference(active, inactive, bits);
    ASSERT_GE(at, 0);
    ASSERT_EQ(FirstDifference(active, inactive, at + 1), at);
    cInStream check(active.data(), static_cast<int>(active.size()));
    check.SetCurrentOffset(at + 1);
    bool wants = false;
    check.Read(wants);
    // Confirms that the next bit is set in the good capture, so clearing it below really changes
    // the state.
    ASSERT_TRUE(wants);
    std::vector<unsigned char> damaged = active;
    cOutStream patch(damaged.data(), static_cast<int>(damaged.size()), false);
    // Overwrites this one bit in a copy; the active bit before it stays set.
    patch.SetCurrentOffset(at + 1);
    patch.Write(false);

    // A run-time spawn rather than an entity from Make, because the test goes on to check that
    // DestroyAllDynamic can remove it.
    gcEntity* spawned = t->CreateDynamicInstance(cGUID(0x84A1, 0), gcInitialState(), 0, cHandleT<gcEntity>());
    ASSERT_NE(spawned, nullptr);
    Restore(spawned, damaged);
    EXPECT_FALSE(spawned->IsActive()) << "active only while it wants to be";
    gcEntity::DestroyAllDynamic();
    gcEntity::FreeAllDestroyed();
    EXPECT_EQ(cManager::Find(cObjectKey(0x84A1u)), nullptr) << "destroyed and freed";
    on->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// Time-since values travel as ages: a stamp taken 5 s before the save reads 5 s old
// after the load, whatever the loading game's clock says.
TEST_F(gcEntityReplicationTest, ATimeSinceStampKeepsItsAgeAcrossASave) {
    cEnumeration* since = Enum(2, 3);
    // Has to be on the template before Make, so that the entities made from it have a slot for the
    // stamp.
    t->m_timeSinceSets.InsertAt(0, cHandleT<cEnumeration>(since));
    const gcEnumEntryPair stamp(since, since->GetEntry(1)->GetHandle());
    gcEntity* e = Make();
    gcEntity::s_updateTime = 1200;
    e->SetTimeSince(stamp, 0);
    // Five seconds at 600 ticks each moves the clock from 1200 to 4200, so the stamp is 3000 ticks
    // old.
    gcEntity::s_updateTime = 1200 + 5 * cTimeValue::kTicksPerSecond;
    ASSERT_EQ(static_cast<int>(e->GetTimeSince(stamp)), 3000);
    std::vector<unsigned char> bytes;
    Capture(e, bytes);
    for (const int clock : {0, 600, 90000}) {
        // At clock 0 a stamp of that age lies at -3000, so the load must cope with a stamp from
        // before the clock's start.
        gcEntity::s_updateTime = clock;
        gcEntity* reader = Make();
        Restore(reader, bytes);
        EXPECT_EQ(static_cast<int>(reader->GetTimeSince(stamp)), 3000) << "clock " << clock;
        // Moving the clock on by 60 shows that the age goes on growing after the load and isn't a
        // fixed number.
        gcEntity::s_updateTime = clock + 60;
        EXPECT_EQ(static_cast<int>(reader->GetTimeSince(stamp)), 3060) << "clock " << clock;
    }
}

// The first-update bit comes back as it was saved, set or clear: an entity saved
// after its first update does not hear message 12 again after each load.
TEST_F(gcEntityReplicationTest, TheFirstUpdateRequestFollowsItsSavedBit) {
    gcEntity* fresh = Make();
    gcEntity* ran = Make();
    ran->Activate(true, false);
    // Only `ran` is active, so it alone gets its first update; `fresh` keeps the request.
    gcEntity::UpdateAll(10);
    ASSERT_FALSE(ran->GetUpdateRequests() & gcEntity::kUpdateFirst);
    ASSERT_TRUE(fresh->GetUpdateRequests() & gcEntity::kUpdateFirst);
    std::vector<unsigned char> afterFirst, beforeFirst;
    Capture(ran, afterFirst);
    Capture(fresh, beforeFirst);
    ran->Activate(false, false);
    gcEntity::RemoveAllInactive();

    // A reader just reset still asks for its first update; one that has run no more.
    Restore(fresh, afterFirst);
    EXPECT_FALSE(fresh->GetUpdateRequests() & gcEntity::kUpdateFirst);
    Restore(ran, beforeFirst);
    EXPECT_TRUE(ran->GetUpdateRequests() & gcEntity::kUpdateFirst);
}

// A sub-geometry saved detached while its attach delay was still running is attached
// by the updates after the load once the delay passes.
TEST_F(gcEntityReplicationTest, ADetachedSubGeometryWithItsDelayRunningAttachesAfterALoad) {
    // This template doesn't go into `templates`, which holds entity templates only, so the test
    // deletes it itself at the end.
    auto* trail = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
    trail->SetGUID(cGUID(0x7E84, 90));
    cManager::Add(trail);
    auto* c = static_cast<gcEntityGeomConfig*>(gcEntityGeomConfig::New(&pool, t));
    c->m_geomTemplate = cHandleT<eGeomTemplate>(trail);
    // In ticks of entity age. The updates of 30 and 80 below put the save at age 30, before the
    // delay, and the reader at 110, after it.
    c->m_attachDelay = 100;
    t->m_geomConfigs.Add(c);
    gcEntity* saved = Make();
    gcEntity* reader = Make();
    eDynamicGeom* g = reader->GetSubGeom(0);
    ASSERT_NE(g, nullptr);
    saved->Activate(true, false);
    reader->Activate(true, false);
    gcEntity::UpdateAll(30);
    std::vector<unsigned char> bytes;
    Capture(saved, bytes);
    gcEntity::UpdateAll(80);
    ASSERT_EQ(g->GetParent(), &reader->GetModel()) << "age 110 is past the delay";
    ASSERT_FALSE(reader->GetUpdateRequests() & gcEntity::kUpdateSubGeomDelay);

    Restore(reader, bytes);
    EXPECT_EQ(g->GetParent(), nullptr);
    EXPECT_EQ(static_cast<int>(reader->GetAge()), 30);
    // The request was gone once the geometry attached at age 110. The load must raise it again, or
    // the later updates would not attach the geometry.
    EXPECT_TRUE(reader->GetUpdateRequests() & gcEntity::kUpdateSubGeomDelay);
    // Age 30 from the save plus 80 gives 110, past the delay of 100 for a second time.
    gcEntity::UpdateAll(80);
    EXPECT_EQ(g->GetParent(), &reader->GetModel());

    saved->Activate(false, false);
    reader->Activate(false, false);
    gcEntity::RemoveAllInactive();
    // The entities use the trail template through their geometry, so they are deleted here, before
    // it.
    for (gcEntity* x : made) delete x;
    // Emptied so that TearDown doesn't delete the same entities twice.
    made.clear();
    // Drops the config, and with it the handle to the trail template, before that template is
    // deleted.
    t->m_geomConfigs.RemoveAll();
    delete trail;
}

}  // namespace entityreplicationtest
