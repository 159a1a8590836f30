// Sound data: type records, the block in each version, the wave in the audio
// sub-pool with its sample addresses, refused and damaged files, copies, lengths,
// channel counts and the names of the source waves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "audio/eSoundData.h"
#include "audio/eSoundData_wii.h"
#include "core/cFileSystem.h"
#include "core/cLanguage.h"
#include "core/cVector.h"
#include "sdk/os.h"
#include "tests/audio/AudioFixture.h"

namespace {

using fixture::SoundDataTest;

// The id lookups compare pointers, so GetTypeFromId must hand back the same record that Type()
// returns, not merely an equal one. The map type is the concrete one and sits directly below the
// abstract sound data type.
TEST(eSoundDataTypes, Records) {
    EXPECT_EQ(cType::GetTypeFromId(38), eSoundData::Type());
    EXPECT_TRUE(eSoundData::Type()->IsAbstract()) << "sound data itself is never made from a file";
    EXPECT_STREQ(eSoundData::Type()->GetFriendlyName(), "Sound Data");
    EXPECT_STREQ(eSoundData::Type()->GetDataDirectory(), "Sounds");
    EXPECT_STREQ(eSoundData::Type()->GetFileExtension(), "snd");
    EXPECT_EQ(cType::GetTypeFromId(42), eSoundDataMap::Type());
    EXPECT_FALSE(eSoundDataMap::Type()->IsAbstract());
    EXPECT_EQ(eSoundDataMap::Type()->GetParent(), eSoundData::Type());
    EXPECT_STREQ(eSoundDataMap::Type()->GetDataDirectory(), "Sounds");
    EXPECT_EQ(cType::GetTypeFromId(39), eSoundDataGroup::Type());
    EXPECT_EQ(eSoundDataGroup::Type()->GetParent(), cGroup::Type());
}

TEST_F(SoundDataTest, TheGroupManagesSoundData) {
    // New returns a plain cBase pointer, so the dcast doubles as the check that the record really
    // builds a group; a null result ends the test before anything is read through it.
    cBase* made = eSoundDataGroup::Type()->New(&pool, nullptr);
    eSoundDataGroup* group = dcast<eSoundDataGroup*>(made);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetManagedType(), eSoundData::Type());
    EXPECT_STREQ(group->GetDataDirectory(), "Sounds");
    EXPECT_STREQ(group->GetFileExtension(), "snd");
    EXPECT_TRUE(group->IsManagedTypeExternal());
    delete group;
}

// Each version's fields, told apart by what follows them: a field read that the
// version lacks (or one skipped that it has) shifts every later value.
struct VersionCase {
    uint32_t version;
    int channelsRead;  // what nChannels holds afterwards
};

// Joins the sound fixture, with its loader and pools, to a version parameter, so each version is
// loaded in a fixture of its own.
class SoundDataVersions : public SoundDataTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(SoundDataVersions, ReadTheFieldsOfTheirVersion) {
    sound::SoundData d = InMemory({fixture::Sine(441, 22050, 1400, 8000)});
    d.version = GetParam().version;
    d.lengthTicks = 1234;
    // Unlike, non-zero values, one of them negative, are given to neighbouring fields. If the
    // reader starts a field too early or too late, a neighbour's bytes turn up in it and a
    // comparison below fails.
    d.reserved[0] = 7;
    d.reserved[1] = -8;
    d.channels = 1;
    d.volume = 0.75f;
    d.loop = true;
    d.sw = true;
    // The fields that only some versions carry are filled with non-zero values too, so reading one
    // of them in place of a current field cannot pass for a default.
    d.oldBools[0] = d.oldBools[1] = true;
    d.oldFloats[0] = 3.5f;
    d.oldFloats[1] = -2.0f;
    d.oldByte = 0xEE;
    bool read = false;
    eSoundDataMap* s = Load(d, &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<int>(s->tLength), 1234);
    EXPECT_EQ(s->nReserved[0], 7);
    EXPECT_EQ(s->nReserved[1], -8);
    EXPECT_EQ(s->nChannels, GetParam().channelsRead);
    EXPECT_EQ(s->fVolume, 0.75f);
    EXPECT_TRUE(s->bLoop);
    // The record asks for the switch in each version, but it comes back set only from version 5
    // on; versions 2 to 4 leave it false.
    EXPECT_EQ(s->bSwitch, GetParam().version >= 5);
    EXPECT_FALSE(s->bStreamed);
    ASSERT_NE(s->pWaveData, nullptr) << "the platform block follows exactly the fields of the version";
    EXPECT_EQ(s->pWaveData->nDataSize, static_cast<int>(d.waves[0].frames.size()));
    // The count is 1 in each version, though nChannels is 0 for versions 2 to 5: there it is taken
    // from the single wave instead of the stored field.
    EXPECT_EQ(s->GetNumChannels(), 1);
}

