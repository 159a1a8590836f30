// Entities: registration, construction and teardown, the data block, the rebuild
// from the template, copies, reference visits, the world and sub-geometry.
#include "entity/gcEntity.h"

#include <new>

#include "audio/eSound.h"
#include "collision/eSkin.h"
#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "effects/eGeomTrail.h"
#include "effects/eParticleSystem.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcSubGeomConfigs.h"
#include "entity/gcSubGeomControllers.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityPlanningState.h"
#include "math/mBlockForms.h"
#include "navigation/ePath.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "script/gcEvent.h"
#include "script/gcMessageHandler.h"
#include "script/gcNamedSet.h"
#include "script/gcNetAuthority.h"

// Builds, rebuilds, links and tears down entities. Read and AssignCopy fill the authored fields
// and then call Reset, which derives the runtime parts from the template: model setup,
// sub-geometry, sounds, variables, timers, controllers and network flags. AddToWorld links the
// entity into a ring shared by all entities, and OnCreated then starts its state machines on the
// machine that controls it. Static callbacks from the geometry and the state machine only set or
// clear request bits. Teardown has to take the entity out of the shared rings, cursors and active
// list before its memory goes.
cDEFINE_TYPE(gcEntity, cObject, 140, "Entity", "Entities", "ent", 16, 0);
cDEFINE_TYPE(gcEntityGroup, cGroup, 141, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcEntity::Type()));

// Packed at the front: entries 0 to s_nActiveEntities - 1 are in use. Removal moves the last entry
// into the gap, so the order means nothing and an index is not a lasting name for an entity.
gcEntity* gcEntity::s_pActiveEntities[kMaxActiveEntities];
int gcEntity::s_nActiveEntities = 0;
// Heads of two circular, doubly linked rings with separate links, so an entity can be in both at
// once. A null head is an empty ring, a null next link means the entity is not in that ring, and a
// lone member points to itself.
gcEntity* gcEntity::s_pFirstEntity = nullptr;
gcEntity* gcEntity::s_pFirstDeleteEntity = nullptr;
cTimeValue gcEntity::s_updateTime;
// One cursor per connection into the world ring. They are plain pointers, so the destructor has to
// move them off an entity that is going away.
gcEntity* gcEntity::s_pNextNetReplicate[kNumConnections];
gcEntity* gcEntity::s_pNextNetAck[kNumConnections];
bool gcEntity::s_bInitialReplicationCompleted[kNumConnections];

// The hooks start out null and are filled in from elsewhere, so code that calls one directly tests
// it first, as Reset does for the region lighting.
eWorld* (*gcEntityHooks::s_currentWorld)() = nullptr;
cMemPool* (*gcEntityHooks::s_dynamicInstancesPool)() = nullptr;
bool (*gcEntityHooks::s_fullscreenCinematic)() = nullptr;
unsigned int (*gcEntityHooks::s_sendInitialState)(gcEntity*, unsigned int, bool) = nullptr;
void (*gcEntityHooks::s_sendDestroy)(gcEntity*) = nullptr;
void (*gcEntityHooks::s_sendSpawn)(gcEntity*, nwConnectionHandle) = nullptr;
void (*gcEntityHooks::s_sendInitialStateTo)(gcEntity*, nwConnectionHandle) = nullptr;
void (*gcEntityHooks::s_sendReliable)(const nwMsg&, nwConnectionHandle) = nullptr;
void (*gcEntityHooks::s_sendReliableToAll)(const nwMsg&, nwConnectionHandle) = nullptr;
nwConnectionHandle (*gcEntityHooks::s_clientConnection)(int) = nullptr;
void (*gcEntityHooks::s_postToNetwork)(gcEntity*, const gcMessageRef&, const gcEventParams&, const gcEventStackData&,
                                       bool) = nullptr;
bool (*gcEntityHooks::s_handOverTarget)(const gcEntity*, nwConnectionHandle*) = nullptr;
void (*gcEntityHooks::s_sendAttach)(gcEntity*, gcEntity*, int, bool, const mOCS&) = nullptr;
const eMeshInstanceDataManager* (*gcEntityHooks::s_regionLighting)(const gcEntity*) = nullptr;
cOutStream* (*gcEntityHooks::s_messageStream)() = nullptr;
void (*gcEntityHooks::s_applyContactEvent)(int, const gcEventParams&, const gcEventStackData&) = nullptr;
const eVolume* (*gcEntityHooks::s_triggerVolume)(const gcTrigger*) = nullptr;
void (*gcEntityHooks::s_triggerEvent)(const eVolume*, gcEntity*, int) = nullptr;
cBase* (*gcEntityHooks::s_voiceOverSubtitle)(const eSoundTrackData*) = nullptr;
void (*gcEntityHooks::s_rumble)(const gcEntity*, const gcEntityRumbleConfig*) = nullptr;
float (*gcEntityHooks::s_gravityZ)() = nullptr;
void (*gcEntityHooks::s_gravity)(float*) = nullptr;
gcEntity* (*gcEntityHooks::s_playerEntity)(int) = nullptr;
gcPlayer* (*gcEntityHooks::s_player)(int) = nullptr;
gcEntity* (*gcEntityHooks::s_mapManagerEntity)() = nullptr;
void (*gcEntityHooks::s_entityPathChanged)(gcEntity*) = nullptr;
void (*gcEntityHooks::s_entitySnapped)(gcEntity*) = nullptr;

