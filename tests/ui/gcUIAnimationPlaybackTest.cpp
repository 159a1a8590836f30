// Animation playback: starting and restarting states, cross-fades over six stepping
// updates, finishing and looping with their messages, the 200-state snapshot, keyed
// tracks before their first key, directions, the stream form, and the faults mended
// (negative blends, zero-length loops, equal key times, states for no instance).
#include <vector>

#include "core/cStream.h"
#include "tests/ui/AnimFixture.h"

namespace uitest {
namespace {

// Plays animations through a handler of its own and checks what they leave behind on live widgets.
// Each test builds an instance from a small template, starts states with PlayAnimation, and steps
// them with Update calls whose times are chosen to land on or between keys. Results are read from
// two sides: the widget's opacity, position, sprite or text, and the handler's linked list of
// states with their time, channel and blend counter. Messages to the instance are seen through the
// counting actions that Target hangs on its handlers.
class gcUIAnimationPlaybackTest : public AnimUITest {
protected:
    // A template whose root holds sprite "s" (1), and whose handlers count messages
    // 14, 49 and 50 under ids 0, 1 and 2.
    gcUITemplateInstance* Target(gcUITemplate** out = nullptr) {
        TemplateData d = Root({W(ui_id::kSprite, "s", 1)});
        d.handlers = {fixture::UIHandler(Messages(), MsgSub(14), {CountNode(0)}),
                      fixture::UIHandler(Messages(), MsgSub(49), {CountNode(1)}),
                      fixture::UIHandler(Messages(), MsgSub(50), {CountNode(2)})};
        gcUITemplate* t = ReadTemplate(d);
        if (out) *out = t;
        gcUITemplateInstance* i = Instance(t);
        // A null instance is passed back for the caller's ASSERT_NE to report, so a failed read
        // ends the test instead of crashing it here.
        if (i) i->UpdateSize();
        return i;
    }
    static int Finished() { return tUICount::s_counts[0]; }
    static int Looped() { return tUICount::s_counts[1]; }
    // Counts message 50, which an instance gets when a finished cross-fade removes the older state
    // of the channel.
    static int Replaced() { return tUICount::s_counts[2]; }
    // An animation holding the sprite's opacity at one value.
    gcUIAnimation* Hold(float opacity, bool loop = true) {
        // A lone key at 0 gives the same value at every time, so an opacity between two Hold
        // values can come only from blending.
        return Anim(OneNode(1, {Floats(14, {0}, {opacity})}, loop));
    }
    static cHandleT<gcUIAnimation> H(gcUIAnimation* a) { return cHandleT<gcUIAnimation>(a); }

    // gtest builds a new fixture object for each test, so the state list starts empty.
    gcUIAnimationHandler handler;
};

TEST_F(gcUIAnimationPlaybackTest, ANewAnimationCrossFadesOverSixSteppingUpdates) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* s = Find(i, "s");
    handler.PlayAnimation(H(Hold(0.0f)), i, 0, 0, 1.0f, false, false);
    EXPECT_FLOAT_EQ(s->m_fOpacity, 0.0f) << "an empty channel applies at full weight at once";
    handler.PlayAnimation(H(Hold(1.0f)), i, 0, 6, 1.0f, false, false);
    EXPECT_FLOAT_EQ(s->m_fOpacity, 1.0f / 6) << "weight 1/6 at once, no step";
    // The old state writes 0 before the new one blends towards 1, so each result is just the
    // weight 1 / counter, with the counter going 6, 5, 4, 3, 2, 1. Without that first write the
    // steps would add up: the second would give 1/6 + 5/6 * 1/5 = 1/3 instead of 1/5.
    const float expected[6] = {1.0f / 6, 1.0f / 5, 1.0f / 4, 1.0f / 3, 1.0f / 2, 1.0f};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // Checked before the step, so the old state is known to last through five updates and to
        // go in the sixth.
        EXPECT_EQ(Replaced(), 0);
        handler.Update(cTimeValue(20));
        // The old state pulls back to 0 first; the new one blends with 1 / counter.
        EXPECT_NEAR(s->m_fOpacity, expected[k], 1e-6);
    }
    EXPECT_EQ(Replaced(), 1) << "the sixth removed the old state";
    EXPECT_EQ(handler.GetNumStates(), 1);
    handler.Update(cTimeValue(20));
    EXPECT_FLOAT_EQ(s->m_fOpacity, 1.0f);
}

