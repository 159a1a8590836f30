// List subscribers: selection and scrolling as a list changes under them, the
// rings sources keep, the notification walks, and subscribers deleted while still
// subscribed.
#include "core/cListSubscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using fixture::DataFileWriter;

constexpr unsigned int kTestSubscriberId = 0xFFEB0001u;

// A source of items named by numbers; its subscribers ask it where an item is.
struct tSource {
    std::vector<intptr_t> items;
    cListSubscriber* head = nullptr;

    int IndexOf(void* item) const {
        auto it = std::find(items.begin(), items.end(), reinterpret_cast<intptr_t>(item));
        return it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    void Add(intptr_t v) {
        items.push_back(v);
        cListSubscriber::NotifyAdd(head, reinterpret_cast<void*>(v));
    }
    // Subscribers are told while the item is still in the list.
    void RemoveAt(int row) {
        cListSubscriber::NotifyRemove(head, reinterpret_cast<void*>(items[static_cast<size_t>(row)]));
        items.erase(items.begin() + row);
    }
    void Clear() {
        items.clear();
        cListSubscriber::NotifyClear(head);
    }
};

// Records what it was told; subscribes to a tSource on Attach.
class tSubscriber : public cListSubscriber {
    cDECLARE_TYPE(tSubscriber)
    explicit tSubscriber(cBase* owner) : cListSubscriber(owner) {}

    void AssignCopy(const cBase* source) override {
        if (const tSubscriber* other = dcast<const tSubscriber*>(source)) cListSubscriber::operator=(*other);
    }
    void Attach() override {
        cListSubscriber::Attach();
        if (source && Link(source->head, this))
            for (intptr_t v : source->items) OnAdded(reinterpret_cast<void*>(v));
    }
    void Detach() override {
        if (source) Unlink(source->head, this);
        cListSubscriber::Detach();
    }
    int GetIndex(void* item) const override { return source ? source->IndexOf(item) : -1; }
    void* GetItem(int row) const override {
        return reinterpret_cast<void*>(source->items[static_cast<size_t>(row)]);
    }
    void SetItem(int, void*) override {}
    void OnAdded(void* item) override {
        log->push_back(tag);
        cListSubscriber::OnAdded(item);
    }
    void OnCleared() override {
        log->push_back(tag);
        cListSubscriber::OnCleared();
        if (detachOnClear) Detach();
    }

    tSource* source = nullptr;
    std::vector<int>* log = &ownLog;
    std::vector<int> ownLog;
    int tag = 0;
    bool detachOnClear = false;
};

cDEFINE_TYPE(tSubscriber, cListSubscriber, kTestSubscriberId, "Test Subscriber", nullptr, nullptr, 4, 0);

// A list of n items 0..n-1 with a subscriber showing `visible` rows.
struct tList {
    tList(int n, int visible) : sub(nullptr) {
        for (int i = 0; i < n; ++i) source.items.push_back(100 + i);
        sub.source = &source;
        sub.SetNumVisible(visible);
        sub.Attach();
    }
    tSource source;
    tSubscriber sub;
};

struct State {
    int selected, first, items;
    bool operator==(const State&) const = default;
};
State Of(const cListSubscriber& s) { return {s.GetSelected(), s.GetFirstVisible(), s.GetNumItems()}; }
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "{selected " << s.selected << ", first " << s.first << ", items " << s.items << "}";
}

// The ring from the head, following next links; checks the prev links agree.
std::vector<cListSubscriber*> Ring(cListSubscriber* head) {
    std::vector<cListSubscriber*> out;
    cListSubscriber* s = head;
    while (s && out.size() < 16) {
        out.push_back(s);
        EXPECT_EQ(s->GetNext()->GetPrev(), s) << "links disagree";
        s = s->GetNext();
        if (s == head) break;
    }
    return out;
}

TEST(cListSubscriber, IsRegisteredAsAbstractWithItsIdAndName) {
    const cType* type = cType::GetTypeFromId(391);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, cListSubscriber::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "List Subscriber");
    EXPECT_TRUE(type->IsAbstract());
    EXPECT_EQ(type->GetParent(), cBase::Type());
}

