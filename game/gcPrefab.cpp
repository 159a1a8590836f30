// Prefabs: entries, templates, the three instance kinds that own the placed objects,
// and the prefab that builds them and switches them into and out of the world.
#include "game/gcPrefab.h"

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcGame.h"
#include "game/gcLightInstance.h"
#include "game/gcStaticInstance.h"
#include "math/mBlockForms.h"
#include "physics/eDynamicModel.h"
#include "scene/eGeom.h"
#include "scene/eMesh.h"
#include "scene/eStaticModelTemplate.h"

// Turns a prefab template's entries into live objects and keeps the two in step. Reading and
// copying a gcPrefab both end in gcPrefab::Reset, which picks the object for each template entry,
// keeps or rebuilds the instance in the slot of the same index, and then places them all. Each
// instance holds a handle to what it was made from and owns the one object it built. Reset brings
// nothing into the world: that takes the separate calls for statics and dynamics, and
// RemoveFromWorld undoes both while the instances stay in their slots.
cDEFINE_TYPE(gcPrefabTemplate, cObject, 268125066, "Prefab Template", "PrefabTemplates", "pft", 4, 0);
cDEFINE_TYPE(gcPrefabEntry, cBase, 413495462, "Prefab Entry", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(gcPrefab, cObject, 1472938130, "Prefab", "Prefabs", "sti", 16, 0);
// No factory, because the class has pure virtual methods; only the three concrete kinds below can
// be made by type.
cDEFINE_TYPE_NO_FACTORY(gcPrefabInstance, cBase, 28482167, "Prefab Instance", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcEntityPrefabInstance, gcPrefabInstance, 3687904088u, "Entity Prefab Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStaticInstancePrefabInstance, gcPrefabInstance, 3743625145u, "Static Prefab Instance", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(gcLightInstancePrefabInstance, gcPrefabInstance, 541191960, "Light Prefab Instance", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcPrefabGroup, cGroup, 2075562851, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcPrefab::Type()));
cDEFINE_TYPE(gcPrefabTemplateGroup, cGroup, 2968197327u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcPrefabTemplate::Type()));

namespace prefabread {

// Meant for the end of a Read: one test there covers all the reads before it. On damage the rest
// of the block is skipped before the caller reports failure.
bool ReadFailed(cReadBlock& block) {
    if (!block.IsDamaged()) return false;
    block.Skip();
    return true;
}

}  // namespace prefabread


// --- Entries and templates --------------------------------------------------------------------

void gcPrefabEntry::AssignCopy(const cBase* source) {
    const gcPrefabEntry* other = dcast<const gcPrefabEntry*>(source);
    // dcast gives null for a source of another type, so a mismatched copy changes nothing.
    if (!other || other == this) return;
    m_object = other->m_object;
    m_bSaved = other->m_bSaved;
    m_transform = other->m_transform;
}

bool gcPrefabEntry::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // Version 0 and anything above 2 is skipped whole, leaving the entry's fields as they were.
    if (version < 1 || version > kVersion) {
        block.Skip();
        return false;
    }
    block.Read(m_object);
    // The flag sits between the object and the transform, so the order of these reads is the file
    // format. A version 1 block leaves m_bSaved at its present value, false in a new entry.
    if (version >= 2) block.Read(m_bSaved);
    block.Read(m_transform);
    return !prefabread::ReadFailed(block);
}

void gcPrefabEntry::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    // The entry reports itself first, then passes itself on as the referrer of the object it
    // places.
    if (callback) callback(this, from, user);
    cVisitReference(m_object, mask, this, callback, user, options);
}

void gcPrefabTemplate::AssignCopy(const cBase* source) {
    const gcPrefabTemplate* other = dcast<const gcPrefabTemplate*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_entries = other->m_entries;
}

bool gcPrefabTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The base object's data lies inside this block, so it is read after the block is opened; a
    // wrong version stops before cObject::Read is tried.
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_entries.Read(block);
    if (prefabread::ReadFailed(block)) return false;
    Reset(pool, false);
    return true;
}

void gcPrefabTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Slots may be empty, so each entry is tested before it is visited.
    for (int i = 0; i < m_entries.GetSize(); ++i)
        if (gcPrefabEntry* entry = m_entries.Get(i)) cVisitReference(entry, mask, this, callback, user, options);
}

// --- Instances --------------------------------------------------------------------------------

void gcPrefabInstance::AssignCopy(const cBase* source) {
    const gcPrefabInstance* other = dcast<const gcPrefabInstance*>(source);
    if (!other || other == this) return;
    // An object the target already owns is left alone here; replacing it is the work of Create.
    m_template = other->m_template;
}

bool gcPrefabInstance::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion) {
        block.Skip();
        return false;
    }
    block.Read(m_template);
    // Version 3 carries one more object after the template, which is stepped over; version 4 ends
    // with the template.
    if (version == 3) block.SkipBase();
    return !prefabread::ReadFailed(block);
}

bool gcPrefabInstance::ReadKind(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The qualified call is essential: the concrete kinds override Read to call ReadKind, so a
    // virtual call here would recurse without end.
    if (block.GetVersion() != 1 || !gcPrefabInstance::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !prefabread::ReadFailed(block);
}

void gcPrefabInstance::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    if (callback) callback(this, from, user);
    cVisitReference(m_template, mask, this, callback, user, options);
}

void gcPrefabInstance::SetActive(bool active) {
    // The first argument holds the bits to set, the second the bits to clear: true gives (1, 0),
    // false gives (0, 1). Without a geom nothing happens.
    if (eGeom* geom = GetGeom()) geom->SetGeomFlagsOnOff(active ? 1u : 0u, active ? 0u : 1u);
}

bool gcPrefabInstance::IsActive() const {
    const eGeom* geom = GetGeom();
    // Reads the same bit 1 that SetActive writes; an instance without a geom counts as inactive.
    return geom && (geom->GetGeomFlags() & 1u) != 0;
}

mSphere gcPrefabInstance::GetWorldVolume() const {
    if (const eGeom* geom = GetGeom()) return geom->GetWorldVisVolume();
    // Without a geom the sphere is explicitly set empty, so callers need no separate test for a
    // missing object.
    mSphere empty;
    empty.SetEmpty();
    return empty;
}

// Decides the instance class by the kind of template the handle resolves to. An unresolved handle
// and an unsupported type both give null, and gcPrefab::Reset then leaves the slot empty.
const cType* gcPrefabInstance::GetInstanceType(const cHandle& object) {
    const cObject* o = object.Get();
    if (!o) return nullptr;
    if (o->IsA(gcEntityTemplate::Type())) return gcEntityPrefabInstance::Type();
    if (o->IsA(eStaticModelTemplate::Type())) return gcStaticInstancePrefabInstance::Type();
    if (o->IsA(eLightTemplate::Type())) return gcLightInstancePrefabInstance::Type();
    return nullptr;
}

namespace prefabread {

// Registers a freshly made object; one the handle table refuses is deleted.
template <typename T>
bool RegisterCreated(T*& made, const cGUID& guid) {
    // The pointer comes in by reference so that a refusal also nulls the caller's member;
    // otherwise the instance's destructor would delete the object a second time. The GUID is set
    // first, so the object already carries it when it is added.
    made->SetGUID(guid);
    if (cManager::Add(made)) return true;
    delete made;
    made = nullptr;
    return false;
}

}  // namespace prefabread


gcEntityPrefabInstance::~gcEntityPrefabInstance() {
    delete m_pEntity;
    m_pEntity = nullptr;
}

bool gcEntityPrefabInstance::Create(const cHandle& object, gcPrefabEntry*, const cGUID& guid) {
    // A handle of the wrong kind fails before anything is deleted, so the present entity and
    // template survive.
    auto* tmpl = dcast<gcEntityTemplate*>(object.Get());
    if (!tmpl) return false;
    // The old entity goes before the new one is made, so repeating Create with the same GUID never
    // has two objects claiming it.
    delete m_pEntity;
    m_pEntity = nullptr;
    m_template = object;
    // The entity is allocated from the pool this instance lives in, with the instance as its
    // owner.
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_pEntity = static_cast<gcEntity*>(gcEntity::New(pool, this));
    // Registration comes before OnSpawned, so a refused entity is never spawned. On either failure
    // m_pEntity is null, and gcPrefab::Reset deletes the instance.
    if (!m_pEntity || !prefabread::RegisterCreated(m_pEntity, guid)) return false;
    m_pEntity->OnSpawned(cHandleT<gcEntityTemplate>(tmpl), pool, false, gcInitialState(), 0);
    return true;
}

