// What strangers and replays can do to a session: join cookies (a slot only for a
// joiner that receives at its address, and no more bytes sent to a stranger than it
// sent), the sequence window that refuses a captured stream replayed, and the random
// streams a join must leave alone.
#include "tests/network/NetTestKit.h"

#include <random>
#include <string>

#include "core/cRandom.h"
#include "network/nwJoinCookie.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_time.h"
#include "tests/support/WirePeer.h"

namespace {

using fixture::NetMachine;
using nettest::NetTest;

class nwStrangersTest : public NetTest {
protected:
    void TearDown() override {
        host::SetClockFrozen(false);
        NetTest::TearDown();
    }
};

std::vector<unsigned int> ReceivedBy(NetMachine* m) {
    std::vector<unsigned int> v;
    for (auto& g : nettest::Got())
        if (g.first == m) v.push_back(g.second);
    return v;
}

void Inject(uint16_t from, uint16_t to, const std::vector<uint8_t>& bytes) {
    host::Datagram d;
    d.srcIp = host::kLoopback;
    d.srcPort = from;
    d.dstIp = host::kLoopback;
    d.dstPort = to;
    d.bytes = bytes;
    ASSERT_TRUE(host::InjectDatagram(d));
}

// The reference vectors of the hash's authors: key 00 01 .. 0f over no bytes and over
// the 15 bytes 00 01 .. 0e.
TEST(nwSipHash24, GivesTheReferenceVectors) {
    const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
    unsigned char bytes[15];
    for (int i = 0; i < 15; ++i) bytes[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(nwSipHash24(k0, k1, bytes, 0), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(nwSipHash24(k0, k1, bytes, 15), 0xa129ca6149be45e5ull);
}

TEST(nwJoinSecret, ACookieHoldsOnlyForItsAddressHalfAndSecretForFiveSeconds) {
    const nwJoinSecret secret(0x1111222233334444ull, 0x5555666677778888ull);
    const nwAddress a = fixture::LoopbackAddress(7101);
    const nwJoinCookie cookie = secret.Make(a, 0xABCD0001u, 1000);
    EXPECT_EQ(cookie.nTime, 1000u);
    const struct {
        const char* what;
        nwJoinSecret secret;
        nwAddress from;
        uint32_t key, now;
        bool good;
    } cases[] = {
        {"as made", secret, a, 0xABCD0001u, 1000, true},
        {"five seconds on", secret, a, 0xABCD0001u, 1005, true},
        {"six seconds on", secret, a, 0xABCD0001u, 1006, false},
        {"a second before it was made", secret, a, 0xABCD0001u, 999, false},
        {"another port", secret, fixture::LoopbackAddress(7102), 0xABCD0001u, 1000, false},
        {"another key half", secret, a, 0xABCD0003u, 1000, false},
        {"another secret", nwJoinSecret(0x1111222233334444ull, 0x5555666677778889ull), a, 0xABCD0001u, 1000, false},
    };
    for (const auto& k : cases) EXPECT_EQ(k.secret.Check(cookie, k.from, k.key, k.now), k.good) << k.what;
    nwJoinCookie late = cookie;
    late.nTime = 1003;  // a stranger moving the time on
    EXPECT_FALSE(secret.Check(late, a, 0xABCD0001u, 1003));
}

// 2,000 connects a second from 300 ports (a tenth of that each 0.1 s frame), none of
// their senders able to receive there, half with made-up cookies: the real client
// still joins and plays, the host never holds a stranger, and it sends the strangers
// no more bytes than they sent it.
TEST_F(nwStrangersTest, AFloodOfConnectsFromManyPortsLeavesTheSlotsToTheRealClient) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(8));
    const unsigned version = static_cast<unsigned>(server.Run([] { return nwNetworkManager::GetGameVersion(); }));
    ASSERT_TRUE(client.Join(server.Address()));
    host::TakeDatagramRecord();
    const unsigned int seed = 6007u;
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    constexpr uint16_t kFirstPort = 20000;
    constexpr int kPorts = 300, kPerFrame = 200, kMessages = 20;
    unsigned long long floodBytes = 0, answerBytes = 0;
    int next = 0;
    unsigned int sentByServer = 0, sentByClient = 0;
    const std::vector<NetMachine*> both = {&server, &client};
    for (int frame = 0; frame < 80; ++frame) {
        for (int i = 0; i < kPerFrame; ++i, ++next) {
            fixture::WirePacket p;
            if (next % 2)
                p.Connect(rng(), version, 0, nwJoinSecret::Now(), static_cast<uint64_t>(rng()) << 32 | rng());
            else
                p.Connect(rng(), version, 0);
            const std::vector<uint8_t> sealed = fixture::Seal(p.w.bytes, rng() | 1u, 0, 1 + rng() % 8);
            floodBytes += sealed.size();
            Inject(static_cast<uint16_t>(kFirstPort + next % kPorts), 7100, sealed);
        }
        // Once joined the two play: a numbered reliable message each way a frame.
        nwSocket* s = client.Socket();
        if (client.PeerIndex() == 1 && s && s->GetStatus() == nwSocket::kStatusConnected) {
            server.Run([&] {
                if (sentByServer < kMessages && nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->Send(
                                                    nwConnection::kReliable, nettest::tRecordMsg(sentByServer), 0, nullptr))
                    ++sentByServer;
            });
            client.Run([&] {
                if (sentByClient < kMessages && nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(
                                                    nwConnection::kReliable, nettest::tRecordMsg(sentByClient), 0, nullptr))
                    ++sentByClient;
            });
        }
        fixture::NetFrame(both, 60);
        for (const host::Datagram& d : host::TakeDatagramRecord())
            if (d.srcPort == 7100 && d.dstPort >= kFirstPort && d.dstPort < kFirstPort + kPorts) answerBytes += d.bytes.size();
    }
    EXPECT_TRUE(client.failures.empty());
    EXPECT_TRUE(server.failures.empty());
    EXPECT_EQ(client.PeerIndex(), 1);
    EXPECT_EQ(server.Socket()->GetNumConnections(), 1);
    std::vector<unsigned int> expected(kMessages);
    for (unsigned int i = 0; i < kMessages; ++i) expected[i] = i;
    EXPECT_EQ(ReceivedBy(&client), expected);
    EXPECT_EQ(ReceivedBy(&server), expected);
    EXPECT_GT(answerBytes, 0u) << "the strangers' connects were answered";
    EXPECT_LE(answerBytes, floodBytes);
    // Every made-up cookie was thrown away.
    EXPECT_EQ(server.Socket()->GetDropCounts().nStranger, next / 2);
}

// One connect from a stranger's port, with no cookie, a made-up one, or another
// build's version, draws one answer no larger than itself (a cookie), and nothing more
// while three seconds pass; the other build is not named before it brings the cookie.
TEST_F(nwStrangersTest, AStrangersConnectDrawsNoMoreBytesThanItSent) {
    enum Kind { kNoCookie, kMadeUp, kOtherBuild };
    for (const Kind kind : {kNoCookie, kMadeUp, kOtherBuild}) {
        SCOPED_TRACE(kind);
        NetMachine server(7100);
        ASSERT_TRUE(server.Host(8));
        const unsigned version = static_cast<unsigned>(server.Run([] { return nwNetworkManager::GetGameVersion(); }));
        fixture::WirePacket p;
        if (kind == kMadeUp)
            p.Connect(77, version, 0, nwJoinSecret::Now(), 0x0123456789ABCDEFull);
        else
            p.Connect(77, kind == kOtherBuild ? version + 1 : version, 0);
        const std::vector<uint8_t> sealed = fixture::Seal(p.w.bytes, 0x5EED0003u, 0, 1);
        host::TakeDatagramRecord();
        host::TakeReportLog();
        Inject(20000, 7100, sealed);
        for (int i = 0; i < 30; ++i) server.Frame(60);
        size_t bytes = 0;
        int answers = 0;
        for (const host::Datagram& d : host::TakeDatagramRecord())
            if (d.dstPort == 20000) {
                bytes += d.bytes.size();
                ++answers;
                // The answer is a cookie chunk for the half the connect was sealed with.
                uint32_t sender = 1, receiver = 0;
                const std::vector<uint8_t> packet = fixture::Unseal(d.bytes, &sender, &receiver);
                ASSERT_GE(packet.size(), 2u);
                EXPECT_EQ(packet[1] & 0xF, 11);
                EXPECT_EQ(sender, 0u);
                EXPECT_EQ(receiver, 0x5EED0003u);
            }
        EXPECT_EQ(answers, 1);
        EXPECT_LE(bytes, sealed.size());
        EXPECT_EQ(server.Socket()->GetNumConnections(), 0);
        EXPECT_EQ(host::TakeReportLog().find("runs another build"), std::string::npos);
    }
}

// The client's life is captured from the host's side of the wire: over a thousand
// reliable blocks (so block ids wrap past where old ones look new again), with
// acknowledgements and pings. Then the client dies, and its whole stream is played
// to the host again each second: nothing of it is read, and the dead client times
// out ten seconds after its last real packet, as if nothing had been sent.
TEST_F(nwStrangersTest, ACapturedStreamReplayedInTheSessionChangesNothingAndTheDeadPeerTimesOut) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(2));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    host::TakeDatagramRecord();
    nettest::Got().clear();
    constexpr unsigned int kBlocks = 1100;
    const std::vector<NetMachine*> both = {&server, &client};
    for (unsigned int i = 0; i < kBlocks; ++i) {
        client.Run([&] {
            nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(nwConnection::kReliable, nettest::tRecordMsg(i),
                                                                       0, nullptr);
        });
        fixture::NetFrame(both, 10);
    }
    // The last exchange with the clock held, so the host's last real packet is "now".
    host::SetClockFrozen(true);
    fixture::NetFrame(both, 10);
    fixture::NetFrame(both, 10);
    std::vector<unsigned int> expected(kBlocks);
    for (unsigned int i = 0; i < kBlocks; ++i) expected[i] = i;
    ASSERT_EQ(ReceivedBy(&server), expected);
    std::vector<std::vector<uint8_t>> capture;
    for (const host::Datagram& d : host::TakeDatagramRecord())
        if (d.srcPort == 7101 && d.dstPort == 7100) capture.push_back(d.bytes);
    ASSERT_GE(capture.size(), kBlocks);
    nettest::Got().clear();

    const nwDropCounts before = server.Socket()->GetDropCounts();
    int replayed = 0;
    for (int second = 1; second <= 11; ++second) {
        host::AdvanceClock(second <= 10 ? cSecondsToTicks(1.0) : 1);
        for (const std::vector<uint8_t>& bytes : capture) {
            Inject(7101, 7100, bytes);
            ++replayed;
        }
        server.Frame(10);
        EXPECT_TRUE(nettest::Got().empty()) << second;
        if (second <= 10) {
            EXPECT_TRUE(server.failures.empty()) << "timed out early, at " << second;
        }
    }
    ASSERT_EQ(server.failures.size(), 1u) << "the replays kept a dead client";
    EXPECT_EQ(server.failures[0].slot, 1);
    EXPECT_EQ(server.failures[0].error, nwConnection::kErrorTimeout);
    const nwDropCounts after = server.Socket()->GetDropCounts();
    EXPECT_EQ(after.nReplayed - before.nReplayed, replayed);
}

