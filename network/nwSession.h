// The online services beside the packet layer: the lobby that lists and joins
// sessions, the session record, the users signed in here and the voice headset.
// The console offers none of them: no lobby object is made, and the users and
// headset answer none.
#pragma once
#include "core/cBitmask.h"
#include "core/cTimeValue.h"
#include "network/nwHandles.h"
#include <cstdint>

class nwSession {
public:
    static constexpr int kNameSize = 20;
    static constexpr int kNumAttributes = 6;

    enum nwCompareOp : int { kCompareEqual = 0 };

    // Bit 0 of the flags: wait for connections when joining the client list.
    static constexpr uint8_t kFlagWait = 0x1;

    nwSession();

    void Create(int, int) {}
    void Start() {}
    void End(bool) {}
    void Leave() {}
    void SetJoinInProgress(bool) {}
    void SetAttribute(int, int, nwCompareOp) {}
    bool IsAsyncRunning() const { return false; }

    bool IsWaitingForConnections() const { return (nFlags & kFlagWait) != 0; }
    const wchar_t* GetName() const { return name; }
    // Cut to kNameSize - 1 characters; null empties it.
    void SetName(const wchar_t* text);

    uint32_t nSessionId;
    uint8_t nFlags;
    uint8_t nSpare;
    wchar_t name[kNameSize];
    nwAddress hostAddress;
    uint32_t nFirst;
    int nSecond;
    int nThird;
    int nFourth;
    int attributes[kNumAttributes];
    uint32_t reserved[6];
    uint32_t words[2];
};

// A session as the lobby lists it.
struct nwSessionInfo {
    static constexpr int kNameSize = nwSession::kNameSize;

    uint32_t nSessionId = 0;
    uint8_t nFlags = 0;
    wchar_t name[kNameSize] = {};
    uint32_t nNumber = 0;
    int numbers[3] = {};
    int attributes[nwSession::kNumAttributes] = {};

    const wchar_t* GetName() const { return name; }
    void SetName(const wchar_t* text);
};

class nwLobby {
public:
    enum nwLobbySessionListType : int { kListAll = 0, kListFriends = 1 };
    static constexpr int kMaxListed = 16;

    nwLobby() {}
    virtual ~nwLobby() {}
    virtual void Update(cTimeValue) {}
    virtual void Reserved3() {}
    virtual void Disconnect() {}
    virtual void Reserved5() {}
    virtual void Reserved6() {}
    virtual void Reserved7() {}
    virtual void Operation(int, const wchar_t*, const wchar_t*) {}

    void JoinSession(int, int, bool (*)(bool, const nwAddress&)) {}
    void BeginListingSessions(int, nwLobbySessionListType) {}
    void EndListingSessions() {}
    // A listed session; null outside the list.
    const nwSessionInfo* GetSessionInfo(int index) const {
        return index >= 0 && index < m_nNumListed ? &m_listed[index] : nullptr;
    }
    // Puts a session into the list (a platform's listing, or a test); false when full.
    bool AddListedSession(const nwSessionInfo& info);

    int nState = 0;
    uint8_t nFlags = 0;
    int nNumber = 0;

    static bool s_bReadyToProcessInvites;
    static bool s_bInviteReceived;
    static int s_nInvitedUser;

private:
    nwSessionInfo m_listed[kMaxListed];
    int m_nNumListed = 0;
};

class nwUser {
public:
    static bool IsOnline(int, int) { return false; }
    static bool IsPlaying(int, int) { return false; }
    static bool IsInvited(int, int) { return false; }
    // Session user names: nothing is read (the buffer is left as it is) or written.
    static void GetName(int, int, wchar_t*, int) {}
    static void SetName(int, int, const wchar_t*) {}
};

class nwHeadset {
public:
    static bool IsHeadsetAvailable(int) { return false; }
    static void SetChannel(int, int, int, bool) {}
    static void SetChannels(int, int, cBitmask) {}
    static void AllowVoice(bool) {}
    static void AllowVoiceLocal(bool) {}
    static bool IsVoiceAllowed() { return false; }
    static int IsUserOnChannel(int, int, unsigned char) { return -1; }
};