namespace {

// Plain records the entity owns, in its pool at 16-byte alignment.
template <typename T>
T* NewEntityRecord(cMemPool* pool) {
    // The alignment is never below 16: a record aligned to 8 gets 16, one aligned to 32 keeps 32.
    // A failed allocation gives null rather than a constructor run on no memory.
    void* p = cBase::AllocObject(pool, sizeof(T), alignof(T) > 16 ? static_cast<int>(alignof(T)) : 16);
    return p ? ::new (p) T() : nullptr;
}

template <typename T>
void DeleteEntityRecord(T*& record) {
    // The record was built by placement new, so its destructor is run by hand before the memory
    // goes back through cBase's delete. The pointer comes in by reference and ends null, which
    // lets Reset, FreeDerived and the destructor call this again without a double free.
    if (!record) return;
    record->~T();
    cBase::operator delete(record);
    record = nullptr;
}

}  // namespace

// --- Construction and teardown ---------------------------------------------------------------

bool gcEntity::IsLocallyControlled() const {
    if (!m_bLocallyControlled) return false;
    // Simulated entities run everywhere; a replicated one runs on its owner only, and
    // the server takes its own back while a full-screen cinematic plays.
    if (!gcNetAuthority::IsNetworkGame() || IsNetSimulated() || !IsNetReplicated()) return true;
    // Tested before the id comparison: with owner 0 on client 2, the answer is true during the
    // cinematic and false otherwise.
    if (m_nOwningClient == 0 && gcEntityHooks::FullscreenCinematic()) return true;
    return m_nOwningClient == gcNetAuthority::ClientId();
}

gcEntity::gcEntity(cBase* owner)
    : cObject(owner),
      m_stateInfo(this, &gcEntity::OnStateMachineStateChanged),
      m_model(this),
      m_subGeoms(this),
      m_sounds(this),
      m_controllers(this),
      m_partialControllers(this),
      m_subGeomControllers(this),
      m_messageHandlers(this) {
    // In lock step the new entity belongs to the machine that creates it; otherwise it starts with
    // owner 0.
    m_nOwningClient = static_cast<int8_t>(gcNetAuthority::IsLockStep() ? gcNetAuthority::ClientId() : 0);
    m_model.SetDynamicGeomFlagsOnOff(0, eDynamicGeom::kIndependent);
    m_model.SetAnimationCompletedHook(&gcEntity::StaticOnAnimationCompleted);
}

gcEntity::~gcEntity() {
    for (int i = 0; i < kNumConnections; ++i) {
        // The cursors move on before the ring is unlinked, because unlinking clears m_pNextEntity
        // and the successor would be lost. A lone entity is its own successor, so its cursor
        // becomes null instead of pointing back at freed memory.
        if (s_pNextNetReplicate[i] == this) s_pNextNetReplicate[i] = m_pNextEntity != this ? m_pNextEntity : nullptr;
        if (s_pNextNetAck[i] == this) s_pNextNetAck[i] = m_pNextEntity != this ? m_pNextEntity : nullptr;
    }
    UnlinkFromWorldRing();
    // Freed with its pool, it may still be listed elsewhere: nothing may keep
    // pointing at it, and its children hang from nothing now.
    UnlinkFromDestroyRing();
    RemoveFromActiveList();
    while (m_pFirstChild) m_pFirstChild->UnlinkFromParent();
    UnlinkFromParent();
    // The controllers go before the common state record, the reverse of Reset, which makes that
    // record first.
    m_controllers.RemoveAll();
    DeleteEntityRecord(m_pCommonState);
    DeleteEntityRecord(m_pAttackState);
    DeleteEntityRecord(m_pPlanningState);
    m_partialControllers.RemoveAll();
    m_messageHandlers.RemoveAll();
    m_subGeomControllers.RemoveAll();
    m_sounds.RemoveAll();
    m_subGeoms.RemoveAll();
}

