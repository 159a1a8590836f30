// Local console users: sixteen users, their names and the 16-bit masks of who is
// signed in, a guest, online, changed, and which privileges each holds. This
// console signs every user in with every privilege and changes nothing after.
#pragma once
#include "core/cTimeValue.h"

class eUser {
public:
    enum { kMaxUsers = 16, kNameLength = 48 };

    typedef void (*SignInCallback)(int user);

    static wchar_t s_sNames[kMaxUsers][kNameLength];
    static int s_nNumUsers;
    static unsigned short s_nSignedInMask;
    static unsigned short s_nGuestMask;
    static unsigned short s_nOnlineMask;
    static unsigned short s_nUserChangedMask;
    static unsigned short s_nSigninChangedMask;
    static unsigned short s_nMultiplayerPrivMask;
    static unsigned short s_nCommsPrivMask;
    static unsigned short s_nCommsFriendsPrivMask;
    static unsigned short s_nProfilePrivMask;
    static unsigned short s_nProfileFriendsPrivMask;
    static unsigned short s_nPurchasePrivMask;
    static unsigned short s_nProfileStorageRemovedMask;
    static bool s_bIsSigningIn;
    static SignInCallback s_signInCallback;

    // Empties the names, then the platform's start-up. The module's initialise function.
    static bool Initialize();
    static void Uninitialize();
    static void Update(cTimeValue dt);

    // Sets or clears bit user of mask; a user outside 0..15 changes nothing.
    static void ChangeMask(int user, bool set, unsigned short& mask);
    // False for a user outside 0..15.
    static bool IsSignedIn(int user);
    // The user's name, at most size - 1 characters and terminated; empty for a user
    // outside 0..15 or not signed in.
    static void GetUserName(int user, wchar_t* out, int size);

    // Remembers n (0..15) and starts the platform's sign-in; other values do nothing.
    static void SignIn(int n);
    static void SignInMainUser(int user);
    static void SignInSubUser(int user);
    static void SignInOnline(int user);
    static void SetupAchievements();
    static void AwardAchievement(int user, long achievement);
    static bool IsMainUser(int user);

    static bool PlatformInitialize();
    static void PlatformUninitialize();
    static void PlatformUpdate(cTimeValue dt);
    static void PlatformSignIn();
};
