// Animation playback: states stepping through their animations, blending in over the
// state they replace, and the handler's frame over a snapshot of its list.
#include "ui/gcUIAnimationHandler.h"

#include <new>

#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcEntityHooks.h"
#include "script/gcStateInfo.h"
#include "ui/gcUITemplateInstance.h"

namespace {

// The snapshot of the update running now, so that states deleted by the events it
// sends are not visited again.
struct AnimSnapshot {
    // Borrowed from the array on Update's stack, so the snapshot must not outlive that call.
    gcUIAnimationState** entries = nullptr;
    // Counts slots, including those already set to null.
    int count = 0;
};

// Blanks the slot instead of closing the gap, so the indexes held by the running loop and by
// DeleteOldStates stay right. A null snapshot means no update is recorded for the handler, and
// there is nothing to blank.
void AnimForget(AnimSnapshot* snapshot, const gcUIAnimationState* state) {
    if (!snapshot) return;
    for (int i = 0; i < snapshot->count; ++i)
        if (snapshot->entries[i] == state) snapshot->entries[i] = nullptr;
}

// The running update's snapshot per handler; one update runs at a time per handler
// and all of this is main-thread work.
const gcUIAnimationHandler* g_pAnimUpdating = nullptr;
// Set and restored together with g_pAnimUpdating; it is only meaningful for that handler.
AnimSnapshot* g_pAnimSnapshot = nullptr;

// Compares addresses only, so a handler that is not the recorded one gets null and its deletions
// leave the other handler's snapshot alone.
AnimSnapshot* AnimSnapshotOf(const gcUIAnimationHandler* handler) {
    return handler == g_pAnimUpdating ? g_pAnimSnapshot : nullptr;
}

}  // namespace

// --- State -----------------------------------------------------------------------------------

int gcUIAnimationState::Update(cTimeValue dt) {
    // The handle is resolved anew on each step. When it no longer gives an animation the state
    // answers kFinished, and the handler then removes it.
    const gcUIAnimation* anim = animation.Get();
    if (!anim) return kFinished;
    const bool reverse = IsReversed();
    // The step is a size only: PlayAnimation clamps speed to 0 or more, and the direction comes
    // from kReverse. At speed 0 the step is 0, which also holds the blend still.
    const int step = gcUIAnimationTrack::TicksOf(speed * static_cast<float>(static_cast<int>(dt)));
    if (reverse)
        time -= cTimeValue(step);
    else
        time += cTimeValue(step);
    const bool loop = anim->IsLooping();
    // The weight grows as the counter falls: a blend of 4 gives 1/4, 1/3, 1/2 and then 1 over four
    // steps. A counter of 0 gives full weight too, and avoids dividing by zero.
    const float weight = blendCounter > 0 ? 1.0f / static_cast<float>(blendCounter) : 1.0f;

    for (int n = 0; n < anim->GetNumNodes(); ++n) {
        const gcUIAnimationNode* node = anim->GetNode(n);
        // The node names its widget by handle and each instance looks up its own; a node without a
        // widget here is skipped.
        gcUIWidgetInstance* widget = instance ? instance->GetWidget(node->m_widget) : nullptr;
        if (!widget) continue;
        for (int t = 0; t < node->GetNumTracks(); ++t) {
            const gcUIAnimationTrack* track = node->GetTrack(t);
            if (!track || !track->AppliesTo(reverse)) continue;
            // One animation serves every instance of a template: text and style keys
            // act only where the widget is a text box.
            const cType* needs = gcUIAnimationTrack::GetWidgetInstanceType(track->GetKeyType());
            if (!widget->IsA(needs)) continue;
            // The time is passed before it is wrapped below, so on a looping step it can lie past
            // the end, or below 0 in reverse.
            track->Apply(time, loop, reverse, weight, widget);
        }
    }

    int result = 0;
    // The zero step made by PlayAnimation only poses the widgets; it must not use up a blend frame
    // or raise kBlendFinished, since that caller ignores the result.
    if (step != 0) {
        // Once replaced, a state loses kCurrent and its counter stands still.
        if (blendCounter > 0 && (flags & kCurrent)) --blendCounter;
        // Clearing the flag makes this a single report per blend. A state that starts with a
        // counter of 0 reports on its first real step.
        if (blendCounter == 0 && (flags & kReportBlend)) {
            flags &= ~kReportBlend;
            result |= kBlendFinished;
        }
    }
    // The two ends differ: with a length of 100, playing forward ends at 100, while playing in
    // reverse ends only below 0, not at 0.
    const bool atEnd = reverse ? time < 0 : time >= length;
    if (atEnd) {
        if (loop) {
            if (reverse)
                time += length;
            else
                time -= length;
            result |= kLooped;
        } else if (blendCounter == 0) {
            // A state still blending is held past its end until the counter reaches 0, so the
            // blend can complete first.
            result |= kFinished;
        }
    }
    return result;
}

