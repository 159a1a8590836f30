// The wire protocol of a connection: queueing messages on blocks, assembling and
// flushing packets, the reliable out- and in-buffers, acknowledgements, pings,
// reception of chunks and the dispatch of messages to their kinds.
#include <cstring>

#include "network/nwConnection.h"
#include "network/nwMsg.h"
#include "network/nwNetworkManager.h"
#include "network/nwPacket.h"
#include "network/nwSocket.h"

namespace {

// Carries messages between two peers in numbered blocks, one block being filled per send method.
// Send encodes a message and appends it to its block; Flush packs blocks into a packet behind
// acks, pings and resends, and TransportSend seals and sends it. On the way in, Receive routes
// each chunk by its code, and DispatchMessages cuts block bodies back into messages. Reliable
// blocks stay in the out-buffer until an ack covers them, and early arrivals wait in the in-buffer
// until the gap closes. The writing and reading halves share codes and field widths, so they must
// change together.
constexpr int kPacketSize = nwOutPacket::kMaxSize;
// WriteBlock spends 4 + 10 + 10 = 24 bits on these, and the room sums in Flush and ResendReliable
// rely on that.
constexpr int kBlockChunkHeader = 3;  // code, id and length

// Pads bodies in the out- and in-buffers so that an odd length does not shift the next entry's
// header: 5 becomes 8, while 8 stays 8.
int RoundUp4(int n) { return (n + 3) & ~3; }

// Offsets count bits. An ack chunk takes 14 bits, so what follows it can start inside a byte; 14
// moves to 16, and 16 stays.
void AlignToByte(cInStream& in) { in.SetCurrentOffset((in.GetCurrentOffset() + 7) & ~7); }

}  // namespace

// --- Sending -----------------------------------------------------------------------------------------

void nwConnection::BuildMessage(const nwMsg& msg, cOutStream& out, nwSocketHandle socket, const nwAddress& address,
                                nwConnectionHandle connection) {
    // DispatchMessage puts the same two settings on the stream it reads from; the two places must
    // agree.
    out.SetMarkers(nwNetworkManager::s_bEnableDataValidation);
    out.SetFullPrecision(false);
    // A write with nothing to say clears the mark.
    out.SetDirty(true);
    msg.Write(out, socket, address, connection);
}

// True means queued or nothing to say, not delivered: the bytes wait in the method's block until a
// flush.
bool nwConnection::Send(nwSendMethod method, const nwMsg& msg, unsigned int requiredBits, cOutStream* built) {
    if (method < 0 || method >= kNumSendMethods) return false;
    // Every required bit must be in the mask: with a mask of 5, a requirement of 4 passes and one
    // of 6 fails.
    if (m_status != kStatusConnected || (m_nSendMask & requiredBits) != requiredBits) return false;
    unsigned char scratch[kPacketSize];
    cOutStream local(scratch, kPacketSize, false);
    cOutStream* payload = built;
    // A caller may pass a stream it has already built, so that one encoding can serve several
    // calls; BuildMessage is then skipped.
    if (!payload) {
        BuildMessage(msg, local, m_pSocket ? m_pSocket->GetHandle() : nwSocketHandle(), m_address, m_handle);
        payload = &local;
    }
    if (!payload->IsDirty()) return true;
    ++m_nMsgsQueued;
    const int length = payload->NumBytesWritten();
    // The 2 is the message header, 6 bits of type and 10 of length. A message too big for an empty
    // block is an error, since flushing could not make room for it.
    if (payload->IsOverflow() || length + 2 >= kBlockSize) {
        SetLocalError(m_handle, kErrorMessageTooLong);
        return false;
    }
    nwMsgsBlock& block = m_blocks[method];
    // Messages are not split across blocks, so a full block goes out first and this message starts
    // the next one.
    if (block.stream.NumBytesWritten() + length + 2 >= kBlockSize) Flush(method);
    const int start = block.stream.GetCurrentOffset();
    block.stream.Write(static_cast<unsigned int>(msg.GetTypeId()), 6, false);
    block.stream.Write(0u, 10, false);
    block.stream.WriteRaw(length, payload->GetBuffer());
    const int end = block.stream.GetCurrentOffset();
    // Goes back over the type's 6 bits to fill in the length, then returns to the end; without
    // that return the next message would overwrite this body.
    block.stream.SetCurrentOffset(start + 6);
    block.stream.Write(static_cast<unsigned int>(length), 10, false);
    block.stream.SetCurrentOffset(end);
    return true;
}

