// Sockets over the switchboard: the join of many machines into a full mesh, rejects,
// handles, closing, errors and their callbacks, and the manager's socket and lobby.
#include "tests/network/NetTestKit.h"

#include <memory>
#include <string>

#include "core/cTimeValue.h"
#include "network/nwSystemMessages.h"
#include "sdk/hostcontrol_time.h"
#include "tests/support/WirePeer.h"

namespace {

using fixture::NetMachine;
using nettest::NetTest;

using Machines = std::vector<NetMachine*>;

// One host on port 7100 and its clients on 7101 and up, built but not yet joined. The two Machines
// lists hold plain pointers into server and owned, so they are valid just as long as the Mesh. The
// list all, host first, is what the frames are run on; clientList is what joins. Host's result is
// kept in hosted for the test to check, as gtest's ASSERT macros do not work in a constructor.
struct Mesh {
    explicit Mesh(int clients, int capacity = 8) : server(7100) {
        for (int i = 0; i < clients; ++i) owned.push_back(std::make_unique<NetMachine>(7101 + i));
        all.push_back(&server);
        for (auto& m : owned) {
            all.push_back(m.get());
            clientList.push_back(m.get());
        }
        hosted = server.Host(capacity);
    }
    NetMachine server;
    std::vector<std::unique_ptr<NetMachine>> owned;
    Machines all, clientList;
    bool hosted;
};

class nwSocketTest : public NetTest {};

TEST_F(nwSocketTest, TheManagerBindsTheConfiguredPortAndNothingWithoutABackend) {
    NetMachine m(0);
    m.Run([] {
        // Asking for port 0xFFFF means the configured port, which shows up below as 9876 in the
        // second address word. An ASSERT in a lambda such as this one leaves the lambda and not
        // the test.
        nwSocket* s = nwNetworkManager::CreateGameSocket(8, 0xFFFF);
        ASSERT_NE(s, nullptr);
        nwAddress a;
        ASSERT_TRUE(s->GetTransport()->GetLocalAddress(&a));
        EXPECT_EQ(a.nWords[1], 9876u);
        EXPECT_EQ(a.nType, 1);
    });
    // With no backend the create gives an empty handle. The second check matters because the first
    // Run made a game socket: the failed create must not leave that one in place.
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    m.Run([] {
        EXPECT_EQ(nwNetworkManager::CreateGameSocket(8, 0xFFFF).Get(), nullptr);
        EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);
    });
}

TEST_F(nwSocketTest, CapacityIsHeldToTheErrorTables) {
    // Each pair is the capacity asked for and the one held: 20 is cut to 8, -3 is raised to 0 and
    // 5 passes unchanged.
    for (const auto& c : {std::pair{20, 8}, std::pair{-3, 0}, std::pair{5, 5}}) {
        NetMachine m(7000);
        m.Run([&] {
            nwSocket* s = nwNetworkManager::CreateGameSocket(c.first, 7000);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->GetMaxConnections(), c.second) << c.first;
        });
    }
}

TEST_F(nwSocketTest, AHostTakesSevenClientsAndRejectsTheEighthWithFour) {
    Mesh mesh(8);
    ASSERT_TRUE(mesh.hosted);
    // Seven clients and the host itself make up the capacity of 8. The eighth machine gets its
    // frames along with the rest but does not join until later.
    Machines seven(mesh.clientList.begin(), mesh.clientList.begin() + 7);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, seven, mesh.all));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(seven[i]->PeerIndex(), i + 1);
        // Every client holds every other one in the slot of its peer index.
        for (int slot = 0; slot < 8; ++slot) {
            nwConnection* c = seven[i]->At(slot);
            // A machine's own slot stays empty. For i = 2 the peer index is 3, so slot 3 is null,
            // slot 0 holds the host and slot 1 holds seven[0].
            if (slot == i + 1) {
                EXPECT_EQ(c, nullptr);
            } else {
                ASSERT_NE(c, nullptr) << i << " " << slot;
                EXPECT_EQ(c->GetStatus(), nwConnection::kStatusConnected);
                EXPECT_EQ(c->GetAddress(), slot == 0 ? mesh.server.Address() : seven[slot - 1]->Address());
            }
        }
    }
    EXPECT_EQ(mesh.server.Socket()->GetNumConnections(), 7);

    NetMachine& eighth = *mesh.clientList[7];
    // Taking the record empties it, so the loop further down sees just the traffic of the eighth
    // client's attempt.
    host::TakeDatagramRecord();
    ASSERT_TRUE(eighth.Join(mesh.server.Address()));
    ASSERT_TRUE(fixture::NetFramesUntil(mesh.all, 60, 20, [&] { return !eighth.failures.empty(); }));
    EXPECT_EQ(eighth.failures[0].slot, 0);
    EXPECT_EQ(eighth.failures[0].error, nwConnection::kErrorNoSlot);
    int rejects = 0;
    for (const host::Datagram& d : host::TakeDatagramRecord())
        if (d.srcPort == 7100 && d.dstPort == eighth.Port()) {
            // The starting values are the opposite of what is expected below (0 and not 0), so an
            // Unseal that left them untouched would fail both checks.
            uint32_t senderKey = 1, receiverKey = 0;
            const std::vector<u8> packet = fixture::Unseal(d.bytes, &senderKey, &receiverKey);
            EXPECT_EQ(senderKey, 0u) << "the host keeps no half for a peer it has not taken";
            EXPECT_NE(receiverKey, 0u) << "an answer names the half of the connect it answers";
            // Before the reject the host answers with a cookie (code 11) only.
            if (packet.size() > 1 && (packet[1] & 0xF) == 11) continue;
            // The low four bits of the second byte are the packet's code: 0x81 & 0xF = 1, a
            // reject. The whole packet is compared, so a change in its layout shows here too.
            EXPECT_EQ(packet, (std::vector<u8>{0x00, 0x81, 0x00, 0x00, 0x00, 0x00}));
            ++rejects;
        }
    EXPECT_EQ(rejects, 1);
    // Turning the eighth away must not cost any of the seven its slot.
    EXPECT_EQ(mesh.server.Socket()->GetNumConnections(), 7);
}

