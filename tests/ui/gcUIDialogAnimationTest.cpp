// Dialog animations played by the dialog's own handler in a real layer: the open
// animation on opening at its speed, a close that plays its animation (backwards when
// it is the open one) and only then hides and destroys the dialog, and the focus and
// unfocus animations cross-fading as another dialog takes and gives back focus.
#include <cmath>

#include "tests/ui/AnimFixture.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"

namespace uitest {
namespace {

using fixture::DialogData;

class gcUIDialogAnimationTest : public AnimUITest {
protected:
    void TearDown() override {
        for (gcUI* ui : openedIn) ui->CloseAllDialogs(true);
        AnimUITest::TearDown();
    }
    // A dialog whose root holds sprite "s" (1); its handlers count messages 14, 23
    // and 50 under ids 0, 1 and 2. Animations by slot: open, close, focus, unfocus.
    static DialogData Dialog(std::array<ObjRef, 4> anims = {}, std::array<float, 4> speeds = {1, 1, 1, 1}) {
        DialogData d;
        d.base = Root({W(ui_id::kSprite, "s", 1)});
        d.base.handlers = {fixture::UIHandler(Messages(), MsgSub(14), {CountNode(0)}),
                           fixture::UIHandler(Messages(), MsgSub(23), {CountNode(1)}),
                           fixture::UIHandler(Messages(), MsgSub(50), {CountNode(2)})};
        d.anims = anims;
        d.speeds = speeds;
        return d;
    }
    static int Finished() { return tUICount::s_counts[0]; }
    static int Hidden() { return tUICount::s_counts[1]; }
    static int Replaced() { return tUICount::s_counts[2]; }
    // Opacity rising from 0 at tick 0 to 0.8 at tick 80; the animation lasts 100.
    ObjRef FadeIn() { return AnimRef(OneNode(1, {Floats(14, {0, 80}, {0.0f, 0.8f})})); }
    // Opacity held at one value, looping.
    ObjRef Hold(float opacity) { return AnimRef(OneNode(1, {Floats(14, {0}, {opacity})}, true)); }
    static float Opacity(gcUIDialogInstance* d) { return Find(d, "s")->m_fOpacity; }
    void Frame() { layer.Update(cTimeValue(20), false); }
};

TEST_F(gcUIDialogAnimationTest, TheOpenAnimationPlaysFromOpeningAtItsSpeed) {
    for (float speed : {1.0f, 2.0f}) {
        SCOPED_TRACE(speed);
        tUICount::s_counts[0] = 0;
        const ObjRef fade = FadeIn();
        gcUIDialogInstance* d = Open(layer, Dialog({fade}, {speed, 1, 1, 1}));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->GetAnimationHandler().IsPlaying(d, 0));
        EXPECT_FLOAT_EQ(Opacity(d), 0.0f) << "applied at its start on opening";
        Frame();
        EXPECT_NEAR(Opacity(d), 0.2f * speed, 1e-6);
        // Length 100 in 20-tick frames: the end is reached at the first frame past it.
        const int framesToEnd = static_cast<int>(std::ceil(100 / (20 * speed)));
        for (int k = 1; k < framesToEnd; ++k) {
            EXPECT_EQ(Finished(), 0) << k;
            Frame();
        }
        EXPECT_EQ(Finished(), 1);
        EXPECT_FALSE(d->GetAnimationHandler().IsPlaying(d, -1));
        EXPECT_FLOAT_EQ(Opacity(d), 0.8f);
        EXPECT_FALSE(d->IsClosing()) << "an open animation ending closes nothing";
        EXPECT_FALSE(d->NeedsDestroy());
        d->Close();
    }
}

TEST_F(gcUIDialogAnimationTest, ClosingWithTheOpenAnimationPlaysItBackwardsAndDestroysAtItsEnd) {
    struct Case {
        int framesBeforeClose;  // 5: the open animation has ended
        float closeSpeed;
        int startTime;  // where the reversed animation starts
    } cases[] = {{5, 1.0f, 100}, {5, 2.0f, 100}, {2, 1.0f, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framesBeforeClose << " " << c.closeSpeed);
        for (int& n : tUICount::s_counts) n = 0;
        const ObjRef fade = FadeIn();
        gcUIDialogInstance* d = Open(layer, Dialog({fade, fade}, {1, c.closeSpeed, 1, 1}));
        ASSERT_NE(d, nullptr);
        for (int k = 0; k < c.framesBeforeClose; ++k) Frame();
        gcEventParams params;
        layer.CloseDialog(d, nullptr, params, gcEventStackData(7.0f));
        ASSERT_TRUE(d->IsClosing());
        EXPECT_FALSE(d->NeedsDestroy()) << "the close waits for its animation";
        EXPECT_TRUE(d->HideParamsValid());
        EXPECT_EQ(Hidden(), 0);
        EXPECT_EQ(layer.GetFirstUpdate(), d) << "still updated while it plays";
        // Backwards from the start time by 20 x speed a frame; it ends below 0.
        const int step = static_cast<int>(20 * c.closeSpeed);
        int time = c.startTime;
        while (time - step >= 0) {
            time -= step;
            Frame();
            EXPECT_NEAR(Opacity(d), std::fmin(time, 80) / 100.0f, 1e-6) << time;
            EXPECT_EQ(Hidden(), 0) << time;
            EXPECT_FALSE(d->NeedsDestroy()) << time;
        }
        Frame();
        EXPECT_EQ(Hidden(), 1) << "hidden at the animation's end";
        EXPECT_TRUE(d->NeedsDestroy());
        EXPECT_FALSE(d->HideParamsValid());
        EXPECT_EQ(layer.GetFirstUpdate(), nullptr) << "detached";
        EXPECT_EQ(layer.GetFirstDestroyed(), d);
        gcUI::FreeAllDestroyed();
        EXPECT_EQ(layer.GetFirstDestroyed(), nullptr);
    }
}

TEST_F(gcUIDialogAnimationTest, AnotherAnimationEndingOnTheChannelDoesNotCutTheCloseAnimationShort) {
    // The close animation lasts 200: ten frames when it plays alone to its end.
    struct Case {
        const char* name;
        bool openFade;     // a 100-tick open animation, three frames in at the close
        bool focusPulse;   // a focus animation looping every frame
        bool unfocusHold;  // an unfocus animation looping every frame
        int framesToClose;
    } cases[] = {
        {"open animation ends during the blend", true, false, false, 10},
        {"focus animation loops", false, true, false, 10},
        // The unfocus played by the close takes the channel: the close animation
        // leaves when that blend ends (six frames), and the next loop closes.
        {"unfocus animation takes the channel", false, false, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int& n : tUICount::s_counts) n = 0;
        std::array<ObjRef, 4> anims{};
        if (c.openFade) anims[0] = FadeIn();
        anims[1] = AnimRef(OneNode(1, {Floats(14, {0, 180}, {1.0f, 0.0f})}));
        if (c.focusPulse) anims[2] = Hold(0.25f);
        if (c.unfocusHold) anims[3] = Hold(0.75f);
        gcUIDialogInstance* d = Open(layer, Dialog(anims));
        ASSERT_NE(d, nullptr);
        for (int k = 0; k < 3; ++k) Frame();
        d->Close();
        ASSERT_FALSE(d->NeedsDestroy());
        for (int k = 1; k < c.framesToClose; ++k) {
            Frame();
            ASSERT_EQ(Hidden(), 0) << "frame " << k;
        }
        Frame();
        EXPECT_EQ(Hidden(), 1);
        EXPECT_TRUE(d->NeedsDestroy());
        gcUI::FreeAllDestroyed();
    }
}

TEST_F(gcUIDialogAnimationTest, FocusAndUnfocusAnimationsCrossFadeAsFocusMoves) {
    gcUIDialogInstance* a = Open(layer, Dialog({ObjRef{}, ObjRef{}, Hold(0.25f), Hold(0.75f)}));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->IsFocused());
    EXPECT_FLOAT_EQ(Opacity(a), 0.25f) << "the focus animation at once";
    Frame();
    EXPECT_FLOAT_EQ(Opacity(a), 0.25f);