bool nwConnection::TransportSend(const nwAddress& to, nwOutPacket* packet) {
    nwTransport* transport = m_pSocket ? m_pSocket->GetTransport() : nullptr;
    if (!transport) return false;
    // Sealing comes last, after all writing, and the size counted for UpdateSendRate is that of
    // the sealed packet, whether or not the transport takes it.
    Seal(*packet);
    m_nBytesSent += packet->NumBytesWritten();
    if (transport->Send(to, packet)) return true;
    SetRemoteError(m_handle, kErrorClosed);
    return false;
}

void nwConnection::SendAckAndPing(nwOutPacket& packet) {
    // The ack names the last reliable block received in order, so one ack covers all blocks before
    // it and a lost ack is made good by a later one.
    if (m_now - m_lastAckSent >= s_ackDelay) {
        packet.Write(6u, 4, false);
        packet.Write(m_blocks[kReliable].nLastReceived, 10, false);
        m_lastAckSent = m_now;
    }
    if (m_now - m_lastPingSent > s_pingDelay) {
        packet.Write(3u, 4, false);
        // The time goes out in steps of 10, wrapped to 12 bits: a time of 50000 gives 5000 % 4096
        // = 904. The peer echoes it, and ReceivePingReply works out the round trip.
        packet.Write(static_cast<unsigned int>(static_cast<int>(m_now) / 10) % 4096u, 12, false);
        m_lastPingSent = m_now;
    }
    // -1 means no reply is owed. Zero is a valid ping time, hence the test for >= 0.
    if (m_nPendingPingReply >= 0) {
        packet.Write(4u, 4, false);
        packet.Write(static_cast<unsigned int>(m_nPendingPingReply / 10) & 4095u, 12, false);
        m_nPendingPingReply = -1;
    }
}

void nwConnection::WriteBlock(nwSendMethod method, nwOutPacket& packet, unsigned int id, unsigned int length,
                              const unsigned char* bytes) {
    // Receive subtracts the same 7 to get the method back.
    packet.Write(static_cast<unsigned int>(7 + method), 4, false);
    packet.Write(id, 10, false);
    packet.Write(length, 10, false);
    packet.WriteRaw(static_cast<int>(length), bytes);
}

// Keeps a copy for ResendReliable, because the block's own bytes are reused as soon as it is
// flushed. Entries lie back to back in id order of sending.
void nwConnection::BufferOutBlock(unsigned int id, int length, const unsigned char* bytes) {
    const int size = RoundUp4(length) + nwOutBlockInfo::kHeader;
    if (!m_pOutBuffer || m_nOutFill + size > m_nBufferSize) {
        SetLocalError(m_handle, kErrorBufferFull);
        // Tells Flush that the connection failed during this very flush, so that the packet in
        // hand may still leave.
        m_bOutBufferOverflowed = true;
        return;
    }
    nwOutBlockInfo* entry = reinterpret_cast<nwOutBlockInfo*>(m_pOutBuffer + m_nOutFill);
    entry->nId = id;
    entry->nLength = static_cast<uint16_t>(length);
    entry->nSendCount = 0;
    // Starts the resend delay from this first sending.
    entry->nTime = m_now;
    memcpy(entry->Bytes(), bytes, static_cast<size_t>(length));
    m_nOutFill += size;
}

void nwConnection::Flush(nwSendMethod method, nwOutPacket& packet) {
    nwMsgsBlock& block = m_blocks[method];
    const int length = block.stream.NumBytesWritten();
    // An empty block uses up no id, so the receiver sees no gap.
    if (length == 0) return;
    block.nLastSent = (block.nLastSent + 1) % kIdCount;
    if (method == kReliable) BufferOutBlock(block.nLastSent, length, block.bytes);
    WriteBlock(method, packet, block.nLastSent, static_cast<unsigned int>(length), block.bytes);
    block.stream.SetCurrentOffset(0);
}

