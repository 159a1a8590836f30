// Skies: a geom template, usually a dome or a box, instanced into a geom of the
// sky's own and culled for every view that can see the sky.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mVec.h"

class eCamera;
class eDrawContext;
class eGeom;
class eGeomTemplate;
struct eViewport;
struct mFrustum;

class eSky : public cObject {
    cDECLARE_TYPE(eSky)

    static constexpr unsigned int kVersion = 6;

    explicit eSky(cBase* owner);
    // The geom goes with the sky.
    ~eSky() override;
    // Version 6 only.
    bool Read(cFile& file, cMemPool* pool) override;
    // Builds, replaces or resets the geom from the template: marked as a sky's model,
    // scaled on all three axes, its draw state brought up to date.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The template and the scale; the geom stays the source's, so the copy has none
    // until its own Reset.
    void AssignCopy(const cBase* source) override;

    // The geom's cull with no plane tested and visibility 1; nothing without a geom.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum) const;

    const cHandleT<eGeomTemplate>& GetGeomTemplate() const { return m_geomTemplate; }
    void SetGeomTemplate(cHandleT<eGeomTemplate> tmpl) { m_geomTemplate = tmpl; }
    float GetScale() const { return m_fScale; }
    void SetScale(float scale) { m_fScale = scale; }
    eGeom* GetGeom() const { return m_pGeom; }

private:
    cHandleT<eGeomTemplate> m_geomTemplate;
    float m_fScale = 1.0f;
    eGeom* m_pGeom = nullptr;
};

class eSkyGroup : public cGroupT<eSky> {
    cDECLARE_TYPE(eSkyGroup)

    explicit eSkyGroup(cBase* owner) : cGroupT<eSky>(owner) {}
};

// A geom template with placement values that data may carry; nothing here reads
// the values beyond keeping them.
class eSkyGeomTemplate : public cBase {
    cDECLARE_TYPE(eSkyGeomTemplate)

    static constexpr unsigned int kVersion = 1;

    explicit eSkyGeomTemplate(cBase* owner) : cBase(owner) {}
    ~eSkyGeomTemplate() override;
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    cHandleT<eGeomTemplate> m_geomTemplate;
    bool m_bFlag = false;
    mVec3 m_offset = mVec3(0.0f, 0.0f, 0.0f);
    float m_fValues[3] = {0.0f, 0.0f, 1.0f};
};
