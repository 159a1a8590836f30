// Entity and player messages: their payloads decoded field by field by the raw-byte
// peer, and what machines do with them, a server and clients in one map (the
// machines share the entities; each keeps its own network statics).
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/cGroup.h"
#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "script/gcFunction.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/network/NetTestKit.h"
#include "tests/support/WirePeer.h"

class tNetMoveController : public gcEntityController {
    cDECLARE_TYPE(tNetMoveController)
    explicit tNetMoveController(cBase* owner) : gcEntityController(owner) {}
    void AssignCopy(const cBase*) override {}
};
class tNetMoveControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(tNetMoveControllerTemplate)
    explicit tNetMoveControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    const cType* GetInstanceType() const override { return tNetMoveController::Type(); }
};
cDEFINE_TYPE(tNetMoveController, gcEntityController, 0x7E930010u, "Test Net Move Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tNetMoveControllerTemplate, gcEntityControllerTemplate, 0x7E930011u, "Test Net Move Controller Template",
             nullptr, nullptr, 4, 0);

namespace entitymsg {

using fixture::WireReader;

std::vector<uint8_t> Payload(const nwMsg& msg) {
    unsigned char bytes[1024] = {};
    cOutStream out(bytes, sizeof bytes, false);
    nwConnection::BuildMessage(msg, out, nwSocketHandle(), nwAddress(), nwConnectionHandle());
    return std::vector<uint8_t>(bytes, bytes + out.NumBytesWritten());
}

// Fixed point of i+f bits, signed; with the small form a set flag and then a bit set
// for 0.0 (clear for 1.0).
float Fixed(WireReader& r, int i, int f, bool small) {
    if (small && r.Bits(1)) return r.Bits(1) ? 0.0f : 1.0f;
    const int bits = i + f;
    int32_t v = static_cast<int32_t>(r.Bits(bits));
    if (v & (1 << (bits - 1))) v -= 1 << bits;
    return static_cast<float>(v) / static_cast<float>(1 << f);
}

int32_t Signed(uint32_t v, int bits) {
    return (v & (1u << (bits - 1))) ? static_cast<int32_t>(v) - (1 << bits) : static_cast<int32_t>(v);
}

uint32_t KeyOf(const gcEntity* e) { return cObjectKey(e).GetValue(); }
cHandleT<gcEntity> H(const gcEntity* e) { return cHandleT<gcEntity>(e); }

mOCS At(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3{x, y, z};
    return f;
}

class gcEntityMessagesTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        gcRegisterGameMessages();
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
        // A loaded map in its frame loop.
        map->SetFlags(cObject::kLoaded);
        map->SetFlag(gcMap::kFlagRunning, true);
        ASSERT_TRUE(gcMap::IsMapLoaded(false));
        messages = Enum(2, 93);
    }
    void TearDown() override {
        entityworld::tProbe::s_onRun = nullptr;
        for (fixture::NetMachine* m : all)
            m->Run([] {
                gcNetGame::s_nFlags = 0;
                gcNetGame::s_nClientId = 0;
            });
        gcEntity::DestroyAllDynamic();
        gcEntity::RemoveAllInactive();
        gcEntity::FreeAllDestroyed();
        EntityWorldTest::TearDown();
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }
    // A server (client id 0) and the clients of `all` (1, 2, ...), every connection in
    // the map visit.
    void Mesh() {
        ASSERT_TRUE(server.Host(static_cast<int>(all.size()) + 1));
        const std::vector<fixture::NetMachine*> clients(all.begin() + 1, all.end());
        ASSERT_TRUE(nettest::JoinAll(server, clients, all));
        int id = 1;
        for (fixture::NetMachine* m : clients) {
            m->Run([&] {
                gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
                gcNetGame::s_nClientId = id++;
                gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0);
            });
        }
        server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
        for (fixture::NetMachine* m : all)
            m->Run([] {
                nwSocket* s = nwNetworkManager::GetGameSocket();
                for (int i = 0; i < nwSocket::kMaxConnections; ++i)
                    if (nwConnection* c = s->GetConnectionAt(i)) c->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            });
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    }
    void SendFrom(fixture::NetMachine& from, int slot, const nwMsg& msg) {
        from.Run([&] { ASSERT_TRUE(from.At(slot)->Send(nwConnection::kReliable, msg, 0, nullptr)); });
        Settle();
    }
    // Records which machine ran each probe.
    void WatchMachines() {
        where.clear();
        entityworld::tProbe::s_onRun = [this](int) { where.push_back(fixture::NetMachine::s_pCurrent); };
    }
    gcEntity* MakeOwned(int networkMode, int owner, const mVec3& at = {0, 0, 0}) {
        t->m_nNetworkMode = networkMode;
        gcEntity* e = Make(at);
        e->SetNetClientId(owner, nwConnectionHandle());
        return e;
    }

    fixture::NetMachine server{7931}, one{7932}, two{7933};
    std::vector<fixture::NetMachine*> all{&server, &one, &two};
    std::vector<fixture::NetMachine*> where;
    cEnumeration* messages = nullptr;
};

constexpr int kReplicated = 0, kSimulated = 1;

// --- Registry and wire forms -----------------------------------------------------------------

TEST(gcEntityMessagesWire, RegistryHoldsEveryEntityAndPlayerMessageFlaggingTheReplicationStateKinds) {
    gcRegisterGameMessages();
    // Flag 1 marks the four kinds that carry replication state: both acknowledgements,
    // the entity state update and the destroy.
    const struct {
        unsigned int id;
        const char* name;
        int flag;
    } table[] = {{6, "gcMsgEntitySpawn", 0},          {7, "gcMsgAckEntityState", 1},    {8, "gcMsgAckPlayerState", 1},
                 {9, "gcMsgUpdatePlayerState", 0},    {17, "gcMsgUpdateEntityState", 1}, {22, "gcMsgEntityDestroy", 1},
                 {24, "gcMsgEntitySendMessage", 0},   {25, "gcMsgEntityMoveTo", 0},      {26, "gcMsgAttachEntity", 0},
                 {46, "gcMsgInitialEntityReplicationComplete", 0}};
    for (const auto& row : table) {
        const nwMsgType* type = nwMsgType::Find(row.id);
        ASSERT_NE(type, nullptr) << row.id;
        EXPECT_STREQ(type->GetName(), row.name);
        EXPECT_EQ(type->GetFlag(), row.flag) << row.name;
    }
    EXPECT_EQ(gcMsgAttachEntity().GetTypeId(), 26) << "not its base's id";
}

