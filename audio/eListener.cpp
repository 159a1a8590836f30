// Listeners follow the room they stand in; room instances count their listeners and
// hold the room's bus and ambience while anyone is linked.
#include "audio/eListener.h"

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eSound.h"
#include "audio/eSoundDSP.h"
#include "audio/eSoundEffect.h"
#include "core/cStream.h"
#include "math/mOCS.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"

namespace {

int RoomIndex(const eAudioRoomInstance* p) { return p ? p->GetIndex() : -1; }

int ListenerIndex(const eListener* p) {
    for (int i = 0; i < eAudio::kNumListeners; ++i)
        if (p == &eAudio::s_listeners[i]) return i;
    return -1;
}

// A room without room data has no DSPs and no ambience.
const cArray<cHandleT<eSoundDSP>>* DSPsOf(const eRoom* room) {
    const eRoomData* data = room ? room->GetRoomData() : nullptr;
    return data ? &data->GetDSPs() : nullptr;
}

cHandleT<eSoundEffect> AmbienceOf(const eRoom* room) {
    const eRoomData* data = room ? room->GetRoomData() : nullptr;
    return data ? data->GetAmbience() : cHandleT<eSoundEffect>();
}

}  // namespace

// --- eAudio ------------------------------------------------------------------------------------

eAudioRoomInstance* eAudio::QueryRoomInstance(eRoom* room) {
    // Pass a real room: a null one matches the first slot that has no room.
    for (eAudioRoomInstance& r : s_audioRooms)
        if (r.hRoom.Get() == room) return &r;
    return nullptr;
}

// A room that already has an instance shares it. Otherwise the first free slot is taken; null
// means that every slot holds a room.
eAudioRoomInstance* eAudio::RequestRoomInstance(eRoom* room) {
    if (eAudioRoomInstance* r = QueryRoomInstance(room)) return r;
    for (eAudioRoomInstance& r : s_audioRooms) {
        if (!r.hRoom.Get()) {
            r.SetRoom(room);
            return &r;
        }
    }
    return nullptr;
}

// --- eListener ---------------------------------------------------------------------------------

bool eListener::CanTransitionInstantly(const eRoom* from, const eRoom* to) const {
    if (!from || !to || !pRoom || pRoom->nRefCount != 1) return false;
    // A room that already has an instance must be joined through that one; reusing this instance
    // would give the room two.
    if (eAudio::QueryRoomInstance(const_cast<eRoom*>(to))) return false;
    if (AmbienceOf(from) != AmbienceOf(to)) return false;
    const cArray<cHandleT<eSoundDSP>>* a = DSPsOf(from);
    const cArray<cHandleT<eSoundDSP>>* b = DSPsOf(to);
    const int n = a ? a->GetSize() : 0;
    if (n != (b ? b->GetSize() : 0)) return false;
    // The DSPs must be the same at each index, not just the same set. A room without data counts
    // as having none.
    for (int i = 0; i < n; ++i)
        if ((*a)[i].Get() != (*b)[i].Get()) return false;
    return true;
}

// kInRoom looks for a change of room, kFading waits for the fader, and kNoRoom looks for a first
// room. A null pFrame puts the listener at the identity frame's position.
void eListener::Update(cTimeValue tDelta, const mOCS* pFrame) {
    const eWorld* world = eAudio::s_pWorld;
    const mVec3& position = pFrame ? pFrame->position : mOCS::Identity().position;
    switch (nState) {
        case kInRoom: {
            // Without a world the link is given back, so that the instance can release its bus and
            // ambience.
            if (!world) {
                if (pRoom) pRoom->RemoveListener(this);
                pRoom = nullptr;
                nState = kNoRoom;
                return;
            }
            eRoom* current = pRoom ? pRoom->hRoom.Get() : nullptr;
            eRoom* next = world->GetRoomFromPos(current, position, false);
            // While 3D sound is muted or time stands still the room is kept, however far the
            // listener has moved.
            if (eSound::Is3DMuted() || tDelta == 0 || next == current) return;
            if (CanTransitionInstantly(current, next)) {
                pRoom->InstantTransition(next);
                return;
            }
            // There may be no next room, or no free slot for it. pNextRoom is then null, the old
            // room still fades out, and the listener returns to kInRoom without a room, from where
            // a later update tries again.
            pNextRoom = next ? eAudio::RequestRoomInstance(next) : nullptr;
            // Linked before the fade starts, so the new room's bus and ambience are already up
            // while it runs.
            if (pNextRoom) pNextRoom->AddListener(this);
            fader.Set(0.0f, 0, true);
            nState = kFading;
            return;
        }
        case kFading:
            if (!world) {
                if (pRoom) pRoom->RemoveListener(this);
                if (pNextRoom) pNextRoom->RemoveListener(this);
                pRoom = pNextRoom = nullptr;
                nState = kNoRoom;
                return;
            }
            // The position is not looked at during a fade; a further change of room is found once
            // the state is back to kInRoom.
            if (fader.Update(tDelta)) {
                // The old room is left only now, since its bus is needed until the fade has ended.
                if (pRoom) pRoom->RemoveListener(this);
                pRoom = pNextRoom;
                pNextRoom = nullptr;
                fader.Set(1.0f, 0, false);
                nState = kInRoom;
            }
            return;
        case kNoRoom: {
            if (tDelta == 0 || eSound::Is3DMuted() || !world) return;
            eRoom* room = world->GetRoomFromPos(nullptr, position, false);
            if (!room) return;
            // The first room is entered without a fade. With no free slot the state stays kNoRoom
            // and the next update tries again.
            pRoom = eAudio::RequestRoomInstance(room);
            if (pRoom) {
                pRoom->AddListener(this);
                nState = kInRoom;
            }
            return;
        }
        default:
            return;
    }
}

