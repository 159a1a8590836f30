// The game-flow messages on the wire: each payload, what a receiver does with it,
// and the registration of every game message. The server decides and broadcasts;
// what only a server sends, a client takes only from its server connection (slot 0)
// and the server never takes at all.
#include "network/netgame/gcGameMessages.h"

#include "core/cDevReport.h"

#include <new>

#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcCinematic.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"

namespace {

// From this client's server: a known connection in slot 0.
bool FromServer(nwConnectionHandle from) {
    // A failed test makes the calling reader drop its message after the fields are read. IsClient
    // is false on a server, so a server's readers stop here as well. The handle is tested before
    // GetIndex, so an unset handle is never asked for its slot.
    return gcNetGame::IsNetworkGame() && gcNetGame::IsClient() && from && from.GetIndex() == 0;
}

// While this holds, gcMsgLoadMap still records the next map but does not make the current one
// exit, and neither gcMsgLoadedState nor gcMsgRequestLoadedState reports this machine's loaded
// state.
bool FullscreenCinematic() { return gcStreamedCinematic::IsFullscreenInProgress(); }

// A map is loaded and its frame loop has begun.
gcMap* StartedMap() {
    // A map that exists but has not started gives null just as no map does, so a caller needs a
    // single test.
    gcMap* map = gcMap::s_pMap;
    return map && (map->GetFlags() & gcMap::kFlagStarted) ? map : nullptr;
}

void ClearVisitBits(nwConnectionHandle connection) {
    // The first argument names the bits to turn on, the second those to turn off, so this only
    // turns bits off. The handle may no longer lead to a connection, hence the test. The bits come
    // back in gcMsgLoadedState::Read once both sides report the same map visit.
    if (nwConnection* c = connection.Get()) c->SetSendMaskOnOff(0, gcNetGame::kMapVisitBits);
}

// Taking the untyped cGUID gives the map, region, loading screen and cinematic GUIDs one shared
// wire form.
void WriteGUID(cOutStream& out, const cGUID& guid) { out.Write(guid); }
void ReadGUID(cInStream& in, cGUID& guid) { in.Read(guid); }

// The state-update messages bind the replication visitor to the payload and the
// connection, the initial flag as full-state switch and the low-byte switch set.
void BindWriter(gcReplicationVisitor& v, cOutStream& out, nwConnectionHandle to, bool initial) {
    v.SetNetStream(&out, to, initial, true);
}
void BindReader(gcReplicationVisitor& v, cInStream& in, nwConnectionHandle from, bool initial) {
    v.SetNetStream(&in, from, initial, true);
}

}  // namespace

// Each line defines the class's s_pType, Type and New. The number is what the registry gets, while
// GetTypeId returns the class's kTypeId, so the two must be kept equal by hand; a new kind needs a
// line here and a call in gcRegisterGameMessages.
gcDEFINE_NET_MSG(gcMsgPlayMovie, 5)
gcDEFINE_NET_MSG(gcMsgRequestPlayerId, 10)
gcDEFINE_NET_MSG(gcMsgAssignPlayerId, 11)
gcDEFINE_NET_MSG(gcMsgLoadMap, 12)
gcDEFINE_NET_MSG(gcMsgLoadedState, 13)
gcDEFINE_NET_MSG(gcMsgUpdateGameState, 14)
gcDEFINE_NET_MSG(gcMsgUpdateMapState, 15)
gcDEFINE_NET_MSG(gcMsgUpdateRegionState, 16)
gcDEFINE_NET_MSG(gcMsgConnected, 19)
gcDEFINE_NET_MSG(gcMsgLoadRegions, 27)
gcDEFINE_NET_MSG(gcMsgPlayCinematic, 29)
gcDEFINE_NET_MSG(gcMsgCinematicEnded, 30)
gcDEFINE_NET_MSG(gcMsgRequestLoadedState, 31)
gcDEFINE_NET_MSG(gcMsgSynchronize, 34)
gcDEFINE_NET_MSG(gcMsgCheckSynchronization, 35)

void gcRegisterGameMessages() {
    // The first Type call creates the registry entry and keeps it in s_pType; later calls return
    // that pointer. This is why running the whole list twice registers nothing twice.
    gcMsgPlayMovie::Type();
    gcMsgRequestPlayerId::Type();
    gcMsgAssignPlayerId::Type();
    gcMsgLoadMap::Type();
    gcMsgLoadedState::Type();
    gcMsgUpdateGameState::Type();
    gcMsgUpdateMapState::Type();
    gcMsgUpdateRegionState::Type();
    gcMsgConnected::Type();
    gcMsgLoadRegions::Type();
    gcMsgPlayCinematic::Type();
    gcMsgCinematicEnded::Type();
    gcMsgRequestLoadedState::Type();
    gcMsgSynchronize::Type();
    gcMsgCheckSynchronization::Type();
    gcRegisterEntityMessages();
}

