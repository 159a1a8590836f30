// Set-up of the spatial audio tests: the sound fixture plus a world of box rooms
// that the facade's listeners and sounds stand in, room acoustics read from data,
// and the facade's listener, room, bus, mute and occlusion state put back to its
// start before and after each test.
#pragma once
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eListener.h"
#include "audio/eSoundDSP.h"
#include "core/cFile.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"
#include "tests/audio/SoundFixture.h"
#include "tests/support/RoomBuilder.h"
#include "tools/lib/DataFileWriter.h"

namespace fixture {

// The step the room sound tests walk their listeners with.
inline const cTimeValue kFrame = 10;

class RoomSoundTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ResetSpatialState();
    }
    void TearDown() override {
        ResetSpatialState();
        SoundTest::TearDown();
    }

    static void ResetSpatialState() {
        eAudio::s_pWorld = nullptr;
        for (eListener& l : eAudio::s_listeners) l = eListener();
        for (eAudioRoomInstance& r : eAudio::s_audioRooms) r = eAudioRoomInstance();
        for (eAudioDSPBus& b : eAudio::s_dspBusses) b.ResetBus();
        eSound::s_nMuteAll3D = 0;
        eSound::s_nOcclusionBitmask = 0;
        eSound::s_nOcclusionTestBin = 0;
        eSound::s_nOcclusionTestsThisFrame = 0;
        for (int& usage : eSound::s_nOcclusionBinUsage) usage = 0;
    }

    // A box room of the world, 10 m on each side, with its corner at x0 on the x axis.
    eRoom* AddRoom(float x0) {
        eRoom* room = builder.Room(mBox(mVec3(x0, 0, 0), mVec3(x0 + 10, 10, 10)));
        // Loaded, as a region's rooms are, so that saved handles find it.
        room->cObject::SetFlags(cObject::kLoaded);
        m_rooms.push_back(room);
        return room;
    }
    // Puts the rooms made so far into the world and the world into the facade.
    void EnterWorld() {
        world.AddRoomSet(builder.Set(m_rooms));
        eAudio::s_pWorld = &world;
    }
    // Reads the room's acoustics from data: the DSPs in order, then the ambience.
    void SetAcoustics(eRoom* room, const std::vector<const cObject*>& dsps, const cObject* ambience) {
        DataFileWriter w;
        w.Begin(3).S32(static_cast<int32_t>(dsps.size()));
        for (const cObject* d : dsps) Ref(w, d);
        Ref(w, ambience);
        w.End();
        disc.Write("Rooms/acoustics.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("/Rooms/acoustics.dat"));
        EXPECT_TRUE(room->GetRoomData()->Read(file, &pool));
        file.Close(false);
    }
    // A looping ambience effect.
    eSoundEffect* Ambience() {
        eSoundEffect* e = Effect(eSoundEffect::kSequence);
        AddData(e, Wave(1.0f, true));
        return e;
    }
    // An unturned frame at the point.
    static mOCS At(float x, float y, float z) {
        mOCS f = mOCS::Identity();
        f.position = mVec3(x, y, z);
        return f;
    }
    static eListener& Listener(int i) { return eAudio::s_listeners[i]; }
    // One update of listener i standing at the point.
    static void Walk(int i, cTimeValue step, float x, float y, float z) {
        const mOCS frame = At(x, y, z);
        Listener(i).Update(step, &frame);
    }
    static eAudioRoomInstance& Instance(int i) { return eAudio::s_audioRooms[i]; }

    eWorld world;
    RoomBuilder builder{&pool};

private:
    static void Ref(DataFileWriter& w, const cObject* o) {
        if (o)
            w.Reference(o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b);
        else
            w.Reference(0, 0, 0);
    }

    std::vector<eRoom*> m_rooms;
};

}  // namespace fixture