TEST_F(gcEntityMessagesTest, MoveToPayloadsDecodeFieldByField) {
    gcEntity* e = Make();
    gcEntity* target = Make();

    // Kind 0: a heading of 45.1 degrees travels as 180 quarter degrees; a position of
    // 0.0 still takes its full 25 bits.
    gcMsgEntityMoveTo snap;
    snap.m_entity = cHandleT<gcEntity>(e);
    snap.m_transform = At(0.0f, 1.5f, -2.0f);
    snap.m_transform.basis.SetHPR(mVec3(45.1f, 0.0f, 0.0f));
    snap.m_bSnap = true;
    std::vector<uint8_t> bytes = Payload(snap);
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), KeyOf(e));
        EXPECT_EQ(r.Bits(2), 0u);
        EXPECT_EQ(r.Bits(25), 0u) << "x = 0.0 in full";
        EXPECT_EQ(r.Bits(25), 3072u) << "1.5 x 2048";
        EXPECT_EQ(Signed(r.Bits(25), 25), -4096);
        EXPECT_EQ(Fixed(r, 9, 2, true), 45.0f);
        EXPECT_NEAR(Fixed(r, 9, 2, true), 0.0f, 0.0f);
        EXPECT_NEAR(Fixed(r, 9, 2, true), 0.0f, 0.0f);
        EXPECT_EQ(r.Bits(1), 1u) << "snap flag";
        EXPECT_FALSE(r.past);
        EXPECT_EQ((r.Position() + 7) / 8, bytes.size());
    }

    // Kind 2: rates 2.5 (12+10), 0.75 (4+8) and 1.0 (its small form); flags in the
    // order first, third, second.
    gcMsgEntityMoveTo smooth;
    smooth.m_nKind = gcMsgEntityMoveTo::kSmoothLerp;
    smooth.m_entity = cHandleT<gcEntity>(e);
    smooth.m_target = cHandleT<gcEntity>(target);
    smooth.m_nNode = 3;
    smooth.m_fRates[0] = 2.5f;
    smooth.m_fRates[1] = 0.75f;
    smooth.m_fRates[2] = 1.0f;
    smooth.m_bLerpFlags[0] = false;
    smooth.m_bLerpFlags[1] = true;
    smooth.m_bLerpFlags[2] = false;
    bytes = Payload(smooth);
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), KeyOf(e));
        EXPECT_EQ(r.Bits(2), 2u);
        EXPECT_EQ(r.Small(32), KeyOf(target));
        EXPECT_EQ(Signed(r.Small(10), 10), 3);
        EXPECT_EQ(r.Bits(1), 0u);
        EXPECT_EQ(r.Bits(22), 2560u);
        EXPECT_EQ(r.Bits(1), 0u);
        EXPECT_EQ(r.Bits(12), 192u);
        EXPECT_EQ(r.Bits(2), 1u) << "1.0: flag set, 0.0 bit clear";
        EXPECT_EQ(r.Bits(1), 0u) << "first";
        EXPECT_EQ(r.Bits(1), 0u) << "third";
        EXPECT_EQ(r.Bits(1), 1u) << "second";
        EXPECT_FALSE(r.past);
    }

    // Kind 1: node -1 and the time in ticks.
    gcMsgEntityMoveTo lerp;
    lerp.m_nKind = gcMsgEntityMoveTo::kLerp;
    lerp.m_entity = cHandleT<gcEntity>(e);
    lerp.m_target = cHandleT<gcEntity>(target);
    lerp.m_time = 30;
    lerp.m_bLerpFlags[0] = true;
    bytes = Payload(lerp);
    {
        WireReader r(bytes);
        r.Small(32);
        EXPECT_EQ(r.Bits(2), 1u);
        r.Small(32);
        EXPECT_EQ(Signed(r.Small(10), 10), -1);
        EXPECT_EQ(r.Small(32), 30u);
        EXPECT_EQ(r.Bits(3), 1u) << "first only";
        EXPECT_FALSE(r.past);
    }
}

TEST_F(gcEntityMessagesTest, AttachCarriesItsOffsetAsBigEndianRowsUnlessIdentity) {
    gcEntity* child = Make();
    gcEntity* parent = Make();
    std::vector<uint8_t> bytes = Payload(gcMsgAttachEntity(H(parent), H(child), -1, true, mOCS::Identity(), true));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), KeyOf(child));
        EXPECT_EQ(r.Small(32), KeyOf(parent));
        EXPECT_EQ(Signed(r.Small(9), 9), -1);
        EXPECT_EQ(r.Bits(1), 1u) << "keep";
        EXPECT_EQ(r.Bits(1), 1u) << "identity";
        EXPECT_EQ((r.Position() + 7) / 8, bytes.size()) << "no transform bytes";
    }

    mOCS offset = At(1.0f, 2.0f, 3.0f);
    offset.basis.X = mVec3(0.0f, 1.0f, 0.0f);
    offset.basis.Y = mVec3(-1.0f, 0.0f, 0.0f);
    bytes = Payload(gcMsgAttachEntity(H(parent), H(child), 5, false, offset, false));
    WireReader r(bytes);
    r.Small(32);
    r.Small(32);
    EXPECT_EQ(Signed(r.Small(9), 9), 5);
    EXPECT_EQ(r.Bits(2), 0u);
    r.Align();
    const size_t at = r.Position() / 8;
    const std::vector<uint8_t> rows = {
        0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // X
        0xBF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Y
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Z
        0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // position
    };
    ASSERT_EQ(bytes.size(), at + 64);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.end()), rows);
}

