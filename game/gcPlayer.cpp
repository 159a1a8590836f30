// Player slots.
#include "game/gcPlayer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/cDevReport.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcStreamedCinematic.h"
#include "math/mOCS.h"
#include "game/gcNetGameHooks.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "platform/eUser.h"
#include "script/gcEvent.h"
#include "script/gcNetAuthority.h"

// Keeps the fixed table of player slots and ties each one to a controller or a client connection,
// and to an entity. A local player is bound to a controller id first, and HandlePlayerAssignment
// then takes the slot over, or asks the server for one when this machine is a client. On the
// server, AssignClientPlayerId only reserves a slot; UpdateAll retries the pending assignment
// until the client is ready, then runs the joining events that must give it an entity. SetEntity
// keeps slot and entity pointing at each other, and Replicate carries a slot through network and
// memory card streams.
cDEFINE_TYPE(gcPlayer, cBase, 190, "Player", nullptr, nullptr, 4, 0);

gcPlayer gcPlayer::s_players[gcPlayer::kMaxPlayers];
// Controller ids bound on this machine, -1 for a free entry. They are kept apart from
// m_nController because a binding is made before the slot is assigned, and on a client the server
// may pick another slot.
int gcPlayer::s_nLocalControllerId[gcPlayer::kMaxPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
float gcPlayer::s_fLocalJoinParam[gcPlayer::kMaxPlayers] = {};

// An index out of range gives null, so callers may pass the -1 of a failed search straight in.
gcPlayer* gcPlayer::Get(int index) { return index >= 0 && index < kMaxPlayers ? &s_players[index] : nullptr; }

// The entity layer sits below the players, so its lookup of them lives here.
int gcPlayer::GetPlayerController(int index) {
    const gcPlayer* p = Get(index);
    return p ? p->m_nController : -1;
}

int gcPlayer::GetIndex() const {
    // Compare addresses as integers: a player made outside the array has no slot.
    const auto at = reinterpret_cast<uintptr_t>(this), first = reinterpret_cast<uintptr_t>(s_players);
    // The range test must come first: subtracting pointers is defined only inside one array.
    if (at < first || at >= first + sizeof s_players) return -1;
    return static_cast<int>(this - s_players);
}

// Version 1 holds no fields that are read here; any other version is skipped whole and reported as
// a failure.
bool gcPlayer::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// Copies the fields directly rather than through SetEntity, so no event is applied and the
// entity's own player index is not touched.
void gcPlayer::AssignCopy(const cBase* source) {
    const gcPlayer* from = dcast<const gcPlayer*>(source);
    if (!from || from == this) return;
    m_entity = from->m_entity;
    memcpy(m_name, from->m_name, sizeof m_name);
    m_nController = from->m_nController;
    m_nClientController = from->m_nClientController;
    m_connection = from->m_connection;
    m_timePlayed = from->m_timePlayed;
    m_nViewport = from->m_nViewport;
    m_bLocallyControlled = from->m_bLocallyControlled;
    m_bAssignmentPending = from->m_bAssignmentPending;
    m_fJoinValue = from->m_fJoinValue;
    m_fRumbleScale = from->m_fRumbleScale;
    m_replication = from->m_replication;
}

// Leaves viewports, play time and the local controller bindings alone, so HandlePlayerAssignments
// can assign the same controllers again afterwards.
void gcPlayer::Reset() {
    eUser::s_signInCallback = &OnUserSignIn;
    for (gcPlayer& p : s_players) {
        p.SetDefaultName();
        // On a client every slot starts as somebody else's; SetController makes one local when it
        // is given a controller.
        p.m_bLocallyControlled = !gcNetAuthority::IsClient();
        p.m_nController = p.m_nClientController = -1;
        p.m_bAssignmentPending = false;
        p.m_connection = nwConnectionHandle();
        p.m_fJoinValue = 0.0f;
        // A map start drops the slot's entity quietly: nobody is assigned anything.
        if (gcEntity* e = p.m_entity.Get()) e->SetPlayerIndex(-1);
        p.m_entity = cHandleT<gcEntity>();
        p.m_fRumbleScale = 1.0f;
    }
}

void gcPlayer::ResetAll() {
    Reset();
    for (gcPlayer& p : s_players) {
        p.m_nViewport = -1;
        p.m_timePlayed = cTimeValue(0);
        // Must follow Reset, which has just written the default name.
        p.m_name[0] = L'\0';
        p.m_fScriptValue = 0.0f;
    }
}

void gcPlayer::UpdateAll(cTimeValue dt) {
    // Play time runs only while someone plays a real map.
    const bool counts = !gcStreamedCinematic::IsFullscreenPlaying() && !gcMap::IsMapLoaded(true);
    const bool server = gcNetAuthority::IsNetworkGame() && gcNetAuthority::IsServer();
    for (gcPlayer& p : s_players) {
        if (counts && p.m_entity.Get()) {
            // Added in 64 bits so that the sum cannot overflow before it is clamped. A negative
            // step is held at zero: 500 plus -800 gives -300, stored as 0.
            const long long sum = static_cast<long long>(static_cast<int>(p.m_timePlayed)) + static_cast<int>(dt);
            p.m_timePlayed = cTimeValue(sum > kMaxTimePlayed ? kMaxTimePlayed : sum < 0 ? 0 : static_cast<int>(sum));
        }
        if (!server) continue;
        // Tested before the pending flag, so a client lost while its slot still holds an entity
        // gets the full departure, which also clears the flag. The branch below is left with lost
        // clients that have no entity.
        if (p.m_entity.Get() && !p.m_bLocallyControlled && !p.m_connection)
            p.OnClientLeft();
        else if (p.m_bAssignmentPending) {
            if (p.m_connection) {
                p.HandleClientAssignment();
            } else {
                // The client went before its slot was ready.
                p.m_bAssignmentPending = false;
                p.m_bLocallyControlled = true;
                p.m_nClientController = -1;
            }
        }
    }
}

// The slot's entity must resolve, since it is used unchecked; UpdateAll tests it before calling.
void gcPlayer::OnClientLeft() {
    gcEntity* e = m_entity.Get();
    // Saved because the slot's handle is cleared before the report and the events, which still
    // name the connection.
    const nwConnectionHandle former = m_connection;
    e->SetPlayerIndex(-1);
    if (e->IsDynamicInstance()) m_entity = cHandleT<gcEntity>();
    m_bLocallyControlled = true;
    m_bAssignmentPending = false;
    m_nClientController = -1;
    SetDefaultName();
    m_connection = nwConnectionHandle();
    m_timePlayed = cTimeValue(0);
    m_fRumbleScale = 1.0f;
    // The slot is already back to its defaults when the events run, so this handle is what still
    // leads to the entity after them.
    const cHandleT<gcEntity> held(e);
    cDevReport("Player [%i] left: connection %i\n", GetIndex(), former.GetIndex());
    gcEventParams params(e, nullptr, nullptr);
    // For slot 2 on connection 5 the scripts receive 2.0 and 5.0.
    const gcEventStackData stack(static_cast<float>(GetIndex()), static_cast<float>(former.GetIndex()));
    if (gcMap::s_pMap) gcMap::s_pMap->GetEvent(gcMap::kOnPlayerLeft).Apply(params, stack);
    if (gcGame::s_pGame) gcGame::s_pGame->GetEvent(gcGame::kOnPlayerLeft).Apply(params, stack);
    // Asked again: the events may have done away with it already.
    if (gcEntity* gone = held.Get()) gone->Destroy(cTimeValue(0), false);
}

// An early return leaves m_bAssignmentPending set, so UpdateAll calls again on its next pass until
// the map and the connection are ready.
void gcPlayer::HandleClientAssignment() {
    nwConnection* c = m_connection.Get();
    // The client must be in this map visit before it is told anything about it.
    if (!gcMap::IsMapLoaded(false) || gcStreamedCinematic::IsFullscreenPlaying()) return;
    if (!c || !(c->GetSendMask() & nwConnection::kSendMaskReady)) return;

    // Where the slot's previous entity stood, or identity if there was none. It is copied out
    // before that entity is destroyed, and the events receive it as a place for the new one.
    mOCS frame = mOCS::Identity();
    if (gcEntity* e = m_entity.Get()) {
        frame = e->GetLocalToWorld();
        if (e->IsDynamicInstance()) {
            // Whatever the slot held before belongs to nobody now.
            e->SetPlayerIndex(-1);
            m_entity = cHandleT<gcEntity>();
            e->Destroy(cTimeValue(0), false);
        } else {
            // An entity that is not a dynamic instance stays in the slot and only loses its
            // client, so the joining events can find it there.
            e->SetNetClientId(0, nwConnectionHandle());
        }
    }
    if (!gcNetAuthority::IsLockStep()) {
        const gcMap* map = gcMap::s_pMap;
        const cGUIDT<gcMap> guid = map ? map->GetGUID() : cGUIDT<gcMap>();
        // Sent before the joining events, so the game state goes out ahead of the player
        // assignment they may cause. The pointer is to a local and holds only during the call.
        gcNetGameHooks::SendGameState(m_connection, map ? &guid : nullptr);
    }

    const gcEventStackData stack(static_cast<float>(GetIndex()), m_fJoinValue,
                                 m_connection ? static_cast<float>(m_connection.GetIndex()) : 0.0f);
    {
        gcEventParams params(m_entity.Get(), nullptr, &frame);
        if (gcGame::s_pGame) gcGame::s_pGame->GetEvent(gcGame::kOnPlayerJoining).Apply(params, stack);
        if (gcMap::s_pMap) gcMap::s_pMap->GetEvent(gcMap::kOnPlayerJoining).Apply(params, stack);
    }
    // The joining events are where a script gives the player its entity.
    if (m_entity.Get()) {
        gcEventParams params(m_entity.Get(), nullptr, &frame);
        if (gcGame::s_pGame) gcGame::s_pGame->GetEvent(gcGame::kOnPlayerJoined).Apply(params, stack);
        if (gcMap::s_pMap) gcMap::s_pMap->GetEvent(gcMap::kOnPlayerJoined).Apply(params, stack);
    } else if (nwConnection* refused = m_connection.Get()) {
        refused->Close();
    }
    m_bAssignmentPending = false;
}

void gcPlayer::SetEntity(gcEntity* entity) { SetEntity(cHandleT<gcEntity>(entity)); }

void gcPlayer::SetEntity(cHandleT<gcEntity> entity) {
    gcEntity* previous = m_entity.Get();
    gcEntity* next = entity.Get();
    // Both tests are needed: two different stale handles resolve to null alike, yet the slot must
    // still take the new one.
    if (previous == next && m_entity == entity) return;
    // Cleared before the new index is set, so if both handles resolve to the same entity it ends
    // up with this slot's index and not -1.
    if (previous) previous->SetPlayerIndex(-1);
    m_entity = entity;
    if (next) next->SetPlayerIndex(GetIndex());
    // A locally controlled slot applies the assigned events and sends nothing. For a remote one
    // the server informs the owner, and a client only records the change.
    if (m_bLocallyControlled) {
        gcEventParams params(next, previous, nullptr);
        const gcEventStackData stack(static_cast<float>(GetIndex()), static_cast<float>(m_nController));
        if (gcGame::s_pGame) gcGame::s_pGame->GetEvent(gcGame::kOnPlayerAssigned).Apply(params, stack);
        if (gcMap::s_pMap) gcMap::s_pMap->GetEvent(gcMap::kOnPlayerAssigned).Apply(params, stack);
        return;
    }
    if (!gcNetAuthority::IsServer()) return;
    // A client's player: its machine drives the entity and learns which one it is.
    if (next) next->SetNetClientId(m_connection.GetIndex(), m_connection);
    if (m_connection)
        gcNetGameHooks::SendAssignPlayerId(m_connection, m_nClientController, GetIndex(), m_entity);
}

gcCamera* gcPlayer::GetCamera() const { return m_nViewport >= 0 ? gcInterfaceHooks::ViewportCamera(m_nViewport) : nullptr; }

void gcPlayer::GetName(char* out, int size) const {
    if (!out || size <= 0) return;
    // A name that does not fit is cut; a failed conversion leaves nothing.
    if (snprintf(out, static_cast<size_t>(size), "%i:%ls", GetIndex(), m_name) < 0) out[0] = '\0';
}

// The buffer must hold at least cStr::kSize characters.
void gcPlayer::GetName(char* out) const { GetName(out, cStr::kSize); }

// A null name leaves an empty one, and a long name is cut to kNameSize - 1 characters.
void gcPlayer::SetName(const wchar_t* name) {
    int n = 0;
    if (name)
        for (; n < kNameSize - 1 && name[n]; ++n) m_name[n] = name[n];
    m_name[n] = L'\0';
}

void gcPlayer::SetDefaultName() { swprintf(m_name, kNameSize, L"Player%i", GetIndex()); }

void gcPlayer::SetController(int controller) {
    // An unchanged controller returns at once, so the name is not fetched again here; OnUserSignIn
    // refreshes it.
    if (controller == m_nController) return;
    // Any negative id is stored as -1. The slot gets its default name back, while
    // m_bLocallyControlled keeps its value.
    if (controller < 0) {
        m_nController = -1;
        SetDefaultName();
        return;
    }
    m_nController = controller;
    m_bLocallyControlled = true;
    eUser::GetUserName(controller, m_name, kNameSize);
}

void gcPlayer::SetController(int slot, int controller) {
    gcPlayer* p = Get(slot);
    if (!p) return;
    // The binding and the player's own controller are set together, so that a later
    // HandlePlayerAssignments does not bring an old id back.
    s_nLocalControllerId[slot] = controller;
    p->SetController(controller);
}

void gcPlayer::SetTimePlayed(cTimeValue time) {
    // A negative time becomes the maximum, unlike in UpdateAll, where a negative sum becomes zero.
    m_timePlayed = static_cast<int>(time) < 0 ? cTimeValue(kMaxTimePlayed) : time;
}

// Returns 0 to 3 for a joystick, 4 for keyboard and mouse together, or -1 for no press. Joysticks
// are tested first, so the lowest one pressed wins over the others and over the keyboard.
int gcPlayer::GetStartingController() {
    for (int c = 0; c < 4; ++c) {
        const eInput::eButtonState* confirm = eInputJoystick::GetButtonState(c, eInputJoystick::kConfirm);
        const eInput::eButtonState* pause = eInputJoystick::GetButtonState(c, eInputJoystick::kPause);
        if ((confirm && confirm->m_bPressed) || (pause && pause->m_bPressed)) return c;
    }
    const eInput::eButtonState* key = eInputKeyboard::GetKeyState(eInputKeyboard::kKeyUIConfirm);
    bool down = key && key->m_fValue != 0.0f;
    for (int b = 0; b < eInputMouse::kPressButtons && !down; ++b)
        down = eInputMouse::s_state.buttons[b].m_fValue != 0.0f;
    return down ? 4 : -1;
}

// Returns -1 when nothing is pressed, when the controller is already bound or when no entry is
// free. With ids 0, -1, -1 and so on, a press on joystick 1 takes slot 1; the same press seen
// again finds id 1 bound and gets -1, so it cannot fill a second slot.
int gcPlayer::BindLocalController() {
    const int c = GetStartingController();
    if (c < 0) return -1;
    for (int id : s_nLocalControllerId)
        if (id == c) return -1;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
        if (s_nLocalControllerId[slot] < 0) {
            s_nLocalControllerId[slot] = c;
            return slot;
        }
    }
    return -1;
}

