// The six viewports: the split-screen configuration, the frame's update, copy and
// draw of cameras and interface layers, pointers, listeners and the world.
#include "ui/gcViewport.h"

#include <cstdio>

#include "core/cReadBlock.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "game/gcGame.h"
#include "game/gcNetGameHooks.h"
#include "platform/eConfigBase.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputMouse.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderTarget.h"
#include "ui/gcSystemUI.h"
#include "script/gcNetAuthority.h"

// Owns six viewport records in one static array and drives their cameras and interface layers,
// plus the full-screen layer, through update, copy and draw. A requested configuration waits until
// it is applied, normally at the start of the copy step, which gives the main-screen and external
// viewports their rectangles and active state. UpdateAll works on the update cameras and layers,
// CopyUpdateToDrawState hands that state over, and DrawAll draws from the copy. Pointer, listener,
// world and dialog queries walk the same array and tolerate empty slots. Initialize must run
// first, since before it every slot is null and there is nothing to drive.
cDEFINE_TYPE(gcViewport, cBase, 238, "Viewport", nullptr, nullptr, 4, 0);

gcViewport::gcConfig gcViewport::s_curConfig = gcViewport::kConfigSingle;
// The pending choice: SetConfiguration writes only this, so the rectangles stay unchanged until
// ApplyConfiguration copies it to s_curConfig.
gcViewport::gcConfig gcViewport::s_nextConfig = gcViewport::kConfigSingle;
// The value -1 means no size has been seen yet, and UpdateResolution tests for it.
int gcViewport::s_nPrevBufferWidth = -1;
int gcViewport::s_nPrevBufferHeight = -1;
bool gcViewport::s_bPrevHasExternalScreen = false;
bool gcViewport::s_bMouseAvailable = false;
gcViewport::gcMouseInfo gcViewport::s_mouseInfo;
gcViewport::gcMouseInfo gcViewport::s_mouseInfoJoystick[4];
eWorld* gcViewport::s_pWorld = nullptr;

namespace {

// The array owns its records. A slot's position equals the record's m_nIndex, and lookups that
// return the first match favour the lower index.
gcViewport* s_viewports[gcViewport::kNumViewports] = {};

// The game tells pool resets to the viewports through its hook.
[[maybe_unused]] const bool s_bPoolResetHooked = (gcGame::s_onMemPoolResetHook = &gcViewport::OnMemPoolResetAll, true);
// A camera's update ends with its interface layer, which lives here.
[[maybe_unused]] const bool s_bCameraUIHooked = (gcCamera::s_updateUI = &gcViewport::UpdateCameraUI, true);

constexpr unsigned int kRenderFlagSingleView = 0x8;

// Falls back to the engine's constant while no configuration object exists.
float EngineFOV() { return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFOV : eCamera::kDefaultFOV; }

// The screen camera of interface drawing: at the identity, the configured field of
// view on the wider side of the viewport.
eCamera ScreenCamera() {
    eCamera camera(eCamera::kFlagViewportAspect);
    camera.SetViewport(nullptr, true);
    return camera;
}

}  // namespace

// m_nIndex is declared after m_ui, so it is not yet initialised when the layer's constructor
// receives this viewport. Initialize assigns the real index afterwards.
gcViewport::gcViewport(cBase* owner) : cBase(owner), m_ui(this, 0) {}

// Copies the active and 3D flags and the camera, but leaves the layer and the index alone, so the
// target keeps its own slot and dialogs. A source of another type changes nothing.
void gcViewport::AssignCopy(const cBase* source) {
    if (const gcViewport* other = dcast<const gcViewport*>(source)) {
        m_bActive = other->m_bActive;
        m_bEnabled3D = other->m_bEnabled3D;
        m_camera = other->m_camera;
    }
}

// Index 0 gives "Viewport1" and index 5 gives "Viewport6", so out needs room for at least 10
// characters including the terminator.
void gcViewport::GetName(char* out) const { sprintf(out, "Viewport%i", m_nIndex + 1); }

