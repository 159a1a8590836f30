// Stream playback: stream files on the disc read by the reader threads into their
// rings while the mixer is stepped, the voices started, refilled, switched to their
// end and finished; stops, bad and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "audio/eAudio.h"
#include "audio/eAudioPlatformStreamer_wii.h"
#include "core/cLanguage.h"
#include "sdk/ax.h"
#include "sdk/os.h"
#include "tests/audio/AudioFixture.h"
#include "tests/support/ContainerWriter.h"

namespace {

using fixture::AudioPlatformTest;

// 131,072 bytes, the figure behind the sums below: a 300,000-byte stream takes two whole halves
// and leaves 37,856 bytes for a third fill. Offsets into a ring are in bytes, while voice
// addresses count nibbles, two to the byte.
constexpr int kHalf = eAudioPlatformStreamer::kHalfBytes;
constexpr int kRing = eAudioPlatformStreamer::kRingBytes;

bool AllZero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// One channel of stream data: the bytes as they are, with a decoder record of its own.
sound::Wave Channel(const std::vector<uint8_t>& bytes, int16_t mark) {
    sound::Wave w;
    w.frames = bytes;
    // Each coefficient differs from its neighbours and from the other channel's: mark 100 gives
    // coefs[3] = 103. A decoder record that is shifted, or copied from the wrong channel,
    // therefore shows up in the checks on s.adpcm.
    for (int i = 0; i < 16; ++i) w.coefs[i] = static_cast<int16_t>(mark + i);
    w.yn1 = mark;
    return w;
}

// Drives the streaming code in lockstep: the mixer moves only when a test steps it, and the reader
// thread is waited for before its fields are looked at. Tests that need a stop or a second sound
// to land during a fill call PlatformUpdate directly and do the waiting later.
class AudioStreamTest : public AudioPlatformTest {
protected:
    // A streamed sound whose stream file holds `file`.
    eSoundData* Streamed(int channels, bool loop, const std::vector<uint8_t>& file, const char* dir = "Sounds") {
        sound::SoundData d;
        d.streamed = true;
        d.channels = channels;
        d.loop = loop;
        // The sound is loaded before its file is written because the file name is made from the
        // loaded sound's GUID. The file need only be on the disc by the time the reader opens it,
        // in a later stream step.
        eSoundDataMap* s = Load(d);
        disc.Write(std::string(dir) + "/" + Name(s), file);
        return s;
    }
    // Both GUID words as eight upper-case hex digits, zero-padded: 0x0BADF00D and 0x77 give
    // 0BADF00D00000077.str. The std::string copies the text before the temporary cStr is
    // destroyed.
    static std::string Name(const eSoundData* s) {
        return cStr("%08X%08X.str", s->GetGUID().a, s->GetGUID().b).Get();
    }

    eAudioPlatformStreamer& Reader(int i = 0) { return eAudioPlatform::s_streamers[i]; }

    // One frame's stream step, then the reader's run (if it started one) to its end.
    void Update(eAudioPlatformStreamer& s) {
        // The order matters: the step may set the reader's thread going, and the wait makes its
        // results readable. A failed ASSERT here leaves only this helper, so the calling test is
        // marked failed but runs on.
        eAudio::PlatformUpdate(0);
        ASSERT_TRUE(WaitIdle(s));
    }

    // Steps the mixer `periods` at a time, with a stream step after each, until `done`.
    bool PlayUntil(eAudioPlatformStreamer& s, int periods, const std::function<bool()>& done, int limit = 100000) {
        // The limit counts mixer periods, not rounds: 100,000 at 50 a time is 2,000 rounds. The
        // condition is tested only once the reader is idle, so it can read the reader's fields,
        // and at least one step is taken before the first test. False means either a reader that
        // never came to rest or a limit used up.
        for (int stepped = 0; stepped < limit; stepped += periods) {
            host::StepAIDMA(periods);
            eAudio::PlatformUpdate(0);
            if (!WaitIdle(s)) return false;
            if (done()) return true;
        }
        return false;
    }