TEST_F(gcEntityMessagesTest, HeadersOfTheStateMessagesDecodeFieldByField) {
    gcEntity* e = MakeOwned(kSimulated, 0);
    // Spawn: template, then key.
    std::vector<uint8_t> bytes = Payload(gcMsgEntitySpawn(cHandleT<gcEntity>(e)));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), cObjectKey(t).GetValue());
        EXPECT_EQ(r.Small(32), KeyOf(e));
        EXPECT_FALSE(r.past);
    }
    bytes = Payload(gcMsgEntityDestroy(0x12345));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), 0x12345u);
        EXPECT_EQ(bytes.size(), 5u);
    }
    // Update: initial, key, dynamic (not: placed in data, no template follows).
    bytes = Payload(gcMsgUpdateEntityState(cHandleT<gcEntity>(e), true));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Bits(1), 1u);
        EXPECT_EQ(r.Small(32), KeyOf(e));
        EXPECT_EQ(r.Bits(1), 0u);
        EXPECT_GT(bytes.size(), 5u) << "the state follows";
    }
    // Player update: initial, the index in 4 bits with the small form.
    bytes = Payload(gcMsgUpdatePlayerState(5, true));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Bits(1), 1u);
        EXPECT_EQ(r.Small(4), 5u);
    }
    // Acknowledgement: key, mode bit, dynamic.
    bytes = Payload(gcMsgAckEntityState(cHandleT<gcEntity>(e)));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), KeyOf(e));
        r.Bits(1);
        EXPECT_EQ(r.Bits(1), 0u);
    }
    // Script message: entity, enumeration key, then the entry's sub-handle.
    const gcMessageRef m = Entry(messages, 1);
    bytes = Payload(gcMsgEntitySendMessage(cHandleT<gcEntity>(e), m, gcEventStackData(), gcEventParams()));
    {
        WireReader r(bytes);
        EXPECT_EQ(r.Small(32), KeyOf(e));
        EXPECT_EQ(r.Small(32), cObjectKey(messages).GetValue());
    }
    EXPECT_TRUE(Payload(gcMsgInitialEntityReplicationComplete()).empty());
}

// --- Posted messages between machines ---------------------------------------------------------

TEST_F(gcEntityMessagesTest, APostedMessageReachesTheMachinesTheEntityDecides) {
    Mesh();
    WatchMachines();
    gcEntity* mine = MakeOwned(kReplicated, 1);
    gcEntity* rep = MakeOwned(kReplicated, 2);
    gcEntity* sim = MakeOwned(kSimulated, 1);
    gcEntity* local = MakeOwned(4, 1);
    gcEntity* other = Make();
    for (gcEntity* e : {mine, rep, sim, local}) Handle(e, Entry(messages, 0), 7);
    const gcEventStackData stack(2.5f, -1.0f, 0.0f, 0.0f);

    // The server posts to client 1's replicated entity: only client 1 runs it, once,
    // when the message arrives.
    server.Run([&] { mine->Post(Entry(messages, 0), gcEventParams(nullptr, other, nullptr), stack, true, false); });
    Settle();
    ASSERT_EQ(where, std::vector<fixture::NetMachine*>{&one});
    const entityworld::tRun& run = entityworld::Runs().back();
    EXPECT_EQ(run.p1, mine);
    EXPECT_EQ(run.p2, other);
    EXPECT_EQ(run.params[0], 2.5f);
    EXPECT_EQ(run.params[1], -1.0f);
    server.Run([&] { NextFrame(); });
    EXPECT_EQ(where.size(), 1u) << "not controlled on the server: nothing queued there";

    // A replicated entity's copy goes to its owner alone.
    where.clear();
    server.Run([&] { rep->Post(Entry(messages, 0), gcEventParams(), stack, true, true); });
    Settle();
    EXPECT_EQ(where, std::vector<fixture::NetMachine*>{&two});

    // The owner posting for the owner only sends nothing; it runs at its next frame.
    where.clear();
    const int queued = one.At(0)->GetMessagesQueued();
    one.Run([&] { mine->Post(Entry(messages, 0), gcEventParams(), stack, true, true); });
    Settle();
    EXPECT_TRUE(where.empty());
    EXPECT_EQ(one.At(0)->GetMessagesQueued(), queued);
    one.Run([&] { NextFrame(); });
    EXPECT_EQ(where, std::vector<fixture::NetMachine*>{&one});

    // Not for the network, and an entity without network flags: nobody else hears.
    where.clear();
    server.Run([&] {
        mine->Post(Entry(messages, 0), gcEventParams(), stack, false, false);
        local->Post(Entry(messages, 0), gcEventParams(), stack, true, false);
    });
    Settle();
    EXPECT_TRUE(where.empty());
    server.Run([&] { NextFrame(); });
    EXPECT_EQ(where, std::vector<fixture::NetMachine*>{&server}) << "only the local entity's";

    // A simulated entity runs everywhere: both clients when the message arrives, the
    // server at its next frame.
    where.clear();
    server.Run([&] { sim->Post(Entry(messages, 0), gcEventParams(), stack, true, false); });
    Settle();
    EXPECT_EQ(std::count(where.begin(), where.end(), &one), 1);
    EXPECT_EQ(std::count(where.begin(), where.end(), &two), 1);
    EXPECT_EQ(where.size(), 2u);
    server.Run([&] { NextFrame(); });
    EXPECT_EQ(where.size(), 3u);
    EXPECT_EQ(where.back(), &server);
}

// --- Ownership hand-over on attachment -------------------------------------------------------

