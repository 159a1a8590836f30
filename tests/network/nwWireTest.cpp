// The wire protocol of one connection: block limits, what an idle connection sends,
// connect resends, block ids and their wrap, the reliable buffers, acknowledgements,
// lost counts, chunk codes, and the ping and send-rate measures.
#include "tests/network/NetTestKit.h"

#include "network/nwSystemMessages.h"
#include "tests/support/WirePeer.h"

namespace {

using fixture::NetMachine;
using nettest::NetTest;

constexpr uint16_t kPeerPort = 7300;

// A machine with one connection to a peer port nobody listens on, made connected
// by hand so that nothing but the test's own steps runs on it.
class nwWireTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m = std::make_unique<NetMachine>(7200);
    }
    void TearDown() override {
        m.reset();
        NetTest::TearDown();
    }
    // Runs f(connection) inside the machine; the connection is made on first use.
    template <typename F>
    void With(F f, int bufferSize = 16384) {
        m->Run([&] {
            if (!nwNetworkManager::GetGameSocket()) {
                nwNetworkManager::s_hGameSocket =
                    nwSocket::Create(nwTransport::kTypeDatagram, 7200, 1, 8, bufferSize);
                nwSocket* s = nwNetworkManager::GetGameSocket();
                s->Listen(true, nullptr, nullptr, nullptr);
                nwConnection* c = s->CreateConnection(fixture::LoopbackAddress(kPeerPort), 1).GetPointer();
                c->AllocateBuffers();
                c->SetStatus(nwConnection::kStatusConnected);
                // What earlier machines sent (their closing) is not this one's.
                host::TakeDatagramRecord();
            }
            f(nwNetworkManager::GetGameSocket()->GetConnectionAt(1));
        });
    }
    // What went to the peer, each packet out of its seal.
    std::vector<host::Datagram> SentToPeer() {
        std::vector<host::Datagram> out;
        for (host::Datagram& d : host::TakeDatagramRecord()) {
            if (d.dstPort != kPeerPort) continue;
            std::vector<uint8_t> packet = fixture::Unseal(d.bytes);
            EXPECT_FALSE(packet.empty()) << "a datagram without a valid seal";
            d.bytes = std::move(packet);
            out.push_back(std::move(d));
        }
        return out;
    }
    // Whether a packet holds a block chunk of the code with this id and length.
    static bool HasBlock(const std::vector<uint8_t>& packet, uint32_t code, uint32_t id, uint32_t length) {
        fixture::WireReader r(packet);
        r.Bits(8);  // compressed flag and padding
        while (!r.past && (r.Position() + 7) / 8 < packet.size()) {
            const uint32_t c = r.Bits(4);
            if (c == 3 || c == 4) {
                r.Bits(12);
            } else if (c == 6) {
                r.Bits(10);
            } else if (c >= 7 && c <= 9) {
                const uint32_t i = r.Bits(10), n = r.Bits(10);
                if (c == code && i == id && n == length) return true;
                r.Align();
                r.Bits(0);
                for (uint32_t k = 0; k < n; ++k) r.Bits(8);
            } else {
                return false;
            }
        }
        return false;
    }
    // Hands a packet from the peer to the connection's receive step, chunk by chunk.
    void Deliver(nwConnection* c, const std::vector<uint8_t>& bytes) {
        nwInPacket packet;
        nettest::Fill(packet, bytes);
        while (packet.NumBytesRead() < static_cast<int>(bytes.size())) {
            unsigned int code = 0;
            packet.Read(code, 4, false);
            if (packet.IsUnderflow() || !c->Receive(static_cast<int>(code), packet)) break;
        }
    }
    std::vector<unsigned int> Values() {
        std::vector<unsigned int> v;
        for (auto& g : nettest::Got()) v.push_back(g.second);
        return v;
    }
    static std::vector<uint8_t> Record(unsigned int v) {
        return fixture::WireMessage(63, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                         static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    std::unique_ptr<NetMachine> m;
};

TEST_F(nwWireTest, APayloadOf1021BytesQueuesAnd1022FailsWithEight) {
    With([](nwConnection* c) {
        EXPECT_TRUE(c->Send(nwConnection::kReliable, nettest::tSizedMsg(1021), 0, nullptr));
        EXPECT_EQ(c->GetBlockBytes(nwConnection::kReliable), 1023);
        EXPECT_EQ(nwConnection::s_localError[1], 0);
        EXPECT_FALSE(c->Send(nwConnection::kUnreliable, nettest::tSizedMsg(1022), 0, nullptr));
        EXPECT_EQ(nwConnection::s_localError[1], nwConnection::kErrorMessageTooLong);
        EXPECT_EQ(c->GetBlockBytes(nwConnection::kUnreliable), 0);
    });
}

TEST_F(nwWireTest, AMessageThatWouldFillABlockTo1024StartsTheNextBlock) {
    // First message 1,000 + 2 bytes; the second's size decides.
    for (const auto& [second, flushed] : {std::pair{20, true}, std::pair{19, false}}) {
        m = std::make_unique<NetMachine>(7200);
        With([&](nwConnection* c) {
            ASSERT_TRUE(c->Send(nwConnection::kUnreliable, nettest::tSizedMsg(1000), 0, nullptr));
            ASSERT_TRUE(c->Send(nwConnection::kUnreliable, nettest::tSizedMsg(second), 0, nullptr));
            EXPECT_EQ(c->GetLastSentId(nwConnection::kUnreliable), flushed ? 1u : 0u) << second;
            EXPECT_EQ(c->GetBlockBytes(nwConnection::kUnreliable), flushed ? second + 2 : 1002 + second + 2);
        });
    }
}

TEST_F(nwWireTest, AnIdleConnectionAcknowledgesEvery40TicksWhenFlushed) {
    With([&](nwConnection* c) {
        // The peer's first reliable block, id 1, was taken.
        const std::vector<uint8_t> body = Record(7);
        c->ReceiveReliable(1, body.data(), static_cast<int>(body.size()));
        c->Update(301);
        c->FlushAll();  // acknowledgement and ping
        SentToPeer();
        c->Update(39);
        c->FlushAll();
        EXPECT_TRUE(SentToPeer().empty());
        c->Update(1);
        c->FlushAll();
        const std::vector<host::Datagram> sent = SentToPeer();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, (std::vector<u8>{0x00, 0x16, 0x00}));
    });
}

