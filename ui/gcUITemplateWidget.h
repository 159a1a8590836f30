// The template widget: a widget that embeds a whole template instance, hangs the
// nested root below itself and passes every frame pass, notification and
// unanswered message on to it; its data's initializers set the nested template's
// properties at every reset.
#pragma once
#include "core/cBaseArray.h"
#include "core/cHandle.h"
#include "ui/gcUIPropertyInitializer.h"
#include "ui/gcUIWidgetInstance.h"

class gcUIProperty;
class gcUITemplate;
class gcUITemplateInstance;

class gcUITemplateWidget : public gcUIWidget {
    cDECLARE_TYPE(gcUITemplateWidget)

    explicit gcUITemplateWidget(cBase* owner) : gcUIWidget(owner), m_initializers(this) {}
    // Version 1: the widget block, the template and the initializers; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Initializers that are null or name a property the template lacks are dropped
    // (all of them when the template does not resolve).
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;
    bool HasUpdateFocused() const override;
    bool HasUpdateAppearance() const override;

    cHandleT<gcUITemplate> m_template;
    cBaseArrayT<gcUIPropertyInitializer> m_initializers;
};

// The live widget that embeds a whole template instance, which it owns.
class gcUITemplateWidgetInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUITemplateWidgetInstance)

    // Template widgets nest no deeper than this.
    static constexpr int kMaxNesting = 64;

    explicit gcUITemplateWidgetInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    ~gcUITemplateWidgetInstance() override;
    void AssignCopy(const cBase* source) override;
    // Keeps the nested instance while the template stays, else replaces it; then
    // resets it and applies the data's initializers in order.
    void Reset(cMemPool* pool, bool full) override;

    gcUITemplateInstance* GetNested() const { return m_pNested; }
    // Takes the instance (the previous one goes); it learns its container.
    void SetNested(gcUITemplateInstance* instance);
    // The nested template's property of that name; null without nested instance.
    const gcUIProperty* FindProperty(const Message& name) const;

    float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack) override;
    bool ShouldSendVirtualUpdateFocused() const override { return false; }
    bool ShouldSendVirtualUpdateAppearance() const override { return false; }
    void SetDirtySizeRecurse() override;
    // The nested instance's state form rides in the widget's; nothing without one.
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;
    void OnOpened() override;
    void OnClosed() override;
    void OnAddedToWorld(eWorld* world) override;
    void OnRemoveFromWorld() override;
    void OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) override;
    void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) override;
    void OnUpdateMouse(const mOCS& world, float opacity) override;
    void OnShow(bool force) override;
    void OnEnable(bool force) override;
    void OnFocus(bool focus) override;
    void OnPreUpdateSize() override;
    void OnUpdateSize() override;
    void OnUpdateState() override;
    void OnRefTextures(eDrawContext& dc, bool on) const override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;

private:
    // Whether this widget sits, at any depth, inside an instance of the template.
    bool IsInsideTemplate(const gcUITemplate* t) const;
    void DeleteNested();

    gcUITemplateInstance* m_pNested = nullptr;
};
