// Video-memory range allocator: first-fit placement, splitting and merging, the limit of
// tag records, stray frees, and a seeded churn with a full walk of the three rings.
#include "core/cRemoteAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace {

using cTag = cRemoteAllocator::cTag;

// Walks the three rings and checks that they describe [base, base + size) exactly.
::testing::AssertionResult RingsSound(const cRemoteAllocator& a, uintptr_t base, unsigned int size) {
    // Upper bound for each walk below. A ring with a bad link might not come back to its start,
    // and the bound turns that endless loop into a reported failure.
    const int n = a.GetTagCount();
    std::set<const cTag*> seen;
    std::set<const cTag*> inAddress;

    // Address ring: ascending, tiling the range with no gap or overlap.
    const cTag* head = a.GetAddressRing();
    if (!head) return ::testing::AssertionFailure() << "address ring empty";
    uintptr_t expect = base;
    int freeInAddress = 0;
    uint64_t allocated = 0;
    const cTag* t = head;
    bool prevFree = false;
    int count = 0;
    do {
        if (++count > n) return ::testing::AssertionFailure() << "address ring does not close";
        // Tested before stepping on. With each back link matching, the walk cannot slip into a
        // smaller loop that leaves out the starting tag.
        if (t->GetNext()->GetPrev() != t) return ::testing::AssertionFailure() << "address links broken";
        if (t->GetAddress() != expect)
            return ::testing::AssertionFailure() << "tag at " << t->GetAddress() << " expected " << expect;
        // A tag of size 0 would leave the expected address unchanged and so pass the tiling check
        // unnoticed.
        if (t->GetSize() == 0 && size != 0) return ::testing::AssertionFailure() << "empty tag in address ring";
        // Free neighbours must have been merged. The last and first tags are also linked in the
        // ring but are not compared here, because the walk stops on reaching the head; both may be
        // free.
        if (count > 1 && prevFree && t->IsFree())
            return ::testing::AssertionFailure() << "adjacent free tags at " << t->GetAddress();
        if (t->IsFree()) {
            ++freeInAddress;
        } else {
            allocated += t->GetSize();
            // The first comparison keeps the unsigned subtraction in the second from wrapping.
            // With alignment 64, a tag at 0x80001084 has its usable address at 0x800010C0: 60
            // bytes of padding, which is below 64.
            if (t->GetAddr() < t->GetAddress() || t->GetAddr() - t->GetAddress() >= t->GetAlignment())
                return ::testing::AssertionFailure() << "padding not below alignment";
        }
        prevFree = t->IsFree();
        expect += t->GetSize();
        seen.insert(t);
        inAddress.insert(t);
        t = t->GetNext();
    } while (t != head);
    if (expect != base + size)
        return ::testing::AssertionFailure() << "address ring ends at " << expect << " not " << base + size;
    // Tag sizes include the padding in front of the usable address, so the allocator's byte
    // counter has to include it too.
    if (allocated != a.GetAllocatedBytes())
        return ::testing::AssertionFailure() << "allocated bytes " << a.GetAllocatedBytes() << " but tags hold "
                                             << allocated;

    // Free ring: exactly the free tags of the address ring.
    int freeCount = 0;
    // A null free ring is valid: it is what remains when the whole range is allocated.
    if (const cTag* f = a.GetFreeRing()) {
        const cTag* ft = f;
        do {
            if (++freeCount > n) return ::testing::AssertionFailure() << "free ring does not close";
            if (ft->GetNextFree()->GetPrevFree() != ft) return ::testing::AssertionFailure() << "free links broken";
            if (!ft->IsFree()) return ::testing::AssertionFailure() << "allocated tag in free ring";
            if (!inAddress.count(ft)) return ::testing::AssertionFailure() << "free tag outside address ring";
            ft = ft->GetNextFree();
        } while (ft != f);
    }
    // The walk proved that each ring member is a free tag of the address ring; equal counts then
    // prove that no free tag was left out.
    if (freeCount != freeInAddress)
        return ::testing::AssertionFailure() << "free ring holds " << freeCount << ", address ring " << freeInAddress;

    // Unused ring: cleared records, none of them in use elsewhere.
    int unusedCount = 0;
    // Spare records are chained through the same free links as free ranges, so a record can be in
    // one of these two rings at a time, not both.
    if (const cTag* u = a.GetUnusedRing()) {
        const cTag* ut = u;
        do {
            if (++unusedCount > n) return ::testing::AssertionFailure() << "unused ring does not close";
            if (ut->GetNextFree()->GetPrevFree() != ut) return ::testing::AssertionFailure() << "unused links broken";
            if (ut->GetSize() != 0 || ut->IsFree()) return ::testing::AssertionFailure() << "unused record not clear";
            // The insert reports failure when the record was already seen, and it also adds the
            // spare record to the total checked at the end.
            if (!seen.insert(ut).second) return ::testing::AssertionFailure() << "unused record also in address ring";
            ut = ut->GetNextFree();
        } while (ut != u);
    }
    // Catches leaked records: one dropped by a split or a merge would be in none of the rings, and
    // the set would be smaller than the tag count.
    if ((int)seen.size() != n)
        return ::testing::AssertionFailure() << "rings account for " << seen.size() << " of " << n << " records";
    return ::testing::AssertionSuccess();
}