bool gcViewport::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    return true;
}

// --- The six records ---

gcViewport* gcViewport::Get(int index) { return index >= 0 && index < kNumViewports ? s_viewports[index] : nullptr; }

// May be called again: filled slots are kept and only empty ones are created, but ResetAll still
// runs and resets every camera and the configuration.
bool gcViewport::Initialize() {
    for (int i = 0; i < kNumViewports; ++i) {
        if (s_viewports[i]) continue;
        s_viewports[i] = new (nullptr, __FILE__, __LINE__) gcViewport(nullptr);
        s_viewports[i]->m_nIndex = i;
    }
    // Recorded before the reset below applies the layout, so UpdateExternalScreen reacts only to a
    // later change.
    s_bPrevHasExternalScreen = eVideo::HasExternalScreen();
    ResetAll();
    return true;
}

// Nulling each slot after the delete lets Get return null and lets Initialize build the records
// again.
void gcViewport::UninitializeViewports() {
    for (gcViewport*& v : s_viewports) {
        delete v;
        v = nullptr;
    }
    s_pWorld = nullptr;
}

void gcViewport::ResetAll() {
    for (gcViewport* v : s_viewports) {
        if (!v) continue;
        v->m_camera.Reset();
        v->m_bEnabled3D = true;
    }
    // ApplyConfiguration leaves viewport 4 out of its loop, so its inactive state has to be set
    // here.
    if (gcViewport* v = s_viewports[4]) v->m_bActive = false;
    // Without 3D, the external screen's viewport provides no listener and receives no default
    // environment.
    if (gcViewport* v = s_viewports[5]) v->m_bEnabled3D = false;
    s_nextConfig = kConfigSingle;
    // Forced because the configuration may already be single, while the freshly reset cameras
    // still need their rectangles and flags.
    ApplyConfiguration(true);
}

// --- Configuration ---

void gcViewport::ApplyConfiguration(bool force) {
    if (s_nextConfig == s_curConfig && !force) return;
    s_curConfig = s_nextConfig;
    int W = 0, H = 0;
    eVideo::GetBufferWidthHeight(&W, &H);
    // The activity test below relies on a rectangle that is never set having zero size; that is
    // how unused viewports are switched off.
    eViewport rects[kNumViewports];
    int count = 1;
    switch (s_curConfig) {
        case kConfigSingle: rects[0].Set(0, 0, W, H); break;
        case kConfigHorizontalSplit:
            rects[0].Set(0, 0, W, H / 2);
            rects[1].Set(0, H / 2, W, H / 2);
            count = 2;
            break;
        case kConfigVerticalSplit:
            rects[0].Set(0, 0, W / 2, H);
            rects[1].Set(W / 2, 0, W / 2, H);
            count = 2;
            break;
        // With a 1280 by 720 buffer each quarter is 640 by 360: viewport 1 starts at (640, 0),
        // viewport 2 at (0, 360) and viewport 3 at (640, 360).
        case kConfigQuad:
            rects[0].Set(0, 0, W / 2, H / 2);
            rects[1].Set(W / 2, 0, W / 2, H / 2);
            rects[2].Set(0, H / 2, W / 2, H / 2);
            rects[3].Set(W / 2, H / 2, W / 2, H / 2);
            count = 4;
            break;
        default: break;
    }
    if (eConfigBase::s_pInstance) eConfigBase::s_pInstance->SetFramerateForViewportConfiguration(count);
    // The size is read with the external screen selected, since the same call otherwise gives the
    // main buffer's size. The selection is confined to this block.
    if (eVideo::HasExternalScreen()) {
        eVideo::eSetExternalScreen external(true);
        int ew = 0, eh = 0;
        eVideo::GetBufferWidthHeight(&ew, &eh);
        rects[5].Set(0, 0, ew, eh);
    }
    for (int i : {0, 1, 2, 3, 5}) {
        gcViewport* v = s_viewports[i];
        if (!v) continue;
        v->m_bActive = rects[i].width != 0 && rects[i].height != 0;
        // An inactive viewport keeps its previous camera rectangle and layer placement until it
        // becomes active again.
        if (!v->m_bActive) continue;
        eVideo::eSetExternalScreen screen(i == 5);
        eCamera& camera = v->m_camera.GetUpdateCamera();
        camera.SetFlags(eCamera::kFlagViewportAspect, 0);
        camera.SetViewport(&rects[i], true);
        v->m_ui.SetViewport(&rects[i]);
        // Must follow the camera's SetViewport call, so that the layer is placed by the field of
        // view belonging to the new rectangle.
        v->m_ui.SetLocalToWorld(camera.GetFrustum().GetHFOV());
    }
    gcUI::s_fullscreenUI.SetViewport(static_cast<const eViewport*>(nullptr));
    gcUI::s_fullscreenUI.SetLocalToWorld(EngineFOV());
    if (s_curConfig == kConfigSingle && !gcNetAuthority::IsNetworkGame())
        eDrawContext::SetDefaultRenderFlagsOnOff(kRenderFlagSingleView, 0);
    else
        eDrawContext::SetDefaultRenderFlagsOnOff(0, kRenderFlagSingleView);
}

