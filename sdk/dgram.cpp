// The datagram service on the host: an in-process switchboard for tests, or UDP
// sockets on the loopback address (the programs' default). Only loopback peers are
// reached unless ENGINE_NET_REMOTE=1 opens the sockets to every address.
#include "sdk/dgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_dgram.h"

namespace {

// Carries datagrams between endpoints kept in one process-wide table, whose lock is taken by each
// call that touches it. Opening binds a slot either to a non-blocking UDP socket or, on the
// switchboard, to a bare port number, and the slot's index is the handle that later calls look up.
// Send and receive then choose their path by the endpoint's own descriptor, not by the backend: a
// socket hands over to the system, while a switchboard datagram passes the filter, is recorded and
// lands in the queue of the endpoint that owns the destination port. Changing the backend closes
// all endpoints, so no handle outlives it.
struct Endpoint {
    bool used = false;
    u16 port = 0;
    // Stays negative on a switchboard endpoint; DGRAMSend and DGRAMReceive branch on that sign.
    int fd = -1;                           // host UDP
    std::deque<host::Datagram> queue;      // switchboard
    bool holding = false;                  // a held-back datagram waits for the next one
    host::Datagram held;
};

constexpr int kMaxEndpoints = 64;

struct Board {
    std::mutex lock;
    // The programs play over loopback UDP; a test chooses its own backend.
    host::DatagramBackend backend = host::DatagramBackend::kHostUdp;
    Endpoint endpoints[kMaxEndpoints];
    std::function<host::DatagramFate(const host::Datagram&, int)> filter;
    std::vector<host::Datagram> record;
    // Switchboard sends so far, refused and dropped ones included; the filter gets it as the
    // datagram's zero-based number.
    int sent = 0;
    // Payload bytes accepted on either path: a dropped datagram counts, a refused one does not.
    unsigned long long bytes = 0;
    u16 nextEphemeral = 49152;
    // Refused destinations already named on standard error.
    std::vector<u32> named;
};

// Kept for the whole run: sockets held by other statics may close at exit.
Board& TheBoard() {
    static Board* b = new Board;
    return *b;
}

// The caller holds the board's lock. Assigning a fresh Endpoint frees the slot, discards queued
// and held datagrams and puts fd back to -1, so the descriptor cannot be closed twice.
void CloseLocked(Endpoint& e) {
    if (e.fd >= 0) close(e.fd);
    e = Endpoint();
}

// The pointer is good only while the caller holds the lock, since a close resets the slot in
// place.
Endpoint* Find(Board& b, int endpoint) {
    if (endpoint < 0 || endpoint >= kMaxEndpoints || !b.endpoints[endpoint].used) return nullptr;
    return &b.endpoints[endpoint];
}

Endpoint* FindPort(Board& b, u16 port) {
    for (Endpoint& e : b.endpoints)
        if (e.used && e.port == port) return &e;
    return nullptr;
}

bool RemoteAllowed() { return host::SettingFlag("ENGINE_NET_REMOTE"); }

bool IsLoopback(u32 ip) { return (ip >> 24) == 127; }

// Named once per address, so a connection that keeps trying does not flood the log.
void NameRefused(Board& b, u32 ip, u16 port) {
    for (u32 n : b.named)
        if (n == ip) return;
    b.named.push_back(ip);
    fprintf(stderr,
            "Network: %u.%u.%u.%u:%u refused: only loopback addresses (127.0.0.0/8) are reached; "
            "ENGINE_NET_REMOTE=1 allows others\n",
            ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF, static_cast<unsigned>(port));
}

int OpenUdp(u16 port, u16* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(RemoteAllowed() ? INADDR_ANY : host::kLoopback);
    socklen_t len = sizeof a;
    // getsockname overwrites the address with what was really bound, which is how a request for
    // port 0 learns its number. If a step fails the descriptor is closed and *bound is left alone.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

// Bits count from the lowest bit of the first byte: bit 10 is byte 1, mask 4. A negative bit or
// one past the end changes nothing.
void Flip(host::Datagram& d, int bit) {
    if (bit >= 0 && bit / 8 < static_cast<int>(d.bytes.size())) d.bytes[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
}

// Queues at the destination, releasing a held-back datagram behind the new one.
void Enqueue(Board& b, const host::Datagram& d, bool holdBack) {
    Endpoint* to = FindPort(b, d.dstPort);
    if (!to) return;
    // One datagram at most is held per endpoint. With A held, sending B queues B then A, even if B
    // was to be held back too; until something follows, A stays invisible to the receiver.
    if (holdBack && !to->holding) {
        to->holding = true;
        to->held = d;
        return;
    }
    to->queue.push_back(d);
    if (to->holding) {
        to->holding = false;
        to->queue.push_back(std::move(to->held));
    }
}

}  // namespace

int DGRAMOpen(u16 port) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.backend == host::DatagramBackend::kNone) return -1;
    int slot = -1;
    for (int i = 0; i < kMaxEndpoints && slot < 0; ++i)
        if (!b.endpoints[i].used) slot = i;
    if (slot < 0) return -1;
    Endpoint& e = b.endpoints[slot];
    if (b.backend == host::DatagramBackend::kHostUdp) {
        u16 bound = 0;
        int fd = OpenUdp(port, &bound);
        if (fd < 0) return -1;
        e.fd = fd;
        e.port = bound;
    } else {
        if (port == 0) {
            // 16384 tries cover 49152 to 65535 exactly once, so failing here means that each of
            // those ports is taken. The search resumes after the last port handed out and wraps at
            // the top.
            for (int tries = 0; tries < 16384 && port == 0; ++tries) {
                u16 p = b.nextEphemeral;
                b.nextEphemeral = b.nextEphemeral == 65535 ? 49152 : static_cast<u16>(b.nextEphemeral + 1);
                if (!FindPort(b, p)) port = p;
            }
            if (port == 0) return -1;
        } else if (FindPort(b, port)) {
            return -1;
        }
        e.port = port;
    }
    // Set last, so a failed return above leaves the slot free.
    e.used = true;
    return slot;
}

