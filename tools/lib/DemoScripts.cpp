// The demo game's scripts, written with the node writers the tests share.
#include "tools/lib/DemoScripts.h"

#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityWorldActionWriter.h"
#include "tools/lib/NetworkNodeWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/StringSelectorWriter.h"
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/WorldNodeWriter.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace fixture::demo {

namespace {

constexpr int kNamedEntity = 9;    // the entity selector's named entity
constexpr int kNamedObject = 7;    // the typed selectors' named object
constexpr int kViewportCamera = 1; // the camera selector's viewport 0
constexpr int kFollowWithAvoidance = 1;
constexpr int kSetAssign = 0;
constexpr int kSetAdd = 1;
// The follow camera's variables: target pitch of its orbit, height above the
// followed entity, distance.
constexpr int kSteerByOrbitTarget = 8;
constexpr int kFollowPitch = 10;
constexpr int kFollowHeight = 11;
constexpr int kFollowDistance = 12;
constexpr int kNotEqual = 7;
constexpr int kAnd = 0;
constexpr int kOr = 1;
constexpr int kEqual = 4;
constexpr int kAdd = 8;
constexpr int kSubtract = 9;
constexpr int kMultiply = 10;
constexpr int kDivide = 11;
constexpr int kModulo = 15;
constexpr int kPlaySound = 0;
constexpr int kPressedEdge = 0;
constexpr int kPresent = 8;
constexpr int kLocalController = 0;  // the one that started the game
constexpr int kInlineEvent = 1;
constexpr int kActivateEntity = 0;  // the activation node's one-entity target
constexpr int kTempObject0 = 11;    // the entity selector's first temporary object
constexpr int kAtEntity = 3;        // the spawn's location: an entity (its own frame)
constexpr int kParticipant1 = 1;    // the entity selector's first participant
constexpr int kIsNetworkClient = 1; // the network state: this machine is a client

// The save-game operations and information kinds used here.
constexpr int kOpCapture = 0;
constexpr int kOpRestore = 1;
// Saves replace what the card holds: a profile or saved game left by an earlier
// session, or a damaged one, must not block the pad's save.
constexpr int kOpProfileSaveOver = 5;
constexpr int kOpProfileLoad = 6;
constexpr int kOpSaveGameSaveOver = 13;
constexpr int kOpSaveGameLoad = 14;
constexpr int kOpAutoSave = 21;  // on for a slot number not 0, off for 0
constexpr int kInfoAutoSave = 0;
constexpr int kInfoCaptureHeld = 1;
constexpr int kInfoHeaderSlots = 4;
constexpr int kInfoSaveGameExists = 25;
constexpr int kMemCardStatusIs = 0;
constexpr int kMemCardOk = 0;

Node N(int v) { return Num(static_cast<float>(v)); }

Node Op(int operation, int number = 0) {
    SaveGameOpData d;
    d.operation = operation;
    d.user = N(kDevice);
    d.profile = N(kProfile);
    const bool profileFile = operation == kOpProfileSaveOver || operation == kOpProfileLoad;
    d.slot = N(profileFile ? kProfileFile : kSavedGame);
    d.number = N(number);
    return SaveGameOp(d);
}

// Every information kind but 0 answers 0.0 while the card's thread works; the header
// slot count is never 0 otherwise.
Node CardIdle() { return Binary(kNotEqual, SaveGameInfo(kInfoHeaderSlots, N(0)), N(0)); }

Node CaptureHeld() { return SaveGameInfo(kInfoCaptureHeld, N(0), N(0), N(kCaptureBuffer)); }

Node SavedGameExists() { return SaveGameInfo(kInfoSaveGameExists, N(kDevice), N(kProfile), N(kSavedGame)); }

// The card's last operation ended well (read once the card is idle).
Node CardOk() { return MemCardStatus(kMemCardStatusIs, kMemCardOk, N(kDevice)); }

// The pad's save is an auto-save: on from the start of each session, off for the rest
// of it once a save has failed. Neither the capture nor the card keeps the switch, so
// a restore does not turn it back on.
Node AutoSaveOn() { return SaveGameInfo(kInfoAutoSave, N(kDevice)); }
Node AutoSaveOff() {
    SaveGameOpData d;
    d.operation = kOpAutoSave;
    d.user = N(kDevice);
    d.profile = N(kProfile);
    d.slot = N(0);
    d.number = N(0);
    return SaveGameOp(d);
}

}  // namespace

namespace {

// Viewport 0's camera follows the entity from behind and above.
Nodes FollowActions(const Embed& entity) {
    CameraModeData mode;
    mode.camera = CameraSel(kViewportCamera);
    return {CameraFollowEntity(mode, entity, kFollowWithAvoidance),
            // A follow state starts at the entity's own height, level: the view is
            // raised a metre over the player and looks down on it from 3 m behind.
            Set(kSetAssign, CameraVariable(CameraSel(kViewportCamera), false, kFollowHeight), Num(1.0f)),
            Set(kSetAssign, CameraVariable(CameraSel(kViewportCamera), false, kFollowPitch), Num(-15.0f)),
            Set(kSetAssign, CameraVariable(CameraSel(kViewportCamera), false, kFollowDistance), Num(3.0f)),
            // The orbit turns to the heading the player's machine gives it (the way
            // the player faces), so the view stays behind the player.
            Set(kSetAssign, CameraVariable(CameraSel(kViewportCamera), false, kSteerByOrbitTarget), Num(1.0f))};
}

}  // namespace

Nodes MapStartActions(ObjRef playerEntity, bool control) {
    // Entities wait for a script to switch them on.
    ActivateData on;
    on.entity = EntitySel(kNamedEntity, playerEntity);
    on.targetKind = kActivateEntity;
    on.time = N(0);
    on.bit = N(0);
    if (!control) return {EntityActivate(on), PlayerSetViewport(N(kPlayer), N(kViewport))};
    Nodes actions = {EntityActivate(on), PlayerSetEntity(N(kPlayer), EntitySel(kNamedEntity, playerEntity)),
                     PlayerSetViewport(N(kPlayer), N(kViewport))};
    for (Node& n : FollowActions(EntitySel(kNamedEntity, playerEntity))) actions.push_back(std::move(n));
    return actions;
}

Nodes PlayerControlActions(ObjRef playerEntity, const Nodes& before) {
    Nodes actions = before;
    actions.push_back(PlayerSetEntity(N(kPlayer), EntitySel(kNamedEntity, playerEntity)));
    for (Node& n : FollowActions(EntitySel(kNamedEntity, playerEntity))) actions.push_back(std::move(n));
    return {If(NetworkState(kIsNetworkClient), {}, actions)};
}

Nodes PlayerAssignedActions() { return {If(NetworkState(kIsNetworkClient), FollowActions(EntitySel(kParticipant1)))}; }

Nodes PlayerJoiningActions(ObjRef playerTemplate, const StateRef& walk, ObjRef beside, float offsetX) {
    SpawnData d;
    d.tmpl = TemplateSel(playerTemplate);
    d.stateMachine = walk.machine;
    d.state = walk.sub;
    d.locationKind = kAtEntity;
    d.locationEntity = EntitySel(kNamedEntity, beside);
    // Slot by slot, right and left in turn, a step further out each pair: slot 1 at
    // +offsetX, 2 at -offsetX, 3 at +2 offsetX, ... so joiners never stand in one place.
    const Node odd = Binary(kModulo, Param(2), N(2));
    const Node side = Binary(kSubtract, Binary(kMultiply, N(2), odd), N(1));
    const Node steps = Binary(kDivide, Binary(kAdd, Param(2), odd), N(2));
    d.offsetX = Binary(kMultiply, Num(offsetX), Binary(kMultiply, side, steps));
    d.store = true;
    d.slot = 0;
    // Local players keep the placed player: only a client's player (on a connection
    // slot, the event's third number) gets a box of its own.
    return {If(Binary(kNotEqual, Param(2), N(0)), {EntitySpawn(d), PlayerSetEntity(Param(0), EntitySel(kTempObject0))})};
}

Nodes RegionSetActions(uint32_t regionSetId) {
    LoadRegionSetData d;
    d.id = regionSetId;
    return {LoadRegionSet(d)};
}

Nodes BellActions(ObjRef playerEntity, ObjRef tone, ObjRef bells, int channel) {
    PlaySoundData d;
    d.operation = kPlaySound;
    d.entity = EntitySel(kNamedEntity, playerEntity);
    d.channel = N(channel);
    d.effect = FamilySel(2, kNamedObject, tone);
    return {EntityPlaySound(d), Set(kSetAdd, ValVariable(bells, machine_id::kValExternalVariable), Num(1.0f))};
}

Nodes ControllerChangedActions(const StringRef& title, const StringRef& message) {
    SystemUIData show;
    show.title = StringTableValueV2(title);
    show.message = StringTableValueV2(message);
    show.optionCount = 0;
    show.user = N(kPlayer);
    SystemUIData close;
    close.close = true;
    close.optionCount = 0;
    close.user = N(kPlayer);
    return {If(ControllerState(kLocalController, kPresent, 0, EntitySel(0)), {SystemUI(close)}, {SystemUI(show)})};
}

Nodes SavePadActions() { return {Op(kOpCapture, kCaptureBuffer)}; }

uint32_t MemoryCardState(int firstSlot, MachineState state) { return SubHandle(firstSlot + state, 1u + 2u * 7u); }

std::vector<std::optional<StateData>> MemoryCardStates(ObjRef machine, int firstSlot, const StateRef& parent,
                                                       const EntryRef& update, const ObjRef& loadRequest,
                                                       const Nodes& saving) {
    auto to = [&](MachineState s) { return ChangeState(StateRef{machine, MemoryCardState(firstSlot, s)}); };
    // When the card is idle: the actions, then the next state.
    auto whenIdle = [&](Nodes actions, MachineState next) {
        actions.push_back(to(next));
        return Nodes{If(CardIdle(), actions)};
    };
    Node load = ControllerState(kLocalController, kPressedEdge, kLoadButton, EntitySel(0));
    Nodes loading = {to(kLoadWait)};
    if (loadRequest.type) {
        const Node request = ValVariable(loadRequest, machine_id::kValExternalVariable);
        load = Binary(kOr, load, Binary(kNotEqual, request, N(0)));
        loading.insert(loading.begin(), Set(kSetAssign, request, N(0)));
    }
    Nodes save = saving;
    save.push_back(to(kSaveWait));
    const Node unsaved = Binary(kAnd, CaptureHeld(), Binary(kEqual, SavedGameExists(), N(0)));
    Nodes play = {If(load, loading, {If(Binary(kAnd, AutoSaveOn(), unsaved), save)})};
    const Nodes bodies[kNumMachineStates] = {
        play,
        whenIdle({Op(kOpProfileSaveOver)}, kGameWait),
        // A save stops at its first failure, which the card's status keeps; it is not
        // tried again this session.
        {If(CardIdle(), {If(CardOk(), {Op(kOpSaveGameSaveOver, kCaptureBuffer), to(kSaving)},
                            {AutoSaveOff(), to(kPlay)})})},
        {If(CardIdle(), {If(CardOk(), {}, {AutoSaveOff()}), to(kPlay)})},
        whenIdle({Op(kOpSaveGameLoad, kCaptureBuffer)}, kLoading),
        // Only a saved game that loaded whole is put back: a refused file leaves the
        // game as it is, whatever the pad captured earlier.
        {If(CardIdle(), {If(Binary(kAnd, CardOk(), CaptureHeld()), {Op(kOpRestore, kCaptureBuffer)}), to(kPlay)})},
        // The profile an earlier session saved gives this one its number, so the 2
        // button finds that session's saved game.
        whenIdle({Op(kOpProfileLoad)}, kPlay),
    };
    const char* names[kNumMachineStates] = {"Play", "SaveWait", "GameWait", "Saving", "LoadWait", "Loading", "Start"};

    std::vector<std::optional<StateData>> states(static_cast<size_t>(firstSlot));
    for (int s = 0; s < kNumMachineStates; ++s) {
        Nodes body = bodies[s];
        body.push_back(StateNextHandler());
        HandlerData h;
        h.messageEnum = update.enumeration;
        h.messageSub = update.sub;
        h.kind = kInlineEvent;
        h.event = EventRecord(body);
        StateData st;
        st.name = names[s];
        st.sub = MemoryCardState(firstSlot, static_cast<MachineState>(s));
        st.link = parent;
        st.handlers = {h};
        states.push_back(st);
    }
    return states;
}

MachineData MemoryCardMachine(ObjRef machine, const EntryRef& update) {
    MachineData m;
    m.name = "MemoryCard";
    m.states = MemoryCardStates(machine, 0, StateRef{}, update);
    m.initial = StateRef{machine, MemoryCardState(0, kStart)};
    return m;
}

}  // namespace fixture::demo
