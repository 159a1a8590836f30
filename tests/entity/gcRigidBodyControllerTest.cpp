// The rigid-body controller over a simulated box: selection, root motion as an
// impulse on the body, the network reader's three corrections and its bit costs, and
// the saved-game stream.
#include <gtest/gtest.h>

#include <vector>

#include "entity/gcControllerTemplates.h"
#include "entity/gcReplicationVisitor.h"
#include "entity/gcRigidBodyController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "scene/eAnimation.h"
#include "tests/collision/CollisionData.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tools/lib/AnimationWriter.h"

namespace {

using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

// Holds the one-box scene that most of the tests build, plus the byte-level sender and receiver
// used by the network tests. Build must run before Make, because it sets up the template that the
// entities come from.
class gcRigidBodyControllerTest : public Scene {
protected:
    // Makes a box with half extents of 0.5, so a unit cube, under one simulated config. The masks
    // are set explicitly because the replication test compares against exactly these template
    // values: hit 0x1, ignore 0, contact report 0x1. Only templateFlags differs between callers.
    void Build(uint8_t templateFlags) {
        MakeMesh({Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 2);
        fixture::SimulatedConfigData config;
        config.name = "box";
        fixture::SimulatedTemplateData tmpl;
        tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0;
        tmpl.base.contactReportMask = 0x1;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        c->m_nFlags = templateFlags;
        Entities(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)}), c, 0x7E78A);
        // Root motion of one unit along X per 20 ticks, unsteered (animation flag 0x2).
        Clip(1, 0.0f, true, 600, 1);
        fixture::AnimationData data;
        data.flags = 0x2;
        slide = Animation(1, 1, 0, data);
    }
    static gcRigidBodyController* Rigid(gcEntity* e) { return e->GetPrimaryController<gcRigidBodyController>(); }
    static eSimulatedController* Sim(gcEntity* e) { return Rigid(e)->GetSimulated(); }
    // The box has a single body, so state 0 stands for the whole simulation in these tests. The
    // simulated controller must exist, since neither pointer is checked on the way.
    static eRigidBodyState* Body0(gcEntity* e) { return Sim(e)->GetState(0)->body; }

    // The sender's network movement, as the network message builder writes it.
    std::vector<uint8_t> NetBytes(gcEntity* sender, int* bits = nullptr) {
        // The buffer is larger than a movement needs and is cut to the written bytes at the end.
        // The bit count is taken from the stream itself, because the byte count rounds up and
        // would hide a change of a few bits.
        std::vector<uint8_t> bytes(256);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        // Selects the fixed-point forms. ReadNet makes the same choice, and both sides have to
        // agree or the reader would take the wrong number of bits for each field.
        out.SetFullPrecision(false);
        Rigid(sender)->WriteMovement(out, false, true, false);
        if (bits) *bits = out.GetCurrentOffset();
        bytes.resize(out.NumBytesWritten());
        return bytes;
    }
    // Mirror of NetBytes: the second argument stays false and the third true, which selects the
    // network form rather than the saved-game form. fullState is passed on as the last argument.
    void ReadNet(gcEntity* receiver, const std::vector<uint8_t>& bytes, bool fullState = false) {
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        in.SetFullPrecision(false);
        Rigid(receiver)->ReadMovement(in, false, true, fullState);
    }

    eAnimation* slide = nullptr;
};

TEST_F(gcRigidBodyControllerTest, SelectionAttachesTheBodiesAndDropsARunningLerp) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(Sim(e), nullptr);
    EXPECT_TRUE(Rigid(e)->IsPhysicsBased());
    EXPECT_TRUE(Rigid(e)->NeedsMove());
    // The controller is deselected first so that the lerp flag can be raised while none is active.
    // Selecting controller 0 again is then the only step that can have cleared it.
    e->SetPrimaryController(-1);
    e->GetCommonControllerState()->stateFlags |= gcEntityControllerCommonState::kLerpToTransform;
    e->SetPrimaryController(0);
    EXPECT_FALSE(e->GetCommonControllerState()->IsLerping());
}

