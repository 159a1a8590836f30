// The replication visitor: group framing of captures and restores, and the network
// passes' per-connection checksums, resends, intervals, acknowledgements and resets.
// Expected streams are assembled bit by bit from the format, and group checksums come
// from a plain bitwise CRC-32 written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"

namespace {

using Op = gcReplicationVisitor;

// A stream image built from the format: bits fill each byte from its least
// significant bit, fields go least significant bit first.
struct Bits {
    std::vector<uint8_t> bytes;
    int n = 0;

    // Each new byte starts at zero, so unused high bits stay zero and whole byte vectors can be
    // compared. Adding 1 in 1 bit and then 0xA5 in 8 gives 0x4B, 0x01. A count above 32 would
    // shift past the width of the value.
    Bits& Add(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++n) {
            if (n % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << (n % 8));
        }
        return *this;
    }
    Bits& Add(const Bits& other) {
        // Copying bit by bit lets a sequence be appended at any position, not just on a byte
        // boundary. The shifted byte still carries higher bits, which the one-bit Add masks off.
        for (int i = 0; i < other.n; ++i) Add(other.bytes[i / 8] >> (i % 8), 1);
        return *this;
    }
};

// The group checksum: the content's whole bytes, then one byte of leftover bits (zero
// when none), through CRC-32 (reflected 0xEDB88320) from a zero register, inverted;
// the low 16 bits.
uint16_t GroupCRC(const Bits& content) {
    std::vector<uint8_t> data(content.bytes.begin(), content.bytes.begin() + content.n / 8);
    // A zero byte is added even when the content ends on a byte boundary. Nine bits make two
    // bytes, one whole and one with a single bit; sixteen bits make three, the last of them zero.
    data.push_back(content.n % 8 ? static_cast<uint8_t>(content.bytes.back() & ((1u << (content.n % 8)) - 1)) : 0);
    // Common CRC-32 routines start from all ones and would not match. Starting from zero, content
    // of nothing but zero bits leaves the register at zero, so its checksum is 0xFFFF whatever its
    // length.
    uint32_t r = 0;
    for (uint8_t b : data) {
        r ^= b;
        for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return static_cast<uint16_t>(~r & 0xFFFFu);
}

// What a stream holds up to its position; bits after it (left by a group that was taken
// back) are cleared.
Bits Written(const cOutStream& out) {
    Bits b;
    const uint8_t* p = static_cast<const uint8_t*>(out.GetBuffer());
    // Reading stops at the current bit and not at the end of the byte, because a group that was
    // taken back can leave its old bits behind the position.
    for (int i = 0; i < out.GetCurrentOffset(); ++i) b.Add(p[i / 8] >> (i % 8), 1);
    return b;
}

void ExpectStream(const cOutStream& out, const Bits& expected) {
    const Bits got = Written(out);
    // The bit counts need their own check: a single 0 bit and two 0 bits both come out as one zero
    // byte, so the bytes alone would not show a missing group.
    EXPECT_EQ(got.n, expected.n);
    EXPECT_EQ(got.bytes, expected.bytes);
}

// A replicated object with two groups: group 0 (interval 1) a byte and a flag, group 1
// (interval 30) a 10-bit signed value and, in saved games only, four more bits.
struct Thing {
    // A new group takes its stamps from the update counter as it stands, so tests that look at
    // stamps set the counter before they make a Thing. Copying a Thing copies these records too,
    // which is how tests take snapshots.
    gcReplicationGroup groups[2];
    unsigned char a = 0;
    bool flag = false;
    int b = 0;
    unsigned int saved = 0;
    int calls = 0;

    static Bits Group0(unsigned char a, bool flag) { return Bits().Add(a, 8).Add(flag, 1); }
    // The cast keeps the two's complement pattern and Add takes its low 10 bits, so -3 becomes
    // 0x3FD. The saved field is left out because network passes do not carry it.
    static Bits Group1(int b) { return Bits().Add(static_cast<uint32_t>(b), 10); }

    // Both branches must handle the groups, and the fields in them, in the same order and widths,
    // since the stream carries no names or lengths. A null stream means the group is skipped, and
    // its End call with it.
    void Replicate(gcReplicationVisitor* v) {
        ++calls;
        if (v->IsWriteOp()) {
            if (cOutStream* s = v->BeginWrite(&groups[0], 1)) {
                s->Write(a, 8, false);
                s->Write(flag);
                v->EndWrite();
            }
            if (cOutStream* s = v->BeginWrite(&groups[1], 30)) {
                s->Write(b, 10, false);
                // Reader and writer ask the same question of their visitor. If just one of them
                // counted these four bits, whatever follows would be read four bits out of place.
                if (v->IsMemoryCardOp()) s->Write(saved, 4, false);
                v->EndWrite();
            }
        } else if (v->IsReadOp()) {
            // Null here means the group did not arrive or that the pass handled it by itself. The
            // fields then keep the values they had.
            if (cInStream* s = v->BeginRead(&groups[0])) {
                s->Read(a, 8, false);
                s->Read(flag);
                v->EndRead();
            }
            if (cInStream* s = v->BeginRead(&groups[1])) {
                s->Read(b, 10, false);
                if (v->IsMemoryCardOp()) s->Read(saved, 4, false);
                v->EndRead();
            }
        }
    }
};

// The comparison goes member by member so that padding bytes in the struct cannot make equal
// records look different. The three arrays are compared across all their connection slots.
bool SameRecord(const gcReplicationGroup& x, const gcReplicationGroup& y) {
    return x.m_nLastConnection == y.m_nLastConnection && x.m_nInitialChecksum == y.m_nInitialChecksum &&
           memcmp(x.m_resendCountdown, y.m_resendCountdown, sizeof x.m_resendCountdown) == 0 &&
           memcmp(x.m_stamps, y.m_stamps, sizeof x.m_stamps) == 0 &&
           memcmp(x.m_checksums, y.m_checksums, sizeof x.m_checksums) == 0;
}

class gcReplicationVisitorTest : public ::testing::Test {
protected:
    // The counter is shared by the whole program and tests set it freely, so it is put back
    // afterwards to keep tests independent of their order.
    void SetUp() override { saved = gcReplicationGroup::s_nUpdateCount; }
    void TearDown() override { gcReplicationGroup::s_nUpdateCount = saved; }

    // One network update of the thing to a connection, into a fresh buffer.
    Bits Update(Thing& t, int connection, bool full, bool* dirty = nullptr) {
        uint8_t buffer[64] = {};
        cOutStream out(buffer, sizeof buffer, false);
        // The stream starts out dirty so that a false result later proves something: SetNetStream
        // must have cleared it, and the pass must have left it clear.
        out.SetDirty(true);
        gcReplicationVisitor v(Op::kNetUpdateWrite);
        v.SetNetStream(&out, nwConnectionHandle(), full, false);
        // This has to follow SetNetStream, which takes the connection from its handle and would
        // reset it to -1 for the null handle given here.
        v.SetNetConnection(connection);
        v.Visit(&t);
        EXPECT_FALSE(out.IsOverflow());
        if (dirty) *dirty = out.IsDirty();
        return Written(out);
    }

    // The initial-state checksums of the thing as it stands.
    void InitCRCs(Thing& t) {
        // The bytes written in this pass are thrown away. What it leaves behind is the initial
        // checksum in each group's record, against which later updates are compared.
        uint8_t scratch[64] = {};
        cOutStream out(scratch, sizeof scratch, false);
        gcReplicationVisitor v(Op::kInitCRCWrite);
        v.SetInitCRCStream(&out, true);
        v.Visit(&t);
    }

    uint16_t saved = 0;
};

TEST_F(gcReplicationVisitorTest, OperationCodesAnswerTheirQueries) {
    struct Case {
        Op::gcOperation op;
        bool write, read, net, card;
    };
    // A reset counts as a write, so it takes an object's write branch although it sends nothing.
    // The initial checksum pass counts as a network one, so its checksums cover the same fields as
    // an update does.
    const Case cases[] = {
        {Op::kNetUpdateWrite, true, false, true, false}, {Op::kNetUpdateRead, false, true, true, false},
        {Op::kNetAckWrite, true, false, true, false},    {Op::kNetAckRead, false, true, true, false},
        {Op::kNetReset, true, false, true, false},       {Op::kInitCRCWrite, true, false, true, false},
        {Op::kMemCardWrite, true, false, false, true},   {Op::kMemCardRead, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        gcReplicationVisitor v(c.op);
        EXPECT_EQ(v.GetOperation(), c.op);
        EXPECT_EQ(v.IsWriteOp(), c.write);
        EXPECT_EQ(v.IsReadOp(), c.read);
        EXPECT_EQ(v.IsNetOp(), c.net);
        EXPECT_EQ(v.IsMemoryCardOp(), c.card);
    }
}

TEST_F(gcReplicationVisitorTest, StartsWithoutStreamsOrConnectionAndFullState) {
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    EXPECT_EQ(v.GetOutStream(), nullptr);
    EXPECT_EQ(v.GetInStream(), nullptr);
    EXPECT_EQ(v.GetConnection(), -1);
    EXPECT_TRUE(v.IsFullState());
    // No stream: nothing to write to, and closing is harmless.
    gcReplicationGroup g;
    EXPECT_EQ(v.BeginWrite(&g, 1), nullptr);
    v.EndWrite();
}

TEST_F(gcReplicationVisitorTest, ConnectionsOutsideTheEightSlotsCountAsNone) {
    // Records have slots 0 to 7. Anything outside becomes -1 rather than being kept or wrapped, so
    // 8 does not turn into slot 0, and -5 is not kept as it is.
    const struct {
        int given, kept;
    } cases[] = {{0, 0}, {7, 7}, {3, 3}, {8, -1}, {255, -1}, {-1, -1}, {-5, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        gcReplicationVisitor v(Op::kNetUpdateWrite);
        v.SetNetConnection(c.given);
        EXPECT_EQ(v.GetConnection(), c.kept);
    }
}

TEST_F(gcReplicationVisitorTest, NetStreamSettersTakeSwitchesAndStartClean) {
    uint8_t buffer[8] = {};
    cOutStream out(buffer, sizeof buffer, false);
    out.SetDirty(true);
    cInStream in(buffer, sizeof buffer);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    // A connection is set first so that the -1 expected below shows SetNetStream replacing it,
    // rather than the visitor's starting value.
    v.SetNetConnection(4);
    v.SetNetStream(&out, nwConnectionHandle(), false, true);
    EXPECT_EQ(v.GetOutStream(), &out);
    EXPECT_FALSE(out.IsDirty());
    EXPECT_EQ(v.GetConnection(), -1) << "a null handle names no connection";
    EXPECT_FALSE(v.IsFullState());
    EXPECT_TRUE(v.IsLowByteAck());

    gcReplicationVisitor r(Op::kNetUpdateRead);
    // The two switches are the reverse of those given to the writer above, so swapping them inside
    // the setter would fail on both sides.
    r.SetNetStream(&in, nwConnectionHandle(), true, false);
    EXPECT_EQ(r.GetInStream(), &in);
    EXPECT_TRUE(r.IsFullState());
    EXPECT_FALSE(r.IsLowByteAck());

    out.SetDirty(true);
    gcReplicationVisitor c(Op::kMemCardWrite);
    c.SetMemCardStream(&out);
    EXPECT_FALSE(out.IsDirty());
    gcReplicationVisitor i(Op::kInitCRCWrite);
    out.SetDirty(true);
    i.SetInitCRCStream(&out, false);
    EXPECT_FALSE(out.IsDirty());
    EXPECT_FALSE(i.IsFullState());
}

TEST_F(gcReplicationVisitorTest, CaptureWritesEachGroupAsABitOneAndItsFields) {
    gcReplicationGroup::s_nUpdateCount = 500;
    Thing t;
    t.a = 0xA5;
    t.flag = true;
    t.b = -3;
    t.saved = 9;
    // The things compared here are made while the counter is 500, so their records start out
    // equal; one made at another count would have different stamps.
    const Thing fresh;

    uint8_t buffer[16] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kMemCardWrite);
    v.SetMemCardStream(&out);
    v.Visit(&t);
    // 1, A5, 1 | 1, 0x3FD in 10 bits, 9 in 4 bits: 25 bits, worked out by hand.
    ASSERT_EQ(out.GetCurrentOffset(), 25);
    ASSERT_EQ(out.NumBytesWritten(), 4);
    // Group 0 fills bits 0 to 9, so group 1's presence bit is bit 10. The first byte is the
    // presence bit below the low 7 bits of 0xA5: 1 + 0x4A = 0x4B. No checksum follows a group in a
    // capture.
    const uint8_t expected[] = {0x4B, 0xEF, 0x3F, 0x01};
    EXPECT_EQ(memcmp(buffer, expected, 4), 0);
    EXPECT_FALSE(out.IsOverflow());
    EXPECT_FALSE(out.IsDirty());
    EXPECT_FALSE(out.IsCRCEnabled()) << "each group's running checksum is closed";

    // A second capture in the same update writes the same: intervals are for networks.
    uint8_t again[16] = {};
    cOutStream out2(again, sizeof again, false);
    gcReplicationVisitor v2(Op::kMemCardWrite);
    v2.SetMemCardStream(&out2);
    v2.Visit(&t);
    // Comparing the whole buffers, not just the four bytes used, also shows that neither capture
    // wrote further on. The records must stay as new, so that saving a game does not change what
    // the network sends next.
    EXPECT_EQ(memcmp(buffer, again, sizeof buffer), 0);
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(SameRecord(t.groups[g], fresh.groups[g])) << "group " << g;

    Thing back;
    cInStream in(buffer, 4);
    gcReplicationVisitor r(Op::kMemCardRead);
    r.SetMemCardStream(&in);
    r.Visit(&back);
    EXPECT_EQ(back.a, 0xA5);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.b, -3);
    EXPECT_EQ(back.saved, 9u);
    EXPECT_FALSE(in.IsUnderflow());
    // The reader stops after the 25 bits that were written. The 7 bits that pad the last byte are
    // neither read nor taken for a fault.
    EXPECT_EQ(in.GetCurrentOffset(), 25);
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(SameRecord(back.groups[g], fresh.groups[g])) << "group " << g;
}

TEST_F(gcReplicationVisitorTest, CaptureTakesANullGroup) {
    uint8_t buffer[4] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kMemCardWrite);
    v.SetMemCardStream(&out);
    // A capture neither consults nor updates a record, so the framing works without one.
    cOutStream* s = v.BeginWrite(nullptr, 1);
    ASSERT_EQ(s, &out);
    s->Write(5u, 3, false);
    v.EndWrite();
    EXPECT_EQ(buffer[0], 0x0B);  // 1, then 101

    cInStream in(buffer, 1);
    gcReplicationVisitor r(Op::kMemCardRead);
    r.SetMemCardStream(&in);
    cInStream* i = r.BeginRead(nullptr);
    ASSERT_EQ(i, &in);
    unsigned int x = 0;
    i->Read(x, 3, false);
    r.EndRead();
    EXPECT_EQ(x, 5u);
}

