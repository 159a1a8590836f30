// Look-at partial controllers: targets, directly set angles, the switch between
// local and world space, and replication.
#include "entity/gcLookAtController.h"

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "navigation/ePoint.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelLookAtTemplate.h"
#include "physics/eDynamicModelTemplate.h"

// Steers one look-at chain of the entity's model, chosen by the index in the template. The model
// holds the chain's turning state, while the controller remembers the mode, the target handles and
// the node. LookAt and AlignTo just record what to look at, and Update turns that into a world
// point again on each call. The angle setters drop the target through BeginDirectAngles and write
// to the model at once, so Update has nothing to add for them. Changing between local and world
// space measures the chain's present pose and sets it again as angles.
cDEFINE_TYPE(gcLookAtController, gcPartialEntityController, 270, "Look At Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLookAtControllerTemplate, gcPartialEntityControllerTemplate, 269, "LookAt Controller Template",
             nullptr, nullptr, 4, 0);

bool gcLookAtController::Read(cFile& file, cMemPool* pool) { return gcReadPartialControllerBlock(this, file, pool); }

// The type test comes before the base copy, so a source of another type leaves this controller
// wholly unchanged.
void gcLookAtController::AssignCopy(const cBase* source) {
    const gcLookAtController* o = dcast<const gcLookAtController*>(source);
    if (!o) return;
    gcPartialEntityController::AssignCopy(source);
    m_point = o->m_point;
    m_entity = o->m_entity;
    m_nLookMode = o->m_nLookMode;
    m_nNode = o->m_nNode;
    m_lookGroup = o->m_lookGroup;
}

const gcLookAtControllerTemplate* gcLookAtController::GetLookAtTemplate() const {
    return dcast<const gcLookAtControllerTemplate*>(GetTemplate());
}

int gcLookAtController::GetController() const {
    const gcLookAtControllerTemplate* t = GetLookAtTemplate();
    return t ? t->m_nController : -1;
}

// The index comes from the template, so it is checked against the model's own list: with two
// look-at templates, 0 and 1 are found, while 2 or the default -1 gives null. IsValid, OnActivated
// and Replicate rely on this test.
const eDynamicModelLookAtTemplate* gcLookAtController::GetModelLookAtTemplate() const {
    const eDynamicModelTemplate* m = gcPartialEntityControllerTemplate::GetModelTemplate(GetTemplate());
    const int i = GetController();
    return m && i >= 0 && i < m->GetLookAtTemplates().GetSize() ? m->GetLookAtTemplates().Get(i) : nullptr;
}

bool gcLookAtController::IsValid() const { return GetModelLookAtTemplate() != nullptr; }

eDynamicModel* gcLookAtController::GetModel() const {
    gcEntity* e = GetEntity();
    return e ? &e->GetModel() : nullptr;
}

eModelLookAtController* gcLookAtController::GetState() const {
    // The model is the entity's own and not const: the snap writes its state.
    eDynamicModel* m = GetModel();
    return m ? const_cast<eModelLookAtController*>(m->GetLookAtControllerState(GetController())) : nullptr;
}

// A negative blend, such as the -1 that Replicate passes to Activate, is turned into zero before
// it reaches the model.
void gcLookAtController::OnActivated(cTimeValue blend) {
    if (!IsValid()) return;
    if (eDynamicModel* m = GetModel())
        m->EnableLookAtController(GetController(), true, static_cast<int>(blend) < 0 ? cTimeValue(0) : blend);
}

void gcLookAtController::OnDeactivated(cTimeValue blend) {
    if (eDynamicModel* m = GetModel())
        m->EnableLookAtController(GetController(), false, static_cast<int>(blend) < 0 ? cTimeValue(0) : blend);
}

// The node name is looked up once, here, in the target entity's model. If the entity does not
// resolve, the mode is still set with node -1, and the next Update falls back to zero angles
// unless the handle resolves by then.
void gcLookAtController::LookAt(cHandleT<gcEntity> entity, const cName& node) {
    const gcEntity* e = entity.Get();
    m_nLookMode = kEntityNode;
    m_entity = entity;
    m_nNode = static_cast<int16_t>(e ? e->GetModel().GetSubObjectIndex(node, 0) : -1);
    m_point = cHandleT<ePoint>();
}

// m_nNode keeps its old value, which does no harm because Update and Replicate do not use it in
// this mode.
void gcLookAtController::LookAt(cHandleT<ePoint> point) {
    m_nLookMode = kPoint;
    m_point = point;
    m_entity = cHandleT<gcEntity>();
}