TEST_F(gcEntityMessagesTest, AttachingToAnotherMachinesParentHandsTheEntityOver) {
    Mesh();
    gcEntity* parent = MakeOwned(kReplicated, 1);
    gcEntity* child = MakeOwned(kReplicated, 0, {4, 0, 0});
    const int toOne = server.At(1)->GetMessagesQueued(), toTwo = server.At(2)->GetMessagesQueued();

    bool attached = false;
    server.Run([&] { attached = child->AttachToParent(parent, -1, At(1, 2, 3), true); });
    EXPECT_TRUE(attached);
    EXPECT_EQ(child->GetNetClientId(), 1) << "the parent's owner";
    EXPECT_EQ(child->GetAttachParent(), parent) << "in the parent's ring";
    EXPECT_EQ(child->GetModel().GetParent(), nullptr) << "the new owner attaches the model";
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(server.At(1)->GetMessagesQueued() - toOne, 2) << "its state, then the attach message";
    EXPECT_EQ(server.At(2)->GetMessagesQueued(), toTwo);
    Settle();

    // A machine that does not own the entity gives nothing away.
    gcEntity* theirs = MakeOwned(kReplicated, 0, {8, 0, 0});
    const int queued = one.At(0)->GetMessagesQueued();
    two.Run([&] { attached = theirs->AttachToParent(parent, -1, At(1, 2, 3), true); });
    EXPECT_FALSE(attached);
    EXPECT_EQ(theirs->GetAttachParent(), nullptr);
    EXPECT_EQ(theirs->GetNetClientId(), 0);
    EXPECT_EQ(one.At(0)->GetMessagesQueued(), queued);
}

TEST_F(gcEntityMessagesTest, WithoutAGameSocketAnAttachmentStaysLocal) {
    gcEntity* parent = MakeOwned(kReplicated, 1);
    gcEntity* child = MakeOwned(kReplicated, 0);
    ASSERT_TRUE(child->AttachToParent(parent, -1, At(1, 2, 3), false));
    EXPECT_EQ(child->GetNetClientId(), 0);
    EXPECT_EQ(child->GetModel().GetParent(), &parent->GetModel());
}

TEST_F(gcEntityMessagesTest, AnAttachMessageAttachesTheChildWithItsOffset) {
    Mesh();
    gcEntity* parent = Make({10, 0, 0});
    gcEntity* child = Make();
    mOCS offset = At(1.0f, 2.0f, 3.0f);
    offset.basis.SetHPR(mVec3(90.0f, 0.0f, 0.0f));
    SendFrom(server, 1, gcMsgAttachEntity(H(parent), H(child), -1, true, offset, false));
    ASSERT_EQ(child->GetAttachParent(), parent);
    EXPECT_EQ(child->GetModel().GetParent(), &parent->GetModel());
    EXPECT_TRUE(child->GetModel().GetLocalToParent() == offset) << "the floats travel whole";
    EXPECT_TRUE(child->WantsActivation()) << "the keep flag activates";

    // The identity flag: the offset is the identity whatever the record held.
    gcEntity* second = Make();
    SendFrom(server, 1, gcMsgAttachEntity(H(parent), H(second), -1, false, offset, true));
    ASSERT_EQ(second->GetAttachParent(), parent);
    EXPECT_TRUE(second->GetModel().GetLocalToParent() == mOCS::Identity());

    // An offset that is not finite attaches nothing.
    gcEntity* third = Make();
    mOCS bad = offset;
    bad.position.x = std::numeric_limits<float>::infinity();
    SendFrom(server, 1, gcMsgAttachEntity(H(parent), H(third), -1, false, bad, false));
    EXPECT_EQ(third->GetAttachParent(), nullptr);
}

// --- State updates and acknowledgements ------------------------------------------------------

TEST_F(gcEntityMessagesTest, AnEntityWithoutAnOwnerQueuesNoUpdate) {
    Mesh();
    gcEntity* e = MakeOwned(kSimulated, -1);
    const int queued = server.At(1)->GetMessagesQueued();
    server.Run([&] {
        EXPECT_TRUE(server.At(1)->Send(nwConnection::kReliable, gcMsgUpdateEntityState(cHandleT<gcEntity>(e), true), 0,
                                       nullptr));
    });
    EXPECT_EQ(server.At(1)->GetMessagesQueued(), queued);
}

TEST_F(gcEntityMessagesTest, AnUpdateIsReadUnlessThisMachineOwnsTheEntity) {
    Mesh();
    // The payload is made at the send; the entity moves on before it arrives. A
    // reader that takes the update puts it back.
    const struct {
        const char* what;
        int mode;
        int owner;
        bool taken;
    } cases[] = {
        {"replicated, the server's", kReplicated, 0, true},
        {"replicated, the reader's own", kReplicated, 1, false},
        {"simulated, the server's", kSimulated, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gcEntity* e = MakeOwned(c.mode, c.owner, {1.0f, 2.0f, 3.0f});
        server.Run([&] { server.At(1)->Send(nwConnection::kReliable, gcMsgUpdateEntityState(H(e), true), 0, nullptr); });
        e->SetLocalToWorld(At(-5.0f, 0.0f, 0.0f));
        Settle();
        EXPECT_EQ(e->GetLocalToWorld().position.x, c.taken ? 1.0f : -5.0f);
    }
}

TEST_F(gcEntityMessagesTest, AnInitialUpdateTellsAnUpdatedSimulatedEntityOnce) {
    Mesh();
    // Client 1's own entities, whose handlers run there.
    gcEntity* fresh = MakeOwned(kSimulated, 1);
    gcEntity* updated = MakeOwned(kSimulated, 1);
    for (gcEntity* e : {fresh, updated}) Handle(e, System(56), 56);
    updated->Activate(true, false);
    gcEntity::UpdateAll(20);
    entityworld::Runs().clear();
    for (gcEntity* e : {fresh, updated})
        server.Run([&] { server.At(1)->Send(nwConnection::kReliable, gcMsgUpdateEntityState(H(e), true), 0, nullptr); });
    Settle();
    ASSERT_EQ(entityworld::Tags(), std::vector<int>{56});
    EXPECT_EQ(entityworld::Runs()[0].p1, updated);
    // Not initial: nothing.
    updated->SetLocalToWorld(At(3, 0, 0));
    SendFrom(server, 1, gcMsgUpdateEntityState(H(updated), false));
    EXPECT_EQ(entityworld::Tags().size(), 1u);
}

TEST_F(gcEntityMessagesTest, AnAcknowledgementForAnUnknownEntityIsAnsweredWithAReliableDestroy) {
    Mesh();
    // A key nobody holds: the answer goes back on the reliable method, needing bit 0.
    const std::vector<uint8_t> ack = fixture::WireBits().Small(0x4D2, 32).Bits(0, 1).Bits(0, 1).Bits(0, 1).bytes;
    const int queued = one.At(0)->GetMessagesQueued();
    one.Run([&] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        const std::vector<uint8_t> body = fixture::WireMessage(gcMsgAckEntityState::kTypeId, ack);
        nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(), nwAddress(),
                                       s->GetConnection(0), true);
        EXPECT_EQ(one.At(0)->GetMessagesQueued(), queued + 1);
        EXPECT_EQ(one.At(0)->GetOutBufferFill(), 0);
        one.At(0)->Flush(nwConnection::kReliable);
        EXPECT_GT(one.At(0)->GetOutBufferFill(), 0) << "kept for resending: reliable";

        // Out of the map visit (bit 0 clear) the answer is not queued.
        one.At(0)->SetSendMaskOnOff(0, nwConnection::kSendMaskReady);
        nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(), nwAddress(),
                                       s->GetConnection(0), true);
        EXPECT_EQ(one.At(0)->GetMessagesQueued(), queued + 1);
    });
}

