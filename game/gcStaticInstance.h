// Static instances: non-moving scenery placed once in a map, a region or a prefab,
// a geometry template made into a geom with its own placement and scale.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"

class eGeom;
class eGeomTemplate;
class eWorld;

class gcStaticInstance : public cObject {
    cDECLARE_TYPE(gcStaticInstance)

    static constexpr unsigned int kMinVersion = 9;
    static constexpr unsigned int kVersion = 11;
    // The geom's scale never goes below this.
    static constexpr float kMinScale = 0.00001f;

    explicit gcStaticInstance(cBase* owner) : cObject(owner) {}
    ~gcStaticInstance() override;
    // The template and scale of another static instance, its placement, a name after
    // the template.
    void AssignCopy(const cBase* source) override;
    // Versions 9 to 11; ends with Reset(pool, false).
    bool Read(cFile& file, cMemPool* pool) override;
    // Makes or refreshes the geom from the template, keeping the placement, and
    // hands it the baked lighting of the region that owns the instance.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    void SetWorld(eWorld* world) { m_pWorld = world; }
    eWorld* GetWorld() const { return m_pWorld; }
    // On: into the stored world with geom flag 1 set. Off: flag cleared, out of the world.
    void Activate(bool active);
    bool IsActive() const { return m_bActive; }

    eGeom* GetGeom() const { return m_pGeom; }
    const cHandleT<eGeomTemplate>& GetGeomTemplate() const { return m_geomTemplate; }
    void SetGeomTemplate(const cHandleT<eGeomTemplate>& tmpl) { m_geomTemplate = tmpl; }
    float GetScale() const { return m_fScale; }
    void SetScale(float scale) { m_fScale = scale; }

private:
    cHandleT<eGeomTemplate> m_geomTemplate;
    eGeom* m_pGeom = nullptr;
    eWorld* m_pWorld = nullptr;
    float m_fScale = 1.0f;
    bool m_bActive = false;
};

class gcStaticInstanceGroup : public cGroupT<gcStaticInstance> {
    cDECLARE_TYPE(gcStaticInstanceGroup)
    explicit gcStaticInstanceGroup(cBase* owner) : cGroupT<gcStaticInstance>(owner) {}
};
