// Interface layers: placement in a viewport, the dialog rings, the queued draw-list
// commands and the frame's update, copy and draw.
#include "ui/gcUI.h"

#include <cmath>
#include <cstring>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "game/gcConfiguration.h"
#include "game/gcMap.h"
#include "math/mMath.h"
#include "math/mRay.h"
#include "platform/eConfigBase.h"
#include "platform/eInput.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "scene/eWorld.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUIGeomWidget.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

cDEFINE_TYPE(gcUI, cBase, 237, "UI", nullptr, nullptr, 16, 0);

gcUI* gcUI::s_pFirst = nullptr;
gcUI* gcUI::s_pCurrent = nullptr;
int gcUI::s_nSystemModalDialogs = 0;
gcUI::gcDrawCmd gcUI::s_drawCmds[gcUI::kNumDrawCmds];
// Slots are handed out from the front of the array one by one, and the count never goes down
// again. A used slot comes back only through the free list, so a command that is unlinked but not
// passed to DeleteDrawListCmd is lost to all layers.
int gcUI::s_nAllocatedDrawCmds = 0;
gcUI::gcDrawCmd* gcUI::s_pFirstFreeDrawCmd = nullptr;
// After the ring head and the command pool, which it uses when constructed.
gcUI gcUI::s_fullscreenUI(nullptr, 0);

namespace {

// The queue and the free list are rings of commands.
void CmdAppend(gcUI::gcDrawCmd*& head, gcUI::gcDrawCmd* c) {
    if (!head) {
        head = c->prev = c->next = c;
        return;
    }
    // The head's prev is the tail, so appending needs no walk and leaves the head where it is: C
    // added to A, B gives A, B, C. The old tail must be linked to c before head->prev is
    // overwritten, as it is reached through that pointer.
    c->prev = head->prev;
    c->next = head;
    head->prev->next = c;
    head->prev = c;
}

void CmdRemove(gcUI::gcDrawCmd*& head, gcUI::gcDrawCmd* c) {
    // A command that is its own next is the only one in the ring, so the ring becomes empty. The
    // command must be in the ring of the head passed in, as nothing here checks it.
    if (c->next == c) {
        head = nullptr;
    } else {
        c->prev->next = c->next;
        c->next->prev = c->prev;
        if (head == c) head = c->next;
    }
    c->prev = c->next = nullptr;
}

}  // namespace

gcUI::gcUI(cBase* owner, unsigned int flags) : cBase(owner), m_nFlags(flags) {
    m_localToWorld.MakeIdentity();
    m_drawTransform.MakeIdentity();
    if (!s_pFirst) {
        s_pFirst = m_pPrevLayer = m_pNextLayer = this;
    } else {
        // A new layer goes in at the tail, just before s_pFirst, so walks over all layers meet
        // them in the order of their construction.
        m_pPrevLayer = s_pFirst->m_pPrevLayer;
        m_pNextLayer = s_pFirst;
        s_pFirst->m_pPrevLayer->m_pNextLayer = this;
        s_pFirst->m_pPrevLayer = this;
    }
}

gcUI::~gcUI() {
    CloseAllDialogs(true);
    // Commands still queued go back to the pool, which all layers share; their slots would
    // otherwise stay taken after the layer is gone.
    while (m_pFirstCmd) {
        gcDrawCmd* c = m_pFirstCmd;
        CmdRemove(m_pFirstCmd, c);
        DeleteDrawListCmd(c);
    }
    if (m_pNextLayer == this) {
        s_pFirst = nullptr;
    } else {
        m_pPrevLayer->m_pNextLayer = m_pNextLayer;
        m_pNextLayer->m_pPrevLayer = m_pPrevLayer;
        if (s_pFirst == this) s_pFirst = m_pNextLayer;
    }
    // GetDefaultUI hands out s_pCurrent first, so it must not keep pointing at a destroyed layer.
    if (s_pCurrent == this) s_pCurrent = nullptr;
}

