// Packet streams and the transport's wrappers.
#include "network/nwPacket.h"

#include <cstring>

nwOutPacket::nwOutPacket(nwTransport* transport) : cOutStream(m_buffer, kMaxSize, false), m_pTransport(transport) {
    // Padding bits are never parsed, but keep what goes on the wire deterministic.
    memset(m_buffer, 0, sizeof m_buffer);
    if (m_pTransport) m_pTransport->BeginPacket(this);
    Write(false);  // compressed flag
    SetCurrentOffset((GetCurrentOffset() + 7) & ~7);
    m_nStart = GetCurrentOffset();
}

void nwOutPacket::EndSecureRegion() {
    if (m_pTransport) m_pTransport->EndSecureRegion(this);
}

void nwOutPacket::EndUnsecureRegion() {
    if (m_pTransport) m_pTransport->EndUnsecureRegion(this);
}

void nwInPacket::SetSize(int size) {
    m_nPacketSize = size < 0 ? 0 : size > kMaxSize ? kMaxSize : size;
    // The stream ends where the datagram ends: reads past it find nothing.
    static_cast<cInStream&>(*this) = cInStream(m_buffer, m_nPacketSize);
}

void nwInPacket::Decompress(int*) {
    bool compressed = false;
    Read(compressed);
    SetCurrentOffset((GetCurrentOffset() + 7) & ~7);
}

bool nwTransport::Send(const nwAddress& to, nwOutPacket* packet) {
    if (!packet || packet->NumBytesWritten() == 0) return true;
    return SendPacket(to, packet);
}

bool nwTransport::Receive(nwInPacket* packet, nwAddress* from, int* size) {
    *from = nwAddress();
    *size = 0;
    packet->SetSize(0);
    packet->SetKeys(0, 0);
    packet->SetSequence(0);
    if (!ReceivePacket(packet, from, size)) return false;
    packet->Decompress(size);
    return true;
}