TEST_F(gcReplicationVisitorTest, ShortOrDamagedCaptureReadsStopCleanly) {
    Thing t;
    t.a = 0xA5;
    t.flag = true;
    t.b = -3;
    t.saved = 9;
    const uint8_t capture[] = {0x4B, 0xEF, 0x3F, 0x01};
    // Every cut short of the 25 bits, including none at all.
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> cut(capture, capture + n);
        Thing back;
        cInStream in(cut.data(), n);
        gcReplicationVisitor r(Op::kMemCardRead);
        r.SetMemCardStream(&in);
        r.Visit(&back);
        EXPECT_TRUE(in.IsUnderflow());
    }
    // A capture writes every group: a missing one marks the stream.
    uint8_t flipped[4];
    memcpy(flipped, capture, 4);
    // Bits 0 to 9 hold group 0, so group 1's presence bit is bit 10, which is bit 2 of the second
    // byte. A network pass accepts a 0 there as a group not sent, but a capture does not.
    flipped[1] ^= 0x04;  // group 1's presence bit
    Thing back;
    cInStream in(flipped, 4);
    gcReplicationVisitor r(Op::kMemCardRead);
    r.SetMemCardStream(&in);
    r.Visit(&back);
    // The damage comes after group 0, so its byte still arrives. The fault is reported through the
    // stream and does not undo what has been read.
    EXPECT_EQ(back.a, 0xA5);
    EXPECT_TRUE(in.IsUnderflow());
    // Without an input stream nothing is read.
    gcReplicationVisitor none(Op::kMemCardRead);
    EXPECT_EQ(none.BeginRead(nullptr), nullptr);
    none.EndRead();
}

