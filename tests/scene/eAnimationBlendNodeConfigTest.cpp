// Blend-node configurations: the derived replicated flag, entry pairs, sub-handle
// checks with offsets, copies, and damaged files.
#include "scene/eAnimationBlendNodeConfig.h"

#include <gtest/gtest.h>

#include "tests/scene/AnimationFixture.h"

namespace {

using animtest::AnimationTest;
using animtest::Bytes;
using animtest::DataFileWriter;
using fixture::BlendNodeConfigData;
using fixture::BlendNodeEntryData;

using EntrySub = cSubHandleT<eAnimationBlendNodeEntry>;

// Writes blend-node configurations with the fixture's writer, reads them back and checks the
// result. Most tests share FourPlaces, whose places and salts must stay in step with
// kSubHandleCases. Read goes through ReadBlock, so sentinelFollows tells whether the reader
// stopped exactly at the end of its block, even after a refusal. The test of pairs uses
// ReadRegistered instead, because a pair finds its configuration through the data set.
BlendNodeEntryData Entry(const char* name, uint32_t subHandle, uint8_t flags) {
    BlendNodeEntryData e;
    e.name = name;
    e.subHandle = subHandle;
    e.flags = flags;
    return e;
}

// Entries at 0, 1 and 3 with salts 3, 5 and 7; place 2 is empty.
BlendNodeConfigData FourPlaces() {
    // A sub-handle has its salt in the high half and its index in the low half: 0x00070003 is salt
    // 7 at place 3. Flag 0x1 is replicated and 0x2 is wrapping, so Speed and Aim are replicated,
    // Lean and Aim wrap.
    BlendNodeConfigData c;
    c.entries = {Entry("Speed", 0x00030000u, 0x1), Entry("Lean", 0x00050001u, 0x2), std::nullopt,
                 Entry("Aim", 0x00070003u, 0x3)};
    return c;
}

class eAnimationBlendNodeConfigTest : public AnimationTest {
protected:
    eAnimationBlendNodeConfig* Read(const BlendNodeConfigData& c, bool* ok) {
        return ReadBlock<eAnimationBlendNodeConfig>([&](DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, c); },
                                                    ok);
    }
};

TEST_F(eAnimationBlendNodeConfigTest, EntriesReadWithTheirFields) {
    BlendNodeConfigData c = FourPlaces();
    // A quarter and 90 are exact in a float, so the checks below can compare with EXPECT_EQ.
    c.entries[1]->defaultWeight = 0.25f;
    c.entries[1]->minimum = -90.0f;
    c.entries[1]->maximum = 90.0f;
    bool ok = false;
    eAnimationBlendNodeConfig* config = Read(c, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    ASSERT_EQ(config->GetNumEntries(), 4);
    EXPECT_EQ(config->GetEntry(2), nullptr);
    const eAnimationBlendNodeEntry* lean = config->GetEntry(1);
    ASSERT_NE(lean, nullptr);
    char name[cName::kSize];
    lean->GetName(name);
    EXPECT_STREQ(name, "Lean");
    EXPECT_EQ(lean->GetSubHandle().GetValue(), 0x00050001u);
    EXPECT_EQ(lean->GetDefaultWeight(), 0.25f);
    EXPECT_EQ(lean->GetRange().x, -90.0f);
    EXPECT_EQ(lean->GetRange().y, 90.0f);
    EXPECT_TRUE(lean->GetFlag(eAnimationBlendNodeEntry::kWrapping));
    EXPECT_FALSE(lean->GetFlag(eAnimationBlendNodeEntry::kReplicated));
}

TEST_F(eAnimationBlendNodeConfigTest, ReplicatedFlagFollowsTheEntriesNotTheFile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> entryFlags;
        uint8_t fileFlags;
        bool replicated;
        int count;
        uint8_t flags;
    };
    // The replicated bit 0x1 is worked out from the entries while the file's other bits are kept:
    // 0x1 | 0x4 with no replicated entry reads as 0x4, and 0x0 with one replicated entry reads as
    // 0x1.
    const Case cases[] = {
        {"none replicated, file says some", {0x2, 0x0}, 0x1 | 0x4, false, 0, 0x4},
        {"one replicated, file says none", {0x2, 0x3}, 0x0, true, 1, 0x1},
        {"no entries", {}, 0x1, false, 0, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlendNodeConfigData data;
        data.flags = c.fileFlags;
        for (uint8_t f : c.entryFlags) data.entries.push_back(Entry("E", 0x00010000u, f));
        // An empty place ends each list, so the count has to step over null entries. The "no
        // entries" case therefore has one place, with nothing in it.
        data.entries.push_back(std::nullopt);
        bool ok = false;
        eAnimationBlendNodeConfig* config = Read(data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(config->HasReplicatedEntries(), c.replicated);
        EXPECT_EQ(config->GetNumReplicatedEntries(), c.count);
        EXPECT_EQ(config->GetFlags(), c.flags);
    }
}

TEST_F(eAnimationBlendNodeConfigTest, GetPairsTheConfigurationWithTheEntrysSubHandle) {
    bool ok = false;
    eAnimationBlendNodeConfig* config = ReadRegistered<eAnimationBlendNodeConfig>(
        cGUID(0xAB, 1), [](DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, FourPlaces()); }, &ok);
    ASSERT_TRUE(ok);
    const struct {
        int index;
        uint32_t sub;
    } cases[] = {{0, 0x00030000u}, {3, 0x00070003u}, {2, 0}, {4, 0}, {-1, 0}};
    // Place 2 is empty, and 4 and -1 are out of range. Get still names the configuration for
    // these, with a null sub-handle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const eAnimationBlendNodeHandle pair = config->Get(c.index);
        EXPECT_EQ(pair.Get(), config);
        EXPECT_EQ(pair.GetSubHandle().GetValue(), c.sub);
    }
    EXPECT_TRUE(config->IsEntryReplicated(3));
    EXPECT_FALSE(config->IsEntryReplicated(1));
    EXPECT_FALSE(config->IsEntryReplicated(2));
    // A pair resolves through the configuration.
    EXPECT_EQ(config->Get(3).GetSubObject(0), config->GetEntry(3));
    EXPECT_EQ(config->Get(1).GetSubObjectIndex(0), 1);
}