void gcUI::AssignCopy(const cBase* source) {
    const gcUI* o = dcast<const gcUI*>(source);
    if (!o || o == this) return;
    // The rings and the queue belong to their layer; the rest is its state.
    m_letterbox = o->m_letterbox;
    m_screen = o->m_screen;
    m_nFlags = o->m_nFlags;
    m_localToWorld = o->m_localToWorld;
    m_nPausing = o->m_nPausing;
    m_viewportRect = o->m_viewportRect;
    m_safeRect = o->m_safeRect;
    m_safeOffset = o->m_safeOffset;
    m_nDrawFlags = o->m_nDrawFlags;
    m_drawTransform = o->m_drawTransform;
}

void gcUI::GetName(char* out) const { strcpy(out, "UI"); }

// --- Placement ---

gcUI* gcUI::GetDefaultUI() {
    // The layer set by gcSetCurrent comes first, so code that asks for the default while a layer
    // updates, opens or closes a dialog gets that same layer.
    if (s_pCurrent) return s_pCurrent;
    // Only the platform with a second screen opens dialogs there by default.
    constexpr int kSecondScreenPlatform = 6;
    if (eVideo::HasExternalScreen() && !eVideo::s_bIsExternalSwapped && cGetCurrentPlatform() == kSecondScreenPlatform)
        if (gcViewport* v = gcViewport::Get(5)) return &v->GetUI();
    return &s_fullscreenUI;
}

void gcUI::SetViewport(const eViewport* viewport) {
    float w = 0.0f, h = 0.0f;
    eVideo::GetVirtualWidthHeight(&w, &h, viewport, true);
    // The rectangle is centred on the origin: a virtual size of 640 by 480 gives a corner at
    // (-320, -240).
    m_viewportRect.Set(-w / 2.0f, -h / 2.0f, w, h);
    const eConfigBase* config = eConfigBase::s_pInstance;
    eRect r = m_viewportRect;
    mVec2 offset(0.0f, 0.0f);
    if (!IsGeom() && config) {
        float W = 0.0f, H = 0.0f;
        eVideo::GetVirtualWidthHeight(&W, &H, nullptr, true);
        // The safe frame is held in percent of the whole screen: 90 of a width of 640 gives 576,
        // from -288 to 288.
        const mVec2 safe(W * config->safeFrame.x * 0.01f, H * config->safeFrame.y * 0.01f);
        const eRect screenSafe(-safe.x / 2.0f, -safe.y / 2.0f, safe.x, safe.y);
        if (viewport) {
            int bw = 0, bh = 0;
            eVideo::GetBufferWidthHeight(&bw, &bh);
            float vw = 0.0f, vh = 0.0f;
            eVideo::GetVirtualWidthHeight(&vw, &vh, nullptr, false);
            const float sx = bw > 0 ? vw / static_cast<float>(bw) : 1.0f;
            const float sy = bh > 0 ? vh / static_cast<float>(bh) : 1.0f;
            // The viewport's corner is turned from buffer pixels into virtual units and moved so
            // that the screen's centre is the origin. Only then can it be compared with the safe
            // area, which belongs to the whole screen and not to the viewport.
            const eRect vr(sx * static_cast<float>(viewport->x) - W / 2.0f,
                           sy * static_cast<float>(viewport->y) - H / 2.0f, w, h);
            r = vr;
            r.Clamp(screenSafe);
            // The offset tells how far the clamp moved the centre, with y turned over. A top left
            // quarter of 640 by 480 has its centre at (-160, -120); cut to a 90 percent safe area
            // it spans (-288, -216) to (0, 0) with its centre at (-144, -108), so the offset is
            // (16, -12).
            offset.Set(r.GetCenterX() - vr.GetCenterX(), vr.GetCenterY() - r.GetCenterY());
        } else {
            r = screenSafe;
        }
    }
    const bool same = r.position.x == m_safeRect.position.x && r.position.y == m_safeRect.position.y &&
                      r.size.x == m_safeRect.size.x && r.size.y == m_safeRect.size.y && offset.x == m_safeOffset.x &&
                      offset.y == m_safeOffset.y;
    // Dialogs are marked for a new size only when the safe area or its offset changed, so this may
    // be called again with the same viewport at little cost. The viewport rectangle has already
    // been stored by now.
    if (same) return;
    m_safeRect = r;
    m_safeOffset = offset;
    for (gcUIDialogInstance* d = m_pFirstUpdate; d; d = gcUpdateRing::Next(m_pFirstUpdate, d)) d->SetDirtySizeRecurse();
}

