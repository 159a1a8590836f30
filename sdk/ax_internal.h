// What the voice mixer's units and its mixer-settings library share (sdk internal):
// the interrupt guard of their setters and the two steps of a frame that
// ax_voice.cpp provides to ax.cpp.
#pragma once
#include "sdk/ax.h"
#include "sdk/os_interrupt.h"

namespace axinternal {

// Interrupts disabled for a scope (a no-op inside a handler or an outer scope), so
// that a setter is never seen half done by the frame being mixed.
class InterruptGuard {
public:
    InterruptGuard() : m_level(OSDisableInterrupts()) {}
    ~InterruptGuard() { OSRestoreInterrupts(m_level); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    BOOL m_level;
};

// With interrupts disabled: every voice freed and cleared, the speaker outputs emptied.
void ResetVoices();
// With interrupts disabled: mixes every running voice's next frame into `block`
// (interleaved stereo, AX_SAMPLES_PER_FRAME pairs) and the speaker outputs.
void MixVoices(s16* block);

}  // namespace axinternal
