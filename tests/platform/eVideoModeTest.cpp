// Video mode, frame buffers and command FIFOs: the mode chosen from the console
// settings, the black frames of a switch to progressive scan, the pool and its
// buffers, and the hand-over of frames through draw-done.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cMem.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "tests/support/PlatformFixture.h"

namespace {

// What the front end's two-frame flush saw each time it ran.
struct FlushLog {
    int calls = 0;
    int whileBlack = 0;
    // Flushes made once the FIFOs and the draw-done callback were in place.
    int withFifosReady = 0;
};
// Plain globals, because the front-end hooks are bare function pointers with nowhere to carry a
// test's state. SetUp resets them.
FlushLog g_flush;
bool g_initResult = true;
int g_uninitCalls = 0;
bool g_buffersFreedFirst = false;

void RecordFlush() {
    // Stands in for the real flush and presents nothing: it only notes the state of the display
    // and FIFOs at the moment of the call, which is how the tests check the order of the bring-up.
    ++g_flush.calls;
    if (host::VIBlack()) ++g_flush.whileBlack;
    if (eVideoPlatform::s_pFifoObjA && host::GXState().drawDoneCallback == &eVideoPlatform::DrawDoneCallback)
        ++g_flush.withFifosReady;
}
// The answer is set by the test, so that a failing front end can be played as well.
bool RecordVideoInit() { return g_initResult; }
void RecordUninit() {
    ++g_uninitCalls;
    // Looks at the buffers while the front end is shutting down. Null pointers at this moment
    // prove that they were released first; checking after Uninitialize could not show the order.
    g_buffersFreedFirst = eVideoPlatform::s_pFifoA == nullptr && eVideoPlatform::s_pool.GetAllocator()->GetStart() == nullptr;
}

class VideoPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetSC();
        fixture::ResetVideoHost();
        host::TakeCacheStores();
        saved = eVideoPlatform::s_frontEnd;
        // Value-initialised, so every hook a test does not set is null.
        eVideoPlatform::s_frontEnd = eVideoPlatform::eFrontEnd{};
        eVideoPlatform::s_frontEnd.flush = &RecordFlush;
        eVideoPlatform::s_nCurBuffer = 0;
        g_flush = FlushLog{};
        g_initResult = true;
        g_uninitCalls = 0;
        g_buffersFreedFirst = false;
    }
    void TearDown() override {
        // Also runs after tests that never made buffers or have already freed them, which
        // FreeBuffers has to accept.
        eVideoPlatform::FreeBuffers();
        eVideoPlatform::s_frontEnd = saved;
        host::ResetGX();
        host::ResetVI();
        host::ResetSC();
    }

    // The scan argument is the mode the display is in before the bring-up, while progressive is
    // the user's setting; the two together decide whether a switch takes place. Call this before
    // Preinitialize or SetVideoMode, which read these settings.
    static void Console(u32 format, bool progressive, bool cable, bool eurgb60, u32 scan) {
        host::SetTvFormat(format);
        host::SetComponentCable(cable);
        host::SetScanMode(scan);
        host::SetSCProgressiveMode(progressive ? SC_PROGRESSIVE_MODE_ON : SC_PROGRESSIVE_MODE_OFF);
        host::SetSCEuRgb60Mode(eurgb60 ? SC_EURGB60_MODE_ON : SC_EURGB60_MODE_OFF);
    }

    static bool InPool(const void* p, unsigned int size) {
        const char* start = static_cast<const char*>(eVideoPlatform::s_pool.GetAllocator()->GetStart());
        const char* c = static_cast<const char*>(p);
        // The end may coincide with the end of the pool. A pool without memory contains nothing,
        // hence the check of start.
        return start && c >= start && c + size <= start + eVideoPlatform::s_pool.GetAllocator()->GetAllocatedSize();
    }

    // The front end is static and shared with other tests, so TearDown puts it back.
    eVideoPlatform::eFrontEnd saved;
};

