// Cinematic data read from its blocks: the version windows of events, cinematics,
// external cinematics, voice-overs and streamed-cinematic configurations; the
// voice-over text lookup through nested effects; and damaged blocks of each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cStream.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcStreamedCinematic.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/game/CinematicFixture.h"
#include "tests/support/FloatTraps.h"
#include "tools/lib/SoundWriter.h"

namespace {

using namespace fixture;
using cinematictest::CinematicSet;

// Every test here follows one path: a writer function lays out a block in memory, Frame closes it
// into the bytes of a whole data file, and ReadInto loads those bytes into a newly made object.
// The tests then compare both ReadInto's answer and the object's fields with what was written.
// Where a version is varied, a record placed behind the varied one shows whether the reader moved
// on by the right distance. The damage tests derive from this fixture and put cut and bit-flipped
// copies of the same kinds of block through the same readers.
class gcCinematicDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        // The data directory is a static that outlives the test, so it has to be saved before it
        // is cleared; TearDown puts it back for whatever runs next.
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
    }
    void TearDown() override { cFile::SetDataDirectory(m_dataDir); }

    // The body writes only its blocks; Finish then completes the file, including the trailer word
    // that the damage tests have to allow for.
    static std::vector<uint8_t> Frame(const BlockBody& body) {
        DataFileWriter w;
        body(w);
        return w.Finish();
    }
    std::vector<uint8_t> CinematicBytes(const CinematicData& c) {
        return Frame([&](DataFileWriter& w) { WriteCinematicBlock(w, c); });
    }

    // A new fixture object is built for each test, so the pool and the objects made from it are
    // not shared between tests.
    CinematicSet data;
    cStr m_dataDir;
};

// --- Events -------------------------------------------------------------------------------

TEST_F(gcCinematicDataTest, EventFieldsFollowTheirVersions) {
    // An effect without tracks is enough here, since the test only asks whether the reference
    // resolves to something.
    eSoundEffect* effect = data.Effect({});
    struct Case {
        uint32_t version;
        bool effect, manager, attach;
    };
    // The sound effect from 7 (before: read and dropped), the manager from 8, the
    // attach flag from 9; version 5 skips what its block holds beyond its fields.
    for (const Case c : {Case{5, false, false, false}, Case{6, false, false, false}, Case{7, true, false, false},
                         Case{8, true, true, false}, Case{9, true, true, true}}) {
        SCOPED_TRACE(c.version);
        CinematicEventData first;
        first.version = c.version;
        first.note = {1, 2, 3};
        first.ticks = 120;
        first.soundEffect = CinematicSet::RefTo(effect);
        // Set in every version and expected in every version, unlike the three fields the table
        // switches on one by one.
        first.play2D = true;
        first.speakerIsManager = true;
        first.attach = true;
        // Eight bytes that belong to no field. A reader that stopped after the last field it knows
        // would take them for the start of the second event.
        if (c.version == 5) first.tail = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x11, 0x22, 0x33};
        CinematicEventData second;
        second.ticks = 600;
        second.play2D = true;
        CinematicData cd;
        cd.events = {first, second};
        gcCinematic* cin = data.Make<gcCinematic>();
        ASSERT_TRUE(data.ReadInto(cin, CinematicBytes(cd)));
        // The refusal or loss of either event would show here, and the checks below dereference
        // both.
        ASSERT_EQ(cin->GetNumEvents(), 2);
        const gcCinematicEvent* e = cin->GetEvent(0);
        EXPECT_EQ(static_cast<int>(e->m_time), 120);
        EXPECT_EQ(e->m_note.GetSize(), 3);
        EXPECT_TRUE(e->m_bPlay2D);
        EXPECT_EQ(e->m_soundEffect.Get() != nullptr, c.effect);
        EXPECT_EQ(e->m_bSpeakerIsManager, c.manager);
        // Expected only at version 9, although the flag is set in the data of every case; the same
        // holds for the manager from 8 and the effect from 7.
        EXPECT_EQ(e->m_bAttachToSpeaker, c.attach);
        // The event after it is read from where it really starts.
        EXPECT_EQ(static_cast<int>(cin->GetEvent(1)->m_time), 600);
        EXPECT_TRUE(cin->GetEvent(1)->m_bPlay2D);
    }
}