TEST_F(gcEntityMessagesTest, ADestroyMessageDestroysOnceAndLeavesADestroyedEntityAlone) {
    Mesh();
    // Client 1's own, so that its handlers run there.
    gcEntity* e = MakeOwned(kReplicated, 1);
    Handle(e, System(7), 7);
    SendFrom(server, 1, gcMsgEntityDestroy(KeyOf(e)));
    EXPECT_TRUE(e->IsMarkedForDestroy());
    ASSERT_EQ(entityworld::Tags(), std::vector<int>{7});
    SendFrom(server, 1, gcMsgEntityDestroy(KeyOf(e)));
    EXPECT_EQ(entityworld::Tags(), std::vector<int>{7}) << "already being destroyed";
}

TEST_F(gcEntityMessagesTest, RemovingADestroyedEntityTellsEveryPeerInTheMapVisit) {
    Mesh();
    gcEntity* e = MakeOwned(kReplicated, 0);
    e->Activate(true, false);
    server.At(2)->SetSendMaskOnOff(0, nwConnection::kSendMaskReady);
    const int toOne = server.At(1)->GetMessagesQueued(), toTwo = server.At(2)->GetMessagesQueued();
    server.Run([&] {
        e->Destroy(0, false);
        gcEntity::RemoveAllInactive();
    });
    EXPECT_EQ(server.At(1)->GetMessagesQueued() - toOne, 1);
    EXPECT_EQ(server.At(2)->GetMessagesQueued(), toTwo) << "out of the map visit";
}

// --- Moves -----------------------------------------------------------------------------------

class gcEntityMoveMessageTest : public gcEntityMessagesTest {
protected:
    void SetUp() override {
        gcEntityMessagesTest::SetUp();
        controllers = Enum(1, 94);
        auto* c = static_cast<tNetMoveControllerTemplate*>(tNetMoveControllerTemplate::New(&pool, t));
        c->m_name = Entry(controllers, 0);
        t->m_controllerTemplates.Add(c);
    }
    cEnumeration* controllers = nullptr;
};