void gcUI::SetViewport(const eRect& r) {
    m_viewportRect = r;
    const eConfigBase* config = eConfigBase::s_pInstance;
    if (!IsGeom() && config) {
        // Here the percentage is taken of the given rectangle itself, not of the screen: a width
        // of 200 at 90 percent leaves 180 about the same centre. The centre does not move, hence
        // the zero offset below.
        const float sw = r.size.x * config->safeFrame.x * 0.01f, sh = r.size.y * config->safeFrame.y * 0.01f;
        const eRect inner(r.GetCenterX() - sw / 2.0f, r.GetCenterY() - sh / 2.0f, sw, sh);
        m_safeRect = r;
        m_safeRect.Clamp(inner);
    } else {
        m_safeRect = r;
    }
    m_safeOffset.Set(0.0f, 0.0f);
}

void gcUI::SetViewportFromOther(const gcUI* other) {
    if (!other) return;
    m_viewportRect = other->m_viewportRect;
    m_safeRect = other->m_safeRect;
    m_safeOffset = other->m_safeOffset;
}

// The scale comes from the stored viewport width, so the viewport has to be set before this and
// this called again when the width changes.
void gcUI::SetLocalToWorld(float fov) { ComputeScaledLocalToWorld(m_viewportRect.size.x, fov, &m_localToWorld); }

float gcUI::GetWorldUIScale(float width, float fov) {
    // A field of view outside (0, 180) from data or a script would divide by zero or
    // turn the layer over: the camera's default stands in.
    if (!(fov > 0.0f && fov < 180.0f)) fov = eCamera::kDefaultFOV;
    // Layout units per world unit on a plane 2 units in front of the camera. At 90 degrees the
    // view there reaches 2 units to each side, so a layout 640 wide gives 320 / 2 = 160.
    return (0.5f * width) / (2.0f * std::tan(0.5f * fov * kDegToRad));
}

void gcUI::ComputeScaledLocalToWorld(float width, float fov, mOCS* out) {
    out->MakeIdentity();
    // The layer stands 2 units along the camera's y axis, the distance that GetWorldUIScale
    // assumes; the two must change together, along with the 2 taken off in XformWorldToUI. With a
    // scale of 160, layout x = 320 lands at 2 world units, the edge of a 90 degree view.
    out->position.Set(0.0f, 2.0f, 0.0f);
    const float scale = GetWorldUIScale(width, fov);
    const float s = scale != 0.0f ? 1.0f / scale : 0.0f;
    out->basis.X.Scale(s);
    out->basis.Y.Scale(s);
    out->basis.Z.Scale(s);
}

