// Controller templates: registration, blocks and the controller class each makes.
// The vehicle and rigid-body controllers live further up the entity folder's
// growth; their templates find them through the type registry by id, so a template
// read before they exist makes nothing.
#include "entity/gcControllerTemplates.h"

#include "core/cReadBlock.h"
#include "entity/gcBipedController.h"
#include "entity/gcSimpleController.h"

// Registers the controller templates, reads each from its block in a file and names the controller
// class it stands for. Blocks nest along the class chain: the most derived Read opens its own
// block first and calls its parent's Read inside it, so an air vehicle template passes through the
// vehicle, creature and entity controller reads. A failure at one level makes the levels around it
// skip their blocks and return false too. GetInstanceType gives the biped and simple types
// directly and looks up the vehicle and rigid-body ones by id.
cDEFINE_TYPE_NO_FACTORY(gcCreatureControllerTemplate, gcEntityControllerTemplate, 184, "Creature Controller Template", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(gcBipedControllerTemplate, gcCreatureControllerTemplate, 186, "Biped Controller Template", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE_NO_FACTORY(gcVehicleControllerTemplate, gcCreatureControllerTemplate, 571, "Vehicle Controller Template", nullptr,
             nullptr, 0, 0);
cDEFINE_TYPE(gcAirVehicleControllerTemplate, gcVehicleControllerTemplate, 339922762u,
             "Air Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGroundVehicleControllerTemplate, gcVehicleControllerTemplate, 1804522453u,
             "Ground Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcSimpleGroundVehicleControllerTemplate, gcVehicleControllerTemplate, 1427000011u,
             "Simple Ground Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcSimpleControllerTemplate, gcEntityControllerTemplate, 243, "Simple Controller Template", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcRigidBodyControllerTemplate, gcEntityControllerTemplate, 322, "Rigid Body Controller Template",
             nullptr, nullptr, 4, 0);

namespace {

// Registry ids of controller classes whose headers are not included here. Each has to equal the id
// its class is registered under, since the lookup has nothing else to go by.
constexpr unsigned int kVehicleControllerId = 572;
constexpr unsigned int kAirVehicleControllerId = 2502284766u;
constexpr unsigned int kGroundVehicleControllerId = 702222840u;
constexpr unsigned int kSimpleGroundVehicleControllerId = 138231074u;
constexpr unsigned int kRigidBodyControllerId = 323;

// Opens a template block of versions lo..hi and reads the parent's block inside it;
// false (block skipped) outside the window or when the parent fails.
template <typename ReadParent>
bool OpenTemplateBlock(cReadBlock& block, unsigned int lo, unsigned int hi, ReadParent readParent) {
    const unsigned int v = block.GetVersion();
    // The version is tested before readParent runs, so a block outside the window leaves the
    // parent's members untouched: a biped block of version 2 stops at 2 < 3. On success the block
    // stays open just behind the parent's block, where the caller goes on with its own fields.
    if (v < lo || v > hi || !readParent()) {
        block.Skip();
        return false;
    }
    return true;
}

}  // namespace

bool gcCreatureControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // The parent's Read is named with its class on purpose: an unqualified call would be virtual
    // and come straight back here. The lambda runs before OpenTemplateBlock returns, so capturing
    // file and pool by reference is enough.
    if (!OpenTemplateBlock(block, 2, 2, [&] { return gcEntityControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

bool gcBipedControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    if (!OpenTemplateBlock(block, 3, 5, [&] { return gcCreatureControllerTemplate::Read(file, pool); })) return false;
    // Equality, not a lower bound: versions 3 and 5 hold nothing after the creature block, while
    // version 4 holds one bool. It goes into a local and no member changes.
    if (block.GetVersion() == 4) {
        bool dropped = false;
        block.Read(dropped);
    }
    return !block.IsDamaged();
}

const cType* gcBipedControllerTemplate::GetInstanceType() const { return gcBipedController::Type(); }

bool gcVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenTemplateBlock(block, 1, 1, [&] { return gcCreatureControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

const cType* gcVehicleControllerTemplate::GetInstanceType() const {
    // Looked up at each call rather than kept, so a controller type registered later is still
    // found. The three concrete vehicle templates override this with ids of their own.
    return cType::GetTypeFromId(kVehicleControllerId);
}

bool gcAirVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The window covers this block's version only. The vehicle block inside has to be version 1
    // and the creature block inside that version 2, each checked by its own Read.
    if (!OpenTemplateBlock(block, 1, 1, [&] { return gcVehicleControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

const cType* gcAirVehicleControllerTemplate::GetInstanceType() const {
    return cType::GetTypeFromId(kAirVehicleControllerId);
}

bool gcGroundVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenTemplateBlock(block, 1, 1, [&] { return gcVehicleControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

const cType* gcGroundVehicleControllerTemplate::GetInstanceType() const {
    return cType::GetTypeFromId(kGroundVehicleControllerId);
}

bool gcSimpleGroundVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenTemplateBlock(block, 1, 1, [&] { return gcVehicleControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

const cType* gcSimpleGroundVehicleControllerTemplate::GetInstanceType() const {
    return cType::GetTypeFromId(kSimpleGroundVehicleControllerId);
}

bool gcSimpleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!OpenTemplateBlock(block, 1, 1, [&] { return gcEntityControllerTemplate::Read(file, pool); })) return false;
    return !block.IsDamaged();
}

const cType* gcSimpleControllerTemplate::GetInstanceType() const { return gcSimpleController::Type(); }

bool gcRigidBodyControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!OpenTemplateBlock(block, 1, 2, [&] { return gcEntityControllerTemplate::Read(file, pool); })) return false;
    // Cleared first so that a version 1 block, which has no flags, does not leave those of an
    // earlier read or copy in place. When the block is refused above, the old flags stay.
    m_nFlags = 0;
    if (block.GetVersion() >= 2) block.Read(m_nFlags);
    return !block.IsDamaged();
}

void gcRigidBodyControllerTemplate::AssignCopy(const cBase* source) {
    // The base part is copied whatever the source is; the flags follow only when the source is a
    // rigid-body template, and otherwise keep their value.
    gcEntityControllerTemplate::AssignCopy(source);
    if (const gcRigidBodyControllerTemplate* o = dcast<const gcRigidBodyControllerTemplate*>(source))
        m_nFlags = o->m_nFlags;
}

const cType* gcRigidBodyControllerTemplate::GetInstanceType() const {
    return cType::GetTypeFromId(kRigidBodyControllerId);
}