TEST_F(gcRigidBodyControllerTest, RootMotionBecomesTheFirstBodysVelocity) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_TRUE(e->GetModel().PlayAnimation(0, slide, 0.0f));
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    s->desiredWorldHPR = mVec3(10.0f, 0.0f, 0.0f);
    // Gives the body a sideways motion beforehand. The check for zero along Y then shows that root
    // motion replaces the old velocity and is not added to it.
    Body0(e)->SetLinearVelocity(mVec3(0.0f, 2.0f, 0.0f));
    Rigid(e)->Move(10);
    // Half a unit in a 60th of a second is 30 units/s, whatever the body did before;
    // a turn of 10 degrees about Z asks for half of it as angular velocity.
    EXPECT_NEAR(Body0(e)->GetLinearVelocity().x, 30.0f, 1e-3f);
    EXPECT_NEAR(Body0(e)->GetLinearVelocity().y, 0.0f, 1e-4f);
    EXPECT_NEAR(Body0(e)->GetAngularVelocity().z, 5.0f, 1e-3f);
    EXPECT_NEAR(Body0(e)->GetAngularVelocity().x, 0.0f, 1e-4f);
}

// Same clip and same Move(10) as in the test before, with the template flags as the only
// difference. The body therefore has to stay at rest instead of reaching 30 units/s.
TEST_F(gcRigidBodyControllerTest, WithoutTheMovesFlagRootMotionDoesNothing) {
    Build(0);
    gcEntity* e = Make(At(0, 0, 5));
    EXPECT_FALSE(Rigid(e)->NeedsMove());
    ASSERT_TRUE(e->GetModel().PlayAnimation(0, slide, 0.0f));
    Rigid(e)->Move(10);
    EXPECT_EQ(Body0(e)->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(gcRigidBodyControllerTest, PostPhysicsMovePlacesTheEntityOnTheBodies) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* e = Make(At(0, 0, 5));
    // Works on a copy of the frame and changes only the position, so the body keeps a valid
    // rotation. The entity is not touched here; it still stands at (0, 0, 5) until PostPhysicsMove
    // takes over the body's place.
    mOCS moved = Body0(e)->GetLocalToWorld();
    moved.position = mVec3(1.0f, 2.0f, 3.0f);
    Body0(e)->SetLocalToWorld(moved, true);
    // Starts as false so that the true expected below must have been written by PostPhysicsMove.
    bool done = false;
    Rigid(e)->PostPhysicsMove(10, &done);
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(done) << "the box sleeps";
}

TEST_F(gcRigidBodyControllerTest, NetworkMovementCostsItsFieldsBits) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* e = Make(At(0, 0, 5));
    int bits = 0;
    // The first count depends on this: an awake body would add its velocities and the sum would no
    // longer be 113.
    ASSERT_TRUE(Sim(e)->IsSleeping());
    NetBytes(e, &bits);
    // The 75 bits are the position, three components of 14 + 11 bits, and the 33 are the angles,
    // three of 9 + 2 bits. With the activation bit, 2 bits of shape and 2 closing flags that makes
    // 113.
    EXPECT_EQ(bits, 1 + 2 + 75 + 33 + 2) << "activated, shape 0 as its short form, asleep";
    Sim(e)->SetSleepState(false, true);
    NetBytes(e, &bits);
    // The 113 bits of the sleeping form stay as they are, and the two velocity vectors add 132
    // bits behind them, 245 in total.
    EXPECT_EQ(bits, 113 + 132) << "awake: both velocities";
    Rigid(e)->ActivatePhysicsController(false);
    NetBytes(e, &bits);
    // Shape, closing flags and velocities all drop out, which leaves 109 bits, although the body
    // was woken just before.
    EXPECT_EQ(bits, 1 + 75 + 33) << "not activated: the entity's place only";
}

// One row per size of position error. An error of 0.02 is left alone, 0.3 wakes the body and
// drives it at 4 x 0.3 = 1.2, 5 moves the body but not the entity, and 12 moves both.
struct NetCase {
    // Distance along X between the sender and the receiver, in units.
    float error;
    bool woken;
    float velocity;  // of the receiver's body afterwards, along X
    bool shifted;    // the body stands at the sender's place
    bool snapped;    // the entity does
};

class gcRigidBodyNetTest : public gcRigidBodyControllerTest, public ::testing::WithParamInterface<NetCase> {};