INSTANTIATE_TEST_SUITE_P(V2to7, SoundDataVersions,
                         ::testing::Values(VersionCase{2, 0}, VersionCase{3, 0}, VersionCase{4, 0}, VersionCase{5, 0},
                                           VersionCase{6, 1}, VersionCase{7, 1}));

TEST_F(SoundDataTest, OtherVersionsAreSkippedAndFail) {
    for (uint32_t version : {1u, 8u}) {
        sound::SoundData d = InMemory({fixture::Sine(441, 22050, 280, 8000)});
        d.version = version;
        d.lengthTicks = 99;
        // The flag starts as true, so the expectation holds only if Load writes the failure into
        // it.
        bool read = true;
        eSoundDataMap* s = Load(d, &read);
        EXPECT_FALSE(read) << version;
        EXPECT_EQ(static_cast<int>(s->tLength), 0) << "left as constructed";
        EXPECT_EQ(s->pWaveData, nullptr);
    }
    // The sound data block keeps its default version here and only the map block's version is
    // changed, so the refusal has to come from the second check.
    sound::SoundData d = InMemory({fixture::Sine(441, 22050, 280, 8000)});
    d.mapVersion = 1;
    bool read = true;
    Load(d, &read);
    EXPECT_FALSE(read) << "the map block is version 2 only";
}

TEST_F(SoundDataTest, TheWaveLiesInTheAudioSubPoolWithItsSampleAddresses) {
    // Two waves of different pitch and loudness make a stereo sound, so swapping the channels or
    // loading one twice would show up in the sample and coefficient comparisons.
    sound::SoundData d = InMemory({fixture::Sine(441, 22050, 2205, 9000), fixture::Sine(882, 22050, 2205, 5000)});
    d.waves[1].yn1 = -3;
    d.waves[1].yn2 = 1000;
    d.waves[1].gain = 0x1234;
    eSoundDataMap* s = Load(d);
    eSoundWaveData* w = s->pWaveData;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->bStereo);
    // The wave record and both sample buffers have to come from the audio sub-pool; the pool is
    // found again from the address alone.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(w), &audioPool);
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_NE(w->pSamples[ch], nullptr);
        EXPECT_EQ(cMemPool::GetPoolFromPtr(w->pSamples[ch]), &audioPool);
        // Sample buffers start on a 32-byte boundary, which is the cache line size of the Wii's
        // processor and the alignment its DMA transfers need.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w->pSamples[ch]) % 32, 0u);
        EXPECT_EQ(0, memcmp(w->pSamples[ch], d.waves[ch].frames.data(), d.waves[ch].frames.size()));
        // Addresses count 4-bit units from physical memory, so a byte address is doubled: a buffer
        // at physical byte 0x1000 starts at 0x2000. The end address is the start plus the wave's
        // end offset, already in the same units.
        EXPECT_EQ(w->nStartAddr[ch], 2 * OSCachedToPhysical(w->pSamples[ch])) << "4-bit units";
        EXPECT_EQ(w->nEndAddr[ch] - w->nStartAddr[ch], sound::EndOffset(d.waves[ch]));
        for (int k = 0; k < 16; ++k) EXPECT_EQ(w->adpcm[ch].coefs[k], d.waves[ch].coefs[k]);
        EXPECT_EQ(w->adpcm[ch].predScale, d.waves[ch].predScale);
    }
    // Every field of the record from big-endian.
    EXPECT_EQ(w->adpcm[1].yn1, -3);
    EXPECT_EQ(w->adpcm[1].yn2, 1000);
    EXPECT_EQ(w->adpcm[1].gain, 0x1234);
}