TEST_F(nwSocketTest, AWrongVersionIsRejectedWithOne) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(4));
    client.Run([&] {
        // The socket is created by hand because CreateGameSocket takes no version; this one is the
        // game's version plus 1. Storing it in s_hGameSocket makes it the machine's game socket,
        // which GetGameSocket then returns.
        nwNetworkManager::s_hGameSocket = nwSocket::Create(nwTransport::kTypeDatagram, 7101,
                                                           static_cast<unsigned>(nwNetworkManager::GetGameVersion()) + 1,
                                                           8, 16384);
        nwSocket* s = nwNetworkManager::GetGameSocket();
        ASSERT_NE(s, nullptr);
        // The callback captures nothing, so it finds its machine through s_pCurrent and notes the
        // failure there.
        s->Listen(false, nullptr, nullptr, [](nwConnectionHandle h, nwConnection::nwConnectionError e) {
            NetMachine::s_pCurrent->failures.push_back({h.GetIndex(), e});
        });
        ASSERT_TRUE(s->Connect(fixture::LoopbackAddress(7100), false, 0));
    });
    Machines all = {&server, &client};
    ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 20, [&] { return !client.failures.empty(); }));
    EXPECT_EQ(client.failures[0].error, nwConnection::kErrorVersion);
    // One reject gives one report, and the host has set up no connection for the refused client.
    EXPECT_EQ(client.failures.size(), 1u);
    EXPECT_EQ(server.Socket()->GetNumConnections(), 0);
}

TEST_F(nwSocketTest, AThirdClientJoinsTheOtherTwoInTheirSlots) {
    Mesh mesh(3);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    NetMachine& third = *mesh.clientList[2];
    EXPECT_EQ(third.PeerIndex(), 3);
    EXPECT_EQ(third.Socket()->GetStatus(), nwSocket::kStatusConnected);
    // The mesh is checked from both ends: the newcomer holds the earlier two in slots 1 and 2, and
    // each of them holds the newcomer in slot 3.
    EXPECT_EQ(third.At(1)->GetAddress(), mesh.clientList[0]->Address());
    EXPECT_EQ(third.At(2)->GetAddress(), mesh.clientList[1]->Address());
    EXPECT_EQ(mesh.clientList[0]->At(3)->GetAddress(), third.Address());
    EXPECT_EQ(mesh.clientList[1]->At(3)->GetAddress(), third.Address());
}