TEST_F(nwWireTest, ConnectChunksLeaveEvery240TicksAfterTheFirst240) {
    m->Run([&] {
        nwNetworkManager::s_hGameSocket = nwSocket::Create(nwTransport::kTypeDatagram, 7200, 1, 8, 16384);
        nwSocket* s = nwNetworkManager::GetGameSocket();
        nwConnection* c = s->Connect(fixture::LoopbackAddress(kPeerPort), false, 0).GetPointer();
        ASSERT_NE(c, nullptr);
        std::vector<int> times;
        for (int step = 0; step < 16; ++step) {
            c->Update(60);
            for (const host::Datagram& d : SentToPeer()) {
                ASSERT_GE(d.bytes.size(), 2u);
                EXPECT_EQ(d.bytes[1] & 0xF, 0) << "connect chunk";
                times.push_back(c->GetTime());
            }
        }
        EXPECT_EQ(times, (std::vector<int>{300, 600, 900}));
    });
}

TEST_F(nwWireTest, ReliableIdsWrapAndWaitingBlocksFollowInOrder) {
    With([&](nwConnection* c) {
        for (unsigned int id = 1; id <= 1022; ++id) c->ReceiveReliable(id, nullptr, 0);
        for (unsigned int id : {0u, 1u}) {
            const std::vector<uint8_t> body = Record(id);
            c->ReceiveReliable(id, body.data(), static_cast<int>(body.size()));
        }
        unsigned int waiting[4];
        ASSERT_EQ(c->GetInBlockIds(waiting, 4), 2);
        EXPECT_EQ(waiting[0], 0u);
        EXPECT_EQ(waiting[1], 1u);
        EXPECT_TRUE(Values().empty());
        const std::vector<uint8_t> body = Record(1023);
        c->ReceiveReliable(1023, body.data(), static_cast<int>(body.size()));
        EXPECT_EQ(Values(), (std::vector<unsigned int>{1023, 0, 1}));
        EXPECT_EQ(c->GetInBlockIds(nullptr, 0), 0);
        EXPECT_EQ(c->GetLastReceivedId(nwConnection::kReliable), 1u);
    });
}

TEST_F(nwWireTest, BlocksTooFarAheadAndDuplicatesAreDropped) {
    With([&](nwConnection* c) {
        const std::vector<uint8_t> body = Record(9);
        c->ReceiveReliable(255, body.data(), static_cast<int>(body.size()));
        c->ReceiveReliable(256, body.data(), static_cast<int>(body.size()));
        c->ReceiveReliable(255, body.data(), static_cast<int>(body.size()));
        unsigned int ids[4];
        ASSERT_EQ(c->GetInBlockIds(ids, 4), 1);
        EXPECT_EQ(ids[0], 255u);
        c->ReceiveReliable(1, body.data(), static_cast<int>(body.size()));
        c->ReceiveReliable(1, body.data(), static_cast<int>(body.size()));
        EXPECT_EQ(Values().size(), 1u) << "the duplicate of a delivered block is dropped";
    });
}