void gcEntity::UnlinkFromWorldRing() {
    // A null next link means not in the ring, so calling this twice does no harm.
    if (!m_pNextEntity) return;
    if (m_pNextEntity == this) {
        s_pFirstEntity = nullptr;
    } else {
        m_pPrevEntity->m_pNextEntity = m_pNextEntity;
        m_pNextEntity->m_pPrevEntity = m_pPrevEntity;
        // The head moves on only when it was this entity. In the ring A, B, C with head A,
        // removing A joins C to B and makes B the head; removing B leaves A as the head.
        if (s_pFirstEntity == this) s_pFirstEntity = m_pNextEntity;
    }
    m_pNextEntity = m_pPrevEntity = nullptr;
}

void gcEntity::UnlinkFromDestroyRing() {
    // The same steps as for the world ring, on the other pair of links, so leaving one ring does
    // not disturb the other.
    if (!m_pNextDestroyed) return;
    if (m_pNextDestroyed == this) {
        s_pFirstDeleteEntity = nullptr;
    } else {
        m_pPrevDestroyed->m_pNextDestroyed = m_pNextDestroyed;
        m_pNextDestroyed->m_pPrevDestroyed = m_pPrevDestroyed;
        if (s_pFirstDeleteEntity == this) s_pFirstDeleteEntity = m_pNextDestroyed;
    }
    m_pNextDestroyed = m_pPrevDestroyed = nullptr;
}

void gcEntity::RemoveFromActiveList() {
    if (!(m_nFlags & kOnActiveList)) return;
    for (int i = 0; i < s_nActiveEntities; ++i) {
        if (s_pActiveEntities[i] != this) continue;
        // With 5 entries, removing index 1 lowers the count to 4, moves entry 4 into slot 1 and
        // clears slot 4. If the entity is itself the last entry, it is copied onto itself and then
        // cleared.
        s_pActiveEntities[i] = s_pActiveEntities[--s_nActiveEntities];
        s_pActiveEntities[s_nActiveEntities] = nullptr;
        break;
    }
    m_nFlags &= ~kOnActiveList;
}

void gcEntity::FreeDerived() {
    // Sub-geometry controllers were created with pointers to the sub-geometry, so they go first.
    // Authored data such as the skin, the message handlers and the relationship rows is kept, so a
    // later Reset with a template can build everything again.
    m_subGeomControllers.RemoveAll();
    m_subGeoms.RemoveAll();
    m_sounds.RemoveAll();
    m_controllers.RemoveAll();
    m_partialControllers.RemoveAll();
    m_variables.RemoveAll();
    DeleteEntityRecord(m_pAttackState);
    DeleteEntityRecord(m_pCommonState);
    DeleteEntityRecord(m_pPlanningState);
}

// --- Attachment ------------------------------------------------------------------------------

int gcEntity::GetNumChildren() const {
    int n = 0;
    // The siblings form a ring, so the walk ends on coming back to the first child, not on null.
    // The test follows the step because the first child would otherwise end the loop at once.
    if (const gcEntity* c = m_pFirstChild) do {
            ++n;
            c = c->m_pNextSibling;
        } while (c != m_pFirstChild);
    return n;
}

int gcEntity::SnapshotChildren(gcEntity** out) const {
    int n = 0;
    // The caller's array needs room for kMaxChildren entries; children past that number are left
    // out. Working from the copied pointers lets a caller detach children without breaking the
    // sibling walk.
    if (gcEntity* c = m_pFirstChild) do {
            out[n++] = c;
            c = c->m_pNextSibling;
        } while (c != m_pFirstChild && n < kMaxChildren);
    return n;
}

// --- Data ------------------------------------------------------------------------------------

bool gcEntity::Read(cFile& file, cMemPool* pool) {
    mVec3 position{0.0f, 0.0f, 0.0f};
    // The placement is gathered in a local and applied only once the block has proved whole. A
    // damaged block may still leave other members partly filled, and Reset is not run for it.
    mOCS placement = mOCS::Identity();
    {
        // The block lives in its own scope so that it is closed before the model reads its data
        // straight from the file below. Versions 13 to 17 are accepted; for others the block is
        // skipped and the read fails.
        cReadBlock block(file, kCurrentVersion);
        const unsigned int v = block.GetVersion();
        if (v < 13 || v > 17 || !cObject::Read(file, pool)) {
            block.Skip();
            return false;
        }
        m_template.Read(block);
        if (v < 16) block.SkipBytes(1);
        m_skin.Read(block);
        block.Read(m_nSkinIndex);
        block.Read(m_nMaterialSetIndex);
        uint8_t third = 0;
        block.Read(third);
        if (v >= 17) {
            // With the bytes 2, 1, 3, version 17 takes skin 2, material set 1 and surface set 3,
            // then reads a fourth byte for the mask set. Version 16 and earlier take 3 as the mask
            // set and use surface set 0.
            m_nSurfaceSetIndex = third;
            block.Read(m_nCollisionMaskSetIndex);
        } else {
            // Before surface sets the third skin byte was the collision-mask set.
            m_nCollisionMaskSetIndex = third;
            m_nSurfaceSetIndex = 0;
        }
        block.Read(m_nActivationGroups);
        // The two tests add up: version 13 skips 8 bytes here, version 14 skips 4, and later
        // versions none. The field order of the block depends on this.
        if (v == 13) block.SkipBytes(4);
        if (v <= 14) block.SkipBytes(4);
        block.Read(placement.position);
        block.Read(placement.basis.X);
        block.Read(placement.basis.Y);
        block.Read(placement.basis.Z);
        m_messageHandlers.Read(block);
        if (v >= 16) {
            m_initialState.Read(block);
        } else {
            // Before version 16 two initial-state records stand here. Both have to be read past to
            // reach the relationships, and m_initialState stays as it was.
            gcInitialState::SkipRead(block, pool);
            gcInitialState::SkipRead(block, pool);
        }
        block.Read(m_relationships.Rows());
        if (block.IsDamaged()) {
            block.Skip();
            return false;
        }
    }
    m_placement = placement;
    m_model.SetLocalToWorld(placement);
    const gcEntityTemplate* t = m_template.Get();
    m_model.SetTemplate(t ? t->m_geomTemplate : cHandleT<eGeomTemplate>(), false);
    m_model.Read(file, pool);
    // Comes last because it works from the template, skin, initial state and relationship rows
    // read above, and from the model.
    Reset(pool, false);
    return true;
}