// The first call only stores the size. If 1280 by 720 was stored and 1920 by 1080 is seen next,
// the layout is forced again, which also brings in any pending configuration.
void gcViewport::UpdateResolution() {
    int w = 0, h = 0;
    eVideo::GetBufferWidthHeight(&w, &h);
    if (w == s_nPrevBufferWidth && h == s_nPrevBufferHeight) return;
    // The first size seen was applied when the viewports were set up.
    const bool first = s_nPrevBufferWidth == -1;
    s_nPrevBufferWidth = w;
    s_nPrevBufferHeight = h;
    if (!first) ApplyConfiguration(true);
}

void gcViewport::UpdateExternalScreen() {
    const bool has = eVideo::HasExternalScreen();
    if (has == s_bPrevHasExternalScreen) return;
    s_bPrevHasExternalScreen = has;
    ApplyConfiguration(true);
}

// --- Frame ---

void gcViewport::UpdateUI(cTimeValue dt, bool gamePaused) {
    // Placed again on every update because the camera's field of view can differ from the one used
    // when the layout was applied.
    m_ui.SetLocalToWorld(m_camera.GetUpdateCamera().GetFrustum().GetHFOV());
    m_ui.Update(dt, gamePaused);
}

// Finds the owner by comparing camera addresses, so a camera outside the six records, such as a
// copy, updates no layer.
void gcViewport::UpdateCameraUI(gcCamera* camera, cTimeValue dt, bool mapPaused) {
    for (gcViewport* v : s_viewports)
        if (v && &v->m_camera == camera) {
            v->UpdateUI(dt, mapPaused);
            return;
        }
}

// In a full update each active camera runs and reaches its layer through the UpdateCameraUI hook.
// With interfaceOnly the cameras stand still and the layers are updated directly, unless viewport
// 0's camera is paused. The full-screen layer comes last and follows the same pause test.
void gcViewport::UpdateAll(cTimeValue dt, bool interfaceOnly, bool gamePaused) {
    // Read once before the loop, so an update that changes the pause state cannot make later
    // layers see a different answer in the same frame.
    const bool paused = s_viewports[0] && s_viewports[0]->m_camera.IsPaused();
    // Size and screen changes come before the pointers, so that these are located against the
    // current rectangles.
    UpdateResolution();
    UpdateExternalScreen();
    UpdateMouse();
    for (gcViewport* v : s_viewports) {
        if (!v || !v->m_bActive) continue;
        if (!interfaceOnly) {
            // The camera updates its layer itself, and not when it held still.
            v->m_camera.Update(dt);
        } else if (!paused) {
            v->UpdateUI(dt, gamePaused);
        }
    }
    if (!paused) gcUI::s_fullscreenUI.Update(dt, gamePaused);
}

