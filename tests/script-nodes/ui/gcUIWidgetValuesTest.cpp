// Widget values read from their writers' data and run against the widgets of a dialog
// opened from a written template: the harness rows of the twelve classes, then what
// each reads and writes.
#include "tests/script-nodes/ui/UIValueScene.h"

#include "script-nodes/ui/gcUIWidgetValues.h"

namespace uivaluetest {

// Static storage lasts for the whole test program, so counts left by one test are still there for
// the next one unless something resets them. The four slots start at zero.
int tCountRun::s_runs[4] = {};
cDEFINE_TYPE(tCountRun, gcAction, kCountRun, "Test Count Run", nullptr, nullptr, 4, 0);

namespace {

// The empty body gives these tests a suite name of their own, while the dialog, its widgets and
// the helpers that read, write and evaluate nodes come from the base. Most tests follow one
// pattern: a node is read from a written record that selects Self(), then Put and Get run it with
// the widget under test handed in, and the result is compared with the widget's own members.
class gcUIWidgetValuesTest : public UIValueTest {};

TEST_F(gcUIWidgetValuesTest, HarnessRows) {
    // Numbers the written forms read that the defaults (no widget) cannot.
    WidgetAs<gcUISpriteInstance>(kSprite)->SetSpriteTexCoord2(mVec2(0.25f, 0.75f));
    // The values set here differ from the 0 that a node without a widget gives, so a row that
    // failed to find its widget would show. The rotation row, for example, reads component 0 of
    // the check box and must see 15.
    WidgetAs<gcUICheckBoxInstance>(kCheck)->Check(true);
    Widget(kCheck)->m_rotation.Set(15.0f, 0.0f, 25.0f);
    Widget(kSprite)->m_fOpacity = 0.5f;
    Widget(kCheck)->SetFocusable(true);
    // These are made before the table because the builders in it capture them by value.
    const ValueWidget sprite = Named(kSprite), check = Named(kCheck), list = Named(kList);
    // Each row carries a builder that takes a block version, so one node can be written in more
    // than one form of its data. Two later tests cover what the older forms leave out:
    // OlderBlocksHoldTheWidgetSelectionAlone and MouseOverReadsThePointerFlagOrTheDatasWish.
    const nodeharness::NodeRow rows[] = {
        {"gcValUIPosition", "UI Position", 145, 109, 4, 0, 3, 3, [=](uint32_t v) { return UIPosition(sprite, 0, v); },
         1},
        {"gcValUIRotation", "UI Rotation", 3783325020u, 109, 4, 0, 1, 1,
         [=](uint32_t v) { return UIRotation(check, 0, v); }, 1},
        {"gcValUIScale", "UI Scale", 1691024963u, 109, 4, 0, 1, 1, [=](uint32_t v) { return UIScale(sprite, 1, v); },
         1},
        {"gcValUISize", "UI Size", 146, 109, 4, 0, 3, 3, [=](uint32_t v) { return UISize(sprite, 0, v); }, 1},
        {"gcValUITexCoord", "UI TexCoord", 150, 109, 4, 0, 1, 1, [=](uint32_t v) { return UITexCoord(sprite, 3, v); },
         1},
        {"gcValUIOpacity", "UI Opacity", 149, 109, 4, 0, 2, 3, [=](uint32_t v) { return UIOpacity(sprite, v); }, 1},
        {"gcValUIVisible", "UI Visible", 148, 109, 4, 0, 2, 3, [=](uint32_t v) { return UIVisible(sprite, v); }, 1},
        {"gcValUIEnabled", "UI Enabled", 147, 109, 4, 0, 2, 3, [=](uint32_t v) { return UIEnabled(sprite, v); }, 1},
        {"gcValUIChecked", "UI Checked", 144, 109, 4, 0, 2, 3, [=](uint32_t v) { return UIChecked(check, v); }, 1},
        {"gcValUIFocus", "UI Focus", 581941886, 109, 4, 0, 1, 1, [=](uint32_t v) { return UIFocus(check, true, v); },
         1},
        {"gcValUIMouseOver", "UI MouseOver", 1354946457, 108, 4, 0, 1, 2,
         [=](uint32_t v) { return UIMouseOver(sprite, 1, v); }, 1},
        {"gcValUIListBoxInfo", "UI List Box Info", 497, 108, 4, 0, 2, 3,
         [=](uint32_t v) { return UIListBoxInfo(list, 5, Num(9), v); }, 2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// The group sits at (-50, 0, 40) with its pivot as given (none); its child at (2, 0, 3)
// is 6 by 6 with its pivot at the top-left corner, which the sizing pass places at
// (+3, 0, -3) from the centre.
TEST_F(gcUIWidgetValuesTest, PositionReadsTheLayoutAfterTheSizingPass) {
    gcUIWidgetInstance* child = Widget(kChild);
    // Component numbers do not follow axis order: 0, 1 and 11 are the local x, z and y, while 2, 3
    // and 12 are the same axes in world space. World x is -50 + 2 + 3 = -45 and world z is 40 + 3
    // - 3 = 40. Component 6 is the draw order, 0 for this child, and 7, 13 and -1 read 0.
    const struct {
        int component;
        float expect;
    } reads[] = {
        {0, 2.0f}, {1, 3.0f}, {11, 0.0f}, {2, -50.0f + 2.0f + 3.0f}, {3, 40.0f + 3.0f - 3.0f}, {12, 0.0f},
        {6, 0.0f}, {7, 0.0f}, {13, 0.0f}, {-1, 0.0f},
    };
    for (const auto& r : reads) EXPECT_EQ(Get(Read(UIPosition(Self(), r.component)), child), r.expect) << r.component;
    // A wider child moves its pivot: only a read that sizes first sees it.
    Put(Read(UISize(Self(), 0)), child, 10.0f);
    // Nothing calls UpdateSize between the write and this read, so the node itself has to bring
    // the layout up to date. Half of the new width 10 is 5, which gives -43; a stale layout would
    // still give -45.
    EXPECT_EQ(Get(Read(UIPosition(Self(), 2)), child), -50.0f + 2.0f + 5.0f);
    EXPECT_EQ(Get(Read(UISize(Self(), 2)), child), 10.0f) << "laid-out width";
    EXPECT_EQ(Get(Read(UISize(Self(), 3)), child), 6.0f);
}

TEST_F(gcUIWidgetValuesTest, PositionWritesMarkTheTransformAndNothingWhenUnchanged) {
    gcUIWidgetInstance* w = Widget(kSprite);
    // Sizing clears every mark.
    dialog->UpdateSize();
    // Both update calls are needed to start from an unmarked widget. The assertion after them
    // stops the test early if a mark is left, since the "unchanged" checks would then prove
    // nothing.
    dialog->UpdateState();
    ASSERT_EQ(w->GetFlags() & gcUIWidgetInstance::kDirtyXform, 0u);
    // The pointer goes straight to the widget's field, so a write is checked without relying on
    // the node's own read.
    struct Case {
        int component;
        float value;
        const float* member;
    };
    const Case cases[] = {
        {0, 7.0f, &w->m_position.x},           {1, 8.0f, &w->m_position.z},
        {11, 9.0f, &w->m_position.y},          {8, 1.5f, &w->m_drawPositionOffset.x},
        {9, 2.5f, &w->m_drawPositionOffset.z}, {10, 3.5f, &w->m_drawPositionOffset.y},
    };
    for (const Case& c : cases) {
        gcLValue* node = Read(UIPosition(Self(), c.component));
        // Writing back the value already held must leave the transform mark clear; the next write,
        // of a different value, must set it.
        Put(node, w, *c.member);
        EXPECT_EQ(w->GetFlags() & gcUIWidgetInstance::kDirtyXform, 0u) << "unchanged: " << c.component;
        Put(node, w, c.value);
        EXPECT_EQ(*c.member, c.value) << c.component;
        EXPECT_NE(w->GetFlags() & gcUIWidgetInstance::kDirtyXform, 0u) << c.component;
        EXPECT_EQ(Get(node, w), c.value);
        // Clears the mark set by this case. Without it the next case would fail its "unchanged"
        // check.
        dialog->UpdateSize();
        dialog->UpdateState();
    }
    // World positions and the unused component take no writes.
    const mVec3 before = w->m_position;
    for (int c : {2, 3, 7, 12, 13}) Put(Read(UIPosition(Self(), c)), w, 99.0f);
    EXPECT_EQ(w->m_position, before);
}

TEST_F(gcUIWidgetValuesTest, DrawOrderMovesOnlyAmongTheParentsChildren) {
    gcUIWidgetInstance* sprite = Widget(kSprite);
    gcUIWidgetInstance* root = &dialog->GetRoot();
    ASSERT_EQ(sprite->GetDrawOrder(), 0) << "the first child of the root";
    const mVec3 position = sprite->m_position;
    gcLValue* order = Read(UIPosition(Self(), 6));
    // The fraction is dropped, not rounded: 2.9 gives place 2, where rounding would give 3.
    Put(order, sprite, 2.9f);
    EXPECT_EQ(sprite->GetDrawOrder(), 2);
    EXPECT_EQ(Get(order, sprite), 2.0f);
    // The sprite left place 0, so its next sibling moved up to be first. The position is compared
    // afterwards because the draw order shares a node type with it and must not disturb it.
    EXPECT_EQ(root->GetFirstChild(), Widget(kCheck));
    EXPECT_EQ(sprite->m_position, position);
    // The root has no parent: nothing moves, and it reads -1.
    Put(order, root, 1.0f);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(Get(order, root), -1.0f);
}

TEST_F(gcUIWidgetValuesTest, ScrollComponentsWriteOneAxisOfTheScrollBox) {
    gcUIWidgetInstance* box = Widget(kScroll);
    ASSERT_NE(dcast<gcUIScrollBoxInstance*>(box), nullptr);
    // Components 4 and 5 are the x and y of the scroll position. Each write has to combine its own
    // axis with the value the box holds for the other, as the write of 3 to x shows by keeping -7
    // in y.
    gcLValue* x = Read(UIPosition(Self(), 4));
    gcLValue* y = Read(UIPosition(Self(), 5));
    Put(x, box, 12.0f);
    Put(y, box, -7.0f);
    EXPECT_EQ(box->GetScrollPos(), mVec2(12.0f, -7.0f));
    Put(x, box, 3.0f);
    EXPECT_EQ(box->GetScrollPos(), mVec2(3.0f, -7.0f)) << "the other axis is kept";
    EXPECT_EQ(Get(x, box), 3.0f);
    EXPECT_EQ(Get(y, box), -7.0f);
    // An equal write marks nothing.
    dialog->UpdateSize();
    // The box must start unmarked here, or the check after the equal write could not tell an old
    // mark from a new one.
    ASSERT_FALSE(box->IsDirtySize());
    Put(y, box, -7.0f);
    EXPECT_FALSE(box->IsDirtySize());
    Put(y, box, 1.0f);
    EXPECT_TRUE(box->IsDirtySize());
}

TEST_F(gcUIWidgetValuesTest, ScrollComponentsReadZeroAndTakeNothingOnWidgetsThatDoNotScroll) {
    gcUIWidgetInstance* group = Widget(kGroup);
    for (int c : {4, 5}) {
        gcLValue* node = Read(UIPosition(Self(), c));
        Put(node, group, 12.0f);
        EXPECT_EQ(Get(node, group), 0.0f) << c;
    }
}

TEST_F(gcUIWidgetValuesTest, RotationAndScaleComponentsAndTheirMarks) {
    gcUIWidgetInstance* w = Widget(kSprite);
    struct Case {
        bool scale;
        int component;
        float* member;
        bool sizeDirty;
    };
    // Components 0 to 2 are the rotation or scale that takes part in layout, so a change marks
    // both transform and size. Components 3 to 5 are the values used for drawing and mark the
    // transform alone. The last column holds that difference.
    const Case cases[] = {
        {false, 0, &w->m_rotation[0], true},           {false, 1, &w->m_rotation[1], true},
        {false, 2, &w->m_rotation[2], true},           {false, 3, &w->m_drawRotationOffset[0], false},
        {false, 4, &w->m_drawRotationOffset[1], false}, {false, 5, &w->m_drawRotationOffset[2], false},
        {true, 0, &w->m_scale.x, true},                 {true, 1, &w->m_scale.y, true},
        {true, 2, &w->m_scale.z, true},                 {true, 3, &w->m_drawScale.x, false},
        {true, 4, &w->m_drawScale.y, false},            {true, 5, &w->m_drawScale.z, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.scale ? "scale " : "rotation ") << c.component);
        dialog->UpdateSize();
        dialog->UpdateState();
        gcLValue* node = Read(c.scale ? UIScale(Self(), c.component) : UIRotation(Self(), c.component));
        Put(node, w, *c.member);
        EXPECT_EQ(w->GetFlags() & (gcUIWidgetInstance::kDirtyXform | gcUIWidgetInstance::kDirtySize), 0u);
        // The value depends on the component, from 0.5 to 5.5, and must differ from what the
        // member holds; an equal value would be dropped and set no mark.
        Put(node, w, 0.5f + static_cast<float>(c.component));
        EXPECT_EQ(*c.member, 0.5f + static_cast<float>(c.component));
        EXPECT_NE(w->GetFlags() & gcUIWidgetInstance::kDirtyXform, 0u);
        EXPECT_EQ((w->GetFlags() & gcUIWidgetInstance::kDirtySize) != 0, c.sizeDirty);
        EXPECT_EQ(Get(node, w), *c.member);
    }
    // One component past the end and one below the start: both read 0.
    EXPECT_EQ(Get(Read(UIRotation(Self(), 6)), w), 0.0f);
    EXPECT_EQ(Get(Read(UIScale(Self(), -1)), w), 0.0f);
}

TEST_F(gcUIWidgetValuesTest, ARotationWithoutDataStandsForTheRoll) {
    auto* fresh = static_cast<gcValUIRotation*>(gcValUIRotation::New(&pool, nullptr));
    // Three different angles, so the number read back tells which axis the node used.
    Widget(kSprite)->m_rotation.Set(10.0f, 20.0f, 30.0f);
    // Just the widget selection is borrowed from a node that was read with component 0. The fresh
    // node keeps its own default component 2, so it reads 30 and not 10.
    fresh->m_widget = Read<gcValUIRotation>(UIRotation(Self(), 0))->m_widget;
    EXPECT_EQ(fresh->m_nComponent, 2);
    EXPECT_EQ(Get(fresh, Widget(kSprite)), 30.0f);
    // This node was made directly with New, so the test frees it itself.
    delete fresh;
}

TEST_F(gcUIWidgetValuesTest, SizeWritesTheLocalSizeKeepingTheOtherAxis) {
    gcUIWidgetInstance* w = Widget(kSprite);
    // Components 0 and 1 are the local width and height, 2 and 3 the laid-out ones. The sprite
    // starts at 30 by 16, and writing 24 to the height must give 30 by 24.
    gcLValue* height = Read(UISize(Self(), 1));
    EXPECT_EQ(Get(height, w), 16.0f);
    Put(height, w, 24.0f);
    EXPECT_EQ(w->GetLocalSize().x, 30.0f);
    EXPECT_EQ(w->GetLocalSize().y, 24.0f);
    EXPECT_EQ(Get(Read(UISize(Self(), 3)), w), 24.0f) << "laid out after sizing";
    // Laid-out sizes take no writes.
    Put(Read(UISize(Self(), 2)), w, 5.0f);
    EXPECT_EQ(w->GetLocalSize().x, 30.0f);
}

TEST_F(gcUIWidgetValuesTest, TextureCoordinatesChangeOneComponentOfOneCoordinate) {
    auto* s = WidgetAs<gcUISpriteInstance>(kSprite);
    s->SetSpriteTexCoord1(mVec2(0.1f, 0.2f));
    s->SetSpriteTexCoord2(mVec2(0.3f, 0.4f));
    // Components 0 and 1 are the x and y of the first coordinate, 2 and 3 those of the second. The
    // writes below therefore turn (0.1, 0.2) into (0.1, 0.9) and (0.3, 0.4) into (0.6, 0.4).
    const float read[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Get(Read(UITexCoord(Self(), c)), s), read[c]) << c;
    Put(Read(UITexCoord(Self(), 1)), s, 0.9f);
    EXPECT_EQ(s->GetSpriteTexCoord1(), mVec2(0.1f, 0.9f));
    Put(Read(UITexCoord(Self(), 2)), s, 0.6f);
    EXPECT_EQ(s->GetSpriteTexCoord2(), mVec2(0.6f, 0.4f));
    // Another kind of widget has none.
    EXPECT_EQ(Get(Read(UITexCoord(Self(), 0)), Widget(kGroup)), 0.0f);
}

TEST_F(gcUIWidgetValuesTest, OpacityIsClampedAndAnEqualWriteMarksNothing) {
    gcUIWidgetInstance* w = Widget(kSprite);
    gcLValue* opacity = Read(UIOpacity(Self()));
    // The last case leaves the opacity at 0, and the check of the equal write further down depends
    // on that. Keep it last when adding cases.
    const struct {
        float write, stored;
    } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        Put(opacity, w, c.write);
        EXPECT_EQ(w->m_fOpacity, c.stored) << c.write;
        EXPECT_EQ(Get(opacity, w), c.stored);
    }
    dialog->UpdateSize();
    dialog->UpdateState();
    ASSERT_FALSE(w->IsDirtyState());
    // This shows that clamping comes before the comparison: -3 becomes 0, which equals the stored
    // value, so no mark is set. Comparing first would see -3 against 0 and mark the state.
    Put(opacity, w, -3.0f);  // clamps to the 0 it holds
    EXPECT_FALSE(w->IsDirtyState());
    Put(opacity, w, 0.5f);
    EXPECT_TRUE(w->IsDirtyState());
}

TEST_F(gcUIWidgetValuesTest, VisibleEnabledAndCheckedFollowTheWidget) {
    gcUIWidgetInstance* group = Widget(kGroup);
    gcUIWidgetInstance* child = Widget(kChild);
    gcLValue* visible = Read(UIVisible(Self()));
    gcLValue* enabled = Read(UIEnabled(Self()));
    EXPECT_EQ(Get(visible, child), 1.0f);
    // The write goes to the parent and the read to its child, so the 0 comes from the chain above
    // the child and not from a write to the child itself.
    Put(visible, group, 0.0f);
    EXPECT_EQ(Get(visible, child), 0.0f) << "the effective visibility";
    // Any nonzero number counts as true, so 2 shows the group again and the child reads 1.
    Put(visible, group, 2.0f);
    EXPECT_EQ(Get(visible, child), 1.0f);
    EXPECT_EQ(Get(enabled, child), 1.0f);
    Put(enabled, child, 0.0f);
    EXPECT_FALSE(child->IsEnabled());
    EXPECT_EQ(Get(enabled, child), 0.0f);

    auto* check = WidgetAs<gcUICheckBoxInstance>(kCheck);
    gcLValue* checked = Read(UIChecked(Self()));
    EXPECT_EQ(Get(checked, check), 0.0f);
    // A negative number is true as well, and it reads back as 1, not as the -1 written.
    Put(checked, check, -1.0f);
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(Get(checked, check), 1.0f);
    // A sprite is not a check box.
    EXPECT_EQ(Get(checked, Widget(kSprite)), 0.0f);
}

TEST_F(gcUIWidgetValuesTest, OlderBlocksHoldTheWidgetSelectionAlone) {
    Widget(kSprite)->m_fOpacity = 0.5f;
    // Named selections are looked up through the open dialog, so the dialog is the participant
    // here instead of the widget itself.
    participants = {dialog};
    for (uint32_t v : {2u, 3u}) {
        EXPECT_EQ(Eval(Read(UIOpacity(Named(kSprite), v))), 0.5f) << v;
        // Component 5 searches the list for a value and gives -1 when no item holds it. This test
        // adds no items, so the search for 1 finds nothing.
        EXPECT_EQ(Eval(Read<gcValue>(UIListBoxInfo(Named(kList), 5, Num(1), v))), -1.0f) << v;
    }
}

TEST_F(gcUIWidgetValuesTest, FocusWritesGoThroughTheDialog) {
    gcUIWidgetInstance* check = Widget(kCheck);
    gcUIWidgetInstance* sprite = Widget(kSprite);
    gcLValue* focusable = Read(UIFocus(Self(), true));
    gcLValue* focused = Read(UIFocus(Self(), false));
    // Both widgets are made focusable first. The sprite's later write of 0 is then tested on a
    // widget that could hold the focus.
    Put(focusable, check, 1.0f);
    Put(focusable, sprite, 1.0f);
    EXPECT_TRUE(check->IsFocusable());
    EXPECT_EQ(Get(focusable, sprite), 1.0f);
    dialog->Focus();
    Put(focused, check, 1.0f);
    ASSERT_EQ(dialog->GetFocusedWidget(), check);
    EXPECT_EQ(Get(focused, check), 1.0f);
    // 0 on a widget that is not the focused one leaves the focus where it is.
    Put(focused, sprite, 0.0f);
    EXPECT_EQ(dialog->GetFocusedWidget(), check);
    // On the widget that does hold the focus, 0 takes it away and leaves the dialog with no
    // focused widget.
    Put(focused, check, 0.0f);
    EXPECT_EQ(dialog->GetFocusedWidget(), nullptr);
    EXPECT_EQ(Get(focused, check), 0.0f);
}

TEST_F(gcUIWidgetValuesTest, MouseOverReadsThePointerFlagOrTheDatasWish) {
    gcUIWidgetInstance* sprite = Widget(kSprite);
    // Mode 0 reads the pointer flag and mode 1 what the widget's data asks for, which is 1 for the
    // sprite and 0 for the group. Mode 2 reads 0 even while the pointer flag is set.
    const gcValue* over = Read<gcValue>(UIMouseOver(Self(), 0));
    const gcValue* wants = Read<gcValue>(UIMouseOver(Self(), 1));
    const gcValue* other = Read<gcValue>(UIMouseOver(Self(), 2));
    EXPECT_EQ(Get(over, sprite), 0.0f);
    EXPECT_EQ(Get(wants, sprite), 1.0f);
    EXPECT_EQ(Get(wants, Widget(kGroup)), 0.0f);
    sprite->SetWidgetFlag(gcUIWidgetInstance::kMouseOver, true);
    EXPECT_EQ(Get(over, sprite), 1.0f);
    EXPECT_EQ(Get(other, sprite), 0.0f);
    // A version-1 block has no mode: it always asks for the pointer flag.
    sprite->SetWidgetFlag(gcUIWidgetInstance::kMouseOver, false);
    EXPECT_EQ(Get(Read<gcValue>(UIMouseOver(Self(), 1, 1)), sprite), 0.0f);
    // The node holds mode 1 from its first reading. Reading a version-1 block into the same object
    // has to put the mode back to 0; a mode left over would make the result 1.
    auto* reused = Read<gcValUIMouseOver>(UIMouseOver(Self(), 1));
    ReadAgain(reused, UIMouseOver(Self(), 1, 1));
    EXPECT_EQ(Get(reused, sprite), 0.0f) << "read again from version 1: mode 0";
}

TEST_F(gcUIWidgetValuesTest, ListBoxInfoReadsTheListSource) {
    auto* box = WidgetAs<gcUIListBoxInstance>(kList);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetSource(), nullptr);
    ASSERT_TRUE(box->AddItem(2.5f));
    ASSERT_TRUE(box->AddItem(-7.0f));
    ASSERT_TRUE(box->AddItem(4.0f));
    box->SelectItem(1);
    cListSubscriber* s = box->GetSource();
    // Each call reads a new node, with the component choosing the question and the argument giving
    // an index or a value to find.
    auto info = [&](int component, float argument) {
        return Get(Read<gcValue>(UIListBoxInfo(Self(), component, Num(argument))), box);
    };
    EXPECT_EQ(info(0, 0), 3.0f);
    EXPECT_EQ(info(1, 0), 1.0f);
    // The visible range is compared with the source's own answers, so the test does not fix
    // numbers that depend on the list's layout.
    EXPECT_EQ(info(2, 0), static_cast<float>(s->GetFirstVisible()));
    EXPECT_EQ(info(3, 0), static_cast<float>(s->GetNumVisible()));
    EXPECT_EQ(info(4, 0), 2.5f);
    EXPECT_EQ(info(4, 1.9f), -7.0f) << "the index is truncated";
    EXPECT_EQ(info(4, 5), 0.0f) << "outside the generic source's slots";
    EXPECT_EQ(info(4, -1), 0.0f);
    // The search gives the index of the item equal to the argument: 4.0 is the third item, so 2.
    // It wants an exact match, so 4.5 gives -1 and not a nearby item.
    EXPECT_EQ(info(5, 4.0f), 2.0f);
    EXPECT_EQ(info(5, 4.5f), -1.0f);
    EXPECT_EQ(info(6, 0), 0.0f);
    // Not a list box.
    EXPECT_EQ(Get(Read<gcValue>(UIListBoxInfo(Self(), 0, nullptr)), Widget(kSprite)), 0.0f);
}

TEST_F(gcUIWidgetValuesTest, AMissingWidgetReadsZeroAndTakesNoWrite) {
    const fixture::Node nodes[] = {UIPosition(Self(), 0), UIRotation(Self(), 2), UIScale(Self(), 0), UISize(Self(), 0),
                          UIOpacity(Self()),     UIVisible(Self()),     UIEnabled(Self()),  UIFocus(Self(), true)};
    for (const fixture::Node& n : nodes) {
        // The record itself reads normally; it is the selection that finds no widget when run. The
        // write of 5 must then be dropped and the read must fall back to 0.
        gcLValue* node = Read(n);
        Put(node, dialog, 5.0f);  // a dialog is no widget and has no container
        EXPECT_EQ(Get(node, dialog), 0.0f);
    }
}

}  // namespace
}  // namespace uivaluetest