TEST_F(gcReplicationVisitorTest, ResetMakesOneConnectionsGroupsLookUnsent) {
    gcReplicationGroup::s_nUpdateCount = 0x120A;  // stamp 10
    Thing t;
    for (gcReplicationGroup& g : t.groups) {
        for (int c = 0; c < 8; ++c) {
            // Each connection gets its own value, 0x1111 to 0x8888, so a reset that cleared the
            // wrong slot or too many of them would show.
            g.m_checksums[c] = static_cast<uint16_t>(0x1111 * (c + 1));
            g.m_stamps[c] = 9;
            g.m_resendCountdown[c] = 1;
        }
    }
    const Thing before = t;
    uint8_t buffer[8] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetReset);
    v.SetNetStream(&out, nwConnectionHandle(), true, false);
    v.SetNetConnection(3);
    v.Visit(&t);
    EXPECT_EQ(out.GetCurrentOffset(), 0) << "a reset writes nothing";
    for (int g = 0; g < 2; ++g) {
        for (int c = 0; c < 8; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(t.groups[g].m_checksums[c], c == 3 ? 0 : before.groups[g].m_checksums[c]);
            // Stamps hold the low byte of the counter, so the subtraction wraps: 10 - 127 = -117,
            // which is 139 as a byte. That is the same distance a new group starts with.
            EXPECT_EQ(t.groups[g].m_stamps[c], c == 3 ? (10 - 127) & 0xFF : 9);  // 139
            // The countdown is left as it was even for the connection being reset. With the
            // checksum back at 0, the content counts as a change again without it.
            EXPECT_EQ(t.groups[g].m_resendCountdown[c], 1);
        }
    }
    // No connection: nothing to forget.
    const Thing now = t;
    // Connection 8 is outside the slots and becomes none. No stream is set either, since a reset
    // works on the records alone.
    gcReplicationVisitor none(Op::kNetReset);
    none.SetNetConnection(8);
    none.Visit(&t);
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(SameRecord(t.groups[g], now.groups[g]));
}