void gcViewport::UpdateMouse() {
    s_bMouseAvailable = false;
    const eInputMouse::eInputState& mouse = eInputMouse::s_state;
    if (eInputMouse::IsPresent(0) && mouse.enabled) {
        // A trapped mouse still has its position worked out, but does not by itself make a pointer
        // available.
        s_bMouseAvailable = !eInputMouse::IsTrapped(0);
        UpdateMouse(mVec2(mouse.position[0], mouse.position[1]), &s_mouseInfo);
    } else {
        // The positions keep their old values here, so readers must check viewport and
        // fullscreenValid before using them.
        s_mouseInfo.viewport = nullptr;
        s_mouseInfo.fullscreenValid = false;
    }
    for (int i = 0; i < 4; ++i) {
        gcMouseInfo& info = s_mouseInfoJoystick[i];
        const eInputJoystick::eInputState& pad = eInputJoystick::s_state[i];
        if (eInputJoystick::IsPointerEnabled(i) && pad.pointerOnScreen) {
            // One visible pad pointer is enough to set the flag, even when the mouse is absent or
            // trapped.
            s_bMouseAvailable = true;
            const float x = eInputJoystick::GetButtonState(i, eInputJoystick::kPointerScreenX)->m_fValue;
            const float y = eInputJoystick::GetButtonState(i, eInputJoystick::kPointerScreenY)->m_fValue;
            UpdateMouse(mVec2(x, y), &info);
        } else {
            info.viewport = nullptr;
            info.fullscreenValid = false;
        }
    }
}

void gcViewport::UpdateMouse(const mVec2& position, gcMouseInfo* info) {
    float w = 0.0f, h = 0.0f;
    // When the screens are swapped, the pointer is looked up by position like one on the main
    // screen.
    const bool external = eVideo::HasExternalScreen() && !eVideo::s_bIsExternalSwapped;
    if (external) {
        info->viewport = s_viewports[5];
        eVideo::eSetExternalScreen screen(true);
        if (info->viewport)
            eVideo::GetVirtualWidthHeight(&w, &h, &info->viewport->m_camera.GetUpdateCamera().GetViewport(), true);
    } else {
        info->viewport = GetFromPosition(position, true, &w, &h);
    }
    if (gcViewport* v = info->viewport) {
        // Works on a copy, so moving it to the identity leaves the game camera in place. The
        // interface position then does not depend on where the camera stands in the world.
        eCamera camera = v->m_camera.GetUpdateCamera();
        camera.SetCameraToWorld(mOCS::Identity(), false, false);
        const eViewport& vp = camera.GetViewport();
        const mVec2 p(position.x - static_cast<float>(vp.x), position.y - static_cast<float>(vp.y));
        camera.XformScreenToWorld(p, &info->uiPosition, w, h);
    }
    if (external) {
        // The pointer then belongs to the external screen, so it has no place on the full-screen
        // layer.
        info->fullscreenValid = false;
    } else {
        const eCamera camera = ScreenCamera();
        camera.XformScreenToWorld(position, &info->fullscreenPosition, w, h);
        info->fullscreenValid = true;
    }
}

void gcViewport::CopyUpdateToDrawState() {
    // Pending layout changes are applied before any copying, so the draw cameras and layers
    // receive the new rectangles together and viewports just switched off are skipped.
    ApplyConfiguration(false);
    for (gcViewport* v : s_viewports) {
        if (!v || !v->m_bActive) continue;
        v->m_camera.CopyUpdateToDrawState();
        v->m_ui.CopyUpdateToDrawState();
    }
    gcUI::s_fullscreenUI.CopyUpdateToDrawState();
    gcSystemUI::s_instance.CopyUpdateToDrawState();
}