TEST_F(nwSocketTest, ARepeatedConnectFromAKnownAddressIsIgnored) {
    Mesh mesh(1);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    const unsigned version = static_cast<unsigned>(mesh.server.Run([] { return nwNetworkManager::GetGameVersion(); }));
    host::Datagram d;
    d.srcIp = host::kLoopback;
    d.srcPort = 7101;
    d.dstIp = host::kLoopback;
    d.dstPort = 7100;
    // Sealed with the session's keys, so that it reaches the connect step.
    nwConnection* link = mesh.server.At(1);
    // The server's peer key goes in as the sender's half and its own key as the receiver's. The
    // number is one above the highest received, so the packet counts as new and not as a replay.
    d.bytes = fixture::Seal(fixture::WirePacket().Connect(12345, version, 0).w.bytes, link->GetPeerKey(), link->GetKey(),
                            link->GetReceivedSequences().nHighest + 1);
    ASSERT_TRUE(host::InjectDatagram(d));
    // The record is emptied after the injection, so the loop sees just what the server sends in
    // the next frame.
    host::TakeDatagramRecord();
    mesh.server.Frame(60);
    EXPECT_EQ(mesh.server.Socket()->GetNumConnections(), 1);
    for (const host::Datagram& sent : host::TakeDatagramRecord()) {
        const std::vector<u8> packet = fixture::Unseal(sent.bytes);
        // A packet of fewer than two bytes has no code; it yields -1, which cannot be taken for a
        // reject.
        EXPECT_NE(packet.size() > 1 ? packet[1] & 0xF : -1, 1) << "no reject";
    }
    EXPECT_TRUE(mesh.server.failures.empty());
}

TEST_F(nwSocketTest, AStaleHandleDoesNotResolveAfterTheSlotIsReused) {
    NetMachine server(7100), first(7101), second(7102);
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&first}, {&server, &first, &second}));
    // The handle is taken while the first client still sits in slot 1. It is kept past that
    // client's leaving to be compared with the slot's next holder.
    const nwConnectionHandle old = server.Run([] { return nwNetworkManager::GetGameSocket()->GetConnection(1); });
    first.Run([] { nwNetworkManager::GetGameSocket()->Destroy(); });  // sends its disconnect chunk
    server.Frame(60);
    EXPECT_EQ(server.At(1), nullptr);
    // The first client is left out of the frames from here on; the second is given the freed slot
    // 1, so both handles name the same index.
    ASSERT_TRUE(nettest::JoinAll(server, {&second}, {&server, &second}));
    server.Run([&] {
        const nwConnectionHandle now = nwNetworkManager::GetGameSocket()->GetConnection(1);
        ASSERT_TRUE(now);
        EXPECT_NE(now, old);
        EXPECT_FALSE(old);
        EXPECT_EQ(old.GetPointer(), nullptr);
    });
    // The single failure is the first client's leaving. The second one taking the slot adds no
    // report.
    ASSERT_EQ(server.failures.size(), 1u);
    EXPECT_EQ(server.failures[0].error, nwConnection::kErrorClosed);
}

TEST_F(nwSocketTest, ClosingAWaitingConnectionSendsNothing) {
    NetMachine m(7100);
    m.Run([] {
        nwSocket* s = nwNetworkManager::CreateGameSocket(4, 7100);
        // CreateConnection only sets the connection up in slot 2: its status is waiting, and
        // Connect with the wait flag returns false without moving it on.
        const nwConnectionHandle h = s->CreateConnection(fixture::LoopbackAddress(7200), 2);
        nwConnection* c = h.GetPointer();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Connect(true)) << "waiting counts as not started";
        EXPECT_EQ(c->GetStatus(), nwConnection::kStatusWaiting);
        EXPECT_EQ(c->GetToken() & 1u, 1u);
        // Emptying the record here limits the check below to what Close itself sends.
        host::TakeDatagramRecord();
        c->Close();
        EXPECT_EQ(c->GetStatus(), nwConnection::kStatusNone);
        EXPECT_TRUE(host::TakeDatagramRecord().empty());
        // A wait-flag connect is deleted again.
        EXPECT_FALSE(s->Connect(fixture::LoopbackAddress(7201), true, 3));
        EXPECT_EQ(s->GetConnectionAt(3), nullptr);
    });
}

TEST_F(nwSocketTest, SendToAllByMaskAndExcept) {
    Mesh mesh(2);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    mesh.server.Run([] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        nettest::tRecordMsg msg(1);
        // The result has one bit for each slot sent to. Both clients give 1<<1 | 1<<2 = 0x6, and
        // leaving out the connection in slot 1 gives 0x4. A last argument of 0 reaches nobody,
        // while ~0u lets both through.
        EXPECT_EQ(s->SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), 0), 0u);
        EXPECT_EQ(s->SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), ~0u), 0x6u);
        EXPECT_EQ(s->SendToAll(nwConnection::kReliable, msg, 0, s->GetConnection(1), ~0u), 0x4u);
        EXPECT_EQ(s->SendToAll(nwConnection::kReliable, msg, 0x2, nwConnectionHandle(), ~0u), 0u) << "mask bits unset";
    });
}

// --- Errors --------------------------------------------------------------------------------------