TEST_F(gcCinematicDataTest, EventVersionsOutsideFiveToNineAreNotRead) {
    // The two nearest versions outside the window, one on each side.
    for (uint32_t version : {4u, 10u}) {
        CinematicEventData e;
        e.version = version;
        e.ticks = 77;
        // Made straight from the pool and not through data.Make, so the test deletes it itself.
        gcCinematicEvent* event = static_cast<gcCinematicEvent*>(gcCinematicEvent::New(&data.pool, nullptr));
        const std::vector<uint8_t> bytes = Frame([&](DataFileWriter& w) { WriteCinematicEventBlock(w, e); });
        EXPECT_FALSE(data.ReadInto(event, bytes)) << version;
        // The block holds 77, so a time still at 0 shows that the refused version left the field
        // untouched.
        EXPECT_EQ(static_cast<int>(event->m_time), 0);
        delete event;
    }
}

// --- Cinematics ---------------------------------------------------------------------------

TEST_F(gcCinematicDataTest, CinematicVersionsFiveAndSixAreReadOthersStayUnloaded) {
    struct Case {
        uint32_t version;
        bool read;
    };
    for (const Case c : {Case{4, false}, Case{5, true}, Case{6, true}, Case{7, false}}) {
        SCOPED_TRACE(c.version);
        CinematicData cd;
        cd.version = c.version;
        cd.skippable = true;
        cd.cancellable = false;
        cd.oldBool = true;  // version 5's extra flag must not shift the cancellable one
        cd.events.resize(1);
        gcCinematic* cin = data.Make<gcCinematic>();
        EXPECT_EQ(data.ReadInto(cin, CinematicBytes(cd)), c.read);
        EXPECT_EQ(cin->GetNumEvents(), c.read ? 1 : 0);
        // Written as true in all four cases, so the refused versions 4 and 7 also show that a
        // cinematic nobody loaded answers false.
        EXPECT_EQ(cin->IsSkippable(), c.read);
        EXPECT_FALSE(cin->IsCancellable());
    }
}

TEST_F(gcCinematicDataTest, ExternalCinematicReadsOnlyVersionOneAndNamesItsCinematic) {
    CinematicData cd;
    // Differs from the name in the outer block, so the check at the end can tell which of the two
    // the embedded cinematic took.
    cd.name = "Intro";
    cd.events.resize(2);
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        gcExternalCinematic* ext = data.Make<gcExternalCinematic>();
        const bool ok = data.ReadInto(ext, Frame([&](DataFileWriter& w) {
            // The external block is put together by hand: its own object block first, then a
            // complete cinematic block nested inside it.
            w.Begin(version);
            WriteObjectBlock(w, "Outside");
            WriteCinematicBlock(w, cd);
            w.End();
        }));
        EXPECT_EQ(ok, version == 1);
        EXPECT_EQ(ext->GetCinematic().GetNumEvents(), version == 1 ? 2 : 0);
        // Zero-filled, so it compares as an empty string even if nothing is copied into it.
        char name[64] = {};
        ext->GetCinematic().GetName(name);
        EXPECT_STREQ(name, version == 1 ? "Outside" : "");
    }
}

// --- Voice-overs --------------------------------------------------------------------------

TEST_F(gcCinematicDataTest, VoiceOverKeepsItsSubtitleAndVersionThreeDropsTheSecondPair) {
    gcStringTable* table = data.Table({L"Hello there", L"Dropped"});
    const gcStringHandle hello = table->GetStringHandle(0);
    const gcStringHandle dropped = table->GetStringHandle(1);
    sound::SoundData sd;
    sd.hasWave = false;
    sd.lengthTicks = 900;
    struct Case {
        uint32_t version;
        bool read;
    };
    for (const Case c : {Case{2, false}, Case{3, true}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.version);
        gcVoiceOver* vo = data.Make<gcVoiceOver>();
        const bool ok = data.ReadInto(vo, Frame([&](DataFileWriter& w) {
            // Both pairs point into the same table. A reader that took the second pair for the
            // subtitle would still get a valid handle, and only the comparison with hello would
            // reveal it.
            WriteVoiceOverBlock(w, c.version, [&](DataFileWriter& s) { sound::WriteSoundDataBlock(s, sd); },
                                {CinematicSet::RefTo(table), hello.GetSubHandle().GetValue()},
                                {CinematicSet::RefTo(table), dropped.GetSubHandle().GetValue()});
        }));
        EXPECT_EQ(ok, c.read);
        // Checked before the refused versions are left out, because the answer must not depend on
        // a successful read.
        EXPECT_TRUE(vo->IsVoiceOver());
        if (!c.read) continue;
        EXPECT_EQ(vo->m_subtitle, hello);
        // The length comes from the nested sound data, so 900 shows that this inner block was read
        // as well as the voice-over's own fields.
        EXPECT_EQ(static_cast<int>(vo->tLength), 900);
    }
}

