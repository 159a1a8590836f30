// Camera effects: full-screen overlays a camera shows over its view. An effect is a
// list of layers, each naming a material; every layer is drawn as one quad over the
// current viewport by the effect's own geom, with the slot's weight as opacity. The
// slots that switch effects on and off belong to the camera (render/eCameraEffectMgr.h).
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "scene/eGeom.h"

class eMaterial;

// Draws the layers of the effect that owns it; never placed in a world.
class eCameraEffectGeom : public eGeom {
    cDECLARE_TYPE(eCameraEffectGeom)

    explicit eCameraEffectGeom(cBase* owner);
    ~eCameraEffectGeom() override;
    // The eGeom fields.
    void AssignCopy(const cBase* source) override;
    // Version 1: the eGeom block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The manager queues the effect's infos; the world never culls this geom.
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    // One quad over the context's current viewport through a screen camera of its
    // own, with the info's opacity; nothing for a hidden effect.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
};

class eCameraEffectLayer : public cBase {
    cDECLARE_TYPE(eCameraEffectLayer)

    explicit eCameraEffectLayer(cBase* owner) : cBase(owner) {}
    ~eCameraEffectLayer() override;
    void AssignCopy(const cBase* source) override;
    // Version 4: the material.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cHandleT<eMaterial> m_material;
};

class eCameraEffect : public cObject {
    cDECLARE_TYPE(eCameraEffect)

    explicit eCameraEffect(cBase* owner);
    ~eCameraEffect() override;
    // The layers (deep), the hidden flag and the geom's eGeom fields.
    void AssignCopy(const cBase* source) override;
    // Version 5: the cObject block, the layers and the hidden flag.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetNumLayers() const { return m_layers.GetSize(); }
    eCameraEffectLayer* GetLayer(int i) const { return m_layers.Get(i); }
    int AddLayer(eCameraEffectLayer* layer) { return m_layers.Add(layer); }
    // A hidden effect still queues its infos, but its geom draws nothing.
    bool IsHidden() const { return m_bHidden; }
    void SetHidden(bool hidden) { m_bHidden = hidden; }
    const eCameraEffectGeom& GetGeom() const { return m_geom; }

private:
    cBaseArrayT<eCameraEffectLayer> m_layers;
    bool m_bHidden = false;
    eCameraEffectGeom m_geom;
};

class eCameraEffectGroup : public cGroupT<eCameraEffect> {
    cDECLARE_TYPE(eCameraEffectGroup)

    explicit eCameraEffectGroup(cBase* owner) : cGroupT<eCameraEffect>(owner) {}
};
