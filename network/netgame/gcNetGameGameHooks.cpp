// Gives the game, the interface and the script nodes below the net game its state,
// its frame update and its sends, and the script runtime whether this machine is a
// client.
#include "game/gcNetGameHooks.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcScriptHooks.h"

namespace {

static_assert(gcNetGameHooks::kNetworkGame == gcNetGame::kNetworkGame && gcNetGameHooks::kClient == gcNetGame::kClient &&
              gcNetGameHooks::kServer == gcNetGame::kServer && gcNetGameHooks::kLockStep == gcNetGame::kLockStep &&
              gcNetGameHooks::kAllSlots == gcNetGame::kAllSlots);

struct gcNetGameGameHooks {
    gcNetGameGameHooks() {
        gcNetGameHooks::s_flags = [] { return gcNetGame::s_nFlags; };
        gcNetGameHooks::s_hasFullAuthority = &gcNetGame::HasFullAuthority;
        gcNetGameHooks::s_clientId = [] { return gcNetGame::s_nClientId; };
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
        gcNetGameHooks::s_sendToServer = &gcNetGame::SendToServer;
        gcScriptHooks::s_isClient = &gcNetGame::IsClient;
    }
};
const gcNetGameGameHooks s_netGameGameHooks;

}  // namespace