// --- Voice-over text lookup ---------------------------------------------------------------

TEST_F(gcCinematicDataTest, DisplayTextFallsBackToTheFirstVoiceOverDepthFirst) {
    gcStringTable* table = data.Table({L"Own text", L"Deep", L"Shallow"});
    gcVoiceOver* deep = data.Make<gcVoiceOver>();
    deep->m_subtitle = table->GetStringHandle(1);
    gcVoiceOver* shallow = data.Make<gcVoiceOver>();
    shallow->m_subtitle = table->GetStringHandle(2);
    eSoundDataMap* plain = data.Make<eSoundDataMap>();
    // Track order: a plain sound, an effect whose effect holds the deep voice-over,
    // then the shallow voice-over. Depth first, the deep one comes first.
    eSoundEffect* inner = data.Effect({plain, deep});
    eSoundEffect* middle = data.Effect({inner});
    // From outer the search passes plain, enters middle and then inner, passes plain again and
    // meets deep. A search level by level would have met shallow first, as it lies directly in
    // outer.
    eSoundEffect* outer = data.Effect({plain, middle, shallow});

    gcCinematicEvent* e = static_cast<gcCinematicEvent*>(gcCinematicEvent::New(&data.pool, nullptr));
    e->m_soundEffect = cHandleT<eSoundEffect>(outer);
    const gcVoiceOver* found = nullptr;
    EXPECT_EQ(e->GetDisplayText(&found), table->GetStringHandle(1));
    EXPECT_EQ(found, deep);

    // Its own text wins, and the voice-over is then not looked for.
    e->m_displayText = table->GetStringHandle(0);
    // Still holds deep from the first call, so without this reset the null check below could not
    // tell a cleared result from an old one.
    found = nullptr;
    EXPECT_EQ(e->GetDisplayText(&found), table->GetStringHandle(0));
    EXPECT_EQ(found, nullptr);

    // No text anywhere: an empty pair.
    e->m_displayText = gcStringHandle();
    e->m_soundEffect = cHandleT<eSoundEffect>(data.Effect({plain}));
    EXPECT_TRUE(e->GetDisplayText(&found).IsEmpty());
    delete e;
}

TEST_F(gcCinematicDataTest, AnEffectThatPlaysItselfEndsTheSearchInsteadOfRecursingForEver) {
    gcStringTable* table = data.Table({L"After the loop"});
    gcVoiceOver* vo = data.Make<gcVoiceOver>();
    vo->m_subtitle = table->GetStringHandle(0);
    // Created empty because an effect has to exist before it can be added as its own track.
    eSoundEffect* loop = data.Effect({});
    data.AddTrack(loop, loop);
    EXPECT_EQ(gcCinematicEvent::FindFirstVO(loop), nullptr);
    // A track after the loop is still searched.
    data.AddTrack(loop, vo);
    EXPECT_EQ(gcCinematicEvent::FindFirstVO(loop), vo);
    // Eight effects deep is found; nine is past the limit.
    std::vector<eSoundEffect*> chain{data.Effect({vo})};
    // chain[0] holds the voice-over itself and each later entry wraps the one before. From
    // chain[8] there are eight effects below the starting one, from chain[9] there are nine, so
    // the two checks sit on either side of the limit.
    for (int i = 0; i < 9; ++i) chain.push_back(data.Effect({chain.back()}));
    EXPECT_EQ(gcCinematicEvent::FindFirstVO(chain[8]), vo);
    EXPECT_EQ(gcCinematicEvent::FindFirstVO(chain[9]), nullptr);
    // Null is a valid argument and finds nothing.
    EXPECT_EQ(gcCinematicEvent::FindFirstVO(static_cast<const eSoundEffect*>(nullptr)), nullptr);
}

