// The host UDP backend of the datagram service: loopback peers only unless the host
// allows others, each refused address named once; and the game port setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sdk/dgram.h"
#include "sdk/hostcontrol_dgram.h"

namespace {

class dgramUdpTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ENGINE_NET_REMOTE");
        host::SetDatagramBackend(host::DatagramBackend::kHostUdp);
    }
    void TearDown() override {
        unsetenv("ENGINE_NET_REMOTE");
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }
};

// Bounded: a loopback datagram is there at once, but the kernel may take a moment.
int ReceiveWithin(int endpoint, unsigned char* out, int capacity, u32* ip, u16* port) {
    for (int i = 0; i < 1000000; ++i)
        if (int n = DGRAMReceive(endpoint, out, capacity, ip, port)) return n;
    return 0;
}

TEST_F(dgramUdpTest, LoopbackPeersExchangeAndOtherAddressesAreRefusedAndNamedOnce) {
    const int a = DGRAMOpen(0), b = DGRAMOpen(0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const u16 portA = DGRAMGetPort(a), portB = DGRAMGetPort(b);
    ASSERT_NE(portA, 0);
    const unsigned char hello[3] = {1, 2, 3};
    ASSERT_TRUE(DGRAMSend(a, host::kLoopback, portB, hello, 3));
    unsigned char got[8] = {};
    u32 ip = 0;
    u16 port = 0;
    ASSERT_EQ(ReceiveWithin(b, got, 8, &ip, &port), 3);
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(ip, host::kLoopback);
    EXPECT_EQ(port, portA);

    const struct {
        u32 ip;
        bool sent;
        const char* named;  // the line's address, or null for no line
    } cases[] = {
        {0x7F050607u, true, nullptr},             // 127.5.6.7: all of 127/8 is this machine
        {0x0A000001u, false, "10.0.0.1:9876"},
        {0xC0A80102u, false, "192.168.1.2:9876"},
        {0x0A000001u, false, nullptr},            // named already
        {0x80000001u, false, "128.0.0.1:9876"},   // just past the loopback block
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(static_cast<bool>(DGRAMSend(a, c.ip, 9876, hello, 3)), c.sent) << std::hex << c.ip;
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.named) {
            EXPECT_EQ(err, "") << std::hex << c.ip;
            continue;
        }
        EXPECT_EQ(err, std::string("Network: ") + c.named +
                           " refused: only loopback addresses (127.0.0.0/8) are reached; ENGINE_NET_REMOTE=1 allows others\n");
    }
    DGRAMClose(a);
    DGRAMClose(b);
}

TEST_F(dgramUdpTest, TheRemoteSettingLetsOtherAddressesThrough) {
    setenv("ENGINE_NET_REMOTE", "1", 1);
    const int a = DGRAMOpen(0), b = DGRAMOpen(0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const unsigned char hello[1] = {7};
    testing::internal::CaptureStderr();
    // Whether 10.0.0.1 is routed depends on the machine; no refusal is named either way.
    DGRAMSend(a, 0x0A000001u, 9876, hello, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Bound to every address, the loopback one included.
    ASSERT_TRUE(DGRAMSend(a, host::kLoopback, DGRAMGetPort(b), hello, 1));
    unsigned char got[4] = {};
    EXPECT_EQ(ReceiveWithin(b, got, 4, nullptr, nullptr), 1);
    DGRAMClose(a);
    DGRAMClose(b);
}

TEST(dgramGamePort, TheSettingReplacesTheConfiguredPortWhenItIsAPort) {
    const struct {
        const char* value;  // null: unset
        u16 expected;
    } cases[] = {{nullptr, 9876}, {"5000", 5000}, {"65535", 65535}, {"1", 1},
                 {"0", 9876},     {"65536", 9876}, {"50x", 9876},   {"-5", 9876}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("ENGINE_NET_PORT", c.value, 1);
        else
            unsetenv("ENGINE_NET_PORT");
        EXPECT_EQ(DGRAMGamePort(9876), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("ENGINE_NET_PORT");
}

}  // namespace