TEST_F(eAnimationBlendNodeConfigTest, SubHandlesAreCheckedWithTheirSaltAndOffset) {
    bool ok = false;
    eAnimationBlendNodeConfig* config = Read(FourPlaces(), &ok);
    ASSERT_TRUE(ok);
    // Checks `valid`, not `tableValid`, since a configuration takes negative offsets: 0x00050001
    // with offset -1 gives place 0. The named place must itself match before the offset counts:
    // 0x00030002 with offset 1 would land on the filled place 3, yet it fails because place 2 is
    // empty.
    for (const animtest::SubHandleCase& c : animtest::kSubHandleCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(config->IsValid(EntrySub(c.sub), c.offset), c.valid);
        EXPECT_EQ(config->GetSubObject(EntrySub(c.sub), c.offset), c.object < 0 ? nullptr : config->GetEntry(c.object));
    }
}

TEST_F(eAnimationBlendNodeConfigTest, CopyHoldsItsOwnEntries) {
    bool ok = false;
    eAnimationBlendNodeConfig* source = Read(FourPlaces(), &ok);
    ASSERT_TRUE(ok);
    eAnimationBlendNodeConfig* copy =
        static_cast<eAnimationBlendNodeConfig*>(eAnimationBlendNodeConfig::New(&pool, nullptr));
    made.push_back(copy);
    copy->AssignCopy(source);
    ASSERT_EQ(copy->GetNumEntries(), 4);
    // A copy that only shared the entry pointers would pass the count check, so the entry's
    // address and owner are compared too.
    EXPECT_NE(copy->GetEntry(3), source->GetEntry(3));
    EXPECT_EQ(copy->GetEntry(3)->GetSubHandle(), source->GetEntry(3)->GetSubHandle());
    EXPECT_EQ(copy->GetEntry(3)->GetOwner(), copy);
    EXPECT_TRUE(copy->HasReplicatedEntries());
}

TEST_F(eAnimationBlendNodeConfigTest, OtherVersionsFail) {
    for (uint32_t version : {0u, 2u}) {
        SCOPED_TRACE(version);
        BlendNodeConfigData c = FourPlaces();
        c.version = version;
        bool ok = true;
        Read(c, &ok);
        EXPECT_FALSE(ok);
        // A refused version must still leave the file at the end of the block, or whatever is read
        // next would start in the wrong spot.
        EXPECT_TRUE(sentinelFollows);
    }
    BlendNodeConfigData c = FourPlaces();
    // Here only one entry has an unknown version, and that must not cost the configuration its
    // other places.
    c.entries[0]->version = 2;
    bool ok = false;
    eAnimationBlendNodeConfig* config = Read(c, &ok);
    EXPECT_TRUE(sentinelFollows);
    // The entry's block is skipped; its place holds an entry that did not read.
    ASSERT_EQ(config->GetNumEntries(), 4);
    EXPECT_TRUE(config->GetEntry(0)->GetSubHandle().IsNull());
}

TEST_F(eAnimationBlendNodeConfigTest, TruncatedAndBitFlippedFilesReadSafely) {
    // Written without the sentinel block: ReadDamaged expects every cut copy to fail, and a cut
    // that fell inside a trailing sentinel would leave the configuration whole and readable.
    DataFileWriter w;
    fixture::WriteBlendNodeConfig(w, FourPlaces());
    const Bytes whole = w.Finish();
    ReadDamaged<eAnimationBlendNodeConfig>(whole, [](const eAnimationBlendNodeConfig* config) {
        // Runs one step past both ends, so the null sub-handles Get returns there are passed on as
        // well.
        for (int i = -1; i <= config->GetNumEntries(); ++i) {
            const eAnimationBlendNodeHandle pair = config->Get(i);
            for (int offset = -2; offset <= 2; ++offset) {
                (void)config->IsValid(pair.GetSubHandle(), offset);
                // Reading the flags touches the entry's memory, so a bad pointer shows up here and
                // not only a wrong answer.
                if (const eAnimationBlendNodeEntry* e = config->GetSubObject(pair.GetSubHandle(), offset))
                    (void)e->GetFlags();
            }
        }
    });
}

}  // namespace
