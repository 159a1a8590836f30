// The six viewport records.
#include "ui/gcViewport.h"

#include <cstdio>

#include "entity/gcEntity.h"
#include "game/gcGame.h"

cDEFINE_TYPE(gcViewport, cBase, 238, "Viewport", nullptr, nullptr, 4, 0);

namespace {

gcViewport* s_viewports[gcViewport::kNumViewports] = {};

// The game tells pool resets to the viewports through its hook.
[[maybe_unused]] const bool s_bPoolResetHooked = (gcGame::s_onMemPoolResetHook = &gcViewport::OnMemPoolResetAll, true);

}  // namespace

void gcViewport::AssignCopy(const cBase* source) {
    if (const gcViewport* other = dcast<const gcViewport*>(source)) {
        m_camera = other->m_camera;
        m_bActive = other->m_bActive;
        m_b3D = other->m_b3D;
    }
}

void gcViewport::GetName(char* out) const { sprintf(out, "Viewport%i", m_nIndex + 1); }

eWorld* gcViewport::s_pWorld = nullptr;

void gcViewport::AddToWorld(eWorld* world) { s_pWorld = world; }

void gcViewport::RemoveFromWorld() { s_pWorld = nullptr; }

void gcViewport::UpdateAll(cTimeValue dt, bool mapPaused, bool) {
    for (gcViewport* v : s_viewports)
        if (v && v->m_bActive) v->m_ui.Update(dt, mapPaused);
    gcUI::s_fullscreenUI.Update(dt, mapPaused);
}

void gcViewport::CopyUpdateToDrawState() {
    for (gcViewport* v : s_viewports) {
        if (!v) continue;
        v->m_camera.CopyUpdateToDrawState();
        v->m_ui.CopyUpdateToDrawState();
    }
    gcUI::s_fullscreenUI.CopyUpdateToDrawState();
}

bool gcViewport::PausesGame() {
    if (gcUI::s_fullscreenUI.PausesGame()) return true;
    for (const gcViewport* v : s_viewports)
        if (v && v->m_bActive && v->m_ui.PausesGame()) return true;
    return false;
}

bool gcViewport::HasOpenUIDialogs() {
    if (gcUI::s_fullscreenUI.HasOpenDialogs()) return true;
    for (const gcViewport* v : s_viewports)
        if (v && v->m_bActive && v->m_ui.HasOpenDialogs()) return true;
    return false;
}

void gcViewport::CloseAllDialogs(bool destroy) {
    for (gcViewport* v : s_viewports)
        if (v) v->m_ui.CloseAllDialogs(destroy);
    gcUI::s_fullscreenUI.CloseAllDialogs(destroy);
}

void gcViewport::ResetAll() {
    for (gcViewport* v : s_viewports)
        if (v) v->m_bActive = false;
    CloseAllDialogs(false);
    s_pWorld = nullptr;
}

gcViewport* gcViewport::Get(int index) { return index >= 0 && index < kNumViewports ? s_viewports[index] : nullptr; }

gcViewport* gcViewport::GetFromEntity(const gcEntity* entity) {
    if (!entity) return nullptr;
    for (gcViewport* v : s_viewports)
        if (v && v->m_bActive && v->m_camera.GetFollowed() == entity) return v;
    return nullptr;
}

void gcViewport::InitializeViewports() {
    for (int i = 0; i < kNumViewports; ++i) {
        if (s_viewports[i]) continue;
        s_viewports[i] = new (nullptr, __FILE__, __LINE__) gcViewport(nullptr);
        s_viewports[i]->m_nIndex = i;
    }
}

void gcViewport::UninitializeViewports() {
    for (gcViewport*& v : s_viewports) {
        delete v;
        v = nullptr;
    }
}

void gcViewport::OnMemPoolResetAll(const cMemPool* pool, unsigned int) {
    for (gcViewport* v : s_viewports)
        if (v) v->m_camera.OnMemPoolReset(pool);
}
