// Online scoreboards: a data object that scripts name, the row table shared by all
// of them, and the row subscriber that shows the rows in lists. No online service
// runs on this platform: reads, writes and commits do nothing, so no row is ever
// filled and the per-user values come from the zeroed first row.
#pragma once
#include "core/cGroup.h"
#include "core/cListSubscriber.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"

class nwScoreboardRow {
public:
    static constexpr int kNameSize = 48;
    const wchar_t* GetName() const { return m_name; }

    // What subscribers and FindRowIndex compare.
    void* m_pItemKey;
    // The online service's own data about the row.
    void* m_pPlatformData;
    int m_nRank;
    int m_nRating;
    wchar_t m_name[kNameSize];
    int m_nScore;
};

class nwScoreboard : public cObject {
    cDECLARE_TYPE(nwScoreboard)

    static constexpr int kEntries = 8;
    static constexpr int kColumns = 16;
    enum nwSubscription : int { kSubscriptionRows = 0 };

    explicit nwScoreboard(cBase* owner);
    // Version 1 only: the object block, then the three settings; any other version
    // is skipped and the board stays unread.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // The row table: the configured number of zeroed rows (at least one) from the
    // network pool.
    static bool Initialize();
    static void Uninitialize();
    static void Update(cTimeValue) {}

    // Stores the values of one cell unless an online operation runs; a cell outside
    // the 8 entries of 16 columns changes nothing.
    void SetData(int entry, int column, int score, int rank, int rating);
    // The online operations: nothing on this platform.
    void WriteData(int, int) {}
    void CommitData() {}
    void ReadByRank(int) {}
    void ReadByUser(int) {}
    void ReadByFriends(int, int) {}

    // Row i of the filled rows; null outside them.
    static nwScoreboardRow* GetRow(int index);
    // The first filled row whose item key is the key; -1 when none.
    static int FindRowIndex(void* key);
    // The first row of the table (allocated even while none is filled), whatever the user.
    static nwScoreboardRow* FindUserRow(int user);
    static int FindUserRowIndex(int) { return 0; }
    // The user row's fields; 0 without a row table.
    static int GetScore(int user);
    static int GetRank(int user);
    static int GetRating(int user);

    static void Subscribe(nwSubscription kind, cListSubscriber* subscriber);
    static void Unsubscribe(nwSubscription kind, cListSubscriber* subscriber);

    unsigned int m_settings[3];
    int m_scores[kEntries][kColumns];
    int m_ranks[kEntries][kColumns];
    int m_ratings[kEntries][kColumns];

    static int s_nMaxRows;
    static nwScoreboardRow* s_pRows;
    static int s_nRows;
    // 1 while an online operation runs: SetData is refused.
    static int s_status;
    static nwScoreboard* s_pCurScoreboard;
    static cListSubscriber* s_pSubscribers;
};

class nwScoreboardGroup : public cGroupT<nwScoreboard> {
    cDECLARE_TYPE(nwScoreboardGroup)
    explicit nwScoreboardGroup(cBase* owner) : cGroupT<nwScoreboard>(owner) {}
};

// Shows the row table as a list.
class nwScoreboardRowSubscriber : public cListSubscriber {
    cDECLARE_TYPE(nwScoreboardRowSubscriber)

    explicit nwScoreboardRowSubscriber(cBase* owner) : cListSubscriber(owner) {}
    ~nwScoreboardRowSubscriber() override;
    bool Read(cFile& file, cMemPool* pool) override { return ReadWrapped(file, pool); }
    void AssignCopy(const cBase* source) override;

    void* GetItem(int row) const override;
    int GetIndex(void* item) const override { return nwScoreboard::FindRowIndex(item); }
    void SetItem(int, void*) override {}
    void Attach() override;
    void Detach() override;
};