struct ModeCase {
    const char* name;
    u32 format;
    bool progressive, cable, eurgb60;
    u32 scanBefore;
    VITVMode tvMode;
    int height;       // frame buffers are 640 wide in every mode
    // The expected eVideo::s_videoMode as a number: in the table below 0 goes with NTSC and MPAL,
    // 1 with 50 Hz PAL and 3 with EURGB60 at 60 Hz.
    int videoMode;
    int flushes;      // front-end flushes of two black frames: 52 when switching to progressive scan, else 2
    // The picture is centred on a line of 720: 680 + 2 x 20 and 700 + 2 x 10.
    int visibleWidth, visibleX;
};

// Progressive scan needs both the setting and the component cable, and PAL ignores both. On
// EURGB60 progressive scan wins over the 50 Hz setting, as the row with eurgb60 false shows. The
// long run of black frames appears only if the display was interlaced before.
const ModeCase kModes[] = {
    {"ntsc", VI_NTSC, false, false, false, VI_INTERLACE, VI_TVMODE_NTSC_INT, 480, 0, 2, 680, 20},
    {"ntsc switching to progressive", VI_NTSC, true, true, false, VI_INTERLACE, VI_TVMODE_NTSC_PROG, 480, 0, 52, 680, 20},
    {"ntsc already progressive", VI_NTSC, true, true, false, VI_PROGRESSIVE, VI_TVMODE_NTSC_PROG, 480, 0, 2, 680, 20},
    {"ntsc progressive set, no cable", VI_NTSC, true, false, false, VI_INTERLACE, VI_TVMODE_NTSC_INT, 480, 0, 2, 680, 20},
    {"mpal", VI_MPAL, false, false, false, VI_INTERLACE, VI_TVMODE_NTSC_INT, 480, 0, 2, 680, 20},
    {"pal whatever the settings", VI_PAL, true, true, true, VI_INTERLACE, VI_TVMODE_PAL_INT, 528, 1, 2, 700, 10},
    {"eurgb60 at 60 Hz", VI_EURGB60, false, false, true, VI_INTERLACE, VI_TVMODE_EURGB60_INT, 480, 3, 2, 680, 20},
    {"eurgb60 at 50 Hz", VI_EURGB60, false, false, false, VI_INTERLACE, VI_TVMODE_PAL_INT, 528, 1, 2, 700, 10},
    {"eurgb60 switching to progressive", VI_EURGB60, true, true, false, VI_INTERLACE, VI_TVMODE_EURGB60_PROG, 480, 3, 52, 680, 20},
    {"eurgb60 progressive set, no cable", VI_EURGB60, true, false, true, VI_INTERLACE, VI_TVMODE_EURGB60_INT, 480, 3, 2, 680, 20},
};

TEST_F(VideoPlatform, ChoosesTheModeFromTheConsoleSettings) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset display, and Console comes after it so that the reset
        // cannot undo the scan mode it sets.
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        Console(c.format, c.progressive, c.cable, c.eurgb60, c.scanBefore);
        g_flush = FlushLog{};

        ASSERT_TRUE(eVideoPlatform::Preinitialize());
        EXPECT_EQ(eVideoPlatform::s_nFBWidth, 640);
        EXPECT_EQ(eVideoPlatform::s_nFBHeight, c.height);
        EXPECT_EQ(static_cast<int>(eVideo::s_videoMode), c.videoMode);
        const GXRenderModeObj* shown = host::VIDisplayMode();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->tvMode, c.tvMode);
        EXPECT_EQ(shown->viWidth, c.visibleWidth);
        EXPECT_EQ(shown->viXOrigin, c.visibleX);
        EXPECT_EQ(shown->fbWidth, 640);
        EXPECT_EQ(shown->xfbHeight, c.height);
        // The SDK builds tvMode as the format times 4 plus the scan mode, so the remainder is the
        // scan mode.
        EXPECT_EQ(VIGetScanMode(), static_cast<u32>(c.tvMode % 4));

        // Black frames: all before the display is unblacked, none before the FIFOs exist.
        EXPECT_EQ(g_flush.calls, c.flushes);
        // Equal to the total, so not one flush ran with the picture visible; the next line says
        // the same of the FIFOs.
        EXPECT_EQ(g_flush.whileBlack, c.flushes);
        EXPECT_EQ(g_flush.withFifosReady, c.flushes);
        EXPECT_FALSE(host::VIBlack());
        eVideoPlatform::FreeBuffers();
    }
}