bool gcUI::XformWorldToUI(const eCamera& camera, const mVec3& p, mVec3* out, bool clamp, bool screenSpace) {
    float W = 0.0f, H = 0.0f;
    eVideo::GetVirtualWidthHeight(&W, &H, &camera.GetViewport(), false);
    mVec3 l;
    l.XformInv(p, camera.GetCameraToWorld());
    if (screenSpace) {
        mVec3 s;
        const bool visible = camera.XformWorldToScreen(p, &s, W, H);
        if (clamp) {
            // The projection's depth does not tell a point behind the camera; its
            // depth along the view does.
            if (!visible && l.y <= -camera.GetNear()) {
                // The perspective division mirrors a point behind the camera, so x is turned back
                // and the point is sent to the edge opposite its projected height: with H = 480, a
                // y of 100 becomes -240. The result still counts as not visible.
                s.x = -s.x;
                s.y = s.y >= 0.0f ? -H / 2.0f : H / 2.0f;
            }
            out->x = mClamp(s.x, -W / 2.0f, W / 2.0f);
            out->z = mClamp(s.y, -H / 2.0f, H / 2.0f);
        } else {
            out->x = s.x;
            out->z = s.y;
        }
        out->y = s.z * camera.GetFOVScalar();
        return visible;
    }
    bool visible;
    const mFrustum& f = camera.GetFrustum();
    if (clamp) {
        // A point exactly at the ray's start has no direction: the ray has length 0
        // and the point keeps its place.
        mRay ray(mVec3(0.0f, 0.5f * (camera.GetFar() - camera.GetNear()), 0.0f), l);
        for (const mPlane& plane : f.plane) {
            mRayVolHit hit;
            if (ray.Intersect(plane, &hit, false, false)) ray.length = hit.distance;
        }
        const float len = ray.length >= 0.0f ? ray.length : mRay::kUnboundedLength;
        l.Set(ray.start.x + ray.dir.x * len, ray.start.y + ray.dir.y * len, ray.start.z + ray.dir.z * len);
        visible = true;
    } else {
        visible = f.Clip(l, mFrustum::kVisible) != 0;
    }
    const float scale = GetWorldUIScale(W, f.GetHFOV());
    // The inverse of the frame from ComputeScaledLocalToWorld: take off the distance of 2, then
    // scale. At 160 units per world unit the camera-space point (1, 2, 0.5) becomes (160, 0, 80),
    // with y as the depth relative to the layer's plane.
    out->Set(l.x * scale, (l.y - 2.0f) * scale, l.z * scale);
    return visible;
}

// --- Dialogs ---

gcUIDialogInstance* gcUI::OpenDialog(gcUITemplate* dialogTemplate, gcUIDialogInstance* parent,
                                     const cBaseArrayT<gcMessageHandler*>* handlers, gcEventParams& params,
                                     const gcEventStackData& stack) {
    gcUIDialog* dialog = dcast<gcUIDialog*>(dialogTemplate);
    if (!dialog) return nullptr;
    if (parent && !parent->CanAddChild(dialog)) return nullptr;
    // A parent's update takes its children in a snapshot of fixed size; none is left out.
    if (parent && parent->GetNumChildren() >= gcUIDialogInstance::kMaxChildren) return nullptr;
    // The snapshots of the update list hold 200 dialogs; a layer takes no more.
    if (!parent && GetNumUpdate() >= kMaxSnapshot) return nullptr;
    gcSetCurrent current(this);
    gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(dialog->CreateDynamicInstance(cGUID()));
    if (!d) return nullptr;
    // The new dialog takes the first participant's place in the caller's own params before
    // OnOpened gets them, so whatever stood there is overwritten.
    params.m_pParticipants[0] = d;
    d->OnOpened(this, parent, handlers, params, stack);
    return d;
}

void gcUI::CloseDialog(gcUIDialogInstance* dialog, const cBaseArrayT<gcMessageHandler*>* handlers,
                       gcEventParams& params, const gcEventStackData& stack) {
    if (!dialog) return;
    gcSetCurrent current(this);
    params.m_pParticipants[0] = dialog;
    dialog->OnClosed(handlers, params, stack);
}

// Callers walk this copy because a dialog's callbacks can open, close or reorder dialogs, and
// FocusDialog itself moves one to the end of the update ring. The array passed in must have room
// for kMaxSnapshot entries.
int gcUI::SnapshotUpdate(gcUIDialogInstance** out) const {
    int n = 0;
    for (gcUIDialogInstance* d = m_pFirstUpdate; d && n < kMaxSnapshot; d = gcUpdateRing::Next(m_pFirstUpdate, d))
        out[n++] = d;
    return n;
}

int gcUI::GetNumUpdate() const {
    int n = 0;
    for (gcUIDialogInstance* d = m_pFirstUpdate; d; d = gcUpdateRing::Next(m_pFirstUpdate, d)) ++n;
    return n;
}