namespace {
// Runs the registration during static initialisation; the comma expression only supplies a value
// for the constant. The s_pType pointers above are constant-initialised to null before any dynamic
// initialiser runs, so they cannot be reset after this has filled them.
[[maybe_unused]] const bool s_bGameMessagesRegistered = (gcRegisterGameMessages(), true);
}

// --- Play movie ------------------------------------------------------------------------------

void gcMsgPlayMovie::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // Neither side names the fields, so the order and the extra arguments must stay the same as in
    // Read. That holds for each Write and Read pair below.
    out.Write(m_movie);
    out.Write(m_bFlag);
    out.Write(m_externalCinematic);
    out.Write(m_owner);
    out.Write(m_fNumber, true);
}

void gcMsgPlayMovie::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_movie);
    in.Read(m_bFlag);
    in.Read(m_externalCinematic);
    in.Read(m_owner);
    in.Read(m_fNumber, true);
    // The fields are all read before anything is tested, so one underflow check covers the whole
    // payload. The members are therefore filled even when the message is dropped.
    if (in.IsUnderflow() || !FromServer(from) || !gcGame::s_pGame) return;
    // The handle may resolve to nothing or to another type; the movie then plays with a null
    // cinematic instead of the message being dropped.
    gcExternalCinematic* external = dcast<gcExternalCinematic*>(m_externalCinematic.Get());
    gcGame::s_pGame->PlayMovie(m_movie.Get(), m_bFlag, external ? &external->GetCinematic() : nullptr,
                               cGUIDT<gcStreamedCinematic>(), m_owner, m_fNumber);
}

// --- Player ids ------------------------------------------------------------------------------

void gcMsgRequestPlayerId::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_nController, 5, true);
    out.Write(m_fJoin, true);
    // Ties the request to one map visit, so that one arriving after a map change can be
    // recognised.
    out.Write(m_nMapInstanceId, 32, true);
    out.Write(m_name);
}

void gcMsgRequestPlayerId::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_nController, 5, true);
    in.Read(m_fJoin, true);
    in.Read(m_nMapInstanceId, 32, true);
    // The size bounds the read to the fixed m_name array.
    in.Read(m_name, kNameSize);
    const gcMap* map = gcMap::s_pMap;
    // Only a console's controllers (or none) name a player's input.
    if (in.IsUnderflow() || !map || m_nController < -1 || m_nController > 3) return;
    // A request made in visit 4 that arrives when the map is in visit 5 is dropped without an
    // answer, and the connection stays open. Only a refusal by AssignClientPlayerId closes it.
    if (m_nMapInstanceId != map->GetInstanceId()) return;
    if (!gcPlayer::AssignClientPlayerId(from, m_nController, m_fJoin, m_name))
        if (nwConnection* c = from.Get()) c->Close();
}

void gcMsgAssignPlayerId::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_nController, 5, true);
    out.Write(m_nPlayer, 5, true);
    out.Write(m_entity);
}

void gcMsgAssignPlayerId::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_nController, 5, true);
    in.Read(m_nPlayer, 5, true);
    in.Read(m_entity);
    // The map must exist because the assignment belongs to the players of a map in progress.
    if (in.IsUnderflow() || !FromServer(from) || !gcMap::s_pMap) return;
    // Eight player slots, and a console's controllers or none.
    if (m_nPlayer < 0 || m_nPlayer >= gcPlayer::kMaxPlayers || m_nController < -1 || m_nController > 3) return;
    // The range test above has to come first, since m_nPlayer indexes the array directly. The
    // default of -1 in an unfilled message is turned away there, while a controller of -1 is
    // accepted and stored.
    gcPlayer& player = gcPlayer::s_players[m_nPlayer];
    player.SetController(m_nController);
    player.SetEntity(m_entity);
}

// --- Load map --------------------------------------------------------------------------------

void gcMsgLoadMap::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    WriteGUID(out, m_map);
    out.Write(m_nMapInstanceId, 32, true);
    WriteGUID(out, m_loadingScreen);
    // Both ways of naming the regions are sent each time: the group and set, and the explicit
    // pair. The sign of the group tells the reader which one counts.
    out.Write(m_nRegionSetGroup, 32, true);
    out.Write(m_nRegionSet, 32, true);
    WriteGUID(out, m_regions[0]);
    WriteGUID(out, m_regions[1]);
}