// On a client the result is the local binding's index, which need not be the slot the server later
// assigns.
int gcPlayer::AssignNew() {
    const int slot = BindLocalController();
    if (slot >= 0) HandlePlayerAssignment(slot, true);
    return slot;
}

// With keepFirst, slot 0 keeps its controller, binding and join value.
void gcPlayer::ResetControllers(bool keepFirst) {
    for (int slot = keepFirst ? 1 : 0; slot < kMaxPlayers; ++slot) {
        s_players[slot].SetController(-1);
        s_nLocalControllerId[slot] = -1;
        s_fLocalJoinParam[slot] = 0.0f;
    }
}

// The entity is looked up on each call, so the joined pass sees what the joining events assigned.
// The game's event comes before the map's.
void gcPlayer::ApplyJoinEvents(gcPlayer& p, bool joined) {
    gcEventParams params(p.m_entity.Get(), nullptr, nullptr);
    const gcEventStackData stack(static_cast<float>(p.GetIndex()), p.m_fJoinValue,
                                 p.m_connection ? static_cast<float>(p.m_connection.GetIndex()) : 0.0f);
    if (gcGame::s_pGame)
        gcGame::s_pGame->GetEvent(joined ? gcGame::kOnPlayerJoined : gcGame::kOnPlayerJoining).Apply(params, stack);
    if (gcMap::s_pMap) gcMap::s_pMap->GetEvent(joined ? gcMap::kOnPlayerJoined : gcMap::kOnPlayerJoining).Apply(params, stack);
}