// A client's box stands in a trigger the server judged it into; the client goes and the
// server takes the box back, snapped to the place it last heard of: no trigger it stands
// in runs again.
TEST_F(gcEntityMoveMessageTest, ABoxTakenBackFromAGoneClientEntersNoTriggerAgain) {
    Mesh();
    std::vector<int> entered;
    entityworld::tProbe::s_onRun = [&](int tag) {
        if (tag == 11) entered.push_back(tag);  // "OnEnter"
    };
    Trigger({0, 10, 0}, 3.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* box = MakeOwned(kReplicated, 1, {0, 5, 0});
    ASSERT_NE(box->GetCommonControllerState(), nullptr);
    box->Activate(true, false);
    // The client's move north into the trigger, as the server applies it.
    box->SetLocalToWorld(At(0, 10, 0));
    box->GetCommonControllerState()->receivedPosition = mVec3{0, 10, 0};
    server.Run([&] { box->QueryTriggers(mVec3{0, 5, 0}, mVec3{0, 10, 0}, 0, nullptr); });
    ASSERT_EQ(entered.size(), 1u) << "the server judged the walk in";
    server.Run([&] { gcNetGame::OnConnectionError(server.At(1)->GetHandle(), nwConnection::kErrorClosed); });
    EXPECT_EQ(box->GetNetClientId(), 0) << "the server's now";
    EXPECT_EQ(entered.size(), 1u) << "taken back, not walked in again";
    entityworld::tProbe::s_onRun = nullptr;
}

// The server snaps a client's box to where its replication says it went: a snap into a
// trigger enters it once, corrections while the box stands in it are moves inside it
// (no leaving and entering again), and a snap out leaves it.
TEST_F(gcEntityMessagesTest, TheServersSnapsOfAClientsBoxEnterATriggerOnce) {
    Mesh();
    std::vector<int> ran;
    entityworld::tProbe::s_onRun = [&](int tag) { ran.push_back(tag); };
    Trigger({0, 10, 0}, 3.0f, gcTrigger::kFilterEntity, 10);  // 10 "OnExit", 11 "OnEnter", 12 "OnInside"
    gcEntity* box = MakeOwned(kReplicated, 1, {0, 0, 0});
    box->Activate(true, false);
    ran.clear();
    for (float y : {10.0f, 10.5f, 9.5f, 10.0f, 20.0f})
        server.Run([&] { box->SnapTo(At(0, y, 0), false, true, false); });
    EXPECT_EQ(ran, (std::vector<int>{11, 12, 12, 12, 10})) << "entered, inside three times, left";
    entityworld::tProbe::s_onRun = nullptr;
}

TEST_F(gcEntityMoveMessageTest, EveryKindOfMoveIsApplied) {
    Mesh();
    gcEntity* e = Make();
    gcEntity* target = Make({5, 0, 0});
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    ASSERT_NE(s, nullptr);

    gcMsgEntityMoveTo snap;
    snap.m_entity = cHandleT<gcEntity>(e);
    snap.m_transform = At(2.0f, 0.0f, 0.0f);
    snap.m_transform.basis.SetHPR(mVec3(45.1f, 0.0f, 0.0f));
    SendFrom(server, 1, snap);
    EXPECT_EQ(e->GetLocalToWorld().position.x, 2.0f);
    mVec3 hpr;
    e->GetLocalToWorld().basis.GetHPR(&hpr);
    EXPECT_NEAR(hpr.x, 45.0f, 1e-3f) << "quarter degrees";

    gcMsgEntityMoveTo smooth;
    smooth.m_nKind = gcMsgEntityMoveTo::kSmoothLerp;
    smooth.m_entity = cHandleT<gcEntity>(e);
    smooth.m_target = cHandleT<gcEntity>(target);
    smooth.m_nNode = -1;
    smooth.m_fRates[0] = 2.5f;
    smooth.m_fRates[1] = 0.75f;
    smooth.m_fRates[2] = 1.0f;
    smooth.m_bLerpFlags[0] = true;
    SendFrom(server, 1, smooth);
    using CS = gcEntityControllerCommonState;
    EXPECT_TRUE(s->stateFlags & CS::kSmoothLerp) << "kind 2 arrives as 2";
    EXPECT_TRUE(s->stateFlags & CS::kLerpPositionOnly) << "the first flag";
    EXPECT_EQ(s->lerpTarget.Get(), target);
    EXPECT_EQ(s->smoothLerpLimits[0], 2.5f);
    EXPECT_EQ(s->smoothLerpLimits[1], 0.75f);
    EXPECT_EQ(s->smoothLerpLimits[2], 1.0f);

    gcMsgEntityMoveTo lerp;
    lerp.m_nKind = gcMsgEntityMoveTo::kLerp;
    lerp.m_entity = cHandleT<gcEntity>(e);
    lerp.m_target = cHandleT<gcEntity>(target);
    lerp.m_time = 45;
    SendFrom(server, 1, lerp);
    EXPECT_FALSE(s->stateFlags & CS::kSmoothLerp);
    EXPECT_TRUE(s->stateFlags & CS::kLerpToEntity);
    EXPECT_EQ(static_cast<int>(s->lerpTimeLeft), 45);

    // Another machine's replicated entity does not move here.
    gcEntity* theirs = MakeOwned(kReplicated, 2, {7, 0, 0});
    snap.m_entity = cHandleT<gcEntity>(theirs);
    SendFrom(server, 1, snap);
    EXPECT_EQ(theirs->GetLocalToWorld().position.x, 7.0f);
}

// --- Initial replication and damaged payloads --------------------------------------------------

TEST_F(gcEntityMessagesTest, InitialReplicationCompleteFiresTheGameEvent) {
    Mesh();
    Probe(game->GetEvent(gcGame::kOnInitialNetUpdateComplete), 46);
    SendFrom(server, 1, gcMsgInitialEntityReplicationComplete());
    EXPECT_EQ(entityworld::Tags(), std::vector<int>{46});
}

TEST_F(gcEntityMessagesTest, TruncatedAndFlippedPayloadsOfEveryEntityMessageAreReadSafely) {
    Mesh();
    gcEntity* a = MakeOwned(kSimulated, 0);
    gcEntity* b = MakeOwned(kReplicated, 0, {3, 0, 0});
    Handle(a, Entry(messages, 0), 1);
    gcMsgEntityMoveTo snap;
    snap.m_entity = cHandleT<gcEntity>(a);
    gcMsgEntityMoveTo smooth = snap;
    smooth.m_nKind = gcMsgEntityMoveTo::kSmoothLerp;
    smooth.m_target = cHandleT<gcEntity>(b);
    mOCS offset = At(1, 2, 3);
    const gcEventStackData stack(1.0f, 2.0f, 3.0f, 4.0f);
    const struct {
        unsigned int id;
        std::vector<uint8_t> bytes;
    } payloads[] = {
        {6, Payload(gcMsgEntitySpawn(cHandleT<gcEntity>(a)))},
        {7, Payload(gcMsgAckEntityState(cHandleT<gcEntity>(b)))},
        {8, Payload(gcMsgAckPlayerState(1))},
        {9, Payload(gcMsgUpdatePlayerState(1, true))},
        {17, Payload(gcMsgUpdateEntityState(cHandleT<gcEntity>(a), true))},
        {22, Payload(gcMsgEntityDestroy(0x12345))},
        {24, Payload(gcMsgEntitySendMessage(cHandleT<gcEntity>(a), Entry(messages, 0), stack,
                                            gcEventParams(a, b, &offset)))},
        {25, Payload(snap)},
        {25, Payload(smooth)},
        {26, Payload(gcMsgAttachEntity(H(a), H(b), 2, true, offset, false))},
    };
    one.Run([&] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        const nwConnectionHandle from = s->GetConnection(0);
        for (const auto& p : payloads) {
            const std::vector<uint8_t>& full = p.bytes;
            for (size_t cut = 0; cut <= full.size(); ++cut) {
                const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
                for (int lie : {-1, static_cast<int>(full.size())}) {
                    const std::vector<uint8_t> body = fixture::WireMessage(p.id, part, lie);
                    nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(),
                                                   nwAddress(), from, true);
                }
            }
            for (size_t bit = 0; bit < full.size() * 8; ++bit) {
                std::vector<uint8_t> flipped = full;
                flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
                const std::vector<uint8_t> body = fixture::WireMessage(p.id, flipped);
                nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(),
                                               nwAddress(), from, true);
            }
        }
    });
    // Whatever the damaged messages did, the entities are whole enough to go.
    for (gcEntity* e : {a, b}) EXPECT_TRUE(std::isfinite(e->GetLocalToWorld().position.x));
}

// --- Game state and connections --------------------------------------------------------------

