// Widget layout, drawing and the pointer pass: the sizing pass with anchors and
// pivots, the transforms, the copy to the draw state, drawing with opacity and
// masks, and the hit tests of the pointers against widget boxes.
#include <cmath>

#include "game/gcPlayer.h"
#include "core/cFloatBits.h"
#include "math/mMath.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "math/eRect.h"
#include "render/eRenderTarget.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "render/eSprite.h"
#include "render/eSpriteSimple.h"
#include "platform/eViewport.h"
#include "scene/eGeom.h"
#include "ui/gcUI.h"
#include "ui/gcUIChildRing.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUIWidgetInstance.h"
#include "ui/gcViewport.h"

namespace {

// The coordinate of a box's edge on component c: 0 minimum, 1 centre, 2 maximum;
// any other edge counts as 0.
float LayoutEdge(const mBox& box, int c, int edge) {
    // For a box from 10 to 30 on the component, edges 0, 1 and 2 give 10, 20 and 30.
    switch (edge) {
        case 0: return box.min[c];
        case 1: return 0.5f * (box.min[c] + box.max[c]);
        case 2: return box.max[c];
        default: return 0.0f;
    }
}

mOCS LayoutFrame(const mVec3& position, const mVec3& rotation, const mVec3& scale, const mVec3& pivot) {
    // p maps to HPRScale(p + pivot): the pivot moves through the basis.
    mOCS f;
    // The basis has to be built first, because the pivot is turned and scaled by it. With scale 2,
    // no rotation, position x 100 and pivot x -50, the frame's origin lands at 100 - 100 = 0.
    f.MakeHPRScale(position, rotation, scale);
    mVec3 moved;
    moved.XformVec(pivot, f);
    f.position.Add(moved);
    return f;
}

// Whether the segment from a to b meets the box (slabs).
bool LayoutSegmentHitsBox(const mVec3& a, const mVec3& b, const mBox& box, mVec3* hit) {
    // The part of the segment still inside all slabs so far, as fractions of its length. Starting
    // at 0 and 1 keeps hits behind a or beyond b out, and an a inside the box gives a hit at a
    // itself.
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        // A segment parallel to this slab would divide by almost zero. It either misses outright
        // or leaves the range as it is.
        if (std::fabs(d) < 1e-12f) {
            if (a[i] < box.min[i] || a[i] > box.max[i]) return false;
            continue;
        }
        // From 0 to 10 against a slab from 4 to 6 these are 0.4 and 0.6. In the opposite direction
        // they come out reversed, hence the swap.
        float ta = (box.min[i] - a[i]) / d, tb = (box.max[i] - a[i]) / d;
        if (ta > tb) {
            const float s = ta;
            ta = tb;
            tb = s;
        }
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
        // The range is empty once the latest entry lies past the earliest exit. Touching an edge,
        // where both are equal, still counts as a hit.
        if (t0 > t1) return false;
    }
    if (hit) hit->AddScaled(a, 1.0f - t0, b, t0);
    return true;
}

// The signed volume of the basis, X · (Y × Z); it is 0 as soon as one axis is scaled to nothing,
// and such a frame cannot be inverted.
float LayoutDeterminant(const mOCS& f) {
    mVec3 yz;
    yz.Cross(f.basis.Y, f.basis.Z);
    return f.basis.X.Dot(yz);
}

}  // namespace

// --- Sizing ----------------------------------------------------------------------------------

float gcUIWidgetInstance::CalcSizeSource(gcUIWidget::gcSizeSource source, int axis, const mVec2& localSize,
                                         const eSprite* sprite, const eGeom* geom) const {
    // Safe and viewport sizes come from this layer and fall back to 0 without one. The axis
    // indexes a two-component size directly, so it has to be 0 or 1.
    const gcUI* ui = GetUI();
    switch (source) {
        case gcUIWidget::kSizeSafe: return ui ? ui->GetSafeRect().size[axis] : 0.0f;
        case gcUIWidget::kSizeViewport: return ui ? ui->GetViewportRect().size[axis] : 0.0f;
        case gcUIWidget::kSizeParent: {
            const gcUIWidgetInstance* parent = GetParent();
            return parent ? parent->GetLocalSize()[axis] : 0.0f;
        }
        case gcUIWidget::kSizeContent:
            // The sprite wins when both are given. A geom has no flat size, so its radius is
            // scaled by 100 for either axis: 0.5 gives 50.
            if (sprite) return sprite->GetSize()[axis];
            if (geom) return 100.0f * geom->GetVisRadius();
            return 0.0f;
        default: return localSize[axis];
    }
}

