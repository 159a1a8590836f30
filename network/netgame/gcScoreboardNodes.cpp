// The scoreboard read and write actions, the scoreboard information and status values,
// and the headset operation and value.
#include "network/netgame/gcScoreboardNodes.h"

#include "core/cBitmask.h"
#include "core/cReferenceVisitor.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "network/nwSession.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Gives scripts access to scoreboards and to the voice headset. The read and write actions resolve
// the scoreboard their selector names, make it the current one and start one operation on it; the
// information and status values then report from static data of nwScoreboard that all boards
// share, so what they show is not tied to the board a node names. The headset action and value
// work on nwHeadset alone and share only the small conversion helpers with the rest. Evaluate does
// the work in each node, while Read, AssignCopy and VisitReferences look after its settings.
cDEFINE_TYPE(gcDoScoreboardRead, gcAction, 2028081735u, "Scoreboard Read", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoScoreboardWrite, gcAction, 3682077144u, "Scoreboard Write", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValScoreboardInfo, gcValue, 3722887180u, "Scoreboard Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValScoreboardStatus, gcValue, 3904954063u, "Scoreboard Status", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoHeadsetOp, gcAction, 1600317832u, "Headset Operation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValHeadset, gcLValue, 510, "Headset", nullptr, nullptr, 4, 0);

namespace {

float BoardFlag(bool b) { return b ? 1.0f : 0.0f; }
// Evaluates the expression on each call; where several are needed, the callers below use locals to
// fix the order in which they run.
int BoardInt(const gcDesiredValue& v) { return gcTruncate(v.Evaluate()); }

// The cast relies on the type passed to Get, which asks the selector for a scoreboard. The result
// can be null, and callers test it before going on.
nwScoreboard* ResolveBoard(const gcDesiredScoreboard& selector) {
    return static_cast<nwScoreboard*>(selector.Get(nwScoreboard::Type(), true));
}

}  // namespace

// --- Scoreboard read --------------------------------------------------------------------------

bool gcDoScoreboardRead::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        // The selector is read with the file and pool and not through the block, and it comes
        // first in the data, so it must stay ahead of the block reads.
        bool ok = m_scoreboard.Read(file, pool);
        block.Read(m_nOperation);
        // Each read stands left of the && so that an earlier failure does not stop the later
        // fields from being consumed.
        ok = m_user.Read(block) && ok;
        ok = m_rank.Read(block) && ok;
        return ok;
    });
}

void gcDoScoreboardRead::AssignCopy(const cBase* source) {
    const gcDoScoreboardRead* other = dcast<const gcDoScoreboardRead*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_scoreboard = other->m_scoreboard;
    m_nOperation = other->m_nOperation;
    m_user = other->m_user;
    m_rank = other->m_rank;
}

void gcDoScoreboardRead::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    // The selector is an object inside the node and is itself shown to the visitor, by address,
    // whereas the desired values pass on the references they hold.
    cVisitReference(&m_scoreboard, mask, this, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
    m_rank.VisitReferences(mask, this, callback, user, options);
}

float gcDoScoreboardRead::Evaluate() const {
    nwScoreboard* board = ResolveBoard(m_scoreboard);
    if (!board) return 0.0f;
    // Set before the operation is chosen, so even an unknown operation makes this board the
    // current one. An unresolved board leaves the previous one in place.
    nwScoreboard::s_pCurScoreboard = board;
    switch (m_nOperation) {
        case kByRank: board->ReadByRank(BoardInt(m_rank)); break;
        case kByUser: board->ReadByUser(BoardInt(m_user)); break;
        case kByFriends: {
            // The user goes into a local so that its expression runs before the rank's; the order
            // of evaluation inside an argument list is not fixed.
            const int user = BoardInt(m_user);
            board->ReadByFriends(user, BoardInt(m_rank));
            break;
        }
        default: break;
    }
    // The same 0.0 as for a missing board, so a script cannot tell from this action whether a read
    // was started.
    return 0.0f;
}

// --- Scoreboard write -------------------------------------------------------------------------

bool gcDoScoreboardWrite::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_scoreboard.Read(file, pool);
        block.Read(m_nOperation);
        // Version 1 has no entry field, and the column follows the operation directly. Such nodes
        // keep the constructed entry value.
        if (version >= 2) ok = m_entry.Read(block) && ok;
        ok = m_column.Read(block) && ok;
        ok = m_score.Read(block) && ok;
        ok = m_rank.Read(block) && ok;
        ok = m_rating.Read(block) && ok;
        return ok;
    });
}