// --- Streamed-cinematic configurations ----------------------------------------------------

TEST_F(gcCinematicDataTest, ConfigurationsAreReadFromVersionThreeAndFoundByGUID) {
    gcCinematic* initiator = data.Make<gcCinematic>();
    StreamedCinematicConfigData a;
    a.a = 0x30;
    a.b = 1;
    a.initiator = CinematicSet::RefTo(initiator);
    a.fullscreen = true;
    a.secondA = 7;
    a.secondB = 8;
    a.preload = true;
    // A copy of a full record that differs only in its version and GUID, so if it stays empty the
    // version is the reason.
    StreamedCinematicConfigData old = a;
    old.version = 2;
    old.b = 2;
    StreamedCinematicConfigData b;
    b.a = 0x30;
    b.b = 3;
    auto* group = static_cast<gcStreamedCinematicConfigGroup*>(gcStreamedCinematicConfigGroup::New(&data.pool, nullptr));
    const std::vector<uint8_t> bytes =
        Frame([&](DataFileWriter& w) { WriteStreamedCinematicConfigGroupBlock(w, "Main", {a, old, b}); });
    // A refused record does not fail the group: the read as a whole still succeeds.
    ASSERT_TRUE(data.ReadInto(group, bytes));
    // The stepped-over record keeps its place in the array, which is why the third record is later
    // found at index 2 and not 1.
    ASSERT_EQ(group->m_configs.GetSize(), 3);
    const gcStreamedCinematicConfig* first = group->m_configs.Get(0);
    EXPECT_EQ(first->m_streamedCinematic, cGUID(0x30, 1));
    EXPECT_EQ(first->m_initiator.Get(), initiator);
    EXPECT_TRUE(first->m_bFullscreen);
    EXPECT_EQ(first->m_secondGUID, cGUID(7, 8));
    EXPECT_TRUE(first->m_bPreload);
    // Version 2 is stepped over: the record stays empty, and the next one reads.
    EXPECT_FALSE(group->m_configs.Get(1)->m_streamedCinematic.IsValid());
    // Neither of the answers expected below, so both the 2 and the -1 must have been written by
    // the search.
    int index = 5;
    EXPECT_EQ(group->FindStreamedCinematic(cGUID(0x30, 3), &index), group->m_configs.Get(2));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(group->FindStreamedCinematic(cGUID(0x30, 9), &index), nullptr);
    EXPECT_EQ(index, -1);
    delete group;
}

// --- Damaged blocks -----------------------------------------------------------------------

class gcCinematicDamageTest : public gcCinematicDataTest {
protected:
    // One kind of block under test: a label for failure messages, a maker of fresh objects, the
    // undamaged bytes, and the calls to run on an object after a read, whether or not that read
    // succeeded.
    struct Block {
        std::string what;
        std::function<cBase*()> make;
        std::vector<uint8_t> file;
        std::function<void(cBase*)> use;
    };

