// Listeners walking through rooms: instant transitions, cross-fades, leaving rooms
// and the world, the limits of the room table, routing levels and the saved forms.
#include <vector>

#include "core/cStream.h"
#include "tests/audio/RoomSoundFixture.h"
#include "tests/support/FloatTraps.h"

namespace {

using Listeners = fixture::RoomSoundTest;

using fixture::kFrame;

// Rooms A (x 0..10) and B (x 10..20) with the same ambience and DSP list.
class TwoRooms : public Listeners {
protected:
    // Equal acoustics let a lone listener switch from A to B without a fade. Tests that need a
    // fade change B or put a second listener in A.
    void SetUp() override {
        Listeners::SetUp();
        a = AddRoom(0.0f);
        b = AddRoom(10.0f);
        EnterWorld();
        reverb = Make<eSoundDSPReverb>();
        ambience = Ambience();
        SetAcoustics(a, {reverb}, ambience);
        SetAcoustics(b, {reverb}, ambience);
    }
    eRoom* a = nullptr;
    eRoom* b = nullptr;
    eSoundDSPReverb* reverb = nullptr;
    eSoundEffect* ambience = nullptr;
};

// A listener that has not been in a room yet goes straight to kInRoom, with no fade, and the
// instance, bus and ambience are claimed in the same update.
TEST_F(TwoRooms, EnteringARoomBringsItsInstanceAlive) {
    Walk(0, kFrame, 5, 5, 5);
    ASSERT_EQ(Listener(0).nState, eListener::kInRoom);
    eAudioRoomInstance* r = Listener(0).pRoom;
    ASSERT_EQ(r, &Instance(0));
    EXPECT_EQ(r->hRoom.Get(), a);
    EXPECT_EQ(r->nRefCount, 1);
    EXPECT_EQ(r->pListeners[0], &Listener(0));
    EXPECT_EQ(r->nBus, eAudio::kFirstEnvironmentBus);
    const eAudioDSPBus& bus = eAudio::s_dspBusses[r->nBus];
    EXPECT_TRUE(bus.bInUse);
    ASSERT_EQ(bus.nDSPs, 1);
    EXPECT_EQ(bus.hDSPs[0].Get(), reverb);
    eSound* sound = r->hAmbience.Get();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(sound->GetSoundEffect(), ambience);
}

// With one listener and matching acoustics no second instance is needed: instance 0 is relabelled
// from A to B and keeps its bus and its playing sound.
TEST_F(TwoRooms, AlikeRoomsSwitchAtOnceAndKeepTheAmbience) {
    Walk(0, kFrame, 5, 5, 5);
    const eSound2DHandle playing = Instance(0).hAmbience;
    Walk(0, kFrame, 15, 5, 5);
    EXPECT_EQ(Listener(0).nState, eListener::kInRoom);
    EXPECT_EQ(Listener(0).pRoom, &Instance(0));
    EXPECT_EQ(Listener(0).pNextRoom, nullptr);
    EXPECT_EQ(Instance(0).hRoom.Get(), b);
    EXPECT_EQ(Instance(0).nBus, eAudio::kFirstEnvironmentBus);
    EXPECT_TRUE(Instance(0).hAmbience == playing);
    ASSERT_NE(playing.Get(), nullptr);
    EXPECT_TRUE(playing.Get()->IsPlaying());
    EXPECT_FLOAT_EQ(Listener(0).fader.GetVolume(), 1.0f);
    EXPECT_EQ(Instance(1).hRoom.Get(), nullptr);
}

TEST_F(TwoRooms, RoomsThatDifferFadeInsteadOfSwitching) {
    eSoundDSPFilter* filter = Make<eSoundDSPFilter>();
    // In each case B departs from A in one respect: the ambience effect, the length of the DSP
    // list, or the DSP at the same position of a list of equal length.
    const struct {
        const char* what;
        std::vector<const cObject*> dsps;
        bool otherAmbience;
    } cases[] = {
        {"another ambience", {reverb}, true},
        {"a longer DSP list", {reverb, filter}, false},
        {"another DSP", {filter}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSpatialState();
        eAudio::s_pWorld = &world;
        SetAcoustics(b, c.dsps, c.otherAmbience ? Ambience() : ambience);
        Walk(0, kFrame, 5, 5, 5);
        Walk(0, kFrame, 15, 5, 5);
        EXPECT_EQ(Listener(0).nState, eListener::kFading);
        ASSERT_NE(Listener(0).pNextRoom, nullptr);
        EXPECT_EQ(Listener(0).pNextRoom->hRoom.Get(), b);
        eSound::StopAllSounds();
    }
}

// Instance 0 has two listeners, so it cannot be relabelled for B while listener 1 is still in A.
// Listener 0 takes a second instance with its own bus and ambience, although the two rooms are
// alike.
TEST_F(TwoRooms, ASecondListenerForcesAFadeOf640Ticks) {
    Walk(0, kFrame, 5, 5, 5);
    Walk(1, kFrame, 6, 5, 5);
    ASSERT_EQ(Instance(0).nRefCount, 2);
    const eSound2DHandle ambienceA = Instance(0).hAmbience;

    Walk(0, kFrame, 15, 5, 5);
    ASSERT_EQ(Listener(0).nState, eListener::kFading);
    EXPECT_EQ(Listener(0).pRoom, &Instance(0));
    ASSERT_EQ(Listener(0).pNextRoom, &Instance(1));
    EXPECT_EQ(Instance(1).hRoom.Get(), b);
    EXPECT_EQ(Instance(1).nBus, eAudio::kFirstEnvironmentBus + 1);
    ASSERT_NE(Instance(1).hAmbience.Get(), nullptr);
    EXPECT_NE(Instance(1).hAmbience.Get(), ambienceA.Get()) << "room B plays its own ambience";

    // The first 0.15 dB step is taken when the fade starts; 639 more ticks end it.
    eListener::eLevels levels;
    float previous = 1.0f;
    // The step taken at the start and 63 frames of 10 ticks make 631 steps, or 94.65 dB of the 96
    // dB range. The fade is therefore still running after the last pass, and frame 64 carries it
    // past step 640.
    for (int frame = 0; frame < 63; ++frame) {
        Listener(0).GetRoutingLevels(&levels);
        EXPECT_EQ(levels.nBus, eAudio::kFirstEnvironmentBus);
        EXPECT_EQ(levels.nNextBus, eAudio::kFirstEnvironmentBus + 1);
        EXPECT_LT(levels.fLevel, previous);
        previous = levels.fLevel;
        Walk(0, kFrame, 15, 5, 5);
        ASSERT_EQ(Listener(0).nState, eListener::kFading) << "after " << (frame + 1) * 10 << " ticks";
    }
    Walk(0, kFrame, 15, 5, 5);
    EXPECT_EQ(Listener(0).nState, eListener::kInRoom);
    EXPECT_EQ(Listener(0).pRoom, &Instance(1));
    EXPECT_EQ(Listener(0).pNextRoom, nullptr);
    Listener(0).GetRoutingLevels(&levels);
    EXPECT_EQ(levels.nBus, eAudio::kFirstEnvironmentBus + 1);
    EXPECT_EQ(levels.nNextBus, -1);
    EXPECT_FLOAT_EQ(levels.fLevel, 1.0f);
    // Room A keeps its other listener, its bus and its ambience.
    EXPECT_EQ(Instance(0).nRefCount, 1);
    // Leaving empties the listener's slot in place. The array is not closed up, so listener 1
    // stays in slot 1.
    EXPECT_EQ(Instance(0).pListeners[0], nullptr);
    EXPECT_EQ(Instance(0).pListeners[1], &Listener(1));
    EXPECT_TRUE(ambienceA.Get() && ambienceA.Get()->IsPlaying());
}

// Room changes wait while time stands still or 3-D sound is muted. The muted pass uses a normal
// step, so muting alone has to hold the listener back.
TEST_F(TwoRooms, PausedOrMutedFramesChangeNoRoom) {
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        ResetSpatialState();
        eAudio::s_pWorld = &world;
        Walk(1, kFrame, 5, 5, 5);
        if (muted) eSound::MuteAll3D(true);
        const cTimeValue step = muted ? kFrame : cTimeValue(0);
        Walk(0, step, 5, 5, 5);
        EXPECT_EQ(Listener(0).nState, eListener::kNoRoom) << "an outside listener stays outside";
        Walk(1, step, 15, 5, 5);
        EXPECT_EQ(Listener(1).nState, eListener::kInRoom);
        EXPECT_EQ(Instance(0).hRoom.Get(), a) << "nor does a listener in a room move";
        eSound::MuteAll3D(false);
        eSound::StopAllSounds();
    }
}

// Listener 0 rests in A while listener 1 fades from A to B, so the release has to cover both pRoom
// and pNextRoom, and an instance with two holders.
TEST_F(TwoRooms, LeavingTheWorldReleasesEveryRoom) {
    Walk(0, kFrame, 5, 5, 5);
    Walk(1, kFrame, 6, 5, 5);
    Walk(1, kFrame, 15, 5, 5);
    ASSERT_EQ(Listener(1).nState, eListener::kFading);
    const eSound2DHandle ambiences[2] = {Instance(0).hAmbience, Instance(1).hAmbience};
    eAudio::s_pWorld = nullptr;
    // The position lies inside room A, so it is the missing world and not the place that puts the
    // listeners out.
    for (int i = 0; i < 2; ++i) Walk(i, kFrame, 5, 5, 5);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Listener(i).nState, eListener::kNoRoom);
        EXPECT_EQ(Listener(i).pRoom, nullptr);
        EXPECT_EQ(Listener(i).pNextRoom, nullptr);
        EXPECT_EQ(Instance(i).nRefCount, 0);
        EXPECT_EQ(Instance(i).nBus, -1);
        EXPECT_EQ(Instance(i).hRoom.Get(), nullptr);
        EXPECT_FALSE(Instance(i).hAmbience);
        const eAudioDSPBus& bus = eAudio::s_dspBusses[eAudio::kFirstEnvironmentBus + i];
        EXPECT_FALSE(bus.bInUse);
        EXPECT_EQ(bus.nDSPs, 0);
    }
    // The ambiences were released and end at their next update.
    eSound::Update2D(kFrame);
    for (const eSound2DHandle& h : ambiences) EXPECT_FALSE(h);
}

