// The game's replicated state (time scale, external variables), the game-wide part of a
// saved game, and the capture of the running game into a capture buffer and its
// restore, requested ahead and carried out between two frames.
#include <cstring>

#include "audio/eAudio.h"
#include "core/cDevReport.h"
#include "core/cGroup.h"
#include "core/cStream.h"
#include "effects/eDecalSystem.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcBackgroundSave.h"
#include "game/gcCinematicInstance.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "game/gcNetGameHooks.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "platform/eVideo.h"
#include "render/eRendererConfig.h"
#include "script/gcFunction.h"
#include "script/gcNetAuthority.h"

namespace {

// These bits share m_nCaptureFlags and can be set together. The two request bits stay set until
// Capture() or Restore() gets past its opening checks, so a request that comes too early is tried
// again on the next HandleSaveGame. kRestoreAfterMapChange marks a restore that first had to ask
// for another map.
enum gcCaptureFlags : unsigned int {
    kCaptureRequested = 0x1,
    kRestoreRequested = 0x2,
    kRestoreAfterMapChange = 0x4,
    kRestoring = 0x8,
};

void ApplyGameEvent(gcGame::gcGameEvent e) {
    if (gcGame* game = gcGame::s_pGame) game->GetEvent(e).Apply(gcEventParams(), gcEventStackData());
}

bool MemoryCardBusy() {
    // With no background save object the card counts as idle.
    const gcBackgroundSave* save = gcBackgroundSave::Get();
    return save && save->IsAsyncBusy();
}

// A restore read past what the capture holds: the development log says where.
bool StreamLost(const cInStream* in, const char* where) {
    // A null stream counts as not lost. MemCardReplicate passes null while writing, so its checks
    // between sections can only stop a read.
    if (!in || !in->IsUnderflow()) return false;
    cDevReport("gcGameSettings::Restore: the capture cannot be followed past %s\n", where);
    return true;
}

}  // namespace

// --- The game's groups -------------------------------------------------------------------------

void gcGame::Replicate(gcReplicationVisitor* v) {
    if (!v) return;
    const bool memCard = v->IsMemoryCardOp();
    // Values are written without a name or a count, so reading and writing must walk this group in
    // the same order.
    cGroup* vars = FindGroup(gcExternalVariable::Type());
    // A memory card operation takes each external variable, a network one just those marked
    // m_bSentToPeers. Both directions use this one test; if they disagreed, the values after the
    // first difference would land in the wrong variables.
    auto sent = [&](const gcExternalVariable* x) { return memCard || (v->IsNetOp() && x->m_bSentToPeers); };
    if (v->IsWriteOp()) {
        if (cOutStream* out = v->BeginWrite(&m_replication[0], 1)) {
            // Peers get no time scale: for a network write this record is opened and closed with
            // nothing in it, and the read below skips it under the same condition.
            if (memCard) out->Write(gcConfig::s_fUpdateTimeScale, true);
            v->EndWrite();
        }
        if (cOutStream* out = v->BeginWrite(&m_replication[2], 30)) {
            if (vars)
                for (cObject* o = vars->GetFirst(); o; o = vars->GetNext(o))
                    if (auto* x = dcast<gcExternalVariable*>(o); x && sent(x)) out->Write(x->m_fValue, 17, 11, true);
            v->EndWrite();
        }
        return;
    }
    if (cInStream* in = v->BeginRead(&m_replication[0])) {
        if (memCard) {
            float scale = 1.0f;
            in->Read(scale, true);
            // The 1.0 above is only a place to read into. If the stream ran out, the current time
            // scale stays as it is.
            if (!in->IsUnderflow()) gcConfig::SetUpdateTimeScale(scale);
        }
        v->EndRead();
    }
    if (cInStream* in = v->BeginRead(&m_replication[2])) {
        if (vars)
            for (cObject* o = vars->GetFirst(); o; o = vars->GetNext(o))
                if (auto* x = dcast<gcExternalVariable*>(o); x && sent(x)) {
                    float value = x->m_fValue;
                    in->Read(value, 17, 11, true);
                    // The 17 and 11 given to Read must match those given to Write above. After an
                    // underflow the variable keeps its value and SetValue is not called.
                    if (!in->IsUnderflow()) x->SetValue(value);
                }
        v->EndRead();
    }
}

