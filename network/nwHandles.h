// Peer addresses and the one-word handles that name sockets and connections and go
// stale when what they name goes away.
#pragma once

class nwSocket;
class nwConnection;

// Five words whose meaning only the transport knows; the layer copies, compares and
// sends them.
struct nwAddress {
    int nType = 0;
    unsigned int nWords[4] = {};

    bool operator==(const nwAddress& o) const {
        return nType == o.nType && nWords[0] == o.nWords[0] && nWords[1] == o.nWords[1] &&
               nWords[2] == o.nWords[2] && nWords[3] == o.nWords[3];
    }
    bool operator!=(const nwAddress& o) const { return !(*this == o); }
};

class nwSocketHandle {
public:
    nwSocketHandle() = default;
    explicit nwSocketHandle(unsigned int value) : m_nValue(value) {}

    // The table has one entry.
    static int GetSocketIndex(unsigned int) { return 0; }
    // The socket while its own handle still equals this one.
    nwSocket* Get() const;
    operator nwSocket*() const { return Get(); }
    nwSocket* operator->() const { return Get(); }
    unsigned int GetValue() const { return m_nValue; }
    bool operator==(const nwSocketHandle& o) const { return m_nValue == o.m_nValue; }
    bool operator!=(const nwSocketHandle& o) const { return m_nValue != o.m_nValue; }

private:
    unsigned int m_nValue = 0;
};

// Bits 0-7 the slot, 8-15 the socket's table index, 16-31 an odd salt: a handle
// resolves only while the connection in its slot carries exactly this word.
class nwConnectionHandle {
public:
    nwConnectionHandle() = default;
    explicit nwConnectionHandle(unsigned int value) : m_nValue(value) {}

    nwConnection* GetPointer() const;
    nwConnection* Get() const { return GetPointer(); }
    explicit operator bool() const { return GetPointer() != nullptr; }
    nwConnection* operator->() const { return GetPointer(); }
    int GetIndex() const { return static_cast<int>(m_nValue & 0xFFu); }
    int GetSocketIndex() const { return static_cast<int>((m_nValue >> 8) & 0xFFu); }
    unsigned int GetValue() const { return m_nValue; }
    bool IsNull() const { return m_nValue == 0; }
    bool operator==(const nwConnectionHandle& o) const { return m_nValue == o.m_nValue; }
    bool operator!=(const nwConnectionHandle& o) const { return m_nValue != o.m_nValue; }

private:
    unsigned int m_nValue = 0;
};
