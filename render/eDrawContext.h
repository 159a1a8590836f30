// The draw context: one frame's drawing state, made on the stack of whoever draws.
// This holds the frame bracket, clearing, the viewport and scissor, and the
// development build's record of the debug texts printed in the frame.
#pragma once
#include "core/cStr.h"
#include "math/eColor.h"
#include "render/eViewport.h"

class eCamera;

class eDrawContext {
public:
    // Clear flags.
    enum : unsigned int {
        kClearColor = 0x1,
        kClearDepth = 0x2,
        kClearStencil = 0x4,
    };

    eDrawContext();
    ~eDrawContext();
    eDrawContext(const eDrawContext&) = delete;
    eDrawContext& operator=(const eDrawContext&) = delete;

    // Back to the default state before a frame.
    void SetDefaults();
    // Starts drawing a frame into the frame buffer: the scene begins and the whole
    // buffer becomes the viewport and the scissor. Answers true.
    bool BeginFrame();
    // Ends the frame: the picture goes to the frame buffer the next flip presents,
    // and the graphics processor signals when it has finished.
    void EndFrame();
    bool IsInFrame() const { return m_bInFrame; }

    // On this platform only the copy-clear colour (0xAARRGGBB) and the maximum
    // depth are set; the frame end clears with them.
    void Clear(unsigned int flags, unsigned int colour, float depth, unsigned char stencil, const eViewport* viewport);
    // Null means the whole frame buffer; nothing is sent when the rectangle equals
    // the last one and force is false.
    void SetViewport(const eViewport* viewport, bool force);
    void SetScissor(const eViewport* viewport, bool force);
    const eViewport& GetViewport() const { return m_viewport; }
    // Loads the camera's projection, takes its view matrix into the render-state
    // shadow and sets the fog from it.
    void SetCamera(const eCamera& camera);
    const eViewport& GetScissor() const { return m_scissor; }

#if ENGINE_DEV
    // Debug texts printed this frame (the frame-rate overlay), in screen units of
    // the orthographic screen camera, left edge and top.
    struct eDebugText {
        cStr text;
        float x = 0.0f;
        float y = 0.0f;
        eColor colour;
    };
    static constexpr int kMaxDebugTexts = 8;
    // Height of a line of debug text.
    static constexpr float kDebugTextHeight = 16.0f;
    // A full frame refuses further texts quietly.
    void PrintDebugText(const char* text, float x, float y, const eColor& colour);
    int GetNumDebugTexts() const { return m_nDebugTexts; }
    const eDebugText& GetDebugText(int i) const { return m_debugTexts[i]; }
#endif

private:
    // The whole frame buffer.
    static eViewport FullScreen();
    // The platform's frame begin (scene begin) and end (scene end, the texture
    // cache forgotten).
    void BeginFramePlatform();
    void EndFramePlatform();

    bool m_bInFrame = false;
    bool m_bHaveViewport = false;
    bool m_bHaveScissor = false;
    eViewport m_viewport;
    eViewport m_scissor;
#if ENGINE_DEV
    eDebugText m_debugTexts[kMaxDebugTexts];
    int m_nDebugTexts = 0;
#endif
};
