// OS alarms and physical addresses: periodic and one-shot alarms going off as the
// clock passes them, as interrupt handlers; addresses of the two banks and of other
// host memory mapping both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/os_alarm.h"
#include "sdk/os_interrupt.h"

namespace {

std::vector<OSTime> g_seen;
// Starts TRUE so that the EXPECT_FALSE on it can pass only after Note has run and found interrupts
// already off.
BOOL g_enabledInside = TRUE;

// OSDisableInterrupts returns the state it replaces, so FALSE here means interrupts were off
// before the handler's own call.
void Note(OSAlarm*, OSContext*) {
    g_seen.push_back(OSGetTime());
    // A handler starts with interrupts disabled.
    g_enabledInside = OSDisableInterrupts();
}

class OSAlarmTest : public ::testing::Test {
protected:
    // With the clock frozen and stepping manual, time moves only through AdvanceClock and alarms
    // go off only inside RunDueAlarms, which makes the counts below exact.
    void SetUp() override {
        host::ResetAlarms();
        host::SetAlarmManualStepping(true);
        host::SetClockFrozen(true);
        g_seen.clear();
        g_enabledInside = TRUE;
    }
    // The clock has to run again afterwards: the thread test below waits for it to pass ten ticks
    // unaided.
    void TearDown() override {
        host::ResetAlarms();
        host::SetClockFrozen(false);
    }
};

TEST_F(OSAlarmTest, APeriodicAlarmGoesOffOncePerPeriodPassed) {
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    const OSTime start = OSGetTime();
    const OSTime period = 405000;
    OSSetPeriodicAlarm(&alarm, start, period, Note);
    EXPECT_EQ(host::RunDueAlarms(), 1) << "a start that has come goes off at once";
    EXPECT_EQ(host::RunDueAlarms(), 0);
    // Being fifteen periods late still gives fifteen calls, one for each period; the next is then
    // due exactly one period later.
    host::AdvanceClock(15 * period);
    EXPECT_EQ(host::RunDueAlarms(), 15);
    // Stops one tick short, at 404,999 of 405,000; the single tick after it lands on the due time,
    // which counts as passed.
    host::AdvanceClock(period - 1);
    EXPECT_EQ(host::RunDueAlarms(), 0);
    host::AdvanceClock(1);
    EXPECT_EQ(host::RunDueAlarms(), 1);
    EXPECT_FALSE(g_enabledInside);
    OSCancelAlarm(&alarm);
    host::AdvanceClock(10 * period);
    EXPECT_EQ(host::RunDueAlarms(), 0) << "cancelled";
}

TEST_F(OSAlarmTest, AOneShotAlarmGoesOffOnce) {
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    // The time is a delay from now, whereas OSSetPeriodicAlarm takes an absolute start time.
    OSSetAlarm(&alarm, 1000, Note);
    host::AdvanceClock(999);
    EXPECT_EQ(host::RunDueAlarms(), 0);
    host::AdvanceClock(1);
    EXPECT_EQ(host::RunDueAlarms(), 1);
    host::AdvanceClock(100000);
    EXPECT_EQ(host::RunDueAlarms(), 0);
    EXPECT_FALSE(alarm.armed);
}

TEST_F(OSAlarmTest, AlarmsGoOffInTimeOrder) {
    // Static so that the handlers can reach it without a capture, since only a captureless lambda
    // converts to a function pointer. It outlives the test, hence the clear.
    static std::vector<int> order;
    order.clear();
    OSAlarm a, b;
    OSCreateAlarm(&a);
    OSCreateAlarm(&b);
    OSSetAlarm(&a, 300, [](OSAlarm*, OSContext*) { order.push_back(1); });
    OSSetPeriodicAlarm(&b, OSGetTime() + 100, 150, [](OSAlarm*, OSContext*) { order.push_back(2); });
    // One tick before b's third time: b is due at 100, 250 and 400, a at 300, so three calls are
    // due.
    host::AdvanceClock(399);
    EXPECT_EQ(host::RunDueAlarms(), 3);
    EXPECT_EQ(order, (std::vector<int>{2, 2, 1})) << "b at 100 and 250, a at 300";
    // b is still armed for 400 and is a local, so it must be cancelled before its storage goes
    // away.
    OSCancelAlarm(&b);
}

TEST_F(OSAlarmTest, AFarBehindPeriodicAlarmGoesOffOnceForTheLatestPeriod) {
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetPeriodicAlarm(&alarm, OSGetTime(), 1000, Note);
    EXPECT_EQ(host::RunDueAlarms(), 1);
    // Unlike the fifteen late periods above, a backlog this long is dropped and replaced by a
    // single call.
    host::AdvanceClock(10000000);  // ten thousand periods
    EXPECT_EQ(host::RunDueAlarms(), 1);
    host::AdvanceClock(1000);
    EXPECT_EQ(host::RunDueAlarms(), 1) << "and keeps its period from there";
    OSCancelAlarm(&alarm);
}

TEST(OSAlarmThread, FiresAsTheClockPasses) {
    host::ResetAlarms();
    // Atomic because the handler may run on a different thread from the loop that polls the count.
    static std::atomic<int> fired{0};
    fired = 0;
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    OSSetAlarm(&alarm, 10, [](OSAlarm*, OSContext*) { fired.fetch_add(1); });
    // The deadline turns an alarm that never goes off into a failed check rather than a hang.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fired.load() == 0 && std::chrono::steady_clock::now() < end) OSYieldThread();
    EXPECT_EQ(fired.load(), 1);
    host::ResetAlarms();
}

TEST(OSAddresses, BanksMapByOffset) {
    unsigned char* mem1 = static_cast<unsigned char*>(host::Mem1Begin());
    unsigned char* mem2 = static_cast<unsigned char*>(host::Mem2Begin());
    EXPECT_EQ(OSCachedToPhysical(mem1 + 0x1234), 0x1234u);
    // The second bank starts at physical 0x10000000, so offset 0x40 becomes 0x10000040; the first
    // bank starts at 0.
    EXPECT_EQ(OSCachedToPhysical(mem2 + 0x40), 0x10000040u);
    EXPECT_EQ(OSPhysicalToCached(0x10000040u), mem2 + 0x40);
    EXPECT_EQ(OSPhysicalToCached(0x00700000u), mem1 + 0x700000);
    EXPECT_EQ(OSCachedToPhysical(nullptr), 0u);
    EXPECT_EQ(OSPhysicalToCached(0x18000000u), nullptr) << "past MEM2, below the host range";
}

TEST(OSAddresses, OtherHostMemoryMapsBothWaysAndStaysContiguousAcrossPieces) {
    // 12 MB: whatever its alignment, it runs across at least two 4 MB pieces.
    std::vector<unsigned char> block(12u << 20);
    const u32 base = OSCachedToPhysical(block.data());
    EXPECT_GE(base, OS_PHYSICAL_HOST);
    EXPECT_LT(base, OS_PHYSICAL_END);
    // Offsets of 4 MB and more lie in a later piece than the start, the 77 gives an unaligned
    // address, and the last entry is the block's final byte.
    for (size_t at : {size_t{0}, size_t{1} << 20, size_t{4} << 20, (size_t{8} << 20) + 77, block.size() - 1}) {
        EXPECT_EQ(OSCachedToPhysical(block.data() + at), base + at) << at;
        EXPECT_EQ(OSPhysicalToCached(static_cast<u32>(base + at)), block.data() + at) << at;
    }
}

}  // namespace
