// What the game, the interface and the script nodes ask of the net game above them,
// installed by the net game at start-up: the frame's network update, the send masks,
// the sends, and the game's messages, which the net game builds (their wire forms are
// its own). Whether a network game runs and the part this machine plays in it are
// gcNetAuthority's. While nothing is installed every send reaches nothing.
#pragma once
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "network/nwConnection.h"
#include "network/nwSocket.h"
#include "script/gcNetAuthority.h"

class gcEntity;
class gcMap;
class gcRegion;
class gcStreamedCinematic;

struct gcNetGameHooks {
    // A slot mask naming every connection slot.
    static constexpr unsigned int kAllSlots = 0xFF;

    static int (*s_maxConnections)();
    static nwConnectionHandle (*s_serverConnection)();
    static bool (*s_isServerReady)();
    static bool (*s_areClientsInSync)();
    static void (*s_handleCommandLine)();
    static void (*s_stop)();
    static void (*s_update)(cTimeValue dt);
    static void (*s_setAllSendMaskOnOff)(unsigned int on, unsigned int off);
    static void (*s_resetAllNetworkConnections)();
    static void (*s_sendAllBufferedMessages)();
    static unsigned int (*s_sendToAll)(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                                       nwConnectionHandle except, unsigned int slotMask);
    static unsigned int (*s_sendTo)(nwConnection::nwSendMethod method, int count,
                                    const nwConnectionHandle* connections, const nwMsg& msg,
                                    unsigned int requiredBits);

    // The game's messages. This machine's loaded state (its map visit and the regions
    // of its two slots) to every peer, on one connection, or to the server's ready
    // connection; replyWanted asks the peers for theirs.
    static void (*s_sendLoadedStateToAll)(bool replyWanted);
    static void (*s_sendLoadedStateTo)(nwConnectionHandle connection, bool replyWanted);
    static void (*s_sendLoadedStateToServer)();
    // Every peer is asked for its loaded state.
    static void (*s_sendRequestLoadedState)();
    // The game's next map to every peer.
    static void (*s_sendLoadMap)();
    static void (*s_sendCinematicEnded)();
    // The region pair to load to the ready peers.
    static void (*s_sendLoadRegions)(const cGUIDT<gcRegion>* pair, bool force);
    // A streamed cinematic to the ready peers: "starting", then "play".
    static void (*s_sendStreamedCinematic)(const cGUIDT<gcStreamedCinematic>& cinematic, const cHandle& initiator,
                                           bool fullscreen);
    // The game's state, and the map's when there is one, on the connection.
    static void (*s_sendGameState)(nwConnectionHandle connection, const cGUIDT<gcMap>* map);
    static void (*s_sendAssignPlayerId)(nwConnectionHandle connection, int controller, int player,
                                        const cHandleT<gcEntity>& entity);
    static void (*s_sendRequestPlayerId)(int controller, float join, unsigned int mapInstanceId, const wchar_t* name);

    // The part this machine plays: gcNetAuthority's answers.
    static bool IsNetworkGame() { return gcNetAuthority::IsNetworkGame(); }
    static bool IsClient() { return gcNetAuthority::IsClient(); }
    static bool IsServer() { return gcNetAuthority::IsServer(); }
    static bool IsLockStep() { return gcNetAuthority::IsLockStep(); }
    static bool HasFullAuthority() { return gcNetAuthority::HasFullAuthority(); }
    static int ClientId() { return gcNetAuthority::ClientId(); }
    static int GetMaxConnections() { return s_maxConnections ? s_maxConnections() : nwSocket::kMaxConnections; }
    static nwConnectionHandle ServerConnection() {
        return s_serverConnection ? s_serverConnection() : nwConnectionHandle();
    }
    static bool IsServerReady() { return s_isServerReady && s_isServerReady(); }
    static bool AreClientsInSync() { return !s_areClientsInSync || s_areClientsInSync(); }
    static void HandleCommandLine() {
        if (s_handleCommandLine) s_handleCommandLine();
    }
    static void Stop() {
        if (s_stop) s_stop();
    }
    static void Update(cTimeValue dt) {
        if (s_update) s_update(dt);
    }
    static void SetAllSendMaskOnOff(unsigned int on, unsigned int off) {
        if (s_setAllSendMaskOnOff) s_setAllSendMaskOnOff(on, off);
    }
    static void ResetAllNetworkConnections() {
        if (s_resetAllNetworkConnections) s_resetAllNetworkConnections();
    }
    static void SendAllBufferedMessages() {
        if (s_sendAllBufferedMessages) s_sendAllBufferedMessages();
    }
    static unsigned int SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                                  nwConnectionHandle except, unsigned int slotMask) {
        return s_sendToAll ? s_sendToAll(method, msg, requiredBits, except, slotMask) : 0u;
    }
    static unsigned int SendTo(nwConnection::nwSendMethod method, int count, const nwConnectionHandle* connections,
                               const nwMsg& msg, unsigned int requiredBits) {
        return s_sendTo ? s_sendTo(method, count, connections, msg, requiredBits) : 0u;
    }
    static void SendLoadedStateToAll(bool replyWanted) {
        if (s_sendLoadedStateToAll) s_sendLoadedStateToAll(replyWanted);
    }
    static void SendLoadedStateTo(nwConnectionHandle connection, bool replyWanted) {
        if (s_sendLoadedStateTo) s_sendLoadedStateTo(connection, replyWanted);
    }
    static void SendLoadedStateToServer() {
        if (s_sendLoadedStateToServer) s_sendLoadedStateToServer();
    }
    static void SendRequestLoadedState() {
        if (s_sendRequestLoadedState) s_sendRequestLoadedState();
    }
    static void SendLoadMap() {
        if (s_sendLoadMap) s_sendLoadMap();
    }
    static void SendCinematicEnded() {
        if (s_sendCinematicEnded) s_sendCinematicEnded();
    }
    static void SendLoadRegions(const cGUIDT<gcRegion>* pair, bool force) {
        if (s_sendLoadRegions) s_sendLoadRegions(pair, force);
    }
    static void SendStreamedCinematic(const cGUIDT<gcStreamedCinematic>& cinematic, const cHandle& initiator,
                                      bool fullscreen) {
        if (s_sendStreamedCinematic) s_sendStreamedCinematic(cinematic, initiator, fullscreen);
    }
    static void SendGameState(nwConnectionHandle connection, const cGUIDT<gcMap>* map) {
        if (s_sendGameState) s_sendGameState(connection, map);
    }
    static void SendAssignPlayerId(nwConnectionHandle connection, int controller, int player,
                                   const cHandleT<gcEntity>& entity) {
        if (s_sendAssignPlayerId) s_sendAssignPlayerId(connection, controller, player, entity);
    }
    static void SendRequestPlayerId(int controller, float join, unsigned int mapInstanceId, const wchar_t* name) {
        if (s_sendRequestPlayerId) s_sendRequestPlayerId(controller, join, mapInstanceId, name);
    }
};
