// The draw context's platform-independent half: defaults, the frame bracket and the
// development build's debug texts.
#include "render/eDrawContext.h"

#include "platform/eVideo.h"

eDrawContext::eDrawContext() {}

eDrawContext::~eDrawContext() {}

void eDrawContext::SetDefaults() {
    // Nothing sent yet: the next viewport and scissor go to the hardware whatever they are.
    m_bHaveViewport = false;
    m_bHaveScissor = false;
#if ENGINE_DEV
    m_nDebugTexts = 0;
#endif
}

bool eDrawContext::BeginFrame() {
    m_bInFrame = true;
#if ENGINE_DEV
    m_nDebugTexts = 0;
#endif
    BeginFramePlatform();
    SetViewport(nullptr, true);
    SetScissor(nullptr, true);
    return true;
}

void eDrawContext::EndFrame() {
    EndFramePlatform();
    m_bInFrame = false;
}

eViewport eDrawContext::FullScreen() {
    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    return eViewport(0, 0, w, h);
}

#if ENGINE_DEV
void eDrawContext::PrintDebugText(const char* text, float x, float y, const eColor& colour) {
    if (m_nDebugTexts >= kMaxDebugTexts) return;
    eDebugText& t = m_debugTexts[m_nDebugTexts++];
    t.text.Set("%s", text ? text : "");
    t.x = x;
    t.y = y;
    t.colour = colour;
}
#endif