TEST_P(gcRigidBodyNetTest, ThePositionErrorIsWorkedOffByItsSize) {
    const NetCase& c = GetParam();
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* receiver = Make(At(0, 0, 5));
    gcEntity* sender = Make(At(c.error, 0, 5));
    // The receiver has to be asleep before the read, so that finding it awake afterwards is the
    // work of the correction.
    ASSERT_TRUE(Sim(receiver)->IsSleeping());
    ReadNet(receiver, NetBytes(sender));
    EXPECT_EQ(!Sim(receiver)->IsSleeping(), c.woken);
    // 4 x the error, each position within 1/2048.
    EXPECT_NEAR(Body0(receiver)->GetLinearVelocity().x, c.velocity, 4.0f / 2048.0f);
    // The tolerance is one step of the position's 11 fraction bits, 1/2048. In the 0.3 row the
    // body still stands at 0 here, since no physics step has run to carry it along.
    EXPECT_NEAR(Body0(receiver)->GetLocalToWorld().position.x, c.shifted ? c.error : 0.0f, 1.0f / 2048.0f);
    EXPECT_NEAR(receiver->GetLocalToWorld().position.x, c.snapped ? c.error : 0.0f, 1.0f / 2048.0f);
    // Holds for each row, including 0.02, where neither the body nor the entity moves: the
    // received place is noted whatever correction is chosen.
    EXPECT_NEAR(receiver->GetCommonControllerState()->receivedPosition.x, c.error, 1.0f / 2048.0f);
}

INSTANTIATE_TEST_SUITE_P(Errors, gcRigidBodyNetTest,
                         ::testing::Values(NetCase{0.02f, false, 0.0f, false, false},
                                           NetCase{0.3f, true, 1.2f, false, false},
                                           NetCase{5.0f, false, 0.0f, true, false},
                                           NetCase{12.0f, false, 0.0f, true, true}));

TEST_F(gcRigidBodyControllerTest, ANotActivatedSenderSnapsTheEntity) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* receiver = Make(At(0, 0, 5));
    // The offset of (3, 4) is a distance of 5. With an activated sender the table's row for 5
    // leaves the entity where it is, so the snap seen below comes from the missing activation.
    gcEntity* sender = Make(At(3, 4, 5, 90.0f));
    Rigid(sender)->ActivatePhysicsController(false);
    ReadNet(receiver, NetBytes(sender));
    EXPECT_NEAR(receiver->GetLocalToWorld().position.y, 4.0f, 1.0f / 2048.0f);
    mVec3 hpr;
    receiver->GetLocalToWorld().basis.GetHPR(&hpr);
    // Angles travel with 2 fraction bits, a step of 0.25 degrees, hence the wider tolerance than
    // for the position.
    EXPECT_NEAR(hpr.x, 90.0f, 0.25f);
}

TEST_F(gcRigidBodyControllerTest, AStreamedShapeTheControllerLacksIsRefused) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* receiver = Make(At(0, 0, 5));
    // Shape 8 travels in 4 signed bits and comes back as -8.
    std::vector<uint8_t> bytes(64);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    out.SetFullPrecision(false);
    // The stream is put together by hand, in the order WriteMovement uses: activation, shape,
    // position, angles, then two flags. A real sender could not produce it, as its box has no
    // shape 8.
    out.Write(true);
    out.Write(8, 4, true);
    const float p[3] = {0.0f, 0.0f, 5.0f}, r[3] = {0.0f, 0.0f, 0.0f};
    out.Write(3, p, 14, 11, false);
    out.Write(3, r, 9, 2, false);
    out.Write(true);
    out.Write(false);
    bytes.resize(out.NumBytesWritten());
    ReadNet(receiver, bytes);
    // Refusing the shape must leave the old one in use, with its state still there, and not end up
    // with no shape at all.
    EXPECT_EQ(Sim(receiver)->GetCurrentShape(), 0);
    EXPECT_NE(Sim(receiver)->GetState(0), nullptr);
}

TEST_F(gcRigidBodyControllerTest, TheSavedGameFormRestoresPlaceAndBodies) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* sender = Make(At(1, 2, 3, 30.0f));
    gcEntity* receiver = Make(At(0, 0, 5));
    // The sender is woken so that the saved stream describes a moving body, and the receiver, left
    // asleep, has to wake up from the read.
    Sim(sender)->SetSleepState(false, true);
    Body0(sender)->SetLinearVelocity(mVec3(0.5f, -1.5f, 2.0f));
    std::vector<uint8_t> bytes(512);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // The saved-game form. The precision setting is left at its default here, unlike in NetBytes,
    // and the values come back unchanged, which is why the checks below compare exactly.
    Rigid(sender)->WriteMovement(out, true, false, false);
    cInStream in(bytes.data(), out.NumBytesWritten());
    Rigid(receiver)->ReadMovement(in, true, false, false);
    EXPECT_EQ(receiver->GetLocalToWorld().position, mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Body0(receiver)->GetLinearVelocity(), mVec3(0.5f, -1.5f, 2.0f));
    EXPECT_EQ(Body0(receiver)->GetLocalToWorld().position, Body0(sender)->GetLocalToWorld().position);
    EXPECT_FALSE(Sim(receiver)->IsSleeping());
}

