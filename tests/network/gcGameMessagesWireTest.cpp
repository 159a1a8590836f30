// The game-flow messages on the wire, decoded field by field by the raw-byte peer
// from the payload tables, and what receivers do with them: a client takes the
// server's messages only from its server connection, and bad values change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cRandom.h"
#include "core/cStream.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "tests/network/NetTestKit.h"
#include "tests/support/WirePeer.h"

namespace {

using fixture::WireReader;

// The payload a message writes for one connection.
std::vector<uint8_t> Payload(const nwMsg& msg, nwConnectionHandle to = nwConnectionHandle()) {
    // The returned vector holds whole bytes, so a payload of a single bit still comes back as one
    // byte. The buffer is zeroed first, and a message tested here has to fit its 1024 bytes.
    unsigned char bytes[1024] = {};
    cOutStream out(bytes, sizeof bytes, false);
    // The socket handle and address are empty, and so is the connection unless the caller gives
    // one, so a payload can be built without any socket or peer.
    nwConnection::BuildMessage(msg, out, nwSocketHandle(), nwAddress(), to);
    return std::vector<uint8_t>(bytes, bytes + out.NumBytesWritten());
}

// A GUID is two small-form 32-bit words.
void ExpectGUID(WireReader& r, uint32_t a, uint32_t b) {
    // The words come in the order of the cGUID constructor's arguments, so cGUID(0x11, 0) is
    // checked as ExpectGUID(r, 0x11, 0).
    EXPECT_EQ(r.Small(32), a);
    EXPECT_EQ(r.Small(32), b);
}

// Reverses the four bytes of a word. For 0.5f the reader returns 0x0000003F, which becomes
// 0x3F000000, the float's usual bit pattern.
uint32_t Swap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// A number with the small form: 0.0 and 1.0 in two bits, else a clear marker and the
// float's bits with its sign-and-exponent byte first.
float SmallNumber(WireReader& r) {
    // A set first bit means the short form, and the next bit picks the value: 1 then 1 is 1.0, 1
    // then 0 is 0.0. A clear first bit is followed by the full 32 bits.
    if (r.Bits(1)) return r.Bits(1) ? 1.0f : 0.0f;
    const uint32_t bits = Swap(r.Bits(32));
    float f;
    // Copying the bytes turns the integer pattern into a float without breaking the language's
    // aliasing rules.
    memcpy(&f, &bits, 4);
    return f;
}

void ExpectEnd(WireReader& r, const std::vector<uint8_t>& bytes) {
    // Two checks are needed: the reader must not have run past the payload, and no whole byte may
    // be left unread.
    EXPECT_FALSE(r.past);
    // Position counts bits and is rounded up to bytes: 1 bit gives 1 byte, 9 bits give 2. Up to
    // seven padding bits in the last byte are therefore accepted.
    EXPECT_EQ((r.Position() + 7) / 8, bytes.size());
}

TEST(gcGameMessagesWire, RegistryHoldsEveryGameFlowMessageWithFlag0) {
    const struct {
        unsigned int id;
        const char* name;
    } kinds[] = {{5, "gcMsgPlayMovie"},          {10, "gcMsgRequestPlayerId"},    {11, "gcMsgAssignPlayerId"},
                 {12, "gcMsgLoadMap"},           {13, "gcMsgLoadedState"},        {14, "gcMsgUpdateGameState"},
                 {15, "gcMsgUpdateMapState"},    {16, "gcMsgUpdateRegionState"}, {19, "gcMsgConnected"},
                 {27, "gcMsgLoadRegions"},       {29, "gcMsgPlayCinematic"},      {30, "gcMsgCinematicEnded"},
                 {31, "gcMsgRequestLoadedState"}, {34, "gcMsgSynchronize"},       {35, "gcMsgCheckSynchronization"}};
    for (const auto& k : kinds) {
        const nwMsgType* t = nwMsgType::Find(k.id);
        // A missing id ends the test here, because the lines below dereference the type.
        ASSERT_NE(t, nullptr) << k.id;
        EXPECT_STREQ(t->GetName(), k.name);
        EXPECT_EQ(t->GetFlag(), 0);
        nwMsgBuffer buffer;
        // The factory gets a fresh buffer on each pass, and the message it makes is not deleted
        // here.
        nwMsg* made = t->GetFactory()(buffer);
        ASSERT_NE(made, nullptr) << k.name;
        EXPECT_EQ(made->GetTypeId(), k.id);
    }
    // Defaults from the factory.
    nwMsgBuffer buffer;
    // The static_casts are unchecked and rely on the ids matched to their types in the loop above.
    // The factories from here on are given the same buffer, so each message is checked before the
    // next one is made.
    auto* cine = static_cast<gcMsgPlayCinematic*>(nwMsgType::Find(29)->GetFactory()(buffer));
    EXPECT_EQ(cine->m_action, gcMsgPlayCinematic::kPlay);
    EXPECT_EQ(cine->m_fNumber, 0.0f);
    auto* request = static_cast<gcMsgRequestPlayerId*>(nwMsgType::Find(10)->GetFactory()(buffer));
    EXPECT_EQ(request->m_nController, -1);
    EXPECT_EQ(request->m_name[0], L'\0');
    auto* assign = static_cast<gcMsgAssignPlayerId*>(nwMsgType::Find(11)->GetFactory()(buffer));
    EXPECT_EQ(assign->m_nPlayer, -1);
    EXPECT_FALSE(static_cast<gcMsgLoadedState*>(nwMsgType::Find(13)->GetFactory()(buffer))->m_bReplyWanted);
}

TEST(gcGameMessagesWire, LoadMapAndLoadedStateDecodeFieldByField) {
    gcMsgLoadMap load;
    load.m_map = cGUID(0x11, 0);
    load.m_nMapInstanceId = 77;
    load.m_loadingScreen = cGUID(0x22, 0x33);
    // A negative value checks the sign handling: -1 goes out as all 32 bits set and reads back as
    // 0xFFFFFFFF.
    load.m_nRegionSetGroup = -1;
    load.m_nRegionSet = 2;
    // Only the second region is set, so the first must still appear on the wire as a zero GUID and
    // keep its place before this one.
    load.m_regions[1] = cGUID(0x44, 0x55);
    const std::vector<uint8_t> bytes = Payload(load);
    WireReader r(bytes);
    ExpectGUID(r, 0x11, 0);
    EXPECT_EQ(r.Small(32), 77u);
    ExpectGUID(r, 0x22, 0x33);
    EXPECT_EQ(r.Small(32), 0xFFFFFFFFu);
    EXPECT_EQ(r.Small(32), 2u);
    ExpectGUID(r, 0, 0);
    ExpectGUID(r, 0x44, 0x55);
    ExpectEnd(r, bytes);

    // The constructor's flag is the first bit of the payload, while m_bMapReady, set below, is the
    // last.
    gcMsgLoadedState state(true);
    state.m_map = cGUID(1, 2);
    state.m_nMapInstanceId = 9;
    state.m_regions[0] = cGUID(3, 4);
    state.m_bMapReady = true;
    const std::vector<uint8_t> s = Payload(state);
    WireReader q(s);
    EXPECT_EQ(q.Bits(1), 1u);
    ExpectGUID(q, 1, 2);
    EXPECT_EQ(q.Small(32), 9u);
    ExpectGUID(q, 3, 4);
    ExpectGUID(q, 0, 0);
    EXPECT_EQ(q.Bits(1), 1u);
    ExpectEnd(q, s);
}

TEST(gcGameMessagesWire, PlayerIdsDecodeFieldByField) {
    // 0.5 is neither 0.0 nor 1.0, so it takes the long number form and exercises the byte swap in
    // SmallNumber.
    const gcMsgRequestPlayerId request(2, 0.5f, 0x12345678u, L"Ab");
    const std::vector<uint8_t> bytes = Payload(request);
    WireReader r(bytes);
    EXPECT_EQ(r.Small(5), 2u);
    EXPECT_EQ(SmallNumber(r), 0.5f);
    EXPECT_EQ(r.Small(32), 0x12345678u);
    // The name is a character count followed by 16 bits per character, whatever the size of
    // wchar_t on the host. No terminator is sent, which ExpectEnd confirms.
    EXPECT_EQ(r.Small(16), 2u);
    EXPECT_EQ(r.Bits(16), static_cast<uint32_t>(L'A'));
    EXPECT_EQ(r.Bits(16), static_cast<uint32_t>(L'b'));
    ExpectEnd(r, bytes);

    const gcMsgAssignPlayerId assign(-1, 6, cHandleT<gcEntity>());
    const std::vector<uint8_t> a = Payload(assign);
    WireReader q(a);
    // Only the low five bits of the value travel, so -1 is cut to 0x1F, the pattern that 31 has
    // too.
    EXPECT_EQ(q.Small(5), 0x1Fu) << "-1 in 5 bits";
    EXPECT_EQ(q.Small(5), 6u);
    EXPECT_EQ(q.Small(32), 0u) << "no entity";
    ExpectEnd(q, a);
}

TEST(gcGameMessagesWire, CinematicsMoviesAndRegionsDecodeFieldByField) {
    // The announcing form is its action bit alone: one byte.
    const gcMsgPlayCinematic starting(gcMsgPlayCinematic::kStarting, cGUID(5, 6), {}, {}, true, true, 2.0f);
    const std::vector<uint8_t> one = Payload(starting);
    // The GUID, flags and number given to the constructor are left out of this form. The size is
    // asserted because the next line reads the first byte.
    ASSERT_EQ(one.size(), 1u);
    // The first bit written is the lowest bit of the first byte. The other seven bits are padding
    // and are not compared.
    EXPECT_EQ(one[0] & 1u, 0u);

    const gcMsgPlayCinematic play(gcMsgPlayCinematic::kPlay, cGUID(5, 6), {}, {}, true, false, 1.0f);
    const std::vector<uint8_t> bytes = Payload(play);
    WireReader r(bytes);
    EXPECT_EQ(r.Bits(1), 1u);
    ExpectGUID(r, 5, 6);
    EXPECT_EQ(r.Small(32), 0u);
    EXPECT_EQ(r.Small(32), 0u);
    // The two flags were given as true and false, so writing them in the wrong order would fail
    // here.
    EXPECT_EQ(r.Bits(1), 1u);
    EXPECT_EQ(r.Bits(1), 0u);
    // Both bits are read at once: the short-form marker and the bit that picks 1.0 are set, which
    // makes 3.
    EXPECT_EQ(r.Bits(2), 3u) << "1.0 in two bits";
    ExpectEnd(r, bytes);

    const gcMsgPlayMovie movie(cName("Intro"), true, cHandle(), cHandle(), 0.25f);
    const std::vector<uint8_t> m = Payload(movie);
    WireReader q(m);
    // Unlike a player's name, this one has 8 bits per character after its 16-bit count, again with
    // no terminator.
    EXPECT_EQ(q.Small(16), 5u);
    for (char c : std::string("Intro")) EXPECT_EQ(q.Bits(8), static_cast<uint32_t>(c));
    EXPECT_EQ(q.Bits(1), 1u);
    EXPECT_EQ(q.Small(32), 0u);
    EXPECT_EQ(q.Small(32), 0u);
    EXPECT_EQ(SmallNumber(q), 0.25f);
    ExpectEnd(q, m);

    // The zero half is the second word in one GUID and the first in the other, so swapped words or
    // swapped regions would both be noticed.
    const cGUIDT<gcRegion> pair[2] = {cGUID(7, 0), cGUID(0, 8)};
    const std::vector<uint8_t> g = Payload(gcMsgLoadRegions(pair, true));
    WireReader p(g);
    ExpectGUID(p, 7, 0);
    ExpectGUID(p, 0, 8);
    EXPECT_EQ(p.Bits(1), 1u);
    ExpectEnd(p, g);

    const std::vector<uint8_t> c = Payload(gcMsgConnected(-1));
    WireReader k(c);
    EXPECT_EQ(k.Small(8), 0xFFu);
    ExpectEnd(k, c);
    // These two messages have no fields, so their type id alone tells the receiver everything.
    EXPECT_TRUE(Payload(gcMsgCinematicEnded()).empty());
    EXPECT_TRUE(Payload(gcMsgRequestLoadedState()).empty());
}

TEST(gcGameMessagesWire, SynchronisationCarriesTheSeedAndOneDraw) {
    // The message takes the generator's state while it is being written, so the seed has to be set
    // before Payload is called.
    cSetRandomSeed(12345, 7);
    const std::vector<uint8_t> bytes = Payload(gcMsgSynchronize());
    WireReader r(bytes);
    EXPECT_EQ(r.Small(32), 12345u);
    EXPECT_EQ(r.Small(32), 7u);
    ExpectEnd(r, bytes);

    cSetRandomSeed(99, 3);
    unsigned int counter = 3;
    // Works out the expected draw from a local counter and the same seed. The shared generator
    // stays at 3, so the message's own draw must give the same number.
    const unsigned int drawn = cRandomNumber(counter, 99);
    const std::vector<uint8_t> check = Payload(gcMsgCheckSynchronization());
    WireReader q(check);
    EXPECT_EQ(q.Small(32), drawn);
    unsigned int seed = 0, now = 0;
    cGetRandomSeed(&seed, &now);
    // Building this message has a side effect: the counter goes from 3 to 4. Building it again
    // would draw again.
    EXPECT_EQ(now, 4u) << "the writer drew one";
}

// --- Receivers over real peers ---------------------------------------------------------------

class gcGameMessagesNetTest : public nettest::NetTest {
protected:
    void TearDown() override {
        for (fixture::NetMachine* m : {&server, &one, &two})
            m->Run([] {
                // Each machine has its own flags and client id, visible only inside its Run, so
                // the reset has to be done on each of the three.
                gcNetGame::s_nFlags = 0;
                gcNetGame::s_nClientId = 0;
            });
        nettest::NetTest::TearDown();
    }
    // A server and two clients in a full mesh; the clients play the client role.
    void Mesh() {
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(nettest::JoinAll(server, {&one, &two}, all));
        for (fixture::NetMachine* m : {&one, &two})
            m->Run([] {
                gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
                // A client starts with -1, meaning no id yet, until a connected message from its
                // server gives it one.
                gcNetGame::s_nClientId = -1;
            });
        server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
    }
    // Sends from one machine to the peer in a slot and lets the mesh run.
    void SendFrom(fixture::NetMachine& from, int slot, const nwMsg& msg) {
        from.Run([&] {
            // The slot is counted on the sending machine. A client has the server in slot 0, while
            // the server has client one in slot 1 and client two in slot 2.
            nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(slot);
            // A failed assertion leaves only this lambda, which returns void as the ASSERT macros
            // require.
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(c->Send(nwConnection::kReliable, msg, 0, nullptr));
        });
        // The frames give the message time to be delivered and handled, so callers can check its
        // effect as soon as this returns.
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    }
    int ClientId(fixture::NetMachine& m) {
        return m.Run([] { return gcNetGame::s_nClientId; });
    }