void gcPlayer::HandlePlayerAssignment(int slot, bool events) {
    gcPlayer* p = Get(slot);
    if (!p) return;
    if (gcNetAuthority::IsClient()) {
        // The server chooses the slot; it answers with gcMsgAssignPlayerId.
        const int controller = s_nLocalControllerId[slot];
        wchar_t name[kNameSize] = {};
        eUser::GetUserName(controller, name, kNameSize);
        gcNetGameHooks::SendRequestPlayerId(controller, s_fLocalJoinParam[slot],
                                            gcMap::s_pMap ? gcMap::s_pMap->GetInstanceId() : 0u, name);
        // No slot is changed here and no event is applied; on a client both wait for the server's
        // answer.
        return;
    }
    p->SetController(s_nLocalControllerId[slot]);
    if (!events) return;
    ApplyJoinEvents(*p, false);
    ApplyJoinEvents(*p, true);
}

void gcPlayer::HandlePlayerAssignments(bool events) {
    for (int slot = 0; slot < kMaxPlayers; ++slot)
        if (s_nLocalControllerId[slot] >= 0) HandlePlayerAssignment(slot, events);
}

int gcPlayer::FindAvailablePlayer() {
    // Both tests are needed: a remote player has a connection but no m_nController, and a local
    // one the reverse.
    for (int slot = 0; slot < kMaxPlayers; ++slot)
        if (s_players[slot].m_nController < 0 && !s_players[slot].m_connection) return slot;
    return -1;
}