// A saved game holds 63 body records (the count has 6 bits): a body past them keeps
// its own state, and what follows the records is read where it was written.
TEST_F(gcRigidBodyControllerTest, ASavedGameCarriesTheFirst63BodiesAndStaysInStep) {
    // Three more than the 63 that a 6-bit count can express, so bodies 63, 64 and 65 have no
    // record.
    constexpr int kBars = 66;
    const mVec3 half(0.5f, 0.1f, 0.1f);
    modeltest::Collider group = Box("chain", 0, half);
    group.typeId = coltest::kConstrainedId;
    std::vector<modeltest::Collider> colliders = {group};
    for (int i = 0; i < kBars; ++i) {
        // The bars are 0.2 high and 0.25 apart, which leaves a gap of 0.05 between neighbours.
        // Index 0 belongs to the group, so bar i is collider i + 1.
        colliders.push_back(Box("bar", i + 1, half, 1.0f, mVec3(0.0f, 0.0f, 0.25f * i)));
        // Goes through the vector because group was copied into it; adding members to the local
        // variable would have no effect. The element is looked up each time, as push_back may have
        // moved it.
        colliders.front().members.push_back(i + 1);
    }
    MakeMesh(colliders, {}, 1, kBars + 1);
    fixture::SimulatedConfigData config;
    config.name = "chain";
    fixture::SimulatedTemplateData tmpl;
    tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    tmpl.base.contactReportMask = 0x1;
    auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
    c->m_nFlags = gcRigidBodyControllerTemplate::kMoves;
    Entities(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)}), c, 0x7E78B);
    gcEntity* sender = Make(At(0, 0, 5));
    // The sender's chain reaches up to about 5 + 65 x 0.25 = 21.25, so a start at 40 keeps the two
    // chains apart.
    gcEntity* receiver = Make(At(0, 0, 40));
    ASSERT_EQ(Sim(sender)->GetNumSubObjects(), kBars);
    Sim(sender)->SetSleepState(false, true);
    // Each body gets a velocity of its own, starting at 1. A record applied to the wrong body
    // would show, and 0 remains free to mean that no record arrived.
    for (int i = 0; i < kBars; ++i)
        Sim(sender)->GetState(i)->body->SetLinearVelocity(mVec3(static_cast<float>(i + 1), 0.0f, 0.0f));

    std::vector<uint8_t> bytes(1 << 14);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    Rigid(sender)->WriteMovement(out, true, false, false);
    // A marker right behind the movement. If the reader took one record more or fewer than were
    // written, these 8 bits would be read from the wrong place.
    out.Write(0x5A, 8, false);
    ASSERT_FALSE(out.IsOverflow());
    cInStream in(bytes.data(), out.NumBytesWritten());
    Rigid(receiver)->ReadMovement(in, true, false, false);
    int marker = 0;
    in.Read(marker, 8, false);
    EXPECT_EQ(marker, 0x5A) << "63 records written, 63 read";
    for (int i = 0; i < kBars; ++i) {
        // Body 62 is the last with a record and gets 63; from body 63 on the receiver's own
        // velocity of 0 stays.
        const float expected = i < 63 ? static_cast<float>(i + 1) : 0.0f;
        EXPECT_EQ(Sim(receiver)->GetState(i)->body->GetLinearVelocity().x, expected) << "body " << i;
    }
}

TEST_F(gcRigidBodyControllerTest, ReplicationCarriesMasksThatDifferFromTheTemplate) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* a = Make(At(0, 0, 5));
    gcEntity* b = Make(At(4, 0, 5));
    Sim(a)->SetHitMask(0x7);
    Sim(a)->EnableGravity(false);
    // Gives the receiver a mask the sender does not have. The sender's ignore mask equals the
    // template's, so the read has to put this one back to 0 instead of leaving 0x8 in place.
    Sim(b)->SetIgnoreMask(0x8);
    std::vector<uint8_t> bytes(256);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    Rigid(a)->Replicate(&w);
    cInStream in(bytes.data(), out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    Rigid(b)->Replicate(&r);
    EXPECT_EQ(Sim(b)->GetHitMask(), 0x7u);
    EXPECT_EQ(Sim(b)->GetIgnoreMask(), 0u) << "equal to the template's: the template's value";
    EXPECT_EQ(Sim(b)->GetContactReportMask(), 0x1u);
    EXPECT_FALSE(Sim(b)->IsGravityEnabled());
}

