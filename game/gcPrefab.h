// Prefabs: reusable arrangements of entities, static models and lights placed as one,
// each placement building one instance per template entry that owns the real object.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mOCS.h"
#include "math/mSphere.h"

class eGeom;
class eWorld;
class gcEntity;
class gcLightInstance;
class gcStaticInstance;

// One position of an arrangement: what it places and where, relative to the prefab.
class gcPrefabEntry : public cBase {
    cDECLARE_TYPE(gcPrefabEntry)

    static constexpr unsigned int kVersion = 2;

    explicit gcPrefabEntry(cBase* owner) : cBase(owner) {}
    void AssignCopy(const cBase* source) override;
    // Versions 1 and 2; version 2 adds the saved flag.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cHandle m_object;
    // Lights only: the light's state is kept with its region.
    bool m_bSaved = false;
    mOCS m_transform = mOCS::Identity();
};

class gcPrefabTemplate : public cObject {
    cDECLARE_TYPE(gcPrefabTemplate)

    explicit gcPrefabTemplate(cBase* owner) : cObject(owner), m_entries(this) {}
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cBaseArrayT<gcPrefabEntry> m_entries;
};

// Owns the object made for one entry of a placed prefab.
class gcPrefabInstance : public cBase {
    cDECLARE_TYPE(gcPrefabInstance)

    static constexpr unsigned int kMinVersion = 3;
    static constexpr unsigned int kVersion = 4;

    explicit gcPrefabInstance(cBase* owner) : cBase(owner) {}
    // The template only: the created object is never shared with the source.
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    virtual bool Create(const cHandle& object, gcPrefabEntry* entry, const cGUID& guid) = 0;
    virtual void AddToWorld(eWorld* world) = 0;
    virtual void RemoveFromWorld() = 0;
    virtual void OnCreated() {}
    virtual void ResetInstance(cMemPool* pool, gcPrefabEntry* entry) = 0;
    virtual void SetLocalToWorld(const mOCS& transform) = 0;
    virtual void SetActive(bool active);
    virtual bool IsActive() const;
    virtual mSphere GetWorldVolume() const;
    virtual bool IsStatic() const = 0;
    virtual cBase* GetInstance() const = 0;

    const cHandle& GetTemplate() const { return m_template; }
    // The instance class for the object, null for anything no instance can place.
    static const cType* GetInstanceType(const cHandle& object);

protected:
    // The geom the active flag and the volume are taken from.
    virtual eGeom* GetGeom() const = 0;
    // The block of a concrete kind: its own version 1 around the shared one.
    bool ReadKind(cFile& file, cMemPool* pool);

    cHandle m_template;
};

class gcEntityPrefabInstance : public gcPrefabInstance {
    cDECLARE_TYPE(gcEntityPrefabInstance)

    explicit gcEntityPrefabInstance(cBase* owner) : gcPrefabInstance(owner) {}
    ~gcEntityPrefabInstance() override;
    bool Read(cFile& file, cMemPool* pool) override { return ReadKind(file, pool); }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool Create(const cHandle& object, gcPrefabEntry* entry, const cGUID& guid) override;
    void AddToWorld(eWorld* world) override;
    void RemoveFromWorld() override;
    void OnCreated() override;
    void ResetInstance(cMemPool* pool, gcPrefabEntry* entry) override;
    void SetLocalToWorld(const mOCS& transform) override;
    bool IsStatic() const override { return false; }
    cBase* GetInstance() const override;

protected:
    eGeom* GetGeom() const override;

private:
    gcEntity* m_pEntity = nullptr;
};

class gcStaticInstancePrefabInstance : public gcPrefabInstance {
    cDECLARE_TYPE(gcStaticInstancePrefabInstance)

    explicit gcStaticInstancePrefabInstance(cBase* owner) : gcPrefabInstance(owner) {}
    ~gcStaticInstancePrefabInstance() override;
    bool Read(cFile& file, cMemPool* pool) override { return ReadKind(file, pool); }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool Create(const cHandle& object, gcPrefabEntry* entry, const cGUID& guid) override;
    void AddToWorld(eWorld* world) override;
    void RemoveFromWorld() override;
    void ResetInstance(cMemPool* pool, gcPrefabEntry* entry) override;
    void SetLocalToWorld(const mOCS& transform) override;
    bool IsStatic() const override { return true; }
    cBase* GetInstance() const override;

protected:
    eGeom* GetGeom() const override;

private:
    gcStaticInstance* m_pStatic = nullptr;
};

class gcLightInstancePrefabInstance : public gcPrefabInstance {
    cDECLARE_TYPE(gcLightInstancePrefabInstance)

    explicit gcLightInstancePrefabInstance(cBase* owner) : gcPrefabInstance(owner) {}
    ~gcLightInstancePrefabInstance() override;
    bool Read(cFile& file, cMemPool* pool) override { return ReadKind(file, pool); }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool Create(const cHandle& object, gcPrefabEntry* entry, const cGUID& guid) override;
    void AddToWorld(eWorld* world) override;
    void RemoveFromWorld() override;
    void ResetInstance(cMemPool* pool, gcPrefabEntry* entry) override;
    void SetLocalToWorld(const mOCS& transform) override;
    bool IsStatic() const override { return true; }
    cBase* GetInstance() const override;

protected:
    eGeom* GetGeom() const override;

private:
    gcLightInstance* m_pLight = nullptr;
};

// One placement of a prefab template.
class gcPrefab : public cObject {
    cDECLARE_TYPE(gcPrefab)

    static constexpr unsigned int kVersion = 4;

    explicit gcPrefab(cBase* owner) : cObject(owner), m_instances(this), m_entries(this) {}
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 4; ends with Reset(pool, false). A block that does not read leaves
    // the prefab without a template, entries or instances.
    bool Read(cFile& file, cMemPool* pool) override;
    // One instance per template entry, made, kept or replaced as the entry's object asks.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Places every instance at its template entry's transform in the prefab's frame.
    void SetLocalToWorld(const mOCS& transform);
    void AddStaticsToWorld(eWorld* world);
    void AddDynamicsToWorld(eWorld* world);
    void OnCreated();
    void RemoveFromWorld();

    // The GUID of the object made for entry `index` of the prefab with GUID `prefab`.
    static cGUID DeriveGUID(const cGUID& prefab, int index);

    unsigned int m_activationGroups = 0;
    unsigned int m_lightGroups = 0;
    cHandleT<gcPrefabTemplate> m_template;
    cBaseArrayT<gcPrefabInstance> m_instances;
    cBaseArrayT<gcPrefabEntry> m_entries;
    mOCS m_transform = mOCS::Identity();
    eWorld* m_pWorld = nullptr;
};

class gcPrefabGroup : public cGroupT<gcPrefab> {
    cDECLARE_TYPE(gcPrefabGroup)
    explicit gcPrefabGroup(cBase* owner) : cGroupT<gcPrefab>(owner) {}
};

class gcPrefabTemplateGroup : public cGroupT<gcPrefabTemplate> {
    cDECLARE_TYPE(gcPrefabTemplateGroup)
    explicit gcPrefabTemplateGroup(cBase* owner) : cGroupT<gcPrefabTemplate>(owner) {}
};
