// The replication visitor: group framing, and for network passes the per-connection
// checksums that send a group only when its content changed or went unacknowledged.
#include "entity/gcReplicationVisitor.h"

#include "core/cDevReport.h"
#include "core/cStream.h"

namespace {

constexpr int kNoConnection = -1;
// An acknowledgement goes out for a group once this many updates passed since it last
// arrived or was acknowledged.
constexpr int kAckAge = 30;
// Sends of an unchanged group after a change, so that one lost update does not leave
// the peer behind.
constexpr int8_t kResends = 2;

int ConnectionOrNone(int index) {
    return index >= 0 && index < gcReplicationGroup::kMaxConnections ? index : kNoConnection;
}

}  // namespace

void gcReplicationVisitor::SetNetStream(cOutStream* stream, nwConnectionHandle connection, bool fullState,
                                        bool lowByteAck) {
    m_pOutStream = stream;
    if (stream) stream->SetDirty(false);
    m_nConnection = connection ? ConnectionOrNone(connection.GetIndex()) : kNoConnection;
    m_bFullState = fullState;
    m_bLowByteAck = lowByteAck;
}

void gcReplicationVisitor::SetNetStream(cInStream* stream, nwConnectionHandle connection, bool fullState,
                                        bool lowByteAck) {
    m_pInStream = stream;
    m_nConnection = connection ? ConnectionOrNone(connection.GetIndex()) : kNoConnection;
    m_bFullState = fullState;
    m_bLowByteAck = lowByteAck;
}

void gcReplicationVisitor::SetInitCRCStream(cOutStream* stream, bool fullState) {
    m_pOutStream = stream;
    if (stream) stream->SetDirty(false);
    m_bFullState = fullState;
}

void gcReplicationVisitor::SetNetConnection(int connection) { m_nConnection = ConnectionOrNone(connection); }

void gcReplicationVisitor::SetMemCardStream(cOutStream* stream) {
    m_pOutStream = stream;
    if (stream) stream->SetDirty(false);
}

void gcReplicationVisitor::SetMemCardStream(cInStream* stream) { m_pInStream = stream; }

int gcReplicationVisitor::Age(const gcReplicationGroup& group) const {
    return static_cast<uint8_t>(CurrentStamp() - group.m_stamps[m_nConnection]);
}

bool gcReplicationVisitor::IsDue(const gcReplicationGroup* group, int minInterval) const {
    // Only a connection that already holds a checksum for the group can be spared it.
    if (m_bFullState || !group || !HasConnection()) return true;
    const int c = m_nConnection;
    const uint16_t held = group->m_checksums[c];
    if (held == 0) return true;
    if (Age(*group) < minInterval) return false;
    // Written to another connection in this very update with the content this one
    // holds: unchanged, and no resend is owed.
    const int k = group->m_nLastConnection;
    if (k < gcReplicationGroup::kMaxConnections && group->m_stamps[k] == CurrentStamp() &&
        group->m_checksums[k] == held && group->m_resendCountdown[c] <= 0)
        return false;
    return true;
}

cOutStream* gcReplicationVisitor::BeginWrite(gcReplicationGroup* group, int minInterval) {
    const uint8_t stamp = CurrentStamp();
    if (m_operation == kNetReset) {
        if (group && HasConnection()) {
            group->m_checksums[m_nConnection] = 0;
            group->m_stamps[m_nConnection] = static_cast<uint8_t>(stamp - 127);
        }
        return nullptr;
    }
    cOutStream* out = m_pOutStream;
    if (!out) return nullptr;
    if (m_nGroupStart >= 0) cDevReport("gcReplicationVisitor: a group was opened inside another\n");

    if (m_operation == kNetAckWrite) {
        if (group && HasConnection() && Age(*group) > kAckAge) {
            const uint16_t held = group->m_checksums[m_nConnection];
            out->Write(true);
            out->Write(static_cast<unsigned char>(m_bLowByteAck ? held & 0xFFu : held >> 8), 8, false);
            out->SetDirty(true);
            group->m_stamps[m_nConnection] = stamp;
        } else {
            out->Write(false);
        }
        return nullptr;
    }

    const bool present = m_operation != kNetUpdateWrite || IsDue(group, minInterval);
    const int start = out->GetCurrentOffset();
    out->Write(present);
    if (!present) return nullptr;
    m_nGroupStart = start;
    m_pGroup = group;
    // The group's checksum covers its content alone.
    out->SetCRC(0);
    out->EnableCRC(true);
    return out;
}

