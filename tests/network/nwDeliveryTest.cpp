// Reliable delivery between two machines: under seeded loss, duplication and
// reordering on the switchboard (with and without data validation markers), and
// over host UDP on the loopback address. Also the registry and the layer's own
// messages.
#include "tests/network/NetTestKit.h"

#include <random>
#include <string>

#include "network/nwSystemMessages.h"
#include "tests/support/WirePeer.h"

namespace {

using fixture::NetMachine;
using nettest::NetTest;

// Runs pairs of NetMachines against each other and checks what reaches nettest::Got(), the list
// all machines share, where an entry holds the receiving machine and the record's number. The
// delivery cases join a server and a client, empty that list, and let Exchange push numbered
// records both ways until both sides hold them all. The hostile cases also inject datagrams under
// the peer's source address, then compare records, drop counts and connection state. The last part
// calls the type registry, the message buffer and two message kinds directly. Got() has to be
// emptied after joining and before counting, because the comparisons are exact.
class nwHostileBytesTest : public NetTest {};

// A case's sequence number 0, not one relative to the highest taken.
constexpr int kZero = 1 << 30;

// Sends `count` numbered reliable messages each way, `perFrame` a frame, and runs
// frames until both sides have all of them (at most `limit` frames).
void Exchange(NetMachine& a, NetMachine& b, unsigned int count, unsigned int perFrame, int limit) {
    // These are both the number of messages accepted so far and the number the next one carries.
    // They advance when Send returns true, so a refused message is offered again next frame under
    // the same number and leaves no gap.
    unsigned int sentA = 0, sentB = 0;
    auto send = [&](NetMachine& m, unsigned int& sent) {
        m.Run([&] {
            // The peer's slot depends on which side this is: machine index 0 holds its peer in
            // slot 1, the other holds it in slot 0. A lost connection gives null, nothing more is
            // sent, and the comparison at the end fails.
            nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(m.PeerIndex() == 0 ? 1 : 0);
            for (unsigned int i = 0; i < perFrame && sent < count && c; ++i)
                if (c->Send(nwConnection::kReliable, nettest::tRecordMsg(sent), 0, nullptr)) ++sent;
        });
    };
    // Picks one machine's numbers out of the shared list and keeps their order of arrival, which
    // the final comparison relies on.
    auto received = [&](NetMachine* m) {
        std::vector<unsigned int> v;
        for (auto& g : nettest::Got())
            if (g.first == m) v.push_back(g.second);
        return v;
    };
    const std::vector<NetMachine*> both = {&a, &b};
    for (int frame = 0; frame < limit; ++frame) {
        // The test is >= and not ==, so that an extra delivery ends the loop too and shows up in
        // the comparison below instead of running to the limit.
        if (received(&a).size() >= count && received(&b).size() >= count) break;
        send(a, sentA);
        send(b, sentB);
        fixture::NetFrame(both, 10);
    }
    std::vector<unsigned int> expected(count);
    for (unsigned int i = 0; i < count; ++i) expected[i] = i;
    // Comparing with 0, 1, 2 ... count-1 catches a lost, a repeated and a misplaced message in one
    // step.
    EXPECT_EQ(received(&a), expected);
    EXPECT_EQ(received(&b), expected);
    EXPECT_TRUE(a.failures.empty());
    EXPECT_TRUE(b.failures.empty());
}

// The parameter says whether data validation markers are on.
class nwDeliveryTest : public NetTest, public ::testing::WithParamInterface<bool> {};

TEST_P(nwDeliveryTest, EveryReliableMessageArrivesOnceInOrderDespiteLossDuplicationAndReordering) {
    const bool markers = GetParam();
    NetMachine server(7400), client(7401);
    // Set inside each machine's own Run and before hosting, so that both ends have the same
    // setting from their first packet on.
    for (NetMachine* m : {&server, &client}) m->Run([&] { nwNetworkManager::s_bEnableDataValidation = markers; });
    ASSERT_TRUE(server.Host(2));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    nettest::Got().clear();
    const unsigned int seed = markers ? 20261215u : 9211u;
    std::mt19937 rng(seed);
    // Installed after the join, so the handshake crosses undisturbed. Of the rolls 0 to 99, 0-19
    // drop the datagram, 20-29 duplicate it, 30-39 hold it back and 40-99 leave the default fate;
    // a roll of 25, for example, duplicates.
    host::SetDatagramFilter([&](const host::Datagram&, int) {
        host::DatagramFate f;
        const unsigned int roll = rng() % 100;
        if (roll < 20)
            f.action = host::DatagramFate::kDrop;
        else if (roll < 30)
            f.action = host::DatagramFate::kDuplicate;
        else if (roll < 40)
            f.action = host::DatagramFate::kHoldBack;
        return f;
    });
    SCOPED_TRACE(seed);
    // At 8 a frame, 2000 messages need at least 250 frames; the limit of 20000 leaves room for
    // resending. The count also exceeds 1024, the modulus these tests use for message ids, so the
    // ids wrap on the way.
    Exchange(server, client, 2000, 8, 20000);
}

INSTANTIATE_TEST_SUITE_P(Markers, nwDeliveryTest, ::testing::Values(false, true));

// This case has no NetTest fixture behind it, so it touches the record type, empties the shared
// list and selects the datagram backend itself, and it resets the list and the backend at the end.
TEST(nwDeliveryUdp, TwoMachinesJoinAndExchangeOverLoopback) {
    nettest::tRecordMsg::Type();
    nettest::Got().clear();
    host::SetDatagramBackend(host::DatagramBackend::kHostUdp);
    {
        // The inner scope destroys both machines before the backend is switched off. Neither asks
        // for a fixed port, so the client has to take the server's address from server.Address().
        NetMachine server(0), client(0);
        ASSERT_TRUE(server.Host(2));
        ASSERT_TRUE(client.Join(server.Address()));
        // Host datagrams take a moment to cross: frames until joined, bounded.
        const std::vector<NetMachine*> both = {&server, &client};
        ASSERT_TRUE(fixture::NetFramesUntil(both, 60, 200000, [&] {
            // The client may have no socket yet, hence the null check before its status is asked.
            nwSocket* s = client.Socket();
            return s && s->GetStatus() == nwSocket::kStatusConnected;
        }));
        Exchange(server, client, 1000, 16, 400000);
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    nettest::Got().clear();
}

TEST(nwSeal, TheTestsCRCIsTheStandardCRC32) {
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(fixture::WireCRC32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

TEST_F(nwHostileBytesTest, TheJoinAgreesOneKeyPairAndOnlyPacketsSealedWithItAreRead) {
    NetMachine server(7400), client(7401);
    ASSERT_TRUE(server.Host(2));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    // The server holds the client in slot 1 and the client holds the server in slot 0. What one
    // side calls its own key the other must hold as its peer key, which the crossed comparisons
    // below check.
    nwConnection* host = server.At(1);
    nwConnection* guest = client.At(0);
    ASSERT_TRUE(host && guest);
    EXPECT_NE(host->GetKey(), 0u);
    EXPECT_NE(guest->GetKey(), 0u);
    EXPECT_EQ(host->GetPeerKey(), guest->GetKey());
    EXPECT_EQ(guest->GetPeerKey(), host->GetKey());
    nettest::Got().clear();

    // What the client sent last is taken before the cases start.
    server.Frame(1);

    // An unreliable block with the next id and one record, from the client's address,
    // numbered relative to the highest sequence number the host has taken.
    const uint32_t sender = guest->GetKey(), receiver = host->GetKey();
    const std::vector<uint8_t> record = fixture::WireMessage(63, {0x2A, 0, 0, 0});
    using D = nwDropCounts;
    // A null member pointer tests as false, so the same field tells whether the datagram should be
    // read and, if not, which counter should grow.
    int D::*const none = nullptr;
    // The order of the cases matters, because each starts from the state the last one left. With H
    // the highest number at the start, the first case takes H+1 and the refused ones must not move
    // it, so offset 0 repeats H+1. "100 ahead" moves the highest to H+101; 63 behind is then H+38,
    // still unused and inside the window, and 64 behind is H+37, just outside it. The last case
    // takes H+102.
    const struct {
        const char* what;
        uint32_t sender, receiver;
        int sequence;  // added to the highest taken; kZero: number 0
        // Bit 3 lies in byte 0, in the CRC. Bit 16 * 8 + 9 = 137 lies in byte 17, past the 16
        // bytes of the seal and so in the body.
        int flipBit;  // of the sealed datagram; -1 none
        // 15 is one byte less than the seal, the longest length that cannot hold one.
        size_t cutTo;  // 0: whole
        int D::*dropped;  // the count that grows; none: read
    } cases[] = {
        {"the session's keys", sender, receiver, 1, -1, 0, none},
        {"the sender half wrong", sender ^ 1u, receiver, 1, -1, 0, &D::nForeign},
        {"the receiver half wrong", sender, receiver ^ 0x80000000u, 1, -1, 0, &D::nForeign},
        {"the first-contact form", sender, 0, 1, -1, 0, &D::nForeign},
        {"halves swapped", receiver, sender, 1, -1, 0, &D::nForeign},
        {"one bit of the CRC flipped", sender, receiver, 1, 3, 0, &D::nDamaged},
        {"one bit of the body flipped", sender, receiver, 1, 16 * 8 + 9, 0, &D::nDamaged},
        {"shorter than the seal", sender, receiver, 1, -1, 15, &D::nDamaged},
        {"the number just taken", sender, receiver, 0, -1, 0, &D::nReplayed},
        {"number 0", sender, receiver, kZero, -1, 0, &D::nReplayed},
        {"100 ahead", sender, receiver, 100, -1, 0, none},
        {"63 behind, not seen yet", sender, receiver, -63, -1, 0, none},
        {"that one again", sender, receiver, -63, -1, 0, &D::nReplayed},
        {"64 behind, out of the window", sender, receiver, -64, -1, 0, &D::nReplayed},
        {"the next after the highest", sender, receiver, 1, -1, 0, none},
    };
    unsigned int id = host->GetLastReceivedId(nwConnection::kUnreliable);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        nettest::Got().clear();
        const nwDropCounts before = server.Socket()->GetDropCounts();
        // Message ids wrap at 1024, separately from the packet's sequence number, which is 32 bits
        // wide here.
        id = (id + 1) % 1024;
        const uint32_t highest = host->GetReceivedSequences().nHighest;
        // A negative offset becomes a large unsigned number, and the addition wraps to the right
        // result: with highest 200, an offset of -63 gives 137.
        const uint32_t sequence = k.sequence == kZero ? 0u : highest + static_cast<uint32_t>(k.sequence);
        std::vector<uint8_t> bytes =
            fixture::Seal(fixture::WirePacket().Block(0, id, record).w.bytes, k.sender, k.receiver, sequence);
        // Damage is done after sealing, so the CRC no longer matches the bytes.
        if (k.flipBit >= 0) bytes[static_cast<size_t>(k.flipBit) / 8] ^= static_cast<uint8_t>(1u << (k.flipBit % 8));
        if (k.cutTo) bytes.resize(k.cutTo);
        host::Datagram d;
        d.srcIp = host::kLoopback;
        d.srcPort = 7401;
        d.dstIp = host::kLoopback;
        d.dstPort = 7400;
        d.bytes = bytes;
        ASSERT_TRUE(host::InjectDatagram(d));
        server.Frame(1);
        const nwDropCounts after = server.Socket()->GetDropCounts();
        EXPECT_EQ(nettest::Got().size(), k.dropped ? 0u : 1u);
        // The total must grow by exactly one, so a datagram counted under two reasons fails here
        // even when the expected counter is right.
        EXPECT_EQ(after.Total() - before.Total(), k.dropped ? 1 : 0);
        if (k.dropped) {
            EXPECT_EQ(after.*k.dropped - before.*k.dropped, 1);
            // Adding 1023 modulo 1024 steps back by one, also across the wrap: 6 returns to 5 and
            // 0 to 1023.
            id = (id + 1023) % 1024;  // not taken: the next case reuses the id
        }
    }
    EXPECT_EQ(host->GetStatus(), nwConnection::kStatusConnected);
    EXPECT_EQ(host->GetPeerKey(), guest->GetKey()) << "nothing rewrote the agreed halves";
}

// Datagrams from a peer's own address that the peer never sent: random bytes, and
// well-formed packets whose reliable blocks carry the ids the receiver expects next,
// sealed with a valid CRC but keys the sender could only guess.
TEST_F(nwHostileBytesTest, GarbageAndForgedPacketsFromThePeersAddressChangeNothing) {
    NetMachine server(7400), client(7401);
    ASSERT_TRUE(server.Host(2));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    nettest::Got().clear();
    // Forged values start far above the genuine 0 to 4999, so one that got through could not pass
    // for a real record. At 25 a frame the genuine ones need at least 200 of the 2000 frames.
    constexpr unsigned int kCount = 5000, kPerFrame = 25, kForgedBase = 1000000;
    const unsigned int seed = 4417u;
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    struct Side {
        NetMachine* m;
        NetMachine* peer;
        // The slot in which m holds its peer.
        int slot;
        unsigned int sent = 0;
        int injected = 0;
        int droppedBefore = 0;
    } sides[2] = {{&server, &client, 1}, {&client, &server, 0}};
    // The baseline is taken after the join, so packets dropped while joining do not count.
    for (Side& s : sides) s.droppedBefore = s.m->Socket()->GetDroppedPackets();
    auto inject = [&](Side& s, const std::vector<uint8_t>& bytes) {
        host::Datagram d;
        d.srcIp = host::kLoopback;
        d.srcPort = s.peer->Port();
        d.dstIp = host::kLoopback;
        d.dstPort = s.m->Port();
        d.bytes = bytes;
        // A failed ASSERT leaves this lambda, so the counter below it counts just the datagrams
        // that were accepted for injection.
        ASSERT_TRUE(host::InjectDatagram(d));
        ++s.injected;
    };
    auto received = [&](NetMachine* m) {
        std::vector<unsigned int> v;
        for (auto& g : nettest::Got())
            if (g.first == m) v.push_back(g.second);
        return v;
    };
    const std::vector<NetMachine*> both = {&server, &client};
    for (int frame = 0; frame < 2000; ++frame) {
        if (received(&server).size() >= kCount && received(&client).size() >= kCount) break;
        for (Side& s : sides) {
            // Looked up anew each frame, because a forged disconnect that was believed would take
            // the connection away.
            nwConnection* c = s.m->At(s.slot);
            ASSERT_NE(c, nullptr) << "the session fell at frame " << frame;
            s.m->Run([&] {
                for (unsigned int i = 0; i < kPerFrame && s.sent < kCount; ++i)
                    if (c->Send(nwConnection::kReliable, nettest::tRecordMsg(s.sent), 0, nullptr)) ++s.sent;
            });
            // Random bytes of any length the transport carries.
            for (int k = 0; k < 3; ++k) {
                // Lengths run from 1 to 1200 bytes.
                std::vector<uint8_t> junk(1 + rng() % 1200);
                for (uint8_t& b : junk) b = static_cast<uint8_t>(rng());
                inject(s, junk);
            }
            // The next reliable ids with forged values, an acknowledgement of everything
            // and a disconnect, under guessed keys and under the first-contact form.
            const unsigned int next = (c->GetLastReceivedId(nwConnection::kReliable) + 1) % 1024;
            for (int k = 0; k < 2; ++k) {
                fixture::WirePacket p;
                // If believed, this would tell the side that messages still under way had arrived.
                p.Ack(c->GetLastSentId(nwConnection::kReliable));
                for (unsigned int j = 0; j < 3; ++j) {
                    // Numbers differ between frames: frame 10 gives 1000080, 1000081 and 1000082.
                    // The bytes go out lowest first.
                    const unsigned int v = kForgedBase + static_cast<unsigned int>(frame) * 8 + j;
                    p.Block(2, (next + j) % 1024,
                            fixture::WireMessage(63, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}));
                }
                p.Code(5);
                // The first packet gets two random key halves, the second gets zeros for both.
                const uint32_t sender = k == 0 ? static_cast<uint32_t>(rng()) : 0u;
                const uint32_t receiver = k == 0 ? static_cast<uint32_t>(rng()) : 0u;
                // The number after the highest is fresh, so the packet is not refused as a replay
                // and the keys have to decide.
                inject(s, fixture::Seal(p.w.bytes, sender, receiver, c->GetReceivedSequences().nHighest + 1));
            }
        }
        fixture::NetFrame(both, 10);
    }
    std::vector<unsigned int> expected(kCount);
    for (unsigned int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(received(&server), expected);
    EXPECT_EQ(received(&client), expected);
    EXPECT_TRUE(server.failures.empty());
    EXPECT_TRUE(client.failures.empty());
    for (Side& s : sides) {
        ASSERT_NE(s.m->At(s.slot), nullptr);
        EXPECT_EQ(s.m->At(s.slot)->GetStatus(), nwConnection::kStatusConnected);
        EXPECT_GT(s.injected, 0);
        // Every injected datagram, and nothing the peer really sent, was thrown away.
        EXPECT_EQ(s.m->Socket()->GetDroppedPackets() - s.droppedBefore, s.injected);
    }
}

TEST_F(nwHostileBytesTest, TruncatedAndBitFlippedPacketsAreReadSafely) {
    NetMachine server(7400), client(7401);
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    // Real packets of the client: acknowledgements, pings and blocks of every method.
    host::TakeDatagramRecord();
    // The record was emptied just before, so what is collected below starts with these sends, one
    // for each send method.
    client.Run([] {
        nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(0);
        for (int m = 0; m < nwConnection::kNumSendMethods; ++m)
            c->Send(static_cast<nwConnection::nwSendMethod>(m), nettest::tRecordMsg(m), 0, nullptr);
        c->Update(301);
    });
    client.Frame(60);
    // The packets out of their seals; each damaged one is sealed again, with the
    // session's keys and a fresh sequence number from the client's address and as a
    // first contact from another, so that the chunk readers, not the seal check, meet it.
    std::vector<std::vector<u8>> packets;
    // Unseal fills these in from the client's packets; the values left by the last one seal the
    // damaged copies.
    uint32_t sender = 0, receiver = 0;
    for (const host::Datagram& d : host::TakeDatagramRecord())
        if (d.srcPort == 7401) packets.push_back(fixture::Unseal(d.bytes, &sender, &receiver));
    ASSERT_FALSE(packets.empty());
    auto inject = [&](const std::vector<u8>& bytes, uint16_t from) {
        if (bytes.empty()) return;
        host::Datagram d;
        d.srcIp = host::kLoopback;
        d.srcPort = from;
        d.dstIp = host::kLoopback;
        d.dstPort = 7400;
        const nwConnection* c = server.At(1);
        // The connection is asked for on each injection, since a damaged packet may have ended it;
        // without one the numbering falls back to 1.
        const uint32_t next = c ? c->GetReceivedSequences().nHighest + 1 : 1;
        d.bytes = from == 7401 ? fixture::Seal(bytes, sender, receiver, next) : fixture::Seal(bytes, 0x5EED0001u, 0, 1);
        ASSERT_TRUE(host::InjectDatagram(d));
        server.Frame(10);
    };
    for (const std::vector<u8>& p : packets) {
        for (uint16_t from : {uint16_t(7401), uint16_t(7499)}) {
            // Tries each proper prefix and then each single-bit change. A 20-byte packet gives 19
            // prefixes and 160 changes, 179 from either port.
            for (size_t n = 1; n < p.size(); ++n) inject(std::vector<u8>(p.begin(), p.begin() + n), from);
            for (size_t bit = 0; bit < p.size() * 8; ++bit) {
                std::vector<u8> flipped = p;
                flipped[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
                inject(flipped, from);
            }
        }
    }
    // A damaged packet can still parse as something valid, so no particular outcome is expected,
    // just that connection counts and buffer fills stay within their limits. Empty slots are
    // skipped.
    server.Run([] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        EXPECT_LE(s->GetNumConnections(), s->GetMaxConnections());
        for (int i = 0; i < s->GetMaxConnections(); ++i)
            if (nwConnection* c = s->GetConnectionAt(i)) {
                EXPECT_LE(c->GetOutBufferFill(), c->GetReliableBufferSize());
                EXPECT_LE(c->GetInBufferFill(), c->GetReliableBufferSize());
            }
    });
}

// --- Registry and the layer's messages ---------------------------------------------------------------

TEST(nwMsgType, TheUnitRegistersItsKindsAndTheFirstRegistrationStays) {
    const struct {
        unsigned id;
        const char* name;
    } kinds[] = {{1, "nwMsgConnectionAccepted"}, {3, "nwMsgVoice"}, {4, "nwMsgVoiceUpdateStatus"},
                 {47, "nwMsgCheckSession"}, {48, "nwMsgDisconnect"}};
    for (const auto& k : kinds) {
        const nwMsgType* t = nwMsgType::Find(k.id);
        ASSERT_NE(t, nullptr) << k.id;
        EXPECT_STREQ(t->GetName(), k.name);
        EXPECT_EQ(t->GetTypeId(), k.id);
        EXPECT_EQ(t->GetFlag(), 0);
    }
    EXPECT_EQ(nwMsgType::Find(0), nullptr) << "id 0 stays empty";
    EXPECT_EQ(nwMsgType::Find(2), nullptr);
    EXPECT_EQ(nwMsgType::Find(64), nullptr);
    // Registering an id that is already taken returns the existing type, and the new name and flag
    // are ignored.
    nwMsgType* again = nwMsgType::InitializeType(48, 1, "other", nullptr);
    EXPECT_EQ(again, nwMsgDisconnect::Type());
    EXPECT_STREQ(again->GetName(), "nwMsgDisconnect");
    EXPECT_EQ(again->GetFlag(), 0);
}

TEST(nwMsgBuffer, AlignsToAtLeastFourAndRefusesWhatDoesNotFit) {
    nwMsgBuffer b;
    auto* first = static_cast<unsigned char*>(b.Malloc(3, 1));
    auto* second = static_cast<unsigned char*>(b.Malloc(8, 16));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    // The second block may start no earlier than the end of the first, whatever padding its
    // alignment of 16 adds.
    EXPECT_GE(second - first, 3);
    // A request for the whole size cannot fit once the two blocks above have taken space; it gives
    // null.
    EXPECT_EQ(b.Malloc(nwMsgBuffer::kSize, 4), nullptr);
}

class nwSystemMsgTest : public NetTest {};

TEST_F(nwSystemMsgTest, ANonListeningConnectionAcceptedIsOneBit) {
    NetMachine m(7500);
    m.Run([] {
        // The socket is created directly and not through Host, which gives the non-listening case.
        nwSocket* s = nwNetworkManager::CreateGameSocket(4, 7500);
        unsigned char bytes[16];
        cOutStream out(bytes, sizeof bytes, false);
        nwConnection::BuildMessage(nwMsgConnectionAccepted(), out, s->GetHandle(), nwAddress(), nwConnectionHandle());
        // The offset counts bits. The single bit written is 0 and sits lowest in the first byte.
        EXPECT_EQ(out.GetCurrentOffset(), 1);
        EXPECT_EQ(bytes[0] & 1, 0);
    });
}

TEST_F(nwSystemMsgTest, VoiceLongerThanItsStoreIsNotTaken) {
    NetMachine m(7500);
    m.Run([] {
        nwSocket* s = nwNetworkManager::CreateGameSocket(4, 7500);
        const nwConnectionHandle h = s->CreateConnection(fixture::LoopbackAddress(7501), 1);
        // 512 bytes fill the store exactly and 513 is one too many. The length field has 10 bits,
        // so it can carry values up to 1023 and the reader has to check the limit itself.
        for (const auto& [length, taken] : {std::pair{512, true}, std::pair{513, false}}) {
            fixture::WireBits b;
            b.Bits(0, 1).Bits(9, 8).Bits(0, 1).Bits(static_cast<uint32_t>(length), 10);
            b.Raw(std::vector<uint8_t>(static_cast<size_t>(length), 0x77));
            cInStream in(b.bytes.data(), static_cast<int>(b.bytes.size()));
            in.SetFullPrecision(false);
            nwMsgVoice voice;
            voice.Read(in, s->GetHandle(), fixture::LoopbackAddress(7501), h);
            EXPECT_EQ(voice.m_bRead, taken) << length;
            // A refused message leaves the length at 0, so nobody takes the oversized value for
            // stored data.
            EXPECT_EQ(voice.m_nLength, taken ? length : 0);
            if (taken) {
                // Index 511 is the last byte of the longest message that is taken.
                EXPECT_EQ(voice.m_data[511], 0x77);
            }
        }
        // From nobody known: not read at all.
        fixture::WireBits b;
        b.Bits(0, 1).Bits(9, 8).Bits(1, 1).Bits(0, 1);
        cInStream in(b.bytes.data(), static_cast<int>(b.bytes.size()));
        nwMsgVoice voice;
        // The sender's address has no connection here and the handle is a default one.
        voice.Read(in, s->GetHandle(), fixture::LoopbackAddress(7502), nwConnectionHandle());
        EXPECT_FALSE(voice.m_bRead);
    });
}

}  // namespace