// Gives 0 for a null ring. If the ring does not close, counting stops at one more than the tag
// count, so the result is wrong but the call still returns.
int UnusedCount(const cRemoteAllocator& a) {
    int count = 0;
    if (const cTag* u = a.GetUnusedRing()) {
        const cTag* t = u;
        do {
            ++count;
            t = t->GetNextFree();
        } while (t != u && count <= a.GetTagCount());
    }
    return count;
}

// This walk has no bound, so call it after RingsSound has shown that the unused ring closes.
bool InUnusedRing(const cRemoteAllocator& a, const cTag* tag) {
    const cTag* u = a.GetUnusedRing();
    if (!u) return false;
    const cTag* t = u;
    do {
        if (t == tag) return true;
        t = t->GetNextFree();
    } while (t != u);
    return false;
}

// Copies the ring in its own order, starting at the tag the allocator lists first, which need not
// be address order. The pointers describe the state at the time of the call; a later Allocate or
// Free can change or retire those tags.
std::vector<const cTag*> FreeTags(const cRemoteAllocator& a) {
    std::vector<const cTag*> out;
    if (const cTag* f = a.GetFreeRing()) {
        const cTag* t = f;
        do {
            out.push_back(t);
            t = t->GetNextFree();
        } while (t != f && (int)out.size() <= a.GetTagCount());
    }
    return out;
}

constexpr uintptr_t kBase = 0x80001020; // 32-aligned, not 64-aligned

} // namespace

TEST(cRemoteAllocator, NameIsCopiedAndBounded) {
    cRemoteAllocatorT<4> vram("VRAM", true);
    EXPECT_STREQ(vram.GetName(), "VRAM");
    EXPECT_EQ(vram.GetTagCount(), 4);

    cRemoteAllocatorT<4> longName("0123456789abcdefghijklmnopqrstuvwxyzXYZ", false);
    EXPECT_STREQ(longName.GetName(), "0123456789abcdefghijklmnopqrstu"); // 31 characters
}

// The records exist from construction, but they are in no ring until Reset, so both ways of
// obtaining a tag give null. Freeing null at this stage must simply return.
TEST(cRemoteAllocator, NothingToHandOutBeforeReset) {
    cRemoteAllocatorT<4> a("VRAM", true);
    EXPECT_EQ(a.Allocate(16, 0), nullptr);
    EXPECT_EQ(a.GetUnusedTag(), nullptr);
    a.Free(nullptr);
}

