// Animation playback: each dialog's handler plays interface animations on its
// template instances, one state per animation, instance and channel, cross-fading a
// new animation over the one it replaces and telling the instance when an animation
// finished, looped or was replaced.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "ui/gcUIAnimation.h"

class cInStream;
class cOutStream;
class gcUITemplateInstance;

struct gcUIAnimationState {
    enum gcFlags : unsigned int {
        kCurrent = 0x1,      // the channel's current animation: its blend counts down
        kReportBlend = 0x2,  // report when the blend counter reaches 0
        kReverse = 0x4,
    };
    enum gcResult : int { kBlendFinished = 1, kLooped = 2, kFinished = 4 };

    // One step; answers a set of gcResult bits.
    int Update(cTimeValue dt);
    bool IsReversed() const { return (flags & kReverse) != 0; }

    unsigned int flags = 0;
    cHandleT<gcUIAnimation> animation;
    cTimeValue length{0};
    cTimeValue time{0};
    float speed = 1.0f;
    int channel = 0;
    int blendCounter = 0;
    gcUITemplateInstance* instance = nullptr;
    gcUIAnimationState* prev = nullptr;
    gcUIAnimationState* next = nullptr;
};

class gcUIAnimationHandler {
public:
    enum gcFlags : unsigned int { kInUpdate = 0x1 };
    // The most states one update visits.
    static constexpr int kMaxSnapshot = 200;

    gcUIAnimationHandler() = default;
    ~gcUIAnimationHandler() { DeleteAllStates(); }
    gcUIAnimationHandler(const gcUIAnimationHandler&) = delete;
    gcUIAnimationHandler& operator=(const gcUIAnimationHandler&) = delete;

    void PlayAnimation(cHandleT<gcUIAnimation> animation, gcUITemplateInstance* instance, int channel,
                       int blendFrames, float speed, bool continuePlaying, bool reverse);
    void Update(cTimeValue dt);
    // Any channel when the channel is negative.
    bool IsPlaying(const gcUITemplateInstance* instance, int channel) const;
    void DeleteAllStates();
    // Drops every state on the instance, silently: it is going away.
    void DeleteStates(const gcUITemplateInstance* instance);
    void Write(cOutStream& out) const;
    // False when the stream ran short; the states read whole are kept.
    bool Read(cInStream& in);

    gcUIAnimationState* GetHead() const { return m_pHead; }
    int GetNumStates() const;
    bool IsInUpdate() const { return (m_nFlags & kInUpdate) != 0; }

private:
    static gcUIAnimationState* NewState();
    static void DeleteState(gcUIAnimationState* state);
    void Link(gcUIAnimationState* state, gcUIAnimationState* after);
    void Unlink(gcUIAnimationState* state);
    // Ends every state before `current` in the snapshot on the same instance and
    // channel, telling the instance each was replaced.
    void DeleteOldStates(const gcUITemplateInstance* instance, int channel, gcUIAnimationState** snapshot, int count,
                         int current);
    static void Report(const gcUIAnimationState& state, int systemMessage);

    unsigned int m_nFlags = 0;
    gcUIAnimationState* m_pHead = nullptr;
};
