// The session record, listed sessions and the lobby's invitation flags.
#include "network/nwSession.h"

// Fills in the session record, its names and the lobby's list of sessions, copying what the caller
// passes.
bool nwLobby::s_bReadyToProcessInvites = false;
bool nwLobby::s_bInviteReceived = false;
int nwLobby::s_nInvitedUser = 0;

namespace {

// The terminator is written in every case, so size must be at least 1: a size of 20 takes up to 19
// characters. Whatever lay behind the terminator stays.
void CopySessionName(wchar_t* to, int size, const wchar_t* from) {
    int n = 0;
    if (from)
        for (; n < size - 1 && from[n]; ++n) to[n] = from[n];
    to[n] = L'\0';
}

}  // namespace

nwSession::nwSession() {
    nSessionId = 0;
    nFlags = 0;
    for (wchar_t& c : name) c = L'\0';
    hostAddress = nwAddress();
    nFirst = 0;
    nSecond = 0;
    nThird = 0;
    nFourth = 0;
    for (int& a : attributes) a = 0;
    for (uint32_t& r : reserved) r = 0;
    words[0] = words[1] = 0;
}

void nwSession::SetName(const wchar_t* text) { CopySessionName(name, kNameSize, text); }

void nwSessionInfo::SetName(const wchar_t* text) { CopySessionName(name, kNameSize, text); }

bool nwLobby::AddListedSession(const nwSessionInfo& info) {
    // With 16 sessions listed, a further one is dropped and the list stays unchanged.
    if (m_nNumListed >= kMaxListed) return false;
    m_listed[m_nNumListed++] = info;
    return true;
}
