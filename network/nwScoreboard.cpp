// Scoreboards: the data object, the shared row table and the row subscribers' ring.
#include "network/nwScoreboard.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "network/nwConfigBase.h"
#include "network/nwNetworkManager.h"

// Gives scripts a scoreboard object with its own settings and cell values, beside one row table
// that all boards and row subscribers share. Initialize allocates the table from the network
// memory and Uninitialize returns it; the lookups that read it answer null, 0 or -1 while it is
// absent. Row subscribers join a shared ring in Attach and leave it in Detach, and they translate
// between list positions and item keys through GetRow and FindRowIndex.
cDEFINE_TYPE(nwScoreboard, cObject, 1393935729u, "Scoreboard", "Scoreboards", "sb", 4, cType::kExternal);
cDEFINE_TYPE(nwScoreboardGroup, cGroup, 3303588151u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(nwScoreboard::Type()));
cDEFINE_TYPE(nwScoreboardRowSubscriber, cListSubscriber, 1877697274u, "Scoreboard Subscriber", nullptr, nullptr, 4, 0);

int nwScoreboard::s_nMaxRows = 1;
nwScoreboardRow* nwScoreboard::s_pRows = nullptr;
int nwScoreboard::s_nRows = 0;
int nwScoreboard::s_status = 0;
nwScoreboard* nwScoreboard::s_pCurScoreboard = nullptr;
cListSubscriber* nwScoreboard::s_pSubscribers = nullptr;

nwScoreboard::nwScoreboard(cBase* owner)
    : cObject(owner), m_settings{}, m_scores{}, m_ranks{}, m_ratings{} {}

bool nwScoreboard::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so the object part of a block with another version is not
    // parsed at all.
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The settings go into a local copy and are stored only once the block proves undamaged, so a
    // damaged one leaves the board's old settings in place. The cObject part has already been read
    // by then.
    unsigned int settings[3] = {m_settings[0], m_settings[1], m_settings[2]};
    for (unsigned int& s : settings) block.Read(s);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    memcpy(m_settings, settings, sizeof m_settings);
    return true;
}

void nwScoreboard::AssignCopy(const cBase* source) {
    const nwScoreboard* other = dcast<const nwScoreboard*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    memcpy(m_settings, other->m_settings, sizeof m_settings);
    memcpy(m_scores, other->m_scores, sizeof m_scores);
    memcpy(m_ranks, other->m_ranks, sizeof m_ranks);
    memcpy(m_ratings, other->m_ratings, sizeof m_ratings);
}

bool nwScoreboard::Initialize() {
    // Freeing an earlier table first lets this be called again without leaking it.
    Uninitialize();
    // A configured 0 or -3 ends up as 1 row; without a configuration there are 10.
    const int rows = nwConfigBase::s_pInstance ? nwConfigBase::s_pInstance->nScoreboardRows : 10;
    // The user row is read from row 0, so there is always one.
    s_nMaxRows = rows < 1 ? 1 : rows;
    const unsigned int bytes = static_cast<unsigned int>(s_nMaxRows) * sizeof(nwScoreboardRow);
    s_pRows = static_cast<nwScoreboardRow*>(nwNetworkManager::Alloc(bytes, alignof(nwScoreboardRow)));
    if (s_pRows) memset(static_cast<void*>(s_pRows), 0, bytes);
    s_nRows = 0;
    return true;
}

void nwScoreboard::Uninitialize() {
    if (s_pRows) nwNetworkManager::Free(s_pRows);
    s_pRows = nullptr;
    s_nRows = 0;
}

void nwScoreboard::SetData(int entry, int column, int score, int rank, int rating) {
    // The last valid cell is entry 7, column 15; anything beyond would write outside the arrays.
    if (s_status == 1 || entry < 0 || entry >= kEntries || column < 0 || column >= kColumns) return;
    m_scores[entry][column] = score;
    m_ranks[entry][column] = rank;
    m_ratings[entry][column] = rating;
}

nwScoreboardRow* nwScoreboard::GetRow(int index) {
    // The filled count is the limit, not just the table size: with 10 rows allocated and none
    // filled, index 0 gives null here while FindUserRow still returns that row.
    return s_pRows && index >= 0 && index < s_nRows && index < s_nMaxRows ? &s_pRows[index] : nullptr;
}

int nwScoreboard::FindRowIndex(void* key) {
    for (int i = 0; s_pRows && i < s_nRows && i < s_nMaxRows; ++i)
        if (s_pRows[i].m_pItemKey == key) return i;
    return -1;
}

nwScoreboardRow* nwScoreboard::FindUserRow(int) { return s_pRows; }

int nwScoreboard::GetScore(int user) {
    const nwScoreboardRow* row = FindUserRow(user);
    return row ? row->m_nScore : 0;
}

int nwScoreboard::GetRank(int user) {
    const nwScoreboardRow* row = FindUserRow(user);
    return row ? row->m_nRank : 0;
}

int nwScoreboard::GetRating(int user) {
    const nwScoreboardRow* row = FindUserRow(user);
    return row ? row->m_nRating : 0;
}

// One kind of subscription: every subscriber shares one ring. Unlike the other
// lists' rings, a newcomer goes right after the head, and a head that leaves hands
// over to the subscriber before it.
void nwScoreboard::Subscribe(nwSubscription, cListSubscriber* subscriber) {
    cListSubscriber::LinkAfterHead(s_pSubscribers, subscriber);
}

void nwScoreboard::Unsubscribe(nwSubscription, cListSubscriber* subscriber) {
    cListSubscriber::Unlink(s_pSubscribers, subscriber, true);
}

// Leaving the ring here keeps it from pointing at a destroyed subscriber. This runs after a Detach
// as well, or without any Attach, so Unlink can be given a subscriber that is not in the ring.
nwScoreboardRowSubscriber::~nwScoreboardRowSubscriber() { nwScoreboard::Unsubscribe(nwScoreboard::kSubscriptionRows, this); }

void nwScoreboardRowSubscriber::AssignCopy(const cBase* source) {
    if (const nwScoreboardRowSubscriber* other = dcast<const nwScoreboardRowSubscriber*>(source))
        cListSubscriber::operator=(*other);
}

void* nwScoreboardRowSubscriber::GetItem(int row) const {
    const nwScoreboardRow* r = nwScoreboard::GetRow(row);
    return r ? r->m_pItemKey : nullptr;
}

void nwScoreboardRowSubscriber::Attach() {
    cListSubscriber::Attach();
    nwScoreboard::Subscribe(nwScoreboard::kSubscriptionRows, this);
}

void nwScoreboardRowSubscriber::Detach() {
    // The reverse of Attach: out of the ring first, then the base class's part.
    nwScoreboard::Unsubscribe(nwScoreboard::kSubscriptionRows, this);
    cListSubscriber::Detach();
}
