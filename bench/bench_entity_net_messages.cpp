// Entity messages on the wire: 1,000 move-to messages (a snap) and 1,000 full-state
// entity updates written for a connection and read back by its peer, each update
// through the replication visitor. Two machines on the in-process switchboard in a
// loaded, running map. No peer library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcGameMessages.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"
#include "tests/support/PlatformFixture.h"

namespace {

// Measures encoding and decoding of entity messages between a server and a client machine in one
// process. NetEntityScene sets up the map, the entities and the connection; RunWriteRead then
// alternates WriteAll, run as the server, with ReadAll, run as the client. The payloads pass
// through a plain buffer with a list of sizes and are not sent through the sockets. The connection
// is still needed, because both sides name their peer by its handle.
constexpr int kEntities = 1000;
// Bytes set aside per message. Entity 3 writes at offset 3072, and a payload must fit in its slot.
constexpr int kRoom = 1024;

struct NetEntityScene {
    NetEntityScene() {
        gcRegisterGameMessages();
        fixture::StartFrames(&frontEnd);
        gcConfiguration::Create();
        game = gcGame::Create();
        map = game ? game->CreateMap(cGUID(0, 0xB93), gcConfig::kPresetNoRegions) : nullptr;
        // Leaves connected false and t null, which RunWriteRead reports and the destructor copes
        // with.
        if (!map) return;
        map->SetFlags(cObject::kLoaded);
        map->SetFlag(gcMap::kFlagRunning, true);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0xB93, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nNetworkMode = 1;  // simulated: every machine reads its state
        for (int i = 0; i < kEntities; ++i) {
            auto* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
            e->SetGUID(cGUID(0xB94, 0x10000u + static_cast<uint32_t>(i)));
            cManager::Add(e);
            e->SetFlags(cObject::kLoaded);
            e->SetTemplate(t);
            e->Reset(&pool, true);
            // A grid 40 wide and 25 deep: entity 85 stands at (5, 2, 0.5).
            e->SetLocalToWorld(mOCS(mVec3(static_cast<float>(i % 40), static_cast<float>(i / 40), 0.5f),
                                    mBasis::Identity()));
            e->AddToWorld(map->GetWorld());
            // Id 0 makes the server the owner, so the client is the side that receives.
            e->SetNetClientId(0, nwConnectionHandle());
            entities.push_back(e);
        }
        // The backend has to be chosen before Host and Join open their connection. The && chain
        // stops at the first failure, and connected turns true only once the client sees itself as
        // peer 1.
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        connected = server.Host(2) && client.Join(server.Address()) &&
                    fixture::NetFramesUntil({&server, &client}, 60, 200, [&] { return client.PeerIndex() == 1; });
    }
    ~NetEntityScene() {
        // Entities leave before the template they use and the map whose world holds them; the
        // configuration, created before the game, goes after it.
        for (gcEntity* e : entities) delete e;
        delete t;
        if (game) game->DeleteMap();
        delete game;
        gcConfiguration::Uninitialize();
        fixture::StopFrames(frontEnd);
    }

    // Writes one payload per entity as the server would for its client; the total bytes.
    template <typename Make>
    long WriteAll(std::vector<unsigned char>& buffer, std::vector<int>& sizes, Make make) {
        long bytes = 0;
        server.Run([&] {
            // The server finds its client at index 1, the client finds the server at index 0.
            const nwConnectionHandle to = server.At(1)->GetHandle();
            for (int i = 0; i < kEntities; ++i) {
                // One stream per slot, so NumBytesWritten is the size of this message alone.
                cOutStream out(&buffer[static_cast<size_t>(i) * kRoom], kRoom, false);
                nwConnection::BuildMessage(make(entities[i]), out, nwSocketHandle(), nwAddress(), to);
                sizes[i] = out.NumBytesWritten();
                bytes += sizes[i];
            }
        });
        return bytes;
    }
    // M cannot be deduced and must be the type that make returned for the same buffer: Read is
    // called on it directly, with no dispatch on the content.
    template <typename M>
    void ReadAll(const std::vector<unsigned char>& buffer, const std::vector<int>& sizes) {
        client.Run([&] {
            const nwConnectionHandle from = client.At(0)->GetHandle();
            for (int i = 0; i < kEntities; ++i) {
                // Bounded by the size written, not by the slot, so a read cannot run on into stale
                // bytes of the slot.
                cInStream in(&buffer[static_cast<size_t>(i) * kRoom], sizes[i]);
                M msg;
                msg.Read(in, nwSocketHandle(), nwAddress(), from);
            }
        });
    }

    eVideoPlatform::eFrontEnd frontEnd;
    cDynamicMemPool pool{"NetEntityBench", 1u << 24, 0, 1.0f};
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    gcEntityTemplate* t = nullptr;
    // One set serves both machines, as they share the process: the client reads messages about the
    // same objects the server wrote from.
    std::vector<gcEntity*> entities;
    fixture::NetMachine server{7981}, client{7982};
    bool connected = false;
};

template <typename M, typename Make>
void RunWriteRead(benchmark::State& state, Make make) {
    NetEntityScene scene;
    if (!scene.connected) {
        state.SkipWithError("no map or no connection");
        return;
    }
    // Allocated once, outside the timing, and overwritten by each pass.
    std::vector<unsigned char> buffer(static_cast<size_t>(kEntities) * kRoom);
    std::vector<int> sizes(kEntities);
    long bytes = 0;
    for (auto _ : state) {
        bytes = scene.WriteAll(buffer, sizes, make);
        scene.ReadAll<M>(buffer, sizes);
    }
    // The byte count is the average of the last pass. The time counter below divides the elapsed
    // time by all messages: a pass of 2 ms over 1000 entities gives 2 microseconds, covering one
    // write and one read.
    state.counters["bytes_per_msg"] = static_cast<double>(bytes) / kEntities;
    // Written and read, in microseconds.
    state.counters["us_per_msg"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kEntities * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

void BM_MoveToSnap1000(benchmark::State& state) {
    // Runs inside the timed loop, so building the message is part of the figure. The target is the
    // entity's current transform, so the snap asks for the place it already has.
    RunWriteRead<gcMsgEntityMoveTo>(state, [](gcEntity* e) {
        gcMsgEntityMoveTo msg;
        msg.m_entity = cHandleT<gcEntity>(e);
        msg.m_transform = e->GetLocalToWorld();
        return msg;
    });
}
BENCHMARK(BM_MoveToSnap1000)->Unit(benchmark::kMicrosecond);

void BM_UpdateEntityStateFull1000(benchmark::State& state) {
    RunWriteRead<gcMsgUpdateEntityState>(
        state, [](gcEntity* e) { return gcMsgUpdateEntityState(cHandleT<gcEntity>(e), true); });
}
BENCHMARK(BM_UpdateEntityStateFull1000)->Unit(benchmark::kMicrosecond);

}  // namespace
