// One status bit of one local console user as a script number; the game object's
// update asks the same question through the static form.
#pragma once
#include "script/gcExpression.h"

class gcValUserStatus : public gcValue {
    cDECLARE_TYPE(gcValUserStatus)

    enum gcStatus : int {
        kSignedIn = 0,
        kGuest = 1,
        kOnline = 2,
        kSigninChanged = 3,
        kMultiplayerPriv = 4,
        kUserChanged = 5,
        kPurchasePriv = 6,
        kSigningIn = 7,
        kMainUser = 8,
        kCommsPriv = 9,
        kProfileStorageRemoved = 10,
    };

    explicit gcValUserStatus(cBase* owner) : gcValue(owner), m_user(this) {}
    // Version 1 only: the status, then the user.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The static form with the user value truncated.
    float Evaluate() const override;

    // 1.0 when the status holds for user 0 to 15; 0.0 otherwise and for any other
    // user or status.
    static float Evaluate(gcStatus status, int user);

    gcStatus m_status = kSignedIn;
    gcDesiredValue m_user;
};