void gcUIWidgetInstance::UpdateSize(bool parentVisible) {
    // Emptied before the visibility test, so a hidden widget adds nothing to its parent's bounds.
    m_bounds.SetEmpty();
    if (!WantsVisible() || !parentVisible) {
        // Only the widget's own bit is dropped. kDirtyChildrenSize stays, but the widget has to be
        // marked again when it is shown, or its bounds stay empty.
        m_nFlags &= ~kDirtySize;
        return;
    }
    OnPreUpdateSize();
    if (m_nFlags & kDirtyChildrenSize) {
        // Children first: their bounds and pivots have to be final before they are anchored and
        // merged below. True is passed because this widget has just been found visible.
        for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling())
            if (c->m_nFlags & (kDirtySize | kDirtyChildrenSize)) c->UpdateSize(true);
        m_nFlags &= ~kDirtyChildrenSize;
    }
    // Has to come before the merge, because GetLocalToParent includes the anchor offset found
    // here.
    UpdateAnchor();
    // Goes over every child, not just the dirty ones, since the bounds were emptied above. Each
    // box is placed with the layout frame, without draw offsets.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) {
        if (!c->m_bounds.IsEmpty()) {
            mBox placed;
            placed.Xform(c->m_bounds, c->GetLocalToParent());
            m_bounds.Extend(placed);
        }
        c->m_nFlags &= ~kDirtyXform;
    }
    OnUpdateSize();
    m_nFlags &= ~kDirtyChildrenXform;
    // Last, once OnUpdateSize has had its say on the bounds; the parent reads the pivot when it
    // places this widget's box.
    UpdatePivot();
    m_nFlags &= ~kDirtySize;
}

void gcUIWidgetInstance::UpdateAnchor() {
    for (int axis = 0; axis < 2; ++axis) {
        // A child may already have been placed as the anchor of an earlier one, so visited
        // children are skipped.
        for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling())
            if (!c->IsVisited()) c->UpdateAnchor(axis);
        // The marks have to go before the next axis, or no child would be placed vertically.
        for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->m_nFlags &= ~kVisited;
    }
}

void gcUIWidgetInstance::UpdateAnchor(int axis) {
    // Widgets lie in the x-z plane: axis 1, the vertical, is component 2, not 1.
    const int c = axis == 0 ? 0 : 2;
    // Marked before following the anchor, so a chain that comes back to this widget stops here
    // instead of recursing without end.
    m_nFlags |= kVisited;
    gcUIWidgetInstance* anchor = GetAnchor(axis);
    if (!anchor) {
        // Drops what an earlier anchor left behind, so the widget goes back to its plain position.
        m_anchorOffset[c] = 0.0f;
        return;
    }
    const gcUIWidgetInstance* parent = GetParent();
    // The sibling's own offset has to be settled first, because its placed edge is read below. The
    // parent is skipped, as it is not one of the children being placed.
    if (anchor != parent && !anchor->IsVisited()) anchor->UpdateAnchor(axis);
    float e = 0.0f;
    if (!m_bounds.IsEmpty() && (!anchor->m_bounds.IsEmpty() || anchor->m_anchorOffset[c] != 0.0f)) {
        mBox placed;
        placed.Xform(m_bounds, GetLocalToAnchor());
        // The own edge measured from the widget's position, with rotation, scale and pivot
        // applied. GetLocalToAnchor leaves out the old offset, so repeated passes do not add up.
        e = LayoutEdge(placed, c, m_ownEdges[axis]) - m_position[c];
    }
    float t;
    if (anchor->m_bounds.IsEmpty()) {
        // An anchor without a box acts as a point at its own offset, which lets a chain run on
        // through an empty widget.
        t = anchor->m_anchorOffset[c];
    } else if (anchor == parent) {
        // The parent's bounds are already in the space the children are placed in; a sibling's box
        // below has to be brought into it first.
        t = LayoutEdge(anchor->m_bounds, c, m_targetEdges[axis]);
    } else {
        mBox placed;
        placed.Xform(anchor->m_bounds, anchor->GetLocalToParent());
        t = LayoutEdge(placed, c, m_targetEdges[axis]);
    }
    // With the target edge at 200 and the own left edge 50 left of the position, the offset is 200
    // + 50 = 250. A position of 10 then puts the frame at 260 and the left edge at 210, 10 past
    // the target.
    const float offset = t - e;
    // An unchanged offset marks nothing, so a settled layout is not copied again on account of its
    // anchors.
    if (offset != m_anchorOffset[c]) {
        m_anchorOffset[c] = offset;
        m_nFlags |= kDirtyXform | kDirtyState;
    }
}