TEST_F(VideoPlatform, ASwitchToProgressiveScanPresents104BlackFrames) {
    Console(VI_NTSC, true, true, false, VI_INTERLACE);
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    // Each flush stands for two frames: 52 x 2 = 104.
    EXPECT_EQ(g_flush.whileBlack * 2, 104);
}

TEST_F(VideoPlatform, SetVideoModeBlacksTheDisplayOnlyWhenSwitchingScanMode) {
    struct {
        bool progressive;
        u32 scanBefore;
        bool switching;
    } cases[] = {{true, VI_INTERLACE, true}, {true, VI_PROGRESSIVE, false}, {false, VI_INTERLACE, false}};
    for (const auto& c : cases) {
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        Console(VI_NTSC, c.progressive, true, false, c.scanBefore);
        // SetVideoMode is called here without Preinitialize, so the test has to start the video
        // interface itself.
        VIInit();
        // The display starts out visible, so black afterwards can only come from SetVideoMode.
        VISetBlack(FALSE);
        VIFlush();
        u32 waits = host::RetraceWaits();
        EXPECT_EQ(eVideoPlatform::SetVideoMode(), c.switching);
        EXPECT_EQ(host::VIBlack(), c.switching);
        // Two retraces are waited for whether or not the scan mode changes.
        EXPECT_EQ(host::RetraceWaits() - waits, 2u);
        EXPECT_EQ(eVideoPlatform::s_nAAOffset, 2);
    }
}

TEST_F(VideoPlatform, RecordsTheConsolesAspectRatio) {
    // Wide comes first and 4:3 second, so the second pass also shows that the flag is cleared
    // again and not just set.
    for (u8 aspect : {SC_ASPECT_RATIO_16x9, SC_ASPECT_RATIO_4x3}) {
        host::SetSCAspectRatio(aspect);
        VIInit();
        eVideoPlatform::SetVideoMode();
        EXPECT_EQ(eVideoPlatform::s_bWidescreen, aspect == SC_ASPECT_RATIO_16x9);
    }
}