// Runs a reset visitor over the game for this one connection, then has the players and, when there
// is one, the map do the same for their own state.
void gcGame::ResetNetConnection(int connection) {
    gcReplicationVisitor v(gcReplicationVisitor::kNetReset);
    v.SetNetConnection(connection);
    v.Visit(s_pGame);
    gcPlayer::ResetNetConnection(connection);
    if (gcMap* map = gcMap::s_pMap) map->ResetNetConnection(connection);
}

// One routine serves both directions, so the sections line up in the stream: streamed cinematics,
// audio, game, map, players, viewports, cinematic instances. Adding or moving a section changes
// the layout for writing and reading alike. A read stops after the first section that runs out,
// because what follows would be read from nothing. A network client neither writes nor reads here.
void gcGame::MemCardReplicate(gcReplicationVisitor& v) {
    if (gcNetAuthority::IsClient()) return;
    gcEventDisable noEvents;
    // Stays null for a write, which turns the StreamLost checks below into no-ops.
    cInStream* in = v.IsReadOp() ? v.GetInStream() : nullptr;
    if (gcMap* map = gcMap::s_pMap) map->MemCardReplicateStreamedCinematicLoad(v);
    if (StreamLost(in, "the streamed cinematics")) return;
    if (v.IsWriteOp()) {
        if (cOutStream* out = v.GetOutStream()) eAudio::Write(*out);
    } else if (in) {
        eAudio::Read(*in);
    }
    if (StreamLost(in, "the audio state")) return;
    // The game and the map's dynamic part share the check below, so an underflow in either is
    // reported as the map.
    v.Visit(s_pGame);
    gcMap::MemCardReplicateDynamic(v);
    if (StreamLost(in, "the map")) return;
    gcPlayer::MemCardReplicate(v);
    if (StreamLost(in, "the players")) return;
    gcInterfaceHooks::ViewportsMemCardReplicate(v);
    if (StreamLost(in, "the viewports")) return;
    gcCinematicInstance::MemCardReplicate(v);
    // Nothing follows this section, so the result is dropped and the call serves only the log.
    StreamLost(in, "the cinematic instances");
}

// --- Requests ----------------------------------------------------------------------------------

void gcGameSettings::Capture(int index) {
    // Only records the request; HandleSaveGame carries it out later. A second request made before
    // then replaces the index, so a single capture is made, into the buffer named last.
    if (!gcGame::s_pGame || !gcMap::s_pMap || index < 0 || index >= GetNumCaptureBuffers()) return;
    m_nCaptureIndex = m_nCaptureRequestIndex = index;
    m_nCaptureFlags |= kCaptureRequested;
}

void gcGameSettings::Restore(int index) {
    // An index without a finished capture is ignored, and a restore already pending stays as it
    // was.
    if (!IsCaptureAvailable(index)) return;
    m_nCaptureIndex = m_nRestoreRequestIndex = index;
    m_nCaptureFlags |= kRestoreRequested;
}

// Handles at most one request per call, and a capture goes before a restore. With both bits set
// (0x3), this call runs Capture(); the restore waits for a call that finds 0x1 cleared. The result
// is false whenever a restore was attempted, even if Restore() returned early.
bool gcGameSettings::HandleSaveGame() {
    if (m_nCaptureFlags & kCaptureRequested) {
        Capture();
        return true;
    }
    if (m_nCaptureFlags & kRestoreRequested) {
        Restore();
        return false;
    }
    return true;
}

bool gcGameSettings::IsCaptureRestoring() const { return (m_nCaptureFlags & kRestoring) != 0; }

void gcGameSettings::CaptureClear(int group, int set) {
    gcMap* map = gcMap::s_pMap;
    if (!map) return;
    // A negative group means all region states; the set is then ignored.
    if (group < 0)
        map->ResetRegionStates();
    else
        map->ClearRegionSetState(group, set);
}

// --- Capture -----------------------------------------------------------------------------------