void gcEntityPrefabInstance::AddToWorld(eWorld* world) {
    if (m_pEntity) m_pEntity->AddToWorld(world);
}

void gcEntityPrefabInstance::RemoveFromWorld() {
    // The pointer stays set, so the entity still belongs to this instance until the destructor or
    // another Create.
    if (m_pEntity) m_pEntity->Destroy(cTimeValue(0), true);
}

void gcEntityPrefabInstance::OnCreated() {
    if (m_pEntity) m_pEntity->OnCreated();
}

void gcEntityPrefabInstance::ResetInstance(cMemPool* pool, gcPrefabEntry*) {
    if (m_pEntity) m_pEntity->Reset(pool, false);
}

void gcEntityPrefabInstance::SetLocalToWorld(const mOCS& transform) {
    if (!m_pEntity) return;
    eDynamicModel& model = m_pEntity->GetModel();
    model.SetLocalToWorld(transform);
    // A model already running takes the placement at once.
    if (model.GetMesh()) model.Update(cTimeValue(0), cTimeValue(0));
}

cBase* gcEntityPrefabInstance::GetInstance() const { return m_pEntity; }

// The model is part of the entity, so the geom exists exactly as long as the entity does.
eGeom* gcEntityPrefabInstance::GetGeom() const { return m_pEntity ? &m_pEntity->GetModel() : nullptr; }

void gcEntityPrefabInstance::VisitReferences(unsigned int mask, cBase* from,
                                             void (*callback)(cBase*, cBase*, void*), void* user,
                                             unsigned int options) {
    // The base reports this instance and its template first; the owned object follows with this
    // instance as its referrer.
    gcPrefabInstance::VisitReferences(mask, from, callback, user, options);
    if (m_pEntity) cVisitReference(m_pEntity, mask, this, callback, user, options);
}

gcStaticInstancePrefabInstance::~gcStaticInstancePrefabInstance() {
    delete m_pStatic;
    m_pStatic = nullptr;
}

bool gcStaticInstancePrefabInstance::Create(const cHandle& object, gcPrefabEntry*, const cGUID& guid) {
    auto* tmpl = dcast<eStaticModelTemplate*>(object.Get());
    if (!tmpl) return false;
    delete m_pStatic;
    m_pStatic = nullptr;
    m_template = object;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_pStatic = static_cast<gcStaticInstance*>(gcStaticInstance::New(pool, this));
    if (!m_pStatic) return false;
    // The geom template is given before Reset runs, so the reset already works with the model to
    // be placed.
    m_pStatic->SetGeomTemplate(cHandleT<eGeomTemplate>(tmpl));
    if (!prefabread::RegisterCreated(m_pStatic, guid)) return false;
    m_pStatic->Reset(pool, false);
    return true;
}

void gcStaticInstancePrefabInstance::AddToWorld(eWorld* world) {
    if (!m_pStatic) return;
    // The world is set before activation, so the object is never activated without the world it
    // was given. RemoveFromWorld only deactivates and does not clear that world.
    m_pStatic->SetWorld(world);
    m_pStatic->Activate(true);
}

void gcStaticInstancePrefabInstance::RemoveFromWorld() {
    if (m_pStatic) m_pStatic->Activate(false);
}

void gcStaticInstancePrefabInstance::ResetInstance(cMemPool* pool, gcPrefabEntry*) {
    if (m_pStatic) m_pStatic->Reset(pool, false);
}

void gcStaticInstancePrefabInstance::SetLocalToWorld(const mOCS& transform) {
    if (eGeom* geom = GetGeom()) geom->SetLocalToWorld(transform);
}

cBase* gcStaticInstancePrefabInstance::GetInstance() const { return m_pStatic; }

