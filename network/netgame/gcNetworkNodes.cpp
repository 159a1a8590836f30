// The network operation, lobby, session, network state, session, lobby and user
// information nodes.
#include "network/netgame/gcNetworkNodes.h"

#include "core/cReferenceVisitor.h"
#include "core/cTimeValue.h"
#include "entity/gcEntity.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwSession.h"
#include "network/nwSocket.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"

// Lets scripts run and question the network layer through nodes whose Evaluate does the work. A
// node holds only its settings: Read fills them from a versioned block, AssignCopy takes them from
// a node of the same type, and VisitReferences hands the script values inside it to a visitor. The
// network state is shared and lives outside the nodes, in nwNetworkManager, gcNetGame and the
// session and lobby they reach, so what an action changes is seen by value nodes evaluated later.
// Results are floats, and a missing lobby or socket yields a plain number, not an error.
cDEFINE_TYPE(gcDoNetworkOp, gcAction, 424, "Network Operation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoLobbyOp, gcAction, 385, "Lobby Operation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoSessionOp, gcAction, 3218361984u, "Session Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValNetworkState, gcValue, 330, "Network State", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValSessionInfo, gcValue, 1417295350u, "Session Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValLobbyInfo, gcValue, 2763761109u, "Lobby Info", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValNetworkUserInfo, gcValue, 2689718226u, "Network User Info", nullptr, nullptr, 4, 0);

namespace {

float NetFlag(bool b) { return b ? 1.0f : 0.0f; }
// Evaluates the script expression anew on each call, so a caller that needs the number twice, or
// needs several in a fixed order, keeps it in a local.
int NetInt(const gcDesiredValue& v) { return gcTruncate(v.Evaluate()); }

// The per-client tables (errors, initial replication) have one entry per client id.
bool IsClientIndex(int i) { return i >= 0 && i < nwConnection::kMaxSlots; }

// The connection in a slot of the game socket; null for an empty slot or one outside
// the socket's table.
const nwConnection* SlotConnection(const nwSocket* socket, int slot) { return socket->GetConnectionAt(slot); }

}  // namespace

// --- Network operation ------------------------------------------------------------------------

bool gcDoNetworkOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 4, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        // The result is held until the extra data of version 3 has been passed over, so a failed
        // value is still reported for that version.
        const bool ok = m_value.Read(block);
        if (version == 3) block.Skip();
        return ok;
    });
}

void gcDoNetworkOp::AssignCopy(const cBase* source) {
    const gcDoNetworkOp* other = dcast<const gcDoNetworkOp*>(source);
    // A null source, one of another type and the node itself all leave this node as it was.
    if (!other || other == this) return;
    // The action base has settings of its own; without this call the copy would carry only the
    // fields of this class.
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_value = other->m_value;
}

void gcDoNetworkOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    // The base gets the caller's referrer, but the node's own value is reported with this node as
    // the referrer, since it is the node that holds it.
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
}

// The value is evaluated only for kSetMaxConnections, so an expression with side effects does not
// run for the other operations. A number outside the enum, such as 3, does nothing.
float gcDoNetworkOp::Evaluate() const {
    switch (m_nOperation) {
        case kClearErrors: nwNetworkManager::ClearErrors(); break;
        case kSetMaxConnections: gcNetGame::SetMaxConnections(NetInt(m_value)); break;
        case kSynchronize: gcNetGame::Synchronize(); break;
        case kCheckSynchronization: gcNetGame::CheckSynchronization(); break;
        default: break;
    }
    return 0.0f;
}

// --- Lobby operation --------------------------------------------------------------------------

bool gcDoLobbyOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 9, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        bool ok = m_valueA.Read(block);
        // Version 5 ends here: what follows value A is passed over, and the game mode, value B and
        // the texts keep their constructed state. Version 6 reads the same two fields but has
        // nothing to skip.
        if (version == 5) {
            block.Skip();
            return ok;
        }
        if (version >= 7) block.Read(m_nGameMode);
        // The read stands left of the && so that it happens even when value A failed; the other
        // way round, the texts of version 9 would be read from the wrong place.
        if (version >= 8) ok = m_valueB.Read(block) && ok;
        if (version >= 9) {
            m_text1.Read(block);
            m_text2.Read(block);
        }
        return ok;
    });
}