TEST(cListSubscriber, StartsDetachedUnlinkedAndEmpty) {
    tSubscriber s(nullptr);
    EXPECT_FALSE(s.IsAttached());
    EXPECT_FALSE(s.IsLinked());
    EXPECT_EQ(s.GetNext(), nullptr);
    EXPECT_EQ(Of(s), (State{-1, -1, 0}));
    EXPECT_EQ(s.GetNumVisible(), 0);
    EXPECT_FALSE(s.IsModifiable());
    char name[64] = "x";
    s.GetName(name);
    EXPECT_STREQ(name, "Test Subscriber");
}

// --- Selection and scrolling ------------------------------------------------------------------

TEST(cListSubscriber, SelectingScrollsTheWindowJustEnoughToShowTheRow) {
    tList l(10, 4);
    ASSERT_EQ(Of(l.sub), (State{0, 0, 10}));
    struct Step {
        int row;
        State expect;
    };
    // Rows 0..9, 4 shown. Below the window the window ends at the row; above it,
    // it starts there; inside it nothing moves; out-of-range rows are clamped.
    const Step steps[] = {
        {7, {7, 4, 10}}, {2, {2, 2, 10}}, {5, {5, 2, 10}}, {3, {3, 2, 10}},
        {-5, {0, 0, 10}}, {99, {9, 6, 10}}, {6, {6, 6, 10}}, {0, {0, 0, 10}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "select " << s.row);
        l.sub.Select(s.row);
        EXPECT_EQ(Of(l.sub), s.expect);
    }
}

TEST(cListSubscriber, SelectingInAnEmptyListSelectsNothing) {
    tList l(0, 4);
    l.sub.Select(3);
    EXPECT_EQ(Of(l.sub), (State{-1, -1, 0}));
}

TEST(cListSubscriber, SetFirstVisibleStaysWithinTheList) {
    tList l(10, 4);
    struct Case {
        int row, expect;
    };
    const Case cases[] = {{3, 3}, {6, 6}, {9, 6}, {-3, 0}};
    for (const Case& c : cases) {
        l.sub.SetFirstVisible(c.row);
        EXPECT_EQ(l.sub.GetFirstVisible(), c.expect) << "row " << c.row;
    }
    // Fewer items than rows: the top of the list, never a negative row.
    tList few(2, 4);
    few.sub.SetFirstVisible(1);
    EXPECT_EQ(few.sub.GetFirstVisible(), 0);
    tList none(0, 4);
    none.sub.SetFirstVisible(2);
    EXPECT_EQ(none.sub.GetFirstVisible(), -1);
}

// --- Following the source ---------------------------------------------------------------------

TEST(cListSubscriber, TheFirstItemAddedIsSelectedLaterOnesLeaveTheSelection) {
    tList l(0, 4);
    l.source.Add(1);
    EXPECT_EQ(Of(l.sub), (State{0, 0, 1}));
    l.sub.Select(0);
    l.source.Add(2);
    l.source.Add(3);
    l.sub.Select(2);
    l.source.Add(4);
    EXPECT_EQ(Of(l.sub), (State{2, 0, 4}));
}