    fixture::NetMachine server{7301}, one{7302}, two{7303};
    std::vector<fixture::NetMachine*> all{&server, &one, &two};
};

TEST_F(gcGameMessagesNetTest, AClientTakesTheServersMessagesOnlyFromItsServer) {
    Mesh();
    SendFrom(two, 1, gcMsgConnected(5));  // two's slot 1 is client one
    EXPECT_EQ(ClientId(one), -1) << "from another client";
    SendFrom(one, 0, gcMsgConnected(5));
    EXPECT_EQ(ClientId(server), 0) << "the server takes no client id";
    SendFrom(server, 1, gcMsgConnected(5));
    EXPECT_EQ(ClientId(one), 5);

    // Out of range: nothing changes.
    for (int id : {8, -2, 127}) {
        // The accepted ids are -1 to 7. 8 and -2 lie just outside at either end, and 127 is the
        // largest value a signed 8-bit field can hold. The 5 set earlier would show any change.
        SendFrom(server, 1, gcMsgConnected(id));
        EXPECT_EQ(ClientId(one), 5) << id;
    }
    // -1 is within the range, so the server can take an id back.
    SendFrom(server, 1, gcMsgConnected(-1));
    EXPECT_EQ(ClientId(one), -1);
}

TEST_F(gcGameMessagesNetTest, SynchroniseSeedsTheClientAndCheckingAdvancesItOneDraw) {
    Mesh();
    cSetRandomSeed(12345, 7);
    server.Run([] {
        nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(1);
        // SendFrom is not used because it runs the frames at once, and the generator has to be
        // changed between the send and the read. The payload is written during Send, so it already
        // carries 12345 and 7.
        c->Send(nwConnection::kReliable, gcMsgSynchronize(), 0, nullptr);
    });
    cSetRandomSeed(1, 1);  // the machines share the generator: the read must set it back
    for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(seed, 12345u);
    EXPECT_EQ(counter, 7u);

    cSetRandomSeed(40, 0);
    // Both ends draw from the one shared generator: writing takes the counter from 0 to 1 and
    // reading takes it to 2.
    SendFrom(server, 1, gcMsgCheckSynchronization());
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(counter, 2u) << "one draw writing, one reading";
    SendFrom(one, 2, gcMsgCheckSynchronization());  // from the other client: written, not taken
    cGetRandomSeed(&seed, &counter);
    // Writing moved the counter from 2 to 3. Client two ignored the message because it did not
    // come from its server connection, so there was no second draw.
    EXPECT_EQ(counter, 3u);
}

TEST_F(gcGameMessagesNetTest, TheServerSynchronisesItsReadyPeers) {
    Mesh();
    server.Run([] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        // Only the first client gets the ready bit, so the queue counts below show which peers
        // Synchronize picks.
        s->GetConnectionAt(1)->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0);
        // The seed is taken from the clock, so the time is noted first and the seed may lie up to
        // two units later.
        const int before = static_cast<int>(cDateTime::Now());
        gcNetGame::Synchronize();
        unsigned int seed = 0, counter = 0;
        cGetRandomSeed(&seed, &counter);
        EXPECT_GE(static_cast<int>(seed), before);
        EXPECT_LE(static_cast<int>(seed), before + 2);
        EXPECT_EQ(counter, 0u);
        EXPECT_NE(gcNetGame::s_nFlags & gcNetGame::kRandomSynced, 0u);
        // No frame has run since Synchronize, so the message is still waiting in the queue and can
        // be counted.
        EXPECT_EQ(s->GetConnectionAt(1)->GetMessagesQueued(), 1);
        EXPECT_EQ(s->GetConnectionAt(2)->GetMessagesQueued(), 0) << "not in the map visit";
    });
    // A client does not seed anyone.
    one.Run([] {
        // Known values are set first, so that a client wrongly reseeding the generator would show.
        cSetRandomSeed(3, 3);
        gcNetGame::Synchronize();
        unsigned int seed = 0, counter = 0;
        cGetRandomSeed(&seed, &counter);
        EXPECT_EQ(seed, 3u);
        EXPECT_EQ(gcNetGame::s_nFlags & gcNetGame::kRandomSynced, 0u);
    });
}