void gcDoLobbyOp::AssignCopy(const cBase* source) {
    const gcDoLobbyOp* other = dcast<const gcDoLobbyOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_valueA = other->m_valueA;
    m_nGameMode = other->m_nGameMode;
    m_valueB = other->m_valueB;
    m_text1 = other->m_text1;
    m_text2 = other->m_text2;
}

void gcDoLobbyOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_valueA.VisitReferences(mask, this, callback, user, options);
    m_valueB.VisitReferences(mask, this, callback, user, options);
    // The texts are separate objects held through pointers, so the pointers go to cVisitReference,
    // while the two values embedded in the node pass on their own references.
    cVisitReference(m_text1.Get(), mask, this, callback, user, options);
    cVisitReference(m_text2.Get(), mask, this, callback, user, options);
}

// Works in stages, each returning for the operations it knows and letting the rest fall through:
// first those without a lobby, then those that need one but may run during a game, last those
// barred during a game. An unknown operation, say 11, passes them all and gives 1.0 with a lobby
// and no network game, otherwise 0.0.
float gcDoLobbyOp::Evaluate() const {
    // The operations that need no lobby object come first.
    switch (m_nOperation) {
        case kConnect:
            return NetFlag(nwNetworkManager::ConnectLobby(static_cast<nwNetworkManager::nwGameMode>(m_nGameMode)));
        // The game or the session is ended first and the lobby connection dropped last. Only one
        // of the two runs: in a network game Stop is called, and outside one the session is left
        // only if its id shows that there is one. The answer is 1.0 either way.
        case kDisconnect:
            if (gcNetGame::IsNetworkGame())
                gcNetGame::Stop();
            else if (nwNetworkManager::s_session.nSessionId != 0)
                nwNetworkManager::s_session.Leave();
            nwNetworkManager::DisconnectLobby();
            return 1.0f;
        case kReadyForInvites: nwLobby::s_bReadyToProcessInvites = NetInt(m_valueA) != 0; return 1.0f;
        case kCheckInvitations: return NetFlag(nwNetworkManager::CheckInvitations());
        default: break;
    }
    nwLobby* lobby = nwNetworkManager::s_pLobby;
    if (!lobby) return 0.0f;
    switch (m_nOperation) {
        case kStop: gcNetGame::Stop(); return 1.0f;
        case kText: {
            const int value = NetInt(m_valueA);
            // Both buffers start zeroed, so a text that is not set reaches the lobby as an empty
            // string. The extra element leaves room for the terminator after 256 characters.
            wchar_t first[kTextSize + 1] = {};
            wchar_t second[kTextSize + 1] = {};
            if (const gcStringValue* text = m_text1.Get()) text->Get(first, kTextSize + 1);
            if (const gcStringValue* text = m_text2.Get()) text->Get(second, kTextSize + 1);
            lobby->Operation(value, first, second);
            return 1.0f;
        }
        default: break;
    }
    // Listing, hosting and joining belong outside a running game.
    if (gcNetGame::IsNetworkGame()) return 0.0f;
    switch (m_nOperation) {
        case kListSessions: lobby->BeginListingSessions(NetInt(m_valueB), nwLobby::kListAll); return 1.0f;
        case kListFriendSessions: lobby->BeginListingSessions(NetInt(m_valueB), nwLobby::kListFriends); return 1.0f;
        case kEndListing: lobby->EndListingSessions(); return 1.0f;
        // Hosting reports whether the server started, unlike the listing and joining operations,
        // which give 1.0 as soon as the request is made.
        case kHost: return NetFlag(gcNetGame::StartServer(NetInt(m_valueB)));
        case kJoin: {
            // Value B is evaluated into a local first because C++ does not fix the order in which
            // arguments are evaluated; this way B runs before A on all compilers. StartClient is
            // handed over as a callback, so the 1.0 below does not mean that the client is
            // running.
            const int session = NetInt(m_valueB);
            lobby->JoinSession(session, NetInt(m_valueA), &gcNetGame::StartClient);
            return 1.0f;
        }
        default: return 1.0f;
    }
}

// --- Session operation ------------------------------------------------------------------------

bool gcDoSessionOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        bool ok = true;
        // The attribute sits between the operation and the value, so reading it for a version 1
        // block would consume the value's data. Version 1 nodes keep the constructed attribute and
        // compare operation 0.
        if (version >= 2) ok = m_attribute.Read(block);
        ok = m_value.Read(block) && ok;
        if (version >= 3) block.Read(m_nCompare);
        return ok;
    });
}