TEST(cListSubscriber, RemovingARowKeepsTheSelectedItemSelected) {
    struct Case {
        int selectFirst, removeRow;
        State expect;
    };
    // 10 items, 4 shown, row 3 selected (window 0..3) unless the case selects otherwise.
    const Case cases[] = {
        {3, 1, {2, 0, 9}},  // above the selection: the selection moves up with its item
        {3, 5, {3, 0, 9}},  // below it: nothing moves
        {3, 3, {3, 0, 9}},  // the selected item itself: the next one slides into its row
        // Window 4..7 with row 7 selected; row 1 goes: the window moves up with the items.
        {7, 1, {6, 3, 9}},
        // Window 6..9 with row 9 selected; row 9 goes: the window pulls back to stay full.
        {9, 9, {8, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selectFirst << ", remove " << c.removeRow);
        tList l(10, 4);
        l.sub.Select(c.selectFirst);
        l.source.RemoveAt(c.removeRow);
        EXPECT_EQ(Of(l.sub), c.expect);
    }
}

TEST(cListSubscriber, RemovingTheOnlyItemEmptiesTheList) {
    tList l(1, 4);
    ASSERT_EQ(Of(l.sub), (State{0, 0, 1}));
    l.source.RemoveAt(0);
    EXPECT_EQ(Of(l.sub), (State{-1, -1, 0}));
    // The next item is the first again.
    l.source.Add(7);
    EXPECT_EQ(Of(l.sub), (State{0, 0, 1}));
}

TEST(cListSubscriber, AnItemItCannotPlaceCountsAsAboveEveryRow) {
    tList l(10, 4);
    l.sub.Select(7);  // window 4..7
    // The source removes an item the subscriber does not find (row -1): the window
    // and the selection move up by one, as for a removal above them.
    l.sub.OnRemoved(reinterpret_cast<void*>(intptr_t{5000}));
    EXPECT_EQ(Of(l.sub), (State{6, 3, 9}));
}

TEST(cListSubscriber, ClearingAndDetachingEmptyTheState) {
    tList l(5, 4);
    l.sub.Select(3);
    l.source.Clear();
    EXPECT_EQ(Of(l.sub), (State{-1, -1, 0}));
    EXPECT_TRUE(l.sub.IsAttached());

    tList m(5, 4);
    m.sub.Select(4);
    m.sub.Detach();
    EXPECT_FALSE(m.sub.IsAttached());
    EXPECT_FALSE(m.sub.IsLinked());
    EXPECT_EQ(m.source.head, nullptr);
    EXPECT_EQ(Of(m.sub), (State{-1, -1, 0}));
    EXPECT_EQ(m.sub.GetNumVisible(), 4) << "the view's size is the view's";
}

TEST(cListSubscriber, AssignmentCopiesTheStateButNotTheLinks) {
    tList l(10, 4);
    l.sub.Select(8);
    tSubscriber copy(nullptr);
    copy.AssignCopy(&l.sub);
    EXPECT_EQ(Of(copy), (State{8, 5, 10}));
    EXPECT_TRUE(copy.IsAttached());
    EXPECT_EQ(copy.GetNumVisible(), 4);
    EXPECT_FALSE(copy.IsLinked());
    EXPECT_EQ(Ring(l.source.head), (std::vector<cListSubscriber*>{&l.sub}));
}

// --- Rings and notification -------------------------------------------------------------------

TEST(cListSubscriber, SubscribersJoinAtTheEndAndLeaveFromAnywhere) {
    tSubscriber a(nullptr), b(nullptr), c(nullptr);
    cListSubscriber* head = nullptr;
    EXPECT_TRUE(cListSubscriber::Link(head, &a));
    EXPECT_EQ(a.GetNext(), &a);
    EXPECT_EQ(a.GetPrev(), &a);
    EXPECT_TRUE(cListSubscriber::Link(head, &b));
    EXPECT_TRUE(cListSubscriber::Link(head, &c));
    EXPECT_EQ(Ring(head), (std::vector<cListSubscriber*>{&a, &b, &c}));

    // A member linked again would cut the ring: refused, in this ring or another.
    cListSubscriber* other = nullptr;
    EXPECT_FALSE(cListSubscriber::Link(head, &b));
    EXPECT_FALSE(cListSubscriber::Link(other, &b));
    EXPECT_FALSE(cListSubscriber::Link(head, nullptr));
    EXPECT_EQ(Ring(head), (std::vector<cListSubscriber*>{&a, &b, &c}));
    EXPECT_EQ(other, nullptr);

    EXPECT_FALSE(cListSubscriber::Unlink(other, &b)) << "not a member of that ring";
    EXPECT_TRUE(cListSubscriber::Unlink(head, &a));
    EXPECT_EQ(Ring(head), (std::vector<cListSubscriber*>{&b, &c}));
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(cListSubscriber::Unlink(head, &a));
    EXPECT_TRUE(cListSubscriber::Unlink(head, &c));
    EXPECT_TRUE(cListSubscriber::Unlink(head, &b));
    EXPECT_EQ(head, nullptr);
}

TEST(cListSubscriber, NotificationsReachEverySubscriberOnceInRingOrder) {
    tSource source;
    std::vector<int> log;
    tSubscriber s0(nullptr), s1(nullptr), s2(nullptr);
    tSubscriber* subs[3] = {&s0, &s1, &s2};
    for (int i = 0; i < 3; ++i) {
        subs[i]->tag = i + 1;
        subs[i]->log = &log;
        subs[i]->source = &source;
        subs[i]->SetNumVisible(2);
        cListSubscriber::Link(source.head, subs[i]);
    }
    source.Add(10);
    source.Add(11);
    source.Add(12);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    s0.Select(2);
    source.RemoveAt(0);
    EXPECT_EQ(Of(s0), (State{1, 0, 2}));
    EXPECT_EQ(Of(s1), (State{0, 0, 2}));
    EXPECT_EQ(Of(s2), (State{0, 0, 2}));
    log.clear();
    source.Clear();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    for (const tSubscriber* s : subs) EXPECT_EQ(Of(*s), (State{-1, -1, 0}));

    cListSubscriber* empty = nullptr;
    cListSubscriber::NotifyClear(empty);  // nothing to walk
    cListSubscriber::UnlinkAll(source.head);
    EXPECT_EQ(source.head, nullptr);
    for (const tSubscriber* s : subs) EXPECT_FALSE(s->IsLinked());
}

TEST(cListSubscriber, AWalkGoesOnPastASubscriberThatLeavesDuringIt) {
    tSource source;
    std::vector<int> log;
    tSubscriber a(nullptr), b(nullptr), c(nullptr);
    int tag = 1;
    for (tSubscriber* s : {&a, &b, &c}) {
        s->tag = tag++;
        s->log = &log;
        s->source = &source;
        s->Attach();
    }
    b.detachOnClear = true;
    source.Clear();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ring(source.head), (std::vector<cListSubscriber*>{&a, &c}));
    a.Detach();
    c.Detach();
}