void gcMsgLoadMap::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    ReadGUID(in, m_map);
    in.Read(m_nMapInstanceId, 32, true);
    ReadGUID(in, m_loadingScreen);
    in.Read(m_nRegionSetGroup, 32, true);
    in.Read(m_nRegionSet, 32, true);
    ReadGUID(in, m_regions[0]);
    ReadGUID(in, m_regions[1]);
    if (in.IsUnderflow() || !FromServer(from)) return;
    // With a network error pending, the client neither changes its next map nor leaves the current
    // one.
    if (nwNetworkManager::GetLastError() != nwNetworkManager::kNetErrorNone) return;
    if (gcGame* game = gcGame::s_pGame) {
        // Group 0 or above picks a region set by index, so group 2 with set 1 goes through
        // SetNextMapToLoadRegionSetIndex and the pair is ignored. Current sets the group to -1
        // when it has filled the pair, which leads to the other call.
        if (m_nRegionSetGroup >= 0)
            game->SetNextMapToLoadRegionSetIndex(m_map, m_loadingScreen, m_nRegionSetGroup, m_nRegionSet,
                                                 static_cast<int>(m_nMapInstanceId));
        else
            game->SetNextMapToLoad(m_map, m_loadingScreen, m_regions, m_nMapInstanceId);
    }
    gcMap* map = gcMap::s_pMap;
    // The next map is recorded first, so it is already in place when the current map is told to
    // exit. Only the instance id is compared: a client in visit 3 told to load visit 4 leaves even
    // if both visits use the same map, while one already in visit 4 stays.
    if (map && !FullscreenCinematic() && map->GetInstanceId() != m_nMapInstanceId) map->SetExit();
    // Done even when the map stays, so the loaded-state exchange must run again before the bits
    // return.
    ClearVisitBits(from);
}

// --- Loaded state ----------------------------------------------------------------------------

void gcMsgLoadedState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_bReplyWanted);
    WriteGUID(out, m_map);
    out.Write(m_nMapInstanceId, 32, true);
    WriteGUID(out, m_regions[0]);
    WriteGUID(out, m_regions[1]);
    out.Write(m_bMapReady);
}

void gcMsgLoadedState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_bReplyWanted);
    ReadGUID(in, m_map);
    in.Read(m_nMapInstanceId, 32, true);
    ReadGUID(in, m_regions[0]);
    ReadGUID(in, m_regions[1]);
    in.Read(m_bMapReady);
    // There is no FromServer test here because both sides read this message; the steps that belong
    // to one role test for it themselves.
    if (in.IsUnderflow()) return;
    const gcGame* game = gcGame::s_pGame;
    // Without a game this is 0, the same id that CurrentState reports when no map has started.
    const unsigned int nextVisit = game ? game->GetNextMapInstanceId() : 0;
    // Example: the server's next visit is 4 and a client reports 3 with a reply wanted. The client
    // gets a gcMsgLoadMap for visit 4 and nothing else happens here. Without the reply flag the
    // report falls through and is dropped by the visit test further down.
    if (gcNetGame::IsServer() && from && m_bReplyWanted && m_nMapInstanceId != nextVisit) {
        // The peer is on another visit: tell it which one to load.
        gcMsgLoadMap load;
        // Must be called before sending, as a freshly built message names no map and has group 0.
        load.Current();
        from->Send(nwConnection::kReliable, load, 0, nullptr);
        return;
    }
    gcMap* map = StartedMap();
    if (!map || FullscreenCinematic()) return;
    // Cleared before the comparison, so a peer that turns out to be on another map or visit is
    // left with the bits off. A matching peer gets back only the bits for the regions it has just
    // reported, and bits of regions it has left do not linger.
    ClearVisitBits(from);
    // Both tests are needed: the GUID tells maps apart, the instance id tells visits to the same
    // map apart.
    if (m_map != map->GetGUID() || m_nMapInstanceId != nextVisit) return;
    unsigned int bits = nwConnection::kSendMaskReady;
    // One bit is added for each of the peer's two region slots, looked up by the region's index in
    // this machine's map. Region indices must therefore agree on both sides.
    for (const cGUIDT<gcRegion>& region : m_regions) bits |= gcNetGame::RegionBit(map->GetRegionIndex(region));
    if (nwConnection* c = from.Get()) c->SetSendMaskOnOff(bits, 0);
    if (gcNetGame::IsClient()) {
        // The client follows the server by loading the same pair of regions, and notes whether the
        // server's map has started. A server takes neither from a client.
        map->LoadRegionsBackground(m_regions, false, true);
        map->SetFlag(gcMap::kFlagServerMapStarted, m_bMapReady);
    }
    // A client also answers from the game lobby, before its map runs; a server answers only while
    // its map runs.
    if (m_bReplyWanted && from && (map->IsRunning() || (gcNetGame::IsClient() && map->IsInGameLobby()))) {
        // The answer asks for no reply, which ends the exchange. A client's report with true
        // brings back the server's with false, and the client sends nothing more.
        const gcMsgLoadedState answer = CurrentState(false);
        from->Send(nwConnection::kReliable, answer, nwConnection::kSendMaskReady, nullptr);
    }
}