    // The makers capture this fixture, and the bytes refer to objects in its data set, so the list
    // must not outlive the test.
    std::vector<Block> Blocks() {
        gcStringTable* table = data.Table({L"Line", L"Speaker"});
        gcVoiceOver* vo = data.Make<gcVoiceOver>();
        vo->m_subtitle = table->GetStringHandle(0);
        eSoundEffect* effect = data.Effect({vo});
        CinematicData cd;
        for (int i = 0; i < 3; ++i) {
            CinematicEventData e;
            e.ticks = 100 * i;
            e.note = {9, 8, 7};
            e.soundEffect = CinematicSet::RefTo(effect);
            e.displayText = {CinematicSet::RefTo(table), table->GetStringHandle(0).GetSubHandle().GetValue()};
            // Events 0 and 2 use the newest layout and event 1 the oldest with extra bytes, so
            // damage can land in the fields of both and in the part that is skipped.
            e.version = i == 1 ? 5 : 9;
            if (i == 1) e.tail = {1, 2, 3, 4};
            cd.events.push_back(e);
        }
        cd.skippable = true;
        // Follows the references that were just read, so a damaged one has its effect here and
        // does not go unnoticed after the read.
        auto useCinematic = [](cBase* b) {
            gcCinematic* c = static_cast<gcCinematic*>(b);
            for (int i = 0; i < c->GetNumEvents(); ++i)
                if (const gcCinematicEvent* e = c->GetEvent(i)) {
                    const gcVoiceOver* v = nullptr;
                    e->GetDisplayText(&v);
                    // Called separately because the events carry their own text, and
                    // GetDisplayText then returns without searching the effect.
                    e->FindFirstVO();
                }
        };
        sound::SoundData sd;
        sd.hasWave = false;
        StreamedCinematicConfigData config;
        config.a = 0x30;
        config.b = 4;
        std::vector<Block> blocks;
        blocks.push_back({"cinematic", [this] { return data.Make<gcCinematic>(); },
                          Frame([&](DataFileWriter& w) { WriteCinematicBlock(w, cd); }), useCinematic});
        // The use function captures by value, since useCinematic is a local that is gone by the
        // time the tests run the list.
        blocks.push_back({"external cinematic", [this] { return data.Make<gcExternalCinematic>(); },
                          Frame([&](DataFileWriter& w) {
                              w.Begin(1);
                              WriteObjectBlock(w, "Outside");
                              WriteCinematicBlock(w, cd);
                              w.End();
                          }),
                          [=](cBase* b) { useCinematic(&static_cast<gcExternalCinematic*>(b)->GetCinematic()); }});
        // Nothing is called on the voice-over afterwards; reading and deleting it are the whole
        // exercise.
        blocks.push_back({"voice-over", [this] { return data.Make<gcVoiceOver>(); }, Frame([&](DataFileWriter& w) {
                              WriteVoiceOverBlock(w, 3, [&](DataFileWriter& s) { sound::WriteSoundDataBlock(s, sd); },
                                                  {CinematicSet::RefTo(table), 1}, {CinematicSet::RefTo(table), 2});
                          }),
                          [](cBase*) {}});
        const std::vector<uint8_t> group =
            Frame([&](DataFileWriter& w) { WriteStreamedCinematicConfigGroupBlock(w, "G", {config, config}); });
        blocks.push_back({"configuration group",
                          [this] { return gcStreamedCinematicConfigGroup::New(&data.pool, nullptr); }, group,
                          [](cBase* b) {
                              // The GUID is the one written into both records, so undamaged data
                              // gives a match. The index pointer is null because a caller may
                              // leave it out.
                              static_cast<gcStreamedCinematicConfigGroup*>(b)->FindStreamedCinematic(cGUID(0x30, 4),
                                                                                                  nullptr);
                          }});
        return blocks;
    }
};

TEST_F(gcCinematicDamageTest, ACutBlockFailsToRead) {
    for (const Block& b : Blocks()) {
        {
            // The whole file must read first; otherwise a failure on the cut copies would say
            // nothing about the cut.
            cBase* whole = b.make();
            ASSERT_TRUE(data.ReadInto(whole, b.file)) << b.what << " whole";
            delete whole;
        }
        // The last word is the trailer, outside every block.
        for (size_t n = 8; n < b.file.size() - 4; n += 5) {
            cBase* object = b.make();
            const std::vector<uint8_t> cut(b.file.begin(), b.file.begin() + static_cast<long>(n));
            EXPECT_FALSE(data.ReadInto(object, cut)) << b.what << " cut at " << n;
            // The object may be partly filled at this point, and it must still bear being used and
            // deleted.
            b.use(object);
            delete object;
        }
    }
}

TEST_F(gcCinematicDamageTest, AFlippedBitIsReadSafely) {
    // Held for the whole test, because a flipped bit can turn a stored float into a NaN or an
    // infinity.
    const FloatTrapsOff traps;
    for (const Block& b : Blocks()) {
        // Starts in byte 8 and moves on by one word and seven bits: 69, 108 and 147 are bits 5, 12
        // and 19 of their words. As 7 and 32 share no factor, a long enough file has every bit
        // position of a word hit in turn. The trailer is not spared here.
        for (size_t bit = 64 + 5; bit < b.file.size() * 8; bit += 32 + 7) {
            std::vector<uint8_t> flipped = b.file;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            cBase* object = b.make();
            // The answer is ignored on purpose: a flip inside a plain value such as a tick count
            // leaves a block that still reads, while one in the structure may not. The test only
            // asks that reading, using and deleting run through.
            data.ReadInto(object, flipped);
            b.use(object);
            delete object;
        }
    }
}

}  // namespace
