// Inline-storage containers: the work stack, the binary-heap queue and the slot
// allocator, with pop orders worked out by hand and refusals when full or empty.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cFixedSizeAllocator.h"
#include "core/cPriorityQueue.h"
#include "core/cStack.h"

namespace {

// --- Stack ---------------------------------------------------------------------

TEST(cStack, PopsInReverseOrderOfPushes) {
    cStack<char, 8> stack;
    EXPECT_TRUE(stack.IsEmpty());
    for (char c : {'a', 'b', 'c'}) EXPECT_TRUE(stack.Push(c));
    EXPECT_FALSE(stack.IsEmpty());
    std::string popped;
    // The loop appends only after Pop returns true, so the refused Pop that ends it adds nothing
    // to popped.
    char c;
    while (stack.Pop(&c)) popped += c;
    EXPECT_EQ(popped, "cba");
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(cStack, FullStackRefusesAndEmptyStackPopsNothing) {
    cStack<int, 3> stack;
    // No push uses -7, so a refused Pop that wrote to out would show.
    int out = -7;
    EXPECT_FALSE(stack.Pop(&out));
    EXPECT_EQ(out, -7);
    for (int v : {1, 2, 3}) EXPECT_TRUE(stack.Push(v));
    EXPECT_TRUE(stack.IsFull());
    EXPECT_FALSE(stack.Push(4));
    EXPECT_EQ(stack.GetSize(), 3);
    ASSERT_TRUE(stack.Pop(&out));
    EXPECT_EQ(out, 3);  // the refused 4 never landed on top
    // Popping 3 freed one slot. The 5 takes it, leaving 1, 2, 5 from bottom to top, hence 5, 2, 1
    // below.
    EXPECT_TRUE(stack.Push(5));
    std::vector<int> rest;
    while (stack.Pop(&out)) rest.push_back(out);
    EXPECT_EQ(rest, (std::vector<int>{5, 2, 1}));
    // Set again because the drain above left 1 in out.
    out = -7;
    EXPECT_FALSE(stack.Pop(&out));
    EXPECT_EQ(out, -7);
}

// --- Priority queue ------------------------------------------------------------

// Compared by key only, so the tag shows which of two equal keys leaves first.
struct KeyedItem {
    int key = 0;
    char tag = 0;
    bool operator<(const KeyedItem& o) const { return key < o.key; }
};

// Ranks smaller keys higher, like the path search's cheapest-first order.
struct Cheapest {
    // A positive result ranks a above b. Keys 1 and 5 give 1, so the 1 leaves first; equal keys
    // give 0 either way round, which leaves their order to the heap.
    static int Compare(const KeyedItem& a, const KeyedItem& b) { return a.key < b.key ? 1 : (b.key < a.key ? -1 : 0); }
};

// The two strings run in parallel: character i of keys and of tags describe pop i. Keys must stay
// within 0 to 9, since PushAndPop turns a key into one digit.
struct QueueCase {
    const char* name;
    bool cheapest;
    std::vector<KeyedItem> pushes;
    const char* keys;  // expected pop order
    // "three equal" traced: a is on top with b and c below. Popping a moves the last item, c, to
    // the top; b is not greater, so c stays there and leaves before b, giving "acb".
    const char* tags;
};

// Pop orders traced by hand through the heap array; ties stay below their
// parent on the way up and the left child wins on the way down.
const QueueCase kQueueCases[] = {
    {"five one four one three", false, {{5, 'p'}, {1, 'q'}, {4, 'r'}, {1, 's'}, {3, 't'}}, "54311", "prtqs"},
    {"cheapest first", true, {{5, 'p'}, {1, 'q'}, {4, 'r'}, {1, 's'}, {3, 't'}}, "11345", "qstrp"},
    {"three equal", false, {{3, 'a'}, {3, 'b'}, {3, 'c'}}, "333", "acb"},
    {"left child wins ties", false, {{5, 't'}, {3, 'L'}, {3, 'R'}, {1, 'z'}}, "5331", "tLRz"},
    {"equal to the top stays below", false, {{2, 'a'}, {1, 'b'}, {2, 'c'}}, "221", "acb"},
    {"one element", false, {{9, 'x'}}, "9", "x"},
};

// Adds no state; it carries the parameter, so that a row of the table runs and reports as its own
// test.
class QueueOrder : public testing::TestWithParam<QueueCase> {};

// The comparator is part of the queue's type, so the caller picks the instantiation and one body
// serves both orders. Results are appended, so both strings must come in empty.
template <typename Queue>
void PushAndPop(const QueueCase& c, std::string* keys, std::string* tags) {
    Queue q;
    for (const KeyedItem& i : c.pushes) EXPECT_TRUE(q.Push(i));
    KeyedItem out;
    while (q.Pop(&out)) {
        *keys += static_cast<char>('0' + out.key);
        *tags += out.tag;
    }
    EXPECT_TRUE(q.IsEmpty());
}

TEST_P(QueueOrder, PopsInHandWorkedOrder) {
    const QueueCase& c = GetParam();
    std::string keys, tags;
    // A run-time flag has to choose between two compile-time types. Both hold 16 items, more than
    // the five pushes of the longest rows, so no Push is refused here.
    if (c.cheapest)
        PushAndPop<cPriorityQueue<KeyedItem, 16, Cheapest>>(c, &keys, &tags);
    else
        PushAndPop<cPriorityQueue<KeyedItem, 16>>(c, &keys, &tags);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(tags, c.tags);
}

INSTANTIATE_TEST_SUITE_P(cPriorityQueue, QueueOrder, testing::ValuesIn(kQueueCases),
                         [](const testing::TestParamInfo<QueueCase>& info) {
                             std::string n;
                             // GoogleTest does not accept spaces in a test name: "three equal"
                             // becomes "three_equal". Row names must still differ after this
                             // replacement.
                             for (const char* p = info.param.name; *p; ++p) n += isalnum(*p) ? *p : '_';
                             return n;
                         });

TEST(cPriorityQueue, FullQueueRefusesAndEmptyQueuePopsNothing) {
    cPriorityQueue<int, 3> q;
    int out = -7;
    EXPECT_FALSE(q.Pop(&out));
    EXPECT_EQ(out, -7);
    for (int v : {1, 2, 3}) EXPECT_TRUE(q.Push(v));
    EXPECT_FALSE(q.Push(9));  // would have been the top
    EXPECT_EQ(q.GetSize(), 3);
    std::vector<int> popped;
    while (q.Pop(&out)) popped.push_back(out);
    // Had the refused 9 overwritten an item, it would come out first and one of these would be
    // missing.
    EXPECT_EQ(popped, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(q.IsEmpty());
}

// Against a sorted model: the heap always yields a greatest remaining element.
TEST(cPriorityQueue, ChurnYieldsTheGreatestRemaining) {
    // The standard fixes the sequence of std::mt19937 for a seed, so a failing seed and step can
    // be replayed.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        cPriorityQueue<int, 64> q;
        std::multiset<int> model;
        for (int step = 0; step < 2000; ++step) {
            // Pushes lead 55 to 45, a gain of about one item in ten steps, so 2000 steps drive the
            // queue against its limit of 64 and exercise the refusals.
            if (rng() % 100 < 55) {
                // Only 50 values for up to 64 items, so a full queue must hold duplicates.
                int v = static_cast<int>(rng() % 50);
                bool pushed = q.Push(v);
                // The model's size is read before the insert, because acceptance depends on the
                // room there was before the push.
                ASSERT_EQ(pushed, model.size() < 64) << "step " << step;
                if (pushed) model.insert(v);
            } else {
                int out = -1;
                bool popped = q.Pop(&out);
                ASSERT_EQ(popped, !model.empty()) << "step " << step;
                if (popped) {
                    ASSERT_EQ(out, *model.rbegin()) << "step " << step;
                    // Erasing by iterator removes one copy; erasing by value would drop all equal
                    // items and put the model out of step.
                    model.erase(std::prev(model.end()));
                }
            }
            ASSERT_EQ(q.GetSize(), static_cast<int>(model.size()));
        }
    }
}

// --- Slot allocator ------------------------------------------------------------

struct SlotValue {
    // The tests pass only non-negative values to New, so -1 marks a slot that was merely
    // default-constructed.
    int value = -1;
    int pad = 0;
    SlotValue() = default;
    explicit SlotValue(int v) : value(v) {}
};

TEST(cFixedSizeAllocator, HandsOutEverySlotInStorageOrderThenNull) {
    cFixedSizeAllocator<SlotValue, 200> pool;
    EXPECT_EQ(pool.GetCapacity(), 200);
    EXPECT_EQ(pool.GetLiveCount(), 0);
    SlotValue* first = pool.GetSlots();
    EXPECT_EQ(first->value, -1);  // default-constructed
    for (int i = 0; i < 200; ++i) {
        SlotValue* s = pool.New(i * 10);
        // Must be fatal: on a null or wrong pointer the test ends before the next line reads
        // through it.
        ASSERT_EQ(s, first + i) << i;
        EXPECT_EQ(s->value, i * 10);
    }
    EXPECT_EQ(pool.GetLiveCount(), 200);
    EXPECT_EQ(pool.New(1), nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 200);

    pool.Delete(first + 57);
    EXPECT_EQ(pool.GetLiveCount(), 199);
    EXPECT_EQ(pool.New(2), first + 57);

    // Slot 3 is freed before slot 150, so last-freed-first gives 150 first. Lowest-address-first
    // would give 3, which tells the two rules apart.
    SlotValue* x = first + 3;
    SlotValue* y = first + 150;
    pool.Delete(x);
    pool.Delete(y);
    EXPECT_EQ(pool.New(3), y);
    EXPECT_EQ(pool.New(4), x);
    EXPECT_EQ(pool.New(5), nullptr);
}

TEST(cFixedSizeAllocator, NeverUsedSlotsGoOutBeforeFreedOnes) {
    cFixedSizeAllocator<SlotValue, 4> pool;
    SlotValue* a = pool.New(1);
    SlotValue* b = pool.New(2);
    pool.Delete(a);
    // Slots 2 and 3 have not been used yet, so they go out before slot 0, although that one is
    // already free.
    EXPECT_EQ(pool.New(3), pool.GetSlots() + 2);
    EXPECT_EQ(pool.New(4), pool.GetSlots() + 3);
    EXPECT_EQ(pool.New(5), a);
    EXPECT_EQ(pool.New(6), nullptr);
    EXPECT_EQ(b->value, 2);  // freeing a left its neighbour alone
    EXPECT_EQ(pool.GetLiveCount(), 4);
}

// Against a model of the rule: next never-used index, then a LIFO list.
TEST(cFixedSizeAllocator, ChurnFollowsTheSlotRule) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        cFixedSizeAllocator<SlotValue, 32> pool;
        SlotValue* base = pool.GetSlots();
        // Only grows, up to 32. A Delete feeds the freed list and does not lower it.
        int nextUnused = 0;
        std::vector<SlotValue*> freed, live;
        for (int step = 0; step < 3000; ++step) {
            // With nothing live there is nothing to delete, and the modulo by live.size() below
            // would divide by zero.
            if (live.empty() || rng() % 100 < 55) {
                // Stays null when no unused and no freed slot is left, which is when all 32 are
                // live.
                SlotValue* expect = nullptr;
                if (nextUnused < 32)
                    expect = base + nextUnused++;
                else if (!freed.empty()) {
                    expect = freed.back();
                    freed.pop_back();
                }
                // The step number serves as a value that differs between live slots and is never
                // negative, as the check at the end of the step needs.
                SlotValue* got = pool.New(step);
                ASSERT_EQ(got, expect) << "step " << step;
                if (got) {
                    ASSERT_EQ(got->value, step);
                    live.push_back(got);
                }
            } else {
                // A random victim makes the order of freeing differ from the order of allocation,
                // so the LIFO list is really tested.
                size_t i = rng() % live.size();
                SlotValue* s = live[i];
                live.erase(live.begin() + static_cast<long>(i));
                pool.Delete(s);
                freed.push_back(s);
            }
            ASSERT_EQ(pool.GetLiveCount(), static_cast<int>(live.size()));
            // Live slots keep their values (a freed slot's link touches only itself).
            for (SlotValue* s : live) ASSERT_GE(s->value, 0);
        }
    }
}

}  // namespace
