// DSP effect assets and the DSP busses: the reverb and filter blocks, bus lookup and
// the environment busses, the attach protocol as the platform sees it, levels,
// reset and the saved state of a bus.
#include <gtest/gtest.h>

#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eSoundDSP.h"
#include "audio/eSoundGroup.h"
#include "core/cStream.h"
#include "tests/audio/SoundAssetFixture.h"

namespace {

using fixture::SoundAssetTest;
using Call = eAudio::eDSPCall;

TEST(eSoundDSPTypes, Records) {
    struct Case {
        const cType* type;
        unsigned int id;
        const char* name;
        const char* extension;
        bool abstract;
    };
    // Only the base type is abstract. The reverb shares the extension of the base, while the
    // filter has one of its own.
    const Case cases[] = {{eSoundDSP::Type(), 781, "Sound DSP", "dsp", true},
                          {eSoundDSPReverb::Type(), 782, "Sound DSP Reverb", "dsp", false},
                          {eSoundDSPFilter::Type(), 783, "Sound DSP Filter", "dsf", false}};
    for (const Case& c : cases) {
        // Lookup by number must return the same record as the class's own Type(), not an equal
        // copy, since pointers are compared.
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.name);
        EXPECT_STREQ(c.type->GetDataDirectory(), "SoundDSPs");
        EXPECT_STREQ(c.type->GetFileExtension(), c.extension);
        EXPECT_EQ(c.type->IsAbstract(), c.abstract) << c.name;
        EXPECT_TRUE(c.type->IsExternal());
    }
    EXPECT_EQ(eSoundDSPReverb::Type()->GetParent(), eSoundDSP::Type());
    EXPECT_EQ(eSoundDSPFilter::Type()->GetParent(), eSoundDSP::Type());
    // The group type has the next number but descends from cGroup, so it is a container and not a
    // kind of DSP.
    EXPECT_EQ(cType::GetTypeFromId(784), eSoundDSPGroup::Type());
    EXPECT_EQ(eSoundDSPGroup::Type()->GetParent(), cGroup::Type());
}

// It adds nothing to the base fixture and gives the file tests a suite name of their own.
class SoundDSPFiles : public SoundAssetTest {};

TEST_F(SoundDSPFiles, AReverbGivesItsTwelveParametersInOrder) {
    sound::SoundDSPReverb r;
    // The values run 10.5, 20.5 and so on to 120.5. All differ, so two parameters read in the
    // wrong order would show, and all are exact in a float, so they can be compared with
    // EXPECT_EQ.
    for (int i = 0; i < 12; ++i) r.params[i] = 10.0f * static_cast<float>(i + 1) + 0.5f;
    // It starts as the opposite of what is expected, here and in the failing cases below, so the
    // test passes only if Load really sets it.
    bool read = false;
    const eSoundDSPReverb* dsp = Load<eSoundDSPReverb>(
        sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPReverbBlock(w, r); }), &read);
    ASSERT_TRUE(read);
    EXPECT_STREQ(dsp->GetNameRef().Get(), "Reverb");
    // The fields are listed in the order of the file, which lets the loop name the parameter that
    // went wrong.
    const float got[12] = {dsp->fRoom,          dsp->fRoomHF,    dsp->fRoomRolloffFactor, dsp->fDecayTime,
                           dsp->fDecayHFRatio,  dsp->fReflections, dsp->fReflectionsDelay, dsp->fReverb,
                           dsp->fReverbDelay,   dsp->fDiffusion, dsp->fDensity,           dsp->fHFReference};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], r.params[i]) << "parameter " << i + 1;
}

TEST_F(SoundDSPFiles, AFilterGivesGainTypeFrequencyAndQ) {
    sound::SoundDSPFilter f;
    // All four values differ from the defaults and are exact in binary, so equality needs no
    // tolerance.
    f.gain = -6.5f;
    f.type = 3;
    f.frequency = 1200.0f;
    f.q = 0.75f;
    bool read = false;
    const eSoundDSPFilter* dsp = Load<eSoundDSPFilter>(
        sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPFilterBlock(w, f); }), &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(dsp->fFilterGain, -6.5f);
    EXPECT_EQ(dsp->nFilterType, 3);
    EXPECT_EQ(dsp->fFilterFrequency, 1200.0f);
    EXPECT_EQ(dsp->fFilterQ, 0.75f);
}

