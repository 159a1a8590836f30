// The development build's exit report: how long the map frames took, how full the
// pools got and what the network threw away, read from the run's log when a pool or a
// frame budget is tuned or a session misbehaved.
#include "core/cBuild.h"
#include "core/cDevReport.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "game/gcFrameTimes.h"
#include "network/nwNetworkManager.h"
#include "platform/shell/gcGameCoreSteps.h"

namespace {

// More pools than any configuration makes; the rest are counted, not listed.
constexpr int kMaxListedPools = 256;

void ReportFrames(const char* what, const gcFrameTimes::gcFrameStat& stat) {
    cDevReport("Exit report: map frame %s [%i] frames, average [%.3f] ms, peak [%.3f] ms\n", what, stat.frames,
               stat.Average() * 1000.0, stat.peak * 1000.0);
}

}  // namespace

void gcGameCoreSteps::ReportExit() {
    if (!kDevBuild) return;
    ReportFrames("update", gcFrameTimes::GetUpdate());
    ReportFrames("draw", gcFrameTimes::GetDraw());

    static cMemPoolUse s_pools[kMaxListedPools];
    const int count = cMemPool::ListPools(s_pools, kMaxListedPools);
    const int listed = count < kMaxListedPools ? count : kMaxListedPools;
    for (int i = 0; i < listed; ++i) {
        const cMemPoolUse& p = s_pools[i];
        cDevReport("Exit report: pool [%s] size [%u] peak [%u] in use [%u] refused [%u]\n", p.name, p.size, p.peak,
                   p.used, p.refused);
    }
    if (count > listed) cDevReport("Exit report: [%i] more pools not listed\n", count - listed);
    const nwDropCounts& d = nwNetworkManager::s_dropped;
    cDevReport("Exit report: network datagrams dropped [%i]: damaged [%i], not of their session [%i], replayed [%i], "
               "from strangers [%i]\n",
               d.Total(), d.nDamaged, d.nForeign, d.nReplayed, d.nStranger);
    ReportPlatformExit();
    cDevReport("Exit report: refused allocations [%u]\n", cMemAllocator::GetTotalRefusedCount());
}