TEST_F(gcUIAnimationPlaybackTest, FinishingAndLoopingAreReported) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    // Length 100: keys at 0 and 80 plus one update step.
    UIAnimationData d = OneNode(1, {Floats(0, {0, 80}, {0, 80})});
    handler.PlayAnimation(H(Anim(d)), i, 2, 0, 1.0f, false, false);
    ASSERT_TRUE(handler.IsPlaying(i, 2));
    // Channel -1 asks about the instance on whichever channel it plays.
    EXPECT_TRUE(handler.IsPlaying(i, -1));
    EXPECT_FALSE(handler.IsPlaying(i, 1));
    handler.Update(cTimeValue(60));
    EXPECT_EQ(Finished(), 0);
    EXPECT_FLOAT_EQ(Find(i, "s")->m_position.x, 60.0f);
    // 60 + 60 = 120 passes the length of 100, so the state sends message 14 and leaves the list.
    handler.Update(cTimeValue(60));
    EXPECT_EQ(Finished(), 1);
    EXPECT_FALSE(handler.IsPlaying(i, -1));

    // Flag 1 makes the same data loop, so passing the end now sends message 49 and keeps the
    // state.
    d.flags = 1;
    handler.PlayAnimation(H(Anim(d)), i, 2, 0, 1.0f, false, false);
    handler.Update(cTimeValue(60));
    EXPECT_EQ(Looped(), 0);
    handler.Update(cTimeValue(60));
    EXPECT_EQ(Looped(), 1);
    EXPECT_EQ(Finished(), 1);
    ASSERT_NE(handler.GetHead(), nullptr);
    // The overshoot is carried into the next round: 120 - 100 = 20.
    EXPECT_EQ(static_cast<int>(handler.GetHead()->time), 20);
}

TEST_F(gcUIAnimationPlaybackTest, ReversedPlaybackStartsAtTheLengthAndSkipsForwardOnlyTracks) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* s = Find(i, "s");
    // x follows the time; y is for forward play only.
    gcUIAnimation* a = Anim(OneNode(1, {Floats(0, {0, 80}, {0, 80}), Floats(1, {0, 80}, {5, 5}, 1)}));
    handler.PlayAnimation(H(a), i, 0, 0, 1.0f, false, true);
    EXPECT_EQ(static_cast<int>(handler.GetHead()->time), 100);
    EXPECT_FLOAT_EQ(s->m_position.x, 80.0f) << "held at its end";
    // The y track would give 5 if it were applied; 0 shows that it is passed over.
    EXPECT_FLOAT_EQ(s->m_position.y, 0.0f);
    handler.Update(cTimeValue(60));
    // 100 - 60 = 40, which the x track maps to itself.
    EXPECT_FLOAT_EQ(s->m_position.x, 40.0f);
    handler.Update(cTimeValue(40));
    EXPECT_EQ(Finished(), 0) << "at 0 it has not fallen below";
    // The ends differ by direction: backwards, a state at exactly 0 still plays and finishes once
    // its time is negative, here at -10.
    handler.Update(cTimeValue(10));
    EXPECT_EQ(Finished(), 1);
}