// --- Handler ---------------------------------------------------------------------------------

gcUIAnimationState* gcUIAnimationHandler::NewState() {
    // The memory comes from a pool, so a state must be released through DeleteState and never with
    // a plain delete.
    void* p = cMemPool::AllocFrom(gcEntityHooks::DynamicInstancesPool(), sizeof(gcUIAnimationState),
                                  alignof(gcUIAnimationState), __FILE__, __LINE__);
    return p ? new (p) gcUIAnimationState() : nullptr;
}

void gcUIAnimationHandler::DeleteState(gcUIAnimationState* state) {
    if (!state) return;
    state->~gcUIAnimationState();
    cMemPool::FreeToOwner(state);
}

// Keeps the list a ring: the head's prev is the tail. The head changes here only when the ring was
// empty.
void gcUIAnimationHandler::Link(gcUIAnimationState* state, gcUIAnimationState* after) {
    if (!m_pHead) {
        state->prev = state->next = state;
        m_pHead = state;
        return;
    }
    // Without a place, at the end: before the head.
    if (!after) after = m_pHead->prev;
    // The new node's links are set first, and after->next is read before it is overwritten. When
    // `after` is the tail, its next is the head, and the new state becomes the tail.
    state->prev = after;
    state->next = after->next;
    after->next->prev = state;
    after->next = state;
}

// The state must be in this handler's ring. One that links to itself is the last, and leaves the
// ring empty.
void gcUIAnimationHandler::Unlink(gcUIAnimationState* state) {
    if (state->next == state) {
        m_pHead = nullptr;
    } else {
        state->prev->next = state->next;
        state->next->prev = state->prev;
        if (m_pHead == state) m_pHead = state->next;
    }
    // A walk cannot go on from an unlinked state, so loops must fetch the next one first or start
    // again.
    state->prev = state->next = nullptr;
}

int gcUIAnimationHandler::GetNumStates() const {
    int n = 0;
    if (const gcUIAnimationState* s = m_pHead) do {
            ++n;
            s = s->next;
        } while (s != m_pHead);
    return n;
}

// Sends the event while the state still exists; callers that end a state report it after unlinking
// and before deleting it.
void gcUIAnimationHandler::Report(const gcUIAnimationState& state, int systemMessage) {
    if (!state.instance) return;
    state.instance->OnAnimationEvent(
        state.animation, state.channel,
        gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(systemMessage)));
}

