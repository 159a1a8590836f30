// Live widgets built from template data: draw order, showing, confirm and back,
// focus, dirty marking, the check box, the stream form and the pointer pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/cStream.h"
#include "game/gcPlayer.h"
#include "platform/eConfigWii.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/PlatformFixture.h"
#include "tests/ui/UIFixture.h"
#include "ui/gcViewport.h"

namespace uitest {
namespace {

// Builds small widget trees from template data and checks how a change to one widget reaches its
// parents, its children and the message log. Widgets of the logging kinds add what they are sent
// to the log, and Sent picks out one receiver's share, so tests clear the log just before the step
// they check. Two further fixtures build on this one: one writes a live tree to a bit stream and
// reads it into a second instance, the other fills in pointer records and runs the mouse pass over
// a dialog. Tests that change a widget call UpdateSize or UpdateState themselves before reading
// results that depend on them.
class gcUIWidgetTest : public UITest {
protected:
    // Sets a size of 10 x 10, since these widgets are given no sprite to take one from.
    static WidgetData L(const char* name, int index, std::vector<WidgetData> children = {}) {
        WidgetData d = W(kLogSprite, name, index, std::move(children));
        d.size = {10, 10};
        return d;
    }
    // Gives the indices in the order they were sent. In these tests 20 is confirm, 21 back, 22
    // shown, 23 hidden, 24 focus gained and 25 focus lost.
    std::vector<int> Sent(const gcUIWidgetInstance* w) const {
        std::vector<int> out;
        for (const SentMessage& m : log)
            if (m.widget == w) out.push_back(m.index);
        return out;
    }
};

TEST_F(gcUIWidgetTest, DrawOrderMovesAWidgetInItsParentsRing) {
    gcUITemplateInstance* i = Build(Root({L("a", 1), L("b", 2), L("c", 3), L("d", 4)}));
    gcUIWidgetInstance *a = Find(i, "a"), *d = Find(i, "d");
    // An order below 0 is clamped to the front: a b c d becomes d a b c.
    EXPECT_TRUE(d->SetDrawOrder(-3));
    EXPECT_EQ(i->GetRoot().GetFirstChild(), d);
    EXPECT_EQ(d->GetDrawOrder(), 0);
    EXPECT_EQ(a->GetDrawOrder(), 1);
    // 100 is clamped to the last place, 3 among four children: d a b c becomes d b c a.
    EXPECT_TRUE(a->SetDrawOrder(100));
    EXPECT_EQ(a->GetDrawOrder(), 3);
    // The last sibling reports no next one; the walk does not wrap round to the first.
    EXPECT_EQ(a->GetNextSibling(), nullptr);
    const char* order[] = {"d", "b", "c", "a"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(i->GetRoot().GetChildByIndex(k), Find(i, order[k])) << k;
    EXPECT_EQ(i->GetRoot().GetChildByIndex(4), nullptr);
    // A move forward by one place, from 2 to 1: d b c a becomes d c b a.
    EXPECT_TRUE(Find(i, "c")->SetDrawOrder(1));
    EXPECT_EQ(i->GetRoot().GetChildByIndex(1), Find(i, "c"));
    EXPECT_FALSE(i->GetRoot().SetDrawOrder(0)) << "the root has no parent";
}

TEST_F(gcUIWidgetTest, ShowingSendsShownOnlyWhenTheWidgetReallyShows) {
    gcUITemplateInstance* i = Build(Root({L("p", 1, {L("c", 2)})}));
    gcUIWidgetInstance *p = Find(i, "p"), *c = Find(i, "c");
    log.clear();
    EXPECT_FALSE(p->Show(true, false)) << "already visible";
    EXPECT_TRUE(log.empty());
    // The second argument forces the call through although nothing changes, and the message goes
    // to the child as well.
    EXPECT_TRUE(p->Show(true, true));
    EXPECT_EQ(Sent(p), std::vector<int>{22}) << "forced: shown again";
    EXPECT_EQ(Sent(c), std::vector<int>{22});
    log.clear();
    EXPECT_TRUE(p->Show(false, false));
    EXPECT_EQ(Sent(p), std::vector<int>{23});
    EXPECT_TRUE(Sent(c).empty()) << "the child became invisible but still wants to be seen";
    EXPECT_FALSE(c->IsVisible());
    EXPECT_TRUE(c->WantsVisible());
    log.clear();
    EXPECT_FALSE(c->Show(true, false));
    EXPECT_TRUE(log.empty()) << "a child of a hidden parent records the wish and sends nothing";
    EXPECT_TRUE(c->IsDirtySize() || !c->IsVisible());
    // Only the parent held the child back, so showing the parent is enough for the child to get
    // its own 22.
    EXPECT_TRUE(p->Show(true, false));
    EXPECT_EQ(Sent(c), std::vector<int>{22});
    EXPECT_TRUE(c->IsVisible());
}

TEST_F(gcUIWidgetTest, ConfirmGoesUpOnlyToParentsThatTakeIt) {
    WidgetData taker = L("taker", 1, {L("c1", 2)});
    // 3 is enabled plus visible; 0x10 lets a confirm come up from the children.
    taker.flags = 3 | 0x10;
    gcUITemplateInstance* i = Build(Root({taker, L("plain", 3, {L("c2", 4)})}));
    auto* c1 = Find(i, "c1");
    auto* c2 = Find(i, "c2");
    log.clear();
    // The result tells whether a widget handled the confirm, not whether one received it: c2 logs
    // 20 and the call still returns false.
    EXPECT_FALSE(c2->Confirm(gcEventStackData(), 0));
    EXPECT_EQ(Sent(c2), std::vector<int>{20});
    EXPECT_TRUE(Sent(Find(i, "plain")).empty()) << "the parent lacks data bit 0x10";
    log.clear();
    EXPECT_FALSE(c1->Confirm(gcEventStackData(), 0));
    EXPECT_EQ(Sent(Find(i, "taker")), std::vector<int>{20});
    log.clear();
    EXPECT_FALSE(c1->Confirm(gcEventStackData(), 1));
    EXPECT_TRUE(Sent(Find(i, "taker")).empty()) << "flag 0x1 never goes up";
    // Handled by the parent: true.
    static_cast<tLogSpriteInstance*>(Find(i, "taker"))->m_fAnswer = 1.0f;
    // c1 leaves the confirm unhandled, as the calls above show, so true can only come from the
    // parent's answer.
    EXPECT_TRUE(c1->Confirm(gcEventStackData(), 0));
    // Back goes up only through data bit 0x20.
    log.clear();
    // The taker would still answer 1 here, so false also shows that it was not asked.
    EXPECT_FALSE(c1->Back(gcEventStackData(), 0));
    EXPECT_EQ(Sent(c1), std::vector<int>{21});
    EXPECT_TRUE(Sent(Find(i, "taker")).empty());
    // Disabled or invisible widgets take nothing.
    log.clear();
    c1->Enable(false, false);
    EXPECT_FALSE(c1->Confirm(gcEventStackData(), 0));
    // The taker still has bit 0x10, so the empty log shows that a disabled widget does not pass
    // the confirm up either.
    EXPECT_TRUE(log.empty());
}

TEST_F(gcUIWidgetTest, FocusNeedsAFocusableEnabledVisibleWidget) {
    WidgetData f = L("f", 1, {L("child", 2)});
    // 0x4 makes a widget focusable; n does not have it and is refused.
    f.flags = 3 | 0x4;
    gcUITemplateInstance* i = Build(Root({f, L("n", 3)}));
    auto* fw = Find(i, "f");
    log.clear();
    EXPECT_FALSE(Find(i, "n")->Focus(true));
    EXPECT_TRUE(fw->Focus(true));
    EXPECT_EQ(Sent(fw), std::vector<int>{24});
    // A second request changes nothing and sends nothing: the list checked further down holds a
    // single 24.
    EXPECT_FALSE(fw->Focus(true));
    EXPECT_EQ(fw->GetOuterMostFocusable(), fw);
    // The child has no focus bit of its own, so the search climbs to its parent.
    EXPECT_EQ(Find(i, "child")->GetOuterMostFocusable(), fw);
    EXPECT_TRUE(fw->Focus(false));
    EXPECT_EQ(Sent(fw), (std::vector<int>{24, 25}));
    // The focus was given up first, so the refusal that follows is about visibility and not about
    // a focus already held.
    fw->Show(false, false);
    EXPECT_FALSE(fw->Focus(true));
}

TEST_F(gcUIWidgetTest, DirtyMarksWalkTheAncestorsOnce) {
    gcUITemplateInstance* i = Build(Root({L("p", 1, {L("c", 2, {L("g", 3)})})}));
    // Brings the tree to a clean state, so the marks checked below come from the SetDirty calls
    // alone.
    i->UpdateState();
    gcUIWidgetInstance *p = Find(i, "p"), *c = Find(i, "c"), *g = Find(i, "g");
    for (gcUIWidgetInstance* w : {static_cast<gcUIWidgetInstance*>(&i->GetRoot()), p, c, g})
        EXPECT_EQ(w->GetFlags() & 0x3F00u, 0u) << "sized and copied: clean";
    g->SetDirtyXform();
    // 0x100 is the transform and 0x400 the state to copy. The size bit 0x200 stays clear, as
    // moving a widget does not resize it.
    EXPECT_EQ(g->GetFlags() & 0x3F00u, 0x500u);
    // An ancestor's bounds enclose its children, so a moved child marks each ancestor's size
    // (0x200), together with the 0x3800 bits that the leaf itself does not get. Their own
    // transforms (0x100) stay clean.
    for (gcUIWidgetInstance* w : {static_cast<gcUIWidgetInstance*>(&i->GetRoot()), p, c})
        EXPECT_EQ(w->GetFlags() & 0x3F00u, 0x3A00u);
    // Already marked: the ancestors are not walked again.
    c->SetWidgetFlag(0x3A00, false);
    // g still carries its marks from the first call, so this one stops at g. Clearing c's bits by
    // hand is what makes a second walk visible, as it would set them again.
    g->SetDirtyXform();
    EXPECT_EQ(c->GetFlags() & 0x3F00u, 0u);
    // Size dirt reaches down through SetDirtySizeRecurse.
    i->UpdateSize();
    i->UpdateState();
    p->SetDirtySize();
    EXPECT_EQ(p->GetFlags() & 0x3600u, 0x3600u);
    EXPECT_EQ(c->GetFlags() & 0x3600u, 0x3600u);
    EXPECT_EQ(g->GetFlags() & 0x0600u, 0x0600u);
    EXPECT_EQ(g->GetFlags() & 0x3000u, 0u) << "a leaf has no children to mark";
    // The mark travels upwards too: the root has to be sized again because its child's size may
    // change.
    EXPECT_EQ(i->GetRoot().GetFlags() & 0x3200u, 0x3200u);
}

TEST_F(gcUIWidgetTest, ACheckBoxAnnouncesOnlyChanges) {
    gcUITemplateInstance* i = Build(Root({W(kLogCheckBox, "box", 1)}));
    auto* box = static_cast<gcUICheckBoxInstance*>(Find(i, "box"));
    ASSERT_NE(box, nullptr);
    log.clear();
    box->Check(true);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].index, 30);
    // The new state travels in param0, 1 for checked and 0 for unchecked.
    EXPECT_FLOAT_EQ(log[0].param0, 1.0f);
    box->Check(true);
    EXPECT_EQ(log.size(), 1u);
    box->Check(false);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FLOAT_EQ(log[1].param0, 0.0f);
    // Checked once more so that the reset has something to clear.
    box->Check(true);
    i->Reset(&instances, true);
    EXPECT_FALSE(box->IsChecked()) << "a reset clears the check";
}

TEST_F(gcUIWidgetTest, TexCoordsOverrideOnlyWhileSet) {
    gcUITemplateInstance* i = Build(Root({W(ui_id::kSprite, "s", 1)}));
    auto* s = static_cast<gcUISpriteInstance*>(Find(i, "s"));
    EXPECT_FALSE(s->AreTexCoordsOverridden());
    EXPECT_TRUE(s->SetSpriteTexCoord1(mVec2(0.25f, 0.5f)));
    EXPECT_TRUE(s->AreTexCoordsOverridden());
    EXPECT_FALSE(s->SetSpriteTexCoord1(mVec2(0.25f, 0.5f)));
    // No separate switch is involved here: going back to (0, 0) is what ends the override.
    EXPECT_TRUE(s->SetSpriteTexCoord1(mVec2(0, 0)));
    EXPECT_FALSE(s->AreTexCoordsOverridden());
}

// Writer and reader are instances of one template, so differences between them come only from what
// a test changed and what the stream carried.
class gcUIWidgetStreamTest : public gcUIWidgetTest {
protected:
    // Gives the stream one of each case: an anchor to a sibling (b on the right edge of a), a
    // group with a canvas of its own, and a child one level further down.
    TemplateData Data() {
        WidgetData a = L("a", 1), b = L("b", 2), g = W(ui_id::kGroup, "g", 3, {L("c", 4)});
        b.anchors[0] = Sub(1);
        b.targetEdges[0] = 2;
        g.canvas = {40, 30};
        return Root({a, b, g});
    }
    // Writes into a buffer of fixed size and cuts it to the bytes used. The stream's offset counts
    // bits, so it is rounded up: 17 bits give (17 + 7) / 8 = 3 bytes. A tree too large for the
    // buffer fails the overflow check, and the buffer then has to grow.
    std::vector<uint8_t> WriteTree(gcUITemplateInstance* i) {
        std::vector<uint8_t> buffer(4096);
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        i->GetRoot().Write(out);
        EXPECT_FALSE(out.IsOverflow());
        buffer.resize(static_cast<size_t>((out.GetCurrentOffset() + 7) / 8));
        return buffer;
    }
};

TEST_F(gcUIWidgetStreamTest, ARoundTripRestoresTheTreeAndLeavesItDirty) {
    gcUITemplate* t = ReadTemplate(Data());
    gcUITemplateInstance* from = Instance(t);
    from->UpdateSize();
    gcUIWidgetInstance* a = Find(from, "a");
    // The values set from here on are ones a fresh instance does not have, so finding them in the
    // reader proves that the stream carried them.
    a->m_position.Set(3, 4, 5);
    a->m_rotation.Set(0, 0, 30);
    a->m_scale.Set(2, 1, 2);
    a->m_fOpacity = 0.25f;
    // Mouse over is set only to be lost on the way.
    a->SetWidgetFlag(gcUIWidgetInstance::kForceInvisible | gcUIWidgetInstance::kMouseOver, true);
    a->SetLocalSize(mVec2(12, 14));
    Find(from, "c")->Show(false, false);
    from->UpdateSize();
    const std::vector<uint8_t> bytes = WriteTree(from);

    gcUITemplateInstance* to = Instance(t);
    // The reader is cleaned first, so the dirty bits checked at the end must come from Read and
    // not from its construction.
    to->UpdateSize();
    to->UpdateState();
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(to->GetRoot().Read(in));
    EXPECT_FALSE(in.IsUnderflow());
    gcUIWidgetInstance* ra = Find(to, "a");
    // Both sides are masked with 0xE007F, since other bits do differ: the writer was sized just
    // before writing, while the reader comes out dirty.
    EXPECT_EQ(ra->GetFlags() & 0xE007Fu, a->GetFlags() & 0xE007Fu);
    EXPECT_FALSE(ra->IsMouseOver()) << "outside the mask";
    EXPECT_EQ(ra->m_position, a->m_position);
    EXPECT_EQ(ra->m_rotation, a->m_rotation);
    EXPECT_EQ(ra->m_scale, a->m_scale);
    EXPECT_EQ(ra->m_pivot, a->m_pivot);
    EXPECT_FLOAT_EQ(ra->m_fOpacity, 0.25f);
    // The reader is not sized after Read, so these bounds come straight from the stream.
    EXPECT_EQ(ra->GetBounds().min, a->GetBounds().min);
    EXPECT_EQ(ra->GetBounds().max, a->GetBounds().max);
    EXPECT_EQ(ra->GetLocalSize(), mVec2(12, 14));
    // The anchor has to lead to the reader's own a; one that led to the writer's would tie two
    // trees together.
    EXPECT_EQ(Find(to, "b")->GetAnchor(0), ra);
    EXPECT_EQ(Find(to, "b")->m_anchorOffset, Find(from, "b")->m_anchorOffset);
    EXPECT_FALSE(Find(to, "c")->WantsVisible());
    EXPECT_EQ(Find(to, "g")->GetLocalSize(), mVec2(40, 30));
    for (const char* n : {"a", "b", "g", "c"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Find(to, n)->GetFlags() & 0x700u, 0x700u) << "transform, size and state dirty";
    }
}

TEST_F(gcUIWidgetStreamTest, ShortAndDamagedStreamsFailCleanly) {
    gcUITemplate* t = ReadTemplate(Data());
    gcUITemplateInstance* from = Instance(t);
    from->UpdateSize();
    const std::vector<uint8_t> bytes = WriteTree(from);
    gcUITemplateInstance* to = Instance(t);
    // Tries prefixes from 0 bytes up to two bytes short of the whole. The same reader is used
    // throughout, so a failed read has to leave a tree that can still be sized and read into
    // again.
    for (size_t n = 0; n + 1 < bytes.size(); ++n) {
        cInStream in(bytes.data(), static_cast<int>(n));
        EXPECT_FALSE(to->GetRoot().Read(in)) << n;
        to->UpdateSize();
    }
    // A float that is not finite keeps the field.
    gcUIWidgetInstance* a = Find(to, "a");
    a->m_position.Set(1, 2, 3);
    std::vector<uint8_t> bad = bytes;
    // Root: 32 + 8 bits, then ten vectors of 12 bytes and opacity, the axes, and the
    // group's canvas; then a's flags and origin; a's position is its third vector.
    int rootBits = 32 + 8 + 10 * 96 + 32;
    // Two axes of 17 bits each bring the count from 1032 to 1066 bits. The whole offset follows
    // the order in which Write puts its fields, so a change there has to be repeated here.
    rootBits += 2 * (8 + 8 + 1);
    // Raw runs start on a byte boundary: the root's canvas.
    int byteAt = (rootBits + 7) / 8 + 8;
    // 1066 bits round up to 134 bytes, and the 8 bytes of canvas make it 142. The flags and origin
    // lead to 147 and the bounds to 171, where a's position starts.
    byteAt += 5;  // a's flags and origin
    byteAt += 24;  // bounds min and max
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Replaces x alone; y and z keep their valid bytes.
    std::memcpy(&bad[static_cast<size_t>(byteAt)], &nan, 4);
    cInStream in(bad.data(), static_cast<int>(bad.size()));
    // One bad float does not fail the read, unlike a stream that ends too soon.
    EXPECT_TRUE(to->GetRoot().Read(in));
    EXPECT_FLOAT_EQ(a->m_position.x, 1.0f) << "not finite: kept";
    // y was set to 2 above and is overwritten, so a bad x does not hold back the rest of its
    // vector.
    EXPECT_EQ(a->m_position.y, Find(from, "a")->m_position.y);
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// The pointer pass over the viewports' pointer records, in a dialog of the
// full-screen layer: the interface plane 100 units in front of the eye, so a
// pointer at (x, 100, z) points at (x, z) of the plane.
class gcUIPointerTest : public gcUIWidgetTest {
protected:
    void SetUp() override {
        gcUIWidgetTest::SetUp();
        // The controller id and the pointer records are globals. The id is put back and the
        // records are cleared after each test, or they would carry over into the next.
        savedLocal = gcPlayer::s_nLocalControllerId[0];
        Clear();
    }
    void TearDown() override {
        Clear();
        gcPlayer::s_nLocalControllerId[0] = savedLocal;
        gcUIWidgetTest::TearDown();
    }
    static void Clear() {
        gcViewport::s_mouseInfo = gcViewport::gcMouseInfo();
        for (gcViewport::gcMouseInfo& j : gcViewport::s_mouseInfoJoystick) j = gcViewport::gcMouseInfo();
    }
    static gcViewport::gcMouseInfo& Info(int pointer) {
        return pointer < 0 ? gcViewport::s_mouseInfo : gcViewport::s_mouseInfoJoystick[pointer];
    }
    // Pointer -1 the mouse, 0 to 3 a controller's; every other pointer is off screen.
    static void Point(int pointer, float x, float z) {
        Clear();
        Info(pointer).fullscreenValid = true;
        Info(pointer).fullscreenPosition.Set(x, 100.0f, z);
    }
    gcUIDialogInstance* Full(std::vector<WidgetData> children) { return Open(gcUI::s_fullscreenUI, Root(children)); }
    // Sizing comes first because the pointer is tested against the computed bounds. The frame only
    // shifts the layer by 100 along y and turns nothing, so x and z of a pointer can be compared
    // with widget positions directly.
    static void Run(gcUIDialogInstance* d) {
        d->UpdateSize();
        d->GetRoot().UpdateMouse(mOCS(mVec3(0.0f, 100.0f, 0.0f), mOCS::Identity().basis), 1.0f);
    }
    // 0x8 makes the widget want the pointer. The box is centred on its position: at (100, 50) it
    // covers x from 80 to 120 and z from 40 to 60.
    static WidgetData Target(const char* name, int index, float x, float z) {
        WidgetData d = L(name, index);
        d.flags = 3 | 0x8;
        d.size = {40, 20};
        d.position = {x, 0, z};
        return d;
    }
    int savedLocal = -1;
};

TEST_F(gcUIPointerTest, AControllerPointerOverAWidgetThatWantsItRecordsTheLocalHit) {
    gcUIDialogInstance* d = Full({Target("s", 1, 100, 50)});
    ASSERT_NE(d, nullptr);
    gcUIWidgetInstance* s = Find(d, "s");
    EXPECT_TRUE(d->GetRoot().ChildrenWantMouse());
    d->SetControllerId(0);
    Point(0, 110, 55);
    Run(d);
    EXPECT_TRUE(s->IsMouseOver());
    EXPECT_EQ(d->GetMouseOver(0)->next, s);
    // The hit is measured from the widget's own position: 110 - 100 = 10 and 55 - 50 = 5.
    EXPECT_NEAR(d->GetMouseOver(0)->hit.x, 10.0f, 1e-3f);
    EXPECT_NEAR(d->GetMouseOver(0)->hit.z, 5.0f, 1e-3f);
    // Hits are kept per pointer, and the mouse, with an entry of its own, was off screen.
    EXPECT_EQ(d->GetMouseOver(-1)->next, nullptr);
    // Controller 1's pointer is not this dialog's.
    d->GetMouseOver(0)->next = nullptr;
    Point(1, 110, 55);
    Run(d);
    EXPECT_FALSE(s->IsMouseOver());
    EXPECT_EQ(d->GetMouseOver(1)->next, nullptr);
    // The dialog's -1 is the local player's controller, here any of them.
    d->SetControllerId(-1);
    // With -1 here as well no controller is singled out, so pointer 1, still in place from above,
    // counts.
    gcPlayer::s_nLocalControllerId[0] = -1;
    Run(d);
    EXPECT_TRUE(s->IsMouseOver());
    EXPECT_EQ(d->GetMouseOver(1)->next, s);
    gcPlayer::s_nLocalControllerId[0] = 2;
    Run(d);
    EXPECT_FALSE(s->IsMouseOver()) << "the local player holds controller 2";
    // The mouse is always tested.
    Point(-1, 90, 45);
    Run(d);
    EXPECT_EQ(d->GetMouseOver(-1)->next, s);
    EXPECT_TRUE(s->IsMouseOver());
    Point(-1, 130, 55);  // past the right edge (120)
    Run(d);
    EXPECT_FALSE(s->IsMouseOver());
}

TEST_F(gcUIPointerTest, AControllerReportPointsAtTheWidgetUnderItInTheFullScreenLayer) {
    // Square pixels over a 640 x 480 buffer: a pointer's screen position is its place
    // in the full-screen layer, whose plane the layer's frame puts in front of the
    // eye. Report (0.34375, -0.22917) is screen (110, 55): 10 right of and 5 above
    // the centre of a 40 x 20 widget at (100, 50).
    const eVideo::eVideoMode savedMode = eVideo::s_videoMode;
    const int savedW = eVideoPlatform::s_nFBWidth, savedH = eVideoPlatform::s_nFBHeight;
    const cTimeValue savedTime = eInput::s_curTime;
    eConfigBase* savedConfig = eConfigBase::s_pInstance;
    eVideo::s_videoMode = static_cast<eVideo::eVideoMode>(2);
    eVideoPlatform::s_nFBWidth = 640;
    eVideoPlatform::s_nFBHeight = 480;
    host::ResetWPAD();
    std::optional<eConfigWii> config;
    ASSERT_TRUE(fixture::StartControllers(config));
    eInputJoystick::EnablePointer(0, true);
    KPADStatus report = host::RestingReport(WPAD_DEV_CORE);
    // The position runs from -1 to 1, so pixels are divided by half the screen, 320 and 240. The
    // sign of y flips because it grows downwards in the report and z grows upwards in the layer.
    report.pos = {110.0f / 320.0f, -55.0f / 240.0f};
    report.dpdValid = 1;
    ASSERT_TRUE(host::PushReport(0, report));
    // The clock moves on by the same 20 that Update is told has passed.
    eInput::s_curTime += 20;
    eInputJoystick::Update(20, true, true);
    // Fills the pointer records from the controller, which the other tests do by hand through
    // Point. It has to follow the input update and come before the pass over the dialog, which
    // reads them.
    gcViewport::UpdateMouse();

    gcUI& full = gcUI::s_fullscreenUI;
    // The cast names the pointer overload, as SetViewport also takes a rectangle.
    full.SetViewport(static_cast<const eViewport*>(nullptr));
    full.SetLocalToWorld(eCamera::kDefaultFOV);
    gcUIDialogInstance* d = Full({Target("s", 1, 100, 50)});
    ASSERT_NE(d, nullptr);
    d->SetControllerId(0);
    d->UpdateSize();
    // Uses the layer's real frame in place of the plain shift in Run, so the frame and the
    // pointer's projection have to agree.
    d->GetRoot().UpdateMouse(full.GetLocalToWorld(), 1.0f);
    gcUIWidgetInstance* s = Find(d, "s");
    EXPECT_TRUE(s->IsMouseOver());
    EXPECT_EQ(d->GetMouseOver(0)->next, s);
    EXPECT_NEAR(d->GetMouseOver(0)->hit.x, 10.0f, 0.01f);
    EXPECT_NEAR(d->GetMouseOver(0)->hit.z, 5.0f, 0.01f);

    // The controllers are shut down while the config they were started with still exists.
    eInputJoystick::PlatformUninitialize();
    config.reset();
    eConfigBase::s_pInstance = savedConfig;
    host::ResetWPAD();
    eInput::s_curTime = savedTime;
    eVideo::s_videoMode = savedMode;
    eVideoPlatform::s_nFBWidth = savedW;
    eVideoPlatform::s_nFBHeight = savedH;
}

TEST_F(gcUIPointerTest, APointerCountsOnlyWhereItsRecordIsTheDialogsLayer) {
    // A full-screen dialog needs the full-screen position; a viewport layer's dialog
    // a pointer over that viewport, which no pointer here is.
    gcUIDialogInstance* full = Full({Target("s", 1, 0, 0)});
    Point(-1, 0, 0);
    // The position still lies right over the widget; only the valid mark is taken away.
    gcViewport::s_mouseInfo.fullscreenValid = false;
    Run(full);
    EXPECT_FALSE(Find(full, "s")->IsMouseOver());
    gcUI other(nullptr, 0);
    gcUIDialogInstance* d = Open(other, Root({Target("s", 1, 0, 0)}));
    ASSERT_NE(d, nullptr);
    Point(-1, 0, 0);
    // A matching position in the viewport's layer is not enough while the record names no viewport
    // under the pointer.
    gcViewport::s_mouseInfo.uiPosition.Set(0.0f, 100.0f, 0.0f);
    Run(d);
    EXPECT_FALSE(Find(d, "s")->IsMouseOver());
    // This layer is a local object, so its dialogs are closed and its address is taken out of
    // openedIn before it goes out of scope; the fixture would otherwise keep a dangling pointer.
    other.CloseAllDialogs(true);
    openedIn.erase(std::find(openedIn.begin(), openedIn.end(), &other));
    // A widget outside any dialog tests no pointer.
    gcUITemplateInstance* i = Build(Root({Target("s", 1, 0, 0)}));
    // The mouse is still at the centre, over the widget, but there is no dialog to say which
    // pointers count or to hold a hit.
    i->GetRoot().UpdateMouse(mOCS(mVec3(0.0f, 100.0f, 0.0f), mOCS::Identity().basis), 1.0f);
    EXPECT_FALSE(Find(i, "s")->IsMouseOver());
}

TEST_F(gcUIPointerTest, AContainerNotUnderThePointerClearsItsChildren) {
    WidgetData g = W(ui_id::kGroup, "g", 1, {Target("s", 2, 0, 0)});
    g.pivotOrigin = 0;
    g.position = {-200, 0, 0};
    gcUIDialogInstance* d = Full({g, Target("t", 3, 100, 0)});
    gcUIWidgetInstance* s = Find(d, "s");
    Point(-1, -200, 0);
    Run(d);
    EXPECT_TRUE(s->IsMouseOver());
    // The pointer jumps 300 to the right, out of the group's box of -220 to -180. s must lose the
    // mark from the first run even though its group is passed over.
    Point(-1, 100, 0);
    Run(d);
    EXPECT_FALSE(s->IsMouseOver()) << "the group was not under any pointer";
    EXPECT_TRUE(Find(d, "t")->IsMouseOver());
}

TEST_F(gcUIPointerTest, AWidgetScaledToNothingRecordsNoHit) {
    WidgetData flat = Target("s", 1, 100, 0);
    // With an x scale of 0 a point on the plane cannot be turned back into local coordinates, so
    // there is no hit to record even right at the widget's position.
    flat.scale = {0, 1, 1};
    gcUIDialogInstance* d = Full({flat});
    Point(-1, 100, 0);
    Run(d);
    EXPECT_FALSE(Find(d, "s")->IsMouseOver());
    EXPECT_EQ(d->GetMouseOver(-1)->next, nullptr);
}

TEST_F(gcUIPointerTest, ARotatedScaledWidgetIsHitInItsOwnSpace) {
    WidgetData s = Target("s", 1, 0, 0);
    s.scale = {2, 1, 2};
    s.rotation = {0, 0, 90};  // roll a quarter turn in the plane
    gcUIDialogInstance* d = Full({s});
    // Scaled twice, box 80 x 40, turned: it spans 40 wide and 80 high on screen.
    Point(-1, 0, 35);
    Run(d);
    ASSERT_TRUE(Find(d, "s")->IsMouseOver());
    // The local hit lies inside the unscaled 40 x 20 box.
    const mVec3& hit = d->GetMouseOver(-1)->hit;
    EXPECT_LE(std::fabs(hit.x), 20.0f + 1e-3f);
    EXPECT_LE(std::fabs(hit.z), 10.0f + 1e-3f);
    // The turn carries the 35 on screen over to the local x axis, and the scale halves it to 17.5,
    // with z near 0. Absolute values and the sum keep the check independent of the direction of
    // the turn.
    EXPECT_NEAR(std::fabs(hit.x) + std::fabs(hit.z), 17.5f, 1e-3f);
    // The turned box reaches only 20 to each side, so 35 misses; without the turn it would reach
    // 40 and be hit.
    Point(-1, 35, 0);
    Run(d);
    EXPECT_FALSE(Find(d, "s")->IsMouseOver());
}

}  // namespace
}  // namespace uitest