void gcEntity::Reset(cMemPool* pool, bool) {
    // Without a pool given, new parts go into the pool that holds the entity itself.
    if (!pool) pool = cMemPool::GetPoolFromPtr(this);
    const gcEntityTemplate* t = m_template.Get();
    const cHandleT<eGeomTemplate> geomTemplate = t ? t->m_geomTemplate : cHandleT<eGeomTemplate>();
    // 1-2. A new model geometry takes the sub-geometry built for the old one with it.
    if (!t || m_model.GetTemplate() != geomTemplate.Get()) {
        // The comparison above has to come before SetTemplate below, which would make the two
        // geometries equal and hide the change. The controllers go first because they were handed
        // pointers to the sub-geometry.
        m_subGeomControllers.RemoveAll();
        m_subGeoms.RemoveAll();
    }
    m_model.SetTemplate(geomTemplate, true);
    if (!t) {
        // 3. Inert: nothing derived is kept.
        FreeDerived();
    } else {
        // 4-6.
        m_nFlags &= kOnActiveList;
        m_nUpdateRequests = 0xFFFF;
        m_nFinalRequests = 0;
        m_stateInfo.Reset(t->m_stateMachine, m_initialState);
        // The runtime's reset tells the entity of its need; the first update asks
        // the runtime itself, so every request stands until then.
        m_nUpdateRequests = 0xFFFF;
        // No controller is primary until OnCreated picks the template's default.
        m_nPrimaryController = -1;
        m_model.SetUpdateNeededNotification(&gcEntity::OnModelUpdateNeeded);
        m_model.SetOpacity(1.0f);
        m_age = 0;
        m_fadePosition = 0;
        m_fadeDuration = 0;

        // 7.
        if (!geomTemplate.IsNull() && t->GetFlag(gcEntityTemplate::kAttackState)) {
            // An existing record is kept as it is; only a missing one is made. Attack state needs
            // both the template flag and a model geometry, while planning state below needs the
            // flag alone.
            if (!m_pAttackState) m_pAttackState = NewEntityRecord<gcEntityAttackState>(pool);
        } else {
            DeleteEntityRecord(m_pAttackState);
        }
        if (t->GetFlag(gcEntityTemplate::kPlanningState)) {
            if (!m_pPlanningState) m_pPlanningState = NewEntityRecord<gcEntityPlanningState>(pool);
        } else {
            DeleteEntityRecord(m_pPlanningState);
        }

        // 8.
        if (!geomTemplate.IsNull()) {
            // A skin named by handle wins over the skin index; the other three indices apply
            // either way.
            if (m_skin.Get())
                m_model.SetSkin(m_skin, m_nMaterialSetIndex, m_nSurfaceSetIndex, m_nCollisionMaskSetIndex);
            else
                m_model.SetSkin(m_nSkinIndex, m_nMaterialSetIndex, m_nSurfaceSetIndex, m_nCollisionMaskSetIndex);
        }

        // 9.
        const int nGeoms = t->m_geomConfigs.GetSize();
        m_subGeoms.SetSize(nGeoms);
        m_subGeomControllers.SetSize(nGeoms);
        for (int i = 0; i < nGeoms; ++i) {
            const gcEntityGeomConfig* config = t->m_geomConfigs[i];
            if (!config) continue;
            eGeom* geom = m_subGeoms[i];
            // The current instance is passed in by address, so the call can reuse it or put
            // another in its place. The result is stored back into the slot only after the type
            // check below.
            eGeomTemplate::CreateAndResetInstance(pool, this, config->m_geomTemplate.Get(), &geom);
            eDynamicGeom* dynamic = dcast<eDynamicGeom*>(geom);
            // Only dynamic geometry can be attached and updated here, so an instance of another
            // kind is deleted and its slot left null. The controller for that slot is still reset,
            // with no config, which keeps both arrays on the same indices as the template's
            // configs.
            if (geom && !dynamic) delete geom;
            m_subGeoms[i] = dynamic;
            if (dynamic) {
                dynamic->SetUpdateNeededNotification(&gcEntity::OnSubGeomUpdateNeeded);
                gcSubGeomController::CreateAndResetInstance(pool, this, config, dynamic, &m_subGeomControllers[i]);
            } else {
                gcSubGeomController::CreateAndResetInstance(pool, this, nullptr, nullptr, &m_subGeomControllers[i]);
            }
        }

        // 10. Baked per-instance lighting, from the region the entity belongs to.
        m_model.SetInstanceLighting(eMeshInstanceDataHandle());
        const eDynamicModelTemplate* modelTemplate = m_model.GetModelTemplate();
        const eMesh* mesh = modelTemplate ? modelTemplate->GetMesh() : nullptr;
        if (mesh && mesh->GetLightingMode() == eMesh::kDefaultLightingMode && gcEntityHooks::s_regionLighting) {
            if (const eMeshInstanceDataManager* lighting = gcEntityHooks::s_regionLighting(this))
                m_model.SetInstanceLighting(lighting->GetInstanceData(GetGUID(), mesh->GetMeshId()));
        }

        // 11.
        const int nSounds = t->m_soundConfigs.GetSize();
        m_sounds.SetSize(nSounds);
        for (int i = 0; i < nSounds; ++i) {
            // Existing sounds are reused, so only new slots allocate. A slot whose allocation
            // failed stays null, and GetSound can return that.
            if (!m_sounds[i]) m_sounds[i] = static_cast<eSound*>(eSound::New(pool, this));
            eSound* s = m_sounds[i];
            if (!s) continue;
            s->nOwnerIndex = static_cast<signed char>(i);
            s->SetSoundFlagsOnOff(eSound::kPausedByOwner, 0);
            const gcEntitySoundConfig* config = t->m_soundConfigs[i];
            // The joint is -1 when there is no config for this sound.
            s->nJoint = static_cast<short>(config ? m_model.GetSubObjectIndex(config->m_soundNode, 0) : -1);
        }

        // 12.
        const int nVars = t->m_variableSets.GetSize();
        if (m_variables.SetSize(nVars, cArray<float>())) {
            for (int i = 0; i < nVars; ++i) {
                if (const gcFloatSet* set = t->m_variableSets[i])
                    m_variables[i] = set->m_values;
                else
                    m_variables[i].RemoveAll();
            }
        }

        // 13-14.
        auto sizeLists = [](cArray<cArray<cTimeValue>>& lists, const cArray<cHandleT<cEnumeration>>& sets,
                            cTimeValue value) {
            if (!lists.SetSize(sets.GetSize(), cArray<cTimeValue>())) return;
            for (int i = 0; i < sets.GetSize(); ++i) {
                const cEnumeration* e = sets[i].Get();
                // Emptied before it is sized, so times from before the reset are not carried over.
                // An enumeration of 3 entries gives 3 slots holding the value; one that is not
                // there gives an empty list.
                lists[i].RemoveAll();
                lists[i].SetSize(e ? e->GetSize() : 0, value);
            }
        };
        // Time-since slots start at the current update time, so they count from this reset, while
        // timers start at 0.
        sizeLists(m_timeSince, t->m_timeSinceSets, s_updateTime);
        sizeLists(m_timers, t->m_timerSets, 0);

        // 15.
        if (t->IsLoaded() && !t->DidLoadFail()) {
            // The rows are fitted only to a loaded template, since sizing them to one without its
            // sets could cut off overrides that were just read. For the same reason a row whose
            // enumeration is not loaded is left alone.
            cArray<cArray<cHandle>>& rows = m_relationships.Rows();
            if (rows.SetSize(t->m_relationshipSets.GetSize(), cArray<cHandle>())) {
                for (int i = 0; i < rows.GetSize(); ++i) {
                    const cEnumeration* e = t->m_relationshipSets[i].Get();
                    if (!e || !e->IsLoaded() || e->DidLoadFail()) continue;
                    if (!rows[i].SetSize(e->GetSize(), cHandle())) continue;
                    // An override equal to the template's default is cleared. If the default for
                    // row 0, slot 1 is X and the entity also holds X there, the slot becomes null.
                    // Null thus means no override, and step 19 relies on that.
                    for (int j = 0; j < rows[i].GetSize(); ++j)
                        if (!rows[i][j].IsNull() && rows[i][j] == t->GetDefaults().Get(i, j)) rows[i][j] = cHandle();
                }
            }
        }

        // 16.
        if (t->m_controllerTemplates.GetSize() > 0) {
            // Made before the controllers below are created or reset, so it is there when they
            // are.
            if (!m_pCommonState) m_pCommonState = NewEntityRecord<gcEntityControllerCommonState>(pool);
        } else {
            DeleteEntityRecord(m_pCommonState);
        }

        // 17.
        const int nControllers = t->m_controllerTemplates.GetSize();
        m_controllers.SetSize(nControllers);
        for (int i = 0; i < nControllers; ++i)
            gcEntityControllerTemplate::CreateAndResetInstance(pool, this, t->m_controllerTemplates[i],
                                                               &m_controllers[i]);
        const int nPartials = t->m_partialControllerTemplates.GetSize();
        m_partialControllers.SetSize(nPartials);
        for (int i = 0; i < nPartials; ++i)
            gcPartialEntityControllerTemplate::CreateAndResetInstance(pool, this, t->m_partialControllerTemplates[i],
                                                                      &m_partialControllers[i]);

        // 18.
        if (t->GetFlag(gcEntityTemplate::kQueryTriggers)) m_nFlags |= kQueriesTriggers;
        m_nFlags &= ~kNetFlags;
        // Mode 0 is replicated with a reliable initial state, 1 is simulated, and 3 is simulated
        // with a reliable initial state. Other values set none of these flags, and
        // IsLocallyControlled then lets each machine run its own entity, as long as
        // m_bLocallyControlled is set.
        switch (t->m_nNetworkMode) {
            case 0: m_nFlags |= kNetReplicated | kNetReliableInitial; break;
            case 1: m_nFlags |= kNetSimulated; break;
            case 3: m_nFlags |= kNetSimulated | kNetReliableInitial; break;
            default: break;
        }
    }

    // 19. The related objects: every true override, set by set.
    const cArray<cArray<cHandle>>& rows = m_relationships.Rows();
    // Counted first so that the list is sized once and exactly. Rows {A, null} and {null, B} give
    // a count of 2 and the list A, B. This also runs without a template, so overrides stay visible
    // to VisitReferences.
    int count = 0;
    for (int i = 0; i < rows.GetSize(); ++i)
        for (int j = 0; j < rows[i].GetSize(); ++j)
            if (!rows[i][j].IsNull()) ++count;
    if (m_relatedObjects.SetSize(count, cHandle())) {
        int n = 0;
        for (int i = 0; i < rows.GetSize(); ++i)
            for (int j = 0; j < rows[i].GetSize(); ++j)
                if (!rows[i][j].IsNull()) m_relatedObjects[n++] = rows[i][j];
    }
}