    // A byte address as the audio hardware sees it. Callers double it to compare with a voice's
    // nibble address, or halve the voice's address to compare in bytes.
    u32 Ring(const eAudioPlatformStreamer& s, int i) const { return OSCachedToPhysical(s.ring[i]); }
};

// Follows one stream through three fills: half 0, half 1, then half 0 again with the remainder.
// The voice loops round the ring until the data's end lies ahead of it in the half it is playing;
// only then may the loop go off.
TEST_F(AudioStreamTest, AMonoStreamFillsHalfByHalfThenEndsAfterItsLastByte) {
    const std::vector<uint8_t> data = fixture::RandomBytes(300000, 7);
    eAudioChannel* ch = Play(Streamed(1, false, sound::StreamFile({Channel(data, 100)})), Centre());
    eAudioPlatformStreamer& s = Reader();
    ASSERT_EQ(ch->pPlatform, s.pChannel);
    // Playing a stream only claims the channel. The voices wait for the first half to be filled,
    // which takes a stream step and a reader run.
    EXPECT_EQ(ch->pPlatform->nFlags, eAudioPlatformChannel::kInUse);
    EXPECT_FALSE(eAudio::HasChannelStarted(ch));

    Update(s);  // the request: the file opens and half 0 fills
    EXPECT_EQ(s.nState, 1);
    EXPECT_EQ(s.nFillHalf, 0);
    EXPECT_EQ(s.nDataRead, kHalf);
    EXPECT_EQ(0, memcmp(s.ring[0], data.data(), kHalf));
    EXPECT_EQ(s.adpcm[0].coefs[3], 103);
    EXPECT_EQ(s.adpcm[0].yn1, 100);

    Update(s);  // the voices start at half 0 and half 1 fills
    AXVPB* v = ch->pPlatform->pVoices[0];
    // Voice addresses are in nibbles, hence twice the byte address. Loop and end addresses are
    // each split over two 16-bit words and are joined again below.
    const u32 ring = 2 * Ring(s, 0);
    const AXVPB started = host::AXVoiceSnapshot(v);
    EXPECT_TRUE(eAudio::HasChannelStarted(ch));
    EXPECT_EQ(started.state, AX_PB_STATE_RUN);
    EXPECT_EQ(started.type, AX_PB_TYPE_STREAM);
    EXPECT_EQ(started.addr.loopFlag, AX_PB_LOOP_ON);
    EXPECT_EQ(fixture::CurrentAddress(v), ring);
    // Looping from the ring's last nibble to its first keeps the voice circling while the reader
    // refills the half it has left.
    EXPECT_EQ(static_cast<u32>(started.addr.loopAddressHi) << 16 | started.addr.loopAddressLo, ring);
    EXPECT_EQ(static_cast<u32>(started.addr.endAddressHi) << 16 | started.addr.endAddressLo, ring + 2 * kRing - 1)
        << "the ring's last nibble";
    EXPECT_EQ(s.nFillHalf, 1);
    EXPECT_EQ(0, memcmp(s.ring[0] + kHalf, data.data() + kHalf, kHalf));

    // Into half 1: half 0 takes the last 37,856 bytes and 93,216 zeros.
    ASSERT_TRUE(PlayUntil(s, 50, [&] { return s.nFillHalf == 0; }));
    EXPECT_TRUE(s.bEndOfData);
    EXPECT_EQ(s.nEndHalf, 0);
    EXPECT_EQ(0, memcmp(s.ring[0], data.data() + 2 * kHalf, 37856));
    EXPECT_TRUE(AllZero(s.ring[0] + 37856, 93216));
    // The end address is a byte address and marks the first byte after the data, where the zeros
    // begin.
    EXPECT_EQ(s.nEndAddr, Ring(s, 0) + 37856);
    EXPECT_FALSE(s.file.IsOpen());
    EXPECT_FALSE(s.bLoopOff) << "the voices are still in half 1";

    // The loop goes off when the voices wrap into half 0.
    for (int i = 0;; ++i) {
        // The position is taken before the update, so it is the one the update acts on. Comparing
        // for equality on each round catches a loop turned off too early, which would cut off half
        // 1, as well as one turned off too late.
        ASSERT_LT(i, 10000);
        host::StepAIDMA(20);
        const u32 at = fixture::CurrentAddress(v) / 2;
        eAudio::PlatformUpdate(0);
        const bool inHalf0 = at < Ring(s, 0) + kHalf;
        ASSERT_EQ(s.bLoopOff, inHalf0) << at - Ring(s, 0);
        if (inHalf0) break;
    }
    const AXVPB off = host::AXVoiceSnapshot(v);
    // Besides clearing the flag, the switch moves the loop address out of the ring to the zero
    // buffer, so it no longer points at stream data.
    EXPECT_EQ(off.addr.loopFlag, AX_PB_LOOP_OFF);
    EXPECT_EQ(static_cast<u32>(off.addr.loopAddressHi) << 16 | off.addr.loopAddressLo,
              eAudioPlatform::ZeroBufferAddress());

    // Finished once voice 0 has passed the 37,856th byte of half 0.
    for (int i = 0;; ++i) {
        // One period at a time, to catch the very update in which the voice is first seen at or
        // past the end. Until then the channel must stay playing and in use; in that update it
        // must be released and its voice stopped.
        ASSERT_LT(i, 10000);
        host::StepAIDMA(1);
        const u32 at = fixture::CurrentAddress(v) / 2;
        eAudio::PlatformUpdate(0);
        if (at < Ring(s, 0) + 37856) {
            ASSERT_TRUE(eAudio::IsChannelPlaying(ch)) << at - Ring(s, 0);
            ASSERT_TRUE(ch->pPlatform->IsInUse());
        } else {
            EXPECT_FALSE(eAudio::IsChannelPlaying(ch));
            EXPECT_FALSE(ch->pPlatform->IsInUse());
            EXPECT_EQ(host::AXVoiceSnapshot(v).state, AX_PB_STATE_STOP);
            break;
        }
    }
}

TEST_F(AudioStreamTest, AStereoStreamSplitsEachUnitAndStartsBothVoicesInOneHalf) {
    // Different seeds, so swapped or wrongly interleaved channels fail the comparisons. At 100,000
    // bytes a side, each channel fits in one 131,072-byte half with 31,072 to spare.
    const std::vector<uint8_t> left = fixture::RandomBytes(100000, 1), right = fixture::RandomBytes(100000, 2);
    eAudioChannel* ch = Play(Streamed(2, false, sound::StreamFile({Channel(left, 10), Channel(right, 20)})),
                             eSoundControls(true));
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    EXPECT_EQ(0, memcmp(s.ring[0], left.data(), left.size()));
    EXPECT_EQ(0, memcmp(s.ring[1], right.data(), right.size()));
    // Everything fits the first half: zeros follow in both rings, (262,144 - 200,000) / 2 each.
    EXPECT_TRUE(s.bEndOfData);
    EXPECT_TRUE(AllZero(s.ring[0] + 100000, 31072));
    EXPECT_TRUE(AllZero(s.ring[1] + 100000, 31072));
    // One end address serves both channels. It is measured in ring 0, since the two rings hold
    // equal amounts.
    EXPECT_EQ(s.nEndAddr, Ring(s, 0) + 100000);
    EXPECT_EQ(s.adpcm[0].yn1, 10);
    EXPECT_EQ(s.adpcm[1].yn1, 20);
    Update(s);
    ASSERT_EQ(ch->pPlatform->nVoices, 2);
    // Each voice begins at the start of its own ring, and both are set going by the same stream
    // step, which keeps the two sides together.
    EXPECT_EQ(fixture::CurrentAddress(ch->pPlatform->pVoices[0]), 2 * Ring(s, 0));
    EXPECT_EQ(fixture::CurrentAddress(ch->pPlatform->pVoices[1]), 2 * Ring(s, 1));
    EXPECT_EQ(host::AXVoiceSnapshot(ch->pPlatform->pVoices[1]).state, AX_PB_STATE_RUN);
    EXPECT_EQ(s.nState, -1) << "nothing more to read";
    // The two sides are panned to opposite ends, 0 for the first channel and 127 for the second.
    EXPECT_EQ(host::GetMIXChannel(ch->pPlatform->pVoices[0]).pan, 0);
    EXPECT_EQ(host::GetMIXChannel(ch->pPlatform->pVoices[1]).pan, 127);
}

TEST_F(AudioStreamTest, AShortLoopingStreamFillsWholeCopiesAndGoesOnWhereItStopped) {
    const std::vector<uint8_t> data = fixture::RandomBytes(50000, 3);
    Play(Streamed(1, true, sound::StreamFile({Channel(data, 0)})), Centre());
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    EXPECT_EQ(0, memcmp(s.ring[0], data.data(), 50000));
    EXPECT_EQ(0, memcmp(s.ring[0] + 50000, data.data(), 50000));
    EXPECT_EQ(0, memcmp(s.ring[0] + 100000, data.data(), 31072));
    // For a looping stream this is the position within the data, not a running total: 131,072 - 2
    // x 50,000 = 31,072. The next fill resumes there, so its first piece is the remaining 50,000 -
    // 31,072 = 18,928 bytes.
    EXPECT_EQ(s.nDataRead, 31072);
    EXPECT_FALSE(s.bEndOfData);
    Update(s);  // start, and the next half
    EXPECT_EQ(s.nFillHalf, 1);
    EXPECT_EQ(0, memcmp(s.ring[0] + kHalf, data.data() + 31072, 18928));
    EXPECT_EQ(0, memcmp(s.ring[0] + kHalf + 18928, data.data(), 50000));
}

TEST_F(AudioStreamTest, AStreamStoppedBeforeItsFirstFillIsFreeAtOnceAndItsFileClosedOnTheNextRun) {
    const std::vector<uint8_t> data = fixture::RandomBytes(200000, 4);
    eAudioChannel* ch = Play(Streamed(1, false, sound::StreamFile({Channel(data, 0)})), Centre());
    eAudioPlatformStreamer& s = Reader();
    // Called directly rather than through Update, which would wait for the fill to finish. The
    // checks below must hold however far the thread has got when the stop arrives.
    eAudio::PlatformUpdate(0);  // the reader sets off on its first fill
    eAudio::StopChannel(ch);
    EXPECT_FALSE(ch->pPlatform->IsInUse()) << "free at once";
    // The reader can be handed out again while its thread may still be filling; the file left from
    // the stopped sound is closed by a later run.
    EXPECT_EQ(eAudioPlatform::FindAvailableStreamer(), &s);
    ASSERT_TRUE(WaitIdle(s));
    Update(s);
    EXPECT_FALSE(s.file.IsOpen());
    EXPECT_EQ(host::AXVoiceSnapshot(ch->pPlatform->pVoices[0]).state, AX_PB_STATE_STOP);
    Update(s);
    EXPECT_FALSE(eAudio::HasChannelStarted(ch)) << "its voices never start";
}

TEST_F(AudioStreamTest, AStreamStoppedBeforeItsRequestIsTakenUpNeverOpens) {
    eAudioChannel* ch = Play(Streamed(1, false, sound::StreamFile({Channel(fixture::RandomBytes(10000, 5), 0)})),
                             Centre());
    eAudioPlatformStreamer& s = Reader();
    // No stream step has run yet, so the request is still pending. The stop has to withdraw it, or
    // the next step would open a file for a sound that is gone.
    eAudio::StopChannel(ch);
    Update(s);
    Update(s);
    EXPECT_EQ(s.nState, -1);
    EXPECT_FALSE(s.file.IsOpen());
    EXPECT_FALSE(s.bRequest);
}

TEST_F(AudioStreamTest, AStopWhileTheReaderWaitsToOpenCancelsTheOpen) {
    eAudioChannel* ch = Play(Streamed(1, false, sound::StreamFile({Channel(fixture::RandomBytes(10000, 5), 0)})),
                             Centre());
    eAudioPlatformStreamer& s = Reader();
    // Holding the reader's lock keeps its thread at its first step until the stop is in.
    s.lock.Lock();
    eAudio::PlatformUpdate(0);
    // Shows that the request was taken up and the thread is under way. Without this the stop could
    // fall into the case of the test above, where nothing has begun.
    ASSERT_TRUE(s.IsRunning());
    eAudio::StopChannel(ch);
    s.lock.Unlock();
    ASSERT_TRUE(WaitIdle(s));
    Update(s);
    EXPECT_FALSE(s.file.IsOpen()) << "nothing left open for the reader's next sound";
    EXPECT_EQ(s.nState, 0);
}

TEST_F(AudioStreamTest, ARequestWaitsForTheReadersRunningFill) {
    // A second sound on the same reader while its thread fills for the first.
    const std::vector<uint8_t> a = fixture::RandomBytes(200000, 8), b = fixture::RandomBytes(200000, 9);
    eAudioChannel* first = Play(Streamed(1, false, sound::StreamFile({Channel(a, 0)})), Centre());
    eAudioPlatformStreamer& s = Reader();
    eAudio::PlatformUpdate(0);
    eAudio::StopChannel(first);
    // The stop freed the reader, so the new sound gets the same one, as the next check confirms.
    // Its request must wait until the thread is done with the first file.
    eAudioChannel* second = Play(Streamed(1, false, sound::StreamFile({Channel(b, 0)})), Centre());
    ASSERT_EQ(second->pPlatform, s.pChannel);
    ASSERT_TRUE(WaitIdle(s));
    Update(s);  // the second request: the first file closes, the second opens
    EXPECT_EQ(s.nState, 1);
    // Which half the second stream starts in is left open, so the test reads it instead of
    // assuming half 0.
    const int half = s.nFillHalf;
    EXPECT_EQ(0, memcmp(s.ring[0] + half * kHalf, b.data(), kHalf)) << "the second stream's data";
}

// The size word is the file's claim: it is held to what the file holds, and a size
// of 0 or less is a stream that ends at once, looping or not.
struct SizeCase {
    size_t bytes;
    // The size written into the file's header, which need not agree with the bytes that follow it.
    uint32_t sizeWord;
    bool loop;
    size_t played;  // bytes the first half holds before the zero fill
};

// Adds a SizeCase parameter to the stream fixture, so its helpers work unchanged in the
// parameterised test.
class AudioStreamSizes : public AudioStreamTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AudioStreamSizes, TheDataEndsWhereTheFileDoes) {
    const SizeCase& c = GetParam();
    const std::vector<uint8_t> data = fixture::RandomBytes(c.bytes, 6);
    eAudioChannel* ch = Play(Streamed(1, c.loop, sound::StreamFile({Channel(data, 0)}, c.sizeWord)), Centre());
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    // Even an empty stream counts as opened and filled. With 0 bytes played the memcmp below
    // compares nothing, and the size and end address carry the check.
    ASSERT_EQ(s.nState, 1);
    EXPECT_TRUE(s.bEndOfData);
    EXPECT_EQ(s.nDataSize, static_cast<int>(c.played));
    EXPECT_EQ(0, memcmp(s.ring[0], data.data(), c.played));
    EXPECT_EQ(s.nEndAddr, Ring(s, 0) + c.played);
    ASSERT_TRUE(PlayUntil(s, 10, [&] { return !eAudio::IsChannelPlaying(ch); }, 2000))
        << "it ends after what there was";
}