TEST_F(gcUIAnimationPlaybackTest, ReplayingWithContinueKeepsTimeUnlessTheChannelWasTaken) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    gcUIAnimation* a = Anim(OneNode(1, {Floats(0, {0, 200}, {0, 200})}));
    handler.PlayAnimation(H(a), i, 0, 0, 1.0f, false, false);
    handler.Update(cTimeValue(40));
    // The animation still holds its channel, so the blend of 4 asked for here is ignored.
    handler.PlayAnimation(H(a), i, 0, 4, 2.0f, true, false);
    EXPECT_EQ(static_cast<int>(handler.GetHead()->time), 40);
    EXPECT_FLOAT_EQ(handler.GetHead()->speed, 2.0f);
    EXPECT_EQ(handler.GetHead()->blendCounter, 0) << "still current: only speed and direction";
    // Another animation takes the channel; continuing takes it back and blends again.
    handler.PlayAnimation(H(Hold(0.5f)), i, 0, 3, 1.0f, false, false);
    handler.PlayAnimation(H(a), i, 0, 4, 1.0f, true, false);
    // The head's prev is the last state of the list. Taking the channel back puts this state
    // behind the one that had replaced it, so it is applied later and blends over it.
    const gcUIAnimationState* back = handler.GetHead()->prev;
    EXPECT_EQ(back->animation.Get(), a);
    EXPECT_EQ(static_cast<int>(back->time), 40);
    EXPECT_EQ(back->blendCounter, 4);
    EXPECT_TRUE(back->flags & gcUIAnimationState::kCurrent);
    // Without continue it restarts.
    handler.PlayAnimation(H(a), i, 0, 4, 1.0f, false, false);
    // The time goes from 40 back to 0, and the running blend is dropped although 4 is asked for
    // again.
    EXPECT_EQ(static_cast<int>(handler.GetHead()->prev->time), 0);
    EXPECT_EQ(handler.GetHead()->prev->blendCounter, 0);
    // Nothing plays without an animation or an instance; speeds are never negative.
    handler.PlayAnimation(cHandleT<gcUIAnimation>(), i, 5, 0, 1.0f, false, false);
    handler.PlayAnimation(H(a), nullptr, 5, 0, 1.0f, false, false);
    EXPECT_FALSE(handler.IsPlaying(i, 5));
    handler.PlayAnimation(H(a), i, 5, 0, -3.0f, false, false);
    // Channel 5 sorts behind channel 0, so its state is the last one. Direction comes from the
    // reverse argument alone; a speed of -3 becomes 0 and does not play backwards.
    EXPECT_FLOAT_EQ(handler.GetHead()->prev->speed, 0.0f);
}

TEST_F(gcUIAnimationPlaybackTest, AnUpdateStepsAtMostTwoHundredStates) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    gcUIAnimation* a = Anim(OneNode(1, {Floats(0, {0, 400}, {0, 1})}));
    // Each state gets a channel of its own, so none replaces another and all 250 stay in the list.
    for (int c = 0; c < 250; ++c) handler.PlayAnimation(H(a), i, c, 0, 1.0f, false, false);
    ASSERT_EQ(handler.GetNumStates(), 250);
    handler.Update(cTimeValue(10));
    int stepped = 0;
    const gcUIAnimationState* s = handler.GetHead();
    for (int k = 0; k < 250; ++k, s = s->next) {
        if (s->time == 10) ++stepped;
        EXPECT_EQ(s->channel, k) << "higher channels go after lower ones";
        // The limit follows list order: channels 0 to 199 move to 10, and the 50 after them stay
        // at 0 in this update.
        EXPECT_EQ(static_cast<int>(s->time), k < 200 ? 10 : 0) << k;
    }
    EXPECT_EQ(stepped, 200);
}

TEST_F(gcUIAnimationPlaybackTest, KeyedTracksHoldTheKeyInEffectAndTheLastBeforeTheFirst) {
    ObjRef r1, r2;
    eSprite* s1 = Sprite(4, 4, &r1);
    eSprite* s2 = Sprite(8, 8, &r2);
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    gcUIWidgetInstance* w = Find(i, "s");
    handler.PlayAnimation(H(Anim(OneNode(1, {Handles(18, {50, 100}, {r1, r2})}))), i, 0, 0, 1.0f, false, false);
    EXPECT_EQ(w->GetSprite(), s2) << "before the first key the last is in effect";
    handler.Update(cTimeValue(60));
    EXPECT_EQ(w->GetSprite(), s1);
    // 60 + 40 = 100 lands exactly on the second key, which is in effect from its own time on.
    handler.Update(cTimeValue(40));
    EXPECT_EQ(w->GetSprite(), s2);
    // Reversed, the next key is the one in effect.
    handler.PlayAnimation(H(Anim(OneNode(1, {Handles(18, {50, 100}, {r1, r2})}))), i, 1, 0, 1.0f, false, true);
    handler.Update(cTimeValue(60));  // at 120 - 60 = 60: between the keys
    // Forward play at 60 would hold the key at 50; coming down from 120, the key at 100 was passed
    // last and still counts.
    EXPECT_EQ(w->GetSprite(), s2);
}