void gcEntity::AssignCopy(const cBase* source) {
    const gcEntity* other = dcast<const gcEntity*>(source);
    // A source of another type, a null one or the entity itself changes nothing.
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_template = other->m_template;
    m_skin = other->m_skin;
    m_nSkinIndex = other->m_nSkinIndex;
    m_nMaterialSetIndex = other->m_nMaterialSetIndex;
    m_nSurfaceSetIndex = other->m_nSurfaceSetIndex;
    m_nCollisionMaskSetIndex = other->m_nCollisionMaskSetIndex;
    m_nActivationGroups = other->m_nActivationGroups;
    m_messageHandlers = other->m_messageHandlers;
    m_relationships = other->m_relationships;
    m_initialState = other->m_initialState;
    m_bLocallyControlled = other->m_bLocallyControlled;
    // The placement comes from where the source's model is now, not from its authored m_placement,
    // so a copy of an entity that has moved appears at its present position.
    m_model.SetLocalToWorld(other->m_model.GetLocalToWorld());
    m_placement = other->m_model.GetLocalToWorld();
    // A copy starts with no state, but an entity already listed stays listed: the
    // list holds exactly the entities with flag 0x8.
    m_nFlags &= kOnActiveList;
    m_nPrimaryController = -1;
    // Runtime parts are not copied but rebuilt from the copied template, so timers, variables and
    // controllers start afresh. It has to follow the assignments above, which it reads.
    Reset(cMemPool::GetPoolFromPtr(this), true);
    if (m_template.Get()) {
        char name[cName::kSize + 1] = {};
        // The buffer is zeroed and one longer than a name, so the text is terminated. The copy
        // gets a name generated from the source's name rather than the same one.
        other->GetName(name);
        GenerateName(name);
    }
}