// Other versions of either block fail, and the parameters keep their defaults.
TEST_F(SoundDSPFiles, OtherVersionsFail) {
    // One version below and one above are tried, so a reader that merely set a lower or an upper
    // limit would be caught.
    for (uint32_t version : {1u, 3u}) {
        sound::SoundDSPReverb r;
        r.version = version;
        // Index 3 is the decay time. The 7 in the file must not reach the object, which still
        // holds its default of 1 after the failed read.
        r.params[3] = 7.0f;
        bool read = true;
        const eSoundDSPReverb* dsp = Load<eSoundDSPReverb>(
            sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPReverbBlock(w, r); }), &read);
        EXPECT_FALSE(read) << version;
        EXPECT_EQ(dsp->fDecayTime, 1.0f);
        EXPECT_EQ(dsp->fHFReference, 5000.0f);
    }
    sound::SoundDSPFilter f;
    // Version 2 is refused for a filter. The gain of 3 in the same block must not arrive either,
    // so the check below finds 0.
    f.version = 2;
    f.gain = 3.0f;
    bool read = true;
    const eSoundDSPFilter* filter = Load<eSoundDSPFilter>(
        sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPFilterBlock(w, f); }), &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(filter->fFilterGain, 0.0f);
    EXPECT_EQ(filter->fFilterFrequency, 5000.0f);
    EXPECT_EQ(filter->fFilterQ, 1.0f);
}

TEST_F(SoundDSPFiles, ADSPBlockOfVersionTwoFailsBothKinds) {
    sound::SoundDSPReverb r;
    // This is the version of the part common to both kinds. The block's own version is left valid,
    // so the failure can come from nowhere else.
    r.dspVersion = 2;
    sound::SoundDSPFilter f;
    f.dspVersion = 2;
    bool read = true;
    Load<eSoundDSPReverb>(sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPReverbBlock(w, r); }),
                          &read);
    EXPECT_FALSE(read);
    // The first load has set it to false. Without this line the second check would pass even if
    // the load never touched it.
    read = true;
    Load<eSoundDSPFilter>(sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundDSPFilterBlock(w, f); }),
                          &read);
    EXPECT_FALSE(read);
}

TEST_F(SoundDSPFiles, CopiesTakeTheParametersOfTheirOwnKindOnly) {
    eSoundDSPFilter* a = Make<eSoundDSPFilter>();
    eSoundDSPFilter* b = Make<eSoundDSPFilter>();
    eSoundDSPReverb* r = Make<eSoundDSPReverb>();
    a->fFilterGain = -3.0f;
    a->nFilterType = 2;
    a->fFilterFrequency = 800.0f;
    a->fFilterQ = 2.0f;
    // The reverb gets a distinct value of its own, which must not turn up in the filter's fields
    // after the second copy.
    r->fRoom = -500.0f;
    b->AssignCopy(a);
    EXPECT_EQ(b->fFilterGain, -3.0f);
    EXPECT_EQ(b->nFilterType, 2);
    EXPECT_EQ(b->fFilterFrequency, 800.0f);
    EXPECT_EQ(b->fFilterQ, 2.0f);
    EXPECT_NE(b->GetGUID(), a->GetGUID()) << "an object keeps its identity";
    // Assigning from another kind is allowed and leaves the filter's own parameters as the first
    // copy made them.
    b->AssignCopy(r);
    EXPECT_EQ(b->fFilterGain, -3.0f) << "a reverb is not a filter";
}

// --- Busses --------------------------------------------------------------------------------