TEST_F(gcRigidBodyControllerTest, CutAndFlippedStreamsNeverOverrun) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* sender = Make(At(1, 2, 3));
    gcEntity* receiver = Make(At(0, 0, 5));
    Sim(sender)->SetSleepState(false, true);
    // Runs both forms of the stream; the network flag is simply the opposite of the memory card
    // flag. The receiver is shared by all reads, so each one starts from whatever the previous one
    // left.
    for (const bool memoryCard : {false, true}) {
        std::vector<uint8_t> bytes(512);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        Rigid(sender)->WriteMovement(out, memoryCard, !memoryCard, false);
        const int size = out.NumBytesWritten();
        // Tries each length from nothing up to one byte short of the full stream.
        for (int cut = 0; cut < size; ++cut) {
            cInStream in(bytes.data(), cut);
            Rigid(receiver)->ReadMovement(in, memoryCard, !memoryCard, false);
        }
        // A step of 3 shares no factor with 8, so every bit position within a byte gets its turn
        // over three bytes: bits 0, 3, 6, then 1, 4, 7, then 2 and 5.
        for (int bit = 0; bit < size * 8; bit += 3) {
            // A fresh copy for each round, so that exactly one bit differs from the written
            // stream.
            std::vector<uint8_t> flipped(bytes.begin(), bytes.begin() + size);
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            cInStream in(flipped.data(), size);
            Rigid(receiver)->ReadMovement(in, memoryCard, !memoryCard, false);
        }
    }
    EXPECT_NE(Sim(receiver), nullptr);
}

// A saved movement whose frame, or whose body record's frame, has a basis that is no
// rotation (a flat or a skewed one) puts nothing of that frame into the physics.
TEST_F(gcRigidBodyControllerTest, ASavedFrameThatIsNoRotationIsRefused) {
    Build(gcRigidBodyControllerTemplate::kMoves);
    gcEntity* receiver = Make(At(0, 0, 5));
    mOCS good = At(1, 2, 3);
    mOCS flat = good, skewed = good;
    flat.basis.X = mVec3(0.0f, 0.0f, 0.0f);
    // X and Y now have a dot product of 1 and X a squared length of 2, where a rotation has 0 and
    // 1. The last two checks of the loop test for just these values.
    skewed.basis.X = mVec3(1.0f, 1.0f, 0.0f);
    struct Case {
        const char* what;
        const mOCS* entity;
        const mOCS* body;  // null: no body record
    } cases[] = {{"a flat entity frame", &flat, nullptr},
                 {"a skewed entity frame", &skewed, nullptr},
                 {"a skewed body frame", &good, &skewed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the receiver back to its starting place, so that a frame accepted in one case
        // cannot pass for the result of the next.
        receiver->SnapTo(At(0, 0, 5), true, false, false);
        std::vector<uint8_t> bytes(256);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        // Written by hand in the order of the saved-game form: entity frame, shape, number of body
        // records, two flags, then the records themselves.
        c.entity->Write(out, 0, 0, 0, 0, false);
        out.Write(0, 4, false);  // shape
        // The count has to match what follows: 0 when the case has no body record, otherwise the
        // single one written below.
        out.Write(static_cast<unsigned char>(c.body ? 1 : 0), 6, false);
        out.Write(false);  // joints locked
        out.Write(false);  // sleeping
        if (c.body) {
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            out.Write(true);
            c.body->Write(out, 0, 0, 0, 0, false);
            out.Write(3, zero, false);
            out.Write(3, zero, false);
            out.Write(true);
        }
        cInStream in(bytes.data(), out.NumBytesWritten());
        Rigid(receiver)->ReadMovement(in, true, false, false);
        // A bad entity frame leaves the receiver at (0, 0, 5). With a bad body frame the entity
        // frame is still good, so the entity goes to (1, 2, 3) and its body goes with it.
        const mVec3 expected = c.body ? good.position : mVec3(0.0f, 0.0f, 5.0f);
        EXPECT_EQ(receiver->GetLocalToWorld().position, expected);
        const mOCS& body = Body0(receiver)->GetLocalToWorld();
        EXPECT_NEAR(body.position.x, expected.x, 1e-4f);
        EXPECT_NEAR(body.position.z, expected.z, 1e-4f);
        // The skewed frame has the same position as the good one, so for the body record case it
        // is the basis that shows whether the frame was taken over.
        EXPECT_NEAR(body.basis.X.LengthSquared(), 1.0f, 1e-4f);
        EXPECT_NEAR(body.basis.X.Dot(body.basis.Y), 0.0f, 1e-4f);
    }
}

}  // namespace
