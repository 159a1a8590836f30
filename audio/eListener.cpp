// Listeners follow the room they stand in; room instances count their listeners.
#include "audio/eListener.h"

#include "audio/eAudio.h"
#include "core/cStream.h"

namespace {
int RoomIndex(const eAudioRoomInstance* p) {
    for (int i = 0; i < eAudio::kNumAudioRooms; ++i)
        if (p == &eAudio::s_audioRooms[i]) return i;
    return -1;
}
int ListenerIndex(const eListener* p) {
    for (int i = 0; i < eAudio::kNumListeners; ++i)
        if (p == &eAudio::s_listeners[i]) return i;
    return -1;
}
}  // namespace

void eListener::Update(cTimeValue, const mOCS*) {
    // Without a world there is no room to stand in.
    if (!eAudio::s_pWorld) {
        if (pRoom) pRoom->RemoveListener(this);
        if (pNextRoom) pNextRoom->RemoveListener(this);
        pRoom = pNextRoom = nullptr;
        nState = kNoRoom;
    }
}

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

void eListener::Read(cInStream& in) {
    int room = -1, next = -1;
    in.Read(room, 32, true);
    in.Read(next, 32, true);
    fader.Read(in);
    in.Read(nState, 32, true);
    pRoom = eAudio::GetRoomInstance(room);
    pNextRoom = eAudio::GetRoomInstance(next);
}

void eAudioRoomInstance::AddListener(eListener* listener) {
    for (eListener* l : pListeners)
        if (l == listener) return;
    for (eListener*& l : pListeners) {
        if (!l) {
            l = listener;
            ++nRefCount;
            return;
        }
    }
}

void eAudioRoomInstance::RemoveListener(eListener* listener) {
    for (eListener*& l : pListeners) {
        if (l == listener) {
            --nRefCount;
            l = nullptr;
            return;
        }
    }
}

void eAudioRoomInstance::Write(cOutStream& out) const {
    out.Write(nBus, 32, true);
    out.Write(hRoom);
    out.Write(nRefCount, 32, true);
    out.Write(nAmbience, 16, false);
    for (const eListener* l : pListeners) out.Write(l ? ListenerIndex(l) : -1, 32, true);
}

void eAudioRoomInstance::Read(cInStream& in) {
    in.Read(nBus, 32, true);
    in.Read(hRoom);
    in.Read(nRefCount, 32, true);
    in.Read(nAmbience, 16, false);
    for (eListener*& l : pListeners) {
        int i = -1;
        in.Read(i, 32, true);
        l = eAudio::GetListener(i);
    }
}