void gcGameSettings::Capture() {
    gcGame* game = gcGame::s_pGame;
    gcMap* map = gcMap::s_pMap;
    if (!game || !map) return;
    // A region change in play is only captured once its load has really begun.
    if (map->GetFlag(gcMap::kFlagLoadingRegion) && gcBackgroundLoader::Get().GetStepCounter() <= 1) return;
    if (MemoryCardBusy()) return;
    const int index = m_nCaptureRequestIndex;
    if (index < 0 || index >= GetNumCaptureBuffers()) return;
    // A return above this line leaves the request pending for the next HandleSaveGame. From here
    // on it is spent: a refusal by the event, a missing buffer or an overflow drops the capture,
    // and it has to be requested again.
    m_nCaptureFlags &= ~kCaptureRequested;

    const gcEvent& canCapture = game->GetEvent(gcGame::kOnGameCanCapture);
    // An empty event cannot refuse. One with content refuses by returning exactly 0.
    if (!canCapture.IsEmpty() && canCapture.Apply(gcEventParams(), gcEventStackData()) == 0.0f) return;

    const int size = GetCaptureBufferSize();
    unsigned char* target = GetCaptureBuffer(index);
    // The save buffer serves as the work area and must hold a whole capture, since the stream
    // below may fill `size` bytes and the copy at the end reads as many.
    if (!target || size <= 0 || GetSaveBufferBytes() < size) return;
    cOutStream out(GetSaveBuffer(), size, false);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
    v.SetMemCardStream(&out);

    gcSaveGameHeader header;
    if (const gcProfile* profile = GetProfile(0)) {
        profile->GetSaveGameHeader(header, 0, true);
    } else {
        // Without profiles the header still names where the game is.
        header.m_bCapture = 1;
        header.m_map = map->GetGUID();
        // The time played is cut to whole units: 12.7 is stored as 12.
        if (const gcPlayer* player = gcPlayer::Get(0)) header.m_nTimePlayed = static_cast<int>(player->GetTimePlayed());
        header.m_loadingScreen = game->GetNextLoadingScreen();
        cGUIDT<gcRegion> targets[2];
        // Loaded and target regions are kept apart because Restore brings back the loaded ones
        // first and asks for the targets at the very end.
        map->GetLoadingRegions(targets);
        for (int slot = 0; slot < 2; ++slot) {
            if (const gcRegion* region = map->GetLoadedRegion(slot)) header.m_loadedRegions[slot] = region->GetGUID();
            header.m_targetRegions[slot] = targets[slot];
        }
    }
    unsigned char raw[gcSaveGameHeader::kSize];
    header.Write(raw);
    out.WriteRaw(gcSaveGameHeader::kSize, raw);
    // No profile count is written, so Restore depends on the same profiles being present when it
    // reads these variables back.
    for (int i = 0; i < GetNumProfiles(); ++i)
        if (const gcProfile* p = GetProfile(i)) p->WriteSaveGameVariables(out);
    map->WriteDynamicallyLoadedObjects(out);
    gcGame::MemCardReplicate(v);
    // Written after the game state, and Restore reads it in that place too, once MemCardReplicate
    // has consumed its part.
    map->WriteDynamicallyLoadedObjectsToLoad(out);
    if (out.IsOverflow()) return;

    // The slot is touched only after everything has fitted. An overflow returns before this,
    // leaving an earlier capture in the slot intact and still available.
    std::memcpy(target, GetSaveBuffer(), size);
    SetCaptureAvailable(index, true);
    ApplyGameEvent(gcGame::kOnGameCaptured);
}

// --- Restore -----------------------------------------------------------------------------------