// Two steps can yield null here, the missing static instance and its own geom, which is why
// callers test the result.
eGeom* gcStaticInstancePrefabInstance::GetGeom() const { return m_pStatic ? m_pStatic->GetGeom() : nullptr; }

void gcStaticInstancePrefabInstance::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    gcPrefabInstance::VisitReferences(mask, from, callback, user, options);
    if (m_pStatic) cVisitReference(m_pStatic, mask, this, callback, user, options);
}

gcLightInstancePrefabInstance::~gcLightInstancePrefabInstance() {
    delete m_pLight;
    m_pLight = nullptr;
}

bool gcLightInstancePrefabInstance::Create(const cHandle& object, gcPrefabEntry* entry, const cGUID& guid) {
    auto* tmpl = dcast<eLightTemplate*>(object.Get());
    if (!tmpl) return false;
    delete m_pLight;
    m_pLight = nullptr;
    m_template = object;
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    m_pLight = static_cast<gcLightInstance*>(gcLightInstance::New(pool, this));
    if (!m_pLight) return false;
    m_pLight->SetInstanceTemplate(tmpl);
    // The entry's saved flag becomes the light's script-controllable flag. gcPrefab::Reset passes
    // the template's entry, not the prefab's own, so an override of the object does not change the
    // flag.
    if (entry) m_pLight->m_bScriptControllable = entry->m_bSaved;
    if (!prefabread::RegisterCreated(m_pLight, guid)) return false;
    m_pLight->Reset(pool, false);
    return true;
}

void gcLightInstancePrefabInstance::AddToWorld(eWorld* world) {
    if (!m_pLight) return;
    m_pLight->SetWorld(world);
    m_pLight->Activate(true);
}

void gcLightInstancePrefabInstance::RemoveFromWorld() {
    if (m_pLight) m_pLight->Activate(false);
}

void gcLightInstancePrefabInstance::ResetInstance(cMemPool* pool, gcPrefabEntry* entry) {
    if (!m_pLight) return;
    // The template is resolved again from the handle, so the light does not keep a pointer taken
    // at an earlier resolve. The flag is copied again for the same reason: the entry may have
    // changed since Create.
    m_pLight->SetInstanceTemplate(dcast<eLightTemplate*>(m_template.Get()));
    if (entry) m_pLight->m_bScriptControllable = entry->m_bSaved;
    m_pLight->Reset(pool, false);
}

void gcLightInstancePrefabInstance::SetLocalToWorld(const mOCS& transform) {
    if (eGeom* geom = GetGeom()) geom->SetLocalToWorld(transform);
}

cBase* gcLightInstancePrefabInstance::GetInstance() const { return m_pLight; }

// The geom of a light instance is the light itself, so SetActive and the world volume act on that.
eGeom* gcLightInstancePrefabInstance::GetGeom() const { return m_pLight ? m_pLight->GetLight() : nullptr; }

void gcLightInstancePrefabInstance::VisitReferences(unsigned int mask, cBase* from,
                                                    void (*callback)(cBase*, cBase*, void*), void* user,
                                                    unsigned int options) {
    gcPrefabInstance::VisitReferences(mask, from, callback, user, options);
    if (m_pLight) cVisitReference(m_pLight, mask, this, callback, user, options);
}

// --- Prefabs ----------------------------------------------------------------------------------

void gcPrefab::AssignCopy(const cBase* source) {
    const gcPrefab* other = dcast<const gcPrefab*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_template = other->m_template;
    m_transform = other->m_transform;
    m_pWorld = other->m_pWorld;
    m_activationGroups = other->m_activationGroups;
    m_lightGroups = other->m_lightGroups;
    // Entries and instances are not copied. Reset builds this prefab's own instances from the
    // copied template and places them with the copied transform, so both must be assigned before
    // it.
    Reset(cMemPool::GetPoolFromPtr(this), false);
    if (const gcPrefabTemplate* tmpl = m_template.Get()) {
        char name[cName::kSize];
        tmpl->GetName(name);
        // Has to follow Reset, which sets the template's plain name and would overwrite a
        // generated one.
        GenerateName(name);
    }
}