// The word is taken as signed, so 0xFFFFFFFF is -1 and 0x80000000 the lowest value. The looping
// cases matter because copies of an empty stream could never fill a half.
INSTANTIATE_TEST_SUITE_P(Cases, AudioStreamSizes,
                         ::testing::Values(SizeCase{20000, 300000, false, 20000},   // claims more than it has
                                           SizeCase{20000, 0, true, 0},             // looping, empty
                                           SizeCase{20000, 0xFFFFFFFFu, false, 0},  // negative
                                           SizeCase{20000, 0x80000000u, true, 0}));

TEST_F(AudioStreamTest, ALoopingStreamShorterThanItsWordLoopsOverWhatItHas) {
    const std::vector<uint8_t> data = fixture::RandomBytes(20000, 6);
    Play(Streamed(1, true, sound::StreamFile({Channel(data, 0)}, 30000)), Centre());
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    EXPECT_EQ(s.nDataSize, 20000);
    EXPECT_FALSE(s.bEndOfData) << "a whole looping file";
    // The second copy follows straight after byte 20,000, with no gap up to the 30,000 the header
    // claims.
    EXPECT_EQ(0, memcmp(s.ring[0] + 20000, data.data(), 20000));
}

TEST_F(AudioStreamTest, AShortReadEndsTheDataWhereTheBytesStopped) {
    // A packed stream file whose third 32 KB chunk is damaged: reads stop at its start.
    const std::vector<uint8_t> data = fixture::RandomBytes(100000, 13);
    const std::vector<uint8_t> file = sound::StreamFile({Channel(data, 0)});
    std::vector<fixture::StoredChunk> chunks;
    for (size_t at = 0; at < file.size(); at += fixture::kContainerChunk) {
        // The last chunk holds only what is left: with its header the file is just over three
        // chunks long, so the damaged third one still has a sound chunk after it.
        const size_t n = std::min<size_t>(fixture::kContainerChunk, file.size() - at);
        chunks.push_back({std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n)), true});
    }
    chunks[2] = {std::vector<uint8_t>(100, 0xFF), false};  // no LZF stream decodes from these
    // The container still states the full unpacked length, so the shortfall appears only when a
    // read reaches the bad chunk, not when the file is opened.
    eAudioChannel* ch = Play(Streamed(1, false, fixture::AssembleContainer(static_cast<uint32_t>(file.size()), chunks)),
                             Centre());
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    // Two good chunks less the 44-byte header of a mono stream: 65,536 - 44 = 65,492 bytes of
    // sound.
    const int good = 2 * static_cast<int>(fixture::kContainerChunk) - 44;
    EXPECT_EQ(s.nDataSize, good);
    EXPECT_TRUE(s.bEndOfData);
    EXPECT_EQ(0, memcmp(s.ring[0], data.data(), static_cast<size_t>(good)));
    // Zeros after it: as many as the data, or to the end of the half.
    EXPECT_TRUE(AllZero(s.ring[0] + good, static_cast<size_t>(std::min(good, kHalf - good))));
    EXPECT_EQ(s.nEndAddr, Ring(s, 0) + static_cast<u32>(good));
    ASSERT_TRUE(PlayUntil(s, 50, [&] { return !eAudio::IsChannelPlaying(ch); }, 5000));
}

