// The host's datagram service: small unordered packets between numbered ports of
// IPv4 addresses. The console has no such service; the network layer's transport
// runs over it on the host, and tests choose what carries the datagrams.
#pragma once
#include "sdk/types.h"

// The largest datagram the service carries.
constexpr int DGRAM_MAX_SIZE = 1200;

// Binds a new endpoint to a port (0: any free one); -1 when no backend is installed
// or the port cannot be had.
int DGRAMOpen(u16 port);
void DGRAMClose(int endpoint);
// The port an open endpoint is bound to; 0 for an unknown endpoint.
u16 DGRAMGetPort(int endpoint);
// Sends one datagram of 1 to DGRAM_MAX_SIZE bytes to an IPv4 address (host order)
// and port; false when refused. An accepted datagram may still never arrive. Host
// UDP refuses addresses outside 127.0.0.0/8, naming each once on standard error,
// unless the host setting ENGINE_NET_REMOTE is 1.
BOOL DGRAMSend(int endpoint, u32 ip, u16 port, const void* data, int size);
// Takes the next waiting datagram without blocking: its size (0 when none waits),
// copied into at most `capacity` bytes, with its source. A longer one is cut.
int DGRAMReceive(int endpoint, void* data, int capacity, u32* ip, u16* port);
// 32 unpredictable bits from the host's entropy source, for values a peer must not
// guess (never the gameplay generator, whose seed may be known).
u32 DGRAMRandom32();
// The port the game's sockets use in place of the configured one: the host setting
// ENGINE_NET_PORT (1 to 65535) when given, else `configured`.
u16 DGRAMGamePort(u16 configured);
// "a.b.c.d:port" with each part in range and nothing after the port.
BOOL DGRAMParseAddress(const char* text, u32* ip, u16* port);
