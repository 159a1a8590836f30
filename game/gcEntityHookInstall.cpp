// Gives the entities below the game what they ask of it: the current map's world,
// message stream and gravity, the game's pool of run-time spawned entities and its
// contact events, the baked lighting of the region an entity belongs to, triggers,
// the subtitles of voice-overs, whether a full-screen streamed cinematic is in
// progress, and the players' and the map manager's entities that scripts select.
#include "entity/gcEntityHooks.h"
#include "audio/eSoundTrack.h"
#include "game/gcTrigger.h"
#include "game/gcVoiceOver.h"
#include "script/gcStringTable.h"
#include "game/gcGame.h"
#include "game/gcNetGameHooks.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "entity/gcEntity.h"
#include "scene/eMeshInstanceDataManager.h"
#include "script/gcNetAuthority.h"

namespace {

eWorld* CurrentMapWorld() { return gcMap::s_pMap ? gcMap::s_pMap->GetWorld() : nullptr; }
cMemPool* GameDynamicInstancesPool() {
    return gcGame::s_pGame ? &gcGame::s_pGame->GetDynamicInstancesPool() : nullptr;
}

const eMeshInstanceDataManager* RegionLightingOf(const gcEntity* entity) {
    const gcRegionBase* region = dcast<const gcRegionBase*>(entity->GetFirstOwner(gcRegionBase::Type()));
    return region ? region->GetLightingData().Get() : nullptr;
}

cOutStream* MapMessageStream() {
    gcMap* map = gcMap::s_pMap;
    return map && map->GetMessageBuffer() ? &map->GetMessageStream() : nullptr;
}

float MapGravityZ() { return gcMap::s_pMap ? gcMap::s_pMap->GetGravity().z : -9.8f; }

void MapGravity(float* xyz) {
    const mVec3 g = gcMap::s_pMap ? gcMap::s_pMap->GetGravity() : mVec3(0.0f, 0.0f, -9.8f);
    xyz[0] = g.x;
    xyz[1] = g.y;
    xyz[2] = g.z;
}

void ApplyContactEvent(int event, const gcEventParams& params, const gcEventStackData& stackData) {
    static const gcGame::gcGameEvent kEvents[] = {gcGame::kOnContactStartRigidBody, gcGame::kOnContactUpdateRigidBody,
                                                  gcGame::kOnContactEndRigidBody, gcGame::kOnContactBiped};
    if (gcGame::s_pGame && event >= 0 && event < 4) gcGame::s_pGame->GetEvent(kEvents[event]).Apply(params, stackData);
}

const eVolume* TriggerVolume(const gcTrigger* trigger) { return trigger ? &trigger->GetVolume() : nullptr; }

void TriggerEvent(const eVolume* volume, gcEntity* entity, int event) {
    // Only triggers own the volumes an entity's query finds; anything else is passed over.
    if (gcTrigger* t = volume ? dcast<gcTrigger*>(volume->GetOwner()) : nullptr)
        t->RunEvent(static_cast<gcTrigger::gcTriggerEvent>(event), entity);
}

cBase* VoiceOverSubtitle(const eSoundTrackData* track) {
    const gcVoiceOver* vo = track ? dcast<const gcVoiceOver*>(track->hData.Get()) : nullptr;
    return vo ? vo->m_subtitle.GetSubObject(0) : nullptr;
}

// Entity network sends that carry a message the entity built.
void SendReliable(const nwMsg& msg, nwConnectionHandle c) {
    gcNetGameHooks::SendTo(nwConnection::kReliable, 1, &c, msg, 0);
}
void SendReliableToAll(const nwMsg& msg, nwConnectionHandle except) {
    gcNetGameHooks::SendToAll(nwConnection::kReliable, msg, 0, except, gcNetGameHooks::kAllSlots);
}
// A client reaches every other machine through the server; the server reaches a
// client on the connection of the same slot.
nwConnectionHandle ClientConnection(int clientId) {
    if (!gcNetAuthority::IsNetworkGame()) return nwConnectionHandle();
    if (gcNetAuthority::IsClient()) return clientId == 0 ? gcNetGameHooks::ServerConnection() : nwConnectionHandle();
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    return socket && clientId > 0 && clientId < nwSocket::kMaxConnections ? socket->GetConnection(clientId)
                                                                         : nwConnectionHandle();
}

gcEntity* PlayerEntity(int index) {
    const gcPlayer* player = gcPlayer::Get(index);
    return player ? player->GetEntity().Get() : nullptr;
}
gcEntity* MapManagerEntity() { return gcMap::s_pMap ? gcMap::s_pMap->GetManagerEntity().Get() : nullptr; }

struct gcEntityGameHooks {
    gcEntityGameHooks() {
        gcEntityHooks::s_currentWorld = &CurrentMapWorld;
        gcEntityHooks::s_dynamicInstancesPool = &GameDynamicInstancesPool;
        gcEntityHooks::s_regionLighting = &RegionLightingOf;
        gcEntityHooks::s_fullscreenCinematic = &gcStreamedCinematic::IsFullscreenInProgress;
        gcEntityHooks::s_messageStream = &MapMessageStream;
        gcEntityHooks::s_gravityZ = &MapGravityZ;
        gcEntityHooks::s_gravity = &MapGravity;
        gcEntityHooks::s_applyContactEvent = &ApplyContactEvent;
        gcEntityHooks::s_triggerVolume = &TriggerVolume;
        gcEntityHooks::s_triggerEvent = &TriggerEvent;
        gcEntityHooks::s_voiceOverSubtitle = &VoiceOverSubtitle;
        gcEntityHooks::s_sendReliable = &SendReliable;
        gcEntityHooks::s_sendReliableToAll = &SendReliableToAll;
        gcEntityHooks::s_clientConnection = &ClientConnection;
        gcEntityHooks::s_playerEntity = &PlayerEntity;
        gcEntityHooks::s_player = &gcPlayer::Get;
        gcEntityHooks::s_mapManagerEntity = &MapManagerEntity;
    }
};
const gcEntityGameHooks s_entityGameHooks;

}  // namespace