void gcUIWidgetInstance::UpdatePivot() {
    if (m_nPivotOrigin == 0) return;
    // No size to take a pivot from; an old one would shift the widget by the measure of a box that
    // is gone.
    if (m_bounds.IsEmpty()) {
        m_pivot.Zero();
        return;
    }
    mVec3 s;
    m_bounds.GetSize(&s);
    mVec2 o;
    // The flat size is x and z, so the second component of the result goes back to z and the pivot
    // has no depth.
    eSprite::CalcAnchoredOffset(m_nPivotOrigin, mVec2(s.x, s.z), &o);
    m_pivot.Set(o.x, 0.0f, o.y);
}

bool gcUIWidgetInstance::CanAnchorTo(const gcUIWidgetInstance* target, int axis) const {
    // Matches GetAnchor, which gives null for such an axis: clearing is allowed there, setting is
    // not.
    if (axis < 0 || axis > 1) return target == nullptr;
    return gcUIAnchorAllowed(this, target, [axis](const gcUIWidgetInstance* w) { return w->GetAnchor(axis); });
}

// --- Transforms ------------------------------------------------------------------------------

mOCS gcUIWidgetInstance::GetLocalToParent() const {
    // The layout frame: it places boxes in the parent's bounds and leaves out the draw offsets.
    return LayoutFrame(m_position + m_anchorOffset, m_rotation, m_scale, m_pivot);
}

// The layout frame without the anchor offset, used while that offset is being worked out.
mOCS gcUIWidgetInstance::GetLocalToAnchor() const { return LayoutFrame(m_position, m_rotation, m_scale, m_pivot); }

mOCS gcUIWidgetInstance::GetLocalToParentDraw() const {
    mVec3 scale;
    // Scales multiply while offsets and rotations add. The pivot stays the one from layout, so the
    // widget turns and scales about the same point when drawn.
    scale.CompMult(m_scale, m_drawScale);
    return LayoutFrame(m_position + m_anchorOffset + m_drawPositionOffset, m_rotation + m_drawRotationOffset, scale,
                       m_pivot);
}

mOCS gcUIWidgetInstance::GetLocalToWorld() const {
    mOCS f = GetLocalToParentDraw();
    // Recurses up the owners and stops at the first that is not a widget, so the result is in the
    // space of the tree's root.
    if (const gcUIWidgetInstance* parent = GetParent()) {
        const mOCS up = parent->GetLocalToWorld();
        f.Xform(f, up);
    }
    return f;
}

// --- Draw state and drawing ------------------------------------------------------------------

void gcUIWidgetInstance::OnUpdateState() {
    m_drawState.flags = m_nFlags;
    m_drawState.opacity = m_fOpacity;
    m_drawState.localToParent = GetLocalToParentDraw();
    m_drawState.bounds = m_bounds;
}

void gcUIWidgetInstance::UpdateState() {
    OnUpdateState();
    // While invisible, the widget's own copy is still refreshed, which is how Draw learns that it
    // is hidden, but the children and their bit are left for later.
    if (IsVisible() && (m_nFlags & kDirtyChildrenState)) {
        for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling())
            if (c->m_nFlags & (kDirtyState | kDirtyChildrenState)) c->UpdateState();
        m_nFlags &= ~kDirtyChildrenState;
    }
    m_nFlags &= ~(kDirtyXform | kDirtyState);
}