void gcMsgRequestLoadedState::Write(cOutStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {}

void gcMsgRequestLoadedState::Read(cInStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    const gcMap* map = gcMap::s_pMap;
    // The request goes unanswered while regions are still loading or before the map has an
    // instance id, as the report would not describe a settled state. The asker has to ask again.
    if (FullscreenCinematic() || !from || !map || map->AreRegionsLoading() || map->GetInstanceId() == 0) return;
    // A client wants a reply, so its report also brings back the server's state, or a gcMsgLoadMap
    // if it is on the wrong visit. A server only reports.
    const gcMsgLoadedState answer = gcMsgLoadedState::CurrentState(gcNetGame::IsClient());
    from->Send(nwConnection::kReliable, answer, 0, nullptr);
}

// --- Load regions ----------------------------------------------------------------------------

void gcMsgLoadRegions::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    WriteGUID(out, m_regions[0]);
    WriteGUID(out, m_regions[1]);
    out.Write(m_bForce);
}

void gcMsgLoadRegions::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    ReadGUID(in, m_regions[0]);
    ReadGUID(in, m_regions[1]);
    in.Read(m_bForce);
    if (in.IsUnderflow() || !FromServer(from)) return;
    gcMap* map = gcMap::s_pMap;
    // A map that is not running ignores the order. GUIDs are passed as received, and m_bForce goes
    // on to LoadRegionsBackground unchanged.
    if (map && map->IsRunning()) map->LoadRegionsBackground(m_regions, false, m_bForce);
}

// --- State updates ---------------------------------------------------------------------------
// The game, the current map or a loaded region writes its groups through the visitor;
// a message whose groups the peer already holds queues nothing.

void gcMsgUpdateGameState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    // The flag goes ahead of the groups because the reader must bind its visitor with the same
    // value before it can read them.
    out.Write(m_bInitial);
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    BindWriter(v, out, to, m_bInitial);
    v.Visit(gcGame::s_pGame);
}

void gcMsgUpdateGameState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_bInitial);
    // The underflow test covers just the flag; the groups are read later, by the visitor.
    if (in.IsUnderflow() || !FromServer(from) || !gcGame::s_pGame) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateRead);
    BindReader(v, in, from, m_bInitial);
    v.Visit(gcGame::s_pGame);
}

void gcMsgUpdateMapState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    // Names the map the groups belong to. The groups themselves come from gcMap::s_pMap, so the
    // message has to be built with the current map's GUID.
    WriteGUID(out, m_map);
    out.Write(m_bInitial);
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    BindWriter(v, out, to, m_bInitial);
    v.Visit(gcMap::s_pMap);
}

void gcMsgUpdateMapState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    ReadGUID(in, m_map);
    in.Read(m_bInitial);
    gcMap* map = gcMap::s_pMap;
    // State for a map the client has already left, or has not reached yet, is dropped before any
    // of its groups are read.
    if (in.IsUnderflow() || !FromServer(from) || !map || map->GetGUID() != m_map) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateRead);
    BindReader(v, in, from, m_bInitial);
    v.Visit(gcMap::s_pMap);
}

void gcMsgUpdateRegionState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    WriteGUID(out, m_region);
    out.Write(m_bInitial);
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    BindWriter(v, out, to, m_bInitial);
    // Without a current map the payload ends after the GUID and the flag.
    if (gcMap* map = gcMap::s_pMap) v.Visit(map->FindLoadedRegion(m_region));
}