class DSPBusTest : public SoundAssetTest {
protected:
    void SetUp() override {
        SoundAssetTest::SetUp();
        // The busses are static and shared by all tests. The record of calls is cleared
        // afterwards, because resetting a bus that holds DSPs adds a call to it.
        for (eAudioDSPBus& bus : eAudio::s_dspBusses) ResetToNew(bus);
        eAudio::ClearDSPCalls();
    }
    void TearDown() override {
        // The busses let go of their DSPs before the base class tears down the assets.
        for (eAudioDSPBus& bus : eAudio::s_dspBusses) ResetToNew(bus);
        eAudio::ClearDSPCalls();
        SoundAssetTest::TearDown();
    }
    // ResetBus, then the level at full at once.
    static void ResetToNew(eAudioDSPBus& bus) {
        // ResetBus by itself only starts the level on its way back, for example from -0.15 to
        // -0.075 dB. The new fader puts it at exactly 0 dB, so no test inherits a fade.
        bus.ResetBus();
        bus.fader = eAudioFader();
    }
    std::vector<cHandleT<eSoundDSP>> Reverbs(int n) {
        std::vector<cHandleT<eSoundDSP>> list;
        for (int i = 0; i < n; ++i) list.push_back(cHandleT<eSoundDSP>(Make<eSoundDSPReverb>()));
        return list;
    }
    static std::vector<Call> Calls() {
        // This is a copy, so a test can look at it after clearing the record or causing further
        // calls.
        return std::vector<Call>(eAudio::s_dspCalls, eAudio::s_dspCalls + eAudio::s_nDSPCalls);
    }
    static void ExpectCall(const Call& c, Call::eKind kind, int bus, const std::vector<eSoundDSP*>& dsps) {
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.nBus, bus);
        // The size is asserted before the loop, which would otherwise read entries that the call
        // never filled.
        ASSERT_EQ(c.nCount, static_cast<int>(dsps.size()));
        for (size_t i = 0; i < dsps.size(); ++i) EXPECT_EQ(c.pDSPs[i], dsps[i]) << i;
    }
    // A handle whose object is gone.
    cHandleT<eSoundDSP> Dead() {
        // The handle is taken while the object lives and kept after its deletion. It therefore
        // names something that no longer resolves, which is a different case from a null handle.
        eSoundDSPFilter* f = Make<eSoundDSPFilter>();
        cHandleT<eSoundDSP> h(f);
        delete f;
        return h;
    }
};

TEST_F(DSPBusTest, LookupIsByIndexZeroToNine) {
    EXPECT_EQ(eAudio::GetDSPBus(10), nullptr);
    EXPECT_EQ(eAudio::GetDSPBus(-1), nullptr);
    // Only the top bit is set, an index far outside the ten busses when read as negative or as
    // unsigned.
    EXPECT_EQ(eAudio::GetDSPBus(0x80000000), nullptr);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(eAudio::GetDSPBus(i), &eAudio::s_dspBusses[i]);
        // A bus must know its own place in the array, since that number is what the platform calls
        // are recorded with.
        EXPECT_EQ(eAudio::GetDSPBus(i)->GetIndex(), i);
    }
}

TEST_F(DSPBusTest, ANewBusIsFreeEmptyAndAtFullLevel) {
    const eAudioDSPBus bus;
    EXPECT_FALSE(bus.bInUse);
    EXPECT_EQ(bus.nDSPs, 0);
    // The value -1 lies outside the volumes from 0 to 1, so it cannot be mistaken for a level. The
    // fader counts in decibels, where 0 is full volume.
    EXPECT_EQ(bus.fLastLevel, -1.0f);
    EXPECT_EQ(bus.fader.vCurrent.fLevel, 0.0f);
    EXPECT_FALSE(bus.fader.bActive);
}