TEST_F(VideoPlatform, SizesThePoolForTheModeAndPlacesEveryBufferInIt) {
    struct {
        u32 format;
        // For NTSC 640 x 480 = 307,200 pixels: 2,457,600 for video memory, 2,097,152 for two FIFOs
        // of 1 MB, 1,228,800 for two frame buffers and 1,024 for the small objects, in all
        // 5,784,576. A new buffer in the pool needs this sum raised.
        unsigned int poolBytes;   // W x H x 8 + 2 MB + W x H x 4 + 1 KB
        unsigned int bufferBytes; // 640 x H x 2
    } cases[] = {{VI_NTSC, 5784576, 614400}, {VI_PAL, 6153216, 675840}};
    for (const auto& c : cases) {
        Console(c.format, false, false, false, VI_INTERLACE);
        host::TakeCacheStores();
        ASSERT_TRUE(eVideoPlatform::Preinitialize());
        cMemAllocator* a = eVideoPlatform::s_pool.GetAllocator();
        EXPECT_EQ(a->GetAllocatedSize(), c.poolBytes);

        const void* fifos[] = {eVideoPlatform::s_pFifoA, eVideoPlatform::s_pFifoB};
        for (const void* f : fifos) {
            EXPECT_TRUE(InPool(f, 0x100000));
            // The FIFOs and frame buffers are handed to the hardware, which takes addresses in
            // steps of 32 bytes.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 32, 0u);
        }
        const void* objects[] = {eVideoPlatform::s_pFifoObjA, eVideoPlatform::s_pFifoObjB};
        for (const void* o : objects) EXPECT_TRUE(InPool(o, 128));
        // Eight bytes a pixel. The allocator laid over this block must manage exactly the same
        // number of bytes.
        unsigned int vramBytes = 640u * static_cast<unsigned int>(eVideoPlatform::s_nFBHeight) * 8;
        EXPECT_TRUE(InPool(eVideoPlatform::s_pVRAM, vramBytes));
        EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetTotalSize(), vramBytes);

        // Both frame buffers zeroed and written back before the display reads them.
        std::vector<host::CacheStore> stores = host::TakeCacheStores();
        for (void* b : eVideoPlatform::s_pBuffer) {
            ASSERT_TRUE(InPool(b, c.bufferBytes));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
            const unsigned char* bytes = static_cast<const unsigned char*>(b);
            // Comparing the buffer with itself one byte on means each byte equals the next; with
            // the first one zero, all of them are.
            EXPECT_TRUE(bytes[0] == 0 && bytes[c.bufferBytes - 1] == 0 &&
                        memcmp(bytes, bytes + 1, c.bufferBytes - 1) == 0);
            bool stored = false;
            // The synchronous store is required here: the zeros must have reached memory before
            // the video interface starts to read the buffer.
            for (const host::CacheStore& s : stores) stored |= s.start == b && s.size == c.bufferBytes && s.sync;
            EXPECT_TRUE(stored);
        }
        EXPECT_EQ(host::VIShownFrameBuffer(), eVideoPlatform::s_pBuffer[0]);
        eVideoPlatform::FreeBuffers();
    }
}

TEST_F(VideoPlatform, SetsUpTheGraphicsProcessorForTheMode) {
    // PAL is used because its 528 lines differ from the 480 of the other modes, so a height left
    // fixed at 480 would fail.
    Console(VI_PAL, false, false, false, VI_INTERLACE);
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    const host::GXSettings& gx = host::GXState();
    EXPECT_EQ(gx.scissor[2], 640u);
    EXPECT_EQ(gx.scissor[3], 528u);
    EXPECT_EQ(gx.dispCopySrc[2], 640);
    EXPECT_EQ(gx.dispCopySrc[3], 528);
    EXPECT_EQ(gx.dispCopyDstWidth, 640);
    EXPECT_EQ(gx.dispCopyDstHeight, 528);
    // 528 lines are copied to 528, so there is no vertical stretch.
    EXPECT_EQ(gx.dispCopyYScale, 1.0f);
    EXPECT_EQ(gx.dispCopyGamma, GX_GM_1_0);
    EXPECT_EQ(gx.pixelFormat, GX_PF_RGBA6_Z24);
    EXPECT_EQ(gx.zFormat, GX_ZC_LINEAR);
    EXPECT_EQ(gx.fieldMode, GX_FALSE);
    EXPECT_EQ(gx.halfAspectRatio, GX_FALSE);
    EXPECT_EQ(gx.aa, GX_FALSE);
    EXPECT_EQ(gx.verticalFilter, GX_TRUE);
    // The seven filter weights have to be those of the render mode chosen for PAL.
    EXPECT_EQ(memcmp(gx.vfilter, GXPal528IntDf.vfilter, 7), 0);
    EXPECT_FALSE(eVideoPlatform::AAEnabled());

    // The processor records into FIFO A while the graphics processor reads B.
    EXPECT_EQ(host::GXCPUFifo(), eVideoPlatform::s_pFifoObjA);
    EXPECT_EQ(host::GXGPFifo(), eVideoPlatform::s_pFifoObjB);
    EXPECT_EQ(host::GXCPUFifo()->base, eVideoPlatform::s_pFifoA);
    EXPECT_EQ(host::GXGPFifo()->base, eVideoPlatform::s_pFifoB);
    // Unlinked FIFOs keep the graphics processor away from commands that are still being recorded.
    EXPECT_FALSE(host::GXFifosLinked());
    EXPECT_EQ(host::GXCalls(host::GXCall::kInit), 1u);
    EXPECT_EQ(host::GXCalls(host::GXCall::kDrawDone), 1u);
    EXPECT_EQ(gx.drawDoneCallback, &eVideoPlatform::DrawDoneCallback);
    // Starts at 1, because the first frame waits for a predecessor that does not exist. At 0 that
    // first wait would never end.
    EXPECT_EQ(OSGetSemaphoreCount(&eVideoPlatform::s_drawDoneSema), 1);
    EXPECT_TRUE(host::DimmingEnabled());
}