void gcEntity::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_template, mask, this, callback, user, options);
    cVisitReference(m_initialState.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_skin, mask, this, callback, user, options);
    // Visits the flat list built by the last Reset, not the rows, so an override changed in the
    // rows shows up here only once the list is rebuilt.
    for (int i = 0; i < m_relatedObjects.GetSize(); ++i)
        cVisitReference(m_relatedObjects[i], mask, this, callback, user, options);
    for (int i = 0; i < m_messageHandlers.GetSize(); ++i)
        if (m_messageHandlers[i]) m_messageHandlers[i]->VisitReferences(mask, this, callback, user, options);
}

void gcEntity::OnMemPoolReset(const cMemPool* pool, unsigned int mask) {
    if (gcEntityControllerCommonState* s = m_pCommonState) {
        // A follow of a path that goes with the pool ends here, quietly: once the path
        // is gone the next step would take the follow for finished and run its end
        // event, which the same script pool usually held.
        const ePath* path = s->pathFollower.path.Get();
        if (path && cObject::WillBeDeleted(path, pool, mask)) {
            // The flag, the path and the end event are cleared together, so the next step sees no
            // follow at all and has nothing to fire.
            s->stateFlags &= ~static_cast<unsigned int>(gcEntityControllerCommonState::kFollowingPath);
            s->pathFollower.path = cHandleT<ePath>();
            s->pathEndEvent = nullptr;
        }
        // An end event of a script in the pool goes even when the path stays.
        if (s->pathEndEvent && cObject::WillBeDeleted(s->pathEndEvent, pool, mask)) s->pathEndEvent = nullptr;
    }
    if (!IsDynamicInstance()) return;
    const gcEntityTemplate* t = m_template.Get();
    // A dynamic instance does not stay without its template: it is destroyed when the template is
    // already gone or about to go. Other entities return above.
    if (!t || cObject::WillBeDeleted(t, nullptr, mask)) Destroy(0, true);
}

