// The network layer's own messages and the unit's start-up registrations.
#include "network/nwSystemMessages.h"

#include <new>

#include "core/cStream.h"
#include "core/cTimeValue.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"

// Defines how the network layer's own messages are registered, written and read, and sets the
// connection timings at start-up. Type() registers a message once and keeps the result in s_pType;
// New then builds an empty message in a buffer for Read to fill. A Write and its Read must agree
// bit for bit, as nothing in the stream names the fields. The accepted and disconnect messages act
// on the socket while being read, whereas the voice messages only store their fields.
nwMsgType* nwMsgConnectionAccepted::s_pType = nullptr;
nwMsgType* nwMsgVoice::s_pType = nullptr;
nwMsgType* nwMsgVoiceUpdateStatus::s_pType = nullptr;
nwMsgType* nwMsgCheckSession::s_pType = nullptr;
nwMsgType* nwMsgDisconnect::s_pType = nullptr;
// Stays null until other code installs a callback.
bool (*nwMsgCheckSession::s_bOnCheckSessionAttrs)() = nullptr;

// The timings live in this unit so that its start-up sets them after they exist.
cTimeValue nwConnection::s_ackDelay;
cTimeValue nwConnection::s_resendDelay;
cTimeValue nwConnection::s_pingDelay;
int64_t nwConnection::s_nTimeoutDelay = 0;

namespace {

// The message lives inside the buffer, so it is built with placement new and must not be deleted.
// A buffer without room gives null, which New passes on to its caller.
template <typename T>
nwMsg* NewIn(nwMsgBuffer& buffer) {
    void* p = buffer.Malloc(sizeof(T), alignof(T));
    return p ? new (p) T() : nullptr;
}

// Five words, the type first, go out high byte first whatever the machine's own order, so type 1
// is sent as 00 00 00 01. ReadAddress undoes exactly this.
void WriteAddress(cOutStream& out, const nwAddress& a) {
    unsigned char bytes[20];
    const unsigned int words[5] = {static_cast<unsigned int>(a.nType), a.nWords[0], a.nWords[1], a.nWords[2],
                                   a.nWords[3]};
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    out.WriteRaw(20, bytes);
}

// A short read is not reported from here; the caller has to test the stream for underflow before
// it uses the address.
void ReadAddress(cInStream& in, nwAddress* a) {
    unsigned char bytes[20] = {};
    in.ReadRaw(20, bytes);
    unsigned int words[5];
    for (int w = 0; w < 5; ++w)
        words[w] = static_cast<unsigned int>(bytes[w * 4]) << 24 | static_cast<unsigned int>(bytes[w * 4 + 1]) << 16 |
                   static_cast<unsigned int>(bytes[w * 4 + 2]) << 8 | bytes[w * 4 + 3];
    a->nType = static_cast<int>(words[0]);
    for (int i = 0; i < 4; ++i) a->nWords[i] = words[i + 1];
}

// A slot a client list or a peer index may name: never the host's 0.
bool IsPeerSlot(int slot) { return slot >= 1 && slot <= nwMsgConnectionAccepted::kMaxListed; }

}  // namespace

// --- Connection accepted -------------------------------------------------------------------------

const nwMsgType* nwMsgConnectionAccepted::Type() {
    // The first argument is the type id, and SendImmediate writes it in 6 bits, so ids must stay
    // within 0 to 63 and differ from one another.
    if (!s_pType) s_pType = nwMsgType::InitializeType(1, 0, "nwMsgConnectionAccepted", &New);
    return s_pType;
}
nwMsg* nwMsgConnectionAccepted::New(nwMsgBuffer& buffer) { return NewIn<nwMsgConnectionAccepted>(buffer); }

void nwMsgConnectionAccepted::Write(cOutStream& out, nwSocketHandle hSocket, const nwAddress&,
                                    nwConnectionHandle to) const {
    // A client accepting another client sends a single false bit. A host adds the joiner's slot
    // and the other peers, so with peers in slots 1 and 2 and the joiner in 3 it writes index 3,
    // count 2 and two entries.
    nwSocket* socket = hSocket;
    const bool listening = socket && socket->IsListening();
    out.Write(listening);
    if (!listening) return;
    out.Write(to.GetIndex(), 32, true);
    // The joiner already has its connection in the table, hence the minus one. The count must
    // equal the number of entries written by the loop below, which skips the same connection.
    out.Write(socket->GetNumConnections() - 1, 32, true);
    for (int i = 0; i < socket->GetMaxConnections(); ++i) {
        const nwConnection* c = socket->GetConnectionAt(i);
        if (!c || c->GetHandle() == to) continue;
        WriteAddress(out, c->GetAddress());
        out.Write(i, 32, true);
    }
}

