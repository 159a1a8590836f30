// What the network tests share: a message kind that records what it reads, payloads
// of a chosen size, and a fixture on the in-process switchboard.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/cStream.h"
#include "network/nwMsg.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"

namespace nettest {

// Received values with the machine that read them.
inline std::vector<std::pair<fixture::NetMachine*, unsigned int>>& Got() {
    static std::vector<std::pair<fixture::NetMachine*, unsigned int>> got;
    return got;
}

// Id 63: one 32-bit value.
class tRecordMsg : public nwMsg {
public:
    explicit tRecordMsg(unsigned int v = 0) : m_nValue(v) {}
    static const nwMsgType* Type() {
        static nwMsgType* t = nwMsgType::InitializeType(63, 0, "tRecordMsg", &New);
        return t;
    }
    static nwMsg* New(nwMsgBuffer& b) {
        void* p = b.Malloc(sizeof(tRecordMsg), alignof(tRecordMsg));
        return p ? new (p) tRecordMsg() : nullptr;
    }
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const override {
        out.Write(m_nValue, 32, false);
    }
    void Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle) override {
        in.Read(m_nValue, 32, false);
        if (!in.IsUnderflow()) Got().push_back({fixture::NetMachine::s_pCurrent, m_nValue});
    }
    unsigned int m_nValue;
};

// Id 62: a payload of n bytes.
class tSizedMsg : public nwMsg {
public:
    explicit tSizedMsg(int n = 0) : m_nSize(n) {}
    static const nwMsgType* Type() {
        static nwMsgType* t = nwMsgType::InitializeType(62, 0, "tSizedMsg", &New);
        return t;
    }
    static nwMsg* New(nwMsgBuffer& b) {
        void* p = b.Malloc(sizeof(tSizedMsg), alignof(tSizedMsg));
        return p ? new (p) tSizedMsg() : nullptr;
    }
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const override {
        std::vector<unsigned char> bytes(static_cast<size_t>(m_nSize), 0x5A);
        out.WriteRaw(m_nSize, bytes.data());
    }
    int m_nSize;
};

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        tRecordMsg::Type();
        tSizedMsg::Type();
        Got().clear();
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
    }
    void TearDown() override {
        host::SetDatagramFilter(nullptr);
        host::SetDatagramBackend(host::DatagramBackend::kNone);
        Got().clear();
    }
};

// Joins the clients one after another; true when each got its index and stands.
inline bool JoinAll(fixture::NetMachine& server, const std::vector<fixture::NetMachine*>& clients,
                    std::vector<fixture::NetMachine*> all) {
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!clients[i]->Join(server.Address())) return false;
        fixture::NetMachine* c = clients[i];
        const bool ok = fixture::NetFramesUntil(all, 60, 200, [&] {
            nwSocket* s = c->Socket();
            return c->PeerIndex() == static_cast<int>(i) + 1 && s && s->GetStatus() == nwSocket::kStatusConnected;
        });
        if (!ok) return false;
    }
    return true;
}

// The bytes of a packet for a connection's receive step.
inline void Fill(nwInPacket& packet, const std::vector<uint8_t>& bytes) {
    memcpy(packet.GetData(), bytes.data(), bytes.size());
    packet.SetSize(static_cast<int>(bytes.size()));
    int size = 0;
    packet.Decompress(&size);
}

}  // namespace nettest