// x = 50 is past both rooms. The listener is still in the world, so it does not drop to kNoRoom
// but fades towards nothing and ends in kInRoom with a null pRoom. Code that sees kInRoom must
// therefore still test pRoom.
TEST_F(TwoRooms, LeavingTheLastRoomFadesItOut) {
    Walk(0, kFrame, 5, 5, 5);
    Walk(0, kFrame, 50, 5, 5);
    ASSERT_EQ(Listener(0).nState, eListener::kFading);
    EXPECT_EQ(Listener(0).pNextRoom, nullptr);
    // The walk that left the room took the first step, so 64 frames of 10 ticks give 641 steps,
    // one more than a full fade needs.
    for (int frame = 0; frame < 64; ++frame) Walk(0, kFrame, 50, 5, 5);
    EXPECT_EQ(Listener(0).nState, eListener::kInRoom);
    EXPECT_EQ(Listener(0).pRoom, nullptr);
    EXPECT_EQ(Instance(0).nRefCount, 0);
    EXPECT_EQ(Instance(0).hRoom.Get(), nullptr);
    // From nowhere a listener fades into the room it walks into.
    Walk(0, kFrame, 5, 5, 5);
    // The state before this walk was kInRoom with no room, not kNoRoom, which is why entering
    // fades here but is instant on a listener's first walk.
    EXPECT_EQ(Listener(0).nState, eListener::kFading);
    EXPECT_EQ(Listener(0).pNextRoom, &Instance(0));
}