TEST_F(nwSocketTest, TheHostsRemoteErrorClosesThatPeerOnEveryClient) {
    Mesh mesh(3);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    mesh.server.Run([] {
        // The error is set on the host for client 2. The host reports it with the value given
        // here, while the other clients are told merely that the peer left.
        nwConnection::SetRemoteError(nwNetworkManager::GetGameSocket()->GetConnection(2), nwConnection::kErrorTimeout);
    });
    NetMachine& one = *mesh.clientList[0];
    NetMachine& three = *mesh.clientList[2];
    // Client 2 is not waited for: it is the one being dropped, and the test makes no claim about
    // what it sees.
    ASSERT_TRUE(fixture::NetFramesUntil(mesh.all, 60, 30, [&] { return !one.failures.empty() && !three.failures.empty(); }));
    for (NetMachine* m : {&one, &three}) {
        ASSERT_EQ(m->failures.size(), 1u);
        EXPECT_EQ(m->failures[0].slot, 2);
        EXPECT_EQ(m->failures[0].error, nwConnection::kErrorPeerLeft);
        EXPECT_EQ(m->At(2), nullptr);
        EXPECT_NE(m->At(0), nullptr) << "the session goes on";
    }
    ASSERT_EQ(mesh.server.failures.size(), 1u);
    EXPECT_EQ(mesh.server.failures[0].error, nwConnection::kErrorTimeout);
}

TEST_F(nwSocketTest, AClientToClientFailureCountsOnlyWhileJoining) {
    Mesh mesh(2);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    NetMachine& one = *mesh.clientList[0];
    one.Run([] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        // Both sockets are connected, so a client's own trouble with another client changes
        // nothing here: slot 2 stays connected until the host says otherwise.
        nwConnection::SetRemoteError(s->GetConnection(2), nwConnection::kErrorTimeout);
        EXPECT_EQ(s->GetConnectionAt(2)->GetStatus(), nwConnection::kStatusConnected) << "the host judges";
        // Setting the status back to connecting plays a join still under way. The same error now
        // closes slot 2 and the connection to the host as well, since a join needs the full mesh.
        s->SetStatus(nwSocket::kStatusConnecting);
        nwConnection::SetRemoteError(s->GetConnection(2), nwConnection::kErrorTimeout);
        EXPECT_EQ(s->GetConnectionAt(2)->GetStatus(), nwConnection::kStatusNone);
        EXPECT_EQ(nwConnection::s_localError[0], nwConnection::kErrorPeerLost);
        EXPECT_EQ(s->GetConnectionAt(0)->GetStatus(), nwConnection::kStatusNone);
    });
    // The reports come out in slot order and not in the order of the failures: first the host in
    // slot 0 with the lost peer, then slot 2 with the timeout that caused it.
    one.Frame(60);
    ASSERT_EQ(one.failures.size(), 2u);
    EXPECT_EQ(one.failures[0].slot, 0);
    EXPECT_EQ(one.failures[0].error, nwConnection::kErrorPeerLost);
    EXPECT_EQ(one.failures[1].slot, 2);
    EXPECT_EQ(one.failures[1].error, nwConnection::kErrorTimeout);
}

TEST_F(nwSocketTest, SilenceOfMoreThanTheTimeoutFailsWithSeven) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    // With the clock frozen, the silence measured is exactly what AdvanceClock adds. No ASSERT
    // stands between here and the unfreezing, as its early return would leave the clock frozen for
    // later tests.
    host::SetClockFrozen(true);
    // One more exchange so that the last chunk was taken at the frozen time.
    client.Run([] { nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Update(301); });
    client.Frame(0);
    server.Frame(60);
    client.Frame(60);
    // From here on nothing arrives, so no late packet can restart the count of silence.
    host::SetDatagramFilter([](const host::Datagram&, int) { return host::DatagramFate{host::DatagramFate::kDrop}; });
    // Exactly ten seconds of silence is still allowed. The single tick added afterwards goes over
    // the limit, so the comparison is a strict one.
    host::AdvanceClock(cSecondsToTicks(10.0));
    client.Frame(60);
    EXPECT_TRUE(client.failures.empty());
    host::AdvanceClock(1);
    client.Frame(60);
    client.Frame(60);
    // The clock is let go before the ASSERT that follows, which could leave the test early.
    host::SetClockFrozen(false);
    ASSERT_EQ(client.failures.size(), 1u);
    EXPECT_EQ(client.failures[0].slot, 0);
    EXPECT_EQ(client.failures[0].error, nwConnection::kErrorTimeout);
}