void nwMsgConnectionAccepted::Read(cInStream& in, nwSocketHandle hSocket, const nwAddress& from,
                                   nwConnectionHandle hConnection) {
    nwSocket* socket = hSocket;
    nwConnection* connection = hConnection.GetPointer();
    bool listening = false;
    in.Read(listening);
    if (listening) {
        // Only the host this client is still joining may hand it a client list: the
        // connection in slot 0, connecting, on a socket that does not listen itself.
        if (!socket || socket->IsListening() || !connection || hConnection.GetIndex() != 0 ||
            connection->GetStatus() != nwConnection::kStatusConnecting)
            return;
        int index = 0;
        int count = 0;
        in.Read(index, 32, true);
        in.Read(count, 32, true);
        // The count is checked before the loop because it bounds the writes into the two arrays.
        // They have one place more than kMaxListed for the host, added after the listed peers.
        if (in.IsUnderflow() || !IsPeerSlot(index) || count < 0 || count > kMaxListed) return;
        nwAddress addresses[kMaxListed + 1];
        int slots[kMaxListed + 1] = {};
        for (int i = 0; i < count; ++i) {
            ReadAddress(in, &addresses[i]);
            in.Read(slots[i], 32, true);
            // A listed peer may hold neither the host's slot nor the one just given to this
            // client. One bad entry rejects the whole message before any session state has
            // changed.
            if (!IsPeerSlot(slots[i]) || slots[i] == index) return;
        }
        if (in.IsUnderflow()) return;
        // The host's address is taken from where the packet came from, so the host need not list
        // itself. It counts as an expected peer too, which gives count + 1.
        addresses[count] = from;
        slots[count] = 0;
        // Both values must be set before the connects start: SendConnect writes the index into
        // each of them, and OnClientListReceived loops up to the expected count.
        nwNetworkManager::s_nPeerIndex = index;
        socket->SetExpectedPeers(count + 1);
        socket->OnClientListReceived(addresses, slots);
    } else if (in.IsUnderflow()) {
        return;
    }
    // Reached for both forms: after a host's list has been taken, or straight away when the
    // accepting side was another client.
    if (connection) connection->OnConnectionAccepted();
}

// --- Voice -----------------------------------------------------------------------------------------

const nwMsgType* nwMsgVoice::Type() {
    if (!s_pType) s_pType = nwMsgType::InitializeType(3, 0, "nwMsgVoice", &New);
    return s_pType;
}
nwMsg* nwMsgVoice::New(nwMsgBuffer& buffer) { return NewIn<nwMsgVoice>(buffer); }

void nwMsgVoice::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // The length is held to 0 .. kMaxData, so the copy cannot run past m_data; a length of 600 is
    // sent as 512. Ten bits are needed because nine stop at 511.
    const int n = m_nLength < 0 ? 0 : m_nLength > kMaxData ? kMaxData : m_nLength;
    out.Write(static_cast<unsigned int>(m_nChannel), 8, true);
    out.Write(static_cast<unsigned int>(n), 10, true);
    out.WriteRaw(n, m_data);
}

void nwMsgVoice::Read(cInStream& in, nwSocketHandle socket, const nwAddress&, nwConnectionHandle connection) {
    if (!socket.Get() || !connection.GetPointer()) return;
    unsigned int channel = 0;
    unsigned int length = 0;
    in.Read(channel, 8, true);
    in.Read(length, 10, true);
    // The store holds 512 bytes; a longer message is not ours to take.
    if (in.IsUnderflow() || length > kMaxData || static_cast<int>(length) * 8 > in.GetBitsLeft()) return;
    m_nChannel = static_cast<unsigned char>(channel);
    m_nLength = static_cast<int>(length);
    in.ReadRaw(m_nLength, m_data);
    // Set last, so a message that was turned away above is not marked as read.
    m_bRead = !in.IsUnderflow();
}

// --- Voice status ----------------------------------------------------------------------------------

