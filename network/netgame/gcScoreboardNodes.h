// The script nodes of online scoreboards and voice headsets: reading and writing a
// board, its rows and the service's status, the headset's channels and voice
// switches. Both services are empty on this platform: rows stay unfilled, the status
// idle, and the headset answers false or -1.
#pragma once
#include "script/gcDesiredTyped.h"
#include "script/gcExpression.h"

class gcDoScoreboardRead : public gcAction {
    cDECLARE_TYPE(gcDoScoreboardRead)

    enum gcOperation : int { kByRank = 0, kByUser = 1, kByFriends = 2 };

    explicit gcDoScoreboardRead(cBase* owner)
        : gcAction(owner), m_scoreboard(this), m_user(this), m_rank(this) {}
    // Version 1 only: the board, the operation, user and rank.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Makes the board current and starts the read; 0.0 in every case.
    float Evaluate() const override;

    gcDesiredScoreboard m_scoreboard;
    int m_nOperation = kByRank;
    gcDesiredValue m_user;
    gcDesiredValue m_rank;
};

class gcDoScoreboardWrite : public gcAction {
    cDECLARE_TYPE(gcDoScoreboardWrite)

    enum gcOperation : int { kSetData = 0, kWriteData = 1, kCommit = 2 };

    explicit gcDoScoreboardWrite(cBase* owner)
        : gcAction(owner),
          m_scoreboard(this),
          m_entry(this),
          m_column(this),
          m_score(this),
          m_rank(this),
          m_rating(this) {}
    // Versions 1 and 2: the board, the operation, the entry from 2, then column,
    // score, rank and rating.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 when the board does not resolve, else 1.0.
    float Evaluate() const override;

    gcDesiredScoreboard m_scoreboard;
    int m_nOperation = kWriteData;
    gcDesiredValue m_entry;
    gcDesiredValue m_column;
    gcDesiredValue m_score;
    gcDesiredValue m_rank;
    gcDesiredValue m_rating;
};

class gcValScoreboardInfo : public gcValue {
    cDECLARE_TYPE(gcValScoreboardInfo)

    enum gcKind : int {
        kRows = 0,
        kUserRank = 1,
        kUserRating = 2,
        kUserScore = 3,
        kUserRow = 4,
        kRowRank = 5,
        kRowRating = 6,
        kRowScore = 7,
    };

    explicit gcValScoreboardInfo(cBase* owner) : gcValue(owner), m_scoreboard(this), m_index(this) {}
    // Version 1 only: the board, the kind, the user or row index.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredScoreboard m_scoreboard;
    int m_nKind = kRows;
    gcDesiredValue m_index;
};

class gcValScoreboardStatus : public gcValue {
    cDECLARE_TYPE(gcValScoreboardStatus)

    explicit gcValScoreboardStatus(cBase* owner) : gcValue(owner) {}
    // Version 1 only: the status asked about.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // 1.0 when the service's status is the node's.
    float Evaluate() const override;

    int m_nStatus = 0;
};

class gcDoHeadsetOp : public gcAction {
    cDECLARE_TYPE(gcDoHeadsetOp)

    enum gcOperation : int { kJoinChannel = 0, kLeaveChannel = 1, kSetChannels = 2 };

    explicit gcDoHeadsetOp(cBase* owner) : gcAction(owner), m_valueA(this), m_valueB(this) {}
    // Version 1 only: operation, value A, value B, channel mask.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 and nothing done while a game socket stands; otherwise 1.0.
    float Evaluate() const override;

    int m_nOperation = kJoinChannel;
    gcDesiredValue m_valueA;
    gcDesiredValue m_valueB;
    unsigned int m_nChannelMask = 0;
};

class gcValHeadset : public gcLValue {
    cDECLARE_TYPE(gcValHeadset)

    enum gcKind : int { kAvailable = 0, kOnChannel = 1, kVoiceAllowed = 2, kVoiceLocal = 3 };

    explicit gcValHeadset(cBase* owner) : gcLValue(owner), m_valueA(this), m_valueB(this), m_valueC(this) {}
    // Versions 1 and 2 alike: kind, values A, B and C.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // Kinds 2 and 3 switch voice (any number but 0 allows it); others do nothing.
    void Set(float value) override;

    int m_nKind = kAvailable;
    gcDesiredValue m_valueA;
    gcDesiredValue m_valueB;
    gcDesiredValue m_valueC;
};