TEST_F(nwSocketTest, ARefusedSendFailsWithSixOnce) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    // Refusing makes the send itself fail, unlike kDrop, which loses the datagram on its way.
    host::SetDatagramFilter([](const host::Datagram&, int) { return host::DatagramFate{host::DatagramFate::kRefuse}; });
    client.Run([] {
        nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(nwConnection::kReliable, nettest::tRecordMsg(5), 0,
                                                                   nullptr);
    });
    // The filter stays in force for three frames, so a failure reported once per refused send or
    // per frame would give more than the one entry expected.
    for (int i = 0; i < 3; ++i) client.Frame(60);
    ASSERT_EQ(client.failures.size(), 1u);
    EXPECT_EQ(client.failures[0].error, nwConnection::kErrorClosed);
}

// --- Messages named by peers -----------------------------------------------------------------------

TEST_F(nwSocketTest, OnlyTheHostMayAnnounceALeavingPeer) {
    Mesh mesh(3);
    ASSERT_TRUE(nettest::JoinAll(mesh.server, mesh.clientList, mesh.all));
    NetMachine& one = *mesh.clientList[0];
    // Client 3 tells client 1 that client 2 left: not its word to give.
    mesh.clientList[2]->Run([] {
        nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->Send(nwConnection::kReliable, nwMsgDisconnect(2), 0,
                                                                   nullptr);
    });
    // And to the host that client 1 left.
    mesh.clientList[2]->Run([] {
        nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->Send(nwConnection::kReliable, nwMsgDisconnect(1), 0,
                                                                   nullptr);
    });
    // The checks below are for things that must not happen, so both messages are first given
    // several frames to arrive and be read.
    for (int i = 0; i < 5; ++i) fixture::NetFrame(mesh.all, 60);
    EXPECT_TRUE(one.failures.empty());
    EXPECT_NE(one.At(2), nullptr);
    EXPECT_TRUE(mesh.server.failures.empty());
    EXPECT_NE(mesh.server.At(1), nullptr);
}

TEST_F(nwSocketTest, AClientListIsTakenOnlyFromTheJoiningHostAndOnlyWhenItFits) {
    NetMachine m(7100);
    m.Run([] {
        nwSocket* s = nwNetworkManager::CreateGameSocket(8, 7100);
        s->SetStatus(nwSocket::kStatusConnecting);
        // A list is taken just while the socket is joining and just from slot 0, so the test
        // builds that state by hand. The connection in slot 4 serves as the wrong sender.
        const nwConnectionHandle host = s->Connect(fixture::LoopbackAddress(7200), false, 0);
        const nwConnectionHandle other = s->CreateConnection(fixture::LoopbackAddress(7201), 4);
        ASSERT_TRUE(host && other);
        // Builds the body of a client list: one bit, the receiver's peer index, the number of
        // peers, then an address and a slot for each. The count is passed apart from the slots, so
        // that it can be given a false value such as -1.
        auto list = [](int index, int count, std::vector<int> slots) {
            fixture::WireBits b;
            b.Bits(1, 1).Small(static_cast<uint32_t>(index), 32).Small(static_cast<uint32_t>(count), 32);
            for (int slot : slots) {
                // The address is written as big-endian words. The port word ends in 0x1C, 0x30,
                // and 0x1C30 is 7216, the port looked for in slot 1 at the end of the test.
                b.Raw(std::vector<uint8_t>{0, 0, 0, 1, 127, 0, 0, 1, 0, 0, 0x1C, 0x30, 0, 0, 0, 0, 0, 0, 0, 0});
                b.Small(static_cast<uint32_t>(slot), 32);
            }
            return fixture::WireMessage(1, b.bytes);
        };
        const struct {
            std::vector<uint8_t> body;
            nwConnectionHandle from;
            const char* what;
        } refused[] = {
            {list(2, 8, {1, 3, 4, 5, 6, 7, 1, 3}), host, "more than 7 peers"},
            {list(2, -1, {}), host, "a negative count"},
            {list(0, 0, {}), host, "index 0"},
            {list(8, 0, {}), host, "index 8"},
            {list(2, 1, {9}), host, "a slot outside 1 to 7"},
            {list(2, 0, {}), other, "not from slot 0"},
        };
        // The cases share one socket, so the state is checked after each: a refused list must
        // leave the peer index at 0 and the host connection still connecting.
        for (const auto& r : refused) {
            nwConnection::DispatchMessages(r.body.data(), static_cast<int>(r.body.size()), s->GetHandle(),
                                           fixture::LoopbackAddress(7200), r.from, true);
            EXPECT_EQ(nwNetworkManager::s_nPeerIndex, 0) << r.what;
            EXPECT_EQ(host.GetPointer()->GetStatus(), nwConnection::kStatusConnecting) << r.what;
        }
        // The list that fits makes this machine peer 2 and names one other in slot 1. Taking it
        // completes the connection to the host and starts one to the listed peer.
        const std::vector<uint8_t> good = list(2, 1, {1});
        nwConnection::DispatchMessages(good.data(), static_cast<int>(good.size()), s->GetHandle(),
                                       fixture::LoopbackAddress(7200), host, true);
        EXPECT_EQ(nwNetworkManager::s_nPeerIndex, 2);
        EXPECT_EQ(host.GetPointer()->GetStatus(), nwConnection::kStatusConnected);
        EXPECT_EQ(s->GetExpectedPeers(), 2);
        // The listed peer: 127.0.0.1:7216 in slot 1.
        nwConnection* peer = s->GetConnectionAt(1);
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(peer->GetAddress(), fixture::LoopbackAddress(7216));
        EXPECT_EQ(peer->GetStatus(), nwConnection::kStatusConnecting);
    });
}