void DGRAMClose(int endpoint) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    if (Endpoint* e = Find(b, endpoint)) CloseLocked(*e);
}

u16 DGRAMGetPort(int endpoint) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    const Endpoint* e = Find(b, endpoint);
    return e ? e->port : 0;
}

BOOL DGRAMSend(int endpoint, u32 ip, u16 port, const void* data, int size) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    Endpoint* e = Find(b, endpoint);
    if (!e || !data || size < 1 || size > DGRAM_MAX_SIZE) return false;
    if (e->fd >= 0) {
        if (!IsLoopback(ip) && !RemoteAllowed()) {
            NameRefused(b, ip, port);
            return false;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(ip);
        if (sendto(e->fd, data, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) != size)
            return false;
        b.bytes += static_cast<unsigned long long>(size);
        return true;
    }
    host::Datagram d;
    d.srcIp = host::kLoopback;
    d.srcPort = e->port;
    d.dstIp = ip;
    d.dstPort = port;
    d.bytes.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    // The filter runs with the board's lock held, so it must not call back into functions that
    // take that lock: the mutex is not recursive.
    const host::DatagramFate fate = b.filter ? b.filter(d, b.sent) : host::DatagramFate();
    ++b.sent;
    // Recorded before the fate is applied, so the record also holds refused and dropped datagrams,
    // and shows the bytes as they were before a flip.
    b.record.push_back(d);
    if (fate.action == host::DatagramFate::kRefuse) return false;
    b.bytes += static_cast<unsigned long long>(size);
    // A drop still answers true: the sender sees no difference from a delivery.
    if (fate.action == host::DatagramFate::kDrop) return true;
    Flip(d, fate.flipBit);
    // Only the loopback address reaches the switchboard's endpoints.
    if (ip != host::kLoopback) return true;
    Enqueue(b, d, fate.action == host::DatagramFate::kHoldBack);
    // If an older datagram H was held, the first copy releases it and the queue reads d, H, d.
    if (fate.action == host::DatagramFate::kDuplicate) Enqueue(b, d, false);
    return true;
}