bool gcPrefab::Read(cFile& file, cMemPool* pool) {
    // Refused: what was read before the fault (the template above all) is dropped, so
    // the placeholder left behind never stands for its template half built.
    auto refuse = [this] {
        m_template = cHandleT<gcPrefabTemplate>();
        m_entries.RemoveAll();
        m_instances.RemoveAll();
        return false;
    };
    cReadBlock block(file, kVersion);
    // Version 2 adds the activation groups, 3 the light groups, and 4 drops the object list. A
    // version 2 block therefore holds template, entries, object list, transform and activation
    // groups, and m_lightGroups keeps its present value.
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return refuse();
    }
    block.Read(m_template);
    m_entries.Read(block);
    if (version <= 3) {
        // The obsolete object list: a count the block cannot hold fails the read.
        int count = 0;
        if (block.ReadCount(count, 4))
            for (int i = 0; i < count && !block.IsDamaged(); ++i) block.SkipBase();
    }
    block.Read(m_transform);
    if (version >= 2) block.Read(m_activationGroups);
    if (version >= 3) block.Read(m_lightGroups);
    // Damage is tested before Reset, so no instances are built from half-read values.
    if (prefabread::ReadFailed(block)) return refuse();
    Reset(pool, false);
    return true;
}

// Starts from the prefab's GUID and replaces only b and a, each mixed with the entry index. The
// index is part of the identity: moving an entry within the template changes the GUID its object
// is given.
cGUID gcPrefab::DeriveGUID(const cGUID& prefab, int index) {
    unsigned int counter = static_cast<unsigned int>(index);
    cGUID guid = prefab;
    guid.b = cRandomNumber(counter, guid.b);
    guid.a = cRandomNumber(counter, guid.a);
    return guid;
}

void gcPrefab::Reset(cMemPool* pool, bool) {
    const gcPrefabTemplate* tmpl = m_template.Get();
    // Without a template there is nothing to match slots against, so instances and entries are
    // both dropped; m_transform is kept.
    if (!tmpl) {
        m_instances.RemoveAll();
        m_entries.RemoveAll();
        return;
    }
    {
        char name[cName::kSize];
        tmpl->GetName(name);
        SetName(name);
    }
    const int count = tmpl->m_entries.GetSize();
    // Sizes both arrays to the template, so index i means the same entry in all three. If a
    // template goes from 5 entries to 3, slots 3 and 4 disappear here.
    m_entries.SetSize(count);
    m_instances.SetSize(count);
    // Without a game this is a null handle, which excludes nothing. The conditional yields a
    // temporary, and binding it to the const reference keeps it alive to the end of the function.
    const cHandle& excluded = gcGame::s_pGame ? static_cast<const cHandle&>(gcGame::s_pGame->GetExcludedEntityTemplate())
                                              : cHandle();
    for (int i = 0; i < count; ++i) {
        // A new entry has a null object, which does not resolve, so filling an empty slot leaves
        // the template's choice in force.
        if (!m_entries.Get(i)) m_entries.Set(i, static_cast<gcPrefabEntry*>(gcPrefabEntry::New(pool, this)));
        gcPrefabEntry* entry = tmpl->m_entries.Get(i);
        const gcPrefabEntry* override = m_entries.Get(i);
        cHandle object;
        // The prefab's own entry wins only while its object resolves; otherwise the template's
        // object is used. Only the object can be overridden: transform and saved flag are taken
        // from the template's entry.
        if (override && override->m_object.Resolves())
            object = override->m_object;
        else if (entry)
            object = entry->m_object;
        const bool resolves = object.Resolves();
        gcPrefabInstance* instance = m_instances.Get(i);
        // An instance made from another object cannot be reused, since its class may differ too.
        // If slot 1 held a static model and its override now names an entity template, the static
        // instance is deleted here and an entity instance is made below.
        if (instance && (!resolves || instance->GetTemplate() != object)) {
            m_instances.DeleteItem(i);
            instance = nullptr;
        }
        if (resolves && (!instance || !instance->GetTemplate().Resolves())) {
            if (instance) m_instances.DeleteItem(i);
            const cType* type = gcPrefabInstance::GetInstanceType(object);
            // Leaves the slot empty for an object no instance can place and for the game's
            // excluded template. The object is known to resolve, so an excluded handle that does
            // not resolve gives null and matches nothing.
            if (!type || (!excluded.IsNull() && object.Get() == excluded.Get())) continue;
            cBase* made = type->New(pool, this);
            instance = dcast<gcPrefabInstance*>(made);
            if (!instance) {
                delete made;
                continue;
            }
            // The array takes the instance before Create runs, so a failure is undone by deleting
            // the slot. The GUID comes from this prefab's GUID and the slot: the third entry uses
            // index 2.
            m_instances.Set(i, instance);
            if (!instance->Create(object, entry, DeriveGUID(GetGUID(), i))) m_instances.DeleteItem(i);
        } else if (instance) {
            // The object is unchanged, so the instance and what it owns are kept and only reset
            // with the template's entry.
            instance->ResetInstance(pool, entry);
        }
    }
    // Comes last because Create is given no transform; new and kept instances alike get their
    // place here.
    SetLocalToWorld(m_transform);
}