// From an address without a connection only a join is read: whatever else a stranger
// sends (an immediate message of the right version among it) reaches no reader and
// moves nothing. A connected peer's immediate message is read when its version is right.
TEST_F(nwSocketTest, NothingButAJoinIsReadFromAnAddressWithoutAConnection) {
    NetMachine server(7100), client(7101);
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
    server.Frame(1);  // what the client sent last
    // The log of messages read is shared by the machines, so it is emptied before anything is
    // counted.
    nettest::Got().clear();
    const unsigned version = static_cast<unsigned>(server.Run([] { return nwNetworkManager::GetGameVersion(); }));
    // If a reader took this message, the log would gain an entry, so an empty log proves that it
    // was not read.
    const std::vector<uint8_t> record42 = fixture::WireMessage(63, {42, 0, 0, 0});
    auto inject = [&](uint16_t from, const std::vector<uint8_t>& sealed) {
        host::Datagram d;
        d.srcIp = host::kLoopback;
        d.srcPort = from;
        d.dstIp = host::kLoopback;
        d.dstPort = 7100;
        d.bytes = sealed;
        ASSERT_TRUE(host::InjectDatagram(d));
    };
    const struct {
        const char* what;
        std::vector<uint8_t> packet;
    } strangers[] = {
        {"an immediate message", fixture::WirePacket().Immediate(7, version, record42).w.bytes},
        {"a reliable block", fixture::WirePacket().Block(2, 1, record42).w.bytes},
        {"an unreliable block", fixture::WirePacket().Block(0, 1, record42).w.bytes},
        {"a disconnect", fixture::WirePacket().Code(5).w.bytes},
        {"a reject", fixture::WirePacket().Reject(nwConnection::kErrorNoSlot).w.bytes},
        {"a ping", fixture::WirePacket().Ping(5).w.bytes},
    };
    for (const auto& k : strangers) {
        SCOPED_TRACE(k.what);
        nettest::Got().clear();
        // The drop counts run on from case to case, so each case is measured against its own
        // starting value.
        const nwDropCounts before = server.Socket()->GetDropCounts();
        // Sealed as a first contact, and with the connected client's key halves.
        inject(7102, fixture::Seal(k.packet, 0x5EED0002u, 0, 1));
        // The right key halves do not help from port 7103, which has no connection: the address is
        // what decides. Together with the first contact from 7102 this makes two stranger drops
        // per case.
        inject(7103, fixture::Seal(k.packet, server.At(1)->GetPeerKey(), server.At(1)->GetKey(), 1));
        server.Frame(1);
        EXPECT_TRUE(nettest::Got().empty());
        EXPECT_EQ(server.Socket()->GetDropCounts().nStranger - before.nStranger, 2);
        EXPECT_EQ(server.Socket()->GetNumConnections(), 1);
        EXPECT_TRUE(server.failures.empty());
    }
    // The client's own: read with the right version only (the forged one last, as it
    // takes a sequence number the client would use next).
    client.Run([] {
        ASSERT_TRUE(nwNetworkManager::GetGameSocket()->SendImmediate(fixture::LoopbackAddress(7100),
                                                                    nettest::tRecordMsg(43)));
    });
    server.Frame(1);
    ASSERT_EQ(nettest::Got().size(), 1u);
    EXPECT_EQ(nettest::Got()[0].second, 43u);
    EXPECT_EQ(nettest::Got()[0].first, &server);
    nwConnection* link = server.At(1);
    // Address, keys and number are all those of the connected client, so the packet gets past the
    // unsealing and the version alone keeps its message from being read.
    inject(7101, fixture::Seal(fixture::WirePacket().Immediate(9, version + 1, record42).w.bytes, link->GetPeerKey(),
                               link->GetKey(), link->GetReceivedSequences().nHighest + 1));
    server.Frame(1);
    EXPECT_EQ(nettest::Got().size(), 1u) << "another version's message";
    // The forged packet used up the number after the client's last one. That shows it was accepted
    // as a packet, and the message dropped later.
    EXPECT_EQ(link->GetReceivedSequences().nHighest, client.At(0)->GetSentSequence() + 1) << "the packet was let in";
}

