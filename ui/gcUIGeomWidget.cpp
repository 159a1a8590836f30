// Geom widgets and interface geoms: the widget's data, its geom's life, update and
// own draw pass scaled to the widget; the interface geom template's block, and the
// geom that updates, culls and draws the layer it carries.
#include "ui/gcUIGeomWidget.h"

#include <cmath>

#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mBlockForms.h"
#include "render/eCamera.h"
#include "render/eRenderer.h"
#include "physics/eDynamicModel.h"
#include "ui/gcUITemplateInstance.h"

// Connects interface and scene both ways: a widget shows a model or effect inside the interface,
// and a geom carries an interface layer in the world. The template classes read and copy the
// settings, and Reset on the live classes applies them. Results of an update reach drawing through
// separate copies, made in OnUpdateState for the widget and in CopyUpdateToDrawState for the geom.
// The widget draws its geom in a nested pass and puts the draw context back afterwards. The
// interface geom takes texture references in Cull that Draw gives back, so the two must stay in
// step.
cDEFINE_TYPE(gcUIGeomWidget, gcUIWidget, 432547830u, "UI Geom Widget", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIGeomWidgetInstance, gcUIWidgetInstance, 3142089277u, "UI Geom Widget Instance", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcUIGeomTemplate, eDynamicGeomTemplate, 131, "UI Geom Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIGeom, eDynamicGeom, 130, "UI Geom", nullptr, nullptr, 16, 0);

namespace {

// A particle system that simulates in world space, or null.
const eParticleSystem* GeomWorldParticles(const eGeom* geom) {
    // A system without a template counts as not simulating in world space, so the callers treat it
    // like an ordinary geom.
    const eParticleSystem* ps = dcast<const eParticleSystem*>(geom);
    const eParticleSystemTemplate* t = ps ? ps->GetParticleTemplate() : nullptr;
    return t && !t->GetLocal() ? ps : nullptr;
}

// The unit shared by placement and drawing: a 200 by 80 widget gives 100. UpdateGeomLocalToWorld
// divides by it and OnDraw scales by it, so both must use the same rule.
float GeomHalfLarger(const mVec2& size) { return 0.5f * (size.x > size.y ? size.x : size.y); }

}  // namespace

// --- Geom widget data ------------------------------------------------------------------------

bool gcUIGeomWidget::Read(cFile& file, cMemPool* pool) {
    // The widget's own block is nested inside this one. A version other than 1, or a failed widget
    // read, skips the block and fails the load.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_geomTemplate.Read(block);
    block.Read(m_size);
    return !block.IsDamaged();
}

// A source of another type, or the object itself, changes nothing. The copy refers to the same
// geom template through its handle.
void gcUIGeomWidget::AssignCopy(const cBase* source) {
    const gcUIGeomWidget* o = dcast<const gcUIGeomWidget*>(source);
    if (!o || o == this) return;
    AssignWidget(*o);
    m_geomTemplate = o->m_geomTemplate;
    m_size = o->m_size;
}

void gcUIGeomWidget::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    gcUIWidget::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}

const cType* gcUIGeomWidget::GetInstanceType() const { return gcUIGeomWidgetInstance::Type(); }

// --- Geom widget -----------------------------------------------------------------------------

gcUIGeomWidgetInstance::~gcUIGeomWidgetInstance() {
    // The member is cleared before the delete, so code that reaches this widget while the geom is
    // being destroyed finds no geom instead of a dying one. The memory scope of the template
    // instance covers the delete, as it does the creation in Reset.
    eGeom* geom = m_pGeom;
    m_pGeom = nullptr;
    const gcUIInstanceMemoryScope memory(GetTemplateInstance());
    delete geom;
}

void gcUIGeomWidgetInstance::AssignCopy(const cBase* source) {
    const gcUIGeomWidgetInstance* o = dcast<const gcUIGeomWidgetInstance*>(source);
    if (!o || o == this) return;
    // The geom is not copied. Each widget deletes its own in the destructor, so a shared pointer
    // would be deleted twice.
    AssignWidgetInstance(*o);
    m_nWord = o->m_nWord;
    m_size = o->m_size;
    m_nDrawWord = o->m_nDrawWord;
    m_drawSize = o->m_drawSize;
}