TEST_F(gcEntityMessagesTest, TheGameStateTravelsAndAnUnchangedOneQueuesNothing) {
    Mesh();
    cGroup* vars = game->FindGroup(gcExternalVariable::Type());
    ASSERT_NE(vars, nullptr);
    auto* v = static_cast<gcExternalVariable*>(
        vars->CreateObject(gcExternalVariable::Type(), cGUID(0x93, 1), cMemPool::GetPoolFromPtr(game), false, false));
    ASSERT_NE(v, nullptr);
    v->m_bSentToPeers = true;
    v->m_fValue = 3.0f;
    auto send = [&](bool initial) {
        const int before = server.At(1)->GetMessagesQueued();
        server.Run([&] {
            EXPECT_TRUE(server.At(1)->Send(nwConnection::kReliable, gcMsgUpdateGameState(initial), 0, nullptr));
        });
        return server.At(1)->GetMessagesQueued() - before;
    };
    EXPECT_EQ(send(true), 1);
    v->m_fValue = 0.0f;  // the payload holds 3.0 already
    Settle();
    EXPECT_EQ(v->m_fValue, 3.0f) << "read on the client";

    EXPECT_EQ(send(false), 0) << "the client holds this state";
    v->m_fValue = 5.0f;
    gcReplicationGroup::s_nUpdateCount = static_cast<uint16_t>(gcReplicationGroup::s_nUpdateCount + 31);
    EXPECT_EQ(send(false), 1) << "changed, and past the group's interval";
}

// A bell: a trigger whose "OnEnter" adds one to a count sent to the peers, each machine
// holding its own value of the count. Client one's box walks through it, client two's,
// then the server's, each walk judged on every machine in turn: the event (all it
// does, the count and any other script) runs once for the game, on the server, and
// each ring counts once on every machine.
TEST_F(gcEntityMessagesTest, ABellRungByAnyMachinesBoxRunsOnceOnTheServerAndCountsEverywhere) {
    Mesh();
    cGroup* vars = game->FindGroup(gcExternalVariable::Type());
    ASSERT_NE(vars, nullptr);
    auto* bells = static_cast<gcExternalVariable*>(
        vars->CreateObject(gcExternalVariable::Type(), cGUID(0x93, 2), cMemPool::GetPoolFromPtr(game), false, false));
    ASSERT_NE(bells, nullptr);
    bells->m_bSentToPeers = true;
    bells->m_fValue = 0.0f;
    float counts[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        float* mine = &counts[i];
        all[i]->onSwitch = [bells, mine](bool) { std::swap(bells->m_fValue, *mine); };
    }
    auto countsOn = [&] {
        std::vector<float> out;
        for (fixture::NetMachine* m : all) out.push_back(m->Run([&] { return bells->m_fValue; }));
        return out;
    };

    gcValExternalVariable ring(nullptr);
    ring.m_variable = cHandleT<gcExternalVariable>(bells);
    std::vector<fixture::NetMachine*> rang;
    entityworld::tProbe::s_onRun = [&](int tag) {
        if (tag != 11) return;  // "OnEnter"
        rang.push_back(fixture::NetMachine::s_pCurrent);
        ring.Set(ring.Evaluate() + 1.0f);
    };
    Trigger({0, 10, 0}, 3.0f, gcTrigger::kFilterEntity, 10);  // across all three walks
    gcEntity* ones = MakeOwned(kReplicated, 1, {0, 5, 0});
    gcEntity* twos = MakeOwned(kReplicated, 2, {-2, 5, 0});
    gcEntity* servers = MakeOwned(kReplicated, 0, {2, 5, 0});
    for (gcEntity* e : {ones, twos, servers}) e->Activate(true, false);

    // A walk north through the bell, judged on the machines in the order given, the
    // way each of them handles the box's move, then the server's frame pass, past the
    // count's interval, and the peers' frames.
    auto walk = [&](gcEntity* e, const std::vector<fixture::NetMachine*>& order) {
        const mVec3 from = e->GetLocalToWorld().position;
        const mVec3 to{from.x, 15.0f, 0.0f};
        for (fixture::NetMachine* m : order) m->Run([&] { e->QueryTriggers(from, to, 0, nullptr); });
        for (int i = 0; i < 2; ++i) {
            gcReplicationGroup::s_nUpdateCount = static_cast<uint16_t>(gcReplicationGroup::s_nUpdateCount + 31);
            server.Run([] { gcNetGame::ReplicateState(); });
            Settle();
        }
    };
    const std::vector<fixture::NetMachine*> serverOnly{&server};
    const struct {
        gcEntity* box;
        std::vector<fixture::NetMachine*> order;
    } walks[] = {
        {ones, {&one, &two, &server}},  // the owner first
        {twos, {&server, &one, &two}},  // the server first
        {servers, {&one, &server, &two}},
    };
    float expected = 0.0f;
    for (const auto& w : walks) {
        rang.clear();
        walk(w.box, w.order);
        expected += 1.0f;
        EXPECT_EQ(rang, serverOnly) << "box of client " << w.box->GetNetClientId();
        EXPECT_EQ(countsOn(), (std::vector<float>{expected, expected, expected}));
    }

    entityworld::tProbe::s_onRun = nullptr;
    for (fixture::NetMachine* m : all) m->onSwitch = nullptr;
}