// A reject names one of the refusals a host makes (1, 3, 4, 5); any other value is
// no reject: the joiner neither records nor reports it and goes on connecting.
TEST_F(nwSocketTest, ARejectIsTakenOnlyWithAKnownRefusal) {
    const struct {
        int32_t error;
        bool taken;
    } cases[] = {{1, true},  {3, true},  {4, true},   {5, true},         {0, false},
                 {2, false}, {6, false}, {13, false}, {-2147444318, false}, {99, false}};
    // No machine runs on port 7100; the test plays the host by injecting its answers. A new client
    // for each case keeps one verdict from touching the next.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.error);
        NetMachine client(7101);
        ASSERT_TRUE(client.Join(fixture::LoopbackAddress(7100)));
        nwConnection* link = client.At(0);
        ASSERT_NE(link, nullptr);
        host::Datagram d;
        d.srcIp = host::kLoopback;
        d.srcPort = 7100;
        d.dstIp = host::kLoopback;
        d.dstPort = 7101;
        // First a reject that names a half of its own with number 0, which only an
        // answer without a connection may carry: refused, and its half not learnt.
        d.bytes = fixture::Seal(fixture::WirePacket().Reject(k.error).w.bytes, 0x1234u, link->GetKey(), 0);
        ASSERT_TRUE(host::InjectDatagram(d));
        // As a host answers a connect: no half of its own, the joiner's, number 0.
        d.bytes = fixture::Seal(fixture::WirePacket().Reject(k.error).w.bytes, 0, link->GetKey(), 0);
        ASSERT_TRUE(host::InjectDatagram(d));
        // One frame reads both rejects in the order injected: the first is refused for its number,
        // and the second is judged by its error value.
        client.Frame(1);
        if (k.taken) {
            ASSERT_EQ(client.failures.size(), 1u);
            EXPECT_EQ(client.failures[0].error, k.error);
            EXPECT_EQ(client.At(0), nullptr);
        } else {
            EXPECT_TRUE(client.failures.empty());
            ASSERT_NE(client.At(0), nullptr);
            EXPECT_EQ(client.At(0)->GetStatus(), nwConnection::kStatusConnecting);
            // An unknown value must not be stored either, as a recorded error could be reported in
            // a later frame.
            client.Run([] { EXPECT_EQ(nwConnection::s_localError[0], 0); });
        }
        // The first reject is counted as replayed in every case, so the outcome above rests on the
        // second one alone.
        EXPECT_EQ(client.Socket()->GetDropCounts().nReplayed, 1);
    }
}

// A side that closes a connection for an error of its own tells the peer at once, so
// the peer does not wait out its timeout (the clock stands still throughout).
TEST_F(nwSocketTest, AConnectionClosedForItsOwnErrorSendsTheClose) {
    for (const bool hostSide : {true, false}) {
        SCOPED_TRACE(hostSide ? "the host's error" : "the client's error");
        NetMachine server(7100), client(7101);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(nettest::JoinAll(server, {&client}, {&server, &client}));
        struct Frozen {
            // The destructor lets the clock go however the pass ends, even through a failed
            // ASSERT. Freezing starts after the join has finished.
            Frozen() { host::SetClockFrozen(true); }
            ~Frozen() { host::SetClockFrozen(false); }
        } frozen;
        NetMachine& failing = hostSide ? server : client;
        NetMachine& peer = hostSide ? client : server;
        // The two sides know each other under different slots: the host holds the client in slot
        // 1, and the client holds the host in slot 0.
        const int slot = hostSide ? 1 : 0;
        failing.Run([&] {
            nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(slot);
            // A message of this size is over the limit. Send returns false, and the connection is
            // closed with an error of this side's own.
            EXPECT_FALSE(c->Send(nwConnection::kReliable, nettest::tSizedMsg(1022), 0, nullptr));
        });
        ASSERT_TRUE(fixture::NetFramesUntil({&server, &client}, 1, 4, [&] { return !peer.failures.empty(); }));
        ASSERT_EQ(failing.failures.size(), 1u);
        EXPECT_EQ(failing.failures[0].error, nwConnection::kErrorMessageTooLong);
        ASSERT_EQ(peer.failures.size(), 1u);
        EXPECT_EQ(peer.failures[0].slot, hostSide ? 0 : 1);
        // With the clock standing still no timeout can be due, so this error can have come only
        // from the close that the failing side sent.
        EXPECT_EQ(peer.failures[0].error, nwConnection::kErrorClosed);
    }
}

