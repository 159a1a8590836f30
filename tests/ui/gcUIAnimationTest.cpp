// Interface animation data: records and their lengths, key editing, copies, and the
// accessors of every key type on live widgets.
#include <vector>

#include "tests/ui/AnimFixture.h"

namespace uitest {
namespace {

// Writes animation records to bytes, reads them back through Anim and checks the nodes, tracks and
// keys that result, then edits and copies those keys in memory. The later tests leave records
// aside and call the static accessors of gcUIAnimationTrack on widgets built from a small
// template, where a setter's return value tells whether it took effect. One length rule runs
// through the expectations: a track with keys lasts until its last key plus a 20-tick step, a node
// as long as its longest track, and an animation as long as its longest node.
class gcUIAnimationTest : public AnimUITest {};

TEST_F(gcUIAnimationTest, ReadsNodesAndTracksDroppingNodesWithoutTracks) {
    ObjRef s1, s2;
    Sprite(4, 4, &s1);
    Sprite(8, 8, &s2);
    UIAnimationData d;
    d.flags = 1;
    d.timeStep = 10;
    // The last argument is the track's direction, read back as 2 below; tracks made without it are
    // not checked for one.
    UIAnimTrackData reverseOnly = Floats(14, {0, 80}, {0, 1}, 2);
    UIAnimTrackData old = Floats(0, {}, {});
    // A version 1 track has no direction of its own to give, so it reads back as 0.
    old.trackVersion = 1;
    UIAnimTrackData strings;
    strings.kind = ui_id::kTrackString;
    strings.keyType = 16;
    // The middle node has no tracks, so the node for Sub(3) moves from index 2 to index 1 on
    // reading.
    d.nodes = {{Sub(1), {reverseOnly, old}},
               {Sub(2), {}},
               {Sub(3), {Handles(18, {0, 80}, {s1, s2}), strings}}};
    gcUIAnimation* a = Anim(d);
    EXPECT_TRUE(a->IsLooping());
    EXPECT_EQ(static_cast<int>(a->m_timeStep), 10);
    ASSERT_EQ(a->GetNumNodes(), 2) << "the node without tracks is gone";
    const gcUIAnimationNode* n0 = a->GetNode(0);
    const gcUIAnimationNode* n1 = a->GetNode(1);
    EXPECT_EQ(n1->m_widget.GetValue(), Sub(3));
    ASSERT_EQ(n0->GetNumTracks(), 2);
    const gcUIAnimationTrack* keyed = n0->GetTrack(0);
    EXPECT_EQ(keyed->GetKeyType(), gcUIAnimationTrack::kOpacity);
    EXPECT_EQ(keyed->GetDirection(), 2);
    EXPECT_EQ(n0->GetTrack(1)->GetDirection(), 0) << "version 1 leaves both directions";
    // Lengths: the last key plus one update step; a float track without keys one
    // step; a handle or string track without keys nothing.
    EXPECT_EQ(static_cast<int>(keyed->GetLength()), 100);
    // No keys, yet one step long: 20, where the keyless string track below gives 0.
    EXPECT_EQ(static_cast<int>(n0->GetTrack(1)->GetLength()), 20);
    EXPECT_EQ(static_cast<int>(n1->GetTrack(0)->GetLength()), 100);
    EXPECT_EQ(static_cast<int>(n1->GetTrack(1)->GetLength()), 0);
    // The longer of the node's two tracks counts: 100 against 20.
    EXPECT_EQ(static_cast<int>(n0->m_length), 100);
    EXPECT_EQ(static_cast<int>(a->ComputeLength(nullptr)), 100);

    // With every node dropped there is nothing to measure, and the length is 0 rather than one
    // step.
    UIAnimationData empty;
    empty.nodes = {{Sub(1), {}}, {Sub(2), {}}};
    EXPECT_EQ(static_cast<int>(Anim(empty)->ComputeLength(nullptr)), 0);
}

TEST_F(gcUIAnimationTest, KeyArraysOfDifferentCountsAreCutToTheSmaller) {
    ObjRef s1;
    Sprite(4, 4, &s1);
    // Three times against two handles: the time without a handle is dropped and two keys remain.
    UIAnimTrackData more = Handles(18, {0, 10, 20}, {s1, s1});
    UIAnimTrackData fewer;
    fewer.kind = ui_id::kTrackString;
    fewer.keyType = 16;
    // The opposite case, one time against three strings, keeps a single key.
    fewer.times = {5};
    fewer.strings = {{ObjRef{}, 0}, {ObjRef{}, 0}, {ObjRef{}, 0}};
    gcUIAnimation* a = Anim(OneNode(1, {more, fewer}));
    auto* h = dcast<gcUIAnimationTrackHandle*>(a->GetNode(0)->GetTrack(0));
    auto* s = dcast<gcUIAnimationTrackStringHandle*>(a->GetNode(0)->GetTrack(1));
    ASSERT_TRUE(h && s);
    EXPECT_EQ(h->m_times.GetSize(), 2);
    EXPECT_EQ(h->m_objects.GetSize(), 2);
    // The length comes from the keys left after the cut: 10 + 20 = 30. Counting the dropped key at
    // 20 would give 40.
    EXPECT_EQ(static_cast<int>(h->GetLength()), 30);
    EXPECT_EQ(s->m_times.GetSize(), 1);
    EXPECT_EQ(s->m_strings.GetSize(), 1);
}

TEST_F(gcUIAnimationTest, DamagedRecordsFailOrReadWhole) {
    ObjRef s1;
    Sprite(4, 4, &s1);
    UIAnimationData d = OneNode(1, {Floats(14, {0, 80}, {0, 1}), Handles(18, {0, 40}, {s1, s1})});
    const std::vector<uint8_t> whole = AnimBytes(d);
    // Tries prefixes of the record, three bytes apart, each lacking at least its last five bytes.
    // None of them may read.
    for (size_t cut = 0; cut + 4 < whole.size(); cut += 3) {
        // Starts as true so that the reader has to report the failure itself; an untouched flag
        // would fail the check.
        bool ok = true;
        Anim(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    // Flips one bit per pass. Steps of 5 share no factor with 8, so the flips reach every bit
    // position within a byte as they move through the record.
    for (size_t bit = 0; bit < whole.size() * 8; bit += 5) {
        std::vector<uint8_t> flipped = whole;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool ok = false;
        // A flipped bit may still give a readable record, so success is not required. The loop
        // below tests ok first and does not touch the animation after a failed read.
        gcUIAnimation* a = Anim(flipped, &ok);
        // What reads is whole: every node has tracks and lengths are set.
        for (int n = 0; ok && n < a->GetNumNodes(); ++n) EXPECT_GT(a->GetNode(n)->GetNumTracks(), 0);
    }
    d.version = 2;
    bool ok = true;
    Anim(d, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcUIAnimationTest, KeysAreFoundCreatedAndRemoved) {
    ObjRef s1, s2;
    eSprite* a1 = Sprite(4, 4, &s1);
    Sprite(8, 8, &s2);
    // Three tracks for three cases: float keys with a graph, handle keys without one, and a float
    // track with no keys whose type defaults to 1.
    gcUIAnimation* a = Anim(OneNode(1, {Floats(6, {0, 100.7f}, {5, 9}), Handles(18, {10, 30}, {s1, s2}),
                                         Floats(14, {}, {})}));
    gcUIAnimationTrack* f = a->GetNode(0)->GetTrack(0);
    gcUIAnimationTrack* h = a->GetNode(0)->GetTrack(1);
    gcUIAnimationTrack* empty = a->GetNode(0)->GetTrack(2);
    eDataGraph* g = f->GetGraph();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(h->GetGraph(), nullptr);
    // The key written at 100.7 is found at 100.
    EXPECT_EQ(f->FindKey(cTimeValue(100)), 1) << "positions are truncated to ticks";
    EXPECT_EQ(f->FindKey(cTimeValue(50)), -1);
    auto r = f->FindOrCreateKey(cTimeValue(0));
    EXPECT_EQ(r.key, 0);
    EXPECT_FALSE(r.created);
    // 50 falls between the keys at 0 and 100, so the new key takes index 1 and copies the 5 from
    // index 0, with no interpolation towards 9.
    r = f->FindOrCreateKey(cTimeValue(50));
    EXPECT_EQ(r.key, 1);
    EXPECT_TRUE(r.created);
    EXPECT_FLOAT_EQ(g->GetValue(1), 5.0f) << "the key before's value";
    // Goes before the key at 0 and copies its 5. The keys are now -10, 0, 50 and 100.
    r = f->FindOrCreateKey(cTimeValue(-10));
    EXPECT_EQ(r.key, 0);
    EXPECT_FLOAT_EQ(g->GetValue(0), 5.0f) << "first: the key after's value";
    EXPECT_EQ(f->GetNumKeys(), 4);
    r = empty->FindOrCreateKey(cTimeValue(10));
    EXPECT_TRUE(r.created);
    EXPECT_FLOAT_EQ(empty->GetGraph()->GetValue(0), 1.0f) << "the only key keeps the default";

    // Inserted between 10 and 30, the key at 20 repeats the first sprite, as a float key repeats
    // the value before it.
    r = h->FindOrCreateKey(cTimeValue(20));
    EXPECT_EQ(r.key, 1);
    EXPECT_TRUE(r.created);
    auto* hh = static_cast<gcUIAnimationTrackHandle*>(h);
    EXPECT_EQ(hh->m_objects[1].Get(), a1);
    // Unlike a float track, a handle track does not copy from the key after. The keys become 0,
    // 10, 20 and 30, which moves 20 to index 2 and 30 to index 3.
    r = h->FindOrCreateKey(cTimeValue(0));
    EXPECT_EQ(r.key, 0);
    EXPECT_TRUE(hh->m_objects[0].IsNull()) << "a first key is null";
    r = h->FindOrCreateKey(cTimeValue(30));
    EXPECT_EQ(r.key, 3);
    EXPECT_FALSE(r.created);
    EXPECT_EQ(h->FindKey(cTimeValue(20)), 2);
    // Outside the keys nothing happens.
    h->RemoveKey(4);
    h->RemoveKey(-1);
    EXPECT_EQ(h->GetNumKeys(), 4);
    // Removes the key at 20 from both arrays, times and objects, which must stay the same size; 30
    // moves down to index 2.
    h->RemoveKey(2);
    EXPECT_EQ(h->GetNumKeys(), 3);
    EXPECT_EQ(hh->m_objects.GetSize(), 3);
    EXPECT_EQ(static_cast<int>(hh->m_times[2]), 30);
    // Index 7 is past the four keys and changes nothing, so just the second call counts.
    f->RemoveKey(7);
    f->RemoveKey(0);
    EXPECT_EQ(f->GetNumKeys(), 3);
}

TEST_F(gcUIAnimationTest, CopiesAreDeep) {
    gcUIAnimation* a = Anim(OneNode(1, {Floats(6, {0, 40}, {1, 2})}, true));
    gcUIAnimation copy(nullptr);
    copy.AssignCopy(a);
    ASSERT_EQ(copy.GetNumNodes(), 1);
    EXPECT_TRUE(copy.IsLooping());
    EXPECT_NE(copy.GetNode(0), a->GetNode(0));
    // Edits the copy alone; a shared track would leave the source with one key instead of two.
    copy.GetNode(0)->GetTrack(0)->RemoveKey(0);
    EXPECT_EQ(a->GetNode(0)->GetTrack(0)->GetNumKeys(), 2);
    // The key at 40 is still the last after the removal, so the length is 40 + 20 = 60.
    EXPECT_EQ(static_cast<int>(copy.GetNode(0)->m_length), 60);
}

TEST_F(gcUIAnimationTest, KeyTypesNameTheirTrackKindWidgetAndDefault) {
    using T = gcUIAnimationTrack;
    // Runs two past the last key type, 32: for 33 and 34 there is no track type, the widget type
    // is the plain one and the default is 0.
    for (int k = 0; k <= 34; ++k) {
        SCOPED_TRACE(k);
        const auto type = static_cast<T::gcKeyType>(k);
        const cType* track = k > 32 ? nullptr
                             : k == 16 ? gcUIAnimationTrackStringHandle::Type()
                             : (k == 17 || k == 18 || k == 29) ? gcUIAnimationTrackHandle::Type()
                                                                 : gcUIAnimationTrackFloat::Type();
        EXPECT_EQ(T::GetTrackType(type), track);
        EXPECT_EQ(T::GetWidgetInstanceType(type),
                  k == 16 || k == 17 ? gcUITextBoxInstance::Type() : gcUIWidgetInstance::Type());
        const bool one = (k >= 6 && k <= 8) || k == 14 || k == 19 || (k >= 26 && k <= 28) || k == 32;
        EXPECT_EQ(T::GetValueDefault(type), one ? 1.0f : 0.0f);
    }
}

TEST_F(gcUIAnimationTest, FloatAccessorsWriteTheirWidgetValueAndMarkIt) {
    using T = gcUIAnimationTrack;
    using F = gcUIWidgetInstance::gcFlags;
    WidgetData s = W(ui_id::kSprite, "s", 1);
    s.flags = 3;
    gcUITemplateInstance* i = Build(Root({s, W(ui_id::kSprite, "z", 2)}));
    gcUIWidgetInstance* w = Find(i, "s");
    ASSERT_NE(w, nullptr);
    // Each row must change the widget, since SetFloat returns true only for a change. That fixes
    // the order: 19 and 32 are written 0 and then 1, and opacity goes to 0 before 1.7 clamps it to
    // 1. The last values are used again after the loop.
    const struct {
        int key;
        float write, read;
        unsigned int dirty;  // 0: not checked
    } cases[] = {
        {0, 3, 3, F::kDirtyXform},   {2, -4, -4, F::kDirtyXform},
        {4, 30, 30, F::kDirtySize},  {7, 2, 2, F::kDirtySize},
        {10, 5, 5, F::kDirtyXform},  {12, 64, 64, 0},
        {13, 32, 32, 0},             {14, -0.5f, 0, F::kDirtyState},
        {14, 1.7f, 1, F::kDirtyState}, {15, 1.9f, 1, 0},
        {19, 0, 0, 0},               {19, 1, 1, 0},
        {21, 6, 6, F::kDirtyXform},  {25, 7, 7, F::kDirtyXform},
        {27, 0.5f, 0.5f, F::kDirtyXform}, {32, 0, 0, 0},
        {32, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto type = static_cast<T::gcKeyType>(c.key);
        // Brings the tree up to date before each row, so that a dirty bit left by the row before
        // is not taken for this row's.
        i->UpdateSize();
        i->UpdateState();
        EXPECT_TRUE(T::SetFloat(type, w, c.write));
        EXPECT_FLOAT_EQ(T::GetFloat(type, w), c.read);
        if (c.dirty) { EXPECT_TRUE(w->GetFlags() & c.dirty); }
    }
    // The current value changes and marks nothing.
    i->UpdateSize();
    i->UpdateState();
    const unsigned int before = w->GetFlags();
    EXPECT_FALSE(T::SetFloat(T::kOpacity, w, 1.0f));
    EXPECT_FALSE(T::SetFloat(T::kOpacity, w, 3.0f)) << "clamps to the current 1";
    EXPECT_FALSE(T::SetFloat(T::kPositionX, w, 3.0f));
    EXPECT_EQ(w->GetFlags(), before);
    // A text key has no float value and 33 is no key type; both are refused, and the getters below
    // answer 0.
    EXPECT_FALSE(T::SetFloat(T::kText, w, 1.0f));
    EXPECT_FALSE(T::SetFloat(static_cast<T::gcKeyType>(33), w, 1.0f));
    EXPECT_EQ(T::GetFloat(static_cast<T::gcKeyType>(40), w), 0.0f);
    EXPECT_EQ(T::GetFloat(T::kSprite, w), 0.0f);
}

TEST_F(gcUIAnimationTest, DrawOrderTruncates) {
    using T = gcUIAnimationTrack;
    // Four siblings leave room for position 3, so rounding 2.9 up would show as 3 instead of 2.
    gcUITemplateInstance* i = Build(Root({W(ui_id::kSprite, "a", 1), W(ui_id::kSprite, "b", 2),
                                          W(ui_id::kSprite, "c", 3), W(ui_id::kSprite, "d", 4)}));
    gcUIWidgetInstance* a = Find(i, "a");
    EXPECT_TRUE(T::SetFloat(T::kDrawOrder, a, 2.9f));
    EXPECT_EQ(a->GetDrawOrder(), 2);
    EXPECT_FLOAT_EQ(T::GetFloat(T::kDrawOrder, a), 2.0f);
}

TEST_F(gcUIAnimationTest, HandleAndStringAccessors) {
    using T = gcUIAnimationTrack;
    ObjRef s1;
    eSprite* sprite = Sprite(4, 4, &s1);
    ObjRef font, style;
    Font(10, 20, &font);
    eFontStyle* st = Style({font}, {1.0f}, {0xFF112233u}, &style);
    gcUITemplateInstance* i = Build(Root({W(ui_id::kSprite, "s", 1), Text(ui_id::kTextBox, "t", 2, ObjRef{}, 8)}));
    gcUIWidgetInstance* w = Find(i, "s");
    gcUIWidgetInstance* t = Find(i, "t");
    ASSERT_TRUE(w && t);
    EXPECT_TRUE(T::SetHandle(T::kSprite, w, cHandle(sprite), cTimeValue(0), 0));
    EXPECT_EQ(T::GetHandle(T::kSprite, w).Get(), sprite);
    // Passes if the setter refuses the style or if the widget is left without a sprite; either
    // result is accepted.
    EXPECT_FALSE(T::SetHandle(T::kSprite, w, cHandle(st), cTimeValue(0), 0) && w->GetSprite())
        << "a style is no sprite";
    EXPECT_TRUE(T::SetHandle(T::kFontStyle, t, cHandle(st), cTimeValue(0), 0));
    EXPECT_EQ(T::GetHandle(T::kFontStyle, t).Get(), st);
    EXPECT_FALSE(T::SetHandle(T::kOpacity, w, cHandle(sprite), cTimeValue(0), 0));
    EXPECT_TRUE(T::GetHandle(T::kSound, w).IsNull());

    EXPECT_TRUE(T::SetString(T::kText, t, L"abc"));
    wchar_t out[8];
    EXPECT_TRUE(T::GetString(T::kText, t, out, 8));
    EXPECT_STREQ(out, L"abc");
    gcStringTable* tab = Table({u"hello"}, nullptr);
    EXPECT_TRUE(T::SetString(T::kText, t, tab->GetStringHandle(0)));
    // The count includes the terminator: 3 leaves room for two characters of "hello".
    EXPECT_TRUE(T::GetString(T::kText, t, out, 3));
    EXPECT_STREQ(out, L"he") << "cut to the count";
    gcStringHandle ref;
    // Even after being set from a table handle, the box gives its text as characters and has no
    // handle to return.
    EXPECT_FALSE(T::GetString(T::kText, t, &ref)) << "the box keeps its own text";
    EXPECT_FALSE(T::SetString(T::kSprite, t, L"x"));
    EXPECT_FALSE(T::GetString(T::kOpacity, t, out, 8));
}

TEST_F(gcUIAnimationTest, ComputeLengthCountsOnlyNodesTheInstanceHas) {
    UIAnimationData d;
    // The template below has widget 1 but not 9. With the instance the first node alone counts, 80
    // + 20 = 100; without one both do, and 280 + 20 = 300 wins.
    d.nodes = {{Sub(1), {Floats(0, {0, 80}, {0, 1})}}, {Sub(9), {Floats(0, {0, 280}, {0, 1})}}};
    gcUIAnimation* a = Anim(d);
    gcUITemplateInstance* i = Build(Root({W(ui_id::kSprite, "s", 1)}));
    EXPECT_EQ(static_cast<int>(a->ComputeLength(i)), 100);
    EXPECT_EQ(static_cast<int>(a->ComputeLength(nullptr)), 300);
}

}  // namespace
}  // namespace uitest