TEST_F(AudioStreamTest, AStartPastTheDataEndsAtOnce) {
    const std::vector<uint8_t> data = fixture::RandomBytes(10000, 6);
    // The last argument is the start position, chosen to lie beyond the 10,000 bytes of data.
    // Nothing is read, so the end address is the very start of the ring.
    eAudioChannel* ch = Play(Streamed(1, false, sound::StreamFile({Channel(data, 0)})), Centre(), 6000);
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    EXPECT_TRUE(s.bEndOfData);
    EXPECT_EQ(s.nEndAddr, Ring(s, 0) + 0);
    ASSERT_TRUE(PlayUntil(s, 1, [&] { return !eAudio::IsChannelPlaying(ch); }, 20));
}

TEST_F(AudioStreamTest, AStreamWithoutItsFileNeverStartsAndStaysInUse) {
    sound::SoundData d;
    d.streamed = true;
    eAudioChannel* missing = Play(Load(d), Centre());
    // The first sound keeps its channel though its file is absent, so this one goes to the second
    // reader. Its 60 bytes break off inside the stereo header.
    eAudioChannel* cut = Play(Streamed(2, false, std::vector<uint8_t>(60, 1)), Centre());  // header needs 84
    for (int i = 0; i < 3; ++i) {
        eAudio::PlatformUpdate(0);
        ASSERT_TRUE(WaitIdle(Reader(0)));
        ASSERT_TRUE(WaitIdle(Reader(1)));
    }
    for (eAudioChannel* ch : {missing, cut}) {
        EXPECT_TRUE(ch->pPlatform->IsInUse());
        EXPECT_FALSE(eAudio::HasChannelStarted(ch));
    }
    EXPECT_EQ(Reader(0).nState, 0);
    EXPECT_EQ(Reader(1).nState, 0);
    EXPECT_FALSE(Reader(1).file.IsOpen());
}

