// Entity attacks in a physics scene: helpers swept as spheres from frame to frame,
// the ring of recent hits, "OnHit" with its participants and numbers, and the
// attack's stream form and blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "script/gcDesiredTyped.h"
#include "tests/entity/AttackScene.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace attacktest {

// Drives an entity's attack through a simulated scene and checks what a swing reports. A probe
// action placed in the attack's hit event copies the running event's participants, numbers and
// transform into one shared log, which the tests count by target. A test adds helpers, begins the
// attack, steps once to record where the helpers are, then moves the attacker and steps again to
// sweep. The log and the probe's callback are static, so they are cleared between tests. A second
// fixture writes attack blocks to files and reads them back by version, cut short and with flipped
// bytes.
struct tHit {
    cBase* attacker;
    cBase* target;
    float params[4];
    mVec3 at;
    mVec3 dir;
};

std::vector<tHit>& Hits() {
    static std::vector<tHit> hits;
    return hits;
}

// Logs every "OnHit" run; a test may act on it.
class tAttackProbe : public gcAction {
    cDECLARE_TYPE(tAttackProbe)
public:
    explicit tAttackProbe(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    float Evaluate() const override {
        // The values are copied out of the current stack item because the log outlives the event
        // run. Participant 0 is logged as the attacker and 1 as the target; the target is null
        // when the model hit belongs to no entity.
        const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem;
        tHit h{s->m_pParams->m_pParticipants[0], s->m_pParams->m_pParticipants[1], {}, {}, {}};
        for (int i = 0; i < 4; ++i) h.params[i] = s->m_pStackData->m_fParams[i];
        if (s->m_pParams->m_pTransform) {
            h.at = s->m_pParams->m_pTransform->position;
            // The event carries the contact normal as the Y axis of its transform, so that axis is
            // what the tests compare with the expected normal.
            h.dir = s->m_pParams->m_pTransform->basis.Y;
        }
        Hits().push_back(h);
        // The callback runs after the hit is stored, so a callback that ends the attack still
        // leaves this hit in the log.
        if (s_onHit) s_onHit();
        return 1.0f;
    }
    static std::function<void()> s_onHit;
};
cDEFINE_TYPE(tAttackProbe, gcAction, 0x7E4A0001u, "Test Attack Probe", nullptr, nullptr, 4, 0);
std::function<void()> tAttackProbe::s_onHit;


mOCS At(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3(x, y, z);
    return f;
}

class gcEntityAttackTest : public attackscene::AttackScene {
protected:
    void SetUp() override {
        SimulatedSceneTest::SetUp();
        Hits().clear();
        tAttackProbe::s_onHit = nullptr;
        // The scene must be built before the next line, which reaches into attack to put the probe
        // first in its hit event.
        BuildAttackScene(0x7E4A);
        attack->GetHitEvent().GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tAttackProbe(nullptr));
    }
    void TearDown() override {
        // The callback may hold a raw pointer to an entity of the test, so it is dropped before
        // the scene that owns the entity is cleared.
        tAttackProbe::s_onHit = nullptr;
        ClearAttackScene();
        SimulatedSceneTest::TearDown();
    }

    // A ball no entity owns.
    eDynamicModel* Thing(const mVec3& at) {
        modeltest::Collider ball{"thing", 0, -1};
        ball.radius = 0.5f;
        return KeyframedModel(at, {ball});
    }
    // Helpers have radius 0.25 here. Against a ball of radius 0.5 a sweep makes contact when the
    // centres are 0.75 apart, so a path that stays 2 units away misses.
    void Helper(const char* node) { AttackScene::Helper(node, 0.25f); }
    // Updates the attack state directly with 10 ticks, without going through the entity's own
    // update. The first step after BeginAttack records positions; later ones sweep from the
    // recorded place to the present one.
    static void Step(gcEntity* e) { e->GetAttackState()->Update(e, 10); }
    // Passing nullptr counts the hits that carried no entity.
    int HitsOn(const cBase* target) const {
        int n = 0;
        for (const tHit& h : Hits()) n += h.target == target ? 1 : 0;
        return n;
    }

};