void gcDoSessionOp::AssignCopy(const cBase* source) {
    const gcDoSessionOp* other = dcast<const gcDoSessionOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_attribute = other->m_attribute;
    m_value = other->m_value;
    m_nCompare = other->m_nCompare;
}

void gcDoSessionOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_attribute.VisitReferences(mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
}

// Works directly on the one shared session record, the same one that gcValSessionInfo reads with
// the source kRecord. The 1.0 at the end says nothing about whether the step succeeded.
float gcDoSessionOp::Evaluate() const {
    nwSession& session = nwNetworkManager::s_session;
    // Sets or clears one bit and leaves the others alone: with flags 0x7 and bit 0x2, a value of
    // 0.0 gives 0x5, and a nonzero one then brings back 0x7. The number is compared as it is,
    // without NetInt. The casts are there because the bit operators widen to int.
    auto setFlag = [&](uint8_t bit) {
        if (m_value.Evaluate() != 0.0f)
            session.nFlags = static_cast<uint8_t>(session.nFlags | bit);
        else
            session.nFlags = static_cast<uint8_t>(session.nFlags & ~bit);
    };
    switch (m_nOperation) {
        case kCreate: session.Create(NetInt(m_value), 0); break;
        case kLeave: session.Leave(); break;
        case kStart: session.Start(); break;
        case kEnd: session.End(false); break;
        // Written straight into the record, where gcValSessionInfo gives it back as kind 8.
        case kSetSecond: session.nSecond = NetInt(m_value); break;
        case kSetFlag1: setFlag(0x2); break;
        case kSetAttribute: {
            // Kept in a local so that the attribute expression is evaluated before the value
            // expression.
            const int attribute = NetInt(m_attribute);
            session.SetAttribute(attribute, NetInt(m_value), static_cast<nwSession::nwCompareOp>(m_nCompare));
            break;
        }
        case kSetFlag2: setFlag(0x4); break;
        case kSetJoinInProgress: session.SetJoinInProgress(m_value.Evaluate() != 0.0f); break;
        default: break;
    }
    return 1.0f;
}

// --- Network state ----------------------------------------------------------------------------

bool gcValNetworkState::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 4, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nKind);
        if (version == 2) block.Skip();
        // Before version 4 there is no index in the data, so m_connection stays as constructed and
        // the kinds that need an index use that.
        if (version >= 4) return m_connection.Read(block);
        return true;
    });
}

// A value node copies just its own fields; the AssignAction step belongs to the action nodes.
void gcValNetworkState::AssignCopy(const cBase* source) {
    const gcValNetworkState* other = dcast<const gcValNetworkState*>(source);
    if (!other || other == this) return;
    m_nKind = other->m_nKind;
    m_connection = other->m_connection;
}

void gcValNetworkState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_connection.VisitReferences(mask, this, callback, user, options);
}

