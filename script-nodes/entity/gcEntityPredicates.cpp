// Entity predicates, the owning client and the mesh state as script values.
#include "script-nodes/entity/gcEntityPredicates.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcNetGameHooks.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "physics/eDynamicModel.h"
#include "scene/eWorld.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "script/gcNetAuthority.h"

// Answers script questions about one entity. Each node reads its selectors and options from a
// file, resolves the entity anew on every Evaluate, and returns a float, which is 0.0 when no
// entity is found. The yes-or-no nodes turn their answer into 1.0 or 0.0 through one helper, while
// the client id and mesh state nodes return a number and can also be assigned. Assigning resolves
// the entity with GetLocalOnly instead of Get. Nodes whose only field is an entity selector share
// one template for reading, copying and visiting; the others do these steps themselves.
cDEFINE_TYPE(gcValEntityIsValid, gcValue, 228, "Entity Is Valid", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityIsActive, gcValue, 344, "Entity Is Active", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityIsLocallyControlled, gcValue, 415, "Entity Is Locally Controlled", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityIsInFluid, gcValue, 590, "Entity Is In Fluid", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityIsControllerActive, gcValue, 1416722982, "Entity Is Controller Active", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcValHasPartialController, gcValue, 456, "Entity Has Partial Controller", nullptr, nullptr, 4, 0);
// This type and the next are registered on gcLValue because they also have a Set. The
// gcValEntityOnly template between them and that base does not appear in the registration.
cDEFINE_TYPE(gcValEntityNetClientId, gcLValue, 1311768526, "Entity Net Client Id", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValEntityMeshState, gcLValue, 3041597198u, "Entity Mesh State", nullptr, nullptr, 4, 0);

namespace predicate_nodes {

// Script values are floats, so a predicate's answer is exactly 1.0 or 0.0.
float Flag(bool b) { return b ? 1.0f : 0.0f; }

// Returns the selected entry by value, so that callers can compare it or pass it on within a
// single expression.
gcEnumEntryPair Entry(const gcDesiredEnumerationEntry& selector) {
    gcEnumEntryPair pair;
    selector.GetSubObject(&pair);
    return pair;
}

}  // namespace predicate_nodes

// --- The entity-only shape -------------------------------------------------------------------

template <typename Base>
void gcValEntityOnly<Base>::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    Base::VisitReferences(mask, from, callback, user, options);
    // The selector is visited with this node as its source, while the base call above passes on
    // the source it was given.
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

// The one version number serves as both the lowest and the highest accepted, so a node passing 1
// takes version 1 blocks alone. The node comes in as its concrete type because gcReadNode is
// handed the node itself, not its shared base.
template <typename Base>
template <typename Node>
bool gcValEntityOnly<Base>::ReadEntity(Node& node, cFile& file, cMemPool* pool, unsigned int version) {
    return gcReadNode<Base>(node, file, pool, version, version, [&](cReadBlock&, unsigned int) {
        node.m_entity.Read(file, pool);
        return true;
    });
}

// Compares exact types, because sharing this template is not enough: the active and locally
// controlled nodes have the same base here, yet neither may copy from the other.
template <typename Base>
void gcValEntityOnly<Base>::AssignEntity(const cBase* source) {
    // Copies only between nodes of one class.
    if (!source || source->GetType() != this->GetType()) return;
    // The cast needs no check of its own, since an equal type means the source derives from this
    // same template.
    m_entity = static_cast<const gcValEntityOnly*>(source)->m_entity;
}

// The member bodies are in this source file, so each base in use has to be instantiated here; a
// node built on a third base needs a line of its own. ReadEntity is a member template, which these
// lines do not cover: it is instantiated by the Read methods below that call it.
template class gcValEntityOnly<gcValue>;
template class gcValEntityOnly<gcLValue>;

// --- Is Valid --------------------------------------------------------------------------------

bool gcValEntityIsValid::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        // The reads follow the stored order; swapping two of them would load one field from
        // another's bytes.
        m_entity.Read(file, pool);
        m_template.Read(file, pool);
        block.Read(m_bCheckTemplate);
        return true;
    });
}

void gcValEntityIsValid::AssignCopy(const cBase* source) {
    const gcValEntityIsValid* other = dcast<const gcValEntityIsValid*>(source);
    // A source of another type leaves this node as it was.
    if (!other) return;
    m_entity = other->m_entity;
    m_template = other->m_template;
    m_bCheckTemplate = other->m_bCheckTemplate;
}

void gcValEntityIsValid::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
}

float gcValEntityIsValid::Evaluate() const {
    const gcEntity* e = m_entity.Get(false);
    if (!e) return 0.0f;
    // With the check off, finding the entity is enough and the template selector is not resolved
    // at all.
    if (!m_bCheckTemplate) return 1.0f;
    // A template selector that finds nothing never matches an entity's template.
    const gcEntityTemplate* t = m_template.Get(false);
    return predicate_nodes::Flag(t && e->GetTemplate() == t);
}

// --- Is Active, Is Locally Controlled ---------------------------------------------------------

bool gcValEntityIsActive::Read(cFile& file, cMemPool* pool) { return ReadEntity(*this, file, pool, 1); }

// A missing entity and an inactive one both give 0.0, so a script that must tell them apart has to
// ask for validity as well.
float gcValEntityIsActive::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return predicate_nodes::Flag(e && e->IsActive());
}

bool gcValEntityIsLocallyControlled::Read(cFile& file, cMemPool* pool) { return ReadEntity(*this, file, pool, 1); }