TEST_F(gcGameMessagesNetTest, LoadMapClearsTheVisitBitsAndIsIgnoredUnderANetworkError) {
    Mesh();
    // Sets bits 0 to 16. Bit 16 lies just above the range a map change clears, so 0x1FFFF must
    // become exactly 0x10000.
    one.Run([] { nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->SetSendMaskOnOff(0x1FFFF, 0); });
    nwNetworkManager::SetLastError(static_cast<nwNetworkManager::nwNetError>(0));
    one.Run([] { nwNetworkManager::SetLastError(static_cast<nwNetworkManager::nwNetError>(2)); });
    gcMsgLoadMap load;
    load.m_nRegionSetGroup = -1;
    SendFrom(server, 1, load);
    EXPECT_EQ(one.At(0)->GetSendMask(), 0x1FFFFu) << "a network error is set";
    one.Run([] { nwNetworkManager::SetLastError(nwNetworkManager::kNetErrorNone); });
    // The same message goes out again with only the error cleared, so the different result can
    // come from nothing else.
    SendFrom(server, 1, load);
    EXPECT_EQ(one.At(0)->GetSendMask(), 0x10000u) << "bits 0 to 15 cleared";
}

// The dispatches have no expectation of their own: the test passes if each damaged message is read
// without a crash and the client id ends within its range.
TEST_F(gcGameMessagesNetTest, TruncatedAndFlippedPayloadsOfEveryGameMessageAreReadSafely) {
    Mesh();
    const cGUIDT<gcRegion> pair[2] = {cGUID(7, 0), cGUID(0, 8)};
    gcMsgLoadMap load;
    load.m_map = cGUID(1, 1);
    const gcMsgPlayCinematic play(gcMsgPlayCinematic::kPlay, cGUID(5, 6), {}, {}, true, true, 0.5f);
    const std::vector<std::vector<uint8_t>> payloads = {
        Payload(load), Payload(gcMsgLoadedState(true)), Payload(gcMsgRequestPlayerId(1, 0.3f, 5, L"Name")),
        Payload(gcMsgAssignPlayerId(1, 2, {})), Payload(gcMsgLoadRegions(pair, true)), Payload(play),
        Payload(gcMsgPlayMovie(cName("M"), true, {}, {}, 0.7f)), Payload(gcMsgConnected(2)),
        Payload(gcMsgUpdateMapState(cGUID(1, 1), true)), Payload(gcMsgUpdateRegionState(cGUID(2, 2), true)),
        Payload(gcMsgUpdateGameState(true)), Payload(gcMsgSynchronize()), Payload(gcMsgCheckSynchronization())};
    // Runs parallel to the payload list: entry k is the type id of payload k. A message added to
    // one list needs its entry at the same place in the other.
    const unsigned int ids[] = {12, 13, 10, 11, 27, 29, 5, 19, 15, 16, 14, 34, 35};
    one.Run([&] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        // Connection 0 is this client's link to its server, so the damaged messages get past the
        // sender check and reach the code that handles them.
        const nwConnectionHandle from = s->GetConnection(0);
        for (size_t k = 0; k < payloads.size(); ++k) {
            const std::vector<uint8_t>& full = payloads[k];
            // Every cut, with the length field telling the truth or claiming the whole.
            for (size_t cut = 0; cut <= full.size(); ++cut) {
                // The cut runs from 0 to the full size inclusive, so both the empty and the
                // complete payload are tried.
                const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
                for (int lie : {-1, static_cast<int>(full.size())}) {
                    // With -1 the length field matches the shortened payload. Otherwise it claims
                    // the full size, and the reader meets the end of the data early.
                    const std::vector<uint8_t> body = fixture::WireMessage(ids[k], part, lie);
                    nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(),
                                                   nwAddress(), from, true);
                }
            }
            for (size_t bit = 0; bit < full.size() * 8; ++bit) {
                std::vector<uint8_t> flipped = full;
                // Flips one bit of a fresh copy on each pass. Bit 10, for example, is in byte 1
                // with mask 0x04.
                flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
                const std::vector<uint8_t> body = fixture::WireMessage(ids[k], flipped);
                nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(),
                                               nwAddress(), from, true);
            }
        }
        // The client id a flipped connected message may set stays within the slots.
        EXPECT_GE(gcNetGame::s_nClientId, -1);
        // There are eight slots, so 7 is the highest id, and -1 stands for none.
        EXPECT_LE(gcNetGame::s_nClientId, 7);
    });
}

}  // namespace
