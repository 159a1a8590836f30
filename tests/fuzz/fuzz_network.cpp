// libFuzzer target for the packet reader: a host and a client joined over the
// in-process switchboard; each input is one packet handed to the host, from the
// client's address (byte 0 even) or from an address nobody knows (odd), or, with
// bit 1 of byte 0 set, to the client (in the client role of a network game, so that
// it acts on the game messages only a server sends) from the host's address or an
// unknown one; then a frame of both machines. The target seals the packet as the
// sender would (CRC and the live session's keys, or a first contact's keys from an
// unknown address) so that the chunk readers see it; with bit 2 of byte 0 set the
// bytes go out as the whole datagram, seal included, to reach the seal check itself.
// Whatever the bytes, nothing is read or written outside the packet, the blocks and
// the buffers.
//
// Not part of the CMake build. scripts/fuzz-network.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_network.cpp tests/support/NetMachines.cpp
//           <the engine units>
// With FUZZ_SEED_DIR set, a few well-formed packets are written there first, among
// them every game message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "network/netgame/gcMessages.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/NetMachines.h"
#include "tests/support/WirePeer.h"

namespace {

struct Session {
    std::unique_ptr<fixture::NetMachine> server, client;
    unsigned int version = 0;
};

// A host with one joined client; remade when a datagram took the client away.
Session& TheSession() {
    // Never destroyed: the process ends without taking the machines down.
    static Session& s = *new Session;
    bool joined = s.server && s.client->At(0) && s.server->At(1) &&
                  s.client->At(0)->GetStatus() == nwConnection::kStatusConnected &&
                  s.server->At(1)->GetStatus() == nwConnection::kStatusConnected;
    if (joined) return s;
    s.client.reset();
    s.server.reset();
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    s.server = std::make_unique<fixture::NetMachine>(7600);
    s.client = std::make_unique<fixture::NetMachine>(7601);
    if (!s.server->Host(4) || !s.client->Join(s.server->Address())) abort();
    const std::vector<fixture::NetMachine*> both = {s.server.get(), s.client.get()};
    if (!fixture::NetFramesUntil(both, 60, 100, [&] { return s.client->PeerIndex() == 1; })) abort();
    s.version = static_cast<unsigned int>(s.server->Run([] { return nwNetworkManager::GetGameVersion(); }));
    s.client->Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient; });
    return s;
}

