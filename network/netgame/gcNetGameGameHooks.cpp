// Gives every floor below the net game its authority (gcNetAuthority), and the game,
// the interface and the script nodes its frame update, its sends and the game's
// messages.
#include "game/gcNetGameHooks.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcNetAuthority.h"

namespace {

// The game reads the net game's flags bit for bit.
constexpr bool Same(int hook, int net) { return hook == net; }
// The s_flags hook hands out s_nFlags unconverted, so each bit must mean the same on both sides;
// changing one enum alone stops the build here.
static_assert(Same(gcNetAuthority::kNetworkGame, gcNetGame::kNetworkGame) && Same(gcNetAuthority::kClient, gcNetGame::kClient));
static_assert(Same(gcNetAuthority::kServer, gcNetGame::kServer) && Same(gcNetAuthority::kLockStep, gcNetGame::kLockStep));
static_assert(Same(gcNetGameHooks::kAllSlots, gcNetGame::kAllSlots));

// Sends reliably to every slot with no exception and drops the mask of slots reached. Required
// bits of 0 also reach peers that are not ready; kSendMaskReady limits the message to those that
// are.
void ToAll(const nwMsg& msg, unsigned int requiredBits) {
    gcNetGame::SendToAll(nwConnection::kReliable, msg, requiredBits, nwConnectionHandle(), gcNetGame::kAllSlots);
}

void SendLoadedStateToAll(bool replyWanted) { ToAll(gcMsgLoadedState::CurrentState(replyWanted), 0); }
void SendLoadedStateTo(nwConnectionHandle connection, bool replyWanted) {
    gcNetGame::SendTo(nwConnection::kReliable, 1, &connection, gcMsgLoadedState::CurrentState(replyWanted), 0);
}
void SendLoadedStateToServer() {
    // Goes out only once the server connection carries the ready bit; before that nothing is
    // queued, and the failed result is not passed on.
    gcNetGame::SendToServer(nwConnection::kReliable, gcMsgLoadedState::CurrentState(false),
                            nwConnection::kSendMaskReady);
}
void SendRequestLoadedState() { ToAll(gcMsgRequestLoadedState(), 0); }
void SendLoadMap() {
    gcMsgLoadMap message;
    message.Current();
    // Sent with no required bits, because a peer still without the map is not ready and must hear
    // this all the same.
    ToAll(message, 0);
}
void SendCinematicEnded() { ToAll(gcMsgCinematicEnded(), 0); }
void SendLoadRegions(const cGUIDT<gcRegion>* pair, bool force) {
    ToAll(gcMsgLoadRegions(pair, force), nwConnection::kSendMaskReady);
}
void SendStreamedCinematic(const cGUIDT<gcStreamedCinematic>& cinematic, const cHandle& initiator, bool fullscreen) {
    // Two messages go out in this order: kStarting with empty handles, then kPlay with the
    // cinematic, its initiator and the full-screen flag. Both ask for the ready bit.
    ToAll(gcMsgPlayCinematic(gcMsgPlayCinematic::kStarting, cGUIDT<gcStreamedCinematic>(), cHandleT<gcCinematic>(),
                             cHandle(), false, false, 0.0f),
          nwConnection::kSendMaskReady);
    ToAll(gcMsgPlayCinematic(gcMsgPlayCinematic::kPlay, cinematic, cHandleT<gcCinematic>(), initiator, fullscreen,
                             true, 0.0f),
          nwConnection::kSendMaskReady);
}
void SendGameState(nwConnectionHandle connection, const cGUIDT<gcMap>* map) {
    gcNetGame::SendTo(nwConnection::kReliable, 1, &connection, gcMsgUpdateGameState(), 0);
    // A null map means that only the game state is sent; the map state follows it when a map is
    // given.
    if (map) gcNetGame::SendTo(nwConnection::kReliable, 1, &connection, gcMsgUpdateMapState(*map, false), 0);
}
void SendAssignPlayerId(nwConnectionHandle connection, int controller, int player, const cHandleT<gcEntity>& entity) {
    gcNetGame::SendTo(nwConnection::kReliable, 1, &connection, gcMsgAssignPlayerId(controller, player, entity), 0);
}
void SendRequestPlayerId(int controller, float join, unsigned int mapInstanceId, const wchar_t* name) {
    // No ready bit is required, so a client can ask for a player before the server has marked it
    // ready.
    gcNetGame::SendToServer(nwConnection::kReliable, gcMsgRequestPlayerId(controller, join, mapInstanceId, name), 0);
}

// The constructor fills the function pointers through which lower layers reach the net game, so
// they need not include its header. A new hook must be assigned here before anything calls it.
struct gcNetGameGameHooks {
    gcNetGameGameHooks() {
        // A lambda without captures converts to a plain function pointer. It reads the variable at
        // each call, so callers see the current flags, not a copy from start-up; the client id and
        // server connection work the same way.
        gcNetAuthority::s_flags = [] { return gcNetGame::s_nFlags; };
        gcNetAuthority::s_hasFullAuthority = &gcNetGame::HasFullAuthority;
        gcNetAuthority::s_clientId = [] { return gcNetGame::s_nClientId; };
        gcNetGameHooks::s_maxConnections = &gcNetGame::GetMaxConnections;
        gcNetGameHooks::s_serverConnection = [] { return gcNetGame::s_hServerConnection; };
        gcNetGameHooks::s_isServerReady = &gcNetGame::IsServerReady;
        gcNetGameHooks::s_areClientsInSync = &gcNetGame::AreClientsInSync;
        gcNetGameHooks::s_handleCommandLine = &gcNetGame::HandleCommandLine;
        gcNetGameHooks::s_stop = &gcNetGame::Stop;
        gcNetGameHooks::s_update = &gcNetGame::Update;
        gcNetGameHooks::s_setAllSendMaskOnOff = &gcNetGame::SetAllSendMaskOnOff;
        gcNetGameHooks::s_resetAllNetworkConnections = &gcNetGame::ResetAllNetworkConnections;
        gcNetGameHooks::s_sendAllBufferedMessages = &gcNetGame::SendAllBufferedMessages;
        gcNetGameHooks::s_sendToAll = &gcNetGame::SendToAll;
        gcNetGameHooks::s_sendTo = &gcNetGame::SendTo;
        gcNetGameHooks::s_sendLoadedStateToAll = &SendLoadedStateToAll;
        gcNetGameHooks::s_sendLoadedStateTo = &SendLoadedStateTo;
        gcNetGameHooks::s_sendLoadedStateToServer = &SendLoadedStateToServer;
        gcNetGameHooks::s_sendRequestLoadedState = &SendRequestLoadedState;
        gcNetGameHooks::s_sendLoadMap = &SendLoadMap;
        gcNetGameHooks::s_sendCinematicEnded = &SendCinematicEnded;
        gcNetGameHooks::s_sendLoadRegions = &SendLoadRegions;
        gcNetGameHooks::s_sendStreamedCinematic = &SendStreamedCinematic;
        gcNetGameHooks::s_sendGameState = &SendGameState;
        gcNetGameHooks::s_sendAssignPlayerId = &SendAssignPlayerId;
        gcNetGameHooks::s_sendRequestPlayerId = &SendRequestPlayerId;
    }
};
// Constructing this object during static initialisation installs the hooks. The order between
// source files is not fixed, so static initialisers elsewhere must not count on the hooks being
// set.
const gcNetGameGameHooks s_netGameGameHooks;

}  // namespace
