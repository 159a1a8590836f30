// The network layer's own messages: connection accepted (the host's client list),
// voice, voice status, session check and the host's notice that a peer left.
#pragma once
#include "network/nwMsg.h"

class nwMsgConnectionAccepted : public nwMsg {
public:
    // Slots a client list can name besides the host's own.
    static constexpr int kMaxListed = 7;

    static const nwMsgType* Type();
    static nwMsg* New(nwMsgBuffer& buffer);
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle socket, const nwAddress& to, nwConnectionHandle connection) const override;
    void Read(cInStream& in, nwSocketHandle socket, const nwAddress& from, nwConnectionHandle connection) override;
    static nwMsgType* s_pType;
};

class nwMsgVoice : public nwMsg {
public:
    static constexpr int kMaxData = 512;

    static const nwMsgType* Type();
    static nwMsg* New(nwMsgBuffer& buffer);
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle socket, const nwAddress& to, nwConnectionHandle connection) const override;
    void Read(cInStream& in, nwSocketHandle socket, const nwAddress& from, nwConnectionHandle connection) override;
    static nwMsgType* s_pType;

    unsigned char m_nChannel = 0;
    int m_nLength = 0;
    unsigned char m_data[kMaxData] = {};
    // Set by a read that took the message.
    bool m_bRead = false;
};

class nwMsgVoiceUpdateStatus : public nwMsg {
public:
    static const nwMsgType* Type();
    static nwMsg* New(nwMsgBuffer& buffer);
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle socket, const nwAddress& to, nwConnectionHandle connection) const override;
    void Read(cInStream& in, nwSocketHandle socket, const nwAddress& from, nwConnectionHandle connection) override;
    static nwMsgType* s_pType;

    unsigned int m_nKind = 0;
    bool m_bFlag = false;
    int m_nValue0 = 0;
    int m_nValue1 = 0;
    unsigned int m_nByte = 0;
    unsigned int m_nWord = 0;
};

class nwMsgCheckSession : public nwMsg {
public:
    static const nwMsgType* Type();
    static nwMsg* New(nwMsgBuffer& buffer);
    const nwMsgType* GetType() const override { return Type(); }
    static nwMsgType* s_pType;
    // Installed by the net game when a client starts; nothing calls it here.
    static bool (*s_bOnCheckSessionAttrs)();
};

class nwMsgDisconnect : public nwMsg {
public:
    explicit nwMsgDisconnect(int slot = 0) : m_nSlot(slot) {}
    static const nwMsgType* Type();
    static nwMsg* New(nwMsgBuffer& buffer);
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle socket, const nwAddress& to, nwConnectionHandle connection) const override;
    void Read(cInStream& in, nwSocketHandle socket, const nwAddress& from, nwConnectionHandle connection) override;
    static nwMsgType* s_pType;

    int m_nSlot;
};
