// Local users: every user signed in with every privilege after start, empty names,
// and indices outside 0..15 (scripts store them) answered neutrally.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cwchar>

#include "platform/eEngine.h"
#include "platform/eUser.h"

namespace {

// The masks and the user count are static and outlive each test, so they are zeroed before every
// one. What a test then finds set was set by that test. TearDown leaves the service started again
// for tests of other suites in the same process.
class eUserService : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        eUser::Initialize();
    }

    static void Clear() {
        for (unsigned short* m : AllMasks()) *m = 0;
        eUser::s_nNumUsers = 0;
    }
    // Shared by Clear and by the check that sign-in calls leave the masks alone. A mask missing
    // from this list would be neither reset nor checked.
    static std::array<unsigned short*, 12> AllMasks() {
        return {&eUser::s_nSignedInMask,         &eUser::s_nOnlineMask,      &eUser::s_nMultiplayerPrivMask,
                &eUser::s_nCommsPrivMask,        &eUser::s_nCommsFriendsPrivMask, &eUser::s_nProfilePrivMask,
                &eUser::s_nProfileFriendsPrivMask, &eUser::s_nPurchasePrivMask, &eUser::s_nGuestMask,
                &eUser::s_nUserChangedMask,      &eUser::s_nSigninChangedMask, &eUser::s_nProfileStorageRemovedMask};
    }
};

TEST_F(eUserService, StartSignsEveryUserInWithEveryPrivilege) {
    ASSERT_TRUE(eUser::Initialize());
    EXPECT_EQ(eUser::s_nSignedInMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nOnlineMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nMultiplayerPrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nCommsPrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nCommsFriendsPrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nProfilePrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nProfileFriendsPrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nPurchasePrivMask, 0xFFFF);
    EXPECT_EQ(eUser::s_nGuestMask, 0);
    EXPECT_EQ(eUser::s_nUserChangedMask, 0);
    EXPECT_EQ(eUser::s_nSigninChangedMask, 0);
    EXPECT_EQ(eUser::s_nProfileStorageRemovedMask, 0);
    for (int user = 0; user < 16; ++user) EXPECT_TRUE(eUser::IsSignedIn(user)) << user;
}

TEST_F(eUserService, UserNamesAreEmptyForEveryIndex) {
    ASSERT_TRUE(eUser::Initialize());
    for (int user : {3, 0, 15, 16, -1, -17, INT_MIN, INT_MAX}) {
        wchar_t buffer[48];
        // The filler tells an untouched character from a written terminator.
        wmemset(buffer, L'x', 48);
        eUser::GetUserName(user, buffer, 48);
        EXPECT_EQ(buffer[0], 0) << user;
        EXPECT_EQ(buffer[1], L'x') << user;  // only the terminator is written
    }
}

TEST_F(eUserService, OutOfRangeUsersAreNotSignedIn) {
    eUser::s_nSignedInMask = 0xFFFF;
    // With all sixteen bits set, an index wrapped into 0..15 would read as signed in: -16 and 32
    // would both land on user 0.
    for (int user : {-1, -16, 16, 31, 32, INT_MIN, INT_MAX}) EXPECT_FALSE(eUser::IsSignedIn(user)) << user;
    EXPECT_TRUE(eUser::IsSignedIn(0));
    EXPECT_TRUE(eUser::IsSignedIn(15));
    // 0x0004 is 1 << 2, so user 2 is in and user 3 is out.
    eUser::s_nSignedInMask = 0x0004;
    EXPECT_TRUE(eUser::IsSignedIn(2));
    EXPECT_FALSE(eUser::IsSignedIn(3));
}

TEST_F(eUserService, ANameIsCopiedOnlyForASignedInUserAndWithinTheBuffer) {
    ASSERT_TRUE(eUser::Initialize());
    // Written after Initialize, because start-up empties the names.
    wcscpy(eUser::s_sNames[2], L"Ann");
    wchar_t buffer[8];
    eUser::GetUserName(2, buffer, 8);
    EXPECT_STREQ(buffer, L"Ann");
    eUser::GetUserName(2, buffer, 3);  // capacity 3: two characters and the terminator
    EXPECT_STREQ(buffer, L"An");

    wmemset(buffer, L'x', 8);
    eUser::GetUserName(2, buffer, 0);  // no room at all: nothing written
    EXPECT_EQ(buffer[0], L'x');
    // A null buffer with a nonzero capacity must simply return; the test passes by getting past
    // this call.
    eUser::GetUserName(2, nullptr, 8);

    // 0xFFFF becomes 0xFFFB. The test leaves s_sNames[2] alone, so the empty answer below comes
    // from the signed-in check.
    eUser::ChangeMask(2, false, eUser::s_nSignedInMask);
    eUser::GetUserName(2, buffer, 8);
    EXPECT_STREQ(buffer, L"");

    // Start-up empties every name again.
    ASSERT_TRUE(eUser::Initialize());
    eUser::GetUserName(2, buffer, 8);
    EXPECT_STREQ(buffer, L"");
}

TEST_F(eUserService, ChangeMaskTouchesOnlyUsersZeroToFifteen) {
    const struct {
        int user;
        bool set;
        // The bit is 1 << user: clearing user 3 takes 0x0008 from 0xFFFF and leaves 0xFFF7.
        // Setting a bit that is already set changes nothing, and an index outside 0..15 leaves the
        // mask as it was in both directions.
        unsigned short before, after;
    } cases[] = {
        {0, true, 0x0000, 0x0001},   {15, true, 0x0000, 0x8000}, {3, false, 0xFFFF, 0xFFF7},
        {3, true, 0x0008, 0x0008},   {16, true, 0x0000, 0x0000}, {16, false, 0xFFFF, 0xFFFF},
        {-1, true, 0x0000, 0x0000},  {-1, false, 0xFFFF, 0xFFFF}, {INT_MIN, true, 0x0000, 0x0000},
    };
    for (const auto& c : cases) {
        unsigned short m = c.before;
        eUser::ChangeMask(c.user, c.set, m);
        EXPECT_EQ(m, c.after) << "user " << c.user << " set " << c.set;
    }
}

TEST_F(eUserService, SignInRemembersOnlyValidCounts) {
    // The count starts at 0 from Clear. 5 is stored, 16 and -1 leave it at 5, and 0 is itself a
    // valid count.
    eUser::SignIn(5);
    EXPECT_EQ(eUser::s_nNumUsers, 5);
    eUser::SignIn(16);
    eUser::SignIn(-1);
    EXPECT_EQ(eUser::s_nNumUsers, 5);
    eUser::SignIn(0);
    EXPECT_EQ(eUser::s_nNumUsers, 0);
    // Nothing else moves on this console.
    eUser::SignInMainUser(1);
    eUser::SignInSubUser(2);
    eUser::SignInOnline(3);
    eUser::SetupAchievements();
    eUser::AwardAchievement(0, 12);
    eUser::Update(10);
    for (unsigned short* m : AllMasks()) EXPECT_EQ(*m, 0);
    // Answers true with every mask at zero and after SignInMainUser(1), so the result does not
    // hang on who signed in.
    EXPECT_TRUE(eUser::IsMainUser(7));
}

TEST(eUserModule, RegistersItsStartAndStop) {
    const eEngine::eModuleFunctions f = eEngine::GetModuleFunctions(eEngine::kUser);
    EXPECT_EQ(f.initialize, &eUser::Initialize);
    EXPECT_EQ(f.uninitialize, &eUser::Uninitialize);
    // A null flip means the module has no per-frame step.
    EXPECT_EQ(f.flip, nullptr);
}

}  // namespace
