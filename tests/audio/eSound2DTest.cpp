// The table of two-dimensional sounds, its handles, and the saved and replicated
// forms of sounds.
#include <vector>

#include "core/cStream.h"
#include "tests/audio/SoundFixture.h"
#include "tests/support/FloatTraps.h"

namespace {

using Sound2D = fixture::SoundTest;

// The low byte of a handle is its slot, and slots are handed out from 0 upwards. Once the table is
// full, a play returns a false handle instead of taking over a slot.
TEST_F(Sound2D, FullTableRefuses) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    for (int i = 0; i < eSound::s_nSounds2D; ++i) {
        const eSound2DHandle h = eSound::Play2D(eSound::ePlayInfo(e, 0));
        ASSERT_TRUE(h);
        EXPECT_EQ(h.nValue & 0xFF, i);
        EXPECT_TRUE(h.Get()->GetSoundFlags() & eSound::kTwoD);
    }
    EXPECT_FALSE(eSound::Play2D(eSound::ePlayInfo(e, 0)));
}

// Stop(true) frees slot 0 at once and the next play takes it again. The slots match, so it is the
// seed in the upper byte that tells the old handle from the new.
TEST_F(Sound2D, OldHandlesReadNull) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    const eSound2DHandle first = eSound::Play2D(eSound::ePlayInfo(e, 0));
    ASSERT_TRUE(first);
    first.Get()->Stop(true);
    EXPECT_FALSE(first);
    const eSound2DHandle second = eSound::Play2D(eSound::ePlayInfo(e, 0));
    EXPECT_EQ(second.nValue & 0xFF, first.nValue & 0xFF);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), &eSound::s_sounds2D[0]);
    eSound2DHandle far;
    // Seed 1, slot 200: a slot past the end of the table has to read null before it is used as an
    // index.
    far.nValue = 0x0100 | 200;
    EXPECT_EQ(far.Get(), nullptr);
}

// A handle is seed << 8 | slot, so seed 1 with slot 3 gives 0x0103, or 259. After 255 the seed
// goes back to 1 and skips 0, because seed 0 with slot 0 would make the value 0.
TEST_F(Sound2D, SeedsRunOneTo255) {
    eSound::s_n2DHandleSeed = 0;
    for (int i = 1; i <= 255; ++i) EXPECT_EQ(eSound2DHandle::Create(3).nValue, i << 8 | 3);
    const eSound2DHandle next = eSound2DHandle::Create(0);
    EXPECT_EQ(next.nValue, 1 << 8);
    EXPECT_NE(next.nValue, 0);
}

// The release graph runs for 0.5 s and an update of 60 ticks is 0.1 s, so the effect still plays
// after four updates and is gone after the fifth. The time counts from the stop, whatever the age
// of a sound.
TEST_F(Sound2D, StopReleasesEverySlotOfTheEffect) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(5.0f));
    AddGraph(e, eSoundGraph::kInputTime, eSoundGraph::kOutputVolume, eSoundGraph::kRelease,
             {{0.0f, 1.0f}, {0.5f, 0.5f}});
    eSoundEffect* other = Effect(eSoundEffect::kSequence);
    AddData(other, Wave(5.0f));
    eSound::Play2D(eSound::ePlayInfo(e, 0));
    eSound::Update2D(cTimeValue(60));
    eSound::Play2D(eSound::ePlayInfo(other, 0));
    eSound::Play2D(eSound::ePlayInfo(e, 0));
    eSound::Play2D(eSound::ePlayInfo(e, 0));
    for (int i = 0; i < 3; ++i) eSound::Update2D(cTimeValue(60));
    eSound::Stop2D(e);
    EXPECT_TRUE(eSound::IsPlaying2D(e));
    for (int slot : {0, 2, 3}) EXPECT_EQ(eSound::s_sounds2D[slot].root.nState, eSoundTrackInstance::kStopping);
    EXPECT_EQ(eSound::s_sounds2D[1].root.nState, eSoundTrackInstance::kPlaying);
    for (int i = 0; i < 4; ++i) eSound::Update2D(cTimeValue(60));
    EXPECT_TRUE(eSound::IsPlaying2D(e));
    eSound::Update2D(cTimeValue(60));
    EXPECT_FALSE(eSound::IsPlaying2D(e));
    EXPECT_TRUE(eSound::IsPlaying2D(other));
}