// A subscriber deleted without Detach takes itself out of its source's ring, as
// head, in the middle, at the end and alone.
TEST(cListSubscriber, ASubscriberDeletedWhileSubscribedLeavesTheRingWhole) {
    for (int victim = 0; victim < 3; ++victim) {
        SCOPED_TRACE(testing::Message() << "deleting subscriber " << victim);
        cDynamicMemPool pool{"cListSubscriberTest", 1u << 14, 0, 1.0f};
        tSource source;
        source.items = {1, 2};
        tSubscriber* subs[3];
        for (int i = 0; i < 3; ++i) {
            subs[i] = static_cast<tSubscriber*>(tSubscriber::New(&pool, nullptr));
            ASSERT_NE(subs[i], nullptr);
            subs[i]->source = &source;
            subs[i]->Attach();
        }
        delete subs[victim];
        std::vector<cListSubscriber*> expect;
        for (int i = 0; i < 3; ++i)
            if (i != victim) expect.push_back(subs[i]);
        EXPECT_EQ(Ring(source.head), expect);
        source.Add(3);  // walks the ring: would touch the deleted one if it stayed
        for (cListSubscriber* s : expect) EXPECT_EQ(s->GetNumItems(), 3);
        delete expect[0];
        delete expect[1];
        EXPECT_EQ(source.head, nullptr);
        source.Add(4);
    }
}

// --- Data ---------------------------------------------------------------------------------------

TEST(cListSubscriber, ReadsAnEmptyVersionOneBlockAndSkipsAnyOther) {
    fixture::DiscFolder disc;
    struct Case {
        uint32_t version;
        bool expect;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        DataFileWriter w;
        w.Begin(c.version);
        if (c.version != 1) w.S32(77).S32(78);  // fields of a version it does not know
        w.End().U32(0x12345678u);
        disc.Write("sub.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("sub.dat"));
        tSubscriber s(nullptr);
        EXPECT_EQ(s.Read(file, nullptr), c.expect);
        unsigned char next[4] = {};
        ASSERT_EQ(file.Read(next, 4), 4u) << "the block is left after its end marker";
        EXPECT_EQ(next[0], 0x12);
        EXPECT_EQ(next[3], 0x78);
    }
}

}  // namespace
