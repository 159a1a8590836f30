// Interface templates read from data: versions, the widget table and its
// sub-handles, damaged data, dynamic instances and what their resets build, timers,
// relationship overrides and messages through the state machine.
#include <gtest/gtest.h>

#include "core/cManager.h"
#include "core/cStr.h"
#include "script/gcStateInfo.h"
#include "script/gcStateMachine.h"
#include "tests/ui/UIFixture.h"
#include "ui/gcUIRelationship.h"

namespace uitest {
namespace {

// An object with no content, used to occupy entries of the handle table until none is free.
class tFiller : public cObject {
    cDECLARE_TYPE(tFiller)
    explicit tFiller(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFiller, cObject, 0x7E5A0634u, "Test Filler", nullptr, nullptr, 4, 0);

class gcUITemplateTest : public UITest {
protected:
    // Root group with a sprite (index 1) holding a check box (index 2), and a
    // border (index 4) after it.
    static TemplateData Tree(uint32_t version = 4) {
        // Callers adjust single fields of the result, so each test differs from a valid template
        // by just what it changes.
        TemplateData d;
        d.version = version;
        d.root = W(ui_id::kGroup, "Main", -1,
                   {W(ui_id::kSprite, "s", 1, {W(ui_id::kCheckBox, "c", 2)}), W(ui_id::kBorder, "b", 4)});
        // Overrides the sub-handle that W gave the group, since the root goes by a fixed one and
        // not by an index.
        d.root.sub = ui_id::kRootHandle;
        return d;
    }
};

TEST_F(gcUITemplateTest, AVersion4TemplateBuildsItsTableAndRoot) {
    bool ok = false;
    gcUITemplate* t = ReadTemplate(Tree(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(t->GetRoot(), nullptr);
    EXPECT_EQ(t->GetSubObject(cSubHandleT<gcUIWidget>(ui_id::kRootHandle), 0), t->GetRoot());
    // Five entries for four widgets: the table reaches up to index 4, the border's, with a gap at
    // 3.
    EXPECT_EQ(t->GetNumWidgets(), 5);
    const gcUIWidget* s = t->GetSubObject(cSubHandleT<gcUIWidget>(Sub(1)), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetType(), gcUISprite::Type());
    EXPECT_EQ(s->GetParent(), t->GetRoot());
    const gcUIWidget* c = t->GetSubObject(cSubHandleT<gcUIWidget>(Sub(2)), 0);
    // Found directly by its sub-handle although it is a grandchild of the root: the table is flat
    // and the tree shows in GetParent.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetType(), gcUICheckBox::Type());
    EXPECT_EQ(c->GetParent(), s);
    EXPECT_EQ(t->GetWidgetAt(3), nullptr) << "index 3 was never used";
    // The same index with another salt names nothing.
    EXPECT_EQ(t->GetSubObject(cSubHandleT<gcUIWidget>((3u << 16) | 1u), 0), nullptr);
    // The null sub-handle is refused as well, without being taken for an index into the table.
    EXPECT_EQ(t->GetSubObject(cSubHandleT<gcUIWidget>(), 0), nullptr);
    // The widgets' pivot origins: a widget with children uses its pivot vector.
    EXPECT_EQ(s->m_nPivotOrigin, 0);
    EXPECT_EQ(c->m_nPivotOrigin, 5);
}

TEST_F(gcUITemplateTest, OldVersionsDropTheirHandleRecordAndOthersFail) {
    // The machine has to exist in the set under id 999 before a template is read, because the
    // record written below refers to it by type and id.
    auto* m = static_cast<gcStateMachine*>(
        set->CreateObject(gcStateMachine::Type(), cGUID(kGuid, 999), false, 0, false));
    ASSERT_NE(m, nullptr);
    // Marked as loaded by hand, since this object is created empty and never read from data.
    m->SetFlags(cObject::kLoaded);
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        TemplateData d = Tree(version);
        d.stateMachine = {gcStateMachine::Type()->GetTypeId(), kGuid, 999};
        bool ok = false;
        gcUITemplate* t = ReadTemplate(d, &ok);
        ASSERT_TRUE(ok);
        // The full table shows that the old record was consumed at its right length. If it
        // weren't, the widgets after it would be read from the wrong place.
        EXPECT_EQ(t->GetNumWidgets(), 5);
        // Compares two truth values: version 3 must resolve the handle to m, while versions 1 and
        // 2 read past the record and keep nothing.
        EXPECT_EQ(t->GetStateMachine().Get() == m, version == 3);
    }
    // ok starts as true here, so the check shows that the failed read cleared it.
    bool ok = true;
    gcUITemplate* t = ReadTemplate(Tree(5), &ok);
    EXPECT_FALSE(ok);
    // A failed read still leaves a template with a root. It has no children, and the instance made
    // from it below depends on that root being there.
    EXPECT_EQ(t->GetRoot()->GetFirstChild(), nullptr);
    // No instance size was read: the instance lives outside a block.
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetBlockSize(), 0u);
    EXPECT_FALSE(i->GetRoot().HasChildren()) << "instances of an unread template build an empty tree";
}

TEST_F(gcUITemplateTest, BadCountsFailTheRead) {
    // Each case damages one field of a tree that is otherwise valid, so the failure belongs to
    // that field. The table of 0x10001 entries is 65537, one more than 16-bit indices can tell
    // apart.
    struct Case {
        const char* what;
        std::function<void(TemplateData&)> change;
    } cases[] = {
        {"negative table size", [](TemplateData& d) { d.tableSize = -3; }},
        {"table past the bytes left", [](TemplateData& d) { d.tableSize = 0x100000; }},
        {"table over 16-bit indices", [](TemplateData& d) { d.tableSize = 0x10001; }},
        {"negative relationship defaults", [](TemplateData& d) { d.defaultsCount = -1; }},
        {"relationship defaults past the block", [](TemplateData& d) { d.defaultsCount = 0x7FFFFFFF; }},
        {"child count past the block", [](TemplateData& d) { d.root.childCount = 1000000; }},
        {"negative child count", [](TemplateData& d) { d.root.childCount = -2; }},
        {"a border for the root", [](TemplateData& d) { d.root.kind = ui_id::kBorder; }},
        {"a sprite for the root", [](TemplateData& d) { d.root.kind = ui_id::kSprite; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, or the damage of earlier cases would pile up and hide which
        // one is refused.
        TemplateData d = Tree();
        c.change(d);
        bool ok = true;
        ReadTemplate(d, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST_F(gcUITemplateTest, WidgetsClaimingTheRootOrATakenSubHandleGetFreshOnes) {
    TemplateData d;
    // a and b both claim index 1, and r is given the root's sub-handle just below.
    WidgetData a = W(ui_id::kSprite, "a", 1), b = W(ui_id::kSprite, "b", 1), r = W(ui_id::kSprite, "r", -1);
    r.sub = ui_id::kRootHandle;
    d.root = W(ui_id::kGroup, "Main", -1, {a, b, r});
    d.root.sub = ui_id::kRootHandle;
    // Declares entries 0 and 1 only. With a in entry 1, the table as declared can't take in both b
    // and r, so fresh sub-handles also have to work beyond the size in the data.
    d.tableSize = 2;
    bool ok = false;
    gcUITemplate* t = ReadTemplate(d, &ok);
    ASSERT_TRUE(ok);
    gcUIWidget* wa = FindData(t->GetRoot(), "a");
    gcUIWidget* wb = FindData(t->GetRoot(), "b");
    gcUIWidget* wr = FindData(t->GetRoot(), "r");
    ASSERT_TRUE(wa && wb && wr);
    // The first claimant in reading order keeps the sub-handle; only the later ones are
    // renumbered.
    EXPECT_EQ(wa->GetHandle().GetValue(), Sub(1));
    for (gcUIWidget* w : {wb, wr}) {
        EXPECT_NE(w->GetHandle().GetValue(), ui_id::kRootHandle);
        EXPECT_NE(w->GetHandle(), wa->GetHandle());
        EXPECT_EQ(t->GetSubObject(w->GetHandle(), 0), w) << "registered under its fresh sub-handle";
    }
    // Each gets its own live widget; the root stays the root.
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    // Counted on the live side, where widgets sharing a sub-handle would end up as one.
    int children = 0;
    for (gcUIWidgetInstance* c = i->GetRoot().GetFirstChild(); c; c = c->GetNextSibling()) ++children;
    EXPECT_EQ(children, 3);
    EXPECT_EQ(i->GetWidget(wr->GetHandle())->GetData(), wr);
    EXPECT_EQ(i->GetWidget(cSubHandleT<gcUIWidget>(ui_id::kRootHandle)), &i->GetRoot());
}

TEST_F(gcUITemplateTest, AnAnchorLoopAmongSiblingsLoadsWithTheLoopCut) {
    // a -> b -> c -> b on the horizontal axis.
    WidgetData a = W(ui_id::kSprite, "a", 1), b = W(ui_id::kSprite, "b", 2), c = W(ui_id::kSprite, "c", 3);
    // a isn't part of the loop but leads into it, which is the harder case: a walk that only looks
    // for its own starting point would go round forever.
    a.anchors[0] = Sub(2);
    b.anchors[0] = Sub(3);
    c.anchors[0] = Sub(2);
    TemplateData d;
    d.root = W(ui_id::kGroup, "Main", -1, {a, b, c});
    d.root.sub = ui_id::kRootHandle;
    bool ok = false;
    gcUITemplate* t = ReadTemplate(d, &ok);
    ASSERT_TRUE(ok);
    // In ring order: a's chain b, c, b, ... never returns to a and never ends, so the
    // walk is cut at the sibling count and refused; b's comes back to b; c's then
    // ends at b, whose anchor was cleared.
    EXPECT_TRUE(FindData(t->GetRoot(), "a")->m_anchors[0].IsNull());
    EXPECT_TRUE(FindData(t->GetRoot(), "b")->m_anchors[0].IsNull());
    EXPECT_EQ(FindData(t->GetRoot(), "c")->m_anchors[0].GetValue(), Sub(2));
    // One anchor is left, from c to b, and b has none, so sizing the instance comes to an end.
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    i->UpdateSize();  // ends
}

TEST_F(gcUITemplateTest, TruncatedAndFlippedTemplatesFailCleanly) {
    TemplateData d = Tree();
    // Adds a handler with a script, so the damage reaches script data as well as widgets.
    d.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(26), {fixture::Return(fixture::Num(1))}));
    const std::vector<uint8_t> bytes = TemplateBytes(d);
    // The first 8 bytes are left whole here and in the flips below, which start at bit 64.
    for (size_t n = 8; n < bytes.size(); n += 3) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        bool ok = true;
        gcUITemplate* t = ReadTemplate(cut, &ok);
        // Success isn't ruled out for a cut. When the read does fail, the template left behind
        // must still be fit to make an instance, or to refuse one by returning null.
        if (!ok) {
            gcUITemplateInstance* i = Instance(t);
            if (i) i->UpdateSize();
        }
    }
    // Steps of 37 bits vary the position in the byte as well: bit 64 is byte 8 bit 0, bit 101 is
    // byte 12 bit 5, bit 138 is byte 17 bit 2.
    for (size_t bit = 64; bit < bytes.size() * 8; bit += 37) {
        std::vector<uint8_t> flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool ok = false;
        gcUITemplate* t = ReadTemplate(flipped, &ok);
        gcUITemplateInstance* i = Instance(t);
        if (i) {
            // Sizing and state updates walk the tree that was built, so a bad link or count that
            // slipped through the read shows up here.
            i->UpdateSize();
            i->UpdateState();
        }
    }
}

TEST_F(gcUITemplateTest, ResetMakesOneLiveWidgetPerDataWidgetAndKeepsThemAfterwards) {
    bool ok = false;
    gcUITemplate* t = ReadTemplate(Tree(), &ok);
    ASSERT_TRUE(ok);
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(i->NeedsInitialUpdate());
    // Pairs each data widget's name with the live type it must produce.
    const struct {
        const char* name;
        const cType* type;
    } expect[] = {{"s", gcUISpriteInstance::Type()}, {"c", gcUICheckBoxInstance::Type()},
                  {"b", gcUIBorderInstance::Type()}};
    gcUIWidgetInstance* live[3];
    for (int k = 0; k < 3; ++k) {
        live[k] = Find(i, expect[k].name);
        ASSERT_NE(live[k], nullptr) << expect[k].name;
        EXPECT_EQ(live[k]->GetType(), expect[k].type);
        EXPECT_EQ(live[k]->GetTemplateInstance(), i);
    }
    // The live tree repeats the shape of the data: the check box hangs under the sprite and not
    // under the root.
    EXPECT_EQ(live[1]->GetParent(), live[0]);
    // Draw order runs along the root's children, 0 for the sprite and 1 for the border after it.
    EXPECT_EQ(live[0]->GetDrawOrder(), 0);
    EXPECT_EQ(live[2]->GetDrawOrder(), 1);
    // A second reset keeps them; one whose data went is deleted.
    gcUIWidget* border = FindData(t->GetRoot(), "b");
    // Removes the data widget from under an instance that is still alive. Past the reset that
    // follows, live[2] is gone and must not be used.
    delete border;
    i->Reset(&instances, true);
    // Compared by pointer: the widgets that still have data must be the very same objects, not
    // equal ones made anew.
    EXPECT_EQ(Find(i, "s"), live[0]);
    EXPECT_EQ(Find(i, "c"), live[1]);
    // Both ways to the border are checked, through the root's children and through its sub-handle,
    // since a stale entry could survive in either.
    EXPECT_EQ(i->GetRoot().GetChildByIndex(1), nullptr);
    EXPECT_EQ(i->GetWidget(cSubHandleT<gcUIWidget>(Sub(4))), nullptr);
}

TEST_F(gcUITemplateTest, WithTheHandleTableFullNoInstanceIsMadeAndThePoolIsAsBefore) {
    gcUITemplate* t = ReadTemplate(Tree());
    const unsigned int before = instances.Allocator().GetUsedSize();
    std::vector<tFiller*> fillers;
    // The fillers get a pool of their own, so that they don't disturb the used size measured on
    // the instance pool.
    cDynamicMemPool fillerPool{"UIFillers", 1u << 24, cMemAllocator::kTolerateFailure, 1.0f};
    // Runs until the manager has no free index. n makes each filler's id unique.
    for (unsigned int n = 1; cManager::FindEmptyIndex() >= 0; ++n) {
        auto* f = static_cast<tFiller*>(tFiller::New(&fillerPool, nullptr));
        ASSERT_NE(f, nullptr);
        f->SetGUID(cGUID(0x7E5A07FFu, n));
        // A filler that the manager turns away is deleted at once and never listed, so the
        // clean-up below removes only those that were registered.
        if (!cManager::Add(f)) {
            delete f;
            break;
        }
        fillers.push_back(f);
    }
    EXPECT_EQ(t->CreateDynamicInstance(cGUID()), nullptr);
    for (tFiller* f : fillers) {
        // Taken out of the manager before it is deleted, so that no table entry points at a dead
        // object.
        cManager::Remove(f);
        delete f;
    }
    // Compared before another instance is made, since that one would count as used memory itself.
    EXPECT_EQ(instances.Allocator().GetUsedSize(), before);
    gcUITemplateInstance* i = Instance(t);
    EXPECT_NE(i, nullptr) << "with room again the same template makes instances";
}

TEST_F(gcUITemplateTest, AnInstanceBlockTooSmallNeverWritesPastIt) {
    TemplateData d = Tree();
    d.instanceSize = 16;
    gcUITemplate* small = ReadTemplate(d);
    // Taken after the template is read, so the comparison covers the failed creation alone.
    const unsigned int before = instances.Allocator().GetUsedSize();
    EXPECT_EQ(small->CreateDynamicInstance(cGUID()), nullptr) << "not even the instance fits";
    EXPECT_EQ(instances.Allocator().GetUsedSize(), before);
    // Room for the instance but not for its widgets: the rest of the tree comes from
    // the pool outside the block, whole.
    d.instanceSize = static_cast<uint32_t>(sizeof(gcUITemplateInstance)) + 16;
    gcUITemplateInstance* i = Instance(ReadTemplate(d));
    ASSERT_NE(i, nullptr);
    // c is the deepest widget of the tree. Finding it under s shows that running out of room in
    // the block didn't break the tree off.
    ASSERT_NE(Find(i, "c"), nullptr);
    EXPECT_EQ(Find(i, "c")->GetParent(), Find(i, "s"));
    i->UpdateSize();
}

TEST_F(gcUITemplateTest, AOneTickTimerSendsItsEntryOnceAtTheNextAppearanceUpdate) {
    const cEnumeration* e = gcGameGlobals::s_pInstance->GetSystemMessages().Get();
    TemplateData d = Tree();
    d.timerSets.push_back(Messages());
    // The template counts entry 40 under count 0.
    d.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(40), {CountNode(0)}));
    gcUITemplate* t = ReadTemplate(d);
    ASSERT_EQ(t->FindTimerSetIndex(e), 0);
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    // The count set up above serves as the probe: it goes up by one each time the message for
    // entry 40 is handled.
    i->SetTimer(Msg(40), cTimeValue(1));
    EXPECT_EQ(i->GetTimer(Msg(40)), cTimeValue(1));
    // Setting a timer sends nothing by itself; the message waits for an update.
    EXPECT_EQ(tUICount::s_counts[0], 0);
    i->UpdateAppearance(cTimeValue(1), false, gcEventStackData());
    EXPECT_EQ(i->GetTimer(Msg(40)), cTimeValue(0));
    EXPECT_EQ(tUICount::s_counts[0], 1);
    i->UpdateAppearance(cTimeValue(1), false, gcEventStackData());
    EXPECT_EQ(i->GetTimer(Msg(40)), cTimeValue(0)) << "a timer at 0 stays silent and at 0";
    EXPECT_EQ(tUICount::s_counts[0], 1);
    // A longer timer fires once it runs out, even past 0.
    i->SetTimer(Msg(40), cTimeValue(3));
    // 3 less 2 leaves 1, so nothing is sent yet. The next step of 2 would give -1: the message
    // goes out once and the timer is held at 0.
    i->UpdateAppearance(cTimeValue(2), false, gcEventStackData());
    EXPECT_EQ(tUICount::s_counts[0], 1);
    i->UpdateAppearance(cTimeValue(2), false, gcEventStackData());
    EXPECT_EQ(tUICount::s_counts[0], 2);
    EXPECT_EQ(i->GetTimer(Msg(40)), cTimeValue(0));
    // An undeclared set: 0, and setting does nothing.
    i->SetTimer(gcEnumEntryPair(), cTimeValue(9));
    EXPECT_EQ(i->GetTimer(gcEnumEntryPair()), cTimeValue(0));
    // The lookups by entry: the timer set is the first, the entry 40 of it; the
    // template has no variable set of that enumeration.
    int set = 7, slot = 7;
    // Both results start at 7, a value that isn't expected, so the checks show that they were
    // written.
    i->FindTimerSet(Msg(40), false, &set, &slot);
    EXPECT_EQ(set, 0);
    EXPECT_EQ(slot, 40);
    // Works on the results of the call above, 0 and 40. A failed lookup must overwrite both with
    // -1 and not leave them standing.
    i->FindVariable(Msg(40), false, &set, &slot);
    EXPECT_EQ(set, -1);
    EXPECT_EQ(slot, -1);
}

TEST_F(gcUITemplateTest, APropertyChangeIsSentToTheInstanceOutsideATemplateWidget) {
    TemplateData d = Tree();
    d.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(40), {CountNode(0)}));
    // The instance isn't hosted by a template widget, so its own handlers are the ones to receive
    // the change.
    gcUITemplateInstance* i = Instance(ReadTemplate(d));
    ASSERT_NE(i, nullptr);
    i->OnPropertyChanged(Msg(40));
    EXPECT_EQ(tUICount::s_counts[0], 1);
    i->OnPropertyChanged(Msg(41));
    EXPECT_EQ(tUICount::s_counts[0], 1) << "nobody handles 41";
}

TEST_F(gcUITemplateTest, ACopiedInstanceTakesTheValuesAndTheWidgetsStateInATreeOfItsOwn) {
    TemplateData d = Tree();
    d.timerSets.push_back(Messages());
    gcUITemplate* t = ReadTemplate(d);
    gcUITemplateInstance* from = Instance(t);
    // The target is a complete instance of the same template, so the copy has widgets to write
    // into and needn't build them.
    gcUITemplateInstance* to = Instance(t);
    ASSERT_TRUE(from && to);
    from->SetTimer(Msg(40), cTimeValue(5));
    Find(from, "s")->m_position.Set(7, 0, 9);
    Find(from, "c")->Show(false, false);
    from->UpdateSize();
    to->AssignCopy(from);
    EXPECT_EQ(to->GetTimer(Msg(40)), cTimeValue(5));
    gcUIWidgetInstance* s = Find(to, "s");
    gcUIWidgetInstance* c = Find(to, "c");
    ASSERT_TRUE(s && c);
    // Different objects for the same data widget: the state is copied, while the links to the
    // instance and the parent stay within the target's own tree.
    EXPECT_NE(s, Find(from, "s"));
    EXPECT_EQ(s->GetTemplateInstance(), to);
    EXPECT_EQ(c->GetParent(), s);
    EXPECT_FLOAT_EQ(s->m_position.x, 7.0f);
    EXPECT_FLOAT_EQ(s->m_position.z, 9.0f);
    EXPECT_FALSE(c->IsVisible());
    // Both are checked: the visibility in effect and the one the widget asks for.
    EXPECT_FALSE(c->WantsVisible());
    // The border was never hidden in the source, so it shows that the check box's state went to
    // the right widget.
    EXPECT_TRUE(Find(to, "b")->IsVisible());
}

TEST_F(gcUITemplateTest, AnOverrideSetBackToTheDefaultStaysUntilAReset) {
    ObjRef spriteRef;
    Sprite(1, 1, &spriteRef);
    eSpriteSimple* other = Sprite(2, 2);
    TemplateData d = Tree();
    d.flags = 1;
    d.relationshipSets.push_back(Messages());
    // Defaults go by slot: slot 0 is empty and slot 1 holds the sprite. That is why the test works
    // with Msg(1).
    d.relationshipDefaults.push_back({ObjRef{}, spriteRef});
    gcUITemplate* t = ReadTemplate(d);
    gcUITemplateInstance* i = Instance(t);
    ASSERT_NE(i, nullptr);
    const cObject* def = t->GetRelationship(0, 1);
    ASSERT_EQ(t->GetNumRelationshipSets(), 1);
    ASSERT_GE(t->GetNumSlots(0), 2);
    ASSERT_NE(def, nullptr);
    const gcEnumEntryPair slot1 = Msg(1);
    EXPECT_EQ(i->GetRelationship(slot1, false), def);
    // The result tells whether something changed: true for a new target, true again for going back
    // to the default, and false below where the same target is set once more.
    EXPECT_TRUE(i->SetRelationship(slot1, cHandle(other), false));
    EXPECT_EQ(i->GetRelationship(slot1, false), other);
    EXPECT_TRUE(i->SetRelationship(slot1, cHandle(def), false));
    EXPECT_TRUE(i->HasOverride(0, 1)) << "an override equal to the default is still an override";
    EXPECT_FALSE(i->SetRelationship(slot1, cHandle(def), false));
    // The reset drops the override itself. Reading the relationship alone couldn't show this, as
    // both give the default at this point.
    i->Reset(&instances, true);
    EXPECT_FALSE(i->HasOverride(0, 1));
    EXPECT_EQ(i->GetRelationship(slot1, false), def);
}

TEST_F(gcUITemplateTest, WithAStateMachineSendGoesThroughIt) {
    TemplateData d = Tree();
    d.handlers.push_back(fixture::UIHandler(Messages(), MsgSub(40), {fixture::Return(fixture::Num(5))}));
    gcUITemplate* t = ReadTemplate(d);
    // Made before the template gets its machine, so it answers from the template's handler and has
    // no state info.
    gcUITemplateInstance* plain = Instance(t);
    ASSERT_NE(plain, nullptr);
    const gcEventParams params(plain, nullptr, nullptr);
    EXPECT_FLOAT_EQ(plain->Send(Msg(40), params, gcEventStackData()), 5.0f);
    EXPECT_EQ(plain->GetStateInfo(), nullptr);
    // A machine with no state yet: the runtime takes the message and, with no
    // current state, runs nothing, not even the template's handler.
    auto* m = static_cast<gcStateMachine*>(
        set->CreateObject(gcStateMachine::Type(), cGUID(kGuid, 500), false, 0, false));
    ASSERT_NE(m, nullptr);
    m->SetFlags(cObject::kLoaded);
    // Instances pick the machine up when they are made, which is why a second one follows instead
    // of reusing the first.
    t->SetStateMachine(m);
    EXPECT_TRUE(t->HasUpdateAppearance());
    gcUITemplateInstance* run = Instance(t);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(run->GetStateInfo(), nullptr);
    // Compared with the mask itself and not just with non-zero, so both bits have to be set.
    EXPECT_EQ(run->GetTemplateFlags() & 0x6u, 0x6u);
    const gcEventParams p2(run, nullptr, nullptr);
    EXPECT_FLOAT_EQ(run->Send(Msg(40), p2, gcEventStackData()), 0.0f);
}

TEST_F(gcUITemplateTest, ChangesAfterTheBlockClosedKeepThePoolWhole) {
    // Resets after creation free parts that live in the closed block (a stale
    // widget, value arrays, grown tables): they stay with the block, and the pool's
    // heap stays consistent through it all.
    ObjRef spriteRef;
    Sprite(1, 1, &spriteRef);
    TemplateData d = Tree();
    d.flags = 1;
    d.relationshipSets.push_back(Messages());
    d.timerSets.push_back(Messages());
    d.relationshipDefaults.push_back({ObjRef{}, spriteRef});
    gcUITemplate* t = ReadTemplate(d);
    const unsigned int before = instances.Allocator().GetUsedSize();
    // Created directly because the test frees this instance itself below and measures the pool
    // afterwards.
    gcUITemplateInstance* i = t->CreateDynamicInstance(cGUID());
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetBlockSize(), d.instanceSize);
    cStr fault;
    // With its data gone, the live border is stale, and the first reset in the loop has to delete
    // it.
    delete FindData(t->GetRoot(), "b");
    for (int k = 0; k < 3; ++k) {
        // Each round overrides another slot, 40 to 42, with a new sprite, so every reset again has
        // a fresh override to discard.
        EXPECT_TRUE(i->SetRelationship(Msg(40 + k), cHandle(Sprite(2, 2)), false));
        i->Reset(&instances, true);
        i->UpdateSize();
        // Checked in each round and again after the instance is freed, so a damaged heap is caught
        // near the step that caused it.
        ASSERT_TRUE(instances.Allocator().CheckInvariants(&fault)) << fault.Get();
    }
    EXPECT_EQ(i->GetRoot().GetChildByIndex(1), nullptr);
    gcUITemplate::FreeDynamicInstance(i);
    ASSERT_TRUE(instances.Allocator().CheckInvariants(&fault)) << fault.Get();
    EXPECT_EQ(instances.Allocator().GetUsedSize(), before) << "the block and every later part went back";
}

TEST_F(gcUITemplateTest, TemplateInstanceRelationshipsReadVersion1Only) {
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        fixture::EntrySel entry;
        entry.enumeration = Messages();
        entry.sub = MsgSub(3);
        fixture::WriteTemplateInstanceRelationship(w, entry, 1, 0, version);
        // Each version gets a file name of its own, so the second round can't read the first one's
        // data.
        const std::string name = "rel" + std::to_string(version);
        disc.Write(name, w.Finish());
        cFile f;
        ASSERT_TRUE(f.Open(name.c_str()));
        auto* r = static_cast<gcUITemplateInstanceRelationship*>(gcUITemplateInstanceRelationship::New(&pool, nullptr));
        // Version 1 must be accepted and 2 refused. The object is deleted in either case, so a
        // refused read has to leave it fit for that.
        EXPECT_EQ(r->Read(f, &pool), version == 1);
        delete r;
    }
}

}  // namespace
}  // namespace uitest
