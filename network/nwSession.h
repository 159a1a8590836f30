// Sessions, the lobby and session users. Without a transport no lobby exists, no
// session is listed and user names are neither read nor written.
#pragma once

class nwSessionInfo {
public:
    static constexpr int kNameSize = 64;

    const wchar_t* GetName() const { return m_name; }
    // Cut to kNameSize - 1 characters; null empties it.
    void SetName(const wchar_t* name);

private:
    wchar_t m_name[kNameSize] = {};
};

class nwLobby {
public:
    // The listed session with the index; none is ever listed here.
    const nwSessionInfo* GetSessionInfo(int) const { return nullptr; }
};

class nwUser {
public:
    // Session user names: nothing is read (the buffer is left as it is) or written.
    static void GetName(int, int, wchar_t*, int) {}
    static void SetName(int, int, const wchar_t*) {}
};