TEST_F(VideoPlatform, CopyFilterNoneSwitchesOffAntiAliasingAndTheVerticalFilter) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    // Read after the bring-up, which may set the filter itself; only the difference counts.
    u32 before = host::GXCalls(host::GXCall::kSetCopyFilter);
    eVideoPlatform::SetCopyFilterNone();
    EXPECT_EQ(host::GXState().verticalFilter, GX_FALSE);
    EXPECT_EQ(host::GXState().aa, GX_FALSE);
    eVideoPlatform::SetCopyFilterNormal();
    EXPECT_EQ(host::GXState().verticalFilter, GX_TRUE);
    EXPECT_EQ(host::GXCalls(host::GXCall::kSetCopyFilter) - before, 2u);
}

TEST_F(VideoPlatform, FreeBuffersReturnsEverythingAndASecondCallFreesNothing) {
    // Measured before the bring-up, so that a leak from either of the two calls below shows in the
    // free space at the end.
    unsigned int auxFree = cPlatformHeapFree(true);
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    ASSERT_TRUE(eVideoPlatform::Preinitialize());  // a second bring-up reuses nothing and leaks nothing
    eVideoPlatform::FreeBuffers();
    EXPECT_EQ(eVideoPlatform::s_pFifoA, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pFifoB, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pFifoObjA, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pFifoObjB, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pBuffer[0], nullptr);
    EXPECT_EQ(eVideoPlatform::s_pBuffer[1], nullptr);
    EXPECT_EQ(eVideoPlatform::s_pVRAM, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pool.GetAllocator()->GetStart(), nullptr);
    EXPECT_EQ(cPlatformHeapFree(true), auxFree);
    eVideoPlatform::FreeBuffers();
    // The pointers are null by now, so the second call has nothing to return and the free space
    // stays put.
    EXPECT_EQ(cPlatformHeapFree(true), auxFree);
}

TEST_F(VideoPlatform, InitializePresentsTwoBlackFramesAfterTheFrontEnd) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    eVideoPlatform::s_frontEnd.initialize = &RecordVideoInit;
    // Forgets the flushes Preinitialize made, leaving those of Initialize to be counted.
    g_flush = FlushLog{};
    EXPECT_TRUE(eVideoPlatform::Initialize());
    EXPECT_EQ(g_flush.calls, 1);
    // The display is black again during the flush and visible only afterwards, so no half-prepared
    // picture is shown.
    EXPECT_EQ(g_flush.whileBlack, 1);
    EXPECT_FALSE(host::VIBlack());
}

TEST_F(VideoPlatform, InitializeFailsWithTheFrontEndAndLeavesTheDisplayAlone) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    g_initResult = false;
    eVideoPlatform::s_frontEnd.initialize = &RecordVideoInit;
    g_flush = FlushLog{};
    // Compared below, so that a failed start can be seen not to have pushed any setting to the
    // display.
    u32 flushes = host::VIFlushes();
    EXPECT_FALSE(eVideoPlatform::Initialize());
    EXPECT_EQ(g_flush.calls, 0);
    EXPECT_EQ(host::VIFlushes(), flushes);
    // Without a front end there is nothing to initialise the engine with.
    eVideoPlatform::s_frontEnd.initialize = nullptr;
    EXPECT_FALSE(eVideoPlatform::Initialize());
}