    // Another dialog takes focus: the unfocus animation blends in over six frames.
    gcUIDialogInstance* b = Open(layer, Dialog());
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(a->IsFocused());
    EXPECT_NEAR(Opacity(a), 0.25f + 0.5f / 6, 1e-6);
    const float weights[6] = {1.0f / 6, 1.0f / 5, 1.0f / 4, 1.0f / 3, 1.0f / 2, 1.0f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(Replaced(), 0) << k;
        Frame();
        EXPECT_NEAR(Opacity(a), 0.25f + 0.5f * weights[k], 1e-6) << k;
    }
    EXPECT_EQ(Replaced(), 1) << "the focus animation left with the sixth";

    // Focus back: the focus animation (blend 0) applies whole and takes the channel
    // at its first stepping update.
    b->Close();
    ASSERT_TRUE(a->IsFocused());
    EXPECT_FLOAT_EQ(Opacity(a), 0.25f);
    Frame();
    EXPECT_FLOAT_EQ(Opacity(a), 0.25f);
    EXPECT_EQ(Replaced(), 2);
    EXPECT_EQ(Finished(), 0) << "looping holds never finish";
}

TEST_F(gcUIDialogAnimationTest, AnUnfocusAnimationThatIsTheFocusOnePlaysItBackwardsAtItsSpeed) {
    const ObjRef fade = FadeIn();
    gcUIDialogInstance* a = Open(layer, Dialog({ObjRef{}, ObjRef{}, fade, fade}, {1, 1, 1, 2}));
    ASSERT_NE(a, nullptr);
    for (int k = 0; k < 5; ++k) Frame();
    EXPECT_EQ(Finished(), 1) << "the focus animation ran forward to its end";
    EXPECT_FLOAT_EQ(Opacity(a), 0.8f);
    gcUIDialogInstance* b = Open(layer, Dialog());
    ASSERT_NE(b, nullptr);
    // From its length, 40 ticks a frame: 100, 60, 20, then below 0.
    EXPECT_NEAR(Opacity(a), 0.8f, 1e-6);
    Frame();
    EXPECT_NEAR(Opacity(a), 0.6f, 1e-6);
    Frame();
    EXPECT_NEAR(Opacity(a), 0.2f, 1e-6);
    EXPECT_EQ(Finished(), 1);
    Frame();
    EXPECT_EQ(Finished(), 2);
    EXPECT_FALSE(a->GetAnimationHandler().IsPlaying(a, -1));
}

}  // namespace
}  // namespace uitest