// The table holds eight instances. Rooms start at x = 0, 10 and so on up to 80, so a listener at x
// = 85 stands in the ninth.
TEST_F(Listeners, ANinthRoomLeavesItsListenerOutside) {
    std::vector<eRoom*> rooms;
    for (int i = 0; i < 9; ++i) rooms.push_back(AddRoom(10.0f * static_cast<float>(i)));
    EnterWorld();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(eAudio::RequestRoomInstance(rooms[i]), &Instance(i));
    EXPECT_EQ(eAudio::RequestRoomInstance(rooms[3]), &Instance(3)) << "a room keeps its instance";
    EXPECT_EQ(eAudio::QueryRoomInstance(rooms[8]), nullptr);
    Walk(0, kFrame, 85, 5, 5);
    EXPECT_EQ(Listener(0).nState, eListener::kNoRoom);
    EXPECT_EQ(Listener(0).pRoom, nullptr);
    Walk(1, kFrame, 5, 5, 5);
    EXPECT_EQ(Listener(1).pRoom, &Instance(0)) << "a claimed room still takes listeners";
}

// Giving an occupied instance to another room must clear the links on both sides: the listener's
// pRoom, and the instance's slot and count. Otherwise the listener would stay tied to an instance
// that now describes B.
TEST_F(Listeners, ReclaimingAnInstanceUnlinksItsListeners) {
    eRoom* a = AddRoom(0.0f);
    eRoom* b = AddRoom(10.0f);
    EnterWorld();
    SetAcoustics(a, {}, Ambience());
    Walk(0, kFrame, 5, 5, 5);
    const eSound2DHandle ambience = Instance(0).hAmbience;
    ASSERT_TRUE(ambience);
    Instance(0).SetRoom(b);
    EXPECT_EQ(Listener(0).pRoom, nullptr);
    EXPECT_EQ(Instance(0).nRefCount, 0);
    EXPECT_EQ(Instance(0).pListeners[0], nullptr);
    EXPECT_EQ(Instance(0).hRoom.Get(), b);
    // A room with an empty DSP list still gets a bus when a listener enters it, so -1 means that
    // the old bus was given up and none has been requested for B.
    EXPECT_EQ(Instance(0).nBus, -1);
    eSound::Update2D(kFrame);
    EXPECT_FALSE(ambience) << "the old ambience stopped";
}