void nwConnection::ResendReliable(nwOutPacket& packet, int room) {
    if (!m_pOutBuffer) return;
    for (int at = 0; at < m_nOutFill;) {
        nwOutBlockInfo* entry = reinterpret_cast<nwOutBlockInfo*>(m_pOutBuffer + at);
        // A block that is due but too big for the room left is passed over, and a smaller one
        // behind it may still go. The receiver puts them back in order.
        if (m_now - cTimeValue(entry->nTime) >= s_resendDelay && entry->nLength + kBlockChunkHeader <= room) {
            WriteBlock(kReliable, packet, entry->nId, entry->nLength, entry->Bytes());
            // Restarts the delay, which also keeps the block from being picked again by the loop
            // in FlushAll.
            entry->nTime = m_now;
            ++entry->nSendCount;
            room -= entry->nLength + kBlockChunkHeader;
        }
        at += entry->Size();
    }
}

// Sends the given method's block and fills the packet with whatever else is due and fits. With all
// blocks empty it can still send an ack, a ping or a resend.
void nwConnection::Flush(nwSendMethod method) {
    if (!m_pSocket || method < 0 || method >= kNumSendMethods) return;
    // Taken before any block is written, because BufferOutBlock can end the connection further
    // down.
    const bool wasConnected = m_status == kStatusConnected;
    m_bOutBufferOverflowed = false;
    nwOutPacket packet(m_pSocket->GetTransport());
    const int start = packet.GetCurrentOffset();
    SendAckAndPing(packet);
    // Bytes each waiting block will need, header included: 100 bytes of messages need 103, and an
    // empty block needs none.
    int r[kNumSendMethods];
    for (int k = 0; k < kNumSendMethods; ++k) {
        const int n = m_blocks[k].stream.NumBytesWritten();
        r[k] = n ? n + kBlockChunkHeader : 0;
    }
    // Resends get only the room left after the requested block's share. They run before the new
    // reliable block is buffered, so that block is not looked at here.
    ResendReliable(packet, kPacketSize - packet.NumBytesWritten() - r[method]);
    // The requested method's block goes in regardless; another block joins only if the requested
    // one's share still fits beside it.
    if (method == kReliable || packet.NumBytesWritten() + r[method] + r[kReliable] <= kPacketSize)
        Flush(kReliable, packet);
    if (method == kUnreliable || packet.NumBytesWritten() + r[method] + r[kUnreliable] <= kPacketSize)
        Flush(kUnreliable, packet);
    // Reliable and unreliable blocks must be written before this call and sequenced ones after it,
    // since it closes the secure region.
    packet.EndSecureRegion();
    if (method == kUnreliableSequenced ||
        packet.NumBytesWritten() + r[method] + r[kUnreliableSequenced] <= kPacketSize)
        Flush(kUnreliableSequenced, packet);
    packet.EndUnsecureRegion();
    // A reliable block that overflowed the out-buffer has closed the connection, but
    // the packet carrying it still goes out this once.
    const bool lastWords = wasConnected && m_bOutBufferOverflowed;
    if (!packet.IsOverflow() && packet.GetCurrentOffset() > start && (m_status == kStatusConnected || lastWords))
        TransportSend(m_address, &packet);
}

void nwConnection::FlushAll() {
    if (m_status != kStatusConnected) return;
    // Noted before the flushes, so blocks they add show up in the peak at the next call.
    if (m_nOutFill > m_nOutPeak) m_nOutPeak = m_nOutFill;
    Flush(kUnreliable);
    Flush(kUnreliableSequenced);
    Flush(kReliable);
    // One packet may not hold every overdue block, so further packets go out until a pass adds
    // nothing.
    while (m_status == kStatusConnected && m_pSocket) {
        nwOutPacket packet(m_pSocket->GetTransport());
        const int start = packet.GetCurrentOffset();
        ResendReliable(packet, kPacketSize - packet.NumBytesWritten());
        packet.EndSecureRegion();
        packet.EndUnsecureRegion();
        if (packet.GetCurrentOffset() <= start) break;
        if (!packet.IsOverflow()) TransportSend(m_address, &packet);
    }
}

// --- Receiving ---------------------------------------------------------------------------------------

bool nwConnection::Receive(int chunkCode, nwInPacket& packet) {
    // A connection in this state takes nothing in, but the packet still counts as handled.
    if (m_status == kStatusNone) {
        packet.SkipToEnd();
        return true;
    }
    switch (chunkCode) {
        case 7:
        case 8:
        case 9:
            ReceiveMessages(static_cast<nwSendMethod>(chunkCode - 7), packet);
            break;
        case 3:
            ReceivePing(packet);
            break;
        case 4:
            ReceivePingReply(packet);
            break;
        case 6:
            ReceiveAck(packet);
            break;
        case 5:
            SetRemoteError(m_handle, kErrorClosed);
            break;
        case nwSocket::kChunkCookie:
            ReceiveCookie(packet);
            break;
        // False leaves an unknown code to the caller, and the peer is not marked as heard from.
        default:
            return false;
    }
    // Reached by any known code, so a lone ping or ack is enough to show that the peer is there.
    m_nLastReceiveOSTime = nwGetOSTime();
    m_bHeard = true;
    return true;
}