void gcEntity::OnMemPoolResetAll(const cMemPool* pool, unsigned int mask) {
    if (gcEntity* e = s_pFirstEntity) {
        // Destroying only marks: the ring stays as it is during the walk.
        do {
            e->OnMemPoolReset(pool, mask);
            e = e->m_pNextEntity;
        } while (e && e != s_pFirstEntity);
    }
    // Runs after the walk because taking entities out of the ring would break the links the loop
    // follows.
    RemoveAllInactive();
}

// --- World -----------------------------------------------------------------------------------

void gcEntity::AddToWorld(eWorld* world) {
    // A model already in a world means there is nothing to do.
    if (m_model.GetWorld()) return;
    // Linking is separate from the world: a call with a null world only joins the ring, and a
    // later call with a world skips this part and adds the geometry. New entities go in at the
    // tail, between the last and the head, so the ring A, B becomes A, B, C with A still the head.
    if (!m_pNextEntity) {
        if (!s_pFirstEntity) {
            s_pFirstEntity = this;
            m_pNextEntity = m_pPrevEntity = this;
        } else {
            gcEntity* last = s_pFirstEntity->m_pPrevEntity;
            m_pPrevEntity = last;
            m_pNextEntity = s_pFirstEntity;
            last->m_pNextEntity = this;
            s_pFirstEntity->m_pPrevEntity = this;
        }
    }
    if (!world) return;
    m_model.AddToWorld(world);
    for (int i = 0; i < m_subGeoms.GetSize(); ++i)
        if (m_subGeoms[i]) m_subGeoms[i]->AddToWorld(world);
}

void gcEntity::OnCreated() {
    // A simulated entity's checksums cover its runtimes, so they wait until those exist.
    if (!IsNetSimulated()) InitializeNetCRCs();
    if (!IsLocallyControlled()) return;
    // The primary controller is chosen before the state machine starts, so that whatever its first
    // state runs finds one in place.
    if (const gcEntityTemplate* t = m_template.Get()) SetPrimaryController(t->m_defaultPrimaryController);
    gcEventParams params(this, nullptr, nullptr);
    m_stateInfo.Create(&m_messageHandlers, params);
    for (int i = 0; i < m_partialControllers.GetSize(); ++i)
        if (gcPartialEntityController* p = m_partialControllers[i]) p->GetStateInfo().Create(nullptr, params);
    if (IsNetSimulated()) InitializeNetCRCs();
}

