// Entity Move To from script: a snap to a point with offsets per evaluation, and a
// networked snap of a server's entity written by a client machine on the in-process
// switchboard (the move-to message queued for the owner). No peer library does this
// work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/NodeRecord.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "navigation/ePoint.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "script-nodes/entity/gcEntityMoveNodes.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE950100u;

// An entity at the origin and a point at (10, 0, 0) facing heading 90.
class Scene : public NodeBenchSet {
public:
    Scene() : NodeBenchSet("BenchEntityMoves", 4u << 20, kGuid) {
        tmpl = Add<gcEntityTemplate>(1);
        entity = Add<gcEntity>(2);
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        point = Add<ePoint>(3);
        mOCS frame;
        frame.basis.SetHPR(90.0f, 0.0f, 0.0f);
        frame.position = mVec3(10.0f, 0.0f, 0.0f);
        point->SetFrame(frame);
        params.m_pParticipants[0] = entity;
    }
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
    ePoint* point = nullptr;
};

MoveToData SnapTo(uint32_t guid, unsigned int point) {
    MoveToData d;
    d.point = FamilySel(1, 7, ObjRef{ePoint::Type()->GetTypeId(), guid, point});
    d.offset[0] = Num(1.0f);
    d.offset[1] = Num(2.0f);
    d.offset[2] = Num(3.0f);
    return d;
}

void BM_EntityMoveToSnap(benchmark::State& state) {
    Scene scene;
    const gcExpression* node = scene.Read<gcExpression>(EntityMoveTo(SnapTo(kGuid, 3)));
    if (!node) return state.SkipWithError("the node did not read");
    NodeBenchRun run(scene);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    // Offsets along the point's axes: (10, 0, 0) + (0, 1, 0) + 2 (-1, 0, 0) + (0, 0, 3).
    const mVec3& at = scene.entity->GetLocalToWorld().position;
    if (v != 1.0f || at.x < 7.999f || at.x > 8.001f || at.z < 2.999f || at.z > 3.001f)
        state.SkipWithError("wrong move");
}
BENCHMARK(BM_EntityMoveToSnap);

// A client asks the server, the owner of a replicated entity, to snap it.
void BM_EntityMoveToNetworkedFromClient(benchmark::State& state) {
    gcRegisterGameMessages();
    eVideoPlatform::eFrontEnd frontEnd;
    fixture::StartFrames(&frontEnd);
    gcConfiguration::Create();
    {
        Scene scene;
        scene.tmpl->m_nNetworkMode = 0;
        scene.entity->Reset(&scene.pool, true);
        scene.entity->SetNetClientId(0, nwConnectionHandle());
        MoveToData d = SnapTo(kGuid, 3);
        d.networked = true;
        const gcExpression* node = scene.Read<gcExpression>(EntityMoveTo(d));
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        {
            NetMachine server{7991}, client{7992};
            const bool connected = server.Host(2) && client.Join(server.Address()) &&
                                   NetFramesUntil({&server, &client}, 60, 200, [&] { return client.PeerIndex() == 1; });
            if (!node || !connected) {
                state.SkipWithError("no node or no connection");
            } else {
                client.Run([] {
                    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
                    gcNetGame::s_nClientId = 1;
                    gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0);
                    nwNetworkManager::GetGameSocket()->GetConnectionAt(0)->SetSendMaskOnOff(
                        nwConnection::kSendMaskReady, 0);
                });
                long n = 0;
                for (auto _ : state) {
                    client.Run([&] {
                        NodeBenchRun run(scene);
                        benchmark::DoNotOptimize(node->Evaluate());
                    });
                    // The queue is sent and emptied now and then, outside the timing.
                    if (++n % 64 == 0) {
                        state.PauseTiming();
                        NetFrame({&server, &client}, 60);
                        state.ResumeTiming();
                    }
                }
                // Every move must have been queued: a full reliable window would fail
                // the sends and time nothing.
                int error = 0;
                client.Run([&] { error = nwConnection::s_localError[0]; });
                if (error != 0 || host::DatagramBytesSent() == 0) state.SkipWithError("moves were not sent");
            }
            client.Run([] {
                gcNetGame::s_nFlags = 0;
                gcNetGame::s_nClientId = 0;
            });
        }
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }
    gcConfiguration::Uninitialize();
    fixture::StopFrames(frontEnd);
}
BENCHMARK(BM_EntityMoveToNetworkedFromClient);

}  // namespace