void gcUI::CloseAllDialogs(bool destroy) {
    gcEventDisable noEvents;
    gcUIDialogInstance* snapshot[kMaxSnapshot];
    const int n = SnapshotUpdate(snapshot);
    for (int i = 0; i < n; ++i) {
        if (destroy) {
            snapshot[i]->Destroy();
        } else {
            gcEventParams params;
            CloseDialog(snapshot[i], nullptr, params, gcEventStackData());
        }
    }
    // Freeing waits until the loop is over, as the snapshot still holds plain pointers to the
    // dialogs.
    if (destroy) FreeDynamicInstances();
}

gcUIDialogInstance* gcUI::FindDialog(gcUITemplate* dialogTemplate) const {
    if (!dialogTemplate) return nullptr;
    for (gcUIDialogInstance* d = m_pFirstUpdate; d; d = gcUpdateRing::Next(m_pFirstUpdate, d))
        if (d->GetTemplate() == dialogTemplate) return d;
    return nullptr;
}

void gcUI::FocusDialog(gcUIDialogInstance* d) {
    if (!d || !d->IsFocusable() || m_pFirstFocus == d) return;
    if (!d->IsSystemModal() && s_nSystemModalDialogs > 0 && m_pFirstFocus && m_pFirstFocus->IsSystemModal()) {
        // A system-modal dialog keeps focus: d goes right behind the last of them.
        gcUIDialogInstance* last = m_pFirstFocus;
        // With system-modal S1 and S2 in front, a focus order of S1, S2, A, D becomes S1, S2, D, A
        // when D asks for focus. D gets no OnFocused, since the head has not changed.
        for (gcUIDialogInstance* x = gcFocusRing::Next(m_pFirstFocus, m_pFirstFocus); x && x->IsSystemModal();
             x = gcFocusRing::Next(m_pFirstFocus, x))
            last = x;
        if (last == d) return;
        gcFocusRing::Remove(m_pFirstFocus, d);
        gcFocusRing::InsertAfter(m_pFirstFocus, d, last);
        // Draw walks the ring from its head, so what stands earlier is covered by what comes
        // later: placed before the last system-modal dialog, d is drawn beneath it.
        AddDrawListCmd(kCmdInsertBefore, d, last);
        return;
    }
    if (gcUIDialogInstance* old = m_pFirstFocus) {
        old->OnUnfocused();
        // OnUnfocused may itself move the focus. If the head is no longer the old dialog, that
        // newer choice stands and d does not take focus.
        if (m_pFirstFocus != old) return;
    }
    gcFocusRing::Remove(m_pFirstFocus, d);
    gcFocusRing::InsertFirst(m_pFirstFocus, d);
    d->MoveToLastUpdate();
    d->OnFocused();
    eInput::ResetUI();
}

void gcUI::UnfocusDialog(gcUIDialogInstance* d) {
    if (!d) return;
    gcUIDialogInstance* old = m_pFirstFocus;
    const bool wasHead = old == d;
    // d leaves the ring before its OnUnfocused runs, so the callback already sees the follower as
    // head.
    gcFocusRing::Remove(m_pFirstFocus, d);
    if (wasHead) {
        gcUIDialogInstance* follower = m_pFirstFocus;
        d->OnUnfocused();
        // The follower is told only if it is still the head after the callback. If the callback
        // focused another dialog, FocusDialog has already called OnFocused for that one.
        if (m_pFirstFocus && m_pFirstFocus == follower) m_pFirstFocus->OnFocused();
        eInput::ResetUI();
    } else if (m_pFirstFocus && m_pFirstFocus->IsChildOf(d)) {
        // A dialog that loses focus takes it from a focused child too. d is out of the ring by
        // now, so the focus cannot fall back to it when the child is removed.
        UnfocusDialog(m_pFirstFocus);
    }
}

// --- Frame ---