const nwMsgType* nwMsgVoiceUpdateStatus::Type() {
    if (!s_pType) s_pType = nwMsgType::InitializeType(4, 0, "nwMsgVoiceUpdateStatus", &New);
    return s_pType;
}
nwMsg* nwMsgVoiceUpdateStatus::New(nwMsgBuffer& buffer) { return NewIn<nwMsgVoiceUpdateStatus>(buffer); }

void nwMsgVoiceUpdateStatus::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // Only two bits travel, and the switch masks the kind in the same way so that the fields match
    // the kind sent. A kind of 6 goes out as 2, with the byte and the word.
    out.Write(m_nKind & 3u, 2, false);
    switch (m_nKind & 3u) {
        case 0:
            out.Write(m_bFlag);
            out.Write(m_nValue0, 32, true);
            out.Write(m_nValue1, 32, true);
            break;
        case 2:
            out.Write(m_nByte & 0xFFu, 8, true);
            out.Write(m_nWord, 32, true);
            break;
        case 3:
            out.Write(m_bFlag);
            break;
        // Kind 1 carries no fields: the two bits are the whole message.
        default:
            break;
    }
}

void nwMsgVoiceUpdateStatus::Read(cInStream& in, nwSocketHandle socket, const nwAddress&,
                                  nwConnectionHandle connection) {
    if (!socket.Get() || !connection.GetPointer()) return;
    in.Read(m_nKind, 2, false);
    switch (m_nKind) {
        case 0:
            in.Read(m_bFlag);
            in.Read(m_nValue0, 32, true);
            in.Read(m_nValue1, 32, true);
            break;
        case 2:
            in.Read(m_nByte, 8, true);
            in.Read(m_nWord, 32, true);
            break;
        case 3:
            in.Read(m_bFlag);
            break;
        default:
            break;
    }
}

// --- Session check ---------------------------------------------------------------------------------

const nwMsgType* nwMsgCheckSession::Type() {
    if (!s_pType) s_pType = nwMsgType::InitializeType(47, 0, "nwMsgCheckSession", &New);
    return s_pType;
}
nwMsg* nwMsgCheckSession::New(nwMsgBuffer& buffer) { return NewIn<nwMsgCheckSession>(buffer); }

// --- Disconnect ------------------------------------------------------------------------------------

const nwMsgType* nwMsgDisconnect::Type() {
    if (!s_pType) s_pType = nwMsgType::InitializeType(48, 0, "nwMsgDisconnect", &New);
    return s_pType;
}
nwMsg* nwMsgDisconnect::New(nwMsgBuffer& buffer) { return NewIn<nwMsgDisconnect>(buffer); }

// The slot number is enough to name the peer, because the host's client list gave it the same slot
// on the other clients.
void nwMsgDisconnect::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_nSlot, 32, true);
}

void nwMsgDisconnect::Read(cInStream& in, nwSocketHandle hSocket, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_nSlot, 32, true);
    nwSocket* socket = hSocket;
    // Only the host announces who left: a client takes it from its slot-0 connection.
    if (in.IsUnderflow() || !socket || socket->IsListening() || !from.GetPointer() || from.GetIndex() != 0) return;
    // A slot that is out of range or empty gives a null handle, so news of a peer this client
    // never connected to is ignored.
    const nwConnectionHandle gone = socket->GetConnection(m_nSlot);
    if (gone) nwConnection::SetRemoteError(gone, nwConnection::kErrorPeerLeft);
}

// --- The unit's start-up ---------------------------------------------------------------------------

namespace {

// Type() would also register on first use, but a message can arrive before this side has sent one
// of its kind, so the types are registered up front.
bool RegisterNetworkUnit() {
    nwMsg::Type();
    nwMsgVoice::Type();
    nwMsgVoiceUpdateStatus::Type();
    nwMsgDisconnect::Type();
    nwMsgConnectionAccepted::Type();
    nwMsgCheckSession::Type();
    nwConnection::s_ackDelay = cTimeValue(40);
    nwConnection::s_resendDelay = cTimeValue(240);
    nwConnection::s_pingDelay = cTimeValue(300);
    // Held as a plain tick count, unlike the three delays above, so the ten seconds are converted
    // here once.
    nwConnection::s_nTimeoutDelay = cSecondsToTicks(10.0);
    return true;
}

// Initialising this constant is what runs the registration; the value itself is not read. It has
// to stay below the definitions of the timings, since a unit's objects are initialised from top to
// bottom.
[[maybe_unused]] const bool s_bNetworkUnitRegistered = RegisterNetworkUnit();

}  // namespace
