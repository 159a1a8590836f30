// Console-user statuses.
#include "script-nodes/world/gcValUserStatus.h"

#include "core/cReferenceVisitor.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/eUser.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Answers yes-or-no questions about one console user as 1.0 or 0.0. The static Evaluate does the
// work, mostly by testing the user's bit in masks kept by eUser; the script value supplies its
// stored status and evaluated user number, and game code reaches the same function through a hook
// set at static initialization.
cDEFINE_TYPE(gcValUserStatus, gcValue, 649, "User Status", nullptr, nullptr, 4, 0);

float gcValUserStatus::Evaluate(gcStatus status, int user) {
    // Must come before the shift in bit, which is undefined for a negative or too large count.
    if (user < 0 || user >= eUser::kMaxUsers) return 0.0f;
    // Bit n belongs to user n: with a mask of 5, user 2 gives 5 >> 2 = 1 and so 1.0, while user 1
    // gives 2, whose low bit is clear, and so 0.0.
    auto bit = [user](unsigned short mask) { return (mask >> user) & 1u ? 1.0f : 0.0f; };
    switch (status) {
    case kSignedIn: return bit(eUser::s_nSignedInMask);
    case kGuest: return bit(eUser::s_nGuestMask);
    case kOnline: return bit(eUser::s_nOnlineMask);
    case kSigninChanged: return bit(eUser::s_nSigninChangedMask);
    case kMultiplayerPriv: return bit(eUser::s_nMultiplayerPrivMask);
    case kUserChanged: return bit(eUser::s_nUserChangedMask);
    case kPurchasePriv: return bit(eUser::s_nPurchasePrivMask);
    // A single flag shared by all users, so each user in range gets the same answer.
    case kSigningIn: return eUser::s_bIsSigningIn ? 1.0f : 0.0f;
    case kMainUser: return eUser::IsMainUser(user) ? 1.0f : 0.0f;
    case kCommsPriv: return bit(eUser::s_nCommsPrivMask);
    case kProfileStorageRemoved: return bit(eUser::s_nProfileStorageRemovedMask);
    }
    return 0.0f;
}

// The fraction is dropped, so 2.9 asks about user 2.
float gcValUserStatus::Evaluate() const { return Evaluate(m_status, gcTruncate(m_user.Evaluate())); }

bool gcValUserStatus::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.ReadEnum(m_status);
        return m_user.Read(block);
    });
}

void gcValUserStatus::AssignCopy(const cBase* source) {
    const gcValUserStatus* other = dcast<const gcValUserStatus*>(source);
    if (!other) return;
    m_status = other->m_status;
    m_user = other->m_user;
}

void gcValUserStatus::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
}

namespace {
float UserStatusForGame(int status, int user) {
    return gcValUserStatus::Evaluate(static_cast<gcValUserStatus::gcStatus>(status), user);
}
// Assigns the hook as a side effect of initializing the flag, which is not read here.
[[maybe_unused]] const bool s_bUserStatusHooked = (gcScriptNodeHooks::s_userStatus = &UserStatusForGame, true);
}  // namespace