void gcUIWidgetInstance::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& parentWorld, float opacity) {
    // Tests the copied flags, so a live change of visibility shows only after the next
    // UpdateState.
    if (!m_drawState.IsVisible() || m_drawState.IsForceInvisible()) return;
    const float o = opacity * m_drawState.opacity;
    if (o == 0.0f) return;
    mOCS world;
    world.Xform(m_drawState.localToParent, parentWorld);
    OnDraw(dc, camera, world, o);
}

void gcUIWidgetInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Draw(dc, camera, world, opacity);
}

void gcUIWidgetInstance::RefTextures(eDrawContext& dc, bool on) const {
    // Opacity is not looked at, unlike in Draw: a widget faded to 0 still has its textures
    // referenced.
    if (!m_drawState.IsVisible() || m_drawState.IsForceInvisible()) return;
    OnRefTextures(dc, on);
}

void gcUIWidgetInstance::OnRefTextures(eDrawContext& dc, bool on) const {
    for (const gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->RefTextures(dc, on);
}

void gcUIWidgetInstance::SetSpriteRefTextures(const eSprite* sprite) const {
    if (!sprite || !sprite->RefsTextures()) return;
    if (gcUI* ui = GetUI()) ui->SetFlags(gcUI::kRefTextures, 0);
}

void gcUIWidgetInstance::CalcViewport(const eDrawContext& dc, const eCamera& camera, const mVec3& a, const mVec3& b,
                                      eViewport* out) {
    const eViewport& vp = dc.GetViewport();
    const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
    mVec3 sa, sb;
    camera.XformWorldToScreen(a, &sa, w, h);
    camera.XformWorldToScreen(b, &sb, w, h);
    // Screen points are measured from the centre with y upwards, the rectangle from the top left
    // with y downwards. In 1280 by 720, corners (-100, -50) and (100, 50) give x 540, y 310, width
    // 200 and height 100.
    eRect r(sa.x + w * 0.5f, h * 0.5f - (sa.y + (sb.y - sa.y)), sb.x - sa.x, sb.y - sa.y);
    if (!eRenderTargetMgr::CanOffsetViewport()) {
        r.position.x += static_cast<float>(vp.x);
        r.position.y += static_cast<float>(vp.y);
    }
    r.Clamp(eRect(static_cast<float>(vp.x), static_cast<float>(vp.y), w, h));
    // The projected edges land a hair off the pixel lines: truncating the corner
    // moves the whole window one row or column. Each edge is rounded instead.
    const int x0 = mRound(r.position.x), y0 = mRound(r.position.y);
    // The size is taken from the rounded edges: 99.9996 and 300.0004 become 100 and 300, so the
    // width is exactly 200.
    const int x1 = mRound(r.position.x + r.size.x), y1 = mRound(r.position.y + r.size.y);
    out->Set(x0, y0, x1 - x0, y1 - y0);
}

void gcUIWidgetInstance::BeginDrawMask(eDrawContext& dc, const eCamera& camera, const mOCS& world, const mVec2& size,
                                       eViewport* saved) const {
    *saved = dc.GetScissor();
    eViewport rect;
    if (!m_pDialog || !m_pDialog->IsGeom()) {
        // The mask is centred on the widget's origin and takes the size passed in, while the
        // branch for geometry below uses the bounds in the draw state.
        mVec3 a(-0.5f * size.x, 0.0f, -0.5f * size.y), b(0.5f * size.x, 0.0f, 0.5f * size.y);
        a.Xform(a, world);
        b.Xform(b, world);
        CalcViewport(dc, camera, a, b, &rect);
        dc.SetScissor(&rect);
        return;
    }
    // In the world the box may stand at an angle: the stencil takes its quad, the
    // scissor its projected rectangle. The platform's stencil does nothing, so here
    // the scissor is what clips.
    const mBox& box = m_drawState.bounds;
    mVec3 a, b;
    a.Xform(box.min, world);
    b.Xform(box.max, world);
    CalcViewport(dc, camera, a, b, &rect);
    // Marks left in this rectangle by an earlier mask would otherwise count for this one.
    dc.Clear(eDrawContext::kClearStencil, 0, 1.0f, 0, &rect);
    dc.SetScissor(&rect);
    dc.SetStencilEnable(true);
    dc.SetBackfaceStencilEnable(false);
    dc.SetStencilFunc(0, 1, 0xFF);
    dc.SetStencilOp(1, 0, 1);
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* material = config ? config->m_specialMaterials[eRendererConfig::kMaskMaterial].Get() : nullptr;
    // Without the mask material or with an empty box no quad is drawn, but the scissor set above
    // stays.
    if (material && !box.IsEmpty()) {
        eSpriteSimple quad(nullptr);
        quad.SetMaterial(cHandleT<eMaterial>(material));
        quad.SetSize(mVec2(box.max.x - box.min.x, box.max.z - box.min.z));
        // The quad lies in the box's near face.
        mOCS face = world;
        mVec3 depth;
        depth.XformVec(mVec3(0.0f, box.min.y, 0.0f), world);
        face.position.Add(depth);
        eSprite::eOverrideDrawInfo info;
        // Moves the quad onto the box's middle, as the bounds need not be centred on the widget: x
        // from 0 to 100 gives 50.
        info.position.Set(0.5f * (box.min.x + box.max.x), 0.5f * (box.min.z + box.max.z));
        quad.Draw(dc, camera, face, 1.0f, eSprite::kDrawAddPosition, &info);
    }
    // The quad was drawn under the first stencil setup; this second one stays in force for the
    // masked content until EndDrawMask.
    dc.SetStencilFunc(5, 1, 0xFF);
    dc.SetStencilOp(0, 0, 0);
}

void gcUIWidgetInstance::EndDrawMask(eDrawContext& dc, const eViewport& saved) const {
    // Has to get the rectangle BeginDrawMask saved, so that a mask inside another gives the outer
    // scissor back.
    dc.SetScissor(&saved);
    if (m_pDialog && m_pDialog->IsGeom()) dc.SetStencilEnable(false);
}

// --- Pointer pass ----------------------------------------------------------------------------

void gcUIWidgetInstance::UpdateMouse(const mOCS& parentWorld, float opacity) {
    if (!IsVisible()) return;
    const float o = opacity * m_fOpacity;
    if (o == 0.0f) return;
    mOCS world;
    // The same frame drawing uses, so a widget is hit where its draw offsets put it.
    world.Xform(GetLocalToParentDraw(), parentWorld);
    // Before the children, so a child hit later replaces this widget in the dialog's record.
    UpdateMouseOver(world);
    // A widget that does not take the mouse itself acts as a gate: if every pointer misses its
    // box, its children are not tested. One that does take it passes the pointers on even when
    // missed, so children outside its box can be hit.
    if (ChildrenWantMouse() && !CanUseMouse() && !UpdateMouseOverCheck(world)) {
        ClearChildrenMouseOver();
        return;
    }
    OnUpdateMouse(world, o);
}

void gcUIWidgetInstance::OnUpdateMouse(const mOCS& world, float opacity) {
    if (!ChildrenWantMouse()) return;
    // The same ring order as drawing. Each hit overwrites the dialog's record, so the sibling
    // drawn last wins where two overlap, though both keep kMouseOver.
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->UpdateMouse(world, opacity);
}

void gcUIWidgetInstance::ClearChildrenMouseOver() {
    if (!ChildrenWantMouse()) return;
    for (gcUIWidgetInstance* c = m_pFirstChild; c; c = c->GetNextSibling()) c->m_nFlags &= ~kMouseOver;
}

namespace {

// The pointers a dialog's pass tests, by pointer index: the mouse, then by the
// dialog's controller.
template <typename F>
bool LayoutForEachPointer(const gcUIDialogInstance& dialog, F test) {
    bool any = test(-1);
    const int id = dialog.GetControllerId();
    if (id >= 0 && id <= 3) {
        // The test stands before any: the other way round, a mouse hit would short-circuit it and
        // the controller's hit would never be recorded.
        any = test(id) || any;
    } else if (id == -1) {
        // Any controller counts. An id outside -2 to 3 matches no branch and leaves the mouse as
        // the one pointer tested.
        for (int i = 0; i < 4; ++i) any = test(i) || any;
    } else if (id == -2) {
        for (int player = 0; player < gcPlayer::kMaxPlayers; ++player) {
            const int controller = gcPlayer::GetPlayerController(player);
            // Players without a controller in the range 0 to 3 are passed over, since the number
            // later indexes the joystick array.
            if (controller >= 0 && controller <= 3) any = test(controller) || any;
        }
    }
    return any;
}

}  // namespace

void gcUIWidgetInstance::UpdateMouseOver(const mOCS& world) {
    // Cleared before the tests below, so a widget that is disabled or has lost its box does not
    // stay hovered.
    m_nFlags &= ~kMouseOver;
    if (!CanUseMouse() || m_bounds.IsEmpty() || !m_pDialog) return;
    mBox box;
    box.Xform(m_bounds, world);
    LayoutForEachPointer(*m_pDialog, [&](int pointer) { return MouseIntersectsBounds(pointer, box, world, true); });
}

bool gcUIWidgetInstance::UpdateMouseOverCheck(const mOCS& world) const {
    if (!m_pDialog || m_bounds.IsEmpty()) return false;
    mBox box;
    box.Xform(m_bounds, world);
    // Casting const away changes nothing here: with record false, MouseIntersectsBounds returns
    // before it writes to the widget or the record.
    gcUIWidgetInstance* self = const_cast<gcUIWidgetInstance*>(this);
    return LayoutForEachPointer(*m_pDialog,
                                [&](int pointer) { return self->MouseIntersectsBounds(pointer, box, world, false); });
}

bool gcUIWidgetInstance::MouseIntersectsBounds(int pointer, const mBox& worldBox, const mOCS& world, bool record) {
    gcUIDialogInstance* dialog = m_pDialog;
    const gcUI* host = dialog ? dialog->GetUI() : nullptr;
    gcUIDialogInstance::gcMouseOver* slot = dialog ? dialog->GetMouseOver(pointer) : nullptr;
    if (!host || !slot) return false;
    const gcViewport::gcMouseInfo& info =
        pointer >= 0 ? gcViewport::s_mouseInfoJoystick[pointer] : gcViewport::s_mouseInfo;
    mVec3 position;
    // The fullscreen layer has a position of its own. Any other layer takes the pointer only while
    // it is over the viewport that owns the layer.
    if (host == &gcUI::s_fullscreenUI) {
        if (!info.fullscreenValid) return false;
        position = info.fullscreenPosition;
    } else {
        if (!info.viewport || &info.viewport->GetUI() != host) return false;
        position = info.uiPosition;
    }
    const mVec3 origin(0.0f, 0.0f, 0.0f);
    const float len = position.Length();
    // A zero or non-finite position gives no direction for the ray.
    if (!cIsFinite(len) || !(len > 0.0f)) return false;
    mVec3 end;
    // Stretches the ray from the eye to a length of 1000000: a position 200 away is scaled by
    // 5000, so boxes behind the pointer's point are reached too.
    end.Scale(position, 1000000.0f / len);
    // A coarse test: the world box encloses the turned widget, so a rotated one can pass near its
    // corners without being hit. The gate check with record false is content with this.
    if (!LayoutSegmentHitsBox(origin, end, worldBox, nullptr)) return false;
    if (!record) return true;
    // A widget scaled to nothing has no local space to hit in.
    if (std::fabs(LayoutDeterminant(world)) < 1e-20f) return false;
    mOCS inv;
    bool unit = true;
    // Inverse is used when each row of the basis has length 1 and AffineInverse otherwise; a scale
    // of 2 gives a squared length of 4 and goes the second way.
    for (const mVec3* row : {&world.basis.X, &world.basis.Y, &world.basis.Z})
        if (std::fabs(row->LengthSquared() - 1.0f) > 1e-10f) unit = false;
    if (unit)
        inv.Inverse(world);
    else
        inv.AffineInverse(world);
    mVec3 a, b, hit;
    a.Xform(origin, inv);
    b.Xform(end, inv);
    // The exact test, in the widget's own space where its box is not turned; it also yields the
    // hit point in that space.
    if (!LayoutSegmentHitsBox(a, b, m_bounds, &hit)) return false;
    slot->next = this;
    slot->hit = hit;
    m_nFlags |= kMouseOver;
    return true;
}