// Once a frame each machine sends what it owns: the server its replicated entities to
// every peer in the map visit, a client its own to the server. Simulated entities,
// other machines' entities and a peer outside the map visit get nothing; a state sent
// is sent a few times more (the method may lose it) and then no more while unchanged.
TEST_F(gcEntityMessagesTest, TheFramesReplicationSendsWhatEachMachineOwnsToReadyPeers) {
    Mesh();
    gcEntity* servers = MakeOwned(kReplicated, 0, {1.0f, 2.0f, 3.0f});
    gcEntity* ones = MakeOwned(kReplicated, 1, {4.0f, 0.0f, 0.0f});
    MakeOwned(kSimulated, 0, {7.0f, 0.0f, 0.0f});
    server.Run([&] { server.At(2)->SetSendMaskOnOff(0, nwConnection::kSendMaskReady); });
    auto queued = [](fixture::NetMachine& m, int slot) { return m.At(slot)->GetMessagesQueued(); };
    auto pass = [](fixture::NetMachine& m) { m.Run([] { gcNetGame::ReplicateState(); }); };
    const int toOne = queued(server, 1), toTwo = queued(server, 2), fromOne = queued(one, 0), fromTwo = queued(two, 0);
    for (fixture::NetMachine* m : all) pass(*m);
    EXPECT_EQ(queued(server, 1) - toOne, 1) << "the server's replicated entity";
    EXPECT_EQ(queued(server, 2) - toTwo, 0) << "a peer outside the map visit";
    EXPECT_EQ(queued(one, 0) - fromOne, 1) << "client one's entity";
    EXPECT_EQ(queued(two, 0) - fromTwo, 0) << "client two owns nothing";

    // The payloads were made at the pass: a reader that takes them puts the entities back.
    servers->SetLocalToWorld(At(-5.0f, 0.0f, 0.0f));
    ones->SetLocalToWorld(At(-6.0f, 0.0f, 0.0f));
    Settle();
    EXPECT_EQ(servers->GetLocalToWorld().position.x, 1.0f) << "read on client one";
    EXPECT_EQ(ones->GetLocalToWorld().position.x, 4.0f) << "read on the server";

    // Unchanged since: two more sends, then none.
    servers->SetLocalToWorld(At(1.0f, 2.0f, 3.0f));
    std::vector<int> sends;
    for (int i = 0; i < 4; ++i) {
        const int before = queued(server, 1);
        pass(server);
        sends.push_back(queued(server, 1) - before);
    }
    EXPECT_EQ(sends, (std::vector<int>{1, 1, 0, 0}));
    // Outside a network game nothing is sent.
    server.Run([] { gcNetGame::s_nFlags = 0; });
    servers->SetLocalToWorld(At(9.0f, 0.0f, 0.0f));
    const int before = queued(server, 1);
    pass(server);
    EXPECT_EQ(queued(server, 1) - before, 0);
}

// Four machines, a box owned by each. Each machine keeps its own copy of every box's
// place; the owners move theirs, and after the replication passes every machine holds
// every box where its owner put it: a client's box reaches the other clients through
// the server.
class gcEntityRelayTest : public gcEntityMessagesTest {
protected:
    gcEntityRelayTest() { all.push_back(&three); }
    fixture::NetMachine three{7934};
};

TEST_F(gcEntityRelayTest, EveryMachineSeesEveryPlayersBoxWhereItsOwnerPutIt) {
    Mesh();
    constexpr int kMachines = 4;
    ASSERT_EQ(all.size(), static_cast<size_t>(kMachines));
    gcEntity* boxes[kMachines] = {};
    for (int owner = 0; owner < kMachines; ++owner) {
        boxes[owner] = MakeOwned(kReplicated, owner, {static_cast<float>(owner), 0.0f, 0.0f});
        boxes[owner]->Activate(true, false);
    }
    // seen[m][b]: where machine m holds box b while another machine is in place.
    mOCS seen[kMachines][kMachines];
    for (int m = 0; m < kMachines; ++m)
        for (int b = 0; b < kMachines; ++b) seen[m][b] = boxes[b]->GetLocalToWorld();
    for (int m = 0; m < kMachines; ++m)
        all[m]->onSwitch = [&, m](bool) {
            for (int b = 0; b < kMachines; ++b) {
                const mOCS held = boxes[b]->GetLocalToWorld();
                boxes[b]->SetLocalToWorld(seen[m][b]);
                seen[m][b] = held;
            }
        };
    auto place = [](int owner, int step) { return At(static_cast<float>(owner), 3.0f * step + owner, 0.0f); };
    auto round = [&] {
        for (fixture::NetMachine* m : all) m->Run([] { gcNetGame::ReplicateState(); });
        Settle();
    };
    for (int step = 1; step <= 3; ++step) {
        for (int owner = 0; owner < kMachines; ++owner)
            all[owner]->Run([&] { boxes[owner]->SetLocalToWorld(place(owner, step)); });
        // The clients' moves reach the server in one round and the others in the next.
        round();
        round();
    }
    for (int m = 0; m < kMachines; ++m)
        for (int b = 0; b < kMachines; ++b) {
            const mVec3 at = all[m]->Run([&] { return boxes[b]->GetLocalToWorld().position; });
            EXPECT_EQ(at.y, place(b, 3).position.y) << "machine " << m << " box " << b;
        }
    for (fixture::NetMachine* m : all) m->onSwitch = nullptr;
}

TEST_F(gcEntityMessagesTest, AConnectionResetSendsTheStateInFullAgain) {
    Mesh();
    gcEntity* e = MakeOwned(kSimulated, 0);
    auto send = [&](bool initial) {
        const int before = server.At(1)->GetMessagesQueued();
        server.Run([&] { server.At(1)->Send(nwConnection::kReliable, gcMsgUpdateEntityState(H(e), initial), 0, nullptr); });
        return server.At(1)->GetMessagesQueued() - before;
    };
    EXPECT_EQ(send(true), 1);
    EXPECT_EQ(send(false), 0) << "nothing changed for that peer";
    server.Run([] { gcNetGame::ResetNetConnection(1); });
    EXPECT_EQ(send(false), 1) << "the peer is forgotten: its state goes again";
    EXPECT_EQ(send(false), 0);
}

TEST_F(gcEntityMessagesTest, AFailedClientsEntitiesPassToTheServer) {
    Mesh();
    gcEntity* kept = MakeOwned(kReplicated, 2);  // hears message 57
    gcEntity* dropped = MakeOwned(kReplicated, 2, {3, 0, 0});
    gcEntity* other = MakeOwned(kReplicated, 1, {6, 0, 0});
    Handle(kept, System(57), 57);
    server.Run([&] { gcNetGame::OnConnectionError(server.At(2)->GetHandle(), nwConnection::kErrorClosed); });
    ASSERT_EQ(entityworld::Tags(), std::vector<int>{57});
    EXPECT_EQ(entityworld::Runs()[0].params[0], 2.0f) << "the client id";
    for (gcEntity* e : {kept, dropped}) {
        EXPECT_EQ(e->GetNetClientId(), 0);
        EXPECT_TRUE(e->IsMarkedForDestroy()) << "no handler answered non-zero";
    }
    EXPECT_EQ(other->GetNetClientId(), 1);
    EXPECT_FALSE(other->IsMarkedForDestroy());
}

}  // namespace entitymsg
