// The world-flow hooks start uninstalled: a local game's server that sends nothing.
#include "script-nodes/world/gcWorldFlowHooks.h"

void (*gcWorldFlowHooks::s_sendPlayMovie)(const cName&, bool, float) = nullptr;
void (*gcWorldFlowHooks::s_sendLoadRegions)(int, int) = nullptr;