TEST_F(gcReplicationVisitorTest, NewGroupsStandFarBehindTheCounter) {
    const struct {
        uint16_t counter;
        // The stamp is the counter less 127, cut to a byte: 200 gives 73, and 0x1234 gives 0x34 -
        // 127 = -75, which is 0xB5. The counter's high byte plays no part.
        uint8_t stamp;
    } cases[] = {{0, 129}, {200, 73}, {0x1234, 0xB5}};
    for (const auto& c : cases) {
        gcReplicationGroup::s_nUpdateCount = c.counter;
        gcReplicationGroup g;
        for (uint8_t s : g.m_stamps) EXPECT_EQ(s, c.stamp);
        for (uint16_t k : g.m_checksums) EXPECT_EQ(k, 0);
    }
}

TEST_F(gcReplicationVisitorTest, InitialChecksumPassRecordsEachGroupsContent) {
    Thing t;
    t.a = 0x3C;
    t.b = 100;
    uint8_t scratch[16] = {};
    cOutStream out(scratch, sizeof scratch, false);
    gcReplicationVisitor v(Op::kInitCRCWrite);
    v.SetInitCRCStream(&out, true);
    v.Visit(&t);
    // The checksum covers the fields and not the presence bit before them. It can therefore be
    // compared with that of a later update wherever in the stream the group lands.
    EXPECT_EQ(t.groups[0].m_nInitialChecksum, GroupCRC(Thing::Group0(0x3C, false)));
    EXPECT_EQ(t.groups[1].m_nInitialChecksum, GroupCRC(Thing::Group1(100)));
    // Presence bits and fields, nothing after them.
    ExpectStream(out, Bits().Add(1, 1).Add(Thing::Group0(0x3C, false)).Add(1, 1).Add(Thing::Group1(100)));
}

TEST_F(gcReplicationVisitorTest, UnchangedInitialStateCostsOneBitPerGroup) {
    gcReplicationGroup::s_nUpdateCount = 40;
    Thing t;
    t.a = 0x3C;
    t.b = 100;
    InitCRCs(t);
    // Full state makes no difference here: content equal to the initial state costs a 0 bit either
    // way, because the other side is taken to start from that same state.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        bool dirty = true;
        const Bits sent = Update(t, 1, full, &dirty);
        EXPECT_EQ(sent.n, 2);
        EXPECT_EQ(sent.bytes, std::vector<uint8_t>{0});
        EXPECT_FALSE(dirty);
        // Taken back at the end, so the connection's stamp moves on.
        EXPECT_EQ(t.groups[0].m_stamps[1], 40);
        EXPECT_EQ(t.groups[0].m_nLastConnection, 1);
        // The record keeps its checksum of 0 although the group was looked at, since nothing was
        // sent that the connection could hold.
        EXPECT_EQ(t.groups[0].m_checksums[1], 0);
    }
    // Once changed the group goes, with its checksum after its fields.
    t.a = 0x3D;
    bool dirty = false;
    const Bits content = Thing::Group0(0x3D, false);
    EXPECT_EQ(Update(t, 1, false, &dirty).bytes,
              Bits().Add(1, 1).Add(content).Add(GroupCRC(content), 16).Add(0, 1).bytes);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(t.groups[0].m_checksums[1], GroupCRC(content));
}