TEST(cRemoteAllocator, ResetCoversTheRangeWithOneFreeTag) {
    cRemoteAllocatorT<64> a("VRAM", true);
    cTag* t = a.Reset(kBase, 1000, 64);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetAddress(), kBase);
    EXPECT_EQ(t->GetSize(), 1000u);
    EXPECT_TRUE(t->IsFree());
    // Only the reported total is rounded: 1000 becomes 16 * 64 = 1024, while the free tag keeps
    // the 1000 bytes that can be handed out.
    EXPECT_EQ(a.GetTotalSize(), 1024u); // 1000 rounded up to 64
    EXPECT_EQ(UnusedCount(a), 63);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));

    // A second Reset forgets every allocation.
    ASSERT_NE(a.Allocate(100, 0), nullptr);
    ASSERT_NE(a.Allocate(100, 0), nullptr);
    // The two allocations above took two spare records; Reset has to bring them back, giving 63
    // again. An alignment of 0 leaves the total at 500, unrounded.
    t = a.Reset(kBase, 500, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetSize(), 500u);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(a.GetTotalSize(), 500u);
    EXPECT_EQ(UnusedCount(a), 63);
    EXPECT_TRUE(RingsSound(a, kBase, 500));
}

TEST(cRemoteAllocator, ZeroSizeAllocationFails) {
    cRemoteAllocatorT<8> a("VRAM", true);
    a.Reset(kBase, 1000, 32);
    EXPECT_EQ(a.Allocate(0, 0), nullptr);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
}

TEST(cRemoteAllocator, AllocationsSplitFromTheFrontWithPadding) {
    cRemoteAllocatorT<64> a("VRAM", true);
    cTag* freeTag = a.Reset(kBase, 1000, 32);

    cTag* first = a.Allocate(100, 0);
    ASSERT_NE(first, nullptr);
    // A split takes a spare record for the low part and returns that. The free tag keeps its
    // record and moves up by the size taken, so pointers to it stay valid.
    EXPECT_NE(first, freeTag);
    EXPECT_EQ(first->GetAddress(), kBase);
    EXPECT_EQ(first->GetAddr(), kBase);
    EXPECT_EQ(first->GetAlignment(), 32u); // the default
    EXPECT_EQ(first->GetSize(), 100u);
    EXPECT_FALSE(first->IsFree());
    EXPECT_EQ(freeTag->GetAddress(), kBase + 100);
    EXPECT_EQ(freeTag->GetSize(), 900u);

    // 0x80001084 rounds up to 0x800010C0: 60 bytes of padding.
    cTag* second = a.Allocate(100, 64);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAddress(), kBase + 100);
    EXPECT_EQ(second->GetAddr(), uintptr_t(0x800010C0));
    EXPECT_EQ(second->GetAlignment(), 64u);
    // Padding belongs to the tag it precedes: 60 + 100 = 160. The next tag therefore starts at 100
    // + 160 = 260 bytes from the base.
    EXPECT_EQ(second->GetSize(), 160u);
    EXPECT_EQ(freeTag->GetAddress(), kBase + 260);
    EXPECT_EQ(freeTag->GetSize(), 740u);
    EXPECT_EQ(a.GetAllocatedBytes(), 260u);

    // Address order: first, second, then the free remainder.
    EXPECT_EQ(a.GetAddressRing(), first);
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(second->GetNext(), freeTag);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));
}

TEST(cRemoteAllocator, ExactFitHandsOutTheFreeTagItself) {
    cRemoteAllocatorT<64> a("VRAM", true);
    cTag* freeTag = a.Reset(kBase, 1000, 32);
    ASSERT_NE(a.Allocate(100, 0), nullptr);
    ASSERT_NE(a.Allocate(100, 64), nullptr);
    ASSERT_EQ(freeTag->GetSize(), 740u);

    // The remainder starts at 0x80001124; 28 bytes of padding up to 0x80001140.
    cTag* last = a.Allocate(712, 0);
    // 28 + 712 = 740 uses up the remainder, so there is nothing to split off. The free tag changes
    // state and leaves the free ring, and no spare record is taken: 64 less the three tags in use
    // is 61.
    EXPECT_EQ(last, freeTag);
    EXPECT_FALSE(last->IsFree());
    EXPECT_EQ(last->GetAddr(), uintptr_t(0x80001140));
    EXPECT_EQ(last->GetSize(), 740u);
    EXPECT_EQ(a.GetFreeRing(), nullptr);
    EXPECT_EQ(a.GetAllocatedBytes(), 1000u);
    EXPECT_EQ(UnusedCount(a), 61);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));
    EXPECT_EQ(a.Allocate(1, 1), nullptr);
}