TEST_F(SoundDataTest, AStreamedSoundGetsAnEmptyWave) {
    sound::SoundData d;
    // No waves are supplied, yet pWaveData must exist: streaming is marked by an empty wave record
    // with null samples and size 0, which differs from the null pWaveData of a sound that has no
    // wave.
    d.streamed = true;
    d.channels = 2;
    eSoundDataMap* s = Load(d);
    ASSERT_NE(s->pWaveData, nullptr);
    EXPECT_EQ(s->pWaveData->pSamples[0], nullptr);
    EXPECT_EQ(s->pWaveData->pSamples[1], nullptr);
    EXPECT_EQ(s->pWaveData->nDataSize, 0);
    EXPECT_TRUE(s->bStreamed);
}

TEST_F(SoundDataTest, NoWaveWhenTheBlockSaysNoneOrIsTooOld) {
    sound::SoundData none = InMemory({fixture::Sine(441, 22050, 280, 8000)});
    none.hasWave = false;
    sound::SoundData old = InMemory({fixture::Sine(441, 22050, 280, 8000)});
    // Everything else in this sound is valid, so the platform block's version alone has to make
    // the reader pass over the wave. The load still counts as read, because the fields ahead of
    // the block were complete.
    old.platformVersion = 0;
    for (const sound::SoundData& d : {none, old}) {
        bool read = false;
        eSoundDataMap* s = Load(d, &read);
        EXPECT_TRUE(read) << "the fields were read";
        EXPECT_EQ(s->pWaveData, nullptr);
    }
}

// Sizes and end offsets that would send the voices past the buffer: no wave.
TEST_F(SoundDataTest, ANegativeSizeOrAnEndPastTheDataLeavesTheSoundUnplayable) {
    // ADPCM packs 14 samples into an 8-byte frame, so 1400 samples make 100 frames or 800 bytes.
    const sound::Wave w = sound::Encode(fixture::Sine(441, 22050, 1400, 8000));  // 800 bytes
    struct Case {
        int32_t size;
        uint32_t end;
        bool wave;
    };
    // With 800 bytes there are 1600 four-bit units, numbered 0 to 1599. An end offset of 1599 is
    // therefore the last one accepted and 1600 the first refused, while 0 is accepted as an end.
    // Sizes of -1 and 0 are refused whatever the end.
    const Case cases[] = {{-1, 0, false},    {800, 1599, true},   {800, 1600, false},
                          {0, 0, false},     {800, 0, true},      {800, 0xFFFFFFFF, false},
                          {100000, 10, false}};  // more than the block holds
    for (const Case& c : cases) {
        sound::SoundData d;
        d.waves = {w};
        // Size and end offset are written as given, independent of the real frames, which is how
        // the record comes to disagree with its data.
        d.dataSize = c.size;
        d.endOffset = c.end;
        // The pool's use is noted before the load, so a buffer allocated for a wave that is then
        // refused must have been given back for the figures to match.
        const unsigned int used = audioPool.GetAllocator()->GetUsedSize();
        bool read = false;
        eSoundDataMap* s = Load(d, &read);
        EXPECT_TRUE(read);
        EXPECT_EQ(s->pWaveData != nullptr, c.wave) << c.size << " " << c.end;
        if (!c.wave) {
            EXPECT_EQ(audioPool.GetAllocator()->GetUsedSize(), used) << "nothing kept of a refused wave";
        }
    }
}

TEST_F(SoundDataTest, WithoutAnAudioSubPoolNoWaveIsRead) {
    // This pool has no audio sub-pool attached, unlike the fixture's. The load must still succeed
    // and leave the wave null instead of placing samples in the general pool.
    cDynamicMemPool bare{"NoAudio", 1u << 16, 0, 1.0f};
    bool read = false;
    eSoundDataMap* s = Load(sound::SoundDataMapFile(InMemory({fixture::Sine(441, 22050, 280, 8000)})), &bare, &read);
    EXPECT_TRUE(read);
    EXPECT_EQ(s->pWaveData, nullptr);
    // The sound was loaded with the local pool, so it is unloaded here while that pool still
    // exists.
    Unload(s);
}