TEST_F(gcUIAnimationPlaybackTest, TextKeysActOnlyOnTextBoxes) {
    ObjRef table;
    Table({u"hi"}, &table);
    TemplateData d = Root({W(ui_id::kSprite, "s", 1), Text(ui_id::kTextBox, "t", 2, ObjRef{}, 8)});
    gcUITemplateInstance* i = Build(d);
    ASSERT_NE(i, nullptr);
    UIAnimTrackData text;
    text.kind = ui_id::kTrackString;
    text.keyType = 16;
    text.times = {0};
    text.strings = {{table, Sub(0)}};
    UIAnimationData a;
    // Both nodes get the same track, so what differs is only the kind of widget it meets.
    a.nodes = {{Sub(1), {text}}, {Sub(2), {text}}};
    handler.PlayAnimation(H(Anim(a)), i, 0, 0, 1.0f, false, false);
    // The key at 0 is applied by PlayAnimation itself, before the first Update.
    EXPECT_STREQ(static_cast<gcUITextBoxInstance*>(Find(i, "t"))->GetText(), L"hi");
    handler.Update(cTimeValue(10));  // the sprite node is passed over, whatever it holds
}

TEST_F(gcUIAnimationPlaybackTest, FaultsMended) {
    gcUITemplateInstance* i = Target();
    ASSERT_NE(i, nullptr);
    // A negative blend counts as none: the old state goes at the first step and the
    // new one finishes.
    handler.PlayAnimation(H(Hold(0.0f)), i, 0, 0, 1.0f, false, false);
    handler.PlayAnimation(H(Hold(1.0f, false)), i, 0, -3, 1.0f, false, false);
    EXPECT_EQ(handler.GetHead()->prev->blendCounter, 0);
    // One key at 0 plus the update step gives a length of 20, so this step of 20 reaches the end.
    // Going forward, reaching the length is enough to finish.
    handler.Update(cTimeValue(20));
    EXPECT_EQ(Replaced(), 1);
    EXPECT_EQ(Finished(), 1);
    EXPECT_FALSE(handler.IsPlaying(i, -1));
    // Looping tracks whose length is 0 or less (negative key times) play once.
    ObjRef r1;
    Sprite(4, 4, &r1);
    // The latest key, -50, plus the step of 20 gives a length of -30; taking that from the time on
    // each wrap would never bring it back inside the track.
    handler.PlayAnimation(H(Anim(OneNode(1, {Handles(18, {-50}, {r1}), Floats(0, {-100}, {7})}, true))), i, 1, 0,
                          1.0f, false, false);
    for (int k = 0; k < 3; ++k) handler.Update(cTimeValue(20));
    EXPECT_FLOAT_EQ(Find(i, "s")->m_position.x, 7.0f);
    // Two keys at one time: no division by their distance.
    const gcUIAnimationTrack* track = Anim(OneNode(1, {Handles(18, {0, 120}, {r1, r1})}))->GetNode(0)->GetTrack(0);
    cArray<cTimeValue> times;
    times.InsertAt(0, cTimeValue(0));
    times.InsertAt(1, cTimeValue(120));
    int prev = -1, next = -1;
    // The time is on the last key, so the next key is the first one, a round later. The gap is 120
    // - 120 + 0 = 0, and the answer must be 0 without dividing by it.
    EXPECT_EQ(track->FindLerpKeys(times, cTimeValue(120), cTimeValue(120), true, &prev, &next), 0.0f);
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, 0);
    // Between the keys at 0 and 120 the fraction is 60 / 120.
    EXPECT_FLOAT_EQ(track->FindLerpKeys(times, cTimeValue(60), cTimeValue(140), true, &prev, &next), 0.5f);
    times.InsertAt(1, cTimeValue(60));
    times.InsertAt(1, cTimeValue(60));
    // The times are now 0, 60, 60, 120. The later of the equal keys, index 2, is taken as the
    // previous one, which gives (90 - 60) / (120 - 60) = 0.5.
    EXPECT_FLOAT_EQ(track->FindLerpKeys(times, cTimeValue(90), cTimeValue(140), false, &prev, &next), 0.5f);
    EXPECT_EQ(prev, 2);
}