TEST_F(gcReplicationVisitorTest, EmptyContentCostsOneBitEvenInFullState) {
    gcReplicationGroup g;
    uint8_t buffer[8] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), true, false);
    v.SetNetConnection(0);
    ASSERT_NE(v.BeginWrite(&g, 1), nullptr);
    v.EndWrite();
    EXPECT_EQ(out.GetCurrentOffset(), 1);
    // The presence bit was written as 1 when the group was opened. Closing it without content
    // moves back and rewrites that very bit as 0, so neither bits nor a dirty mark remain.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(out.IsDirty());
}

TEST_F(gcReplicationVisitorTest, ChangeIsSentThenResentTwiceThenHeldBack) {
    gcReplicationGroup::s_nUpdateCount = 1000;
    Thing t;
    InitCRCs(t);  // both groups at their initial state
    t.a = 0x81;
    t.flag = true;
    const Bits content = Thing::Group0(0x81, true);
    const uint16_t crc = GroupCRC(content);
    // The sent form takes 27 bits: group 0's presence bit, 9 bits of fields and 16 of checksum,
    // then a 0 bit for group 1, which stays at its initial state.
    const Bits sent = Bits().Add(1, 1).Add(content).Add(crc, 16).Add(0, 1);
    const Bits held = Bits().Add(0, 2);

    const struct {
        const Bits* stream;
        int countdown;
    } steps[] = {{&sent, 2}, {&sent, 1}, {&sent, 0}, {&held, 0}, {&held, 0}};
    // The first send leaves a countdown of 2, and each resend takes one off. Three updates in a
    // row therefore carry the same bits, and from the fourth on the group shrinks to a 0 bit.
    for (const auto& s : steps) {
        SCOPED_TRACE(gcReplicationGroup::s_nUpdateCount);
        const Bits got = Update(t, 5, false);
        EXPECT_EQ(got.n, s.stream->n);
        EXPECT_EQ(got.bytes, s.stream->bytes);
        EXPECT_EQ(t.groups[0].m_checksums[5], crc);
        EXPECT_EQ(t.groups[0].m_resendCountdown[5], s.countdown);
        // The stamp moves on in the held steps as well. There the group was opened, its content
        // compared and the group taken back, unlike one held back by its interval, which keeps its
        // old stamp.
        EXPECT_EQ(t.groups[0].m_stamps[5], gcReplicationGroup::s_nUpdateCount & 0xFF);
        ++gcReplicationGroup::s_nUpdateCount;
    }
    // A full-state pass sends it anyway, and owes no resends after it.
    EXPECT_EQ(Update(t, 5, true).bytes, sent.bytes);
    EXPECT_EQ(t.groups[0].m_resendCountdown[5], 0);
    ++gcReplicationGroup::s_nUpdateCount;
    // Changing again starts the count over.
    t.a = 0x82;
    const Bits next = Thing::Group0(0x82, true);
    EXPECT_EQ(Update(t, 5, false).bytes, Bits().Add(1, 1).Add(next).Add(GroupCRC(next), 16).Add(0, 1).bytes);
    // The countdown had reached 0, so a 2 here shows that the new checksum, and not a leftover
    // resend, brought the group out.
    EXPECT_EQ(t.groups[0].m_resendCountdown[5], 2);
}

TEST_F(gcReplicationVisitorTest, MinimumIntervalHoldsBackAGroupTheConnectionHolds) {
    gcReplicationGroup::s_nUpdateCount = 300;
    Thing t;
    InitCRCs(t);
    t.b = -200;
    const Bits content = Thing::Group1(-200);
    const Bits sent = Bits().Add(0, 1).Add(1, 1).Add(content).Add(GroupCRC(content), 16);
    const Bits held = Bits().Add(0, 2);
    // Interval 30: once the connection holds a checksum, 29 updates later is too soon,
    // 30 is not, whatever resends are owed.
    const struct {
        // The steps are measured from the first send, at 300. Steps 1 and 29 come before the 30
        // updates are up, and 30 itself is enough, so the limit is inclusive.
        int after;
        const Bits* stream;
    } steps[] = {{0, &sent}, {1, &held}, {29, &held}, {30, &sent}};
    const uint16_t start = gcReplicationGroup::s_nUpdateCount;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.after);
        gcReplicationGroup::s_nUpdateCount = static_cast<uint16_t>(start + s.after);
        const Bits got = Update(t, 0, false);
        EXPECT_EQ(got.n, s.stream->n);
        EXPECT_EQ(got.bytes, s.stream->bytes);
    }
    // The first send set the countdown to 2 and the one at 30 took it to 1. The two held updates
    // in between did not count down.
    EXPECT_EQ(t.groups[1].m_resendCountdown[0], 1);
    // A change right after a send waits for the interval too.
    t.b = 17;
    gcReplicationGroup::s_nUpdateCount = static_cast<uint16_t>(start + 31);
    // One update has passed since the send at 30, so the new value has to wait although its
    // checksum would differ. The group is not opened, so the change is not even noticed yet.
    EXPECT_EQ(Update(t, 0, false).bytes, held.bytes);
    EXPECT_EQ(t.groups[1].m_stamps[0], (start + 30) & 0xFF) << "a group held back keeps its stamp";
}