TEST_F(DSPBusTest, EnvironmentBussesAreHandedOutTwoToNineThenNone) {
    // A request marks the bus as taken, so eight calls go through 2 to 9 and the ninth finds none.
    for (int expect = 2; expect <= 9; ++expect) EXPECT_EQ(eAudio::RequestEnvironmentBus(), expect);
    EXPECT_EQ(eAudio::RequestEnvironmentBus(), -1) << "a ninth request";
    EXPECT_FALSE(eAudio::s_dspBusses[0].bInUse);
    EXPECT_FALSE(eAudio::s_dspBusses[1].bInUse) << "busses 0 and 1 are never handed out";
    // Resetting a bus is what gives it back. With 5 the one free bus, the next request must return
    // it and the one after that fails again.
    eAudio::s_dspBusses[5].ResetBus();
    EXPECT_EQ(eAudio::RequestEnvironmentBus(), 5);
    EXPECT_EQ(eAudio::RequestEnvironmentBus(), -1);
}

TEST_F(DSPBusTest, AttachingTheSameListTwiceTouchesThePlatformOnce) {
    const auto list = Reverbs(2);
    eAudioDSPBus& bus = eAudio::s_dspBusses[3];
    bus.AttachDSPs(2, list.data());
    std::vector<Call> calls = Calls();
    // The record starts empty, so the two calls are exactly those of this attach: the DSPs, then
    // the level.
    ASSERT_EQ(calls.size(), 2u) << "no reset: the bus held nothing";
    ExpectCall(calls[0], Call::kAttach, 3, {list[0], list[1]});
    ExpectCall(calls[1], Call::kLevel, 3, {list[0], list[1]});
    // The platform gets a linear volume, 1 for the fader's 0 dB.
    EXPECT_EQ(calls[1].fLevel, 1.0f);
    EXPECT_EQ(bus.nDSPs, 2);

    bus.AttachDSPs(2, list.data());
    // The count is still 2 from the first attach: an unchanged list causes neither an attach nor a
    // level call.
    EXPECT_EQ(eAudio::s_nDSPCalls, 2);
}

TEST_F(DSPBusTest, AChangedListResetsAttachesAndSetsTheLevelInThatOrder) {
    const auto list = Reverbs(3);
    eAudioDSPBus& bus = eAudio::s_dspBusses[0];
    bus.AttachDSPs(3, list.data());
    // With a duration of 0 the fader is at half volume at once, so the level sent by the next
    // attach can be told from the default of 1.
    bus.fader.Set(0.5f, 0, false);
    eAudio::ClearDSPCalls();
    const cHandleT<eSoundDSP> fewer[] = {list[2]};
    bus.AttachDSPs(1, fewer);
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Call::kReset);
    EXPECT_EQ(calls[0].nBus, 0);
    // The platform is told how many DSPs to remove, so the reset has to come before the bus takes
    // over the new count.
    EXPECT_EQ(calls[0].nCount, 3) << "the old count";
    ExpectCall(calls[1], Call::kAttach, 0, {list[2]});
    ExpectCall(calls[2], Call::kLevel, 0, {list[2]});
    EXPECT_NEAR(calls[2].fLevel, 0.5f, 1e-6f) << "the fader's current volume";
    EXPECT_EQ(bus.hDSPs[0], list[2]);
    // The old second handle is still in its slot, so code that reads the slots must stop at nDSPs.
    EXPECT_EQ(bus.hDSPs[1], list[1]) << "slots beyond the count keep what they held";
}

TEST_F(DSPBusTest, AListThatResolvesToNothingEmptiesTheBus) {
    const auto list = Reverbs(2);
    eAudioDSPBus& bus = eAudio::s_dspBusses[4];
    bus.AttachDSPs(2, list.data());
    eAudio::ClearDSPCalls();
    // Two dead handles and a null one: three are given and none resolves, which must count as an
    // empty list.
    const cHandleT<eSoundDSP> gone[] = {Dead(), cHandleT<eSoundDSP>(), Dead()};
    bus.AttachDSPs(3, gone);
    const std::vector<Call> calls = Calls();
    // Going from two DSPs to none is a change, so the reset happens and the level is still sent,
    // with no DSPs beside it.
    ASSERT_EQ(calls.size(), 2u) << "reset and level, nothing to attach";
    EXPECT_EQ(calls[0].kind, Call::kReset);
    EXPECT_EQ(calls[0].nCount, 2);
    ExpectCall(calls[1], Call::kLevel, 4, {});
    EXPECT_EQ(bus.nDSPs, 0);
}