// --- Manager ---------------------------------------------------------------------------------------

TEST_F(nwSocketTest, ALobbyMarkedForDeletionIsDeletedNotUpdated) {
    // The counters are static because a local struct's methods cannot use the enclosing function's
    // automatic variables. They are set to 0 again below, as statics keep their values if the test
    // is repeated in one process.
    static int updates = 0, deleted = 0;
    updates = deleted = 0;
    struct tLobby : nwLobby {
        ~tLobby() override { ++deleted; }
        void Update(cTimeValue) override { ++updates; }
    };
    NetMachine m(7100);
    m.Run([] {
        // The manager takes the lobby over: its Update deletes the object later, so it has to come
        // from new.
        nwNetworkManager::s_pLobby = new tLobby;
        nwNetworkManager::Update(10);
        EXPECT_EQ(updates, 1);
        nwNetworkManager::s_bLobbyNeedsDelete = true;
        // The flag is dealt with before the lobby's own Update, so the count stays at 1. The
        // pointer and the flag are both cleared, which keeps a further Update from deleting twice.
        nwNetworkManager::Update(10);
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(nwNetworkManager::s_pLobby, nullptr);
        EXPECT_FALSE(nwNetworkManager::s_bLobbyNeedsDelete);
    });
}

TEST(nwSession, ConstructionClearsTheRecordAndTheLobbyListsWhatItIsGiven) {
    nwSession session;
    session.nFlags = 0xFF;
    // Too long a name is cut and not refused: 19 characters stay, the last of them the space after
    // "than".
    session.SetName(L"a name longer than twenty characters");
    EXPECT_EQ(std::wstring(session.GetName()), L"a name longer than ");
    // Assigning a new session must clear what was set above, the flags and the name included, as
    // the checks below confirm field by field.
    session = nwSession();
    EXPECT_EQ(session.nSessionId, 0u);
    EXPECT_EQ(session.nFlags, 0);
    EXPECT_EQ(session.GetName()[0], L'\0');
    EXPECT_EQ(session.hostAddress, nwAddress());
    EXPECT_FALSE(session.IsWaitingForConnections());
    session.nFlags = nwSession::kFlagWait;
    EXPECT_TRUE(session.IsWaitingForConnections());

    nwLobby lobby;
    EXPECT_EQ(lobby.GetSessionInfo(0), nullptr);
    nwSessionInfo info;
    info.SetName(L"listed");
    ASSERT_TRUE(lobby.AddListedSession(info));
    ASSERT_NE(lobby.GetSessionInfo(0), nullptr);
    EXPECT_EQ(std::wstring(lobby.GetSessionInfo(0)->GetName()), L"listed");
    // One session is listed, so index 1 is already past the end; that and a negative index both
    // give null.
    EXPECT_EQ(lobby.GetSessionInfo(1), nullptr);
    EXPECT_EQ(lobby.GetSessionInfo(-1), nullptr);
    EXPECT_EQ(nwHeadset::IsUserOnChannel(0, 0, 0), -1);
    EXPECT_FALSE(nwUser::IsOnline(0, 0));
}

TEST_F(nwSocketTest, ConnectLobbyWithoutALobbyStoresTheModeAndFails) {
    NetMachine m(7100);
    m.Run([] {
        // The index starts at 4 so that the 0 expected below shows that ConnectLobby resets it,
        // even though the call fails.
        nwNetworkManager::s_nPeerIndex = 4;
        EXPECT_FALSE(nwNetworkManager::ConnectLobby(nwNetworkManager::kGameModeLocal));
        // The mode is kept although the connect failed, so callers cannot take the stored mode as
        // proof of a connected lobby.
        EXPECT_EQ(nwNetworkManager::s_gameMode, nwNetworkManager::kGameModeLocal);
        EXPECT_EQ(nwNetworkManager::s_nPeerIndex, 0);
        nwNetworkManager::DisconnectLobby();
        EXPECT_EQ(nwNetworkManager::s_gameMode, nwNetworkManager::kGameModeLocal) << "no lobby: nothing";
    });
}

}  // namespace