TEST_F(gcReplicationVisitorTest, GroupWrittenToAnotherConnectionThisUpdateIsNotOpened) {
    gcReplicationGroup::s_nUpdateCount = 77;
    Thing t;
    t.a = 0x10;
    InitCRCs(t);  // group 1 stays at its initial state: one 0 bit each time
    const uint16_t crc = GroupCRC(Thing::Group0(0x10, false));
    gcReplicationGroup& g = t.groups[0];
    // Both connections are set up as if they had received this very content before, with no
    // resends owed. The stamp of 50 is 27 updates old, well past group 0's interval of 1.
    for (int c : {0, 1}) {
        g.m_checksums[c] = crc;
        g.m_resendCountdown[c] = 0;
        g.m_stamps[c] = 50;
    }
    // Connection 0 opens it, finds it unchanged and takes it back (stamp 77).
    Update(t, 0, false);
    EXPECT_EQ(g.m_stamps[0], 77);
    EXPECT_EQ(g.m_nLastConnection, 0);
    // Connection 1 holds the same checksum: it is not even opened, so its stamp stays.
    EXPECT_EQ(Update(t, 1, false).n, 2);
    // Opening the group would have set this stamp to 77, as it did for connection 0. The 50 is
    // what tells a group that was skipped from one that was written and taken back, since both
    // cost a single 0 bit.
    EXPECT_EQ(g.m_stamps[1], 50);
    EXPECT_EQ(g.m_nLastConnection, 0);
    // Owed a resend, it is written.
    g.m_resendCountdown[1] = 1;
    const Bits content = Thing::Group0(0x10, false);
    EXPECT_EQ(Update(t, 1, false).bytes, Bits().Add(1, 1).Add(content).Add(crc, 16).Add(0, 1).bytes);
    EXPECT_EQ(g.m_resendCountdown[1], 0);
}

TEST_F(gcReplicationVisitorTest, AcknowledgementsGoOnlyAfterThirtyUpdates) {
    gcReplicationGroup::s_nUpdateCount = 0x0305;  // stamp 5
    const struct {
        int age;
        bool low;
        const char* expect;  // "" for a single 0 bit
        uint8_t echo;
    } cases[] = {{30, false, "", 0}, {31, false, "echo", 0xBE}, {31, true, "echo", 0xEF}, {200, false, "echo", 0xBE}};
    // The age must exceed 30, so 30 itself sends a 0 bit. At age 200 the stamp is 5 - 200, which
    // wraps to 61, and the difference taken as a byte is 200 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        gcReplicationGroup g;
        g.m_checksums[6] = 0xBEEF;
        g.m_stamps[6] = static_cast<uint8_t>(5 - c.age);
        uint8_t buffer[8] = {};
        cOutStream out(buffer, sizeof buffer, false);
        gcReplicationVisitor v(Op::kNetAckWrite);
        v.SetNetStream(&out, nwConnectionHandle(), false, c.low);
        v.SetNetConnection(6);
        // The acknowledgement pass writes its bits inside BeginWrite and returns null, so an
        // object neither writes its fields nor calls EndWrite.
        EXPECT_EQ(v.BeginWrite(&g, 1), nullptr);
        const bool echoed = c.expect[0] != 0;
        const Bits expected = echoed ? Bits().Add(1, 1).Add(c.echo, 8) : Bits().Add(0, 1);
        ExpectStream(out, expected);
        EXPECT_EQ(out.IsDirty(), echoed);
        // Sending the echo moves the stamp to the current count, so the next echo for this group
        // waits until more than 30 further updates have gone by. Without one the stamp stays and
        // the age keeps growing.
        EXPECT_EQ(g.m_stamps[6], echoed ? 5 : static_cast<uint8_t>(5 - c.age));
        EXPECT_EQ(g.m_checksums[6], 0xBEEF);
    }
}

TEST_F(gcReplicationVisitorTest, MismatchedEchoForcesAResend) {
    const struct {
        bool present;
        uint8_t echo;
        bool low;
        // The checksum held is 0xBEEF. The echo is compared with its high byte 0xBE or, with the
        // low switch, with 0xEF, so the echo 0xBE matches in one case and fails in the other.
        uint16_t after;
    } cases[] = {
        {true, 0xBE, false, 0xBEEF}, {true, 0xBD, false, 0},  {true, 0xEF, true, 0xBEEF},
        {true, 0xBE, true, 0},       {false, 0, false, 0xBEEF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.echo) << " low " << c.low);
        const Bits stream = c.present ? Bits().Add(1, 1).Add(c.echo, 8) : Bits().Add(0, 1);
        gcReplicationGroup g;
        g.m_checksums[2] = 0xBEEF;
        // The neighbouring slot is filled to show that an echo touches the record of its own
        // connection and no other.
        g.m_checksums[3] = 0x1234;
        cInStream in(stream.bytes.data(), static_cast<int>(stream.bytes.size()));
        gcReplicationVisitor r(Op::kNetAckRead);
        r.SetNetStream(&in, nwConnectionHandle(), false, c.low);
        r.SetNetConnection(2);
        EXPECT_EQ(r.BeginRead(&g), nullptr);
        EXPECT_EQ(in.GetCurrentOffset(), stream.n);
        // A mismatch clears the checksum to 0, so the next update no longer finds its content held
        // by the other side and sends it. A matching or absent echo leaves the record alone.
        EXPECT_EQ(g.m_checksums[2], c.after);
        EXPECT_EQ(g.m_checksums[3], 0x1234);
        EXPECT_FALSE(in.IsUnderflow());
    }
}

