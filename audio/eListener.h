// Listeners and the audio room instances they stand in, kept by the facade. A room
// instance holds an environment bus with the room's DSPs and plays its ambience
// while listeners are linked to it; a listener that walks into another room
// cross-fades from the old instance to the new one.
#pragma once
#include "audio/eSound.h"
#include "audio/eSoundControls.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class eAudioRoomInstance;
class eRoom;
struct mOCS;

class eListener {
public:
    enum eState { kInRoom = 0, kFading = 1, kNoRoom = 2 };

    // What the sound layer routes a voice by.
    struct eLevels {
        int nBus;       // the room's environment bus, -1 without a room
        int nNextBus;   // the bus faded to while fading, else -1
        float fLevel;   // the room's level, linear
    };

    // Only the frame's position is used.
    void Update(cTimeValue tDelta, const mOCS* pFrame);
    void GetRoutingLevels(eLevels* levels) const;
    void UnlinkRoom(eAudioRoomInstance* p);
    // Room indices, the fader and the state. A saved index outside the room array
    // (other than -1, no room) restores as no room and fails the stream.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    eAudioRoomInstance* pRoom = nullptr;
    eAudioRoomInstance* pNextRoom = nullptr;
    eAudioFader fader;
    int nState = kNoRoom;

private:
    // Whether walking from `from` into `to` may keep the instance: same ambience,
    // same DSPs, and nobody else to hear the old room.
    bool CanTransitionInstantly(const eRoom* from, const eRoom* to) const;
};

class eAudioRoomInstance {
public:
    static constexpr int kMaxListeners = 4;

    void AddListener(eListener* listener);
    void RemoveListener(eListener* listener);
    // The first listener brings the instance alive (bus, DSPs, ambience); the last
    // one to leave releases it.
    void IncRefCount();
    void DecRefCount();
    // Any linked listeners are unlinked first.
    void SetRoom(eRoom* room);
    // The new room takes over bus, DSPs, ambience and links as they are.
    void InstantTransition(cHandleT<eRoom> room);
    int GetIndex() const;
    // Reading starts nothing. A bus outside the environment busses restores as none,
    // a listener index outside the listeners as an empty slot; either (other than
    // -1) fails the stream.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    int nBus = -1;
    cHandleT<eRoom> hRoom;
    int nRefCount = 0;
    eSound2DHandle hAmbience;
    eListener* pListeners[kMaxListeners] = {};
};