void gcViewport::Draw(eDrawContext& dc) const {
    if (!m_bActive || !m_ui.WillDraw()) return;
    // Takes the draw camera, not the update camera, and changes only a local copy of it.
    eCamera camera = m_camera.GetDrawCamera();
    camera.SetCameraToWorld(mOCS::Identity(), false, false);
    dc.SetCamera(camera);
    const eViewport& vp = camera.GetViewport();
    // When the target can offset the viewport itself, only the size is passed: a 640 by 360
    // rectangle at (640, 360) becomes one at (0, 0). Otherwise the rectangle's own position is
    // used.
    if (eRenderTargetMgr::CanOffsetViewport()) {
        const eViewport local(0, 0, vp.width, vp.height);
        dc.SetViewport(&local);
        dc.SetScissor(&local);
    } else {
        dc.SetViewport(&vp);
        dc.SetScissor(&vp);
    }
    m_ui.Draw(dc, camera, 1.0f);
}

void gcViewport::DrawAll(eDrawContext& dc) {
    // Covers only the split-screen viewports; the external one is not drawn here. Draw returns
    // early for inactive ones, and the full-screen layer follows so that it lies on top.
    for (int i = 0; i < 4; ++i)
        if (const gcViewport* v = s_viewports[i]) v->Draw(dc);
    DrawFullscreen(dc);
}

void gcViewport::DrawFullscreen(eDrawContext& dc) {
    const gcUI& ui = gcUI::s_fullscreenUI;
    const bool layer = ui.WillDraw();
    const bool overlay = eInput::WillDraw();
    // The platform's system dialog sits over everything the game draws.
    const bool box = gcSystemUI::s_instance.WillDraw();
    // Leaves before any draw state is touched when there is nothing to show.
    if (!layer && !overlay && !box) return;
    if (layer || overlay) {
        // The layer and the input overlay share this camera and state, and the overlay comes
        // second so that it covers the layer.
        const eCamera camera = gcUI::SetScreenDrawState(dc);
        if (layer) ui.DrawOverScreen(dc, camera);
        if (overlay) eInput::Draw(dc, camera, ui.GetDrawTransform());
    }
    if (box) gcSystemUI::s_instance.Draw(dc);
}

// --- Queries ---

gcViewport* gcViewport::GetFromPosition(const mVec2& p, bool centred, float* width, float* height) {
    for (gcViewport* v : s_viewports) {
        if (!v || !v->m_bActive) continue;
        const eViewport& vp = v->m_camera.GetUpdateCamera().GetViewport();
        float x, y, w, h;
        if (centred) {
            // The centred form measures in virtual units around the origin: a width of 640 spans
            // -320 up to, but not including, 320.
            eVideo::GetVirtualWidthHeight(&w, &h, &vp, true);
            x = -w / 2.0f;
            y = -h / 2.0f;
        } else {
            x = static_cast<float>(vp.x);
            y = static_cast<float>(vp.y);
            w = static_cast<float>(vp.width);
            h = static_cast<float>(vp.height);
        }
        // The lower edges are inside and the upper edges outside, so neighbours never share a
        // point. In a 1280-wide vertical split without centring, x = 639 belongs to viewport 0 and
        // x = 640 to viewport 1.
        if (x <= p.x && p.x < x + w && y <= p.y && p.y < y + h) {
            if (centred) {
                // The sizes are written only for a centred match; otherwise the caller's values
                // stay as they were.
                if (width) *width = w;
                if (height) *height = h;
            }
            return v;
        }
    }
    return nullptr;
}

gcViewport* gcViewport::GetFromEntity(const gcEntity* entity) {
    if (!entity) return nullptr;
    for (gcViewport* v : s_viewports) {
        if (!v || !v->m_bActive) continue;
        const gcCamera& c = v->m_camera;
        // A target counts only while the camera is in a follow mode. If several viewports follow
        // the same entity, the lowest index is returned.
        if (gcCamera::IsFollowMode(c.GetStateMode()) && c.GetTarget() == entity) return v;
    }
    return nullptr;
}

