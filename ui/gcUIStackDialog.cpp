// The stack dialog: its own layer, one frame drawn per call.
#include "ui/gcUIStackDialog.h"

#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

gcUIStackDialog::gcUIStackDialog(gcUITemplate* dialogTemplate) : m_ui(nullptr, 0) {
    m_ui.SetViewport(static_cast<const eViewport*>(nullptr));
    gcEventParams params;
    m_pDialog = m_ui.OpenDialog(dialogTemplate, nullptr, nullptr, params, gcEventStackData());
}

gcUIStackDialog::~gcUIStackDialog() {
    if (m_pDialog) {
        gcEventParams params;
        m_ui.CloseDialog(m_pDialog, nullptr, params, gcEventStackData());
    }
    m_ui.CloseAllDialogs(true);
    m_ui.HandleDrawListCmds();
    m_ui.FreeDynamicInstances();
}

bool gcUIStackDialog::Draw() {
    m_ui.CopyUpdateToDrawState();
    eDrawContext dc;
    dc.SetDefaults();
    if (!dc.BeginFrame()) return false;
    dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0,
             nullptr);
    const eCamera camera = gcUI::SetScreenDrawState(dc);
    if (m_ui.WillDraw()) m_ui.DrawOverScreen(dc, camera);
    dc.EndFrame();
    eVideo::Flip();
    return true;
}