// Reuses the state that already plays this animation on the same instance and channel, or makes
// one. The others on that channel lose kCurrent but stay, so the new one has something to blend
// over until DeleteOldStates ends them.
void gcUIAnimationHandler::PlayAnimation(cHandleT<gcUIAnimation> animation, gcUITemplateInstance* instance,
                                         int channel, int blendFrames, float speed, bool continuePlaying,
                                         bool reverse) {
    const gcUIAnimation* anim = animation.Get();
    if (!anim || !instance) return;
    // A negative blend (a script's negative time) would never count down to its end.
    if (blendFrames < 0) blendFrames = 0;

    gcUIAnimationState* existing = nullptr;
    gcUIAnimationState* after = nullptr;
    bool channelSeen = false;
    if (gcUIAnimationState* s = m_pHead) do {
            if (s->instance == instance) {
                if (s->channel == channel) {
                    // Only the first match is reused; a second state with the same animation is
                    // demoted like the rest.
                    if (!existing && s->animation == animation)
                        existing = s;
                    else
                        s->flags &= ~gcUIAnimationState::kCurrent;
                    channelSeen = true;
                }
                // The existing state is passed over because it is unlinked before Link runs and
                // could not serve as a place. The last match wins, which puts the state behind the
                // others of its channel, so it is applied after them.
                if (s != existing && s->channel >= channel) after = s;
            }
            s = s->next;
        } while (s != m_pHead);

    if (speed < 0.0f) speed = 0.0f;
    gcUIAnimationState* state = existing;
    if (state) {
        if (reverse)
            state->flags |= gcUIAnimationState::kReverse;
        else
            state->flags &= ~gcUIAnimationState::kReverse;
        state->speed = speed;
        // Already current and asked to continue: only speed and direction change, with the time,
        // blend and place in the list kept.
        if (continuePlaying && (state->flags & gcUIAnimationState::kCurrent)) return;
        if (!(state->flags & gcUIAnimationState::kCurrent))
            state->flags |= gcUIAnimationState::kCurrent | gcUIAnimationState::kReportBlend;
        if (continuePlaying) {
            // Takes the frames still left on the counter from the new blend: 30 asked with 10 left
            // gives 20, and 5 asked with 10 left gives 0.
            const int left = blendFrames - state->blendCounter;
            state->blendCounter = left > 0 ? left : 0;
        } else {
            state->blendCounter = 0;
            state->time = reverse ? state->length : cTimeValue(0);
        }
        Unlink(state);
    } else {
        state = NewState();
        if (!state) return;
        state->animation = animation;
        state->length = anim->ComputeLength(instance);
        state->speed = speed;
        state->channel = channel;
        // On a channel with no state there is nothing to blend from, so the animation starts at
        // full weight.
        state->blendCounter = channelSeen ? blendFrames : 0;
        state->instance = instance;
        state->time = reverse ? state->length : cTimeValue(0);
        state->flags = gcUIAnimationState::kCurrent | gcUIAnimationState::kReportBlend |
                       (reverse ? gcUIAnimationState::kReverse : 0u);
    }
    Link(state, after);
    // Poses the widgets at once instead of waiting for the next frame. During an update this is
    // skipped: the new state is not in the snapshot and is first stepped by a later Update.
    if (!IsInUpdate()) {
        m_nFlags |= kInUpdate;
        state->Update(cTimeValue(0));
        m_nFlags &= ~kInUpdate;
    }
}

void gcUIAnimationHandler::DeleteOldStates(const gcUITemplateInstance* instance, int channel,
                                           gcUIAnimationState** snapshot, int, int current) {
    for (int j = 0; j < current; ++j) {
        gcUIAnimationState* s = snapshot[j];
        if (!s || s->instance != instance || s->channel != channel) continue;
        // Unlinked and blanked before the event goes out, because the instance may answer by
        // deleting its states, and this one would otherwise be freed twice.
        Unlink(s);
        snapshot[j] = nullptr;
        Report(*s, 50);
        DeleteState(s);
    }
}

void gcUIAnimationHandler::Update(cTimeValue dt) {
    // An event sent from below may call back in; stepping again would move states twice in one
    // frame.
    if (IsInUpdate()) return;
    m_nFlags |= kInUpdate;
    gcUIAnimationState* entries[kMaxSnapshot];
    int count = 0;
    if (gcUIAnimationState* s = m_pHead) do {
            entries[count++] = s;
            s = s->next;
        } while (s != m_pHead && count < kMaxSnapshot);
    // Wraps the same array the loop reads, so a slot blanked by AnimForget is seen there at once.
    AnimSnapshot snapshot{entries, count};
    // An event may start another handler's update, so the former record is put back at the end.
    const gcUIAnimationHandler* savedHandler = g_pAnimUpdating;
    AnimSnapshot* savedSnapshot = g_pAnimSnapshot;
    g_pAnimUpdating = this;
    g_pAnimSnapshot = &snapshot;

    for (int i = 0; i < count; ++i) {
        gcUIAnimationState* s = entries[i];
        if (!s) continue;
        const int result = s->Update(dt);
        if (result & gcUIAnimationState::kBlendFinished) DeleteOldStates(s->instance, s->channel, entries, count, i);
        if (result & gcUIAnimationState::kFinished) {
            // Same order as in DeleteOldStates: out of the ring and the snapshot, then the event,
            // then the memory.
            Unlink(s);
            entries[i] = nullptr;
            Report(*s, 14);
            DeleteState(s);
        } else if (result & gcUIAnimationState::kLooped) {
            // The state stays in the ring. Nothing after this touches it, so the event may delete
            // it.
            Report(*s, 49);
        }
    }

    g_pAnimUpdating = savedHandler;
    g_pAnimSnapshot = savedSnapshot;
    m_nFlags &= ~kInUpdate;
}

