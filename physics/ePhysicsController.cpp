// The physics controller base: its block, its copies, the operations with a base
// behaviour, and the factory that turns a template into a model's controller.
#include "physics/ePhysicsController.h"

#include "core/cReadBlock.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eDynamicModel.h"

// Supplies the defaults a controller inherits when it does not override an operation, and the
// factory that keeps a model's controller slot in line with its template. The defaults hold no
// bodies and mostly do nothing, so a derived class overrides just what it supports. The factory
// looks up the class through the template's instance type, links the new object to template and
// model, and resets whatever ends up in the slot.
cDEFINE_TYPE(ePhysicsController, cBase, 562, "PhysicsController", nullptr, nullptr, 0, 0);

ePhysicsController::~ePhysicsController() {}

// Both pointers are copied as they are, so the copy refers to the source's own template and model.
ePhysicsController& ePhysicsController::operator=(const ePhysicsController& source) {
    m_pTemplate = source.m_pTemplate;
    m_pModel = source.m_pModel;
    m_bGravity = source.m_bGravity;
    m_bActivated = source.m_bActivated;
    return *this;
}

bool ePhysicsController::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void ePhysicsController::NotifyCollidableChange(bool) {}
void ePhysicsController::OnExternallyControlled(bool) {}
void ePhysicsController::UpdateAuxiliaryColliders() {}

const eRigidBodyState* ePhysicsController::GetNextRigidBodyNode(int* cursor) const {
    *cursor = -1;
    return nullptr;
}

void ePhysicsController::ApplyNodeControl(mOCS*, const eAnimationClipKey*, int, int, int, const eDynamicMesh*) const {}

void ePhysicsController::GetThresholdVelocity(int body, const mVec3& point, mVec3* out) const {
    // Goes through the virtual GetVelocity, so a derived class's point velocity is used unless it
    // overrides this too.
    GetVelocity(body, point, out);
}

void ePhysicsController::SnapConstraints() {}
void ePhysicsController::OnSnappedTo() {}
unsigned int ePhysicsController::GetHitMask() const { return 0; }
unsigned int ePhysicsController::GetIgnoreMask() const { return 0; }
unsigned int ePhysicsController::GetContactReportMask() const { return 0; }
// The base stores no masks: a value set here is dropped and the getters still return 0.
void ePhysicsController::SetHitMask(unsigned int) {}
void ePhysicsController::SetIgnoreMask(unsigned int) {}
void ePhysicsController::SetContactReportMask(unsigned int) {}
bool ePhysicsController::IsAnimationEnabled() const { return true; }
void ePhysicsController::SetSleepState(bool, bool) {}

// --- Factory ----------------------------------------------------------------------------------------

void ePhysicsControllerTemplate::CreateAndResetInstance(cMemPool* pool, eDynamicModel* model,
                                                        const ePhysicsControllerTemplate* tmpl,
                                                        ePhysicsController** slot) {
    if (!tmpl) {
        delete *slot;
        *slot = nullptr;
        return;
    }
    // Templates are compared by address, so another template with equal contents still causes a
    // replacement.
    if (!*slot || (*slot)->GetTemplate() != tmpl) {
        // The old controller goes first and the slot is cleared, so a failed creation below leaves
        // null, not a dangling pointer.
        delete *slot;
        *slot = nullptr;
        const cType* type = tmpl->GetInstanceType();
        cBase* made = type ? type->New(pool, model) : nullptr;
        // Only a controller may fill the slot.
        ePhysicsController* controller = dcast<ePhysicsController*>(made);
        if (!controller) {
            delete made;
            return;
        }
        controller->SetTemplate(tmpl);
        controller->SetModel(model);
        *slot = controller;
    }
    (*slot)->Reset(pool, true);
}
