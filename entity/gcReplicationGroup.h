// The replication bookkeeping of one group of an object's replicated fields: which
// connection was written last, and per connection the resend countdown, the update
// stamp and the checksum of what it was sent.
#pragma once
#include <cstdint>

class gcReplicationGroup {
public:
    static constexpr int kMaxConnections = 8;

    // All zero, every stamp 127 updates behind the counter so that the first pass
    // finds each group due on every connection.
    gcReplicationGroup();

    uint8_t m_nLastConnection = 0;
    int8_t m_resendCountdown[kMaxConnections] = {};
    uint8_t m_stamps[kMaxConnections] = {};
    uint16_t m_nInitialChecksum = 0;
    uint16_t m_checksums[kMaxConnections] = {};

    // The network game's update counter; its low byte is the current stamp.
    static uint16_t s_nUpdateCount;
};