void gcUIGeomWidgetInstance::Reset(cMemPool* pool, bool full) {
    // Only a full reset passes to the base. The size and the geom are set again in both cases,
    // provided the widget has its data.
    if (full) gcUIWidgetInstance::Reset(pool, full);
    const gcUIGeomWidget* d = dcast<const gcUIGeomWidget*>(GetData());
    if (!d) return;
    // Remembered before the geom is created again, because the call below takes the pointer by
    // address and may leave a different geom, or none, in it.
    eWorld* world = m_pGeom ? m_pGeom->GetWorld() : nullptr;
    // This may still be a size source such as -4 and not a length; OnPreUpdateSize turns it into
    // one.
    m_size = d->m_size;
    // The geom lives where the widget's instance does.
    const gcUIInstanceMemoryScope memory(GetTemplateInstance());
    eGeomTemplate::CreateAndResetInstance(pool, this, d->m_geomTemplate.Get(), &m_pGeom);
    if (!m_pGeom) return;
    // Without this a widget reset while in a world would keep a geom that is not in that world,
    // since OnAddedToWorld is not called here.
    if (world) m_pGeom->AddToWorld(world);
    if (eDynamicModel* model = dcast<eDynamicModel*>(m_pGeom)) model->SetSkin(0, 0, 0, 0);
}

void gcUIGeomWidgetInstance::OnAddedToWorld(eWorld* world) {
    if (m_pGeom && world) m_pGeom->AddToWorld(world);
    gcUIWidgetInstance::OnAddedToWorld(world);
}

void gcUIGeomWidgetInstance::OnRemoveFromWorld() {
    // The geom may have no world of its own even when the widget leaves one, so its world is
    // checked first.
    if (m_pGeom && m_pGeom->GetWorld()) m_pGeom->RemoveFromWorld();
    gcUIWidgetInstance::OnRemoveFromWorld();
}

void gcUIGeomWidgetInstance::OnShow(bool force) {
    gcUIWidgetInstance::OnShow(force);
    if (!m_pGeom) return;
    // The active flag follows visibility. For a gcUIGeom this change also runs its activation
    // event or closes its dialogs, through its SetGeomFlagsOnOff.
    if (IsVisible())
        m_pGeom->SetGeomFlagsOnOff(eGeom::kActive, 0);
    else
        m_pGeom->SetGeomFlagsOnOff(0, eGeom::kActive);
    // Shown again, the model or effect starts over.
    if (!force && IsVisible()) {
        // A forced call only brings the flag in line and does not restart the geom. The restart
        // uses the pool this widget lies in, under the same memory scope as Reset.
        const gcUIInstanceMemoryScope memory(GetTemplateInstance());
        m_pGeom->Reset(cMemPool::GetPoolFromPtr(this), true);
    }
}

void gcUIGeomWidgetInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    gcUIWidgetInstance::OnUpdateAppearance(dt, stack);
    UpdateGeom(dt);
}

void gcUIGeomWidgetInstance::UpdateGeom(cTimeValue dt) {
    // A hidden widget's geom stands still: the time that passes meanwhile is not made up later.
    if (!IsVisible()) return;
    eDynamicGeom* geom = dcast<eDynamicGeom*>(m_pGeom);
    if (geom && geom->NeedsUpdate()) geom->Update(dt, dt);
}

void gcUIGeomWidgetInstance::OnPreUpdateSize() {
    const gcUIGeomWidget* d = dcast<const gcUIGeomWidget*>(GetData());
    if (!d) return;
    // The source is worked out from the template's size, not from m_size, which already holds a
    // resolved length. An axis set through SetLocalSize counts as modified and keeps its value.
    // With the default of -4 the length comes from the geom, which is why it is passed along.
    if (!IsLocalSizeModifiedX())
        m_size.x = CalcSizeSource(gcUIWidget::SizeToSizeSource(d->m_size.x), 0, d->m_size, nullptr, m_pGeom);
    if (!IsLocalSizeModifiedY())
        m_size.y = CalcSizeSource(gcUIWidget::SizeToSizeSource(d->m_size.y), 1, d->m_size, nullptr, m_pGeom);
}

void gcUIGeomWidgetInstance::OnUpdateSize() {
    // The widget lies in the x-z plane, centred on its origin: a size of 200 by 80 extends the
    // bounds to x from -100 to 100 and z from -40 to 40.
    m_bounds.Extend(mVec3(-0.5f * m_size.x, 0.0f, -0.5f * m_size.y));
    m_bounds.Extend(mVec3(0.5f * m_size.x, 0.0f, 0.5f * m_size.y));
}

void gcUIGeomWidgetInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    // Uses the live size, the same value that is copied to m_drawSize just below, so placement and
    // draw scale agree for the frame.
    UpdateGeomLocalToWorld();
    m_nDrawWord = m_nWord;
    m_drawSize = m_size;
}

void gcUIGeomWidgetInstance::UpdateGeomLocalToWorld() {
    if (!GeomWorldParticles(m_pGeom)) return;
    const float h = GeomHalfLarger(m_size);
    // A widget of no size has no unit to place the effect in.
    if (!(h > 0.0f)) return;
    // Only the position is carried over; rotation and scale stay identity. A 200 by 80 widget at x
    // = 300 puts the effect at x = 3, and the draw scale of 100 brings it back to 300.
    mOCS f = mOCS::Identity();
    f.position.Scale(GetLocalToWorld().position, 1.0f / h);
    m_pGeom->SetLocalToWorld(f);
}

void gcUIGeomWidgetInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    if (GetData() && m_pGeom) {
        eGeom* geom = m_pGeom;
        // The context's world and LOD settings belong to the interface pass around this one, so
        // they are kept here and put back at the end.
        const eWorld* savedWorld = dc.GetWorld();
        const bool savedForce = dc.IsForceLODEnabled();
        const int savedLevel = dc.GetForceLOD();
        dc.SetWorld(geom->GetWorld());
        dc.Reset(1, 0x3000);
        // Forcing is switched off for the nested pass while the level itself is left as it was.
        dc.SetForceLOD(false, savedLevel);
        // Gives the geom a view of its own from the interface camera. The loop further down draws
        // the last view in the list, so no other may be added in between.
        dc.AddPrimaryCull(eDrawContext::GetCurrentRendererHandle(), camera, camera.GetViewport(), camera.GetFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        eDynamicGeom* dynamic = dcast<eDynamicGeom*>(geom);
        const float savedOpacity = dynamic ? dynamic->GetDrawOpacity() : 1.0f;
        // Set before culling because a geom may read it there: gcUIGeom::Cull drops out at opacity
        // 0 and otherwise stores the value in its draw record.
        if (dynamic) dynamic->SetDrawOpacity(opacity);
        dc.PreCull(camera);
        dc.Cull(geom);
        // A reference into the geom's own draw state, so the scale written here stays in the geom
        // until it is restored below.
        eGeom::eGeomDrawState& state = geom->GetDrawState();
        const float savedScale = state.scale;
        state.scale = GeomHalfLarger(m_drawSize);
        // A world-space effect already has the widget's position in its own transform, from
        // UpdateGeomLocalToWorld. It therefore gets the layer's transform; the widget's would
        // count that position twice. Other geoms are placed by the widget's transform.
        if (GeomWorldParticles(geom)) {
            const gcUI* ui = GetUI();
            dc.EnableLocalToWorldExtra(ui ? ui->GetDrawTransform() : world);
        } else {
            dc.EnableLocalToWorldExtra(world);
        }
        const int views = dc.GetNumPrimaryCulls();
        if (eDrawContext::ePrimaryCull* view = views > 0 ? dc.GetPrimaryCull(views - 1) : nullptr) {
            // Each entry is the start of a linked ring of groups. The do-while visits the first
            // group before comparing, and stops on coming back to it or on a null link.
            for (eDrawContext::eInfoGroup* ring : view->groups) {
                eDrawContext::eInfoGroup* g = ring;
                if (g) do {
                        // Drawing returns the new head of the list, which must be stored back so
                        // the group does not keep the old one.
                        if (g->first) g->first = dc.DrawInfoList(g->first, camera, false, false);
                        g = g->next;
                    } while (g && g != ring);
            }
        }
        // What was changed on the geom and the context is undone before the base draws, so the
        // rest of the widget is not drawn with the geom's scale, transform or world.
        state.scale = savedScale;
        if (dynamic) dynamic->SetDrawOpacity(savedOpacity);
        dc.DisableLocalToWorldExtra();
        dc.Reset(1, 0x3000);
        dc.SetForceLOD(savedForce, savedLevel);
        dc.SetWorld(savedWorld);
    }
    // Runs for a widget without a geom too.
    gcUIWidgetInstance::OnDraw(dc, camera, world, opacity);
}

