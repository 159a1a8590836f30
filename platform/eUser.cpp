// Local console users. The masks are what scripts and the game read; this console
// signs all sixteen users in with every privilege at start and never changes them.
#include "platform/eUser.h"

#include "core/cString.h"
#include "platform/eEngine.h"

// Keeps the local users' names and their state as masks with one bit a user. Initialize empties
// the names, then PlatformInitialize sets the bits through ChangeMask. IsSignedIn reads them back,
// and GetUserName depends on it before touching a name.
wchar_t eUser::s_sNames[kMaxUsers][kNameLength];
int eUser::s_nNumUsers = 0;
unsigned short eUser::s_nSignedInMask = 0;
unsigned short eUser::s_nGuestMask = 0;
unsigned short eUser::s_nOnlineMask = 0;
unsigned short eUser::s_nUserChangedMask = 0;
unsigned short eUser::s_nSigninChangedMask = 0;
unsigned short eUser::s_nMultiplayerPrivMask = 0;
unsigned short eUser::s_nCommsPrivMask = 0;
unsigned short eUser::s_nCommsFriendsPrivMask = 0;
unsigned short eUser::s_nProfilePrivMask = 0;
unsigned short eUser::s_nProfileFriendsPrivMask = 0;
unsigned short eUser::s_nPurchasePrivMask = 0;
unsigned short eUser::s_nProfileStorageRemovedMask = 0;
bool eUser::s_bIsSigningIn = false;
eUser::SignInCallback eUser::s_signInCallback = nullptr;

namespace {
// Registered during static initialization. The third slot, where other modules pass their Flip,
// stays null.
const bool s_userModule = eEngine::SetModuleFunctions(eEngine::kUser, {eUser::Initialize, eUser::Uninitialize, nullptr});

// Scripts store user indices, so every entry point checks them.
bool ValidUser(int user) { return user >= 0 && user < eUser::kMaxUsers; }
}  // namespace

bool eUser::Initialize() {
    for (wchar_t* name : s_sNames) name[0] = 0;
    return PlatformInitialize();
}

void eUser::Uninitialize() { PlatformUninitialize(); }

void eUser::Update(cTimeValue dt) { PlatformUpdate(dt); }

void eUser::ChangeMask(int user, bool set, unsigned short& mask) {
    if (!ValidUser(user)) return;
    // User 3 gives 0x0008 and user 15 gives 0x8000, the highest bit the mask holds.
    const unsigned short bit = static_cast<unsigned short>(1u << user);
    if (set)
        mask = static_cast<unsigned short>(mask | bit);
    else
        mask = static_cast<unsigned short>(mask & ~bit);
}

bool eUser::IsSignedIn(int user) {
    if (!ValidUser(user)) return false;
    return (s_nSignedInMask >> user) & 1u;
}

void eUser::GetUserName(int user, wchar_t* out, int size) {
    if (!out || size <= 0) return;
    // Also turns away an index out of range, which protects the array access below.
    if (!IsSignedIn(user)) {
        out[0] = 0;
        return;
    }
    cStrCopy(out, s_sNames[user], size);
}

void eUser::SignIn(int n) {
    if (!ValidUser(n)) return;
    // Takes the value as given: 0 is accepted, 16 is refused.
    s_nNumUsers = n;
    PlatformSignIn();
}

void eUser::SignInMainUser(int) {}
void eUser::SignInSubUser(int) {}
void eUser::SignInOnline(int) {}
void eUser::SetupAchievements() {}
void eUser::AwardAchievement(int, long) {}
bool eUser::IsMainUser(int) { return true; }

bool eUser::PlatformInitialize() {
    // The guest, changed and storage-removed masks are left out and so stay zero.
    unsigned short* const masks[] = {&s_nSignedInMask,      &s_nOnlineMask,       &s_nMultiplayerPrivMask,
                                     &s_nCommsPrivMask,     &s_nCommsFriendsPrivMask, &s_nProfilePrivMask,
                                     &s_nProfileFriendsPrivMask, &s_nPurchasePrivMask};
    // Sixteen passes leave each listed mask at 0xFFFF.
    for (int user = 0; user < kMaxUsers; ++user)
        for (unsigned short* m : masks) ChangeMask(user, true, *m);
    return true;
}

void eUser::PlatformUninitialize() {}
void eUser::PlatformUpdate(cTimeValue) {}
void eUser::PlatformSignIn() {}