TEST_F(gcEntityAttackTest, TheFirstFrameOnlyRecordsUnlessTheAttackStartsAtTheOrigin) {
    Helper("n1");
    for (bool fromOrigin : {false, true}) {
        SCOPED_TRACE(fromOrigin);
        Hits().clear();
        attack->m_bStartAtOrigin = fromOrigin;
        // The flag doubles as a number: the first round stands at y = 0, the second at y = 10, so
        // the entities left over from the first round are out of the second round's way.
        gcEntity* a = Make(mVec3(0.0f, 10.0f * fromOrigin, 0.0f));
        gcEntity* target = Make(mVec3(1.0f, 10.0f * fromOrigin, 0.0f));
        a->BeginAttack(cHandleT<gcEntityAttack>(attack));
        Step(a);
        if (!fromOrigin) {
            EXPECT_TRUE(Hits().empty()) << "the helper at x = 2 was recorded, nothing swept";
            continue;
        }
        // From the origin to n1 at x = 2, through the ball at x = 1: head on.
        ASSERT_EQ(Hits().size(), 1u);
        const tHit& h = Hits()[0];
        EXPECT_EQ(h.attacker, a);
        EXPECT_EQ(h.target, target);
        EXPECT_NEAR(h.params[0], 0.0f, 1e-6f);
        // The value is the negated dot product of sweep and normal: (1, 0, 0) against (-1, 0, 0)
        // gives 1 for a head-on hit.
        EXPECT_NEAR(h.params[1], 1.0f, 1e-4f) << "sweep along +X against the normal -X";
        EXPECT_EQ(h.params[2], -1.0f) << "no collider indices for a model that keeps them together";
        EXPECT_EQ(h.params[3], -1.0f);
        // The helper's centre stops 0.75 short of the ball's centre; the transform
        // stands a helper radius further on, on the ball's surface, facing the normal.
        EXPECT_NEAR(h.at.x, 0.5f, 1e-3f);
        EXPECT_NEAR(h.at.y, 10.0f, 1e-3f);
        EXPECT_NEAR(h.dir.x, -1.0f, 1e-3f);
    }
}

TEST_F(gcEntityAttackTest, AnEntityHitIsIgnoredUntilSevenNewerHitsPushItOut) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    gcEntity* target = Make(mVec3(0.0f, 0.0f, 0.0f));
    eDynamicModel* thing = Thing(mVec3(0.0f, 5.0f, 0.0f));
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    // This sweep runs from x = -2 to x = 2 through the target at 0 and puts it in the ring as the
    // oldest entry.
    Step(a);
    EXPECT_EQ(HitsOn(target), 1);
    Move(a, -2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(target), 1) << "already hit by this swing";

    // Six sweeps across the ball no entity owns: each is a hit of its own.
    Move(a, -2.0f, 5.0f, 0.0f);
    // Moving up at x = -2 passes both balls at a distance of 2, so this step hits nothing and just
    // sets the start of the next sweep.
    Step(a);
    for (int i = 0; i < 6; ++i) {
        // Even passes end at +2 and odd ones at -2, so after six the attacker is back at x = -2. A
        // hit without an entity is never ignored as a repeat, yet it takes a place in the ring.
        Move(a, i % 2 == 0 ? 2.0f : -2.0f, 5.0f, 0.0f);
        Step(a);
    }
    EXPECT_EQ(HitsOn(nullptr), 6);
    EXPECT_EQ(HitsOn(thing), 0) << "the ball's hits carry no entity";
    Move(a, -2.0f, 0.0f, 0.0f);
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(target), 1) << "six newer hits leave it in the ring of seven";

    // The ignored pass just before must not renew the target's place in the ring. If it did, the
    // target would now be the newest entry and this one further hit could not push it out.
    Move(a, 2.0f, 5.0f, 0.0f);
    Step(a);
    Move(a, -2.0f, 5.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(nullptr), 7);
    Move(a, -2.0f, 0.0f, 0.0f);
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(target), 2) << "the seventh pushed it out";
}

TEST_F(gcEntityAttackTest, AnOnHitThatEndsTheAttackStopsTheRemainingHelpers) {
    Helper("");
    Helper("");
    // The ball belongs to no entity on purpose: an entity would be ignored after the first
    // helper's hit, and both rounds would then count one.
    Thing(mVec3(0.0f, 0.0f, 0.0f));
    for (bool end : {false, true}) {
        SCOPED_TRACE(end);
        Hits().clear();
        gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
        // The lambda ends the attack from inside the hit event, while the update is still going
        // through its helpers. It captures this round's attacker, so it is set anew each round.
        tAttackProbe::s_onHit = end ? std::function<void()>([a] { a->EndAttack(); }) : nullptr;
        a->BeginAttack(cHandleT<gcEntityAttack>(attack));
        Step(a);
        Move(a, 2.0f, 0.0f, 0.0f);
        Step(a);
        EXPECT_EQ(Hits().size(), end ? 1u : 2u);
        EXPECT_EQ(a->GetAttackState()->IsAttackValid(), !end);
        // Takes the finished attacker 20 units up, off the line along which the next round's
        // attacker sweeps.
        Move(a, 2.0f, 20.0f, 0.0f);
    }
}