float gcValEntityIsLocallyControlled::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return predicate_nodes::Flag(e && e->IsLocallyControlled());
}

// --- Is In Fluid -----------------------------------------------------------------------------

bool gcValEntityIsInFluid::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        m_node.Read(block);
        // Lower-cased once at load, so "Head" is kept as "head" and Evaluate can look the name up
        // as it stands; copies take over the lowered form.
        m_node.ToLower();
        return true;
    });
}

void gcValEntityIsInFluid::AssignCopy(const cBase* source) {
    const gcValEntityIsInFluid* other = dcast<const gcValEntityIsInFluid*>(source);
    if (!other) return;
    m_entity = other->m_entity;
    m_node = other->m_node;
}

void gcValEntityIsInFluid::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

float gcValEntityIsInFluid::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    eDynamicModel& model = e->GetModel();
    // Stays -1 when no node is named, which selects the model's own position below. A name that is
    // given but not found ends in 0.0 instead of falling back to that position.
    int node = -1;
    if (!m_node.IsEmpty()) {
        node = model.GetSubObjectIndex(m_node, 0);
        if (node < 0) return 0.0f;
    }
    // A model moved this frame finds its room only once its transform is brought up
    // to date; the point is taken after that.
    if (model.GetGeomFlags() & eGeom::kDirty) model.UpdateLocalToWorld();
    mVec3 point = model.GetLocalToWorld().position;
    if (node >= 0) {
        mOCS at;
        model.GetSubObjectToWorld(node, &at);
        point = at.position;
    }
    const eWorld* world = model.GetWorld();
    // The room is the model's primary one even when the point is a node's, so a node reaching into
    // another room is still tested against the model's room. A model outside a world reads 0.0.
    return predicate_nodes::Flag(world && world->IsPointInFluidVolume(model.GetPrimaryRoom(), point));
}

// --- Controllers -----------------------------------------------------------------------------

bool gcValEntityIsControllerActive::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock&, unsigned int) {
        m_entity.Read(file, pool);
        m_controller.Read(file, pool);
        return true;
    });
}

void gcValEntityIsControllerActive::AssignCopy(const cBase* source) {
    const gcValEntityIsControllerActive* other = dcast<const gcValEntityIsControllerActive*>(source);
    if (!other) return;
    m_entity = other->m_entity;
    m_controller = other->m_controller;
}

void gcValEntityIsControllerActive::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                    void* user, unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
}

float gcValEntityIsControllerActive::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    // Looks at the primary controller alone; partial controllers are the next node's subject.
    return predicate_nodes::Flag(e->GetPrimaryControllerEntry() == predicate_nodes::Entry(m_controller));
}

bool gcValHasPartialController::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        m_controller.Read(file, pool);
        block.Read(m_bCheckActive);
        return true;
    });
}

void gcValHasPartialController::AssignCopy(const cBase* source) {
    const gcValHasPartialController* other = dcast<const gcValHasPartialController*>(source);
    if (!other) return;
    m_entity = other->m_entity;
    m_controller = other->m_controller;
    m_bCheckActive = other->m_bCheckActive;
}

void gcValHasPartialController::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                void* user, unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
}

float gcValHasPartialController::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    const gcPartialEntityController* p =
        e->GetPartialController(predicate_nodes::Entry(m_controller), nullptr, nullptr, false);
    if (!p) return 0.0f;
    // With the check off, owning the controller is enough. A controller that is present but
    // inactive thus gives 1.0 with the check off and 0.0 with it on.
    return predicate_nodes::Flag(!m_bCheckActive || p->IsActive());
}

// --- Net Client Id ---------------------------------------------------------------------------

bool gcValEntityNetClientId::Read(cFile& file, cMemPool* pool) { return ReadEntity(*this, file, pool, 1); }

float gcValEntityNetClientId::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return e ? static_cast<float>(e->GetNetClientId()) : 0.0f;
}

// Each test returns without touching the entity, and ownership changes only in the last line, once
// all of them have passed.
void gcValEntityNetClientId::Set(float value) {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return;
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return;
    const int self = gcNetAuthority::ClientId();
    // Only the current owner can give the entity away; on any other machine the assignment does
    // nothing.
    if (e->GetNetClientId() != self) return;
    // The fraction is dropped, so 3.9 names client 3. The comparison with this machine's own id
    // has to use the truncated number.
    const int id = gcTruncate(value);
    if (id == self) return;
    const nwConnectionHandle connection = socket->GetConnection(id);
    const nwConnection* c = nwSocket::GetConnection(connection);
    // The handle has to resolve to a connection before its status can be read. A connection that
    // exists but is not in the connected state is refused too.
    if (!c || c->GetStatus() != nwConnection::kStatusConnected) return;
    e->SetNetClientId(id, connection);
}

// --- Mesh State ------------------------------------------------------------------------------

bool gcValEntityMeshState::Read(cFile& file, cMemPool* pool) { return ReadEntity(*this, file, pool, 2); }

float gcValEntityMeshState::Evaluate() const {
    const gcEntity* e = m_entity.Get(true);
    return e ? static_cast<float>(e->GetModel().GetMeshState()) : 0.0f;
}

void gcValEntityMeshState::Set(float value) {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return;
    // The fraction is dropped, so 2.9 sets state 2. The change goes through the entity, while
    // Evaluate reads the state back from its model.
    e->SetMeshState(gcTruncate(value));
}