TEST_F(DSPBusTest, HandlesThatDoNotResolveAreSkippedAndOnlyEightAreKept) {
    const auto list = Reverbs(10);
    // With the nine inserted below, twelve handles are given and ten resolve. The slots fill
    // without gaps, so list[0] to list[7] are kept and the last two are dropped.
    std::vector<cHandleT<eSoundDSP>> given = {Dead(), list[0], cHandleT<eSoundDSP>()};
    given.insert(given.end(), list.begin() + 1, list.end());
    eAudioDSPBus& bus = eAudio::s_dspBusses[6];
    bus.AttachDSPs(static_cast<int>(given.size()), given.data());
    ASSERT_EQ(bus.nDSPs, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bus.hDSPs[i], list[i]) << "slot " << i;
    const std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    ExpectCall(calls[0], Call::kAttach, 6, {list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7]});
    // The facade's own form resolves the same way.
    eAudio::ClearDSPCalls();
    eAudio::AttachDSPs(7, static_cast<int>(given.size()), given.data());
    // Unlike the bus's own method, the facade's form sends the attach alone, with no reset and no
    // level.
    ASSERT_EQ(eAudio::s_nDSPCalls, 1);
    ExpectCall(eAudio::s_dspCalls[0], Call::kAttach, 7,
               {list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7]});
}

TEST_F(DSPBusTest, SetDSPLevelMovesOneSlewStepAndKeepsFading) {
    eAudioDSPBus& bus = eAudio::s_dspBusses[2];
    bus.SetDSPLevel(0.0f);
    // The target is -96 dB, but a step is limited to 0.15 dB, so the first call gets no further
    // than that and the fade remains active.
    EXPECT_FLOAT_EQ(bus.fader.vCurrent.fLevel, -0.15f);
    EXPECT_TRUE(bus.fader.bActive);
    EXPECT_EQ(bus.fader.vTarget.fLevel, -96.0f);
    EXPECT_EQ(eAudio::s_nDSPCalls, 0) << "a level change alone reaches no platform function";
}

TEST_F(DSPBusTest, ResetBusDetachesFreesAndTurnsTheLevelBack) {
    const auto list = Reverbs(2);
    // Taking the bus by request marks it as in use, so the later check that it is free means
    // something.
    eAudioDSPBus& bus = eAudio::s_dspBusses[eAudio::RequestEnvironmentBus()];
    bus.AttachDSPs(2, list.data());
    bus.SetDSPLevel(0.0f);
    // A value other than -1 is planted so that its return to -1 can be seen.
    bus.fLastLevel = 0.3f;
    eAudio::ClearDSPCalls();
    bus.ResetBus();
    // The reset sends no level, unlike an attach that empties the bus.
    ASSERT_EQ(eAudio::s_nDSPCalls, 1);
    EXPECT_EQ(eAudio::s_dspCalls[0].kind, Call::kReset);
    EXPECT_EQ(eAudio::s_dspCalls[0].nCount, 2);
    EXPECT_FALSE(bus.bInUse);
    EXPECT_EQ(bus.nDSPs, 0);
    // Every slot is cleared here, whereas an attach of a shorter list leaves the old handles
    // beyond its count.
    for (const cHandleT<eSoundDSP>& h : bus.hDSPs) EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(bus.fLastLevel, -1.0f);
    // Over one tick without the slew limit: half of the way back from -0.15 dB.
    EXPECT_FLOAT_EQ(bus.fader.vCurrent.fLevel, -0.075f);
    EXPECT_EQ(bus.fader.vTarget.fLevel, 0.0f);
}

// --- The saved state of a bus ----------------------------------------------------------------

class DSPBusStreamTest : public DSPBusTest {
protected:
    // When this word is read back intact, the reader has used exactly the bytes of the bus and no
    // others.
    static constexpr int kAfter = 0x5EC0DA7A;

