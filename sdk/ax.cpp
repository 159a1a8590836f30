// Voice-mixer stand-in, frame side: its DMA callback runs the frame callback, then
// mixes the voices into one of two blocks and hands that block to the audio
// interface for the next period.
#include "sdk/ax.h"

#include <atomic>

#include "sdk/ai.h"
#include "sdk/ax_internal.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/os_cache.h"
#include "sdk/os_interrupt.h"

namespace {

alignas(32) s16 g_blocks[2][AX_SAMPLES_PER_FRAME * 2];
int g_blockIndex = 0;
std::atomic<bool> g_init{false};
AXUserCallback g_userCallback = nullptr;
u32 g_mode = AX_MODE_STEREO;
std::atomic<u64> g_frames{0};

void MixFrame() {
    g_blockIndex ^= 1;
    // The frame callback sets up this frame's voices (the engine's applies its mixer
    // settings there), so it comes before any voice is mixed.
    if (g_userCallback) g_userCallback();
    axinternal::MixVoices(g_blocks[g_blockIndex]);
    DCFlushRange(g_blocks[g_blockIndex], AX_FRAME_BYTES);
    AIInitDMA(g_blocks[g_blockIndex], AX_FRAME_BYTES);
    g_frames.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void AXInit() {
    if (g_init) return;
    if (!AIIsInitialized()) AIInit(nullptr);
    BOOL level = OSDisableInterrupts();
    for (auto& block : g_blocks)
        for (s16& s : block) s = 0;
    g_blockIndex = 0;
    g_mode = AX_MODE_STEREO;
    axinternal::ResetVoices();
    AIRegisterDMACallback(MixFrame);
    AIInitDMA(g_blocks[0], AX_FRAME_BYTES);
    g_init = true;
    OSRestoreInterrupts(level);
    AIStartDMA();
}

void AXQuit() {
    if (!g_init) return;
    BOOL level = OSDisableInterrupts();
    AIRegisterDMACallback(nullptr);
    g_userCallback = nullptr;
    g_init = false;
    OSRestoreInterrupts(level);
    AIStopDMA();
}

BOOL AXIsInit() { return g_init ? TRUE : FALSE; }

AXUserCallback AXRegisterCallback(AXUserCallback callback) {
    axinternal::InterruptGuard guard;
    AXUserCallback old = g_userCallback;
    g_userCallback = callback;
    return old;
}

void AXSetMode(u32 mode) {
    axinternal::InterruptGuard guard;
    g_mode = mode == AX_MODE_SURROUND ? AX_MODE_SURROUND : AX_MODE_STEREO;
}

u32 AXGetMode() {
    axinternal::InterruptGuard guard;
    return g_mode;
}

namespace host {
u64 AXFramesMixed() { return g_frames.load(std::memory_order_relaxed); }

void ResetAX() {
    axinternal::InterruptGuard guard;
    axinternal::ResetVoices();
    g_mode = AX_MODE_STEREO;
}
}  // namespace host
