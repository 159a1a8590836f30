// IK partial controllers: targets, blend rates, the hand-over to the model's IK
// controller and replication.
#include "entity/gcIkController.h"

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "navigation/ePoint.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "physics/eDynamicModelTemplate.h"

// Aims one IK chain of an entity's model at a node, a point or a fixed frame. The Target methods
// only fill m_target; UpdateModelIkState, run from Update, resolves it to a world frame and passes
// it on with the blend rates. m_lastTarget remembers what was handled last, so that the model can
// be told whether the target is a new one. Activation and deactivation set the blend times and
// switch the model's chain on or off. Replicate sends the active flag, the model's IK state, the
// times and both targets, and the template supplies the index of the chain.
cDEFINE_TYPE(gcIkController, gcPartialEntityController, 3092451816u, "Inverse Kinematic Controller", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(gcIkControllerTemplate, gcPartialEntityControllerTemplate, 1223849823u,
             "Inverse Kinematic Controller Template", nullptr, nullptr, 4, 0);

namespace {

// Kinds and modes both end at 3, the largest value a signed 3-bit field holds. A further enum
// value needs a wider field, for writer and reader alike.
constexpr int kIkKindBits = 3;

void WriteIkTargetHead(cOutStream& out, const gcIkTarget& t) {
    out.Write(static_cast<int>(t.kind), kIkKindBits, true);
    out.Write(static_cast<int>(t.mode), kIkKindBits, true);
}

void ReadIkTargetHead(cInStream& in, gcIkTarget* t) {
    int kind = 0, mode = 0;
    in.Read(kind, kIkKindBits, true);
    in.Read(mode, kIkKindBits, true);
    // The number is stored as it arrives. One that matches no kind has no body to read, and
    // UpdateModelIkState ignores it.
    t->kind = kind;
    t->mode = static_cast<gcIkTarget::gcIkMode>(mode);
}

// The kind, sent earlier in the head, decides which fields follow; kNone adds nothing.
void WriteIkTargetBody(cOutStream& out, const gcIkTarget& t) {
    if (t.kind == gcIkTarget::kEntityNode) {
        out.Write(static_cast<int>(t.node), 8, false);
        out.Write(t.entity);
    } else if (t.kind == gcIkTarget::kPoint) {
        out.Write(t.point);
    } else if (t.kind == gcIkTarget::kTransform) {
        out.Write(3, &t.transform.position.x, 14, 11, false);
        // The rotation travels as three HPR angles instead of a full basis, and the reader
        // rebuilds the basis from them.
        mVec3 hpr;
        t.transform.basis.GetHPR(&hpr);
        out.Write(3, &hpr.x, 9, 2, true);
    }
}

void ReadIkTargetBody(cInStream& in, gcIkTarget* t) {
    // Fields the kind doesn't use get the same values the Target methods give them, because
    // operator== compares them all.
    t->point = cHandleT<ePoint>();
    t->entity = cHandleT<gcEntity>();
    t->node = -1;
    t->transform = mOCS::Identity();
    if (t->kind == gcIkTarget::kEntityNode) {
        int node = -1;
        in.Read(node, 8, false);
        in.Read(t->entity);
        const gcEntity* e = t->entity.Get();
        // The node index is checked against the model of the entity found here; without that
        // entity it becomes -1.
        t->node = e ? gcModelNodeOrRoot(e->GetModel(), node) : -1;
    } else if (t->kind == gcIkTarget::kPoint) {
        in.Read(t->point);
    } else if (t->kind == gcIkTarget::kTransform) {
        in.Read(3, &t->transform.position.x, 14, 11, false);
        mVec3 hpr;
        in.Read(3, &hpr.x, 9, 2, true);
        t->transform.basis.SetHPR(hpr);
    }
}

}  // namespace

// Compares the fields of every kind, used or not, so whoever sets a target must also reset the
// fields its kind leaves unused.
bool gcIkTarget::operator==(const gcIkTarget& o) const {
    return kind == o.kind && mode == o.mode && point == o.point && entity == o.entity && node == o.node &&
           transform == o.transform;
}

// --- Controller ------------------------------------------------------------------------------

bool gcIkController::Read(cFile& file, cMemPool* pool) { return gcReadPartialControllerBlock(this, file, pool); }

// Copying m_lastTarget along with m_target keeps the answer to whether the target has changed the
// same in the copy.
void gcIkController::AssignCopy(const cBase* source) {
    const gcIkController* o = dcast<const gcIkController*>(source);
    if (!o) return;
    gcPartialEntityController::AssignCopy(source);
    m_target = o->m_target;
    m_lastTarget = o->m_lastTarget;
    m_fBlendInTime = o->m_fBlendInTime;
    m_fBlendOutTime = o->m_fBlendOutTime;
    m_fTargetBlendTime = o->m_fTargetBlendTime;
    m_ikGroup = o->m_ikGroup;
}

const gcIkControllerTemplate* gcIkController::GetIkTemplate() const {
    return dcast<const gcIkControllerTemplate*>(GetTemplate());
}

// -1 stands for no chain, when the template is missing or of another type. IsValid and
// GetModelController both reject it.
int gcIkController::GetController() const {
    const gcIkControllerTemplate* t = GetIkTemplate();
    return t ? t->m_nController : -1;
}

// Checks the index against the model template, including an empty slot in its list, whereas
// GetModelController checks it against the entity's live model.
bool gcIkController::IsValid() const {
    const eDynamicModelTemplate* m = gcPartialEntityControllerTemplate::GetModelTemplate(GetTemplate());
    const int i = GetController();
    return m && i >= 0 && i < m->GetIkTemplates().GetSize() && m->GetIkTemplates().Get(i);
}

eModelIkController* gcIkController::GetModelController() const {
    gcEntity* e = GetEntity();
    const int i = GetController();
    if (!e || i < 0 || i >= e->GetModel().GetNumIkControllers()) return nullptr;
    return &e->GetModel().GetIkController(i);
}

// The node name is looked up once, here, so the entity must already exist; otherwise the node
// stays -1.
void gcIkController::TargetEntityNode(cHandleT<gcEntity> entity, const cName& node, gcIkTarget::gcIkMode mode) {
    const gcEntity* e = entity.Get();
    m_target.kind = gcIkTarget::kEntityNode;
    m_target.mode = mode;
    m_target.entity = entity;
    m_target.node = e ? e->GetModel().GetSubObjectIndex(node, 0) : -1;
    m_target.point = cHandleT<ePoint>();
    m_target.transform = mOCS::Identity();
}

void gcIkController::TargetPoint(cHandleT<ePoint> point, gcIkTarget::gcIkMode mode) {
    m_target.kind = gcIkTarget::kPoint;
    m_target.mode = mode;
    m_target.point = point;
    m_target.entity = cHandleT<gcEntity>();
    m_target.node = -1;
    m_target.transform = mOCS::Identity();
}

void gcIkController::TargetOCS(const mOCS& transform, gcIkTarget::gcIkMode mode) {
    m_target.kind = gcIkTarget::kTransform;
    m_target.mode = mode;
    m_target.transform = transform;
    m_target.entity = cHandleT<gcEntity>();
    m_target.point = cHandleT<ePoint>();
    m_target.node = -1;
}

void gcIkController::OnActivated(cTimeValue blend) {
    if (!IsValid()) return;
    const int ticks = static_cast<int>(blend);
    // Ticks become seconds, at 600 per second: 300 ticks give 0.5. A negative blend becomes 0,
    // which RateFor turns into an immediate change.
    m_fBlendInTime = ticks < 0 ? 0.0f : static_cast<float>(ticks) / cTimeValue::kTicksPerSecond;
    if (gcEntity* e = GetEntity()) e->GetModel().EnableIkController(GetController(), true);
}

void gcIkController::OnDeactivated(cTimeValue blend) {
    m_fBlendOutTime = static_cast<float>(static_cast<int>(blend)) / cTimeValue::kTicksPerSecond;
    // Must come before the targets are cleared: with kind kNone the update returns early and the
    // new blend-out rate would not reach the model.
    UpdateModelIkState();
    m_fBlendInTime = m_fBlendOutTime = m_fTargetBlendTime = 0.0f;
    m_target.Clear();
    m_lastTarget.Clear();
    if (gcEntity* e = GetEntity()) e->GetModel().EnableIkController(GetController(), false);
}

void gcIkController::Update(cTimeValue dt) {
    gcPartialEntityController::Update(dt);
    UpdateModelIkState();
}

float gcIkController::RateFor(float seconds) {
    // Half a second gives about 0.0033 per tick, so a full blend from 0 to 1 takes 300 ticks.
    return seconds <= 0.0f ? kInstantRate : (1.0f / cTimeValue::kTicksPerSecond) / seconds;
}

// Returns without touching the model or m_lastTarget when the target's entity or point is gone, or
// the kind or mode is none. The model then keeps what it was last given.
void gcIkController::UpdateModelIkState() {
    gcEntity* e = GetEntity();
    if (!e) return;
    mOCS target = mOCS::Identity();
    int node = -1;
    switch (m_target.kind) {
        case gcIkTarget::kEntityNode: {
            gcEntity* t = m_target.entity.Get();
            if (!t) return;
            t->GetModel().GetSubObjectToWorld(m_target.node, &target);
            // A node index means something only within its own model, so it is passed on just when
            // the entity aims at itself; otherwise it stays -1.
            if (t == e) node = m_target.node;
            break;
        }
        case gcIkTarget::kPoint: {
            const ePoint* p = m_target.point.Get();
            if (!p) return;
            target = p->GetFrame();
            break;
        }
        case gcIkTarget::kTransform:
            target = m_target.transform;
            break;
        default:
            return;
    }
    // The model takes one bit per mode, and the numbers differ from the enum: kModeOrientation is
    // 3 here but 4 there, so a plain cast would be wrong.
    int bits = 0;
    switch (m_target.mode) {
        case gcIkTarget::kModePosition: bits = 1; break;
        case gcIkTarget::kModeBoth: bits = 2; break;
        case gcIkTarget::kModeOrientation: bits = 4; break;
        default: return;
    }
    // Compared before m_lastTarget is overwritten. It looks at the chosen target and not at the
    // resolved frame, so an entity that merely moves doesn't count as a change, though its new
    // frame is still handed over below.
    const bool changed = m_target != m_lastTarget;
    m_lastTarget = m_target;
    eModelIkController* c = GetModelController();
    if (!c) return;
    c->blendInRate = RateFor(m_fBlendInTime);
    c->blendOutRate = RateFor(m_fBlendOutTime);
    c->SetTarget(target, nullptr, -1, eSurfacePropertyHandle(), node, static_cast<eModelIkState::eModelIkMode>(bits),
                 RateFor(m_fTargetBlendTime), changed, false);
}

// Writing and reading mirror each other step by step, so a field added to one branch needs its
// match at the same place in the other. The base class part goes only with a full state.
void gcIkController::Replicate(gcReplicationVisitor* visitor) {
    if (visitor->IsFullState()) gcPartialEntityController::Replicate(visitor);
    if (!IsValid()) return;
    gcEntity* e = GetEntity();
    const int index = GetController();
    const bool full = visitor->IsFullState();
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_ikGroup, 1);
        if (!out) return;
        out->Write(IsActive());
        // An inactive chain's state is left out unless a full state is sent. The reader makes the
        // same choice from the active flag it has just read.
        if ((IsActive() || full) && e) e->GetModel().WriteIkState(index, *out, full);
        const float times[3] = {m_fBlendInTime, m_fBlendOutTime, m_fTargetBlendTime};
        out->Write(3, times, true);
        // Both targets are sent so that the receiver's next update judges a change as the sender's
        // would.
        for (const gcIkTarget* t : {&m_target, &m_lastTarget}) {
            WriteIkTargetHead(*out, *t);
            WriteIkTargetBody(*out, *t);
        }
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_ikGroup);
    if (!in) return;
    bool active = false;
    in->Read(active);
    // Comes before the times and targets are stored, because OnActivated and OnDeactivated
    // overwrite blend times and the latter clears both targets.
    Activate(active, cTimeValue(-1));
    if ((active || full) && e) e->GetModel().ReadIkState(index, *in, full);
    float times[3] = {0.0f, 0.0f, 0.0f};
    in->Read(3, times, true);
    gcIkTarget target, last;
    for (gcIkTarget* t : {&target, &last}) {
        ReadIkTargetHead(*in, t);
        ReadIkTargetBody(*in, t);
    }
    // On a short stream the old times and targets stay together, rather than being mixed with
    // partly read ones.
    if (!in->IsUnderflow()) {
        m_fBlendInTime = times[0];
        m_fBlendOutTime = times[1];
        m_fTargetBlendTime = times[2];
        m_target = target;
        m_lastTarget = last;
    }
    visitor->EndRead();
}

// --- Template --------------------------------------------------------------------------------

bool gcIkControllerTemplate::Read(cFile& file, cMemPool* pool) { return ReadIndexedBlock(this, file, pool, &m_nController); }

// The base class copies first, whatever the source is; only the index depends on the cast.
void gcIkControllerTemplate::AssignCopy(const cBase* source) {
    gcPartialEntityControllerTemplate::AssignCopy(source);
    if (const gcIkControllerTemplate* o = dcast<const gcIkControllerTemplate*>(source)) m_nController = o->m_nController;
}

// Pairs this template with gcIkController, whose GetIkTemplate casts back to this type to find the
// index.
const cType* gcIkControllerTemplate::GetInstanceType() const { return gcIkController::Type(); }