void gcPrefab::SetLocalToWorld(const mOCS& transform) {
    // Stored even without a template, so a later Reset can place the instances once there is one.
    m_transform = transform;
    const gcPrefabTemplate* tmpl = m_template.Get();
    if (!tmpl) return;
    // Bounded by both arrays, because the template's entry count may differ from the instance
    // count until the next Reset.
    for (int i = 0; i < m_instances.GetSize() && i < tmpl->m_entries.GetSize(); ++i) {
        gcPrefabInstance* instance = m_instances.Get(i);
        const gcPrefabEntry* entry = tmpl->m_entries.Get(i);
        if (!instance) continue;
        mOCS placed;
        // Combines the entry's transform with the prefab's. Without rotation, an entry at (2, 0,
        // 0) in a prefab at (10, 0, 5) lands at (12, 0, 5). An empty entry uses the identity and
        // lands on the prefab itself.
        placed.Xform(entry ? entry->m_transform : mOCS::Identity(), m_transform);
        instance->SetLocalToWorld(placed);
    }
}

void gcPrefab::AddStaticsToWorld(eWorld* world) {
    m_pWorld = world;
    // Static models and lights both report IsStatic, so lights enter the world with this call.
    for (int i = 0; i < m_instances.GetSize(); ++i)
        if (gcPrefabInstance* instance = m_instances.Get(i); instance && instance->IsStatic()) instance->AddToWorld(world);
}

void gcPrefab::AddDynamicsToWorld(eWorld* world) {
    m_pWorld = world;
    // Takes what AddStaticsToWorld leaves out, the entities, so a complete placement needs both
    // calls.
    for (int i = 0; i < m_instances.GetSize(); ++i)
        if (gcPrefabInstance* instance = m_instances.Get(i); instance && !instance->IsStatic())
            instance->AddToWorld(world);
}

void gcPrefab::OnCreated() {
    // Only the entity instances act on this; the other kinds inherit the empty base method.
    for (int i = 0; i < m_instances.GetSize(); ++i)
        if (gcPrefabInstance* instance = m_instances.Get(i)) instance->OnCreated();
}

void gcPrefab::RemoveFromWorld() {
    // Removes static and dynamic instances alike. They stay in their slots, so no Reset is needed
    // to have them at hand again.
    m_pWorld = nullptr;
    for (int i = 0; i < m_instances.GetSize(); ++i)
        if (gcPrefabInstance* instance = m_instances.Get(i)) instance->RemoveFromWorld();
}

void gcPrefab::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Both the entries and the instances are visited, since an override may name an object
    // different from the template's. The raw m_pWorld pointer is not reported.
    cVisitReference(m_template, mask, this, callback, user, options);
    for (int i = 0; i < m_entries.GetSize(); ++i)
        if (gcPrefabEntry* entry = m_entries.Get(i)) cVisitReference(entry, mask, this, callback, user, options);
    for (int i = 0; i < m_instances.GetSize(); ++i)
        if (gcPrefabInstance* instance = m_instances.Get(i))
            cVisitReference(instance, mask, this, callback, user, options);
}
