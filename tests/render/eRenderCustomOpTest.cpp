// The half-size blur's use of video memory: three buffers taken and all given
// back, and a blur that cannot have its third buffer draws nothing.
#include <gtest/gtest.h>

#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eRenderEntry.h"
#include "tests/support/RenderStateFixture.h"

namespace {

class eRenderCustomOpBlur : public RenderStateFixture {
protected:
    void TearDown() override {
        eVideoPlatform::s_vramAllocator.Reset(0, 0, 32);
        RenderStateFixture::TearDown();
    }
    alignas(32) static unsigned char s_vram[4 * 2048 + 64];
};
alignas(32) unsigned char eRenderCustomOpBlur::s_vram[4 * 2048 + 64];

TEST_F(eRenderCustomOpBlur, BuffersComeFromVideoMemoryAndGoBack) {
    // A 64 by 32 view blurs at 32 by 16: three buffers of 2,048 bytes. A blur that
    // runs copies four times: the reduced view, the saved corner, and each pass.
    struct {
        unsigned int room;
        u32 copies;
    } cases[] = {{3 * 2048, 4}, {2 * 2048 + 1024, 0}, {1024, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        eVideoPlatform::s_vramAllocator.Reset(reinterpret_cast<uintptr_t>(s_vram), c.room, 32);
        eDrawContext dc;
        const eViewport before(3, 4, 50, 60);
        dc.SetViewport(&before);
        Mark();
        eRenderCustomOp::Blur(dc, eViewport(0, 0, 64, 32));
        EXPECT_EQ(Since(host::GXCall::kCopyTex), c.copies);
        EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 0u);
        EXPECT_EQ(dc.GetViewport().x, 3);
        EXPECT_EQ(dc.GetViewport().height, 60);
    }
}

}  // namespace