// The ambience does not depend on the bus. The DSP list does: with nBus at -1 there is no entry in
// the bus table to attach it to.
TEST_F(Listeners, WithoutAFreeBusTheRoomStillPlaysItsAmbience) {
    eRoom* a = AddRoom(0.0f);
    EnterWorld();
    SetAcoustics(a, {Make<eSoundDSPReverb>()}, Ambience());
    for (int i = eAudio::kFirstEnvironmentBus; i < eAudio::kNumDSPBusses; ++i) eAudio::s_dspBusses[i].bInUse = true;
    eAudio::ClearDSPCalls();
    Walk(0, kFrame, 5, 5, 5);
    EXPECT_EQ(Instance(0).nBus, -1);
    EXPECT_EQ(eAudio::s_nDSPCalls, 0) << "nothing attached to a bus the room does not hold";
    EXPECT_TRUE(Instance(0).hAmbience);
}

// There are four listeners and eight room instances. Compared as an unsigned number, -1 becomes
// 4294967295, so one test against the count turns away negative and too large indices alike.
TEST_F(Listeners, ListenerIndicesAreCheckedUnsigned) {
    EXPECT_EQ(eAudio::GetListener(0), &Listener(0));
    EXPECT_EQ(eAudio::GetListener(3), &Listener(3));
    EXPECT_EQ(eAudio::GetListener(4), nullptr);
    EXPECT_EQ(eAudio::GetListener(-1), nullptr);
    EXPECT_EQ(eAudio::GetRoomInstance(8), nullptr);
    EXPECT_EQ(eAudio::GetRoomInstance(7)->GetIndex(), 7);
}

// A count of zero with null arrays is a valid call. The room runs from x = -5 to 5, so it contains
// the origin that stands in for listener 0.
TEST_F(Listeners, FacadeUpdateWithoutListenersUsesTheOrigin) {
    AddRoom(-5.0f);
    EnterWorld();
    eAudio::Update(kFrame, 0, nullptr, nullptr);
    EXPECT_EQ(Listener(0).nState, eListener::kInRoom);
    EXPECT_EQ(Listener(0).pRoom, &Instance(0));
    EXPECT_EQ(Listener(1).nState, eListener::kNoRoom) << "only listener 0 stands for the missing ones";
}