void nwConnection::ReceivePing(nwInPacket& packet) {
    unsigned int t = 0;
    packet.Read(t, 12, false);
    // Holds one reply only: a second ping before the next flush replaces the first.
    if (!packet.IsUnderflow()) m_nPendingPingReply = static_cast<int>(t) * 10;
}

void nwConnection::ReceivePingReply(nwInPacket& packet) {
    unsigned int t = 0;
    packet.Read(t, 12, false);
    if (packet.IsUnderflow()) return;
    // The sent time wraps every 4096 * 10 units, a multiple of 4096, so the remainder survives the
    // wrap: 904 coming back at 50080 gives (50080 - 9040) % 4096 = 80. Trips of 4096 or more wrap
    // round.
    m_nLastRoundTrip = static_cast<int>((static_cast<unsigned int>(static_cast<int>(m_now)) - t * 10u) % 4096u);
    m_lastPingReply = m_now;
}

// True when the entry may be dropped. Still outstanding are the ids after ackId up to lastSent,
// going round the id circle: with an ack of 1020 and a last sent id of 3, 1022 and 2 are
// outstanding and 1000 is done.
bool nwConnection::nwOutBlockInfo::Ack(unsigned int ackId, unsigned int lastSent) const {
    const bool outstanding = lastSent >= ackId ? (nId > ackId && nId <= lastSent) : (nId > ackId || nId <= lastSent);
    return !outstanding;
}

void nwConnection::ReceiveAck(nwInPacket& packet) {
    unsigned int ack = 0;
    packet.Read(ack, 10, false);
    if (packet.IsUnderflow() || !m_pOutBuffer) return;
    const unsigned int lastSent = m_blocks[kReliable].nLastSent;
    int keep = 0;
    for (int at = 0; at < m_nOutFill;) {
        nwOutBlockInfo* entry = reinterpret_cast<nwOutBlockInfo*>(m_pOutBuffer + at);
        // Read before the move below, which may overwrite this entry's header.
        const int size = entry->Size();
        if (!entry->Ack(ack, lastSent)) {
            // Closes the holes by sliding kept entries down, in order. Source and target can
            // overlap, hence memmove.
            if (keep != at) memmove(m_pOutBuffer + keep, entry, static_cast<size_t>(size));
            keep += size;
        }
        at += size;
    }
    m_nOutFill = keep;
}

void nwConnection::ReceiveMessages(nwSendMethod method, nwInPacket& packet) {
    unsigned int id = 0;
    unsigned int length = 0;
    packet.Read(id, 10, false);
    packet.Read(length, 10, false);
    AlignToByte(packet);
    // A body that claims more than the packet holds ends the packet.
    if (packet.IsUnderflow() || static_cast<int>(length) * 8 > packet.GetBitsLeft()) {
        packet.SkipToEnd();
        return;
    }
    // Dividing by 8 is exact only because of the alignment above.
    const unsigned char* body = static_cast<const unsigned char*>(packet.GetBuffer()) + packet.GetCurrentOffset() / 8;
    // Steps past the body first, so the next chunk is found whatever the messages do.
    packet.SetCurrentOffset(packet.GetCurrentOffset() + static_cast<int>(length) * 8);
    if (method == kReliable)
        ReceiveReliable(id, body, static_cast<int>(length));
    else
        ReceiveUnreliable(method, id, body, static_cast<int>(length));
}

bool nwConnection::IsBlockIdOld(unsigned int id, nwSendMethod method) const {
    // Distance forward from the last id, round the circle. With a last id of 10, 12 gives 2 and is
    // new; 10 gives 0, and 9 wraps to a large distance, so both are old. Only the next 255 ids
    // count as new.
    const unsigned int d = (id - m_blocks[method].nLastReceived) % kIdCount;
    return d == 0 || d >= 256;
}

