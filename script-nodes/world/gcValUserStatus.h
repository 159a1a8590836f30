// One status bit of one local console user as a script number.
#pragma once

class gcValUserStatus {
public:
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

    // 1.0 when the status holds for user 0 to 15; 0.0 otherwise and for any other
    // user or status.
    static float Evaluate(gcStatus status, int user);
};