// --- Saved forms ------------------------------------------------------------------------------

// Listener 0 fading from A to B while listener 1 stays in A.
class SavedRooms : public TwoRooms {
protected:
    // Listener 1 must be in A before listener 0 leaves, so that both hold instance 0. The second
    // walk to x = 15 takes the fade to step 11, about -1.65 dB, so the saved fader is well clear
    // of its starting value.
    void SetUp() override {
        TwoRooms::SetUp();
        SetAcoustics(b, {}, ambience);
        Walk(0, kFrame, 5, 5, 5);
        Walk(1, kFrame, 6, 5, 5);
        Walk(0, kFrame, 15, 5, 5);
        Walk(0, kFrame, 15, 5, 5);
    }
    // Restore has to read in the same order, listeners before room instances. The buffer is
    // trimmed to the bytes written, so that losing even the last byte cuts into real data, which
    // the damage test relies on.
    std::vector<uint8_t> Save() {
        std::vector<uint8_t> bytes(1024);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        for (const eListener& l : eAudio::s_listeners) l.Write(out);
        for (const eAudioRoomInstance& r : eAudio::s_audioRooms) r.Write(out);
        bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        return bytes;
    }
    // Reads into a clean facade; answers whether the stream read whole.
    bool Restore(const std::vector<uint8_t>& bytes, size_t size) {
        eSound::StopAllSounds();
        ResetSpatialState();
        cInStream in(bytes.data(), static_cast<int>(size));
        for (eListener& l : eAudio::s_listeners) l.Read(in);
        for (eAudioRoomInstance& r : eAudio::s_audioRooms) r.Read(in);
        return !in.IsUnderflow() && !in.HasUnresolvedReference();
    }
};

TEST_F(SavedRooms, RoundTripRestoresLinksAndStartsNothing) {
    const eAudioFader fader = Listener(0).fader;
    const eSound2DHandle ambiences[2] = {Instance(0).hAmbience, Instance(1).hAmbience};
    const std::vector<uint8_t> bytes = Save();
    ASSERT_TRUE(Restore(bytes, bytes.size()));
    EXPECT_EQ(Listener(0).pRoom, &Instance(0));
    EXPECT_EQ(Listener(0).pNextRoom, &Instance(1));
    EXPECT_EQ(Listener(0).nState, eListener::kFading);
    EXPECT_EQ(Listener(0).fader.vCurrent.fLevel, fader.vCurrent.fLevel);
    EXPECT_EQ(Listener(0).fader.fStep, fader.fStep);
    EXPECT_EQ(Listener(1).pRoom, &Instance(0));
    EXPECT_EQ(Listener(1).nState, eListener::kInRoom);
    EXPECT_EQ(Listener(2).nState, eListener::kNoRoom);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Instance(i).nBus, eAudio::kFirstEnvironmentBus + i);
        EXPECT_EQ(Instance(i).hRoom.Get(), i ? b : a);
        // The raw value is compared, not the sound behind it: Restore stopped the sounds, and this
        // stream holds handles to them, not the sounds themselves.
        EXPECT_EQ(Instance(i).hAmbience.nValue, ambiences[i].nValue);
    }
    EXPECT_EQ(Instance(0).nRefCount, 2);
    EXPECT_EQ(Instance(0).pListeners[0], &Listener(0));
    EXPECT_EQ(Instance(0).pListeners[1], &Listener(1));
    EXPECT_EQ(Instance(1).pListeners[0], &Listener(0));
    EXPECT_EQ(Instance(2).hRoom.Get(), nullptr);
    // Nothing was started: no bus requested, no 2-D sound playing.
    for (const eAudioDSPBus& bus : eAudio::s_dspBusses) EXPECT_FALSE(bus.bInUse);
    for (int i = 0; i < eSound::s_nSounds2D; ++i) EXPECT_FALSE(eSound::s_sounds2D[i].IsPlaying());
}

