// The demo game's scripts: what runs at map start, in the region and bell triggers and
// on the save pad, and the memory-card machine that saves after the pad's capture and
// loads and restores on the remote's 2 button. The caller names the objects.
#pragma once
#include <cstdint>

#include "tools/lib/ScriptWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace fixture::demo {

// The remote's 2 button with the Nunchuk in (`eInputJoystick::kExtra2`).
constexpr int kLoadButton = 19;
// The player, profile, device, profile file, saved game and capture buffer the demo uses.
constexpr int kPlayer = 0;
constexpr int kViewport = 0;
constexpr int kProfile = 0;
constexpr int kDevice = 0;
constexpr int kProfileFile = 0;
constexpr int kSavedGame = 0;
constexpr int kCaptureBuffer = 0;

// Map start: the entity is switched on, player 0 takes it and viewport 0, whose camera
// follows the entity with avoidance. Without `control`, player 0 takes only the
// viewport: the entity and the camera wait for PlayerControlActions (after an opening
// cinematic, say), and the entity stands while no player drives it.
Nodes MapStartActions(ObjRef playerEntity, bool control = true);
// `before`, then player 0 takes the entity and viewport 0's camera follows it with
// avoidance; on a network client nothing (the host assigns the client its own player,
// and PlayerAssignedActions has the camera follow it).
Nodes PlayerControlActions(ObjRef playerEntity, const Nodes& before = {});

// The map's "OnPlayerAssigned" actions: on a network client, whose own player is
// assigned by the host, viewport 0's camera follows that player's entity as the map
// start has it follow the player on the host.
Nodes PlayerAssignedActions();

// A joining network player's actions (the map's "OnPlayerJoining", run on the host;
// a local player, on no connection, is left alone): an entity of the player template starts in the walk state beside the entity `beside`
// (the host's player), facing its way, `offsetX` metres to its right for connection
// slot 1, to its left for 2, twice as far right for 3 and so on, and the joining
// player (the event's first number) takes it.
Nodes PlayerJoiningActions(ObjRef playerTemplate, const StateRef& walk, ObjRef beside, float offsetX);

// A region trigger's enter actions: ask the map for the region set with this id.
Nodes RegionSetActions(uint32_t regionSetId);

// The bell's enter actions: the entity plays the tone on the sound channel and the
// external variable (the bell count) goes up by one.
Nodes BellActions(ObjRef playerEntity, ObjRef tone, ObjRef bells, int channel = 0);

// The game's "OnControllerChanged" actions: while the local controller is away the
// system dialog asks for it back with the two texts (no options: it waits for the
// game); once the controller is back the dialog closes.
Nodes ControllerChangedActions(const StringRef& title, const StringRef& message);

// The save pad's enter actions: capture the game into the capture buffer. The
// memory-card machine saves once the capture is there.
Nodes SavePadActions();

// The memory-card machine's states, in slots first to first + 5 of `machine`, each a
// child of `parent` (no state when its machine is null). Every update handler ends by
// passing the update on, so a parent's own update still runs. `update` is the update
// message's entry in the game globals' system messages.
//   Play:      the 2 button of the local controller, or a load request (an external variable that a
//              dialog sets to 1; the machine puts it back to 0), asks for a load; while auto-save is on,
//              a capture not yet saved as the saved game starts the save, after `saving` (what the game
//              does as a save starts).
//   SaveWait:  when the card is idle, save the profile as its profile file, over any file there.
//   GameWait:  when idle again and the profile saved, save the capture as the profile's saved game,
//              over any file there; when the profile did not save, auto-save off and back to Play.
//   Saving:    when idle, auto-save off if the saved game did not save; back to Play.
//   LoadWait:  when idle, load the saved game into the capture buffer.
//   Loading:   when idle, the load succeeded and the buffer holds a capture, restore it; back to Play.
//   Start:     when idle, load the profile file an earlier session saved; then Play.
enum MachineState : int { kPlay, kSaveWait, kGameWait, kSaving, kLoadWait, kLoading, kStart, kNumMachineStates };
std::vector<std::optional<StateData>> MemoryCardStates(ObjRef machine, int firstSlot, const StateRef& parent,
                                                       const EntryRef& update, const ObjRef& loadRequest = {},
                                                       const Nodes& saving = {});
// The sub-handle of one of those states.
uint32_t MemoryCardState(int firstSlot, MachineState state);
// A machine of those states alone, starting in Start.
MachineData MemoryCardMachine(ObjRef machine, const EntryRef& update);

}  // namespace fixture::demo