TEST_F(Sound2D, SavedStateBringsBackSlotsTreesAndGroups) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
    eSoundDataMap* data = Wave(3.0f);
    AddData(e, data);
    e->aParamDefaults.SetSize(2, 0.0f);
    eSound::Play2D(eSound::ePlayInfo(e, 0)).Get()->Stop(true);  // slot 0 free again
    const eSound2DHandle h = eSound::Play2D(eSound::ePlayInfo(e, 0));
    ASSERT_EQ(h.nValue & 0xFF, 0);
    h.Get()->SetParam(1, 1.0f, 2.0f);
    // The first update starts the sound and adds no time, so six updates make 5 * 0.1 s = 0.5 s.
    // The parameter moves to 1 over 2 s and stands at 0.5 / 2 = 0.25, as checked after the read.
    for (int i = 0; i < 6; ++i) eAudio::Update(cTimeValue(60), 0, nullptr, nullptr);  // 0.5 s after the first
    ASSERT_GE(FirstData(*h.Get())->nChannel, 0);
    eAudio::PauseGroup(group, 0);
    std::vector<uint8_t> buffer(4096);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    eAudio::Write(out);
    ASSERT_FALSE(out.IsOverflow());
    // The group is resumed and a second sound started after the save, so the read has to bring
    // back the pause and clear slot 1.
    eAudio::ResumeGroup(group, 0);
    eSound::Play2D(eSound::ePlayInfo(e, 0));

    cInStream in(buffer.data(), out.NumBytesWritten());
    eAudio::Read(in);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_FALSE(in.HasUnresolvedReference());
    ASSERT_EQ(h.Get(), &eSound::s_sounds2D[0]);
    eSound& s = *h.Get();
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_FALSE(eSound::s_sounds2D[1].IsPlaying());
    EXPECT_FLOAT_EQ(s.fParam[1], 0.25f);
    EXPECT_FLOAT_EQ(s.fParamTarget[1], 1.0f);
    eSoundTrackDataInstance* d = FirstData(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nState, eSoundTrackInstance::kPlaying);
    EXPECT_FLOAT_EQ(d->fPlayTime, 0.5f);
    // Voices are not part of the saved form. The data track comes back without one and gets a new
    // voice in the next update once the group is resumed.
    EXPECT_EQ(d->nChannel, -1);
    EXPECT_TRUE(group->instance.IsPaused());
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 1);

    eAudio::ResumeGroup(group, 0);
    eAudio::Update(cTimeValue(0), 0, nullptr, nullptr);
    ASSERT_GE(d->nChannel, 0);
    EXPECT_EQ(VoiceOffset(d->nChannel, data), 2u * 6304u);  // 0.5 s
}

TEST_F(Sound2D, SavedChildOutsideTheEffectFailsTheRead) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(3.0f));
    AddData(e, Wave(3.0f));
    eSound::ePlayInfo info(e, 0);
    // Bit 1 picks the second track alone, so the saved tree has a child with index 1. That track
    // is deleted before the read, which leaves index 0 as the only valid one.
    info.nTrackMask = 0b10;
    ASSERT_TRUE(eSound::Play2D(info));
    std::vector<uint8_t> buffer(4096);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    eSound::WriteAll2D(out);
    eSound::StopAllSounds();
    e->aTracks.DeleteItem(1);
    e->ClearRandomTracksPlayed();
    cInStream in(buffer.data(), out.NumBytesWritten());
    eSound::ReadAll2D(in);
    EXPECT_TRUE(in.HasUnresolvedReference());
    EXPECT_FALSE(eSound::s_sounds2D[0].IsPlaying());
    EXPECT_EQ(eSound::GetFirstPlayed(), nullptr);
}

TEST_F(Sound2D, ReplicatedSoundsRestartOnlyForANewPlay) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(3.0f));
    e->aParamDefaults.SetSize(1, 0.0f);
    eSound here(nullptr), peer(nullptr);
    here.Play(eSound::ePlayInfo(e, 0));
    here.SetParam(0, 0.75f, 1.0f);
    for (int i = 0; i < 3; ++i) here.Update(cTimeValue(60));
    auto send = [&](std::vector<uint8_t>& buffer) {
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), true);
        here.Write(out, false);
        cInStream in(buffer.data(), out.NumBytesWritten());
        peer.Read(in, false);
        return out.GetCRC();
    };
    std::vector<uint8_t> buffer(256);
    send(buffer);
    ASSERT_TRUE(peer.IsPlaying());
    EXPECT_EQ(peer.nPlayCount, here.nPlayCount);
    EXPECT_EQ(static_cast<int>(peer.root.tElapsed), 120);
    EXPECT_FLOAT_EQ(peer.fParamTarget[0], 0.75f);
    const eSoundTrackInstance* child = peer.root.GetFirstChild();
    // The peer runs ahead to 180 ticks while the sender stays at 120. The same play count arrives
    // again, so neither the tree nor the time is touched; taking the time over would put it back
    // to 120.
    peer.Update(cTimeValue(60));
    peer.Update(cTimeValue(60));
    send(buffer);
    EXPECT_EQ(peer.root.GetFirstChild(), child);
    EXPECT_EQ(static_cast<int>(peer.root.tElapsed), 180);
    here.Play(eSound::ePlayInfo(e, 0));
    // The new play count makes the peer start over and take the sender's time: five updates, the
    // first adding none, give 4 * 60 = 240 ticks.
    for (int i = 0; i < 5; ++i) here.Update(cTimeValue(60));
    send(buffer);
    EXPECT_EQ(peer.nPlayCount, 2);
    EXPECT_EQ(static_cast<int>(peer.root.tElapsed), 240);
    // A stop that was not a release on this side still lets the peer's tracks release.
    here.Stop(true);
    send(buffer);
    EXPECT_EQ(peer.root.nState, eSoundTrackInstance::kStopping);
}