void gcReplicationVisitor::FinishNetUpdate(gcReplicationGroup* group, int groupStart) {
    cOutStream* out = m_pOutStream;
    const uint16_t crc = static_cast<uint16_t>(out->GetCRC() & 0xFFFFu);
    const bool known = group && HasConnection();
    const int c = m_nConnection;
    const uint16_t held = known ? group->m_checksums[c] : 0;
    const int8_t countdown = known ? group->m_resendCountdown[c] : 0;

    // Nothing the peer lacks: empty content, the state it has from data since it never
    // got ours, or (for an incremental pass) what it already holds with no resend owed.
    bool drop = crc == 0;
    if (group && crc == group->m_nInitialChecksum && held == 0) drop = true;
    if (!m_bFullState && (!HasConnection() || (countdown <= 0 && crc == held))) drop = true;

    if (drop) {
        out->SetCurrentOffset(groupStart);
        out->Write(false);
    } else {
        if (known) {
            int8_t& resends = group->m_resendCountdown[c];
            if (crc != held) {
                group->m_checksums[c] = crc;
                resends = kResends;
            } else if (resends > 0) {
                --resends;
            }
            if (m_bFullState) resends = 0;
        }
        out->Write(static_cast<unsigned short>(crc), 16, false);
        out->SetDirty(true);
    }
    if (known) {
        group->m_stamps[c] = CurrentStamp();
        group->m_nLastConnection = static_cast<uint8_t>(c);
    }
}

void gcReplicationVisitor::EndWrite() {
    gcReplicationGroup* group = m_pGroup;
    const int start = m_nGroupStart;
    m_pGroup = nullptr;
    m_nGroupStart = -1;
    cOutStream* out = m_pOutStream;
    if (!out || start < 0) return;
    if (m_operation == kNetUpdateWrite) {
        FinishNetUpdate(group, start);
    } else if (m_operation == kInitCRCWrite) {
        if (group) group->m_nInitialChecksum = static_cast<uint16_t>(out->GetCRC() & 0xFFFFu);
    }
    out->EnableCRC(false);
}

cInStream* gcReplicationVisitor::BeginRead(gcReplicationGroup* group) {
    cInStream* in = m_pInStream;
    if (!in) return nullptr;
    if (m_bReading) cDevReport("gcReplicationVisitor: a group was opened inside another\n");
    bool present;
    in->Read(present);
    if (!present) {
        // A capture writes every group; a missing one means the bytes are not ours.
        if (m_operation == kMemCardRead) in->SetUnderflow(true);
        return nullptr;
    }

    const bool known = group && HasConnection();
    if (m_operation == kNetAckRead) {
        unsigned char echo;
        in->Read(echo, 8, false);
        if (known) {
            uint16_t& held = group->m_checksums[m_nConnection];
            const uint16_t value = m_bLowByteAck ? static_cast<uint16_t>((held & 0xFF00u) | echo)
                                                 : static_cast<uint16_t>(echo << 8 | (held & 0xFFu));
            // The peer holds something else: send the group again.
            if (value != held) held = 0;
        }
        return nullptr;
    }
    if (m_operation == kNetUpdateRead) {
        if (known) group->m_stamps[m_nConnection] = CurrentStamp();
        m_bUnderflowBefore = in->IsUnderflow();
        in->ClearUnderflow();
    }
    m_pGroup = group;
    m_bReading = true;
    return in;
}

void gcReplicationVisitor::EndRead() {
    gcReplicationGroup* group = m_pGroup;
    const bool open = m_bReading;
    m_pGroup = nullptr;
    m_bReading = false;
    cInStream* in = m_pInStream;
    if (!open || !in || m_operation != kNetUpdateRead) return;
    unsigned short crc;
    in->Read(crc, 16, false);
    // A group cut short counts as not received: its acknowledgement then makes the
    // sender send it again.
    const bool cut = in->IsUnderflow();
    if (group && HasConnection()) group->m_checksums[m_nConnection] = cut ? 0 : crc;
    if (m_bUnderflowBefore) in->SetUnderflow(true);
}