void WriteSeeds(const char* dir, unsigned int version) {
    using fixture::WirePacket;
    auto tagged = [](uint8_t tag, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), tag);
        return bytes;
    };
    const std::vector<uint8_t> msg = fixture::WireMessage(48, {0x0C});
    fuzzseed::Write(dir, "ack-ping", tagged(0, WirePacket().Ack(1).Ping(7).w.bytes));
    fuzzseed::Write(dir, "reliable", tagged(0, WirePacket().Block(2, 2, msg).w.bytes));
    fuzzseed::Write(dir, "unreliable", tagged(0, WirePacket().Block(0, 1, msg).Block(1, 1, msg).w.bytes));
    fuzzseed::Write(dir, "connect", tagged(1, WirePacket().Connect(5, version, 0).w.bytes));
    fuzzseed::Write(dir, "connect-cookie", tagged(1, WirePacket().Connect(5, version, 0, 1, 0x0123456789ABCDEFull).w.bytes));
    // Only a join is read from an unknown address: the rest come from the peer's.
    fuzzseed::Write(dir, "reject", tagged(2, WirePacket().Reject(4).w.bytes));
    fuzzseed::Write(dir, "cookie", tagged(2, WirePacket().Cookie(1, 0x0123456789ABCDEFull).w.bytes));
    fuzzseed::Write(dir, "immediate", tagged(0, WirePacket().Immediate(9, version, fixture::WireMessage(1, {0})).w.bytes));

    // Every game-flow message, well formed, from the host to the client.
    const cGUIDT<gcRegion> pair[2] = {cGUID(7, 0), cGUID(0, 8)};
    gcMsgLoadMap load;
    load.m_map = cGUID(1, 1);
    load.m_nRegionSetGroup = -1;
    const gcMsgPlayCinematic play(gcMsgPlayCinematic::kPlay, cGUID(5, 6), {}, {}, true, true, 0.5f);
    const gcMsgPlayMovie movie(cName("M"), true, {}, {}, 0.7f);
    const gcMsgRequestPlayerId request(1, 0.3f, 5, L"Name");
    const gcMsgAssignPlayerId assign(1, 2, {});
    const gcMsgLoadRegions regions(pair, true);
    const gcMsgConnected connected(2);
    const gcMsgUpdateMapState mapState(cGUID(1, 1), true);
    const gcMsgUpdateRegionState regionState(cGUID(2, 2), true);
    const gcMsgUpdateGameState gameState(true);
    const gcMsgLoadedState loaded(true);
    const gcMsgRequestLoadedState requestLoaded;
    const gcMsgCinematicEnded ended;
    const gcMsgSynchronize sync;
    const gcMsgCheckSynchronization check;
    // And every entity and player message (they name no entity of this process).
    const gcMsgEntitySpawn spawn;
    const gcMsgAckEntityState ackEntity;
    const gcMsgAckPlayerState ackPlayer(1);
    const gcMsgUpdatePlayerState playerState(1, true);
    const gcMsgEntityDestroy destroy(0x1234);
    const gcMsgEntitySendMessage send;
    gcMsgEntityMoveTo snap, smooth;
    snap.m_transform.position = mVec3(1.0f, 2.0f, 3.0f);
    smooth.m_nKind = gcMsgEntityMoveTo::kSmoothLerp;
    smooth.m_fRates[0] = 2.5f;
    mOCS offset = mOCS::Identity();
    offset.position = mVec3(1.0f, 0.0f, 0.0f);
    const gcMsgAttachEntity attach({}, {}, 2, true, offset, false);
    const gcMsgInitialEntityReplicationComplete complete;
    const nwMsg* game[] = {&load,     &play,     &movie,       &request,   &assign,        &regions, &connected,
                           &mapState, &regionState, &gameState, &loaded, &requestLoaded, &ended,   &sync,
                           &check,    &spawn,    &ackEntity,   &ackPlayer, &playerState,   &destroy, &send,
                           &snap,     &smooth,   &attach,      &complete};
    unsigned int id = 1;
    for (const nwMsg* m : game) {
        unsigned char bytes[1024] = {};
        cOutStream out(bytes, sizeof bytes, false);
        nwConnection::BuildMessage(*m, out, nwSocketHandle(), nwAddress(), nwConnectionHandle());
        const std::vector<uint8_t> payload(bytes, bytes + out.NumBytesWritten());
        const std::vector<uint8_t> body = fixture::WireMessage(m->GetTypeId(), payload);
        char name[32];
        snprintf(name, sizeof name, "game-%u-%u", m->GetTypeId(), id);
        fuzzseed::Write(dir, name, tagged(2, WirePacket().Block(2, id++, body).w.bytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = TheSession();
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        if (const char* dir = getenv("FUZZ_SEED_DIR")) WriteSeeds(dir, s.version);
    }
    if (size < 1) return 0;
    host::Datagram d;
    const bool toClient = (data[0] & 2) != 0;
    d.srcIp = host::kLoopback;
    d.srcPort = (data[0] & 1) ? 7602 : toClient ? 7600 : 7601;
    d.dstIp = host::kLoopback;
    d.dstPort = toClient ? 7601 : 7600;
    const bool unknown = (data[0] & 1) != 0;
    d.bytes.assign(data + 1, data + size);
    if ((data[0] & 4) == 0) {
        uint32_t sender = 0x5EED0001u, receiver = 0, sequence = 1;
        if (!unknown) {
            nwConnection* c = toClient ? s.client->At(0) : s.server->At(1);
            sender = c->GetPeerKey();
            receiver = c->GetKey();
            sequence = c->GetReceivedSequences().nHighest + 1;
        }
        d.bytes = fixture::Seal(d.bytes, sender, receiver, sequence);
    }
    // The transport yields at most 1,200 bytes.
    if (d.bytes.size() > 1200) d.bytes.resize(1200);
    if (d.bytes.empty()) return 0;
    host::InjectDatagram(d);
    s.server->Frame(60);
    s.client->Frame(60);
    return 0;
}