TEST_F(SavedRooms, IndicesOutsideTheArraysRestoreAsNoneAndFailTheStream) {
    // Stream positions (in bits) of the fields: a listener is two 32-bit indices, the
    // fader and the state; the room instances follow the four listeners.
    struct Field {
        const char* what;
        void (*write)(cOutStream&, int);
        int value;
        bool fails;
    };
    auto listenerWith = [](cOutStream& out, int room) {
        out.Write(room, 32, true);
        out.Write(-1, 32, true);
        eAudioFader().Write(out);
        out.Write(0, 32, true);
    };
    auto roomWith = [](cOutStream& out, int bus) {
        out.Write(bus, 32, true);
        out.Write(cHandle());
        out.Write(0, 32, true);
        eSound2DHandle().Write(out);
        for (int i = 0; i < 4; ++i) out.Write(-1, 32, true);
    };
    // The count is 1 to match the one filled slot. Slot 0 takes listener 3 without complaint, so
    // the reader checks the range of an index and not whether it fits its slot.
    auto slotWith = [](cOutStream& out, int listener) {
        out.Write(-1, 32, true);
        out.Write(cHandle());
        out.Write(1, 32, true);
        eSound2DHandle().Write(out);
        out.Write(listener, 32, true);
        for (int i = 0; i < 3; ++i) out.Write(-1, 32, true);
    };
    // The values sit around the limits: rooms are valid from 0 to 7, listeners from 0 to 3 and
    // environment buses from 2 to 9, while -1 means none and is no failure. The unary plus turns a
    // lambda into a plain function pointer, which the loop compares to choose the record type.
    const Field fields[] = {
        {"room index -1", +listenerWith, -1, false}, {"room index 7", +listenerWith, 7, false},
        {"room index 8", +listenerWith, 8, true},    {"room index -2", +listenerWith, -2, true},
        {"bus -1", +roomWith, -1, false},            {"bus 2", +roomWith, 2, false},
        {"bus 9", +roomWith, 9, false},              {"bus 1", +roomWith, 1, true},
        {"bus 10", +roomWith, 10, true},             {"listener 3", +slotWith, 3, false},
        {"listener 4", +slotWith, 4, true},          {"listener -5", +slotWith, -5, true},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        std::vector<uint8_t> bytes(256);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        f.write(out, f.value);
        cInStream in(bytes.data(), out.NumBytesWritten());
        if (f.write == +listenerWith) {
            eListener l;
            l.Read(in);
            EXPECT_EQ(l.pRoom, f.value >= 0 && !f.fails ? &Instance(f.value) : nullptr);
        } else if (f.write == +roomWith) {
            eAudioRoomInstance r;
            r.Read(in);
            EXPECT_EQ(r.nBus, f.fails ? -1 : f.value);
        } else {
            eAudioRoomInstance r;
            r.Read(in);
            EXPECT_EQ(r.pListeners[0], f.fails ? nullptr : &Listener(f.value));
        }
        EXPECT_EQ(in.HasUnresolvedReference(), f.fails);
    }
}

// Damage may go unnoticed by the reader, so after each read the facade runs one frame inside the
// world and one outside it. That drives entering, fading and releasing with whatever links the
// stream gave.
TEST_F(SavedRooms, DamagedStreamsFailWithoutHarm) {
    FloatTrapsOff traps;
    const std::vector<uint8_t> bytes = Save();
    auto play = [&]() {
        // A frame of every listener in the world, then the world goes.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < eAudio::kNumListeners; ++i) Walk(i, kFrame, 5, 5, 5);
            eAudio::s_pWorld = nullptr;
        }
        eAudio::s_pWorld = &world;
    };
    for (size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(Restore(bytes, size)) << size;
        eAudio::s_pWorld = &world;
        play();
    }
    // Restore's answer is not asserted here, because a flipped bit may give another valid value,
    // such as a different fader level. Bit 13, for example, is mask 0x20 in byte 1.
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        Restore(flipped, flipped.size());
        eAudio::s_pWorld = &world;
        play();
    }
    eSound::StopAllSounds();
    for (const eAudioRoomInstance& r : eAudio::s_audioRooms) {
        EXPECT_GE(r.nBus, -1);
        EXPECT_LT(r.nBus, eAudio::kNumDSPBusses);
    }
}

}  // namespace