TEST_F(gcReplicationVisitorTest, UpdateReadsBackWhatWasSentAndSkipsWhatWasNot) {
    gcReplicationGroup::s_nUpdateCount = 0x2222;
    Thing sender;
    InitCRCs(sender);
    sender.b = 511;  // group 0 stays at its initial state, group 1 goes
    sender.saved = 7;  // saved games only: never sent
    uint8_t buffer[32] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), false, false);
    v.SetNetConnection(2);
    v.Visit(&sender);
    // A 0 bit for group 0, then a presence bit, 10 bits of value and 16 of checksum for group 1,
    // 28 in all. The four saved bits are not among them.
    ASSERT_EQ(out.GetCurrentOffset(), 1 + 1 + 10 + 16);

    gcReplicationGroup::s_nUpdateCount = 0x2230;  // the receiver's own counter
    Thing receiver;
    receiver.a = 9;
    receiver.b = 1;
    cInStream in(buffer, out.NumBytesWritten());
    gcReplicationVisitor r(Op::kNetUpdateRead);
    r.SetNetStream(&in, nwConnectionHandle(), false, false);
    // The receiver files the group under its own slot, 6, though the sender used 2. Slot numbers
    // are not sent and need not agree.
    r.SetNetConnection(6);
    r.Visit(&receiver);
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_EQ(receiver.a, 9) << "a group not sent is not read";
    EXPECT_EQ(receiver.b, 511);
    EXPECT_EQ(receiver.saved, 0u);
    EXPECT_EQ(receiver.groups[1].m_checksums[6], sender.groups[1].m_checksums[2]);
    EXPECT_EQ(receiver.groups[1].m_checksums[6], GroupCRC(Thing::Group1(511)));
    // The stamp is the low byte of the receiver's counter, 0x2230, and not of the sender's 0x2222,
    // because the counter does not travel either.
    EXPECT_EQ(receiver.groups[1].m_stamps[6], 0x30);
    EXPECT_EQ(receiver.groups[0].m_checksums[6], 0);
    EXPECT_EQ(receiver.groups[0].m_stamps[6], static_cast<uint8_t>(0x30 - 127)) << "absent groups keep theirs";
}

TEST_F(gcReplicationVisitorTest, GroupCutShortLeavesNoChecksumAndEarlierFaultsStay) {
    Thing sender;
    sender.a = 0x55;
    sender.b = -1;
    uint8_t buffer[32] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), true, false);
    v.SetNetConnection(0);
    v.Visit(&sender);
    const int bits = out.GetCurrentOffset();
    // Nothing recorded an initial state here and the pass is a full one, so both groups go: 26
    // bits and 27 bits, 53 together.
    ASSERT_EQ(bits, (1 + 9 + 16) + (1 + 10 + 16));

    // Cut inside group 1's checksum: group 0 arrives whole, group 1 does not.
    {
        Thing got;
        // (53 - 8) / 8 keeps 5 bytes, or 40 bits. Group 1's fields end at bit 37, so they are
        // complete and just 3 bits of its checksum are left.
        cInStream in(buffer, (bits - 8) / 8);
        gcReplicationVisitor r(Op::kNetUpdateRead);
        r.SetNetStream(&in, nwConnectionHandle(), false, false);
        r.SetNetConnection(1);
        r.Visit(&got);
        EXPECT_EQ(got.groups[0].m_checksums[1], sender.groups[0].m_checksums[0]);
        // The object has read its fields before EndRead finds the checksum cut off, so the missing
        // record is what marks the group as not received.
        EXPECT_EQ(got.groups[1].m_checksums[1], 0);
        EXPECT_TRUE(in.IsUnderflow());
    }
    // A fault found before a whole group stays reported after it.
    {
        Thing got;
        cInStream in(buffer, sizeof buffer);
        // The fault is set before anything is read. Each group has to be judged by its own
        // reading, or a stale fault would keep whole groups from being recorded, and the mark must
        // still be there at the end.
        in.SetUnderflow(true);
        gcReplicationVisitor r(Op::kNetUpdateRead);
        r.SetNetStream(&in, nwConnectionHandle(), false, false);
        r.SetNetConnection(1);
        r.Visit(&got);
        EXPECT_EQ(got.a, 0x55);
        EXPECT_EQ(got.groups[0].m_checksums[1], sender.groups[0].m_checksums[0]);
        EXPECT_EQ(got.groups[1].m_checksums[1], sender.groups[1].m_checksums[0]);
        EXPECT_TRUE(in.IsUnderflow());
    }
}

TEST_F(gcReplicationVisitorTest, WithoutAConnectionNoRecordIsTouched) {
    gcReplicationGroup::s_nUpdateCount = 9;
    Thing t;
    t.a = 1;
    t.b = 2;
    // The snapshot is taken after the fields are set, and the records are compared with it once
    // both passes are done. Even m_nLastConnection has to stay as it was.
    const Thing before = t;
    const Bits g0 = Thing::Group0(1, false), g1 = Thing::Group1(2);
    // Full state: both go with their checksums. Incremental: nothing to compare with, so
    // nothing goes.
    EXPECT_EQ(Update(t, 8, true).bytes,
              Bits().Add(1, 1).Add(g0).Add(GroupCRC(g0), 16).Add(1, 1).Add(g1).Add(GroupCRC(g1), 16).bytes);
    EXPECT_EQ(Update(t, -1, false).n, 2);
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(SameRecord(t.groups[g], before.groups[g]));

    uint8_t buffer[4] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor ack(Op::kNetAckWrite);
    ack.SetNetStream(&out, nwConnectionHandle(), false, false);
    ack.Visit(&t);
    // One 0 bit for each of the two groups: the reader expects a presence bit per group, so
    // something has to be written even when there is no record to echo.
    EXPECT_EQ(out.GetCurrentOffset(), 2) << "no acknowledgement without a connection";
}