// Only blocks newer than the last one get through; late and repeated ones are dropped, so messages
// never run backwards.
void nwConnection::ReceiveUnreliable(nwSendMethod method, unsigned int id, const unsigned char* bytes, int length) {
    if (IsBlockIdOld(id, method)) return;
    nwMsgsBlock& block = m_blocks[method];
    // Skipped ids count as lost: 13 after 10 adds 2. One that turns up later is dropped as old and
    // stays counted.
    block.nLost += static_cast<int>((id - block.nLastReceived) % kIdCount) - 1;
    block.nLastReceived = id;
    DispatchMessages(bytes, length, m_pSocket ? m_pSocket->GetHandle() : nwSocketHandle(), m_address, m_handle,
                     false);
}

// Runs blocks strictly in id order, each once. A block that comes early is buffered, and an old
// one is dropped as a duplicate.
void nwConnection::ReceiveReliable(unsigned int id, const unsigned char* bytes, int length) {
    nwMsgsBlock& block = m_blocks[kReliable];
    const nwSocketHandle socket = m_pSocket ? m_pSocket->GetHandle() : nwSocketHandle();
    if (id != (block.nLastReceived + 1) % kIdCount) {
        if (!IsBlockIdOld(id, kReliable)) BufferInBlock(id, bytes, length);
        return;
    }
    block.nLastReceived = id;
    DispatchMessages(bytes, length, socket, m_address, m_handle, true);
    // Blocks that waited for this one follow in id order.
    bool again = true;
    // Each block taken restarts the scan from the front. The buffer is sorted by plain number, so
    // when ids wrap, the next one, 0, sits at the start, and the messages just run may have
    // changed the buffer.
    while (again && m_pInBuffer) {
        again = false;
        for (int at = 0; at < m_nInFill;) {
            nwInBlockInfo* entry = reinterpret_cast<nwInBlockInfo*>(m_pInBuffer + at);
            const unsigned int next = (block.nLastReceived + 1) % kIdCount;
            const int size = entry->Size();
            if (entry->nId < next) {
                at += size;
                continue;
            }
            if (entry->nId > next) break;
            // Take it out before its messages run.
            unsigned char copy[kBlockSize];
            const int n = entry->nLength;
            memcpy(copy, entry->Bytes(), static_cast<size_t>(n));
            memmove(m_pInBuffer + at, m_pInBuffer + at + size, static_cast<size_t>(m_nInFill - at - size));
            m_nInFill -= size;
            // Moved on before dispatch, so an ack sent while these messages run already covers
            // this block.
            block.nLastReceived = next;
            DispatchMessages(copy, n, socket, m_address, m_handle, true);
            again = true;
            break;
        }
    }
}

// Inserts in ascending id order without duplicates. A block that does not fit is dropped quietly;
// it is not acked, so the sender keeps it and resends.
void nwConnection::BufferInBlock(unsigned int id, const unsigned char* bytes, int length) {
    if (!m_pInBuffer || length < 0 || length >= kBlockSize) return;
    const int size = RoundUp4(length) + nwInBlockInfo::kHeader;
    if (m_nInFill + size > m_nBufferSize) return;
    int at = 0;
    while (at < m_nInFill) {
        nwInBlockInfo* entry = reinterpret_cast<nwInBlockInfo*>(m_pInBuffer + at);
        if (entry->nId == id) return;
        if (entry->nId > id) break;
        at += entry->Size();
    }
    memmove(m_pInBuffer + at + size, m_pInBuffer + at, static_cast<size_t>(m_nInFill - at));
    nwInBlockInfo* entry = reinterpret_cast<nwInBlockInfo*>(m_pInBuffer + at);
    entry->nId = id;
    entry->nLength = static_cast<uint16_t>(length);
    entry->nUnused = 0;
    memcpy(entry->Bytes(), bytes, static_cast<size_t>(length));
    m_nInFill += size;
}

// --- Dispatch ----------------------------------------------------------------------------------------

void nwConnection::DispatchMessages(const unsigned char* bytes, int length, nwSocketHandle socket,
                                    const nwAddress& from, nwConnectionHandle connection, bool reliable) {
    if (!bytes || length <= 0) return;
    cInStream in(bytes, length);
    while (in.GetCurrentOffset() < length * 8 && !in.IsUnderflow()) DispatchMessage(in, socket, from, connection, reliable);
}