    // The saved form written field by field, as the bus's reader expects it.
    // With `after`, a word that follows the bus in the stream.
    std::vector<uint8_t> Saved(bool inUse, int count, const eAudioFader& fader,
                               const std::vector<cHandleT<eSoundDSP>>& handles, bool after = false) {
        std::vector<uint8_t> buffer(256);
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        out.Write(inUse);
        // The count is a parameter of its own and need not match the handles, so a test can write
        // a state whose count is wrong, such as -1 with no handles.
        out.Write(count, 32, true);
        fader.Write(out);
        for (const cHandleT<eSoundDSP>& h : handles) h.Write(out);
        if (after) out.Write(kAfter, 32, false);
        // The buffer is cut to what was written, since the size handed to the reader decides when
        // it runs out.
        buffer.resize(static_cast<size_t>(out.NumBytesWritten()));
        return buffer;
    }
};

TEST_F(DSPBusStreamTest, WriteGivesTheFieldsInOrder) {
    const auto list = Reverbs(3);
    eAudioDSPBus& bus = eAudio::s_dspBusses[8];
    bus.bInUse = true;
    bus.AttachDSPs(3, list.data());
    // A fade in progress gives the fader a state unlike that of a new one, so leaving out part of
    // it would show in the bytes.
    bus.fader.Set(0.25f, 100, false);
    std::vector<uint8_t> buffer(256);
    cOutStream out(buffer.data(), 256, false);
    bus.Write(out);
    buffer.resize(static_cast<size_t>(out.NumBytesWritten()));
    // Comparing whole buffers checks the order and width of the fields as well as their values.
    EXPECT_EQ(buffer, Saved(true, 3, bus.fader, list));
}

TEST_F(DSPBusStreamTest, ABusReadBackWithTheHandlesItHoldsDoesNotReattach) {
    const auto list = Reverbs(2);
    eAudioDSPBus& bus = eAudio::s_dspBusses[3];
    bus.AttachDSPs(2, list.data());
    eAudioFader fader;
    // The saved fader is in the middle of a fade and differs from the bus's own, so the checks
    // below show that it was read although no DSP was attached again.
    fader.Set(0.5f, 60, false);
    const std::vector<uint8_t> saved = Saved(true, 2, fader, list);
    eAudio::ClearDSPCalls();
    cInStream in(saved.data(), static_cast<int>(saved.size()));
    bus.Read(in);
    // The saved handles equal those the bus holds, so the attach within the read finds no change
    // and the platform is left alone.
    EXPECT_EQ(eAudio::s_nDSPCalls, 0);
    EXPECT_TRUE(bus.bInUse);
    EXPECT_EQ(bus.fader.vCurrent.fLevel, fader.vCurrent.fLevel);
    EXPECT_EQ(bus.fader.fStep, fader.fStep);
    EXPECT_FALSE(in.HasUnresolvedReference());
    EXPECT_FALSE(in.IsUnderflow());

    // A free bus attaches what the state names.
    cInStream again(saved.data(), static_cast<int>(saved.size()));
    eAudioDSPBus& other = eAudio::s_dspBusses[4];
    other.Read(again);
    EXPECT_EQ(other.nDSPs, 2);
    // The same bytes read into an empty bus are a change, so the attach and its level call both
    // happen.
    ASSERT_EQ(eAudio::s_nDSPCalls, 2);
    ExpectCall(eAudio::s_dspCalls[0], Call::kAttach, 4, {list[0], list[1]});
}