void gcDoScoreboardWrite::AssignCopy(const cBase* source) {
    const gcDoScoreboardWrite* other = dcast<const gcDoScoreboardWrite*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_scoreboard = other->m_scoreboard;
    m_nOperation = other->m_nOperation;
    m_entry = other->m_entry;
    m_column = other->m_column;
    m_score = other->m_score;
    m_rank = other->m_rank;
    m_rating = other->m_rating;
}

void gcDoScoreboardWrite::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_scoreboard, mask, this, callback, user, options);
    m_entry.VisitReferences(mask, this, callback, user, options);
    m_column.VisitReferences(mask, this, callback, user, options);
    m_score.VisitReferences(mask, this, callback, user, options);
    m_rank.VisitReferences(mask, this, callback, user, options);
    m_rating.VisitReferences(mask, this, callback, user, options);
}

float gcDoScoreboardWrite::Evaluate() const {
    nwScoreboard* board = ResolveBoard(m_scoreboard);
    if (!board) return 0.0f;
    nwScoreboard::s_pCurScoreboard = board;
    switch (m_nOperation) {
        case kSetData: {
            // The expressions run in the order entry, column, score, rank, rating. Only the last
            // may stand in the call itself, because by then the others are finished and nothing is
            // left to be reordered.
            const int entry = BoardInt(m_entry);
            const int column = BoardInt(m_column);
            const int score = BoardInt(m_score);
            const int rank = BoardInt(m_rank);
            board->SetData(entry, column, score, rank, BoardInt(m_rating));
            break;
        }
        case kWriteData: {
            const int entry = BoardInt(m_entry);
            board->WriteData(entry, BoardInt(m_column));
            break;
        }
        case kCommit: board->CommitData(); break;
        default: break;
    }
    // Means only that the board was resolved: an unknown operation gives 1.0 as well, and the
    // results of the calls above are not looked at.
    return 1.0f;
}

// --- Scoreboard information -------------------------------------------------------------------

bool gcValScoreboardInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_scoreboard.Read(file, pool);
        block.Read(m_nKind);
        return m_index.Read(block) && ok;
    });
}

void gcValScoreboardInfo::AssignCopy(const cBase* source) {
    const gcValScoreboardInfo* other = dcast<const gcValScoreboardInfo*>(source);
    if (!other || other == this) return;
    m_scoreboard = other->m_scoreboard;
    m_nKind = other->m_nKind;
    m_index = other->m_index;
}

void gcValScoreboardInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_scoreboard, mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
}

float gcValScoreboardInfo::Evaluate() const {
    // The board only has to resolve; the numbers below come from static functions and not from
    // this board.
    if (!ResolveBoard(m_scoreboard)) return 0.0f;
    // The index names a user for the kUser kinds and a row for the kRow kinds. For kRows it is
    // evaluated but not used.
    const int i = BoardInt(m_index);
    switch (m_nKind) {
        case kRows: return static_cast<float>(nwScoreboard::s_nRows);
        case kUserRank: return static_cast<float>(nwScoreboard::GetRank(i));
        case kUserRating: return static_cast<float>(nwScoreboard::GetRating(i));
        case kUserScore: return static_cast<float>(nwScoreboard::GetScore(i));
        case kUserRow: return static_cast<float>(nwScoreboard::FindUserRowIndex(i));
        default: break;
    }
    // The row kinds come here, and unknown kinds too. An index without a row gives 0.0, which a
    // script cannot tell from a stored rank, rating or score of 0.
    const nwScoreboardRow* row = nwScoreboard::GetRow(i);
    if (!row) return 0.0f;
    switch (m_nKind) {
        case kRowRank: return static_cast<float>(row->m_nRank);
        case kRowRating: return static_cast<float>(row->m_nRating);
        case kRowScore: return static_cast<float>(row->m_nScore);
        default: return 0.0f;
    }
}

// --- Scoreboard status ------------------------------------------------------------------------

bool gcValScoreboardStatus::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nStatus);
        return true;
    });
}

void gcValScoreboardStatus::AssignCopy(const cBase* source) {
    if (const gcValScoreboardStatus* other = dcast<const gcValScoreboardStatus*>(source)) m_nStatus = other->m_nStatus;
}