// The checksum leaves out the elapsed time, so a sound that merely plays on does not look changed.
TEST_F(Sound2D, ReplicationChecksumIgnoresTheTime) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(3.0f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    std::vector<uint32_t> crcs;
    std::vector<std::vector<uint8_t>> bytes;
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> buffer(64);
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), true);
        s.Write(out, false);
        crcs.push_back(out.GetCRC());
        bytes.push_back(buffer);
        for (int k = 0; k < 4; ++k) s.Update(cTimeValue(60));
    }
    EXPECT_EQ(crcs[0], crcs[1]);
    EXPECT_EQ(crcs[1], crcs[2]);
    EXPECT_NE(bytes[1], bytes[2]);  // the time itself did travel
}

TEST_F(Sound2D, DamagedStreamsFailWithoutHarm) {
    FloatTrapsOff traps;
    eSoundEffect* e = Effect(eSoundEffect::kAll);
    AddData(e, Wave(1.0f));
    AddNested(e, Effect(eSoundEffect::kSequence));
    e->aParamDefaults.SetSize(3, 0.0f);
    // Measured after the assets are made and before the first play, so a track instance left over
    // at the end shows as a difference.
    const unsigned int unused = eAudio::s_instancePool.GetAllocator()->GetUsedSize();
    eSound::Play2D(eSound::ePlayInfo(e, 0));
    eSound::Play2D(eSound::ePlayInfo(e, 0));
    eSound::Update2D(cTimeValue(60));
    eSound::Update2D(cTimeValue(60));
    std::vector<uint8_t> save(4096), net(256);
    cOutStream saveOut(save.data(), static_cast<int>(save.size()), false);
    eSound::WriteAll2D(saveOut);
    cOutStream netOut(net.data(), static_cast<int>(net.size()), false);
    eSound::s_sounds2D[0].Write(netOut, false);
    const int saveBytes = saveOut.NumBytesWritten(), netBytes = netOut.NumBytesWritten();

    auto readSave = [&](const std::vector<uint8_t>& bytes, int size) {
        cInStream in(bytes.data(), size);
        eSound::ReadAll2D(in);
        eSound::Update2D(cTimeValue(60));
        eSound::StopAllSounds();
    };
    // The sound is local to the lambda, so its destruction has to take it off the list of played
    // sounds and free its track instances.
    auto readNet = [&](const std::vector<uint8_t>& bytes, int size) {
        eSound s(nullptr);
        cInStream in(bytes.data(), size);
        s.Read(in, false);
        s.Update(cTimeValue(60));
    };
    // No result is asserted for the reads, since a flipped bit may still give a valid record. What
    // counts is that the list, the group's count and the pool are back at their starting values
    // afterwards.
    for (int size = 0; size < saveBytes; ++size) readSave(save, size);
    for (int size = 0; size < netBytes; ++size) readNet(net, size);
    for (int bit = 0; bit < saveBytes * 8; ++bit) {
        std::vector<uint8_t> flipped(save.begin(), save.begin() + saveBytes);
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        readSave(flipped, saveBytes);
    }
    for (int bit = 0; bit < netBytes * 8; ++bit) {
        std::vector<uint8_t> flipped(net.begin(), net.begin() + netBytes);
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        readNet(flipped, netBytes);
    }
    EXPECT_EQ(eSound::GetFirstPlayed(), nullptr);
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 0);
    // Track instances a damaged record made are freed with it.
    EXPECT_EQ(eAudio::s_instancePool.GetAllocator()->GetUsedSize(), unused);
}

}  // namespace