// Eight raw bytes, the two floats of the size. OnRead must take the same count in the same order.
void gcUIGeomWidgetInstance::OnWrite(cOutStream& out) const { out.WriteRaw(8, &m_size); }

void gcUIGeomWidgetInstance::OnRead(cInStream& in) {
    // Read into a temporary so that a short stream leaves the size untouched. Each axis is then
    // accepted by itself: a non-finite x is dropped while a good y is still taken.
    float size[2] = {0.0f, 0.0f};
    in.ReadRaw(8, size);
    if (in.IsUnderflow()) return;
    if (cIsFinite(size[0])) m_size.x = size[0];
    if (cIsFinite(size[1])) m_size.y = size[1];
}

// --- Interface geom template -----------------------------------------------------------------

gcUIGeomTemplate::~gcUIGeomTemplate() {}

bool gcUIGeomTemplate::Read(cFile& file, cMemPool* pool) {
    // Versions 1 and 2 differ by a single flag, which version 2 stores between the world width and
    // the event. It must be read to reach the event at the right place.
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nWidth);
    block.Read(m_nHeight);
    block.Read(m_fWorldWidth);
    if (version >= 2) block.Read(m_bUnused);
    // The event reads from the file and not through the block, so its failure has to be passed on
    // by marking the block damaged.
    if (!m_activationEvent.Read(file, pool)) block.MarkDamaged();
    // Units of the panel are the world width divided by this.
    if (m_nWidth < 1 || !cIsFinite(m_fWorldWidth)) block.MarkDamaged();
    // The members already hold what was read at this point; a caller that gets false must not use
    // them.
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void gcUIGeomTemplate::AssignCopy(const cBase* source) {
    const gcUIGeomTemplate* o = dcast<const gcUIGeomTemplate*>(source);
    if (!o || o == this) return;
    eGeomTemplate::operator=(*o);
    m_nWidth = o->m_nWidth;
    m_nHeight = o->m_nHeight;
    m_fWorldWidth = o->m_fWorldWidth;
    m_bUnused = o->m_bUnused;
    m_activationEvent = o->m_activationEvent;
}

void gcUIGeomTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    eDynamicGeomTemplate::VisitReferences(mask, from, callback, user, options);
    // The event holds references of its own, which the base visit does not know about.
    m_activationEvent.VisitReferences(mask, from, callback, user, options);
}

const cType* gcUIGeomTemplate::GetInstanceType() const { return gcUIGeom::Type(); }

// --- Interface geom --------------------------------------------------------------------------

gcUIGeom::gcUIGeom(cBase* owner) : eDynamicGeom(owner), m_ui(this, gcUI::kGeom) {}

// The body runs before members are destroyed, so the dialogs close while the layer is still whole.
gcUIGeom::~gcUIGeom() { m_ui.CloseAllDialogs(true); }

void gcUIGeom::AssignCopy(const cBase* source) {
    const gcUIGeom* o = dcast<const gcUIGeom*>(source);
    if (!o || o == this) return;
    eDynamicGeom::operator=(*o);
    // The layer's viewport and transform are taken over, but the source's open dialogs are not.
    m_ui.SetViewportFromOther(&o->m_ui);
    m_ui.SetLocalToWorld(o->m_ui.GetLocalToWorld());
}

void gcUIGeom::Reset(cMemPool* pool, bool full) {
    if (full) eDynamicGeom::Reset(pool, full);
    const gcUIGeomTemplate* t = GetUITemplate();
    if (!t) return;
    // Half the diagonal of a square as wide as the panel: a world width of 2 gives a radius of
    // about 1.414.
    const mSphere sphere(mVec3(0.0f, 0.0f, 0.0f), t->m_fWorldWidth * std::sqrt(2.0f) / 2.0f);
    const mSphere& current = GetVisVolume();
    // The volume is replaced, and the geom queued as changed, only on a real difference, so
    // repeated resets cause no extra work.
    if (sphere.GetCenter() != current.GetCenter() || sphere.radius != current.radius) {
        SetVisVolume(sphere);
        SetGeomFlagsOnOff(eGeom::kDirty, 0);
        AddToStateChangedList();
    }
    const float w = static_cast<float>(t->m_nWidth), h = static_cast<float>(t->m_nHeight);
    // Centres the interface on the panel's origin: 640 by 480 gives a rectangle starting at -320,
    // -240.
    m_ui.SetViewport(eRect(-0.5f * w, -0.5f * h, w, h));
    SetCullFlags(5);
}