TEST_F(DSPBusStreamTest, ACountAboveEightKeepsEightAndFailsTheStream) {
    const auto list = Reverbs(9);
    // The count matches the nine handles in the stream, one more than a bus can hold, and the
    // marker word follows them.
    const std::vector<uint8_t> saved = Saved(false, 9, eAudioFader(), list, true);
    eAudioDSPBus& bus = eAudio::s_dspBusses[1];
    cInStream in(saved.data(), static_cast<int>(saved.size()));
    bus.Read(in);
    EXPECT_TRUE(in.HasUnresolvedReference()) << "the stream is marked failed";
    int after = 0;
    // Had the reader stopped after eight handles, this would pick up part of the ninth and not the
    // marker.
    in.Read(after, 32, false);
    EXPECT_EQ(after, kAfter) << "all nine handles were read";
    EXPECT_FALSE(in.IsUnderflow());
    ASSERT_EQ(bus.nDSPs, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bus.hDSPs[i], list[i]);
}

TEST_F(DSPBusStreamTest, ANegativeCountReadsNoHandleAndFailsTheStream) {
    const auto list = Reverbs(1);
    eAudioDSPBus& bus = eAudio::s_dspBusses[2];
    // The bus starts with one DSP, so the 0 below shows that a bad count empties it and does not
    // leave it as it was.
    bus.AttachDSPs(1, list.data());
    const std::vector<uint8_t> saved = Saved(true, -1, eAudioFader(), {});
    cInStream in(saved.data(), static_cast<int>(saved.size()));
    bus.Read(in);
    EXPECT_TRUE(in.HasUnresolvedReference());
    EXPECT_EQ(bus.nDSPs, 0);
}

TEST_F(DSPBusStreamTest, AHandleNamingAnObjectOfAnotherClassReadsAsNull) {
    const auto list = Reverbs(1);
    eSoundGroup* group = Make<eSoundGroup>();
    std::vector<uint8_t> buffer(64);
    cOutStream out(buffer.data(), 64, false);
    out.Write(true);
    out.Write(2, 32, true);
    eAudioFader().Write(out);
    // The state is written by hand because Saved accepts only DSP handles, and the first one here
    // has to name a sound group.
    cHandle(group).Write(out);
    list[0].Write(out);
    cInStream in(buffer.data(), out.NumBytesWritten());
    eAudioDSPBus& bus = eAudio::s_dspBusses[9];
    bus.Read(in);
    EXPECT_TRUE(in.HasUnresolvedReference());
    // Two handles were saved and the wrong one reads as null. It is skipped like any handle that
    // does not resolve, so the good one moves up to slot 0.
    ASSERT_EQ(bus.nDSPs, 1);
    EXPECT_EQ(bus.hDSPs[0], list[0]);
}

// Cut or with one bit flipped, the state reads without harm: no more than eight
// DSPs, a cut stream marked as run out.
TEST_F(DSPBusStreamTest, DamagedStateReadsSafely) {
    // A flipped bit may make any float; the traps are for values the code makes.
    const FloatTrapsOff traps;
    const auto list = Reverbs(3);
    eAudioFader fader;
    fader.Set(0.3f, 90, true);
    const std::vector<uint8_t> saved = Saved(true, 3, fader, list);
    // Every length short of the whole is tried, from 0 to one byte less, so the stream must run
    // out each time.
    for (size_t n = 0; n < saved.size(); ++n) {
        eAudioDSPBus& bus = eAudio::s_dspBusses[5];
        // Each round starts from an empty bus, so handles left by the last one cannot hide a bad
        // read.
        ResetToNew(bus);
        cInStream in(saved.data(), static_cast<int>(n));
        bus.Read(in);
        EXPECT_TRUE(in.IsUnderflow()) << n;
        EXPECT_LE(bus.nDSPs, 3);
    }
    for (size_t bit = 0; bit < saved.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = saved;
        // One bit is turned per round, in a fresh copy, so the damage does not add up.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        eAudioDSPBus& bus = eAudio::s_dspBusses[5];
        ResetToNew(bus);
        cInStream in(flipped.data(), static_cast<int>(flipped.size()));
        bus.Read(in);
        EXPECT_GE(bus.nDSPs, 0);
        // A flip can raise the count, for example from 3 to 7 with bit 2, but the stream still
        // holds three handles. Those read past its end must not resolve to a DSP.
        EXPECT_LE(bus.nDSPs, 3) << bit;
    }
}

}  // namespace