void nwConnection::DispatchMessage(cInStream& in, nwSocketHandle socket, const nwAddress& from,
                                   nwConnectionHandle connection, bool) {
    // The handle gives null once its connection is gone, so the count is skipped then.
    if (nwConnection* c = connection.GetPointer()) ++c->m_nMsgsReceived;
    unsigned int type = 0;
    unsigned int length = 0;
    in.Read(type, 6, false);
    in.Read(length, 10, false);
    AlignToByte(in);
    // A length beyond what is left ends the block (or the packet).
    if (in.IsUnderflow() || static_cast<int>(length) * 8 > in.GetBitsLeft()) {
        in.SkipToEnd();
        // Stops the loop in DispatchMessages, which runs until the stream underflows or ends.
        in.SetUnderflow(true);
        return;
    }
    const int at = in.GetCurrentOffset();
    // Moves to the next message before this one is looked up, so an unknown type is skipped and
    // the rest of the block still runs.
    in.SetCurrentOffset(at + static_cast<int>(length) * 8);
    const nwMsgType* kind = nwMsgType::Find(type);
    if (!kind) return;
    // The message reads from a stream of exactly its own length, so reading too much or too little
    // cannot shift the messages after it.
    cInStream payload(static_cast<const unsigned char*>(in.GetBuffer()) + at / 8, static_cast<int>(length));
    payload.SetMarkers(nwNetworkManager::s_bEnableDataValidation);
    payload.SetFullPrecision(false);
    nwMsgBuffer buffer;
    if (nwMsg* msg = kind->GetFactory()(buffer)) msg->Read(payload, socket, from, connection);
}

// --- Link statistics ---------------------------------------------------------------------------------

void nwConnection::UpdatePing(cTimeValue) {
    // How long the next reply is overdue. With a last trip of 120 and a reply 400 late, t is 520,
    // so silence raises the ping before any reply shows it.
    const int over = (m_now - m_lastPingReply) - s_pingDelay;
    int t = over > 0 ? m_nLastRoundTrip + over : m_nLastRoundTrip;
    if (t > 600) t = 600;
    // A late reply weighs 5% per call and normal ones 1%. From 0.2 with t at 600, one late call
    // gives 0.19 + 0.05 = 0.24.
    const float f = over > 0 ? 0.95f : 0.99f;
    m_fPing = m_fPing * f + (1.0f - f) * (static_cast<float>(t) / 600.0f);
    m_fLinkQuality = LinkQuality(m_fPing);
}

float nwConnection::LinkQuality(float ping) {
    // A ping up to 0.2, or 120 of the 600 scale, gives full quality; 0.6 gives 0.5, and 1.0 gives
    // 0.
    float excess = (ping - 0.2f) / 0.8f;
    if (excess < 0.0f) excess = 0.0f;
    if (excess > 1.0f) excess = 1.0f;
    return 1.0f - excess;
}

void nwConnection::UpdateSendRate(cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    // Leaves m_nBytesSent alone, so those bytes count in the next call that has time to divide by.
    if (seconds <= 0.0f) return;
    const float rate = static_cast<float>(m_nBytesSent) / seconds;
    // A rise weighs 3.5% and a fall 1.5%, so the figure climbs faster than it drops: 1000 bytes in
    // 0.5 s is a rate of 2000, which lifts 0 to 70.
    const float f = rate > m_fSendRate ? 0.965f : 0.985f;
    m_fSendRate = m_fSendRate * f + (1.0f - f) * rate;
    m_nBytesSent = 0;
}

// Returns how many blocks are held even when that exceeds max, so a null ids just counts them.
int nwConnection::GetOutBlockIds(unsigned int* ids, int max) const {
    int n = 0;
    for (int at = 0; m_pOutBuffer && at < m_nOutFill; ++n) {
        const nwOutBlockInfo* e = reinterpret_cast<const nwOutBlockInfo*>(m_pOutBuffer + at);
        if (ids && n < max) ids[n] = e->nId;
        at += e->Size();
    }
    return n;
}

int nwConnection::GetInBlockIds(unsigned int* ids, int max) const {
    int n = 0;
    for (int at = 0; m_pInBuffer && at < m_nInFill; ++n) {
        const nwInBlockInfo* e = reinterpret_cast<const nwInBlockInfo*>(m_pInBuffer + at);
        if (ids && n < max) ids[n] = e->nId;
        at += e->Size();
    }
    return n;
}