void gcUI::Update(cTimeValue dt, bool gamePaused) {
    m_nFlags |= kInUpdate;
    {
        gcSetCurrent current(this);
        // Scaled as the map scales its clock, so a bad script scale stops it here too.
        const cTimeValue scaled = gcMap::ScaledFrameTime(gcConfig::s_fUpdateTimeScale, dt);
        // The faders run on the unscaled time and even while they pause the game; a pausing fade
        // stops the dialogs below but must itself be able to run to its end.
        m_letterbox.Update(dt);
        m_screen.Update(dt);
        if (m_letterbox.IsActive() || m_screen.IsActive()) SetDirtyState();
        if (!m_letterbox.PausesGame() && !m_screen.PausesGame()) {
            gcUIDialogInstance* snapshot[kMaxSnapshot];
            const int n = SnapshotUpdate(snapshot);
            for (int i = 0; i < n; ++i) snapshot[i]->Update(dt, scaled, gamePaused);
        }
    }
    m_nFlags &= ~kInUpdate;
}

bool gcUI::NeedsUpdate() const { return m_pFirstUpdate || m_letterbox.IsActive() || m_screen.IsActive(); }

bool gcUI::PausesGame() const { return m_nPausing > 0 || m_letterbox.PausesGame() || m_screen.PausesGame(); }

// This asks the draw side, the draw ring and the faders' copied state, where NeedsUpdate asks the
// update side. The two can differ until the next CopyUpdateToDrawState.
bool gcUI::WillDraw() const { return m_pFirstDraw || m_letterbox.IsDrawActive() || m_screen.IsDrawActive(); }

void gcUI::CopyUpdateToDrawState() {
    gcSetCurrent current(this);
    m_world.CleanGeomStateChangedList();
    // Queued changes go into the draw ring first, then flags, transform, dialogs and faders are
    // copied. This is the step in which the update side hands its state over, so it must not
    // overlap a Draw of the same layer.
    HandleDrawListCmds();
    m_nDrawFlags = m_nFlags;
    m_drawTransform = m_localToWorld;
    for (gcUIDialogInstance* d = m_pFirstUpdate; d; d = gcUpdateRing::Next(m_pFirstUpdate, d)) d->UpdateState();
    m_letterbox.UpdateState();
    m_screen.UpdateState();
}

void gcUI::SetDirtyState() {
    // A layer on a panel in the world is copied with its geom: the geom goes on its
    // world's list so the change reaches the draw state even in a frame in which the
    // panel does not update.
    if (gcUIGeom* geom = dcast<gcUIGeom*>(GetOwner())) geom->AddToStateChangedList();
}

void gcUI::AddDrawListCmd(gcDrawListCmdType kind, gcUIDialogInstance* dialog, gcUIDialogInstance* other) {
    if (m_pFirstCmd) {
        const gcDrawCmd* last = m_pFirstCmd->prev;
        // Only a repeat of the newest command is dropped. Show, hide, show for one dialog stays
        // three commands, because their order decides the outcome.
        if (last->kind == kind && last->dialog == dialog && last->other == other) return;
    }
    gcDrawCmd* c = s_pFirstFreeDrawCmd;
    if (c) {
        CmdRemove(s_pFirstFreeDrawCmd, c);
    } else {
        // Returned commands are used before fresh slots. Once all 1024 are taken and none is free,
        // the request is dropped, so a caller cannot count on each command being applied.
        if (s_nAllocatedDrawCmds >= kNumDrawCmds) return;
        c = &s_drawCmds[s_nAllocatedDrawCmds++];
    }
    c->kind = kind;
    c->dialog = dialog;
    c->other = other;
    CmdAppend(m_pFirstCmd, c);
    SetDirtyState();
}

void gcUI::RemoveFromDrawListCmd(gcUIDialogInstance* dialog) {
    if (!m_pFirstCmd) return;
    bool changed = false;
    gcDrawCmd* c = m_pFirstCmd;
    do {
        if (c->dialog == dialog) {
            // The command is emptied but stays linked, which keeps this walk round the ring valid;
            // ApplyDrawCmd skips a command without a dialog. If only the neighbour is cleared, an
            // insert still happens, at the end of the ring.
            c->Clear();
            changed = true;
        }
        if (c->other == dialog) {
            c->other = nullptr;
            changed = true;
        }
        c = c->next;
    } while (c != m_pFirstCmd);
    if (changed) SetDirtyState();
}