// Unlike LookAt, the name is looked up in this entity's own model, so no target handle is needed
// and both are cleared.
void gcLookAtController::AlignTo(const cName& node) {
    m_nLookMode = kAlongNode;
    m_point = cHandleT<ePoint>();
    m_entity = cHandleT<gcEntity>();
    const eDynamicModel* m = GetModel();
    const int i = m ? m->GetSubObjectIndex(node, 0) : -1;
    m_nNode = static_cast<int16_t>(i < 0 ? -1 : i);
}

eDynamicModel* gcLookAtController::BeginDirectAngles(bool worldSpace) {
    // The switch must come before the caller writes its angle: a conversion sets all three angles
    // itself and would overwrite it. The two axes the caller does not set keep their converted
    // values. Mode and targets change even when there is no model and null is returned.
    SetWorldSpaceEnabled(worldSpace);
    m_nLookMode = kAngles;
    m_entity = cHandleT<gcEntity>();
    m_point = cHandleT<ePoint>();
    return GetModel();
}

void gcLookAtController::SetHeading(float heading, bool worldSpace) {
    if (eDynamicModel* m = BeginDirectAngles(worldSpace)) m->SetLookAtHeading(GetController(), heading);
}

void gcLookAtController::SetPitch(float pitch, bool worldSpace) {
    if (eDynamicModel* m = BeginDirectAngles(worldSpace)) m->SetLookAtPitch(GetController(), pitch);
}

void gcLookAtController::SetRoll(float roll, bool worldSpace) {
    if (eDynamicModel* m = BeginDirectAngles(worldSpace)) m->SetLookAtRoll(GetController(), roll);
}

// Each setter goes through BeginDirectAngles, but a change of space is converted at most by the
// first, as the later ones find the switch already set.
void gcLookAtController::SetHPR(float heading, float pitch, float roll, bool snap, bool worldSpace) {
    SetHeading(heading, worldSpace);
    SetPitch(pitch, worldSpace);
    SetRoll(roll, worldSpace);
    if (!snap) return;
    if (eModelLookAtController* s = GetState()) {
        // The setters above give the model its target angles; copying them into the current angles
        // leaves nothing to turn through. Both velocities are zeroed and the local one is marked
        // not valid, so no earlier motion carries on past the jump.
        s->angles = s->target;
        s->velocity.Zero();
        s->localVelocity.Zero();
        s->flags &= static_cast<uint16_t>(~eModelLookAtController::kLocalVelocityValid);
        s->LookAtPoint(false);
    }
}