TEST_F(gcUIAnimationPlaybackTest, TheStreamFormCarriesStatesButNotTheirSpeed) {
    gcUITemplateInstance* i = Target();
    gcUITemplateInstance* other = Target();
    ASSERT_TRUE(i && other);
    gcUIAnimation* a = Anim(OneNode(1, {Floats(0, {0, 400}, {0, 1})}));
    handler.PlayAnimation(H(a), i, 3, 0, 2.0f, false, false);
    handler.PlayAnimation(H(a), other, 1, 0, 1.0f, false, true);
    handler.PlayAnimation(H(Hold(1.0f)), other, 1, 5, 1.0f, false, false);
    // Moves the times and the blend counter off their starting values, so the comparison below
    // cannot pass on defaults. The reversed state, for example, goes from 420 to 390.
    handler.Update(cTimeValue(30));
    std::vector<uint8_t> buffer(2048);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    handler.Write(out);
    const int bytes = out.NumBytesWritten();
    gcUIAnimationHandler read;
    {
        cInStream in(buffer.data(), bytes);
        ASSERT_TRUE(read.Read(in));
    }
    ASSERT_EQ(read.GetNumStates(), 3);
    const gcUIAnimationState* x = handler.GetHead();
    const gcUIAnimationState* y = read.GetHead();
    for (int k = 0; k < 3; ++k, x = x->next, y = y->next) {
        SCOPED_TRACE(k);
        EXPECT_EQ(y->flags, x->flags);
        EXPECT_EQ(y->animation, x->animation);
        EXPECT_EQ(y->length, x->length);
        EXPECT_EQ(y->time, x->time);
        EXPECT_EQ(y->channel, x->channel);
        EXPECT_EQ(y->blendCounter, x->blendCounter);
        EXPECT_EQ(y->instance, x->instance);
        // The first state written had speed 2, yet each state read back has 1.
        EXPECT_FLOAT_EQ(y->speed, 1.0f);
    }
    // Cut streams fail and keep only whole states; flipped ones never crash.
    for (int cut = 0; cut < bytes - 1; ++cut) {
        cInStream in(buffer.data(), cut);
        EXPECT_FALSE(read.Read(in)) << cut;
    }
    // Steps of 3 share no factor with 8, so the flips reach every bit position within a byte while
    // trying a third of the bits.
    for (int bit = 0; bit < bytes * 8; bit += 3) {
        std::vector<uint8_t> flipped(buffer.begin(), buffer.begin() + bytes);
        flipped[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(flipped.data(), bytes);
        // The answer is ignored because a flipped stream may still be well formed; the Update
        // after it steps whatever states were accepted.
        read.Read(in);
        read.Update(cTimeValue(10));
    }
    // A state whose instance is gone is read and dropped.
    gcUITemplate::FreeDynamicInstance(other);
    // The fixture's list must not keep a pointer to the freed instance.
    made.erase(std::find(made.begin(), made.end(), other));
    cInStream in(buffer.data(), bytes);
    EXPECT_TRUE(read.Read(in));
    // Two of the three states belonged to the freed instance. The count of 1 also shows that Read
    // replaces what the handler held from earlier reads.
    EXPECT_EQ(read.GetNumStates(), 1);
    EXPECT_EQ(read.GetHead()->instance, i);
    // Two states here were played for the freed instance, so the list is emptied before anything
    // can step them.
    handler.DeleteAllStates();
}

}  // namespace
}  // namespace uitest