TEST_F(SoundDataTest, DamagedFilesFailCleanly) {
    const std::vector<uint8_t> good = sound::SoundDataMapFile(InMemory({fixture::Sine(441, 22050, 700, 8000)}));
    // Cut anywhere: a wave is never more than the file held.
    for (size_t n = 8; n < good.size(); n += 7) {
        // The cut advances by 7 bytes, an odd step, so the ends fall at every alignment within a
        // field. The result of the read is not checked, only that a wave with samples never claims
        // more bytes than the shortened file has.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        bool read = false;
        eSoundDataMap* s = Load(cut, nullptr, &read);
        if (s->pWaveData && s->pWaveData->pSamples[0]) {
            EXPECT_LE(static_cast<size_t>(s->pWaveData->nDataSize), n) << n;
        }
    }
    // Flip each bit of the fields and the platform block's head.
    for (size_t byte = 8; byte < 200 && byte < good.size(); ++byte) {
        // Bits 0, 3 and 6 of each byte are flipped one at a time, always starting from the intact
        // file.
        for (int bit = 0; bit < 8; bit += 3) {
            std::vector<uint8_t> flipped = good;
            flipped[byte] ^= static_cast<uint8_t>(1u << bit);
            bool read = false;
            eSoundDataMap* s = Load(flipped, nullptr, &read);
            if (const eSoundWaveData* w = s->pWaveData; w && w->pSamples[0]) {
                // The size is checked first because with size 0 the limit below would wrap round
                // to the largest unsigned value and let any end through.
                ASSERT_GT(w->nDataSize, 0);
                // The last valid unit of a wave is twice its size less one: 700 samples take 400
                // bytes, so the end may lie at most 799 units after the start. The subtraction is
                // unsigned, so an end before the start becomes huge and fails as well.
                ASSERT_LE(w->nEndAddr[0] - w->nStartAddr[0], 2u * static_cast<unsigned>(w->nDataSize) - 1u);
            }
        }
    }
}

TEST_F(SoundDataTest, FilesBeforeVersion6TakeTheirChannelCountFromTheWave) {
    // Two waves are stored in a version that has no channel field, so the count of 2 can only come
    // from the loaded wave.
    sound::SoundData d = InMemory({fixture::Sine(441, 22050, 280, 8000), fixture::Sine(441, 22050, 280, 8000)});
    d.version = 5;
    eSoundDataMap* s = Load(d);
    EXPECT_EQ(s->nChannels, 0);
    EXPECT_EQ(s->GetNumChannels(), 2);
    d.waves.pop_back();
    EXPECT_EQ(Load(d)->GetNumChannels(), 1);
    d.version = 7;
    // One wave is left but the stored count says 2, which separates the two sources: from version
    // 6 on, a non-zero stored count is preferred to the wave.
    d.channels = 2;
    EXPECT_EQ(Load(d)->GetNumChannels(), 2) << "a stored count stands";
}

TEST_F(SoundDataTest, ACopyOwnsADuplicateOfTheWave) {
    eSoundDataMap* source = Load(InMemory({fixture::Sine(441, 22050, 1400, 8000)}, true));
    source->fVolume = 0.5f;
    eSoundDataMap* copy = static_cast<eSoundDataMap*>(eSoundDataMap::New(&pool, nullptr));
    copy->AssignCopy(source);
    EXPECT_TRUE(copy->bLoop);
    EXPECT_EQ(copy->fVolume, 0.5f);
    EXPECT_EQ(copy->tLength, source->tLength);
    ASSERT_NE(copy->pWaveData, nullptr);
    ASSERT_NE(copy->pWaveData, source->pWaveData);
    ASSERT_NE(copy->pWaveData->pSamples[0], source->pWaveData->pSamples[0]);
    const int size = source->pWaveData->nDataSize;
    EXPECT_EQ(0, memcmp(copy->pWaveData->pSamples[0], source->pWaveData->pSamples[0], static_cast<size_t>(size)));
    // The start address must be worked out again from the copy's own buffer; one carried over from
    // the source would point into samples that the copy does not own. Only the distance from start
    // to end stays the same.
    EXPECT_EQ(copy->pWaveData->nStartAddr[0], 2 * OSCachedToPhysical(copy->pWaveData->pSamples[0]));
    EXPECT_EQ(copy->pWaveData->nEndAddr[0] - copy->pWaveData->nStartAddr[0],
              source->pWaveData->nEndAddr[0] - source->pWaveData->nStartAddr[0]);
    // Each frees its own: the source's samples are intact after the copy goes.
    std::vector<uint8_t> before(static_cast<const uint8_t*>(source->pWaveData->pSamples[0]),
                                static_cast<const uint8_t*>(source->pWaveData->pSamples[0]) + size);
    // Deleting the copy has to lower this figure, which shows that the duplicate is really freed
    // and not just left behind.
    const unsigned int used = audioPool.GetAllocator()->GetUsedSize();
    delete copy;
    EXPECT_LT(audioPool.GetAllocator()->GetUsedSize(), used);
    EXPECT_EQ(0, memcmp(source->pWaveData->pSamples[0], before.data(), before.size()));
}