TEST_F(gcReplicationVisitorTest, NullGroupInNetworkPassesKeepsBothSidesInStep) {
    uint8_t buffer[8] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), true, false);
    v.SetNetConnection(0);
    cOutStream* s = v.BeginWrite(nullptr, 1);
    ASSERT_NE(s, nullptr);
    s->Write(0x2Au, 6, false);
    v.EndWrite();
    const Bits content = Bits().Add(0x2A, 6);
    // The checksum is still sent without a record to keep it in, making 1 + 6 + 16 = 23 bits. The
    // reader expects those 16 bits and would otherwise take the next group's for them.
    ExpectStream(out, Bits().Add(1, 1).Add(content).Add(GroupCRC(content), 16));

    cInStream in(buffer, out.NumBytesWritten());
    gcReplicationVisitor r(Op::kNetUpdateRead);
    r.SetNetStream(&in, nwConnectionHandle(), true, false);
    r.SetNetConnection(0);
    cInStream* i = r.BeginRead(nullptr);
    ASSERT_NE(i, nullptr);
    unsigned int x = 0;
    i->Read(x, 6, false);
    r.EndRead();
    EXPECT_EQ(x, 0x2Au);
    // The reader has nowhere to store the checksum but must still step over it, so that a
    // following group would start at the right bit.
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    EXPECT_FALSE(in.IsUnderflow());

    // Reset and acknowledgement of no record: nothing and a 0 bit.
    gcReplicationVisitor reset(Op::kNetReset);
    reset.SetNetConnection(0);
    EXPECT_EQ(reset.BeginWrite(nullptr, 1), nullptr);
    uint8_t ackBuffer[2] = {};
    cOutStream ackOut(ackBuffer, sizeof ackBuffer, false);
    gcReplicationVisitor ack(Op::kNetAckWrite);
    ack.SetNetStream(&ackOut, nwConnectionHandle(), false, false);
    ack.SetNetConnection(0);
    EXPECT_EQ(ack.BeginWrite(nullptr, 1), nullptr);
    EXPECT_EQ(ackOut.GetCurrentOffset(), 1);
    // An echo read for no record is consumed whole.
    const Bits echo = Bits().Add(1, 1).Add(0x77, 8);
    cInStream ackIn(echo.bytes.data(), 2);
    gcReplicationVisitor ackRead(Op::kNetAckRead);
    ackRead.SetNetStream(&ackIn, nwConnectionHandle(), false, false);
    ackRead.SetNetConnection(0);
    EXPECT_EQ(ackRead.BeginRead(nullptr), nullptr);
    // A presence bit and an 8-bit echo make 9. Leaving the echo unread because there is no record
    // would shift what comes after it.
    EXPECT_EQ(ackIn.GetCurrentOffset(), 9);
}

TEST_F(gcReplicationVisitorTest, TakenBackGroupLeavesTheNextOneWhole) {
    // Group 0 is written and taken back; group 1 must start right after its 0 bit and
    // carry the checksum of its own content only.
    gcReplicationGroup::s_nUpdateCount = 60;
    // The initial state is taken with b at 3 and b is then changed to 4, so group 0 matches it and
    // is taken back while group 1 is sent.
    Thing t;
    t.a = 0xF0;
    t.b = 3;
    InitCRCs(t);
    t.b = 4;
    const Bits g1 = Thing::Group1(4);
    const Bits got = Update(t, 7, true);
    EXPECT_EQ(got.n, 1 + 1 + 10 + 16);
    // Group 1's bits land where group 0's fields were first written, so they have to replace the
    // old bits and not merely be added to them. A running checksum not started afresh would show
    // in the last 16 bits.
    EXPECT_EQ(got.bytes, Bits().Add(0, 1).Add(1, 1).Add(g1).Add(GroupCRC(g1), 16).bytes);
}

TEST_F(gcReplicationVisitorTest, OverflowInASentGroupStaysReported) {
    Thing t;
    InitCRCs(t);
    t.b = 5;
    // Room for group 0's 0 bit and part of group 1 only.
    uint8_t buffer[2] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor v(Op::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), true, false);
    v.SetNetConnection(0);
    v.Visit(&t);
    // The group is not taken back, so its overflow stands. The caller can see from this mark that
    // the buffer does not hold the whole update.
    EXPECT_TRUE(out.IsOverflow());
}

// It has no base class: Visit takes any type with a matching Replicate method. The pointer it
// keeps shows that the object receives the visitor itself and not a copy.
struct Counted {
    int calls = 0;
    gcReplicationVisitor* seen = nullptr;
    void Replicate(gcReplicationVisitor* v) {
        ++calls;
        seen = v;
    }
};

TEST_F(gcReplicationVisitorTest, VisitHandsTheVisitorToTheObject) {
    gcReplicationVisitor v(Op::kMemCardWrite);
    Counted c;
    v.Visit(&c);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.seen, &v);
    // Visiting a null object does nothing, so the count from the first visit stays at 1.
    v.Visit(static_cast<Counted*>(nullptr));
    EXPECT_EQ(c.calls, 1);
}

}  // namespace