// Tests for one exact status, so a script that has to tell several apart needs a node for each.
float gcValScoreboardStatus::Evaluate() const { return BoardFlag(nwScoreboard::s_status == m_nStatus); }

// --- Headset operation ------------------------------------------------------------------------

bool gcDoHeadsetOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        bool ok = m_valueA.Read(block);
        ok = m_valueB.Read(block) && ok;
        // The channel mask is stored as a plain number behind the two values, so it is fixed when
        // the node is read, while the values are evaluated each time.
        block.Read(m_nChannelMask);
        return ok;
    });
}

void gcDoHeadsetOp::AssignCopy(const cBase* source) {
    const gcDoHeadsetOp* other = dcast<const gcDoHeadsetOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_valueA = other->m_valueA;
    m_valueB = other->m_valueB;
    m_nChannelMask = other->m_nChannelMask;
}

void gcDoHeadsetOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_valueA.VisitReferences(mask, this, callback, user, options);
    m_valueB.VisitReferences(mask, this, callback, user, options);
}

float gcDoHeadsetOp::Evaluate() const {
    // While a game socket stands the voice service is left alone.
    if (nwNetworkManager::GetGameSocket()) return 0.0f;
    const int peer = nwNetworkManager::s_nPeerIndex;
    switch (m_nOperation) {
        // Joining and leaving make the same call and differ only in the last argument, which is
        // true for kJoinChannel and false for kLeaveChannel.
        case kJoinChannel:
        case kLeaveChannel: {
            const int a = BoardInt(m_valueA);
            nwHeadset::SetChannel(peer, a, BoardInt(m_valueB), m_nOperation == kJoinChannel);
            break;
        }
        // Replaces the two-value form with the stored mask: only value A is evaluated here, and
        // value B is ignored.
        case kSetChannels: nwHeadset::SetChannels(peer, BoardInt(m_valueA), cBitmask(m_nChannelMask)); break;
        default: break;
    }
    return 1.0f;
}

// --- Headset value ----------------------------------------------------------------------------

bool gcValHeadset::Read(cFile& file, cMemPool* pool) {
    // Versions 1 and 2 are read alike, so the lambda does not look at the version.
    return gcReadNode<gcLValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nKind);
        bool ok = m_valueA.Read(block);
        ok = m_valueB.Read(block) && ok;
        ok = m_valueC.Read(block) && ok;
        return ok;
    });
}

void gcValHeadset::AssignCopy(const cBase* source) {
    const gcValHeadset* other = dcast<const gcValHeadset*>(source);
    if (!other || other == this) return;
    m_nKind = other->m_nKind;
    m_valueA = other->m_valueA;
    m_valueB = other->m_valueB;
    m_valueC = other->m_valueC;
}

void gcValHeadset::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    gcLValue::VisitReferences(mask, from, callback, user, options);
    m_valueA.VisitReferences(mask, this, callback, user, options);
    m_valueB.VisitReferences(mask, this, callback, user, options);
    m_valueC.VisitReferences(mask, this, callback, user, options);
}

float gcValHeadset::Evaluate() const {
    switch (m_nKind) {
        // Uses value B alone; values A and C matter only to kOnChannel.
        case kAvailable: return BoardFlag(nwHeadset::IsHeadsetAvailable(BoardInt(m_valueB)));
        case kOnChannel: {
            const int a = BoardInt(m_valueA);
            const int b = BoardInt(m_valueB);
            // Narrowing keeps the low eight bits, so 257 arrives as 1 and -1 as 255.
            const unsigned char c = static_cast<unsigned char>(BoardInt(m_valueC));
            return static_cast<float>(nwHeadset::IsUserOnChannel(a, b, c));
        }
        case kVoiceAllowed: return BoardFlag(nwHeadset::IsVoiceAllowed());
        // Includes kVoiceLocal, which can be set but reads back as 0.0.
        default: return 0.0f;
    }
}

// Assignment works for the two voice kinds only, with any nonzero number meaning allowed; for the
// other kinds it is silently ignored.
void gcValHeadset::Set(float value) {
    if (m_nKind == kVoiceAllowed)
        nwHeadset::AllowVoice(value != 0.0f);
    else if (m_nKind == kVoiceLocal)
        nwHeadset::AllowVoiceLocal(value != 0.0f);
}
