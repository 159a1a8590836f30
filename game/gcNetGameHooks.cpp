// The net game's hooks, empty until the net game installs them.
#include "game/gcNetGameHooks.h"

// Defines the table of function pointers through which lower layers reach the net game. The
// pointers start as null by constant initialization, before any constructor of a static object
// runs, so a hook installed that early is not overwritten. Callers go through the header's
// wrappers, which test the pointer before each call.
int (*gcNetGameHooks::s_maxConnections)() = nullptr;
nwConnectionHandle (*gcNetGameHooks::s_serverConnection)() = nullptr;
bool (*gcNetGameHooks::s_isServerReady)() = nullptr;
// Null here answers true, the reverse of s_isServerReady: with no net game there are no clients to
// wait for, but also no server that could be ready.
bool (*gcNetGameHooks::s_areClientsInSync)() = nullptr;
void (*gcNetGameHooks::s_handleCommandLine)() = nullptr;
void (*gcNetGameHooks::s_stop)() = nullptr;
void (*gcNetGameHooks::s_update)(cTimeValue) = nullptr;
void (*gcNetGameHooks::s_setAllSendMaskOnOff)(unsigned int, unsigned int) = nullptr;
void (*gcNetGameHooks::s_resetAllNetworkConnections)() = nullptr;
void (*gcNetGameHooks::s_sendAllBufferedMessages)() = nullptr;
// While this is null the wrapper returns 0, the same as s_sendTo's.
unsigned int (*gcNetGameHooks::s_sendToAll)(nwConnection::nwSendMethod, const nwMsg&, unsigned int, nwConnectionHandle,
                                            unsigned int) = nullptr;
unsigned int (*gcNetGameHooks::s_sendTo)(nwConnection::nwSendMethod, int, const nwConnectionHandle*, const nwMsg&,
                                         unsigned int) = nullptr;
void (*gcNetGameHooks::s_sendLoadedStateToAll)(bool) = nullptr;
void (*gcNetGameHooks::s_sendLoadedStateTo)(nwConnectionHandle, bool) = nullptr;
void (*gcNetGameHooks::s_sendLoadedStateToServer)() = nullptr;
void (*gcNetGameHooks::s_sendRequestLoadedState)() = nullptr;
void (*gcNetGameHooks::s_sendLoadMap)() = nullptr;
void (*gcNetGameHooks::s_sendCinematicEnded)() = nullptr;
void (*gcNetGameHooks::s_sendLoadRegions)(const cGUIDT<gcRegion>*, bool) = nullptr;
void (*gcNetGameHooks::s_sendStreamedCinematic)(const cGUIDT<gcStreamedCinematic>&, const cHandle&, bool) = nullptr;
void (*gcNetGameHooks::s_sendGameState)(nwConnectionHandle, const cGUIDT<gcMap>*) = nullptr;
void (*gcNetGameHooks::s_sendAssignPlayerId)(nwConnectionHandle, int, int, const cHandleT<gcEntity>&) = nullptr;
void (*gcNetGameHooks::s_sendRequestPlayerId)(int, float, unsigned int, const wchar_t*) = nullptr;