// Only reserves the slot and marks it pending; UpdateAll finishes the join later. Returns false,
// with nothing changed, when no slot is available.
bool gcPlayer::AssignClientPlayerId(nwConnectionHandle connection, int controller, float joinValue,
                                    const wchar_t* name) {
    gcPlayer* p = Get(FindAvailablePlayer());
    if (!p) return false;
    p->m_connection = connection;
    p->m_bLocallyControlled = false;
    p->m_bAssignmentPending = true;
    p->m_nClientController = controller;
    p->m_fJoinValue = joinValue;
    p->SetName(name);
    return true;
}

gcPlayer* gcPlayer::GetPlayerForConnection(nwConnectionHandle connection) {
    // Slots without a client hold an empty handle, so an empty argument would match the first of
    // them.
    if (!connection) return nullptr;
    for (gcPlayer& p : s_players)
        if (p.m_connection == connection) return &p;
    return nullptr;
}

gcPlayer* gcPlayer::GetPlayerForCamera(const gcCamera* camera) {
    for (gcPlayer& p : s_players)
        if (p.m_nViewport >= 0 && p.GetCamera() == camera) return &p;
    return nullptr;
}

void gcPlayer::OnUserSignIn(int user) {
    for (gcPlayer& p : s_players) {
        if (p.m_bLocallyControlled && p.m_nController == user) {
            eUser::GetUserName(user, p.m_name, kNameSize);
            return;
        }
    }
}