TEST_F(nwWireTest, AnAcknowledgementAcrossTheWrapKeepsWhatFollowsIt) {
    With([&](nwConnection* c) {
        auto sendOne = [&] {
            ASSERT_TRUE(c->Send(nwConnection::kReliable, nettest::tRecordMsg(1), 0, nullptr));
            c->Flush(nwConnection::kReliable);
        };
        auto ack = [&](unsigned int id) { Deliver(c, fixture::WirePacket().Ack(id).w.bytes); };
        for (int i = 0; i < 1021; ++i) {
            sendOne();
            if (i % 100 == 99) ack(c->GetLastSentId(nwConnection::kReliable));
        }
        ack(1021);
        EXPECT_EQ(c->GetOutBlockIds(nullptr, 0), 0);
        for (int i = 0; i < 5; ++i) sendOne();
        unsigned int ids[8];
        ASSERT_EQ(c->GetOutBlockIds(ids, 8), 5);
        EXPECT_EQ(std::vector<unsigned int>(ids, ids + 5), (std::vector<unsigned int>{1022, 1023, 0, 1, 2}));
        ack(1023);
        ASSERT_EQ(c->GetOutBlockIds(ids, 8), 3);
        EXPECT_EQ(std::vector<unsigned int>(ids, ids + 3), (std::vector<unsigned int>{0, 1, 2}));
        EXPECT_EQ(nwConnection::s_localError[1], 0);
    });
}

TEST_F(nwWireTest, AnUnreliableGapCountsTheBlocksBetweenAsLost) {
    const struct {
        std::vector<unsigned int> ids;
        int lost;
        size_t delivered;
    } cases[] = {
        {{1, 2, 3}, 0, 3}, {{1, 5}, 3, 2}, {{3, 3}, 2, 1}, {{4, 2}, 3, 1}, {{255}, 254, 1}, {{256}, 0, 0},
    };
    for (const auto& k : cases) {
        m = std::make_unique<NetMachine>(7200);
        nettest::Got().clear();
        With([&](nwConnection* c) {
            const std::vector<uint8_t> body = Record(1);
            for (unsigned int id : k.ids)
                c->ReceiveUnreliable(nwConnection::kUnreliable, id, body.data(), static_cast<int>(body.size()));
            EXPECT_EQ(c->GetLostCount(nwConnection::kUnreliable), k.lost) << k.ids[0];
            EXPECT_EQ(nettest::Got().size(), k.delivered) << k.ids[0];
        });
    }
}

TEST_F(nwWireTest, ChunkTwelveEndsThePacket) {
    With([&](nwConnection* c) {
        fixture::WirePacket p;
        p.Block(0, 1, Record(1)).Code(12).Block(0, 2, Record(2));
        Deliver(c, p.w.bytes);
        EXPECT_EQ(Values(), (std::vector<unsigned int>{1}));
    });
}

TEST_F(nwWireTest, LengthsBeyondThePacketOrBlockDropTheRest) {
    With([&](nwConnection* c) {
        // A block that claims 200 bytes of a packet that holds 6.
        Deliver(c, fixture::WirePacket().Block(0, 1, Record(1), 200).w.bytes);
        // A message that claims 100 bytes of a block of 6, then a good one after it.
        const std::vector<uint8_t> body = fixture::Concat(fixture::WireMessage(63, {1, 2, 3, 4}, 100), Record(3));
        Deliver(c, fixture::WirePacket().Block(0, 2, body).w.bytes);
        EXPECT_TRUE(Values().empty());
        Deliver(c, fixture::WirePacket().Block(0, 3, Record(4)).w.bytes);
        EXPECT_EQ(Values(), (std::vector<unsigned int>{4}));
    });
}

TEST_F(nwWireTest, UnassignedIdsAreSkippedAndTheNextMessageRuns) {
    With([&](nwConnection* c) {
        const std::vector<uint8_t> body = fixture::Concat(
            fixture::Concat(fixture::WireMessage(0, {1, 2, 3}), fixture::WireMessage(2, {})), Record(5));
        Deliver(c, fixture::WirePacket().Block(2, 1, body).w.bytes);
        EXPECT_EQ(Values(), (std::vector<unsigned int>{5}));
    });
}