void gcUIGeom::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    const unsigned int old = GetGeomFlags();
    // Nothing to do when no bit would change. A bit in both masks ends up off, because off is
    // applied last.
    if (((old | on) & ~off) == old) return;
    // Taken before the base changes the flags; comparing before and after finds the moment of
    // switching, so the event does not run again for a geom already active.
    const bool wasActive = IsActive();
    eDynamicGeom::SetGeomFlagsOnOff(on, off);
    const gcUIGeomTemplate* t = GetUITemplate();
    if (!wasActive && IsActive() && t) {
        // Makes this layer the current one while the event runs, for the scope of this object
        // only.
        const gcUI::gcSetCurrent current(&m_ui);
        const gcEventParams params(GetOwner(), nullptr, nullptr);
        t->m_activationEvent.Apply(params, gcEventStackData());
        DirtyUpdateFlag(2);
    } else if (wasActive && !IsActive()) {
        // Reached only on the change from active to inactive, and it does not need a template.
        m_ui.CloseAllDialogs(false);
    }
}

void gcUIGeom::Update(cTimeValue time, cTimeValue dt) {
    const gcUIGeomTemplate* t = GetUITemplate();
    // With nothing pending in the layer even the base update is left out. SetGeomFlagsOnOff and
    // the last line here ask for the next one.
    if (!t || !m_ui.NeedsUpdate()) return;
    eDynamicGeom::Update(time, dt);
    // One interface unit is world width / interface width world units on the panel.
    const float k = t->m_fWorldWidth / static_cast<float>(t->m_nWidth);
    // Only the axes are scaled, so the panel stays where the geom is. With a width of 640 and a
    // world width of 2 the factor is 0.003125, and a point at x = 320 lies 1 world unit from the
    // centre. Read refuses widths below 1, which keeps the division valid.
    mOCS frame = GetLocalToWorld();
    frame.basis.X.Scale(frame.basis.X, k);
    frame.basis.Y.Scale(frame.basis.Y, k);
    frame.basis.Z.Scale(frame.basis.Z, k);
    m_ui.SetLocalToWorld(frame);
    m_ui.Update(time, false);
    // Asks for another update as long as the layer still has work, for example after the event has
    // opened a dialog.
    if (m_ui.NeedsUpdate()) DirtyUpdateFlag(2);
}

void gcUIGeom::CopyUpdateToDrawState() {
    eDynamicGeom::CopyUpdateToDrawState();
    m_ui.CopyUpdateToDrawState();
}

void gcUIGeom::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&, const mFrustum&,
                    unsigned int, unsigned int) const {
    // Several calls with the same id offer the panel once. The id is mutable because culling is
    // const.
    if (cullId == m_nLastCullId) return;
    m_nLastCullId = cullId;
    if (GetDrawOpacity() == 0.0f || !GetUITemplate()) return;
    const float depth = camera.GetFOVDistanceTo(GetDrawState().localToWorld.position);
    // Taken before the record is offered, so the textures are already held when it is accepted.
    // The refused branch below and Draw are the two places that give them back.
    m_ui.RefTextures(dc, true);
    const eRenderer* renderer = eDrawContext::GetCurrentRendererHandle().Get();
    // Without a current renderer the record is offered with an empty material type.
    const cHandleT<eMaterialType> type = renderer ? renderer->GetMaterialType() : cHandleT<eMaterialType>();
    // Offered under the panel's own cull flags: with none, no view would take it.
    // A record no view takes is never drawn, and the draw is what lets the
    // references go.
    if (!dc.AddInfo(type, eMaterialRenderState::kBlendAlpha, 0, 0, 0, GetDrawState().cullFlags, 0, this, 0, depth,
                    GetDrawOpacity(), 0))
        m_ui.RefTextures(dc, false);
}

void gcUIGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                    const eDrawContext::eState&) const {
    // Uses the opacity stored at cull time, not the geom's present one. The references go only
    // after the layer has been drawn.
    m_ui.Draw(dc, camera, info.opacity);
    m_ui.RefTextures(dc, false);
}