TEST_F(AudioStreamTest, VoiceOversStreamFromTheirFolderInTheVoiceLanguage) {
    // The voice language is a static shared with other tests, so it is kept here and put back
    // before the test ends.
    const cLanguage::cLanguages voice = cLanguage::s_voiceLanguage;
    cLanguage::s_voiceLanguage = cLanguage::kGerman;
    fixture::VoiceOverLike vo(nullptr);
    vo.bStreamed = true;
    vo.nChannels = 1;
    vo.SetGUID(cGUID(0x0BADF00Du, 0x77u));
    ASSERT_TRUE(cManager::Add(&vo));
    // Both files carry the same name and differ only in folder and content, so the bytes in the
    // ring tell which one was opened.
    const std::vector<uint8_t> plain = fixture::RandomBytes(4000, 1), german = fixture::RandomBytes(4000, 2);
    disc.Write("VoiceOvers/0BADF00D00000077.str", sound::StreamFile({Channel(plain, 0)}));
    disc.Write("VoiceOvers/ger/0BADF00D00000077.str", sound::StreamFile({Channel(german, 0)}));
    eAudioChannel* ch = Play(&vo, Centre());
    eAudioPlatformStreamer& s = Reader();
    Update(s);
    EXPECT_EQ(0, memcmp(s.ring[0] + s.nFillHalf * kHalf, german.data(), german.size()));
    cLanguage::s_voiceLanguage = voice;
    // The sound is a local of this test, so its channel is stopped and the reader run once more
    // before it is destroyed.
    eAudio::StopChannel(ch);
    Update(s);
}

