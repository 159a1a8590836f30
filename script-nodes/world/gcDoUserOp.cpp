// The console-user operation action.
#include "script-nodes/world/gcDoUserOp.h"

#include "platform/eUser.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Runs one console-user operation for a script: signing users in, setting the shared signing-in
// flag, or clearing a user's change notifications. Evaluate truncates m_user to an integer and
// hands it to the static functions and state of eUser. The result is 0.0 in every case, so a
// script learns nothing from it about success.
cDEFINE_TYPE(gcDoUserOp, gcAction, 648, "User Operation", nullptr, nullptr, 4, 0);

bool gcDoUserOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        return m_user.Read(block);
    });
}

void gcDoUserOp::AssignCopy(const cBase* source) {
    const gcDoUserOp* other = dcast<const gcDoUserOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_user = other->m_user;
}

void gcDoUserOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
}

float gcDoUserOp::Evaluate() const {
    const int u = gcTruncate(m_user.Evaluate());
    const bool checked = m_nOperation == kAcknowledge || m_nOperation == kSignInMainUser ||
                         m_nOperation == kSignInSubUser || m_nOperation == kSignInOnline;
    // The other operations skip this test; for kSetSigningIn the argument is not a user number at
    // all but an on/off value.
    if (checked && (u < 0 || u >= eUser::kMaxUsers)) return 0.0f;
    // Each operation takes its argument afresh.
    auto arg = [this] { return gcTruncate(m_user.Evaluate()); };
    switch (m_nOperation) {
        case kSignIn: eUser::SignIn(arg()); break;
        case kAcknowledge: {
            const int user = arg();
            // Passing false clears the user's mark in the three masks: changed, sign-in changed
            // and profile storage removed.
            eUser::ChangeMask(user, false, eUser::s_nUserChangedMask);
            eUser::ChangeMask(user, false, eUser::s_nSigninChangedMask);
            eUser::ChangeMask(user, false, eUser::s_nProfileStorageRemovedMask);
            break;
        }
        // Truncation comes before the comparison, so 0.5 counts as off and 1.5 as on.
        case kSetSigningIn: eUser::s_bIsSigningIn = arg() != 0; break;
        case kSignInMainUser: eUser::SignInMainUser(arg()); break;
        case kSignInSubUser: eUser::SignInSubUser(arg()); break;
        case kSignInOnline: eUser::SignInOnline(arg()); break;
        default: break;
    }
    return 0.0f;
}