TEST_F(gcEntityAttackTest, ANewAttackForgetsTheRecentHits) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    gcEntity* target = Make(mVec3(0.0f, 0.0f, 0.0f));
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    ASSERT_EQ(HitsOn(target), 1);
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    // Beginning again also forgets the recorded helper positions, so this step records x = 2 and
    // the way back is the first sweep of the new attack.
    Step(a);
    Move(a, -2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(target), 2);
}

TEST_F(gcEntityAttackTest, ASnapMovesTheHelpersWithoutASweep) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    gcEntity* target = Make(mVec3(0.0f, 0.0f, 0.0f));
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    a->SnapTo(At(2.0f, 0.0f, 0.0f), true, true, false);
    // The straight line from -2 to 2 crosses the target, so a sweep over the snap would have shown
    // up as a hit here.
    Step(a);
    EXPECT_EQ(HitsOn(target), 0);
    Move(a, -2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(HitsOn(target), 1) << "the next move sweeps from where the snap put it";
}

TEST_F(gcEntityAttackTest, NineHelpersSweepTheFirstEight) {
    for (int i = 0; i < 9; ++i) Helper("");
    // With no entity behind the ball the recent-hit check does not merge the hits, so the log size
    // equals the number of helpers that swept.
    Thing(mVec3(0.0f, 0.0f, 0.0f));
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_EQ(Hits().size(), 8u);
}

TEST_F(gcEntityAttackTest, AnEntityAnotherMachineControlsSweepsNothingButKeepsItsAttack) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    Make(mVec3(0.0f, 0.0f, 0.0f));
    a->SetLocallyControlled(false);
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    EXPECT_TRUE(Hits().empty());
    EXPECT_TRUE(a->GetAttackState()->IsAttackValid());
}

TEST_F(gcEntityAttackTest, TheEntitysFinalUpdateRunsTheAttackUntilItEnds) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    gcEntity* target = Make(mVec3(0.0f, 0.0f, 0.0f));
    a->HandleSelfActivation(true);
    a->Update(10);
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    // Here the attack is run by the entity's final update instead of Step: the first call records,
    // the second sweeps.
    a->UpdateFinal(10);
    Move(a, 2.0f, 0.0f, 0.0f);
    a->UpdateFinal(10);
    EXPECT_EQ(HitsOn(target), 1);
    a->EndAttack();
    a->UpdateFinal(10);
    // The request bit goes away on the first final update after the attack has ended.
    EXPECT_EQ(a->GetFinalRequests() & gcEntity::kFinalAttack, 0);
    a->HandleSelfActivation(false);
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityAttackTest, OnlyTheAttackTravelsAndReadingStartsOver) {
    Helper("");
    gcEntity* a = Make(mVec3(-2.0f, 0.0f, 0.0f));
    Make(mVec3(0.0f, 0.0f, 0.0f));
    a->BeginAttack(cHandleT<gcEntityAttack>(attack));
    Step(a);
    Move(a, 2.0f, 0.0f, 0.0f);
    Step(a);
    gcEntityAttackState* s = a->GetAttackState();
    // These two asserts make sure there is something to reset; otherwise the checks after Read
    // would pass on a state that was never used.
    ASSERT_FALSE(s->m_bFirstUpdate);
    ASSERT_FALSE(s->m_recentHits[0].IsNull());

    uint8_t bytes[16] = {};
    cOutStream out(bytes, sizeof(bytes), false);
    s->Write(out);
    cInStream in(bytes, out.NumBytesWritten());
    s->Read(in);
    EXPECT_EQ(s->m_attack.Get(), attack);
    EXPECT_TRUE(s->m_bFirstUpdate);
    EXPECT_TRUE(s->m_recentHits[0].IsNull());
    EXPECT_EQ(s->m_nNextHit, 0);
}

// --- Blocks ------------------------------------------------------------------------------------

class gcEntityAttackBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Objects from failed reads are in the list too, so the zero check below also catches
        // memory that a broken-off read left behind in the pool.
        for (cBase* b : made) delete b;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    // An attack record of the version in a file of its own.
    static std::vector<uint8_t> Framed(uint32_t version) {
        fixture::DataFileWriter w;
        w.Begin(1).Object(461);
        Attack(w, version);
        w.End();
        return w.Finish();
    }
    // Puts the bytes into a file of their own, creates the object through the outer block and lets
    // it read itself. The object can come back non-null with ok false, which is how a refused
    // version looks. The fixture keeps ownership.
    cBase* ReadBytes(const std::vector<uint8_t>& bytes, bool* ok) {
        const std::string name = "a" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        *ok = false;
        {
            cReadBlock outer(file, 1);
            if (outer.CreateBase(&pool, nullptr, object) && object) *ok = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(false);
        if (object) made.push_back(object);
        return object;
    }
    // An attack block of the version with two helpers.
    static void Attack(fixture::DataFileWriter& w, uint32_t version) {
        w.Begin(version);
        w.ObjectBlock("Swipe");
        w.S32(2);
        for (float radius : {0.5f, 0.75f}) {
            w.Object(325).Begin(2).Name("Hand").F32(radius).U8(1).End();
        }
        fixture::Event(w, 3, {});
        w.U32(0x0000000Fu);
        w.U8(1);
        // Version 2 has a byte and a small block where later versions have the surface selector.
        // Versions 1 and 6 are written in the nearest layout, since the reader is expected to turn
        // them down.
        if (version == 2) {
            w.U8(1);
            w.Begin(5).S32(0).End();
        } else {
            // The surface selector: the selection block (no source), then the offset.
            w.Begin(1);
            w.Begin(2).U8(0).U8(0);
            fixture::WriteObjRef(w, {});
            w.U32(0).End();
            w.Begin(1).NoObject().End();
            w.End();
        }
        if (version >= 4) w.U32(0x30u);
        if (version >= 5) w.U8(1);
        w.End();
    }

    cDynamicMemPool pool{"AttackBlocks", 1u << 18, 0, 1.0f};
    fixture::DiscFolder disc;
    int files = 0;
    std::vector<cBase*> made;
};

TEST_F(gcEntityAttackBlockTest, VersionsTwoToFiveAddTheirFields) {
    const struct {
        uint32_t version;
        bool ok;
        unsigned int ignoreMask;
        bool fromOrigin;
    } cases[] = {{2, true, 0, false}, {3, true, 0, false}, {4, true, 0x30, false}, {5, true, 0x30, true},
                 {1, false, 0, false}, {6, false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        auto* a = static_cast<gcEntityAttack*>(ReadBytes(Framed(c.version), &ok));
        // The object exists even for versions 1 and 6, because the outer block creates it before
        // its own Read sees the version.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(a->m_helpers.GetSize(), 2);
        EXPECT_EQ(a->GetHelper(1)->m_fRadius, 0.75f);
        EXPECT_STREQ(a->GetHelper(0)->m_node.Get(), "Hand");
        EXPECT_TRUE(a->GetHelper(0)->m_bSearchChildren);
        EXPECT_EQ(a->m_nHitMask, 0xFu);
        EXPECT_TRUE(a->m_bHitsSoft);
        EXPECT_EQ(a->m_nIgnoreMask, c.ignoreMask);
        EXPECT_EQ(a->m_bStartAtOrigin, c.fromOrigin);
    }
}

TEST_F(gcEntityAttackBlockTest, CutAndFlippedBlocksFailCleanly) {
    const std::vector<uint8_t> whole = Framed(5);
    bool ok = false;
    // The whole record has to read first, so that a failure below can be put down to the cut.
    ASSERT_NE(ReadBytes(whole, &ok), nullptr);
    ASSERT_TRUE(ok);
    // The file's last four bytes are its trailer, not the record.
    for (size_t cut = 24; cut + 4 < whole.size(); cut += 3) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        ReadBytes(bytes, &ok);
        EXPECT_FALSE(ok);
    }
    // A flipped byte may still read; it must not overrun or crash.
    for (size_t flip = 16; flip < whole.size(); ++flip) {
        std::vector<uint8_t> bytes = whole;
        // The mask is not zero, so the byte really changes. No result is expected of the read, but
        // the object still goes through TearDown and its pool check.
        bytes[flip] ^= 0x5A;
        ReadBytes(bytes, &ok);
    }
}

}  // namespace attacktest