void gcPlayer::Replicate(gcReplicationVisitor* v) {
    gcEventDisable quiet;
    // Decides whether the client id byte is in the stream, so writer and reader must agree on it
    // or every later field is misread.
    const bool lockStep = v->IsNetOp() && gcNetAuthority::IsLockStep();
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(&m_replication, 30);
        if (!out) return;
        const unsigned short length = static_cast<unsigned short>(wcslen(m_name));
        out->Write(length, 16, false);
        for (int i = 0; i < length; ++i) out->Write(m_name[i], 16, false);
        out->Write(static_cast<const cHandle&>(m_entity));
        if (lockStep) {
            const gcEntity* e = m_entity.Get();
            out->Write(static_cast<char>(e ? e->GetNetClientId() : 0), 8, false);
        }
        // The reader stores this as m_nClientController, whichever of the two fields it came from.
        out->Write(m_bLocallyControlled ? m_nController : m_nClientController, 32, false);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(&m_replication);
    if (!in) return;
    if (v->IsNetOp() && m_bLocallyControlled) {
        // Our own slot: what the server thinks of it is not applied.
        in->SkipToEnd();
        v->EndRead();
        return;
    }
    unsigned short length = 0;
    in->Read(length, 16, false);
    wchar_t name[kNameSize] = {};
    // Stop at the stream's end: a corrupt length reads no further than the bits there are.
    for (int i = 0; i < length && !in->IsUnderflow(); ++i) {
        wchar_t c = 0;
        in->Read(c, 16, false);
        // Characters beyond the buffer are read and dropped, so that the entity handle after them
        // starts at the right bit.
        if (i < kNameSize - 1) name[i] = c;
    }
    cHandleT<gcEntity> entity;
    entity.Read(*in);
    char clientId = 0;
    if (lockStep) in->Read(clientId, 8, false);
    int controller = -1;
    in->Read(controller, 32, false);
    // Nothing has been applied yet, so a stream that ends early leaves the slot as it was.
    if (in->IsUnderflow()) {
        v->EndRead();
        return;
    }
    SetName(name);
    if (lockStep)
        if (gcEntity* e = entity.Get()) e->SetNetClientId(clientId, nwConnectionHandle());
    // The server does not let a network read choose a player's entity; reads that are not network
    // operations, and reads on other machines, apply it.
    if (!(v->IsNetOp() && gcNetAuthority::IsServer())) SetEntity(entity);
    m_nClientController = controller;
    v->EndRead();
}

void gcPlayer::MemCardReplicate(gcReplicationVisitor& visitor) {
    // Slots are visited in array order, which gives writing and reading the same sequence.
    for (gcPlayer& p : s_players) visitor.Visit<gcPlayer>(&p);
}

void gcPlayer::ResetNetConnection(int connection) {
    gcReplicationVisitor visitor(gcReplicationVisitor::kNetReset);
    // Set before the visits, since the visitor is what carries the connection to them.
    visitor.SetNetConnection(connection);
    for (gcPlayer& p : s_players) visitor.Visit<gcPlayer>(&p);
}