int DGRAMReceive(int endpoint, void* data, int capacity, u32* ip, u16* port) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    Endpoint* e = Find(b, endpoint);
    if (!e || !data || capacity <= 0) return 0;
    if (e->fd >= 0) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        for (;;) {
            // MSG_TRUNC makes the call answer the datagram's full length even when the buffer is
            // shorter, hence the clamp below: 1200 bytes received into 1000 answer 1000.
            ssize_t n = recvfrom(e->fd, data, static_cast<size_t>(capacity), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&a), &len);
            if (n < 0 && errno == EINTR) continue;
            // An empty datagram carries nothing: take the next one.
            if (n == 0) continue;
            // An empty socket and a real receive error both come back as 0.
            if (n < 0) return 0;
            if (ip) *ip = ntohl(a.sin_addr.s_addr);
            if (port) *port = ntohs(a.sin_port);
            return n > capacity ? capacity : static_cast<int>(n);
        }
    }
    if (e->queue.empty()) return 0;
    host::Datagram d = std::move(e->queue.front());
    // The whole datagram leaves the queue, so whatever exceeds the capacity is lost.
    e->queue.pop_front();
    const int n = static_cast<int>(d.bytes.size()) > capacity ? capacity : static_cast<int>(d.bytes.size());
    memcpy(data, d.bytes.data(), static_cast<size_t>(n));
    if (ip) *ip = d.srcIp;
    if (port) *port = d.srcPort;
    return n;
}

u32 DGRAMRandom32() {
    // One device serves all callers and concurrent calls on it are not guaranteed to work, so it
    // has a lock of its own, apart from the board's.
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<u32>(device());
}

u16 DGRAMGamePort(u16 configured) {
    long port = 0;
    if (host::SettingNumber("ENGINE_NET_PORT", &port)) return static_cast<u16>(port);
    return configured;
}

// Reads five decimal numbers in one loop and writes the outputs only after the last one passes, so
// a failed parse leaves them untouched.
BOOL DGRAMParseAddress(const char* text, u32* ip, u16* port) {
    if (!text) return false;
    u32 parts[5];
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        if (*p < '0' || *p > '9') return false;
        u32 v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<u32>(*p++ - '0');
            // Five digits keep v at 99999 or less, so it cannot overflow before the range test.
            if (++digits > 5) return false;
        }
        if (v > (i < 4 ? 255u : 65535u)) return false;
        parts[i] = v;
        // A dot follows the first three numbers, a colon the fourth, and the string must end after
        // the port; the terminator is not stepped over.
        const char want = i < 3 ? '.' : i == 3 ? ':' : '\0';
        if (*p != want) return false;
        if (i < 4) ++p;
    }
    if (ip) *ip = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    if (port) *port = static_cast<u16>(parts[4]);
    return true;
}

namespace host {

// Endpoints must go first because their descriptors belong to the old backend. The record,
// counters and refused names start over, but an installed filter stays.
void SetDatagramBackend(DatagramBackend backend) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    for (Endpoint& e : b.endpoints)
        if (e.used) CloseLocked(e);
    b.backend = backend;
    b.record.clear();
    b.sent = 0;
    b.bytes = 0;
    b.nextEphemeral = 49152;
    b.named.clear();
}

DatagramBackend GetDatagramBackend() {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.backend;
}

// An empty function removes the filter; datagrams then get a default DatagramFate.
void SetDatagramFilter(std::function<DatagramFate(const Datagram&, int)> filter) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    b.filter = std::move(filter);
}

// Swapping empties the record for the next call, while the numbering passed to the filter runs on.
std::vector<Datagram> TakeDatagramRecord() {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    std::vector<Datagram> out;
    out.swap(b.record);
    return out;
}

unsigned long long DatagramBytesSent() {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.bytes;
}

// Goes straight to the queue's end, past the filter, record and counters, and does not release a
// held datagram. The source is whatever the caller filled in, and only the destination port is
// looked at.
bool InjectDatagram(const Datagram& datagram) {
    Board& b = TheBoard();
    std::lock_guard<std::mutex> guard(b.lock);
    Endpoint* to = FindPort(b, datagram.dstPort);
    if (!to || b.backend != DatagramBackend::kSwitchboard) return false;
    to->queue.push_back(datagram);
    return true;
}

}  // namespace host