TEST(cRemoteAllocator, AllocationTooLargeForAnyRangeFails) {
    cRemoteAllocatorT<8> a("VRAM", true);
    a.Reset(kBase, 1000, 32);
    EXPECT_EQ(a.Allocate(1001, 1), nullptr);
    // 1000 bytes fit at the base, but the padding of 0x80001020 to 0x80001040 does not.
    EXPECT_EQ(a.Allocate(1000, 64), nullptr);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));
}

TEST(cRemoteAllocator, HugeRequestDoesNotWrapIntoASmallOne) {
    cRemoteAllocatorT<8> a("VRAM", true);
    a.Reset(0x10000, 1000, 1);
    ASSERT_NE(a.Allocate(10, 1), nullptr);
    // The remainder starts at 0x1000A: 54 bytes of padding to 0x10040. 0xFFFFFFD4 + 54
    // is 2^32 + 10, which in 32 bits would look like a 10-byte request.
    EXPECT_EQ(a.Allocate(0xFFFFFFD4u, 64), nullptr);
    EXPECT_EQ(a.GetAllocatedBytes(), 10u);
    EXPECT_TRUE(RingsSound(a, 0x10000, 1000));
}

TEST(cRemoteAllocator, OversizedRangeIsLimitedToTheSizeWord) {
    cRemoteAllocatorT<4> a("VRAM", true);
    cTag* t = a.Reset(0, 0x80000000u, 1);
    ASSERT_NE(t, nullptr);
    // The size is clamped, not masked: 0x80000000 has just bit 31 set, and cutting it to 31 bits
    // would leave 0 instead of the largest size. The free state must survive the clamp.
    EXPECT_EQ(t->GetSize(), 0x7FFFFFFFu);
    EXPECT_TRUE(t->IsFree());
}

TEST(cRemoteAllocator, FirstFitFollowsTheOrderRangesBecameFree) {
    cRemoteAllocatorT<64> a("VRAM", true);
    a.Reset(0x1000, 600, 1);
    cTag* t[6];
    // The sixth allocation is an exact fit, so the free ring is empty here and its order
    // afterwards comes from the two frees alone. t[2] stays allocated between them, which prevents
    // a merge.
    for (auto& x : t) ASSERT_NE(x = a.Allocate(100, 1), nullptr);
    a.Free(t[3]); // 0x112C
    a.Free(t[1]); // 0x1064
    // The first range freed is tried first, although it lies higher.
    cTag* got = a.Allocate(50, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetAddress(), uintptr_t(0x112C));
    EXPECT_TRUE(RingsSound(a, 0x1000, 600));
}