// Replaced states still fading out count as playing too, since kCurrent is not looked at.
bool gcUIAnimationHandler::IsPlaying(const gcUITemplateInstance* instance, int channel) const {
    if (const gcUIAnimationState* s = m_pHead) do {
            if (s->instance == instance && (channel < 0 || s->channel == channel)) return true;
            s = s->next;
        } while (s != m_pHead);
    return false;
}

// Sends no events. The head is read afresh each round because Unlink moves it.
void gcUIAnimationHandler::DeleteAllStates() {
    AnimSnapshot* snapshot = AnimSnapshotOf(this);
    while (gcUIAnimationState* s = m_pHead) {
        Unlink(s);
        AnimForget(snapshot, s);
        DeleteState(s);
    }
}

void gcUIAnimationHandler::DeleteStates(const gcUITemplateInstance* instance) {
    AnimSnapshot* snapshot = AnimSnapshotOf(this);
    // Each deletion breaks the walk, so the search starts again from the head until no state of
    // the instance is left.
    for (;;) {
        gcUIAnimationState* found = nullptr;
        if (gcUIAnimationState* s = m_pHead) do {
                if (s->instance == instance) found = s;
                s = s->next;
            } while (!found && s != m_pHead);
        if (!found) return;
        Unlink(found);
        AnimForget(snapshot, found);
        DeleteState(found);
    }
}

// Each state is preceded by true and the list ends with false, so no count is stored. The order
// and widths of the fields must match Read.
void gcUIAnimationHandler::Write(cOutStream& out) const {
    if (const gcUIAnimationState* s = m_pHead) do {
            out.Write(true);
            out.Write(s->flags, 32, false);
            out.Write(static_cast<const cHandle&>(s->animation));
            s->length.Write(out);
            s->time.Write(out);
            out.Write(s->channel, 32, false);
            out.Write(s->blendCounter, 32, false);
            gcUITemplateInstance::Write(out, s->instance);
            s = s->next;
        } while (s != m_pHead);
    out.Write(false);
}

bool gcUIAnimationHandler::Read(cInStream& in) {
    DeleteAllStates();
    for (;;) {
        bool more = false;
        in.Read(more);
        // Tested before `more` is used, so a stream cut short is not taken for the end of the
        // list.
        if (in.IsUnderflow()) return false;
        if (!more) return true;
        // Read into a local first: if the stream ends midway, no half-filled state gets into the
        // ring.
        gcUIAnimationState read;
        in.Read(read.flags, 32, false);
        in.Read(read.animation);
        read.length.Read(in);
        read.time.Read(in);
        in.Read(read.channel, 32, false);
        in.Read(read.blendCounter, 32, false);
        gcUITemplateInstance* instance = nullptr;
        if (!gcUITemplateInstance::Read(in, instance) || in.IsUnderflow()) return false;
        // A state for no instance would have nothing to animate.
        if (!instance) continue;
        gcUIAnimationState* state = NewState();
        if (!state) continue;
        // Keeps only the known bits, whatever else the stream holds.
        state->flags = read.flags & (gcUIAnimationState::kCurrent | gcUIAnimationState::kReportBlend |
                                     gcUIAnimationState::kReverse);
        state->animation = read.animation;
        state->length = read.length;
        state->time = read.time;
        state->channel = read.channel;
        // A negative counter would never equal 0, and the state could then neither report its
        // blend nor finish.
        state->blendCounter = read.blendCounter > 0 ? read.blendCounter : 0;
        state->instance = instance;
        // Appending keeps the order in which the states were written.
        Link(state, nullptr);
    }
}
