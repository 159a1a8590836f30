// Online scoreboards: a data object naming a board, and the rows of the last query.
// Without a transport no query runs, so there are never rows.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class nwScoreboardRow {
public:
    static constexpr int kNameSize = 64;
    const wchar_t* GetName() const { return m_name; }

private:
    wchar_t m_name[kNameSize] = {};
};

class nwScoreboard : public cObject {
    cDECLARE_TYPE(nwScoreboard)

    explicit nwScoreboard(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const nwScoreboard* other = dcast<const nwScoreboard*>(source)) cObject::operator=(*other);
    }

    // The local user's row (the first of the current rows); null without rows.
    static const nwScoreboardRow* FindUserRow(int user);
    // Row i of the current rows; null outside them.
    static const nwScoreboardRow* GetRow(int index);
    static int GetNumRows() { return 0; }
};

class nwScoreboardGroup : public cGroupT<nwScoreboard> {
    cDECLARE_TYPE(nwScoreboardGroup)
    explicit nwScoreboardGroup(cBase* owner) : cGroupT<nwScoreboard>(owner) {}
};