TEST(cRemoteAllocator, FreeingBothNeighboursMergesIntoOneTag) {
    cRemoteAllocatorT<64> a("VRAM", true);
    a.Reset(kBase, 300, 1);
    cTag* left = a.Allocate(100, 1);
    cTag* middle = a.Allocate(100, 1);
    cTag* right = a.Allocate(100, 1); // exact fit: the Reset tag
    ASSERT_TRUE(left && middle && right);
    ASSERT_EQ(UnusedCount(a), 61);

    a.Free(middle);
    EXPECT_TRUE(middle->IsFree());
    // The tag being freed survives and its free neighbour's record is retired. Here left grows to
    // 200 bytes and middle becomes a spare record.
    a.Free(left);  // absorbs the free middle
    a.Free(right); // absorbs left, which now covers [base, base + 200)
    ASSERT_TRUE(RingsSound(a, kBase, 300));

    std::vector<const cTag*> free = FreeTags(a);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0], right);
    EXPECT_EQ(right->GetAddress(), kBase);
    EXPECT_EQ(right->GetSize(), 300u);
    // The head of the address ring was left, which has just been retired, so the merge must move
    // the head to the surviving tag. As the sole member, that tag links to itself.
    EXPECT_EQ(a.GetAddressRing(), right);
    EXPECT_EQ(right->GetNext(), right);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(UnusedCount(a), 63);
    EXPECT_TRUE(InUnusedRing(a, left));
    EXPECT_TRUE(InUnusedRing(a, middle));
}

TEST(cRemoteAllocator, FreeDoesNotMergeAcrossTheRingsWrap) {
    // The last tag is the first one's predecessor in the ring, and the first is the
    // last one's successor, but they are not adjacent in memory.
    cRemoteAllocatorT<64> a("VRAM", true);
    cTag* tail = a.Reset(0x1000, 300, 1);
    cTag* head = a.Allocate(100, 1);
    cTag* mid = a.Allocate(100, 1);
    ASSERT_TRUE(head && mid);
    // Here the ring predecessor is free: tail, at 0x10C8. Merging on the links alone would join
    // two ranges with the allocated middle between them, so adjacency has to be checked by
    // address.
    a.Free(head);
    EXPECT_EQ(head->GetAddress(), uintptr_t(0x1000));
    EXPECT_EQ(head->GetSize(), 100u);
    EXPECT_EQ(tail->GetAddress(), uintptr_t(0x10C8));
    EXPECT_EQ(tail->GetSize(), 100u);
    EXPECT_EQ(FreeTags(a).size(), 2u);
    EXPECT_TRUE(RingsSound(a, 0x1000, 300));

    cRemoteAllocatorT<64> b("VRAM", true);
    b.Reset(0x1000, 300, 1);
    cTag* first = b.Allocate(100, 1);
    ASSERT_NE(b.Allocate(100, 1), nullptr);
    cTag* last = b.Allocate(100, 1);
    ASSERT_TRUE(first && last);
    b.Free(first);
    // The opposite direction: last is freed while its ring successor, first, is already free at
    // the bottom of the range.
    b.Free(last);
    EXPECT_EQ(last->GetAddress(), uintptr_t(0x10C8));
    EXPECT_EQ(last->GetSize(), 100u);
    EXPECT_EQ(first->GetSize(), 100u);
    EXPECT_TRUE(RingsSound(b, 0x1000, 300));
}

TEST(cRemoteAllocator, SplitFailsWhenEveryRecordIsInUse) {
    cRemoteAllocatorT<64> a("VRAM", true);
    cTag* rest = a.Reset(kBase, 1000, 1);
    // One record describes the remainder and 63 describe the one-byte allocations, which uses up
    // the 64. The remainder shrinks to 1000 - 63 = 937.
    for (int i = 0; i < 63; ++i) ASSERT_NE(a.Allocate(1, 1), nullptr) << i;
    EXPECT_EQ(a.GetUnusedRing(), nullptr);
    EXPECT_EQ(rest->GetSize(), 937u);

    // 937 bytes are free, but a split needs a 65th record.
    EXPECT_EQ(a.Allocate(1, 1), nullptr);
    EXPECT_EQ(a.GetAllocatedBytes(), 63u);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));
    // Taking the whole remainder needs no new record.
    EXPECT_EQ(a.Allocate(937, 1), rest);
    EXPECT_TRUE(RingsSound(a, kBase, 1000));
}