TEST(eSoundDataLength, ScalesWithTheRateAndTruncates) {
    eSoundDataMap s(nullptr);
    s.tLength = 600;
    EXPECT_EQ(static_cast<int>(s.GetLength(2.0f)), 300);
    EXPECT_EQ(static_cast<int>(s.GetLength(1.0f)), 600);
    EXPECT_EQ(static_cast<int>(s.GetLength(0.5f)), 1200);
    EXPECT_EQ(static_cast<int>(s.GetLength(3.0f)), 200);
    s.tLength = 7;
    EXPECT_EQ(static_cast<int>(s.GetLength(2.0f)), 3);
    s.tLength = 0;
    EXPECT_EQ(static_cast<int>(s.GetLength(1.0f)), 0);
}

TEST(eSoundDataNames, SourceWavesByKindLanguagePlatformAndGeneration) {
    const cLanguage::cLanguages text = cLanguage::s_textLanguage, voice = cLanguage::s_voiceLanguage;
    // Text and voice languages are set apart, so the folder in each name shows which of the two
    // was used: eng for the voice, fre for the text.
    cLanguage::s_textLanguage = cLanguage::kFrench;
    cLanguage::s_voiceLanguage = cLanguage::kEnglish;
    fixture::VoiceOverLike vo(nullptr);
    vo.SetName("X");
    vo.SetFlags(cObject::kLanguageSpecificDependency);
    cFilename name;
    vo.GetRelativeSoundFilename(&name);
    EXPECT_STREQ(name.Get(), "VoiceOverWAVs/eng/X.wav") << "the voice language";

    eSoundDataMap sfx(nullptr);
    sfx.SetName("Boom");
    sfx.GetRelativeSoundFilename(&name);
    EXPECT_STREQ(name.Get(), "WAVs/Boom.wav");
    sfx.SetFlags(cObject::kLanguageSpecificDependency | cObject::kPlatformSpecificDependency);
    sfx.GetRelativeSoundFilename(&name);
    EXPECT_STREQ(name.Get(), "WAVs/fre/wii/Boom.wav") << "the text language, then the platform";
    // The explicit form overrides what the flags choose. Language -1 leaves the language folder
    // out, platform 1 gives ps3 and generation 2 adds gen2 after it.
    sfx.GetRelativeSoundFilename(-1, 1, 2, &name);
    EXPECT_STREQ(name.Get(), "WAVs/ps3/gen2/Boom.wav");

    cVector<cFilename> files;
    // The dependency list has to agree with the name built from the flags, so the file that is
    // watched is the one for the current language and platform.
    sfx.GetExternalDependencies(files);
    ASSERT_EQ(files.GetSize(), 1);
    EXPECT_STREQ(files[0].Get(), "WAVs/fre/wii/Boom.wav");
    eSoundDataMap unnamed(nullptr);
    // The variable still holds the previous path, so an empty result proves that the call clears
    // it when the sound has no name. Such a sound also adds nothing to its dependencies.
    unnamed.GetRelativeSoundFilename(&name);
    EXPECT_STREQ(name.Get(), "");
    cVector<cFilename> none;
    unnamed.GetExternalDependencies(none);
    EXPECT_EQ(none.GetSize(), 0);
    cLanguage::s_textLanguage = text;
    cLanguage::s_voiceLanguage = voice;
}

}  // namespace