TEST_F(nwWireTest, TheOutBufferFitsEntriesByTheirRoundedSize) {
    // 30 bytes of configured buffer hold 28: one entry of a 16-byte block, not of 17.
    const struct {
        int configured, payload;
        bool fits;
    } cases[] = {{30, 14, true}, {30, 15, false}, {32, 18, true}, {-5, 1, false}, {0, 1, false}};
    for (const auto& k : cases) {
        m = std::make_unique<NetMachine>(7200);
        With(
            [&](nwConnection* c) {
                EXPECT_EQ(c->GetReliableBufferSize(), k.configured < 0 ? 0 : k.configured & ~3);
                ASSERT_TRUE(c->Send(nwConnection::kReliable, nettest::tSizedMsg(k.payload), 0, nullptr));
                c->Flush(nwConnection::kReliable);
                EXPECT_EQ(nwConnection::s_localError[1], k.fits ? 0 : nwConnection::kErrorBufferFull)
                    << k.configured << " " << k.payload;
                EXPECT_LE(c->GetOutBufferFill(), c->GetReliableBufferSize());
                // A full buffer closes the connection, yet the packet holding the block
                // goes out once: the block chunk (code 9, id 1, the payload's length plus
                // its 2-byte message header) is in it.
                const std::vector<host::Datagram> sent = SentToPeer();
                ASSERT_EQ(sent.size(), 1u) << k.configured << " " << k.payload;
                EXPECT_TRUE(HasBlock(sent[0].bytes, 9, 1, static_cast<uint32_t>(k.payload) + 2))
                    << k.configured << " " << k.payload;
                // Past the resend delay only a live connection sends the block again.
                c->Update(300);
                c->FlushAll();
                EXPECT_EQ(SentToPeer().size(), k.fits ? 1u : 0u) << k.configured << " " << k.payload;
            },
            k.configured);
    }
}

// --- Timing ----------------------------------------------------------------------------------------

TEST(nwConnectionTiming, LinkQualityFallsFromPointTwoToOneSecond) {
    const struct {
        float ping, quality;
    } cases[] = {{0.0f, 1.0f}, {0.2f, 1.0f}, {0.6f, 0.5f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(nwConnection::LinkQuality(c.ping), c.quality, 1e-6f) << c.ping;
}

TEST_F(nwWireTest, OneUpdateWithA600TickRoundTripGivesAPingOfOneHundredth) {
    With([&](nwConnection* c) {
        // Now is 0: an echoed time of 1,988 units is 600 ticks ago modulo 4,096 units.
        fixture::WirePacket reply;
        reply.w.Bits(4, 4).Bits(1988, 12);
        Deliver(c, reply.w.bytes);
        EXPECT_EQ(c->GetLastRoundTrip(), 600);
        c->Update(1);
        EXPECT_NEAR(c->GetPing(), 0.01f, 1e-6f);
        EXPECT_NEAR(c->GetLinkQuality(), 1.0f, 1e-6f);
    });
}

TEST_F(nwWireTest, APingIsEchoedModulo4096Units) {
    With([&](nwConnection* c) {
        c->Update(40960);
        c->Flush(nwConnection::kUnreliable);
        const std::vector<host::Datagram> sent = SentToPeer();
        ASSERT_EQ(sent.size(), 1u);
        // Acknowledgement (code 6, id 0) then ping (code 3) with its 12-bit time.
        fixture::WireReader r(sent[0].bytes);
        r.Bits(8);
        EXPECT_EQ(r.Bits(4), 6u);
        EXPECT_EQ(r.Bits(10), 0u);
        EXPECT_EQ(r.Bits(4), 3u);
        EXPECT_EQ(r.Bits(12), 0u);
        c->Update(130);
        fixture::WirePacket reply;
        reply.w.Bits(4, 4).Bits(0, 12);
        Deliver(c, reply.w.bytes);
        EXPECT_EQ(c->GetLastRoundTrip(), 130);
    });
}

TEST_F(nwWireTest, TheSendRateIsSmoothed) {
    With([&](nwConnection* c) {
        c->Update(301);
        // 8 bytes of flag, acknowledgement, ping and block chunk, then a 1,002-byte block;
        // then 4 bytes and a 186-byte block.
        ASSERT_TRUE(c->Send(nwConnection::kUnreliable, nettest::tSizedMsg(1000), 0, nullptr));
        c->Flush(nwConnection::kUnreliable);
        ASSERT_TRUE(c->Send(nwConnection::kUnreliable, nettest::tSizedMsg(184), 0, nullptr));
        c->Flush(nwConnection::kUnreliable);
        const std::vector<host::Datagram> sent = SentToPeer();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].bytes.size() + sent[1].bytes.size(), 1200u);
        // The rate counts whole datagrams, two 16-byte seals included: 1,232 bytes in
        // 0.1 s is 12,320 a second, taken at 0.035 from 0; then 0 a second at 0.015.
        c->Update(60);
        EXPECT_NEAR(c->GetSendRate(), 431.2f, 0.01f);
        c->Update(60);
        EXPECT_NEAR(c->GetSendRate(), 424.732f, 0.01f);
    });
}

}  // namespace
