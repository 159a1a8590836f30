// Bridges between the interface and the 3-D scene: the geom widget shows a model or
// particle effect inside a widget with a draw pass of its own, and the interface
// geom carries a whole interface layer on a panel in the world.
#pragma once
#include "core/cHandle.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "script/gcEvent.h"
#include "ui/gcUI.h"
#include "ui/gcUIWidgetInstance.h"

class gcUIGeomWidget : public gcUIWidget {
    cDECLARE_TYPE(gcUIGeomWidget)

    explicit gcUIGeomWidget(cBase* owner) : gcUIWidget(owner) {}
    // Version 1: the widget block, the geom template and the size.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    cHandleT<eGeomTemplate> m_geomTemplate;
    // Size sources on both axes by default: the geom's content size.
    mVec2 m_size{-4.0f, -4.0f};
};

class gcUIGeomWidgetInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUIGeomWidgetInstance)

    explicit gcUIGeomWidgetInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    // The geom goes with the widget.
    ~gcUIGeomWidgetInstance() override;
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    mVec2 GetLocalSize() const override { return m_size; }
    bool SetLocalSize(const mVec2& size) override { return UpdateLocalSize(m_size, size); }
    void OnAddedToWorld(eWorld* world) override;
    void OnRemoveFromWorld() override;
    void OnShow(bool force) override;
    void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) override;
    void OnPreUpdateSize() override;
    void OnUpdateSize() override;
    void OnUpdateState() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;

    eGeom* GetGeom() const { return m_pGeom; }
    // A visible widget's dynamic geom with pending updates takes one step.
    void UpdateGeom(cTimeValue dt);
    // A particle system simulating in world space stands where the widget is, in
    // units of half the widget's larger side.
    void UpdateGeomLocalToWorld();

private:
    unsigned int m_nWord = 0;
    eGeom* m_pGeom = nullptr;
    mVec2 m_size{0.0f, 0.0f};
    // Copied for drawing.
    unsigned int m_nDrawWord = 0;
    mVec2 m_drawSize{0.0f, 0.0f};
};

// An interface geom's template: the dynamic geom template and the panel's
// interface size, its width in the world and the event that runs on activation.
class gcUIGeomTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(gcUIGeomTemplate)

    explicit gcUIGeomTemplate(cBase* owner) : eDynamicGeomTemplate(owner), m_activationEvent(this) {}
    ~gcUIGeomTemplate() override;
    // Versions 1 and 2 after the dynamic geom template's block; an interface
    // narrower than one unit is refused.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    int m_nWidth = 640;
    int m_nHeight = 480;
    float m_fWorldWidth = 1.0f;
    // Nothing reads it.
    bool m_bUnused = false;
    gcEvent m_activationEvent;
};

// A dynamic geom carrying a world interface: dialogs opened on its layer are drawn
// on the panel.
class gcUIGeom : public eDynamicGeom {
    cDECLARE_TYPE(gcUIGeom)

    explicit gcUIGeom(cBase* owner);
    // Closes the layer's dialogs with destruction.
    ~gcUIGeom() override;
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;
    void SetGeomFlagsOnOff(unsigned int on, unsigned int off) override;
    void Update(cTimeValue time, cTimeValue dt) override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    void CopyUpdateToDrawState() override;

    gcUI& GetUI() { return m_ui; }
    const gcUI& GetUI() const { return m_ui; }
    const gcUIGeomTemplate* GetUITemplate() const { return dcast<const gcUIGeomTemplate*>(GetTemplate()); }

private:
    gcUI m_ui;
    mutable unsigned int m_nLastCullId = 0;
};
