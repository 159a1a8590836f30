// Light instances: lights placed in a level. An instance names a light type
// template, carries one light's parameters and owns the light made from them.
// Regions switch instances on and off; the active ones form a ring that the map
// updates once a frame and that models use to invalidate the shadows around them.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "effects/eLightTemplate.h"
#include "math/eColor.h"

class cReadBlock;
class eColorGraphObject;
class eDataGraphObject;
class eLight;
class eTexture;
class eWorld;
struct mSphere;

class eLightInstance : public cObject, public eLightParameters {
    cDECLARE_TYPE(eLightInstance)

    // A light's aspect is limited to this.
    static constexpr float kMaxAspect = 20.0f;

    explicit eLightInstance(cBase* owner);
    // Switched off, then the light goes.
    ~eLightInstance() override;
    // The parameters and the light of the source, in this instance's own pool.
    eLightInstance& operator=(const eLightInstance& source);

    // Versions 1 and 2: the object block, the parameters and the light as an owned
    // record. Version 1 lights are of type 2 and have no specular.
    bool Read(cFile& file, cMemPool* pool) override;
    // Makes, replaces or deletes the light to match the type template and gives it
    // the parameters.
    void Reset(cMemPool* pool, bool reset) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // A light template's parameters (nothing for null); groups and switches stay.
    void SetInstanceTemplate(const eLightTemplate* tmpl);
    void SetWorld(eWorld* world) { m_pWorld = world; }
    // On: into the world and the ring (type 2: into the world only, for good).
    // Off: out of both.
    void Activate(bool on);
    // Linked in the ring of active instances.
    bool IsActive() const { return m_pPrevActive && m_pNextActive; }
    void InvalidateLight();

    // The type template the handle reaches; any other geom template counts as none.
    const eLightTypeTemplate* GetTypeTemplate() const;
    eLight* GetLight() const { return m_pLight; }
    eWorld* GetWorld() const { return m_pWorld; }
    bool GetWantedActive() const { return m_bWantedActive; }

    // Once a frame: updates the active lights that need it, then switches off those
    // whose activation has run down to 0.
    static void UpdateAll(cTimeValue dt);
    // Active lights other than suns whose visibility sphere meets the sphere.
    static void InvalidateLights(const mSphere& sphere);
    static eLightInstance* s_pFirstActive;

    cHandleT<eGeomTemplate> m_typeTemplate;
    // Light groups: a script light operation acts on the instance only when its own
    // group bits share one with these.
    unsigned int m_nLightGroups = 0;
    bool m_bInitiallyActive = true;     // the state it takes when its region enters the world
    bool m_bScriptControllable = false;

protected:
    // The light as an owned record whose class the file names; anything that is no
    // light is stepped over, as is a light without a type template to read it by.
    void ReadLight(cReadBlock& block, cFile& file, cMemPool* pool);

private:
    friend struct eLightInstanceRing;

    void LinkActive();
    void UnlinkActive();

    eWorld* m_pWorld = nullptr;
    eLight* m_pLight = nullptr;
    eLightInstance* m_pPrevActive = nullptr;
    eLightInstance* m_pNextActive = nullptr;
    bool m_bWantedActive = false;
};

class eLightInstanceGroup : public cGroupT<eLightInstance> {
    cDECLARE_TYPE(eLightInstanceGroup)

    explicit eLightInstanceGroup(cBase* owner);
    ~eLightInstanceGroup() override;
};