// Both arrays need room for max entries. They are filled without gaps: if only viewports 0 and 2
// qualify, they take entries 0 and 1 and the result is 2.
int gcViewport::GetListeners(mOCS* transforms, mVec3* velocities, int max) {
    int n = 0;
    for (gcViewport* v : s_viewports) {
        if (n >= max) break;
        if (!v || !v->m_bActive || !v->m_bEnabled3D) continue;
        transforms[n] = v->m_camera.GetListenerFrame();
        velocities[n] = v->m_camera.GetVelocity();
        ++n;
    }
    return n;
}

void gcViewport::SetDefaultEnvironments() {
    // Activity is not tested, so a viewport that is switched on later already has its default
    // environment.
    for (gcViewport* v : s_viewports)
        if (v && v->m_bEnabled3D) v->m_camera.SetDefaultEnvironment(0);
}

// Inactive viewports get the world too, so one activated later already has it. The room is cleared
// so that none is carried over from the previous world.
void gcViewport::AddToWorld(eWorld* world) {
    s_pWorld = world;
    for (gcViewport* v : s_viewports) {
        if (!v) continue;
        v->m_camera.GetUpdateCamera().SetWorld(world);
        v->m_camera.GetUpdateCamera().SetRoom(nullptr);
    }
}

void gcViewport::RemoveFromWorld() { AddToWorld(nullptr); }

// Reaches the layers of inactive viewports as well, unlike the two dialog queries below.
void gcViewport::CloseAllDialogs(bool destroy) {
    for (gcViewport* v : s_viewports)
        if (v) v->m_ui.CloseAllDialogs(destroy);
    gcUI::s_fullscreenUI.CloseAllDialogs(destroy);
}

// The full-screen layer counts in every configuration, while a viewport's layer counts only when
// the viewport is active.
bool gcViewport::PausesGame() {
    if (gcUI::s_fullscreenUI.PausesGame()) return true;
    for (const gcViewport* v : s_viewports)
        if (v && v->m_bActive && v->m_ui.PausesGame()) return true;
    return false;
}

bool gcViewport::HasOpenUIDialogs() {
    if (gcUI::s_fullscreenUI.GetFirstUpdate()) return true;
    for (const gcViewport* v : s_viewports)
        if (v && v->m_bActive && v->m_ui.GetFirstUpdate()) return true;
    return false;
}

// Inactive viewports are told as well, since their cameras keep their state while switched off.
// The layers follow after all the cameras.
void gcViewport::OnMemPoolResetAll(const cMemPool* pool, unsigned int flags) {
    for (gcViewport* v : s_viewports)
        if (v) v->m_camera.OnMemPoolReset(pool);
    gcUI::OnMemPoolResetAll(pool, flags);
}

namespace {

// The camera of a viewport that follows an entity hears when the entity is snapped or
// its path changes; the entity layer below reaches it through these hooks.
struct gcViewportEntityHooks {
    // The constructor of the static object below installs both hooks during start-up. Each hook
    // looks up the viewport when it is called, so it does nothing when no active viewport follows
    // the entity, and notifies only the first one when several do.
    gcViewportEntityHooks() {
        gcEntityHooks::s_entitySnapped = [](gcEntity* e) {
            if (gcViewport* v = gcViewport::GetFromEntity(e)) v->GetCamera().OnEntitySnapped();
        };
        gcEntityHooks::s_entityPathChanged = [](gcEntity* e) {
            if (gcViewport* v = gcViewport::GetFromEntity(e)) v->GetCamera().OnEntityPathChanged();
        };
    }
};
const gcViewportEntityHooks s_viewportEntityHooks;

}  // namespace
