// What entities need of the layers above them (the map, the game's pools, the
// network game's sends, streamed cinematics, the players), installed by those layers
// at start-up. Each answers as a local game without a map would while it is not
// installed. The network game's authority is gcNetAuthority's.
#pragma once

class cBase;
class nwConnectionHandle;
class nwMsg;
class cOutStream;
class cMemPool;
class eMeshInstanceDataManager;
class eSoundTrackData;
class eVolume;
class eWorld;
class gcEntity;
class gcEntityRumbleConfig;
class gcPlayer;
class gcTrigger;
struct gcEventParams;
struct gcEventStackData;
struct mOCS;
class cEnumeration;
class cEnumerationEntry;
template <typename T>
class cSubHandleT;
template <typename O, typename H>
class cHandlePairT;

struct gcEntityHooks {
    // The current map's world; null without a map.
    static eWorld* (*s_currentWorld)();
    // The game's "Dynamic Instances" pool; null without a game.
    static cMemPool* (*s_dynamicInstancesPool)();
    // A full-screen streamed cinematic is in progress.
    static bool (*s_fullscreenCinematic)();
    // The initial state of a network-simulated entity to every peer not yet reached
    // (bit per connection in `sent`); answers the connections reached. And the
    // reliable destroy of a replicated entity to every peer.
    static unsigned int (*s_sendInitialState)(gcEntity* entity, unsigned int sent, bool reliable);
    static void (*s_sendDestroy)(gcEntity* entity);
    // Reliable sends of the entity's spawn and of its full initial state on one
    // connection, of any entity message on one connection, or to every connection but
    // one (a null handle excepts none).
    static void (*s_sendSpawn)(gcEntity* entity, nwConnectionHandle connection);
    static void (*s_sendInitialStateTo)(gcEntity* entity, nwConnectionHandle connection);
    static void (*s_sendReliable)(const nwMsg& msg, nwConnectionHandle connection);
    static void (*s_sendReliableToAll)(const nwMsg& msg, nwConnectionHandle except);
    // A posted message's copy for the other machines, routed by the entity's
    // `Deliver` with no sending connection.
    static void (*s_postToNetwork)(gcEntity* entity,
                                   const cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>& message,
                                   const gcEventParams& params, const gcEventStackData& stackData, bool ownerOnly);
    // Handing an entity over to its new parent's machine: false when no game socket
    // exists; else the connection its state goes to (the server's on a client, the
    // parent owner's on the server). And the attach message through the parent's
    // `Deliver`, for the new owner to perform.
    static bool (*s_handOverTarget)(const gcEntity* parent, nwConnectionHandle* target);
    static void (*s_sendAttach)(gcEntity* child, gcEntity* parent, int node, bool activate, const mOCS& offset);
    // The connection that reaches the machine of a client id; null when none does.
    static nwConnectionHandle (*s_clientConnection)(int clientId);
    // The baked-lighting data of the region the entity belongs to (through its
    // owners); null outside a region or for a region without any.
    static const eMeshInstanceDataManager* (*s_regionLighting)(const gcEntity* entity);
    // The path an entity follows changed: the camera of a viewport that follows the
    // entity hears of it; nothing without cameras.
    static void (*s_entityPathChanged)(gcEntity* entity);
    // The entity was snapped: likewise for the camera that follows it.
    static void (*s_entitySnapped)(gcEntity* entity);

    // The current map's entity-message stream; null without a map (or its buffer).
    static cOutStream* (*s_messageStream)();
    // One of the game's four contact events (0 start, 1 update, 2 end, 3 biped).
    static void (*s_applyContactEvent)(int event, const gcEventParams& params, const gcEventStackData& stackData);
    // Triggers: the volume a trigger embeds, and one of a found volume's trigger
    // events for an entity (0 "OnExit", 1 "OnEnter", 2 "OnInside"); a volume that
    // no trigger owns runs nothing.
    static const eVolume* (*s_triggerVolume)(const gcTrigger* trigger);
    static void (*s_triggerEvent)(const eVolume* volume, gcEntity* entity, int event);
    // The subtitle a sound track's voice-over shows; null when it is none or has none.
    static cBase* (*s_voiceOverSubtitle)(const eSoundTrackData* track);
    // The vertical component of the current map's gravity (-9.8 without a map).
    static float (*s_gravityZ)();
    // One frame of a rumble config inside its window, for every player it reaches;
    // nothing without players.
    static void (*s_rumble)(const gcEntity* entity, const gcEntityRumbleConfig* config);
    // The entity of player index, and the current map's manager entity, that scripts
    // select; null without the player or the map.
    static gcEntity* (*s_playerEntity)(int index);
    // The player of an index; null without the player (or without players).
    static gcPlayer* (*s_player)(int index);
    static gcEntity* (*s_mapManagerEntity)();
    // The current map's whole gravity vector into xyz ((0, 0, GravityZ()) when not
    // installed).
    static void (*s_gravity)(float* xyz);

    static eWorld* CurrentWorld() { return s_currentWorld ? s_currentWorld() : nullptr; }
    static gcEntity* PlayerEntity(int index) { return s_playerEntity ? s_playerEntity(index) : nullptr; }
    static gcPlayer* Player(int index) { return s_player ? s_player(index) : nullptr; }
    static gcEntity* MapManagerEntity() { return s_mapManagerEntity ? s_mapManagerEntity() : nullptr; }
    static cMemPool* DynamicInstancesPool() { return s_dynamicInstancesPool ? s_dynamicInstancesPool() : nullptr; }
    static cOutStream* MessageStream() { return s_messageStream ? s_messageStream() : nullptr; }
    static float GravityZ() { return s_gravityZ ? s_gravityZ() : -9.8f; }
    static void Gravity(float* xyz) {
        if (s_gravity) return s_gravity(xyz);
        xyz[0] = xyz[1] = 0.0f;
        xyz[2] = GravityZ();
    }
    static void EntitySnapped(gcEntity* e) {
        if (s_entitySnapped) s_entitySnapped(e);
    }
    static void EntityPathChanged(gcEntity* e) {
        if (s_entityPathChanged) s_entityPathChanged(e);
    }
    static bool FullscreenCinematic() { return s_fullscreenCinematic && s_fullscreenCinematic(); }
};