// Axis 0 is x (heading), 1 is y (pitch) and anything else z (roll). Without a model state the
// answer is 0, which callers cannot tell from a real zero.
float gcLookAtController::StateValue(mVec3 eModelLookAtController::*vector, int axis) const {
    const eModelLookAtController* s = GetState();
    if (!s) return 0.0f;
    const mVec3& v = s->*vector;
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// These read the current angles, not the target, so after a set without snap they can still differ
// from what was asked for.
float gcLookAtController::GetHeading() const { return StateValue(&eModelLookAtController::angles, 0); }
float gcLookAtController::GetPitch() const { return StateValue(&eModelLookAtController::angles, 1); }
float gcLookAtController::GetRoll() const { return StateValue(&eModelLookAtController::angles, 2); }
float gcLookAtController::GetLocalHeadingVelocity() const {
    return StateValue(&eModelLookAtController::localVelocity, 0);
}
float gcLookAtController::GetLocalPitchVelocity() const {
    return StateValue(&eModelLookAtController::localVelocity, 1);
}
float gcLookAtController::GetLocalRollVelocity() const {
    return StateValue(&eModelLookAtController::localVelocity, 2);
}

bool gcLookAtController::IsWorldSpaceEnabled() const {
    const eModelLookAtController* s = GetState();
    return s && s->IsWorldSpaceEnabled();
}

void gcLookAtController::SetWorldSpaceEnabled(bool enable) {
    // This early return also ends a recursion: the conversions call SetHPR, which comes back here
    // after the switch has been flipped. Without a state the space counts as local, so asking for
    // local then does nothing.
    if (enable == IsWorldSpaceEnabled()) return;
    if (enable)
        ConvertToWorldHPR();
    else
        ConvertToLocalHPR();
}

// Fills the frames from which the conversions work out the angles. The controller index must fit
// the mesh's look-at list and the record's node must exist in the mesh; otherwise the outputs stay
// untouched and the callers leave the switch as it is.
bool gcLookAtController::GetChainFrames(mOCS* node, mOCS* parent, mBasis* rest) const {
    const eDynamicModel* m = GetModel();
    const eDynamicMesh* mesh = m ? m->GetMesh() : nullptr;
    const int i = GetController();
    if (!mesh || i < 0 || i >= mesh->GetLookAts().GetSize()) return false;
    const eDynamicMeshLookAt& record = mesh->GetLookAts()[i];
    if (record.node < 0 || record.node >= mesh->GetNumNodes()) return false;
    const int p = mesh->GetNode(record.node).parent;
    m->GetSubObjectToWorld(record.node, node);
    // A chain node without a parent (-1) uses node 0 as its parent frame.
    m->GetSubObjectToWorld(p >= 0 ? p : 0, parent);
    *rest = record.restBasis;
    return true;
}

void gcLookAtController::ConvertToWorldHPR() {
    // Only angles already in world space need no work. With a target mode the code goes on, and
    // SetHPR then drops the target and holds the pose of this moment.
    if (m_nLookMode == kAngles && IsWorldSpaceEnabled()) return;
    mOCS node, parent;
    mBasis rest;
    eDynamicModel* m = GetModel();
    if (!m || !GetChainFrames(&node, &parent, &rest)) return;
    // The node's world basis is rest, then the turn, then the parent: the world
    // look rotation is what follows the rest basis.
    mBasis inv, B;
    inv.Inverse(rest);
    B.Xform(inv, node.basis);
    mVec3 hpr;
    B.GetHPR(&hpr);
    // Flipped before SetHPR, so that its own call to SetWorldSpaceEnabled sees no change and does
    // not convert again. The snap keeps the chain from turning toward angles it already has.
    m->SetLookAtWorldSpaceEnabled(GetController(), true);
    SetHPR(hpr.x, hpr.y, hpr.z, true, true);
}

void gcLookAtController::ConvertToLocalHPR() {
    if (m_nLookMode == kAngles && !IsWorldSpaceEnabled()) return;
    mOCS node, parent;
    mBasis rest;
    eDynamicModel* m = GetModel();
    if (!m || !GetChainFrames(&node, &parent, &rest)) return;
    mBasis inv, B;
    inv.Inverse(rest);
    B.Xform(inv, node.basis);
    // The node's basis without rest is the turn followed by the parent; taking the parent off
    // leaves the local turn. With an identity rest, a parent at heading 30 and a turn of 20
    // degrees, the world heading is 50 and the local one 20.
    B.XformInv(B, parent.basis);
    mVec3 hpr;
    B.GetHPR(&hpr);
    m->SetLookAtWorldSpaceEnabled(GetController(), false);
    SetHPR(hpr.x, hpr.y, hpr.z, true, false);
}

// Targets are resolved on each call, so a moving entity or point is followed. Angles given
// directly need no step here.
void gcLookAtController::Update(cTimeValue dt) {
    gcPartialEntityController::Update(dt);
    eDynamicModel* m = GetModel();
    if (!m) return;
    const int index = GetController();
    // Targets are world positions: the switch goes off without converting angles,
    // which would take the target away.
    switch (m_nLookMode) {
        case kPoint: {
            m->SetLookAtWorldSpaceEnabled(index, false);
            if (const ePoint* p = m_point.Get())
                m->LookAtPoint(index, p->GetFrame().position);
            else
                SetHPR(0.0f, 0.0f, 0.0f, false, false);
            break;
        }
        case kEntityNode: {
            m->SetLookAtWorldSpaceEnabled(index, false);
            if (const gcEntity* e = m_entity.Get()) {
                mOCS at;
                e->GetModel().GetSubObjectToWorld(m_nNode, &at);
                m->LookAtPoint(index, at.position);
            } else {
                SetHPR(0.0f, 0.0f, 0.0f, false, false);
            }
            break;
        }
        case kAlongNode: {
            m->SetLookAtWorldSpaceEnabled(index, false);
            mOCS T;
            m->GetSubObjectToWorld(m_nNode, &T);
            // The far distance makes the direction nearly independent of where the chain itself
            // sits. A node at (1, 2, 3) whose Y axis is (0, 1, 0) gives the point (1, 1000002, 3).
            m->LookAtPoint(index, T.position + T.basis.Y * kAlongDistance);
            break;
        }
        default:
            break;
    }
}

// Reading must take the fields in exactly the order and under the same conditions as writing. An
// inactive controller sends just its active flag unless the full state is asked for.
void gcLookAtController::Replicate(gcReplicationVisitor* visitor) {
    const bool full = visitor->IsFullState();
    if (full) gcPartialEntityController::Replicate(visitor);
    const eDynamicModelLookAtTemplate* look = GetModelLookAtTemplate();
    if (!look) return;
    eDynamicModel* m = GetModel();
    eModelLookAtController* s = GetState();
    const int index = GetController();
    const bool memoryCard = visitor->IsMemoryCardOp();
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_lookGroup, 1);
        if (!out) return;
        out->Write(IsActive());
        if (IsActive() || full) {
            out->Write(m_nLookMode, 2, true);
            if (memoryCard) {
                const mVec3 zero{0.0f, 0.0f, 0.0f};
                const mVec3& angles = s ? s->angles : zero;
                const mVec3& rate = s ? s->velocity : zero;
                out->Write(3, &angles.x, 10, 8, true);
                out->Write(3, &rate.x, 10, 8, true);
            }
            const bool world = s && s->IsWorldSpaceEnabled();
            const mVec3 desired = s ? s->target : mVec3(0.0f, 0.0f, 0.0f);
            switch (m_nLookMode) {
                case kEntityNode:
                    out->Write(m_nNode, 8, true);
                    out->Write(m_entity);
                    break;
                case kPoint:
                    out->Write(m_point);
                    break;
                case kAlongNode:
                    out->Write(m_nNode, 8, true);
                    break;
                default:
                    // The space goes first because the reader needs it to know which angles
                    // follow. In local space a chain that uses heading alone sends heading; in
                    // world space pitch goes along with it. Roll depends on the template in both
                    // spaces.
                    out->Write(world);
                    if (look->UsesHeading() || world) out->Write(desired.x, 9, 2, true);
                    if (look->UsesPitch() || world) out->Write(desired.y, 8, 2, true);
                    if (look->UsesRoll()) out->Write(desired.z, 9, 2, true);
                    break;
            }
        }
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_lookGroup);
    if (!in) return;
    bool active = false;
    in->Read(active);
    Activate(active, cTimeValue(-1));
    if (active || full) {
        unsigned short mode = 0;
        in->Read(mode, 2, true);
        mVec3 angles{0.0f, 0.0f, 0.0f}, rate{0.0f, 0.0f, 0.0f};
        if (memoryCard) {
            in->Read(3, &angles.x, 10, 8, true);
            in->Read(3, &rate.x, 10, 8, true);
        }
        short node = -1;
        cHandleT<gcEntity> entity;
        cHandleT<ePoint> point;
        bool world = false;
        // Starts from the present target, so an angle that the stream leaves out keeps its value.
        mVec3 desired = s ? s->target : mVec3(0.0f, 0.0f, 0.0f);
        switch (mode) {
            case kEntityNode:
                in->Read(node, 8, true);
                in->Read(entity);
                break;
            case kPoint:
                in->Read(point);
                break;
            case kAlongNode:
                in->Read(node, 8, true);
                break;
            default:
                in->Read(world);
                if (look->UsesHeading() || world) in->Read(desired.x, 9, 2, true);
                if (look->UsesPitch() || world) in->Read(desired.y, 8, 2, true);
                if (look->UsesRoll()) in->Read(desired.z, 9, 2, true);
                break;
        }
        // Everything was read into locals, so a stream that ran short changes no mode, target or
        // angle. The activation above has already happened by then.
        if (!in->IsUnderflow()) {
            m_nLookMode = mode;
            m_entity = entity;
            m_point = point;
            if (mode == kEntityNode) {
                const gcEntity* e = entity.Get();
                // The node index came from the stream, so it is passed through gcModelNodeOrRoot
                // with the model it belongs to: the target's here, this entity's own for
                // kAlongNode.
                m_nNode = static_cast<int16_t>(e ? gcModelNodeOrRoot(e->GetModel(), node) : -1);
            } else if (mode == kAlongNode) {
                m_nNode = static_cast<int16_t>(m ? gcModelNodeOrRoot(*m, node) : -1);
            }
            if (m && s) {
                if (memoryCard) {
                    s->angles = angles;
                    s->velocity = rate;
                }
                if (mode == kAngles) {
                    // Goes straight to the model instead of through SetWorldSpaceEnabled: the
                    // angles read are already in the sent space, and a conversion would replace
                    // them with the local pose.
                    m->SetLookAtWorldSpaceEnabled(index, world);
                    m->SetLookAtHeading(index, desired.x);
                    m->SetLookAtPitch(index, desired.y);
                    m->SetLookAtRoll(index, desired.z);
                }
            }
        }
    }
    visitor->EndRead();
}

// --- Template --------------------------------------------------------------------------------

bool gcLookAtControllerTemplate::Read(cFile& file, cMemPool* pool) { return ReadIndexedBlock(this, file, pool, &m_nController); }

// The base part is copied before the type test, so a source of another type can still pass on its
// base fields; the index then stays as it was.
void gcLookAtControllerTemplate::AssignCopy(const cBase* source) {
    gcPartialEntityControllerTemplate::AssignCopy(source);
    if (const gcLookAtControllerTemplate* o = dcast<const gcLookAtControllerTemplate*>(source))
        m_nController = o->m_nController;
}

const cType* gcLookAtControllerTemplate::GetInstanceType() const { return gcLookAtController::Type(); }