float gcValNetworkState::Evaluate() const {
    using M = nwNetworkManager;
    switch (m_nKind) {
        case kNetworkGame: return NetFlag(gcNetGame::IsNetworkGame());
        case kClient: return NetFlag(gcNetGame::IsClient());
        // Outside a network game the machine counts as the server, so a script that guards work
        // with this kind also runs it in single play. The flag bit decides only while a network
        // game is on.
        case kServer: return NetFlag(!gcNetGame::IsNetworkGame() || (gcNetGame::s_nFlags & gcNetGame::kServer) != 0);
        case kConnecting: return NetFlag(gcNetGame::IsConnecting());
        case kConnected: return NetFlag(gcNetGame::IsConnected());
        case kServerReady: return NetFlag(gcNetGame::IsServerReady());
        case kActiveConnections: return static_cast<float>(gcNetGame::GetNumActiveConnections(0));
        case kActiveConnections1: return static_cast<float>(gcNetGame::GetNumActiveConnections(1));
        case kMaxConnections: return static_cast<float>(gcNetGame::GetMaxConnections());
        case kLastError: return static_cast<float>(M::s_lastError);
        case kLinkUp: return NetFlag(M::PlatformCheckLinkStatus(false));
        case kModeAdHoc: return NetFlag(M::s_gameMode == M::kGameModeAdHoc);
        case kModeLocal: return NetFlag(M::s_gameMode == M::kGameModeLocal);
        case kModeInternet: return NetFlag(M::s_gameMode == M::kGameModeInternet);
        case kModeNone: return NetFlag(M::s_gameMode == M::kGameModeNone);
        // These four share the game socket and the index. Without a socket all of them give 0.0,
        // the ping too; with a socket but an empty slot the ping is 1.0 and the link quality 0.0.
        case kPing:
        case kLinkQuality:
        case kSlotConnected:
        case kReplicated: {
            const nwSocket* socket = M::GetGameSocket();
            if (!socket) return 0.0f;
            const int i = NetInt(m_connection);
            // For kReplicated the index is a client id and not a slot, so no connection is looked
            // up and an empty slot does not matter.
            const nwConnection* c = m_nKind == kReplicated ? nullptr : SlotConnection(socket, i);
            switch (m_nKind) {
                // The smoothed ping in whole ticks, as the game shows it.
                case kPing: return c ? cTimeValue::FromSeconds(c->GetPing()).GetSeconds() : 1.0f;
                case kLinkQuality: return c ? c->GetLinkQuality() : 0.0f;
                case kSlotConnected: {
                    // The machine's own client id counts as connected even when its slot holds no
                    // connection: with client id 2 and slot 2 empty, index 2 still gives 1.0.
                    const bool connected = c && c->GetStatus() == nwConnection::kStatusConnected;
                    return NetFlag(connected || i == gcNetGame::s_nClientId);
                }
                default:
                    // One entry per client id: an index outside them names no client.
                    return IsClientIndex(i) ? NetFlag(gcEntity::s_bInitialReplicationCompleted[i]) : 0.0f;
            }
        }
        // Passed on unchanged, even when negative; ReplicateState sends nothing while the id is
        // below zero.
        case kClientId: return static_cast<float>(gcNetGame::s_nClientId);
        case kLocalError:
        case kRemoteError: {
            // The error tables are static, so these two kinds answer without a game socket, unlike
            // the ping and slot kinds above.
            const int i = NetInt(m_connection);
            if (!IsClientIndex(i)) return 0.0f;
            return static_cast<float>(m_nKind == kLocalError ? nwConnection::s_localError[i]
                                                             : nwConnection::s_remoteError[i]);
        }
        default: return 0.0f;
    }
}

// --- Session information ----------------------------------------------------------------------

bool gcValSessionInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 4, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nSource);
        bool ok = m_listed.Read(block);
        if (version >= 3) ok = m_attribute.Read(block) && ok;
        block.Read(m_nKind);
        block.Read(m_nSessionId);
        if (version == 2 || version == 3) gcSkipInt(block);
        return ok;
    });
}

void gcValSessionInfo::AssignCopy(const cBase* source) {
    const gcValSessionInfo* other = dcast<const gcValSessionInfo*>(source);
    if (!other || other == this) return;
    m_nSource = other->m_nSource;
    m_listed = other->m_listed;
    m_attribute = other->m_attribute;
    m_nKind = other->m_nKind;
    m_nSessionId = other->m_nSessionId;
}

void gcValSessionInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_listed.VisitReferences(mask, this, callback, user, options);
    m_attribute.VisitReferences(mask, this, callback, user, options);
}