void gcMsgUpdateRegionState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    ReadGUID(in, m_region);
    in.Read(m_bInitial);
    const gcMap* map = gcMap::s_pMap;
    if (in.IsUnderflow() || !FromServer(from) || !map) return;
    gcRegion* region = map->FindLoadedRegion(m_region);
    // A region can be loaded before it is added to the world; state that arrives in between is
    // dropped, not kept for later.
    if (!region || !region->IsAddedWorld()) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateRead);
    BindReader(v, in, from, m_bInitial);
    v.Visit(region);
}

// --- Connected -------------------------------------------------------------------------------

void gcMsgConnected::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(static_cast<int>(m_nClientId), 8, true);
}

void gcMsgConnected::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    int id = 0;
    in.Read(id, 8, true);
    // The member is filled before the range test, so it can hold an id that was turned down. Only
    // the tested id reaches SetClientId: 7 is accepted, 8 is not.
    m_nClientId = static_cast<signed char>(id);
    // A client id names one of the eight slots, or none yet.
    if (in.IsUnderflow() || !FromServer(from) || id < -1 || id > 7) return;
    gcNetGame::SetClientId(id);
    cDevReport("Network: joined as client %i\n", id);
}

// --- Cinematics ------------------------------------------------------------------------------

void gcMsgPlayCinematic::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    out.Write(m_action == kPlay);
    // The announcement that a cinematic is starting is a single bool; the other fields follow only
    // for kPlay.
    if (m_action != kPlay) return;
    WriteGUID(out, m_streamed);
    out.Write(m_cinematic);
    out.Write(m_initiator);
    out.Write(m_bPlay);
    out.Write(m_bStreamed);
    out.Write(m_fNumber, true);
    // The peer drops out of the map visit for the cinematic.
    if (m_bPlay) ClearVisitBits(to);
}

void gcMsgPlayCinematic::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    bool play = false;
    in.Read(play);
    m_action = play ? kPlay : kStarting;
    if (in.IsUnderflow() || !FromServer(from)) return;
    // The first of two steps. kStarting only warns the entities; the later kPlay message calls
    // OnFullscreenCinematicStarted and then starts the cinematic itself.
    if (m_action != kPlay) {
        gcEntity::OnFullscreenCinematicStarting();
        return;
    }
    gcEntity::OnFullscreenCinematicStarted();
    ReadGUID(in, m_streamed);
    in.Read(m_cinematic);
    in.Read(m_initiator);
    in.Read(m_bPlay);
    in.Read(m_bStreamed);
    in.Read(m_fNumber, true);
    if (in.IsUnderflow()) return;
    // Mirrors what Write did on the server, so both ends of the connection turn their bits off. It
    // comes before the map test and so happens without a map as well.
    if (m_bPlay) ClearVisitBits(from);
    gcMap* map = gcMap::s_pMap;
    if (!map) return;
    // A streamed cinematic is named by GUID and queued on the map; the handle, initiator and
    // number then go unused. Otherwise the handle names the cinematic and the GUID is ignored.
    if (m_bStreamed)
        map->QueueStreamedCinematic(m_streamed);
    else
        gcMap::PlayCinematic(m_cinematic.Get(), m_initiator, m_fNumber, m_bPlay, false);
}

void gcMsgCinematicEnded::Write(cOutStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {}

// The payload is empty, so the connection it came from is all the information there is. Its slot
// index selects what to reset.
void gcMsgCinematicEnded::Read(cInStream&, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    // State goes to that peer again in full.
    if (from) gcNetGame::ResetNetConnection(from.GetIndex());
}

// --- Shared random numbers -------------------------------------------------------------------

void gcMsgSynchronize::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    unsigned int seed = 0, counter = 0;
    // The generator's state is taken when the message is written, not when it is built, so numbers
    // drawn in between are already accounted for.
    cGetRandomSeed(&seed, &counter);
    out.Write(seed, 32, true);
    out.Write(counter, 32, true);
}

void gcMsgSynchronize::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_nSeed, 32, true);
    in.Read(m_nCounter, 32, true);
    if (in.IsUnderflow() || !FromServer(from)) return;
    // From here on the client's generator continues from the server's seed and counter, so equal
    // sequences of calls give equal numbers on both sides.
    cSetRandomSeed(m_nSeed, m_nCounter);
}

void gcMsgCheckSynchronization::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // Writing has a side effect: it draws a number and so moves the sender's generator on. The
    // reader draws one in turn to stay level.
    out.Write(cRand(), 32, true);
}

void gcMsgCheckSynchronization::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    in.Read(m_nValue, 32, true);
    if (in.IsUnderflow() || !FromServer(from)) return;
    // Both generators advance by one; the numbers are not compared.
    cRand();
}
