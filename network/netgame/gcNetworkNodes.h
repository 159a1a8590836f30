// The script nodes that drive and query the network: errors, connection limit and
// synchronisation; the lobby (connection, listing, hosting, joining, invitations);
// the session record; roles, connections and errors; listed sessions and the record;
// the lobby object; online users. Over this platform's inert services most of them
// answer 0.0 or do nothing; over a working layer they do what the tables say.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcDoNetworkOp : public gcAction {
    cDECLARE_TYPE(gcDoNetworkOp)

    enum gcOperation : int {
        kClearErrors = 0,
        kSetMaxConnections = 1,
        kSynchronize = 6,
        kCheckSynchronization = 7,
    };

    explicit gcDoNetworkOp(cBase* owner) : gcAction(owner), m_value(this) {}
    // Versions 2 to 4: the operation and the value; version 3 kept more, skipped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    int m_nOperation = kSetMaxConnections;
    gcDesiredValue m_value;
};

class gcDoLobbyOp : public gcAction {
    cDECLARE_TYPE(gcDoLobbyOp)

    enum gcOperation : int {
        kConnect = 0,
        kDisconnect = 1,
        kListSessions = 2,
        kEndListing = 3,
        kHost = 4,
        kJoin = 5,
        kStop = 6,
        kText = 7,
        kListFriendSessions = 8,
        kReadyForInvites = 9,
        kCheckInvitations = 10,
    };
    // The lobby's texts reach it as wide texts of at most this many characters.
    static constexpr int kTextSize = 256;

    explicit gcDoLobbyOp(cBase* owner)
        : gcAction(owner), m_valueA(this), m_valueB(this), m_text1(this), m_text2(this) {}
    // Versions 5 to 9: the operation and value A (version 5 kept more, skipped); the
    // game mode from 7, value B from 8, the two texts from 9.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nOperation = kConnect;
    gcDesiredValue m_valueA;
    int m_nGameMode = 2;
    gcDesiredValue m_valueB;
    cBasePtrT<gcStringValue> m_text1;
    cBasePtrT<gcStringValue> m_text2;
};

class gcDoSessionOp : public gcAction {
    cDECLARE_TYPE(gcDoSessionOp)

    enum gcOperation : int {
        kCreate = 0,
        kLeave = 1,
        kStart = 2,
        kEnd = 3,
        kSetSecond = 4,
        kSetFlag1 = 5,
        kSetAttribute = 6,
        kSetFlag2 = 7,
        kSetJoinInProgress = 8,
    };

    explicit gcDoSessionOp(cBase* owner) : gcAction(owner), m_attribute(this), m_value(this) {}
    // Versions 1 to 3: the operation, the attribute index from 2, the value, the
    // compare operation from 3.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 whatever it did.
    float Evaluate() const override;

    int m_nOperation = kCreate;
    gcDesiredValue m_attribute;
    gcDesiredValue m_value;
    int m_nCompare = 0;
};

class gcValNetworkState : public gcValue {
    cDECLARE_TYPE(gcValNetworkState)

    enum gcKind : int {
        kNetworkGame = 0,
        kClient = 1,
        kServer = 2,
        kConnecting = 3,
        kConnected = 4,
        kServerReady = 5,
        kActiveConnections = 6,
        kActiveConnections1 = 7,
        kMaxConnections = 8,
        kLastError = 9,
        kLinkUp = 10,
        kModeAdHoc = 12,
        kModeLocal = 13,
        kModeInternet = 14,
        kPing = 15,
        kLinkQuality = 16,
        kModeNone = 17,
        kSlotConnected = 18,
        kReplicated = 19,
        kClientId = 20,
        kLocalError = 21,
        kRemoteError = 22,
    };

    explicit gcValNetworkState(cBase* owner) : gcValue(owner), m_connection(this) {}
    // Versions 2 to 4: the kind (version 2 kept more, skipped); the connection index
    // from 4.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nKind = kNetworkGame;
    gcDesiredValue m_connection;
};

class gcValSessionInfo : public gcValue {
    cDECLARE_TYPE(gcValSessionInfo)

    enum gcSource : int { kListed = 0, kRecord = 1 };
    static constexpr int kAttributeKind = 11;

    explicit gcValSessionInfo(cBase* owner) : gcValue(owner), m_listed(this), m_attribute(this) {}
    // Versions 1 to 4: source, listed index, attribute index from 3, kind, session
    // id; versions 2 and 3 end in a word that means nothing now.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nSource = kListed;
    gcDesiredValue m_listed;
    gcDesiredValue m_attribute;
    int m_nKind = 0;
    int m_nSessionId = 0;
};

class gcValLobbyInfo : public gcValue {
    cDECLARE_TYPE(gcValLobbyInfo)

    explicit gcValLobbyInfo(cBase* owner) : gcValue(owner) {}
    // Versions 1 to 3: the kind; 1 and 2 then hold the older state number, which
    // turns kind 0 into 0, 4 or 5; 2 holds one more word, ignored.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    float Evaluate() const override;

    int m_nKind = 0;
};

class gcValNetworkUserInfo : public gcValue {
    cDECLARE_TYPE(gcValNetworkUserInfo)

    enum gcKind : int { kOnline = 1, kPlaying = 2, kInvited = 3 };

    explicit gcValNetworkUserInfo(cBase* owner) : gcValue(owner), m_userA(this), m_userB(this) {}
    // Version 1 only: kind, user A, user B.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // User B is evaluated before user A.
    float Evaluate() const override;

    int m_nKind = kOnline;
    gcDesiredValue m_userA;
    gcDesiredValue m_userB;
};