void eListener::GetRoutingLevels(eLevels* levels) const {
    levels->nBus = pRoom ? pRoom->nBus : -1;
    levels->fLevel = fader.GetVolume();
    levels->nNextBus = pNextRoom && nState == kFading ? pNextRoom->nBus : -1;
}

// Clears only the listener's side of the link. The instance's slot and count are left to the
// caller, as SetRoom does.
void eListener::UnlinkRoom(eAudioRoomInstance* p) {
    if (pRoom == p)
        pRoom = nullptr;
    else if (pNextRoom == p)
        pNextRoom = nullptr;
}

void eListener::Write(cOutStream& out) const {
    out.Write(RoomIndex(pRoom), 32, true);
    out.Write(RoomIndex(pNextRoom), 32, true);
    fader.Write(out);
    out.Write(nState, 32, true);
}

// Restores the pointers without calling AddListener, because the room instances read back their
// own slots and counts.
void eListener::Read(cInStream& in) {
    int room = -1, next = -1, state = kNoRoom;
    in.Read(room, 32, true);
    in.Read(next, 32, true);
    fader.Read(in);
    in.Read(state, 32, true);
    // The indices address the room array: one outside it is a damaged stream.
    auto instance = [&in](int i) -> eAudioRoomInstance* {
        if (i == -1) return nullptr;
        eAudioRoomInstance* r = eAudio::GetRoomInstance(i);
        if (!r) in.SetUnresolvedReference(true);
        return r;
    };
    pRoom = instance(room);
    pNextRoom = instance(next);
    if (state < kInRoom || state > kNoRoom) {
        in.SetUnresolvedReference(true);
        state = kNoRoom;
    }
    nState = state;
}

// --- eAudioRoomInstance -----------------------------------------------------------------------

int eAudioRoomInstance::GetIndex() const { return static_cast<int>(this - eAudio::s_audioRooms); }

void eAudioRoomInstance::AddListener(eListener* listener) {
    // A second link of the same listener is ignored, so it takes one slot and is counted once.
    for (eListener* l : pListeners)
        if (l == listener) return;
    for (eListener*& l : pListeners) {
        if (!l) {
            l = listener;
            IncRefCount();
            return;
        }
    }
}

void eAudioRoomInstance::RemoveListener(eListener* listener) {
    for (eListener*& l : pListeners) {
        if (l == listener) {
            DecRefCount();
            l = nullptr;
            return;
        }
    }
}

void eAudioRoomInstance::IncRefCount() {
    // Only the step from 0 to 1 sets the instance up. hRoom must be set by then, as the DSPs and
    // the ambience come from it.
    if (++nRefCount != 1) return;
    nBus = eAudio::RequestEnvironmentBus();
    const eRoom* room = hRoom.Get();
    // Without a free bus there is nothing to attach to.
    if (eAudioDSPBus* bus = eAudio::GetDSPBus(nBus)) {
        if (const cArray<cHandleT<eSoundDSP>>* dsps = DSPsOf(room))
            bus->AttachDSPs(dsps->GetSize(), dsps->GetSize() ? &(*dsps)[0] : nullptr);
    }
    const cHandleT<eSoundEffect> ambience = AmbienceOf(room);
    if (ambience.Get()) hAmbience = eSound::Play2D(eSound::ePlayInfo(ambience, 0));
}

void eAudioRoomInstance::DecRefCount() {
    if (--nRefCount != 0) return;
    if (eSound* s = hAmbience.Get()) s->Stop(false);
    hAmbience = eSound2DHandle();
    if (eAudioDSPBus* bus = eAudio::GetDSPBus(nBus)) bus->ResetBus();
    nBus = -1;
    // Clearing the room makes the slot free again for RequestRoomInstance.
    hRoom = cHandleT<eRoom>();
}

void eAudioRoomInstance::SetRoom(eRoom* room) {
    if (nRefCount != 0) {
        for (eListener*& l : pListeners) {
            if (!l) continue;
            l->UnlinkRoom(this);
            l = nullptr;
            DecRefCount();
        }
    }
    // Stored after the loop because the last DecRefCount clears hRoom: with two listeners the
    // count goes 2, 1, 0, and the step to 0 releases the old room.
    hRoom = room;
}

// The count, bus and ambience stay untouched, so this fits only where CanTransitionInstantly
// holds.
void eAudioRoomInstance::InstantTransition(cHandleT<eRoom> room) { hRoom = room; }

void eAudioRoomInstance::Write(cOutStream& out) const {
    out.Write(nBus, 32, true);
    out.Write(hRoom);
    out.Write(nRefCount, 32, true);
    hAmbience.Write(out);
    for (const eListener* l : pListeners) out.Write(l ? ListenerIndex(l) : -1, 32, true);
}

void eAudioRoomInstance::Read(cInStream& in) {
    int bus = -1;
    in.Read(bus, 32, true);
    in.Read(hRoom);
    // The count is restored directly, not through IncRefCount, which would request a bus and start
    // the ambience.
    in.Read(nRefCount, 32, true);
    hAmbience.Read(in);
    // Only environment busses are ever held; any other index would address a bus
    // no room owns.
    if (bus != -1 && (bus < eAudio::kFirstEnvironmentBus || bus >= eAudio::kNumDSPBusses)) {
        in.SetUnresolvedReference(true);
        bus = -1;
    }
    nBus = bus;
    for (eListener*& l : pListeners) {
        int i = -1;
        in.Read(i, 32, true);
        l = i == -1 ? nullptr : eAudio::GetListener(i);
        if (i != -1 && !l) in.SetUnresolvedReference(true);
    }
}
