// Signs console users in and acknowledges their change notifications.
#pragma once
#include "script/gcExpression.h"

class gcDoUserOp : public gcAction {
    cDECLARE_TYPE(gcDoUserOp)

    enum gcOperation : int {
        kSignIn = 0,
        kAcknowledge = 2,
        kSetSigningIn = 3,
        kSignInMainUser = 4,
        kSignInSubUser = 5,
        kSignInOnline = 6,
    };

    explicit gcDoUserOp(cBase* owner) : gcAction(owner), m_user(this) {}
    // Version 1 only: the operation, then the user.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Only operations 2, 4, 5 and 6 check the user's range; 0.0 in every case.
    float Evaluate() const override;

    int m_nOperation = kSignIn;
    gcDesiredValue m_user;
};