TEST(cRemoteAllocator, GetAddrHonoursTheAlignment) {
    struct Case {
        unsigned int alignment;
        uintptr_t addr; // usable address of the second allocation, at 0x8000100E
    };
    // 100 is not a power of two, so rounding needs a division; a bit mask would give a wrong
    // address. From 0x8000100E the next multiple of 100 is 0x80001038, which makes 42 bytes of
    // padding and a tag of 92 bytes.
    const Case cases[] = {{1, 0x8000100E}, {4, 0x80001010}, {64, 0x80001040}, {100, 0x80001038}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        cRemoteAllocatorT<8> a("VRAM", true);
        a.Reset(0x80001004, 1000, 4);
        // Alignment 0 selects the default of 4 given to Reset. The base is already a multiple of
        // 4, so this tag takes exactly 10 bytes and the next begins at 0x8000100E.
        ASSERT_NE(a.Allocate(10, 0), nullptr);
        cTag* t = a.Allocate(50, c.alignment);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetAddress(), uintptr_t(0x8000100E));
        EXPECT_EQ(t->GetAddr(), c.addr);
        EXPECT_EQ(t->GetAddr() % c.alignment, 0u);
        EXPECT_EQ(t->GetAddress() + t->GetSize(), c.addr + 50);
    }
}

TEST(cRemoteAllocator, StrayFreesAreIgnored) {
    // Each case frees something that is not an allocated tag; nothing may change.
    enum Kind { kTwiceAlone, kTwiceMerged, kResetTag, kSpareRecord, kNull };
    const Kind kinds[] = {kTwiceAlone, kTwiceMerged, kResetTag, kSpareRecord, kNull};
    for (Kind kind : kinds) {
        SCOPED_TRACE(kind);
        cRemoteAllocatorT<8> a("VRAM", true);
        // Three allocations leave this tag free with the last 100 bytes. Four of the eight records
        // are then in use and four are spare, so each kind of stray has a real record to point at.
        cTag* resetTag = a.Reset(0x1000, 400, 1);
        cTag* t1 = a.Allocate(100, 1);
        cTag* t2 = a.Allocate(100, 1);
        cTag* t3 = a.Allocate(100, 1);
        ASSERT_TRUE(t1 && t2 && t3);
        cTag* stray = nullptr;
        switch (kind) {
        case kTwiceAlone: // free between two allocated tags
            a.Free(t2);
            stray = t2;
            break;
        case kTwiceMerged: // merged into t1 and parked as a spare record
            a.Free(t2);
            a.Free(t1);
            stray = t2;
            break;
        case kResetTag: stray = resetTag; break;
        // The ring accessor gives a const pointer while Free takes a mutable one, hence the cast.
        case kSpareRecord: stray = a.GetUnusedRing() ? const_cast<cTag*>(a.GetUnusedRing()) : nullptr; break;
        case kNull: break;
        }
        // Taken after the setup frees, so the comparison below covers the stray free alone.
        unsigned int bytes = a.GetAllocatedBytes();
        size_t freeCount = FreeTags(a).size();
        int unused = UnusedCount(a);
        a.Free(stray);
        EXPECT_EQ(a.GetAllocatedBytes(), bytes);
        EXPECT_EQ(FreeTags(a).size(), freeCount);
        EXPECT_EQ(UnusedCount(a), unused);
        EXPECT_TRUE(RingsSound(a, 0x1000, 400));
        // The allocator still works afterwards.
        a.Free(t3);
        EXPECT_TRUE(RingsSound(a, 0x1000, 400));
    }
}

