// A graphics processor brought up on one shared FIFO (so every command runs at once)
// with an NTSC render mode, the vertex formats configured and the render state reset.
#pragma once
#include <gtest/gtest.h>

#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

// The bring-up and tear-down themselves, for fixtures that need them beside others.
struct RenderStateHost {
    struct alignas(32) Fifo {
        unsigned char bytes[GX_FIFO_MINSIZE];
    };

    void Up() {
        host::ResetGX();
        GXInit(&m_fifo, sizeof m_fifo);
        m_savedMode = eVideoPlatform::s_renderMode;
        eVideoPlatform::s_renderMode = GXNtsc480IntDf;
        eVideoPlatform::ConfigureVertexFormats();
        eVideoPlatform::ResetState();
    }
    void Down() {
        eVideoPlatform::s_renderMode = m_savedMode;
        eVideoPlatform::s_rstate = {};
        eVideoPlatform::s_prevState = {};
        host::ResetGX();
    }

    Fifo m_fifo;
    GXRenderModeObj m_savedMode;
};

class RenderStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_host.Up();
        Mark();
    }
    void TearDown() override { m_host.Down(); }

    // Counts from here on.
    void Mark() {
        for (int i = 0; i < static_cast<int>(host::GXCall::kCount); ++i)
            m_marks[i] = host::GXCalls(static_cast<host::GXCall>(i));
        m_written = host::GXCommandsWritten();
    }
    u32 Since(host::GXCall kind) const {
        return host::GXCalls(kind) - m_marks[static_cast<int>(kind)];
    }
    // Commands sent to the FIFO since the mark.
    u32 Commands() const { return host::GXCommandsWritten() - m_written; }

    static const host::GXPixelState& P() { return host::GXPixel(); }
    static eVideoPlatform::eRenderStateData& S() { return eVideoPlatform::s_rstate; }

    RenderStateHost m_host;
    u32 m_marks[static_cast<int>(host::GXCall::kCount)] = {};
    u32 m_written = 0;
};