float gcValSessionInfo::Evaluate() const {
    int attribute = 0;
    // The attribute index is evaluated only for the attribute kind and checked once here, before
    // either source below uses it to index an array. Valid indices run from 0 to kNumAttributes -
    // 1; others give 0.0.
    if (m_nKind == kAttributeKind) {
        attribute = NetInt(m_attribute);
        if (attribute < 0 || attribute >= nwSession::kNumAttributes) return 0.0f;
    }
    if (m_nSource == kListed) {
        const nwLobby* lobby = nwNetworkManager::s_pLobby;
        if (!lobby) return 0.0f;
        const nwSessionInfo* info = lobby->GetSessionInfo(NetInt(m_listed));
        if (!info) return 0.0f;
        switch (m_nKind) {
            case 0: return NetFlag(m_nSessionId == 0);
            case 1:
            case 2:
            case 3:
            // Gives the masked bit itself and not 1.0: kind 3 tests 1 << 2, so a set flag comes
            // back as 4.0. Scripts should compare it with zero; the same kinds on the session
            // record give 0.0 or 1.0.
            case 4: return static_cast<float>(info->nFlags & (1u << (m_nKind - 1)));
            case 7: return static_cast<float>(info->nNumber);
            case 8:
            case 9:
            // Kinds 8 to 10 map to entries 0 to 2 of the array.
            case 10: return static_cast<float>(info->numbers[m_nKind - 8]);
            case kAttributeKind: return static_cast<float>(info->attributes[attribute]);
            default: return 0.0f;
        }
    }
    if (m_nSource == kRecord) {
        const nwSession& record = nwNetworkManager::s_session;
        switch (m_nKind) {
            // The node keeps its id as a signed int, so it is cast to compare the same 32 bits: a
            // stored -1 matches the id 0xFFFFFFFF.
            case 0: return NetFlag(record.nSessionId == static_cast<uint32_t>(m_nSessionId));
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            // Kind n tests bit n - 1, so kind 2 reads 0x2, the bit kSetFlag1 changes, and kind 3
            // reads 0x4, the bit of kSetFlag2.
            case 6: return NetFlag((record.nFlags & (1u << (m_nKind - 1))) != 0);
            case 7: return static_cast<float>(record.nFirst);
            case 8: return static_cast<float>(record.nSecond);
            case 9: return static_cast<float>(record.nThird);
            case 10: return static_cast<float>(record.nFourth);
            case kAttributeKind: return static_cast<float>(record.attributes[attribute]);
            case 12: return NetFlag(record.IsAsyncRunning());
            default: return 0.0f;
        }
    }
    // Reached only when the source is neither kListed nor kRecord.
    return 0.0f;
}

// --- Lobby information ------------------------------------------------------------------------

bool gcValLobbyInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nKind);
        if (version <= 2) {
            int state = 0;
            block.Read(state);
            // The older form asked for the lobby's state by number.
            if (m_nKind == 0) {
                if (state == 1)
                    m_nKind = 4;
                else if (state == 2)
                    m_nKind = 5;
            }
        }
        if (version == 2) gcSkipInt(block);
        return true;
    });
}

void gcValLobbyInfo::AssignCopy(const cBase* source) {
    if (const gcValLobbyInfo* other = dcast<const gcValLobbyInfo*>(source)) m_nKind = other->m_nKind;
}

float gcValLobbyInfo::Evaluate() const {
    const nwLobby* lobby = nwNetworkManager::s_pLobby;
    switch (m_nKind) {
        // No lobby object counts as state 0, so this is the one kind that gives 1.0 without a
        // lobby.
        case 0: return NetFlag(!lobby || lobby->nState == 0);
        case 2: return lobby ? static_cast<float>(lobby->nFlags & 1u) : 0.0f;
        case 3: return lobby ? static_cast<float>(lobby->nNumber) : 0.0f;
        case 4:
        case 5:
        // Kinds 4 to 6 stand for the lobby states 1 to 3; Read relies on this mapping when it
        // converts older nodes.
        case 6: return NetFlag(lobby && lobby->nState == m_nKind - 3);
        default: return 0.0f;
    }
}

// --- Network user information -----------------------------------------------------------------

bool gcValNetworkUserInfo::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nKind);
        // Both reads are done before the results are joined, since a short-circuit after a failed
        // user A would leave user B unread.
        const bool a = m_userA.Read(block);
        const bool b = m_userB.Read(block);
        return a && b;
    });
}

void gcValNetworkUserInfo::AssignCopy(const cBase* source) {
    const gcValNetworkUserInfo* other = dcast<const gcValNetworkUserInfo*>(source);
    if (!other || other == this) return;
    m_nKind = other->m_nKind;
    m_userA = other->m_userA;
    m_userB = other->m_userB;
}

void gcValNetworkUserInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_userA.VisitReferences(mask, this, callback, user, options);
    m_userB.VisitReferences(mask, this, callback, user, options);
}

float gcValNetworkUserInfo::Evaluate() const {
    // Turning away other kinds first keeps the user expressions from running for nothing, and lets
    // the default below stand for kInvited alone.
    if (m_nKind < kOnline || m_nKind > kInvited) return 0.0f;
    const int b = NetInt(m_userB);
    const int a = NetInt(m_userA);
    switch (m_nKind) {
        case kOnline: return NetFlag(nwUser::IsOnline(a, b));
        case kPlaying: return NetFlag(nwUser::IsPlaying(a, b));
        default: return NetFlag(nwUser::IsInvited(a, b));
    }
}