void gcGameSettings::Restore() {
    const int index = m_nRestoreRequestIndex;
    gcGame* game = gcGame::s_pGame;
    gcMap* map = gcMap::s_pMap;
    // These checks run before the request bit is cleared, so a busy memory card merely delays the
    // restore to a later call.
    if (index < 0 || index >= GetNumCaptureBuffers() || MemoryCardBusy() || !IsCaptureAvailable(index) || !game ||
        !map)
        return;
    gcBackgroundLoader::Get().WaitForFinish();
    // IsCaptureRestoring reports true from here on. Each return below has to clear this bit again,
    // or the game would seem to be restoring forever.
    m_nCaptureFlags |= kRestoring;
    m_nCaptureFlags &= ~kRestoreRequested;

    cInStream in(GetCaptureBuffer(index), GetCaptureBufferSize());
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
    v.SetMemCardStream(&in);

    unsigned char raw[gcSaveGameHeader::kSize];
    in.ReadRaw(gcSaveGameHeader::kSize, raw);
    gcSaveGameHeader header;
    header.Read(raw);
    // Bytes that are not a capture change nothing; the request is gone.
    if (in.IsUnderflow() || !header.m_bCapture) {
        m_nCaptureFlags &= ~(kRestoring | kRestoreAfterMapChange);
        return;
    }
    // Time played and profile variables are applied before the maps are compared, so they take
    // effect even when this pass ends by asking for another map.
    if (gcPlayer* player = gcPlayer::Get(0)) player->SetTimePlayed(cTimeValue(header.m_nTimePlayed));
    for (int i = 0; i < GetNumProfiles(); ++i)
        if (gcProfile* p = GetProfile(i)) p->ReadSaveGameVariables(in);
    map->ReadDynamicallyLoadedObjects(in);

    cGUIDT<gcRegion> loaded[2] = {cGUIDT<gcRegion>(header.m_loadedRegions[0]),
                                  cGUIDT<gcRegion>(header.m_loadedRegions[1])};
    // State can only be read back into the map it was captured from. For another map this queues
    // that map with the captured regions, asks the current one to exit and stops before anything
    // is torn down. The capture stays available, so a later restore can read it again from the
    // start. The instance id 0 makes SetNextMapToLoad draw a fresh one.
    if (header.m_map != map->GetGUID()) {
        game->SetNextMapToLoad(cGUIDT<gcMap>(header.m_map), cGUIDT<gcLoadingScreen>(header.m_loadingScreen), loaded, 0);
        map->SetExit();
        m_nCaptureFlags |= kRestoreAfterMapChange;
        m_nCaptureFlags &= ~kRestoring;
        return;
    }

    eVideo::Flush();
    // The server announces the regions and pushes the message out at once, before its own teardown
    // begins.
    if (gcNetAuthority::IsNetworkGame() && gcNetAuthority::IsServer()) {
        gcNetGameHooks::SendLoadRegions(loaded, true);
        gcNetGameHooks::SendAllBufferedMessages();
    }
    {
        // Events stay off for the whole teardown and refill, so destroyed and half-restored
        // objects trigger no reactions. The scope ends before kOnGameCaptureRestored is applied,
        // which has to get through.
        gcEventDisable noEvents;
        ePhysics* physics = ePhysics::Get();
        if (physics) {
            // The pairs go before the entities they refer to are destroyed.
            if (eBroadphase* broadphase = physics->GetBroadphase()) broadphase->RemoveAllPairs();
            physics->EnableWakeBoxes(false);
        }
        // Destroying and stopping come first and freeing second, so dialogs, cinematics and sounds
        // have let go before the memory of destroyed objects is released.
        gcEntity::DestroyAllDynamic();
        gcInterfaceHooks::CloseAllDialogs();
        gcCinematicInstance::StopAll(false);
        eAudio::StopAllSounds(true);
        gcEntity::FreeAllDestroyed();
        gcInterfaceHooks::FreeDestroyedInterfaces();
        gcCinematicInstance::FreeAllDestroyed();

        const bool differ = map->DynamicallyLoadedObjectsSetToLoadDiffer();
        if (map->GetPresetValue() == gcConfig::kPresetNoRegions) {
            // Here the old dynamically loaded objects are deleted only if the region load was
            // accepted; otherwise they stay.
            if (map->LoadRegionsBackground(loaded, true, differ)) {
                if (differ) map->DeleteDynamicallyLoadedObjects();
                map->HandleMultiRegionLoading(true);
            }
        } else if (differ) {
            map->DeleteDynamicallyLoadedObjects();
            // Loaded in the foreground because MemCardReplicate, next, needs the objects in place
            // to read their state into them.
            map->HandleObjectLoadingForeground();
        }

        gcGame::MemCardReplicate(v);

        if (eRendererConfig* renderer = eRendererConfig::s_pRendererConfig)
            if (eDecalSystem* decals = renderer->GetDecalSystem()) decals->FreeAllDecals();
        if (physics) physics->EnableWakeBoxes(true);
        // Skipped when the replication above ran out of data, since this list comes after it in
        // the stream.
        if (!in.IsUnderflow()) map->ReadDynamicallyLoadedObjectsToLoad(in);
        m_nCaptureFlags &= ~kRestoreAfterMapChange;
    }
    ApplyGameEvent(gcGame::kOnGameCaptureRestored);

    // These are the regions that were on their way in when the capture was made. Asking for them
    // in the background resumes that load, after the restored state and its event are done.
    cGUIDT<gcRegion> targets[2] = {cGUIDT<gcRegion>(header.m_targetRegions[0]),
                                   cGUIDT<gcRegion>(header.m_targetRegions[1])};
    if (gcNetAuthority::IsNetworkGame() && gcNetAuthority::IsServer())
        gcNetGameHooks::SendLoadRegions(targets, false);
    map->LoadRegionsBackground(targets, false, false);
    m_nCaptureFlags &= ~kRestoring;
}