// A client's whole first session, its join among it, played back to the host later:
// once the client has left and the cookies it brought are old, it takes no slot; while
// the client is back in a session of its own, it changes nothing there.
TEST_F(nwStrangersTest, AStreamCapturedInAnEarlierSessionTakesNoSlotAndMovesNothing) {
    NetMachine server(7100);
    ASSERT_TRUE(server.Host(4));
    host::TakeDatagramRecord();
    std::vector<std::vector<uint8_t>> earlier;
    {
        NetMachine client(7101);
        ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
        for (unsigned int i = 0; i < 30; ++i) {
            client.Run([&] {
                nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(nwConnection::kReliable,
                                                                           nettest::tRecordMsg(i), 0, nullptr);
            });
            fixture::NetFrame({&server, &client}, 10);
        }
        fixture::NetFrame({&server, &client}, 10);
        ASSERT_EQ(ReceivedBy(&server).size(), 30u);
        for (const host::Datagram& d : host::TakeDatagramRecord())
            if (d.srcPort == 7101 && d.dstPort == 7100) earlier.push_back(d.bytes);
    }  // the client leaves, telling the host
    server.Frame(10);
    ASSERT_EQ(server.Socket()->GetNumConnections(), 0);
    ASSERT_EQ(server.failures.size(), 1u);
    EXPECT_EQ(server.failures[0].error, nwConnection::kErrorClosed);
    server.failures.clear();
    nettest::Got().clear();

    host::SetClockFrozen(true);
    host::AdvanceClock(cSecondsToTicks(static_cast<double>(nwJoinCookie::kLifeSeconds + 1)));
    for (const std::vector<uint8_t>& bytes : earlier) Inject(7101, 7100, bytes);
    for (int i = 0; i < 10; ++i) server.Frame(10);
    EXPECT_EQ(server.Socket()->GetNumConnections(), 0) << "an old join took a slot";
    EXPECT_TRUE(nettest::Got().empty());
    EXPECT_TRUE(server.failures.empty());

    // The client comes back on the same port, and the old stream is played meanwhile.
    NetMachine again(7101);
    ASSERT_TRUE(nettest::JoinAll(server, {&again}, {&server, &again}));
    const nwDropCounts before = server.Socket()->GetDropCounts();
    for (const std::vector<uint8_t>& bytes : earlier) Inject(7101, 7100, bytes);
    for (unsigned int i = 100; i < 110; ++i) {
        again.Run([&] {
            nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(nwConnection::kReliable, nettest::tRecordMsg(i),
                                                                       0, nullptr);
        });
        fixture::NetFrame({&server, &again}, 10);
    }
    fixture::NetFrame({&server, &again}, 10);
    std::vector<unsigned int> expected;
    for (unsigned int i = 100; i < 110; ++i) expected.push_back(i);
    EXPECT_EQ(ReceivedBy(&server), expected);
    EXPECT_TRUE(server.failures.empty());
    EXPECT_TRUE(again.failures.empty());
    EXPECT_EQ(server.Socket()->GetNumConnections(), 1);
    EXPECT_EQ(server.Socket()->GetDropCounts().Total() - before.Total(), static_cast<int>(earlier.size()));
}

// A stranger's whole join and leave draws nothing from the game's random streams: with
// both seeded, their next numbers are still their first.
TEST_F(nwStrangersTest, AJoinDrawsNothingFromTheGamesRandomStreams) {
    constexpr unsigned int kSeed = 424242u, kInternalSeed = 777u;
    cSetRandomSeed(kSeed, 0);
    cSetIRandomSeed(kInternalSeed, 0);
    {
        NetMachine server(7100), client(7101), stranger(7102);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(nettest::JoinAll(server, {&client, &stranger}, {&server, &client, &stranger}));
        stranger.Run([] { nwNetworkManager::GetGameSocket()->Destroy(); });
        fixture::NetFrame({&server, &client}, 60);
        EXPECT_EQ(server.Socket()->GetNumConnections(), 1);
    }
    unsigned int counter = 0;
    const unsigned int firstGameplay = cRandomNumber(counter, kSeed);
    counter = 0;
    const unsigned int firstInternal = cRandomNumber(counter, kInternalSeed);
    EXPECT_EQ(cRand(), firstGameplay);
    EXPECT_EQ(cIRand(), firstInternal);
}

}  // namespace