void gcUI::ApplyDrawCmd(const gcDrawCmd& c) {
    gcUIDialogInstance* d = c.dialog;
    if (!d) return;
    switch (c.kind) {
        case kCmdInsertBefore:
        case kCmdInsertAfter: {
            // Taking the dialog out first lets the insert commands also serve as moves for a
            // dialog that is already drawn.
            gcDrawRing::Remove(m_pFirstDraw, d);
            // Beside a dialog that is not drawn (its own command dropped or cleared)
            // the ring would break: the dialog goes to the end instead.
            gcUIDialogInstance* o = c.other;
            if (!o || !gcDrawRing::Contains(o)) {
                gcDrawRing::Append(m_pFirstDraw, d);
            } else if (c.kind == kCmdInsertBefore) {
                gcDrawRing::InsertBefore(m_pFirstDraw, d, o);
            } else {
                gcDrawRing::InsertAfter(m_pFirstDraw, d, o);
            }
            break;
        }
        case kCmdShow: d->SetDrawVisible(true); break;
        case kCmdHide: d->SetDrawVisible(false); break;
        default: break;
    }
}

void gcUI::HandleDrawListCmds() {
    while (gcDrawCmd* c = m_pFirstCmd) {
        ApplyDrawCmd(*c);
        // The command is applied before it is unlinked and cleared, and the head is read anew each
        // round, so commands take effect in the order they were queued.
        CmdRemove(m_pFirstCmd, c);
        DeleteDrawListCmd(c);
    }
}

void gcUI::DeleteDrawListCmd(gcDrawCmd* cmd) {
    // The command must already be out of its queue: the append overwrites prev and next and would
    // tear a ring it was still part of.
    cmd->Clear();
    CmdAppend(s_pFirstFreeDrawCmd, cmd);
}

void gcUI::Draw(eDrawContext& dc, const eCamera& camera, float opacity) const {
    bool skipped = false;
    for (gcUIDialogInstance* d = m_pFirstDraw; d; d = gcDrawRing::Next(m_pFirstDraw, d)) {
        // Dialogs that draw over the faders are held back and drawn in a second walk, after the
        // letterbox and the screen fader. The opacity passed in applies to dialogs only.
        if (d->DrawsOverFaders())
            skipped = true;
        else
            d->Draw(dc, camera, m_drawTransform, opacity);
    }
    m_letterbox.Draw(dc, camera, m_drawTransform, m_viewportRect, true);
    // The layout's area is clamped to its virtual height, but the screen is as tall as
    // the camera's width over its aspect (505 units on NTSC's narrow pixels): the screen
    // fader covers all of it.
    eRect cover = m_viewportRect;
    const float aspect = (camera.GetFlags() & eCamera::kFlagViewportAspect) ? camera.GetAspect(true) : 1.0f;
    if (aspect > 1.0f && cover.size.x / aspect > cover.size.y) {
        const float h = cover.size.x / aspect;
        // The added height is split evenly, so the cover stays centred: 640 by 480 at an aspect of
        // 1.25 becomes 512 tall, and its lower bound moves from -240 to -256.
        cover.position.y -= (h - cover.size.y) / 2.0f;
        cover.size.y = h;
    }
    m_screen.Draw(dc, camera, m_drawTransform, cover, false);
    if (!skipped) return;
    for (gcUIDialogInstance* d = m_pFirstDraw; d; d = gcDrawRing::Next(m_pFirstDraw, d))
        if (d->DrawsOverFaders()) d->Draw(dc, camera, m_drawTransform, opacity);
}

void gcUI::RefTextures(eDrawContext& dc, bool on) const {
    // The flags copied for drawing are tested, not the live ones, so a change made by the update
    // side between the on and off calls cannot leave them unpaired.
    if (!(m_nDrawFlags & kRefTextures)) return;
    for (gcUIDialogInstance* d = m_pFirstDraw; d; d = gcDrawRing::Next(m_pFirstDraw, d)) d->RefTextures(dc, on);
}

