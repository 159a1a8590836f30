// Voice-mixer stand-in: its DMA callback mixes each 96-sample frame into one of
// two blocks and hands that block to the audio interface. No voice exists yet,
// so every frame is silence.
#include "sdk/ax.h"

#include <atomic>
#include <cstring>

#include "sdk/ai.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/os_cache.h"
#include "sdk/os_interrupt.h"

namespace {

alignas(32) s16 g_blocks[2][AX_SAMPLES_PER_FRAME * 2];
int g_blockIndex = 0;
std::atomic<bool> g_init{false};
AXUserCallback g_userCallback = nullptr;
std::atomic<u64> g_frames{0};

void MixFrame() {
    g_blockIndex ^= 1;
    if (g_userCallback) g_userCallback();
    memset(g_blocks[g_blockIndex], 0, AX_FRAME_BYTES);
    DCFlushRange(g_blocks[g_blockIndex], AX_FRAME_BYTES);
    AIInitDMA(g_blocks[g_blockIndex], AX_FRAME_BYTES);
    g_frames.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void AXInit() {
    if (g_init) return;
    if (!AIIsInitialized()) AIInit(nullptr);
    BOOL level = OSDisableInterrupts();
    memset(g_blocks, 0, sizeof g_blocks);
    g_blockIndex = 0;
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
    BOOL level = OSDisableInterrupts();
    AXUserCallback old = g_userCallback;
    g_userCallback = callback;
    OSRestoreInterrupts(level);
    return old;
}

namespace host {
u64 AXFramesMixed() { return g_frames.load(std::memory_order_relaxed); }
}  // namespace host
