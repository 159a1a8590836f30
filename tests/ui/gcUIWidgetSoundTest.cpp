// A widget's 2-D sound: one per widget, refused on the channel still playing,
// replaced by another channel, stopped when the widget hides.
#include <gtest/gtest.h>

#include "tests/audio/SoundFixture.h"
#include "ui/gcUISprite.h"

namespace {

// Drives a single sprite widget, created directly with New, through PlaySound and reads back the
// handle and channel it reports. SetUp marks the widget visible by hand, because a hidden one
// refuses to play. Each step of a test builds on the sound left by the step before, so the order
// of the calls matters.
class gcUIWidgetSoundTest : public fixture::SoundTest {
protected:
    void SetUp() override {
        fixture::SoundTest::SetUp();
        widget = static_cast<gcUISpriteInstance*>(gcUISpriteInstance::New(&pool, nullptr));
        widget->SetWidgetFlag(gcUIWidgetInstance::kVisible | gcUIWidgetInstance::kWantsVisible, true);
        effect = Effect(eSoundEffect::kSequence);
        AddData(effect, Wave(1.0f));
    }
    void TearDown() override {
        delete widget;
        fixture::SoundTest::TearDown();
    }
    gcUISpriteInstance* widget = nullptr;
    eSoundEffect* effect = nullptr;
};

TEST_F(gcUIWidgetSoundTest, TheSameChannelWhilePlayingIsRefusedAnotherReplaces) {
    EXPECT_TRUE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(0), 3));
    const eSound2DHandle first = widget->GetSoundHandle();
    ASSERT_TRUE(first);
    EXPECT_FALSE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(0), 3));
    EXPECT_TRUE(first) << "the first sound plays on";
    EXPECT_EQ(widget->GetSoundHandle(), first);
    EXPECT_TRUE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(0), 4));
    EXPECT_NE(widget->GetSoundHandle(), first) << "replaced: the first is let go to stop";
    EXPECT_TRUE(widget->GetSoundHandle());
    EXPECT_EQ(widget->GetSoundChannel(), 4);
    // The late start tried next is only a valid case if the effect ends before 5 seconds, so the
    // test stops here otherwise.
    ASSERT_LT(effect->GetLengthEstimate(), cTimeValue::FromSeconds(5.0f)) << effect->GetLengthEstimate().GetSeconds();
    // A start past the effect's length is refused (the old sound is stopped first).
    EXPECT_FALSE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue::FromSeconds(5.0f), 5));
    // 255 is what a widget without a sound reports: channel 4 was given up even though channel 5
    // never started.
    EXPECT_EQ(widget->GetSoundChannel(), 255);
    // Nothing is playing now, so the refusal comes from the negative start time and not from a
    // busy channel.
    EXPECT_FALSE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(-1), 5));
}

TEST_F(gcUIWidgetSoundTest, HidingStopsTheSoundAndHiddenWidgetsPlayNothing) {
    ASSERT_TRUE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(0), 1));
    // This copy turns false when the sound itself ends, so it tells a stopped sound from a handle
    // the widget merely dropped.
    const eSound2DHandle h = widget->GetSoundHandle();
    widget->Show(false, false);
    EXPECT_FALSE(h);
    EXPECT_EQ(widget->GetSoundChannel(), 255);
    // The channel is free again, so only the hidden state can cause this refusal.
    EXPECT_FALSE(widget->PlaySound(cHandleT<eSoundEffect>(effect), cTimeValue(0), 1));
}

}  // namespace