TEST_F(VideoPlatform, UninitializeFreesTheBuffersBeforeTheFrontEnd) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    eVideoPlatform::s_frontEnd.uninitialize = &RecordUninit;
    // The front end's hook records during this call whether the buffers had already gone.
    eVideoPlatform::Uninitialize();
    EXPECT_EQ(g_uninitCalls, 1);
    EXPECT_TRUE(g_buffersFreedFirst);
}

// One frame as the flip hands it over: its draw-done token, the wait for the
// frame before, the swap.
void Frame() {
    // The token must go in before the swap, since it belongs to the commands being recorded and
    // runs with them. The wait in between takes the semaphore count of the previous frame, so that
    // NextFIFO does not take back a FIFO still being read.
    GXSetDrawDone();
    eVideoPlatform::WaitForGPU();
    eVideoPlatform::NextFIFO();
}

TEST_F(VideoPlatform, TheGraphicsProcessorRunsAFrameOnlyOnceTheFifosAreSwapped) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    // Names taken before the swap, because NextFIFO exchanges the static pointers.
    GXFifoObj* recorded = eVideoPlatform::s_pFifoObjA;
    void* recordedBuffer = eVideoPlatform::s_pFifoA;
    GXFifoObj* idle = eVideoPlatform::s_pFifoObjB;
    u32 reached = host::GXDrawDoneTokensReached();

    GXSetDrawDone();
    EXPECT_EQ(host::GXDrawDoneTokensReached(), reached) << "recorded, not yet executed";
    eVideoPlatform::WaitForGPU();  // the count of 1 at start stands for the frame before
    // The wait took the initial count. A second wait before the swap would block, as the token
    // that refills it sits in a FIFO nobody reads yet.
    EXPECT_EQ(OSGetSemaphoreCount(&eVideoPlatform::s_drawDoneSema), 0);

    eVideoPlatform::NextFIFO();
    EXPECT_EQ(host::GXDrawDoneTokensReached(), reached + 1);
    // The graphics processor reached the token, and the draw-done callback gave the semaphore its
    // count back.
    EXPECT_EQ(OSGetSemaphoreCount(&eVideoPlatform::s_drawDoneSema), 1);
    EXPECT_EQ(eVideoPlatform::s_pFifoObjB, recorded);
    // The buffer moves together with its FIFO object; exchanging only one of them would pair an
    // object with the wrong memory.
    EXPECT_EQ(eVideoPlatform::s_pFifoB, recordedBuffer);
    EXPECT_EQ(host::GXGPFifo(), recorded);
    EXPECT_EQ(host::GXCPUFifo(), idle);
    // The FIFO now recorded into is rewound to its base, with read and write pointers equal, so it
    // starts empty.
    EXPECT_EQ(idle->writePtr, idle->base);
    EXPECT_EQ(idle->readPtr, idle->base);
    EXPECT_GE(host::PPCSyncs(), 1u);
}

TEST_F(VideoPlatform, DrawDoneStaysBalancedOverManyFrames) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    u32 reached = host::GXDrawDoneTokensReached();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(host::GXDrawDoneTokensReached(), reached + 10);
    // Each frame takes one count and returns one. After ten frames a surplus would let a wait pass
    // too early, and a shortage would already have blocked.
    EXPECT_EQ(OSGetSemaphoreCount(&eVideoPlatform::s_drawDoneSema), 1);
}

TEST_F(VideoPlatform, WaitForGPUPollsUntilTheGraphicsProcessorIsIdle) {
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    host::SetGPBusyPolls(3);
    u32 polls = host::GXCalls(host::GXCall::kGetGPStatus);
    eVideoPlatform::WaitForGPU();
    // Three polls find the processor busy and the fourth finds it idle. No token was set here; the
    // count of 1 from the start lets the semaphore wait through.
    EXPECT_EQ(host::GXCalls(host::GXCall::kGetGPStatus) - polls, 4u);
}

}  // namespace
