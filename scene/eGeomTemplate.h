// Geom templates: the data a geom is made from, and the one factory that turns a
// template into a live geom.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class eGeom;

class eGeomTemplate : public cObject {
    cDECLARE_TYPE(eGeomTemplate)

    explicit eGeomTemplate(cBase* owner);
    ~eGeomTemplate() override;
    // The cObject part and the visibility mask.
    eGeomTemplate& operator=(const eGeomTemplate& source);

    // Versions 1 and 2: the cObject block, then from version 2 the visibility mask.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override = 0;

    // The class of the geoms this template makes (each concrete kind names its own).
    virtual const cType* GetInstanceType() const = 0;

    // A geom of this template is culled through rooms only by cameras whose camera
    // mask shares a bit with this.
    unsigned int GetVisibilityMask() const { return m_nVisibilityMask; }
    void SetVisibilityMask(unsigned int mask) { m_nVisibilityMask = mask; }

    // Makes the caller's geom match the template: none deletes it; another
    // template's geom is replaced by a new one of the instance type; the geom is
    // then reset (an existing geom of the same template is only reset).
    static void CreateAndResetInstance(cMemPool* pool, cBase* owner, const eGeomTemplate* tmpl, eGeom** geom);

private:
    unsigned int m_nVisibilityMask = 0xFFFFFFFFu;
};

class eStaticGeomTemplate : public eGeomTemplate {
    cDECLARE_TYPE(eStaticGeomTemplate)

    explicit eStaticGeomTemplate(cBase* owner);
    ~eStaticGeomTemplate() override;
    // Version 1: the eGeomTemplate block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class eDynamicGeomTemplate : public eGeomTemplate {
    cDECLARE_TYPE(eDynamicGeomTemplate)

    explicit eDynamicGeomTemplate(cBase* owner);
    ~eDynamicGeomTemplate() override;
    // Versions 2 and 3: the eGeomTemplate block; version 2 then holds a float that
    // nothing uses.
    bool Read(cFile& file, cMemPool* pool) override;
};

class eGeomTemplateGroup : public cGroupT<eGeomTemplate> {
    cDECLARE_TYPE(eGeomTemplateGroup)

    explicit eGeomTemplateGroup(cBase* owner);
    ~eGeomTemplateGroup() override;
};