namespace {

// Values copied when a tag was handed out. Comparing them with the tag after each step shows
// whether an operation on another tag moved, resized or realigned a live one.
struct LiveTag {
    cTag* tag;
    uintptr_t address;
    unsigned int size;
    unsigned int alignment;
};

// Runs random allocations and frees on N records and checks the rings after each step. A fatal
// assertion here returns from this function alone, so the caller has to test for it before going
// on.
template <int N>
void ChurnRings(uint32_t seed, int steps) {
    std::ostringstream trace;
    trace << "seed " << seed << " tags " << N;
    SCOPED_TRACE(trace.str());
    std::mt19937 rng(seed);
    // The base is a multiple of 4 but often not of 32 or more, so padding is needed even for the
    // first tag.
    const uintptr_t base = 0x90000000u + (rng() % 8) * 4;
    const unsigned int size = 2000 + rng() % 6000;
    const unsigned int alignments[] = {0, 1, 4, 32, 64, 100, 512};
    const unsigned int defaultAlignment = 32;

    cRemoteAllocatorT<N> a("VRAM", true);
    ASSERT_NE(a.Reset(base, size, defaultAlignment), nullptr);
    std::vector<LiveTag> live;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        if (live.empty() || rng() % 100 < 55) {
            // A quarter of the requests are 1 to 8 bytes, the rest 1 to 400. The tiny ones use up
            // records without using much space.
            unsigned int want = rng() % 4 == 0 ? 1 + rng() % 8 : 1 + rng() % 400;
            unsigned int align = alignments[rng() % 7];
            const unsigned int effective = align ? align : defaultAlignment;
            // Read before Allocate, because the call itself may take the last spare record or
            // change the free ranges.
            bool spare = a.GetUnusedRing() != nullptr;
            bool anyFits = false;
            for (const cTag* f : FreeTags(a)) {
                // Works out the padding independently of the allocator. A range at 0x90000004 with
                // alignment 64 needs 60 bytes, so a request for 100 fits if the range has at least
                // 160. The 64-bit type keeps the sum from wrapping.
                uint64_t pad = ((f->GetAddress() + effective - 1) / effective) * effective - f->GetAddress();
                if (f->GetSize() >= want + pad) anyFits = true;
            }
            cTag* t = a.Allocate(want, align);
            if (t) {
                ASSERT_FALSE(t->IsFree());
                ASSERT_EQ(t->GetAlignment(), effective);
                ASSERT_EQ(t->GetAddr() % effective, 0u);
                // The usable part ends exactly where the tag ends: the extra bytes are in front,
                // with none left behind the request.
                ASSERT_EQ(t->GetAddr() + want, t->GetAddress() + t->GetSize());
                for (const LiveTag& l : live) ASSERT_NE(l.tag, t);
                live.push_back({t, t->GetAddress(), t->GetSize(), t->GetAlignment()});
            } else {
                // Null only when nothing fits, or a split found no spare record.
                ASSERT_TRUE(!anyFits || !spare);
            }
        } else {
            size_t i = rng() % live.size();
            cTag* t = live[i].tag;
            live.erase(live.begin() + i);
            a.Free(t);
            // No allocation comes between the two frees, so the tag cannot have been handed out
            // again and the second call must change nothing.
            if (rng() % 8 == 0) a.Free(t); // a stray second free
        }
        ASSERT_TRUE(RingsSound(a, base, size));
        for (const LiveTag& l : live) {
            ASSERT_FALSE(l.tag->IsFree());
            ASSERT_EQ(l.tag->GetAddress(), l.address);
            ASSERT_EQ(l.tag->GetSize(), l.size);
            ASSERT_EQ(l.tag->GetAlignment(), l.alignment);
        }
    }
    // Freeing everything leaves one free tag over the whole range.
    for (const LiveTag& l : live) a.Free(l.tag);
    ASSERT_TRUE(RingsSound(a, base, size));
    ASSERT_EQ(FreeTags(a).size(), 1u);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(UnusedCount(a), N - 1);
}

} // namespace

TEST(cRemoteAllocator, SeededChurnKeepsTheRingsSound) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // With 64 records there is room for many tags at once. The run with 8 can hold at most
        // eight, so splits soon lack a spare record and the failure path is exercised.
        ChurnRings<64>(seed, 1500);
        if (::testing::Test::HasFatalFailure()) return;
        // The multiplier gives the small pool seeds different from the large one's, so the two do
        // not replay the same random sequence.
        ChurnRings<8>(seed * 7919u, 600);
        if (::testing::Test::HasFatalFailure()) return;
    }
}
