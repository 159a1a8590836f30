// Host-side control of the datagram service: which backend carries datagrams, and
// for the in-process switchboard what happens to each one sent.
// Engine code never includes this header.
#pragma once
#include <functional>
#include <vector>

#include "sdk/dgram.h"

namespace host {

enum class DatagramBackend {
    kNone,         // nothing can be opened (the test programs' default)
    kSwitchboard,  // in-process: delivered in send order, under the fate filter
    kHostUdp,      // host UDP sockets bound to 127.0.0.1 (the game programs' default;
                   // every address with ENGINE_NET_REMOTE=1)
};

// Changing the backend closes every endpoint and clears the switchboard's record.
void SetDatagramBackend(DatagramBackend backend);
DatagramBackend GetDatagramBackend();

// The switchboard's record of one datagram handed to it.
struct Datagram {
    u32 srcIp = 0;
    u16 srcPort = 0;
    u32 dstIp = 0;
    u16 dstPort = 0;
    std::vector<u8> bytes;
};

// What the switchboard does with a datagram: deliver it, drop it, deliver it twice,
// hold it back until the next datagram to the same port has been queued (reorder),
// or refuse it (the send fails). A flip bit of 0 or more inverts that bit of the
// delivered bytes (bit k is bit k % 8 of byte k / 8; beyond the end: no change).
struct DatagramFate {
    enum Action { kDeliver, kDrop, kDuplicate, kHoldBack, kRefuse };
    Action action = kDeliver;
    int flipBit = -1;
};

// Asked for every datagram sent through the switchboard, with its running number
// (0 for the first since the backend was set); null delivers everything.
void SetDatagramFilter(std::function<DatagramFate(const Datagram&, int)> filter);
// Every datagram sent through the switchboard, refused ones too, in send order.
std::vector<Datagram> TakeDatagramRecord();
// Puts a datagram straight into the queue of the endpoint bound to dstPort, as
// though sent from the given source; false when no endpoint has that port.
bool InjectDatagram(const Datagram& datagram);

// Bytes of every datagram sent and accepted, on any backend, since it was set.
unsigned long long DatagramBytesSent();

// 127.0.0.1 in host order.
constexpr u32 kLoopback = 0x7F000001u;

}  // namespace host