eCamera gcUI::SetScreenDrawState(eDrawContext& dc) {
    int W = 0, H = 0;
    eVideo::GetBufferWidthHeight(&W, &H);
    dc.SetMainViewport(eViewport(0, 0, W, H));
    // Draw looks for this flag when it decides whether the screen fader must grow beyond the
    // layout; without it the aspect counts as 1 and the cover keeps its size.
    eCamera camera(eCamera::kFlagViewportAspect);
    camera.SetViewport(nullptr, true);
    dc.SetCamera(camera);
    dc.SetViewport(nullptr);
    dc.SetScissor(nullptr);
    return camera;
}

void gcUI::DrawOverScreen(eDrawContext& dc, const eCamera& camera) const {
    dc.Reset(1, 0x3000);
    // The textures are referenced before anything is drawn and let go only after the layer's Draw,
    // so each exit added between the two needs the matching call with false.
    RefTextures(dc, true);
    dc.Cull(false, 0.0f, 0);
    dc.Draw();
    Draw(dc, camera, 1.0f);
    RefTextures(dc, false);
}

// --- Freeing and pools ---

void gcUI::FreeDynamicInstances() {
    while (gcUIDialogInstance* d = m_pFirstDestroyed) gcUITemplate::FreeDynamicInstance(d);
}

void gcUI::FreeAllDestroyed() {
    if (gcUI* ui = s_pFirst) do {
            ui->FreeDynamicInstances();
            // The next layer is read after the call, so the current one must still exist then;
            // this holds for the other walks over all layers too.
            ui = ui->m_pNextLayer;
        } while (ui != s_pFirst);
}

void gcUI::DestroyAllDialogs(const cMemPool* pool) {
    gcUIDialogInstance* snapshot[kMaxSnapshot];
    const int n = SnapshotUpdate(snapshot);
    for (int i = 0; i < n; ++i) {
        const gcUITemplate* t = snapshot[i]->GetTemplate();
        // A dialog is destroyed only if its template lies in the pool's allocator. With a null
        // pool none is, but dialogs already on the destroyed list are still freed below.
        if (pool && t && pool->GetAllocator() && pool->GetAllocator()->Contains(t)) snapshot[i]->Destroy();
    }
    FreeDynamicInstances();
}

void gcUI::DestroyAll(const cMemPool* pool) {
    if (gcUI* ui = s_pFirst) do {
            ui->DestroyAllDialogs(pool);
            ui = ui->m_pNextLayer;
        } while (ui != s_pFirst);
}

void gcUI::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    m_letterbox.OnMemPoolReset(pool, flags);
    m_screen.OnMemPoolReset(pool, flags);
    gcUIDialogInstance* snapshot[kMaxSnapshot];
    const int n = SnapshotUpdate(snapshot);
    // The snapshot keeps the walk valid if a dialog leaves the update ring during the reset; the
    // destroyed ones are freed once the loop no longer needs their pointers.
    for (int i = 0; i < n; ++i) snapshot[i]->OnMemPoolReset(pool, flags);
    FreeDynamicInstances();
}

void gcUI::OnMemPoolResetAll(const cMemPool* pool, unsigned int flags) {
    if (gcUI* ui = s_pFirst) do {
            ui->OnMemPoolReset(pool, flags);
            ui = ui->m_pNextLayer;
        } while (ui != s_pFirst);
}

void gcUI::CleanDynamic(unsigned int flags) {
    gcUIDialogInstance* snapshot[kMaxSnapshot];
    const int n = SnapshotUpdate(snapshot);
    for (int i = 0; i < n; ++i) snapshot[i]->CleanDynamic(flags);
    FreeDynamicInstances();
}

void gcUI::CleanDynamicAll(unsigned int flags) {
    if (gcUI* ui = s_pFirst) do {
            ui->CleanDynamic(flags);
            ui = ui->m_pNextLayer;
        } while (ui != s_pFirst);
}
