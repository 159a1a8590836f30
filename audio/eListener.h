// Listeners and the audio room instances they stand in, kept by the facade.
#pragma once
#include "audio/eSoundControls.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class eAudioRoomInstance;
struct mOCS;

class eListener {
public:
    enum eState { kInRoom = 0, kFading = 1, kNoRoom = 2 };

    void Update(cTimeValue tDelta, const mOCS* pFrame);
    void UnlinkRoom(eAudioRoomInstance* p);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    eAudioRoomInstance* pRoom = nullptr;
    eAudioRoomInstance* pNextRoom = nullptr;
    eAudioFader fader;
    int nState = kNoRoom;
};

class eAudioRoomInstance {
public:
    static constexpr int kMaxListeners = 4;

    void AddListener(eListener* listener);
    void RemoveListener(eListener* listener);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    int nBus = -1;
    cHandle hRoom;
    int nRefCount = 0;
    unsigned short nAmbience = 0;  // the ambience's 2-D sound handle
    eListener* pListeners[kMaxListeners] = {};
};