namespace {

// A particle sub-geometry's scale and inherited velocity from its config; the
// generic config inherits nothing.
void AttachParticleSystem(gcEntity* entity, const gcEntityGeomConfig* geomConfig, int index, eParticleSystem* system) {
    const gcParticleSystemConfig* config = dcast<const gcParticleSystemConfig*>(geomConfig);
    float factor = 0.0f;
    if (config) {
        system->SetParticleScale(config->m_fParticleScale);
        gcParticleSystemController* c = dcast<gcParticleSystemController*>(entity->GetSubGeomController(index));
        const int mode = config->m_nInheritVelocityMode;
        if (config->m_fInheritVelocityPercent > 0.0f && mode != gcParticleSystemConfig::kNoSource) {
            // The config holds a percentage and the system is given a fraction: 50 becomes 0.5. It
            // stays 0 for a percentage of zero or less or a mode without a source.
            factor = config->m_fInheritVelocityPercent / 100.0f;
            if (mode == gcParticleSystemConfig::kOwnMovement) {
                if (c) c->m_pVelocitySourceGeom = system;
            } else if (mode == gcParticleSystemConfig::kNearestController) {
                // The search begins with the entity itself and climbs the attach parents to the
                // first one with a primary controller. If none has one there is no velocity to
                // inherit, so the factor goes back to 0.
                gcEntity* source = entity;
                while (source && !source->GetPrimaryController()) source = source->GetAttachParent();
                if (!source)
                    factor = 0.0f;
                else if (c)
                    c->m_velocitySourceEntity = cHandleT<gcEntity>(source);
            }
        }
    }
    // Set in every case, so a reused system does not keep the factor of an earlier config.
    system->SetInheritVelocityPercent(factor);
}

}  // namespace

void gcEntity::AttachSubGeom(int index) {
    const gcEntityTemplate* t = m_template.Get();
    // The index is tested against the configs and the built sub-geometry, because the two can
    // differ in length until Reset has run for the current template.
    if (!t || index < 0 || index >= t->m_geomConfigs.GetSize() || index >= m_subGeoms.GetSize()) return;
    const gcEntityGeomConfig* config = t->m_geomConfigs[index];
    eDynamicGeom* geom = m_subGeoms[index];
    if (!config || !geom) return;
    mOCS local = mOCS::Identity();
    local.basis.SetHPR(config->m_rotation);
    local.position = config->m_offset;
    // Each row is scaled component by component, not row by row.
    for (mVec3* row : {&local.basis.X, &local.basis.Y, &local.basis.Z}) {
        // The scale follows the parent's axes, after the rotation. With scale (2, 1, 1) a row (1,
        // 0, 0) becomes (2, 0, 0), but a row turned to (0, 1, 0) keeps its length.
        row->x *= config->m_scale.x;
        row->y *= config->m_scale.y;
        row->z *= config->m_scale.z;
    }
    geom->SetLocalToParent(local);
    // An empty node name gives -1, which attaches to no particular node.
    const int node = config->m_attachNode.GetLength() > 0 ? m_model.GetSubObjectIndex(config->m_attachNode, 0) : -1;
    m_model.AddChild(geom, node);
    // These are exact type tests, so a class derived from one of the three is attached but gets no
    // extra setup.
    if (geom->IsExactlyA(eDynamicModel::Type())) {
        static_cast<eDynamicModel*>(geom)->SetSkin(0, 0, 0, 0);
    } else if (geom->IsExactlyA(eParticleSystem::Type())) {
        AttachParticleSystem(this, config, index, static_cast<eParticleSystem*>(geom));
    } else if (geom->IsExactlyA(eGeomTrail::Type())) {
        // Added after the trail has its transform and parent, so its first point belongs to the
        // attached position.
        static_cast<eGeomTrail*>(geom)->AddParticle();
    }
}

void gcEntity::OnModelUpdateNeeded(eDynamicGeom* geom) {
    if (!geom || !geom->IsActive()) return;
    // The entity is found through the geometry's owner. The callback only records that the final
    // model update is wanted; inactive geometry asks for nothing.
    if (gcEntity* e = dcast<gcEntity*>(geom->GetOwner())) e->m_nFinalRequests |= kFinalModel;
}

void gcEntity::OnSubGeomUpdateNeeded(eDynamicGeom* geom) {
    if (!geom || !geom->IsActive()) return;
    if (gcEntity* e = dcast<gcEntity*>(geom->GetOwner())) e->m_nFinalRequests |= kFinalSubGeoms;
}

void gcEntity::OnStateMachineStateChanged(cBase* owner) {
    // The plain cast holds because the constructor gives m_stateInfo this entity as its owner.
    gcEntity* e = static_cast<gcEntity*>(owner);
    // Unlike the geometry callbacks, this one also withdraws the request. Reset therefore sets all
    // the bits again after resetting the state machine.
    if (e->m_stateInfo.NeedsUpdate())
        e->m_nUpdateRequests |= kUpdateStateMachine;
    else
        e->m_nUpdateRequests &= static_cast<uint16_t>(~kUpdateStateMachine);
}

eDynamicGeom* gcEntity::GetSubGeom(int i) const {
    // Null can mean an index out of range or a slot without dynamic geometry, so callers have to
    // test the result.
    return i >= 0 && i < m_subGeoms.GetSize() ? m_subGeoms[i] : nullptr;
}

eSound* gcEntity::GetSound(int i) const { return i >= 0 && i < m_sounds.GetSize() ? m_sounds[i] : nullptr; }