TEST_F(AudioStreamTest, DamagedStreamFilesPlayOrEndCleanly) {
    const std::vector<uint8_t> good =
        sound::StreamFile({Channel(fixture::RandomBytes(3200, 11), 5), Channel(fixture::RandomBytes(3200, 12), 6)});
    std::vector<std::vector<uint8_t>> files;
    // Cuts every 5 bytes up to 115 fall inside and just past the 84-byte header. The next loop
    // cuts the data at wide steps of 997 bytes, which do not line up with frames.
    for (size_t n = 0; n < 120; n += 5) files.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (size_t n = 120; n < good.size(); n += 997) files.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (size_t byte = 0; byte < 4; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            // One copy for each of the 32 bits in the first four bytes, with only that bit
            // flipped.
            files.push_back(good);
            files.back()[byte] ^= static_cast<uint8_t>(1u << bit);
        }
    for (const std::vector<uint8_t>& f : files) {
        eAudioChannel* ch = Play(Streamed(2, true, f), eSoundControls(true));
        eAudioPlatformStreamer& s = Reader();
        // Holds only because each round ends with a stop and a reader run: the same reader is free
        // again for the next file.
        ASSERT_EQ(ch->pPlatform, s.pChannel);
        Update(s);
        // Files cut off inside the header never reach this state, so there is no size to check.
        // The cast to int comes before the subtraction, which keeps a length below 84 from
        // wrapping round to a huge unsigned number.
        if (s.nState == 1) {
            EXPECT_LE(s.nDataSize, static_cast<int>(f.size()) - 84) << "never more than the file holds";
        }
        Update(s);
        // A few periods with the voices possibly running, so a damaged stream is also played and
        // refilled, not just opened.
        host::StepAIDMA(5);
        Update(s);
        eAudio::StopChannel(ch);
        Update(s);
        EXPECT_FALSE(s.file.IsOpen());
    }
}

}  // namespace
