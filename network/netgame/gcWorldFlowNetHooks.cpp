// Gives the movie and region-set script nodes the two game-flow messages they send
// to the clients.
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "script-nodes/world/gcWorldFlowHooks.h"

namespace {

// Hands two senders to gcWorldFlowHooks through its static function pointers. Each sender builds
// its message as a local and passes it to gcNetGame::SendToAll as reliable, for all slots and with
// the ready mask.
void SendPlayMovie(const cName& movie, bool skippable, float number) {
    const gcMsgPlayMovie msg(movie, skippable, cHandle(), cHandle(), number);
    gcNetGame::SendToAll(nwConnection::kReliable, msg, nwConnection::kSendMaskReady, nwConnectionHandle(),
                         gcNetGame::kAllSlots);
    gcNetGame::SendAllBufferedMessages();
}

void SendLoadRegions(int group, int set) {
    const gcMsgLoadRegions msg(group, set, false);
    gcNetGame::SendToAll(nwConnection::kReliable, msg, nwConnection::kSendMaskReady, nwConnectionHandle(),
                         gcNetGame::kAllSlots);
}

struct gcWorldFlowNetHooks {
    gcWorldFlowNetHooks() {
        gcWorldFlowHooks::s_sendPlayMovie = &SendPlayMovie;
        gcWorldFlowHooks::s_sendLoadRegions = &SendLoadRegions;
    }
};
// Exists only for its constructor, which sets both pointers during static initialisation; another
// file's static initialiser may run earlier and find them not yet set.
const gcWorldFlowNetHooks s_worldFlowNetHooks;

}  // namespace
