// The stand-in owner of clip configurations and IK intervals.
#include "tests/support/AnimationOwner.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Registers a persistent object that owns two arrays, and a group type whose flags are derived
// from that object's type. Read fills the configurations and then the intervals from one block,
// AssignCopy takes both from another owner, and VisitReferences passes on each element.
// GetClipConfigs lets code that holds only a cBase pointer reach the configurations.
cDEFINE_TYPE(tAnimationOwner, cObject, 0xFFE80061u, "Animation Owner", "AnimationOwners", "aow", 4, cType::kExternal);
cDEFINE_TYPE(tAnimationOwnerGroup, cGroup, 0xFFE80062u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(tAnimationOwner::Type()));

bool tAnimationOwner::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so the object's data is not read from a block of another
    // version. After either failure neither array is read.
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    configs.Read(block);
    intervals.Read(block);
    return !block.IsDamaged();
}

void tAnimationOwner::AssignCopy(const cBase* source) {
    const tAnimationOwner* other = dcast<const tAnimationOwner*>(source);
    // A source of another type leaves this object unchanged, as does copying it onto itself.
    if (!other || other == this) return;
    cObject::operator=(*other);
    configs = other->configs;
    intervals = other->intervals;
}

void tAnimationOwner::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                      void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The elements are reported as referenced by this object, not by the `from` it was given.
    for (int i = 0; i < configs.GetSize(); ++i) cVisitReference(configs.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < intervals.GetSize(); ++i)
        cVisitReference(intervals.Get(i), mask, this, callback, user, options);
}

const cBaseArrayT<eAnimationClipConfig>* tAnimationOwner::GetClipConfigs(const cBase* owner) {
    const tAnimationOwner* animation = dcast<const tAnimationOwner*>(owner);
    return animation ? &animation->configs : nullptr;
}
