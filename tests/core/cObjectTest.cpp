// Persistent objects: data-file names, GUID text, full names, the object's own
// block and its flags, assignment, generated names, owners, and loading an object
// from its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "core/cLanguage.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "tests/core/ObjectTestTypes.h"
#include "core/cFile.h"
#include "tests/support/ContainerWriter.h"
#include "sdk/hostcontrol_dvd.h"

using namespace objtest;

namespace {

// Makes small persistent test objects in the fixture's pool and compares names, flags and results
// with literal expected values. A type supplies folder and extension, a GUID the base name, and
// flags or arguments the subfolders. Tests that read data first write bytes to the fixture's disc,
// then open or load them from there. Directories and text language are static state shared by the
// tests, so a test sets those its names depend on. Objects with owners are deleted from the child
// up.
constexpr unsigned int kTextureId = 0xFFE70031u;
constexpr unsigned int kEntityId = 0xFFE70032u;
constexpr unsigned int kJointId = 0xFFE70033u;
constexpr unsigned int kPlainObjectId = 0xFFE70034u;

class tTexture : public cObject {
    cDECLARE_TYPE(tTexture)
    explicit tTexture(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};
class tEntity : public cObject {
    cDECLARE_TYPE(tEntity)
    explicit tEntity(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};
// Derives from cNamed, not cObject: it has a name and an owner without being a persistent object,
// so owner walks must pass through it.
class tJoint : public cNamed {
    cDECLARE_TYPE(tJoint)
    explicit tJoint(cBase* owner) : cNamed(owner) {}
};
class tPlainObject : public cObject {
    cDECLARE_TYPE(tPlainObject) explicit tPlainObject(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(tTexture, cObject, kTextureId, "Texture", "Textures", "txr", 4, cType::kExternal);
cDEFINE_TYPE(tEntity, cObject, kEntityId, "Entity", "Entities", "ent", 4, cType::kExternal);
cDEFINE_TYPE(tJoint, cNamed, kJointId, "Joint", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPlainObject, cObject, kPlainObjectId, "Object", nullptr, nullptr, 4, 0);

// New hands back a base pointer and the cast down is unchecked, so T must be the very type that
// New makes. The caller deletes the object; with no owner given it is the root of its chain.
template <typename T>
T* MakeOwned(cMemPool* pool, cBase* owner = nullptr) {
    return static_cast<T*>(T::New(pool, owner));
}

class cObjectTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        m_cacheDir = cFile::s_dataCacheDir;
        m_language = cLanguage::s_textLanguage;
    }
    void TearDown() override {
        cFile::s_dataCacheDir = m_cacheDir;
        cLanguage::s_textLanguage = m_language;
        ObjectTest::TearDown();
    }

    // Opens bytes written to the disc as a data file.
    bool Open(cFile& file, const std::vector<uint8_t>& bytes) {
        disc.Write("o.dat", bytes);
        return file.Open("o.dat");
    }

private:
    cStr m_cacheDir;
    cLanguage::cLanguages m_language = cLanguage::kEnglish;
};

// --- File names ------------------------------------------------------------------------------

TEST_F(cObjectTest, FileNamesCarryLanguagePlatformAndGenerationFolders) {
    cFile::SetDataDirectory("Data");
    cFile::s_dataCacheDir.Set("Cache");
    cLanguage::s_textLanguage = cLanguage::kGerman;
    const cGUID guid(0x12AB, 0xFF);
    // Folders follow in the order language, then platform or generation. The platform wins when
    // both are asked for: platform and generation together give wii without gen1. A relative name
    // loses the data directory, while a cache name swaps it for the cache directory and the
    // extension for .cache.
    struct Case {
        bool platform, language, generation, relative, cache;
        const char* expected;
    } cases[] = {
        {false, false, false, false, false, "Data/Textures/000012AB000000FF.txr"},
        {true, false, false, false, false, "Data/Textures/wii/000012AB000000FF.txr"},
        {true, true, false, false, false, "Data/Textures/ger/wii/000012AB000000FF.txr"},
        {true, false, true, false, false, "Data/Textures/wii/000012AB000000FF.txr"},
        {false, false, true, false, false, "Data/Textures/gen1/000012AB000000FF.txr"},
        {false, true, true, false, false, "Data/Textures/ger/gen1/000012AB000000FF.txr"},
        {false, false, false, true, false, "Textures/000012AB000000FF.txr"},
        {true, false, false, false, true, "Cache/Textures/wii/000012AB000000FF.cache"},
    };
    for (const Case& c : cases) {
        cStr out;
        cObject::BuildFilename(tTexture::Type(), guid, c.platform, c.language, c.generation, &out, c.relative,
                               c.cache);
        EXPECT_STREQ(out, c.expected) << c.platform << c.language << c.generation << c.relative << c.cache;
    }
}

TEST_F(cObjectTest, NumberedFormNamesEveryPlatformAndGeneration) {
    cFile::SetDataDirectory("D");
    const cGUID guid(1, 2);
    // -1 leaves a folder out, and 0 is a real choice: language 0 is eng and generation 0 is gen0.
    // With platform 3 and generation 1 both given, only wii appears.
    struct Case {
        int language, platform, generation;
        const char* expected;
    } cases[] = {
        {14, -1, -1, "D/Textures/por/0000000100000002.txr"},
        {-1, 0, 2, "D/Textures/pc/0000000100000002.txr"},
        {-1, 9, -1, "D/Textures/wiiu/0000000100000002.txr"},
        {-1, -1, 0, "D/Textures/gen0/0000000100000002.txr"},
        {-1, -1, 2, "D/Textures/gen2/0000000100000002.txr"},
        {0, 3, 1, "D/Textures/eng/wii/0000000100000002.txr"},
    };
    for (const Case& c : cases) {
        cStr out;
        // The int arguments pick the numbered overload, which takes language before platform; the
        // bool overload takes platform first. Passing bools here would compile and mean something
        // else.
        cObject::BuildFilename(tTexture::Type(), guid, c.language, c.platform, c.generation, &out, false, false);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(cObjectTest, ObjectFileNameFollowsItsFlags) {
    cFile::SetDataDirectory("Data");
    cLanguage::s_textLanguage = cLanguage::kFrench;
    tTexture* t = MakeOwned<tTexture>(&pool);
    t->SetGUID(cGUID(0xDEADBEEF, 0x01234567));
    cStr name;
    t->GetFilename(&name);
    EXPECT_STREQ(name, "Data/Textures/DEADBEEF01234567.txr");
    t->SetFlags(cObject::kPlatformSpecific | cObject::kLanguageSpecific);
    t->GetFilename(&name);
    EXPECT_STREQ(name, "Data/Textures/fre/wii/DEADBEEF01234567.txr");
    // The localized name keeps the language folder but drops wii although the platform flag is
    // still set, and its extension is .loc instead of the type's own.
    t->GetLocalizedFilename(&name);
    EXPECT_STREQ(name, "Data/Textures/fre/DEADBEEF01234567.loc");
    delete t;
}

TEST(cObjectNames, PlatformAndGenerationNames) {
    const char* platforms[] = {"pc", "ps3", "x360", "wii", "ps2", "psp", "3ds", "ngp", "pcr", "wiiu"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(cGetPlatformName(i), platforms[i]);
    EXPECT_EQ(cGetPlatformName(10), nullptr);
    EXPECT_EQ(cGetPlatformName(-1), nullptr);
    EXPECT_STREQ(cGetGenerationName(0), "gen0");
    EXPECT_STREQ(cGetGenerationName(2), "gen2");
    EXPECT_EQ(cGetGenerationName(3), nullptr);
    EXPECT_EQ(cGetCurrentGeneration(), 1);
    const char* shortNames[] = {"eng", "spa", "fre", "ger", "dut", "ita", "dan", "swe",
                                "jap", "chi", "kor", "rus", "nor", "fin", "por"};
    for (int i = 0; i < 15; ++i) EXPECT_STREQ(cLanguage::GetLanguageShortName(i), shortNames[i]);
    EXPECT_STREQ(cLanguage::GetLanguageShortName(15), "???");
    EXPECT_STREQ(cLanguage::GetLanguageName(3), "German");
    EXPECT_STREQ(cLanguage::GetLanguageName(-1), "???");
}

// --- GUIDs ---------------------------------------------------------------------------------

TEST(cGUID, TextFormAndBack) {
    char text[cGUID::kTextSize];
    EXPECT_STREQ(cGUID(0x12AB, 0xFF).GetText(text), "000012AB000000FF");
    cGUID back;
    back.Set("000012AB000000FF");
    EXPECT_EQ(back, cGUID(0x12AB, 0xFF));
    back.Set("FFFFFFFE80000001");
    EXPECT_EQ(back, cGUID(0xFFFFFFFEu, 0x80000001u));
    back.Set("1f");  // one short number: the second word is missing
    EXPECT_EQ(back, cGUID(0x1F, 0));
}

TEST(cGUID, OrdersByFirstThenSecondWordUnsigned) {
    EXPECT_TRUE(cGUID(1, 0xFFFFFFFFu) < cGUID(2, 0));
    EXPECT_TRUE(cGUID(2, 1) < cGUID(2, 2));
    // Compared as signed numbers, 0x80000000 would be negative and sort before 1.
    EXPECT_TRUE(cGUID(1, 0) < cGUID(0x80000000u, 0));
    EXPECT_FALSE(cGUID(3, 3) < cGUID(3, 3));
    EXPECT_FALSE(cGUID().IsValid());
    EXPECT_TRUE(cGUID(0, 1).IsValid());
}

// --- Names and owners ------------------------------------------------------------------------

TEST_F(cObjectTest, FullNameRunsFromTheFirstPersistentOwnerDown) {
    char out[cStr::kSize];
    cObject::BuildFullName(nullptr, out);
    EXPECT_STREQ(out, "<none>");

    tEntity* world = MakeOwned<tEntity>(&pool);
    world->SetName("World");
    tEntity* hero = MakeOwned<tEntity>(&pool, world);
    hero->SetName("Hero");
    tJoint* arm = MakeOwned<tJoint>(&pool, hero);
    arm->SetName("Arm");
    tJoint* hand = MakeOwned<tJoint>(&pool, arm);
    cObject::BuildFullName(arm, out);
    EXPECT_STREQ(out, "Hero <Entity> : Arm <Joint>");  // stops at Hero, the first object
    // The unnamed hand shows just its type. The walk goes up through arm and ends at hero, so
    // world, though it owns hero, is left out.
    cObject::BuildFullName(hand, out);
    EXPECT_STREQ(out, "Hero <Entity> : Arm <Joint> : <Joint>");
    tPlainObject* plain = MakeOwned<tPlainObject>(&pool);
    cObject::BuildFullName(plain, out);
    EXPECT_STREQ(out, "<Object>");
    delete plain;
    delete hand;
    delete arm;
    delete hero;
    delete world;
}

TEST_F(cObjectTest, GeneratedNamesFollowTheObjectKey) {
    tPlainObject* a = MakeOwned<tPlainObject>(&pool);
    tPlainObject* b = MakeOwned<tPlainObject>(&pool);
    // XOR of the two words gives the key: 1 ^ 2 and 7 ^ 4 are both 3. Different GUIDs can
    // therefore produce the same generated name, and neither call looks for a free one.
    a->SetGUID(cGUID(1, 2));  // key 3
    b->SetGUID(cGUID(7, 4));  // key 3 as well
    // Digits at the end of the base are cut before the key's last three digits are added,
    // zero-padded: Door12 becomes Door, then Door003.
    a->GenerateName("Door12");
    b->GenerateName("Door");
    char name[cName::kSize];
    a->GetName(name);
    EXPECT_STREQ(name, "Door003");
    b->GetName(name);
    EXPECT_STREQ(name, "Door003");
    a->SetGUID(cGUID(0x12345678, 0));  // 305419896
    // A base made only of digits is cut to nothing, leaving 305419896 % 1000 = 896 as the whole
    // name.
    a->GenerateName("0042");
    a->GetName(name);
    EXPECT_STREQ(name, "896");
    delete a;
    delete b;
}

TEST_F(cObjectTest, OwnersUpTheChain) {
    tThing* thing = MakeOwned<tThing>(&pool);
    tPart* part = MakeOwned<tPart>(&pool, thing);
    tJoint* joint = MakeOwned<tJoint>(&pool, part);
    // The nearest persistent object above the joint is part; the nearest external one is a step
    // further up. Both searches begin with the object itself, which is why thing is its own
    // answer.
    EXPECT_EQ(cObject::GetObjectOwner(joint), part);
    EXPECT_EQ(cObject::GetExternalOwner(joint), thing);
    EXPECT_EQ(cObject::GetExternalOwner(thing), thing);
    EXPECT_EQ(cObject::GetObjectOwner(thing), thing);
    // With the link to thing cut, the walk ends at part, which is not external, and the result is
    // null rather than the last object reached.
    part->SetOwner(nullptr);
    EXPECT_EQ(cObject::GetExternalOwner(joint), nullptr);
    delete joint;
    delete part;
    delete thing;

    cName name;
    // With no type given, the GUID's sixteen digits serve as the name and the call still reports
    // success.
    EXPECT_TRUE(cObject::GetNameFromGUID(cGUID(0xA, 0xB), nullptr, false, false, false, &name));
    EXPECT_STREQ(name.Get(), "0000000A0000000B");
}

// --- The object's own block ------------------------------------------------------------------

TEST_F(cObjectTest, ObjectBlockKeepsOnlyPersistedFlagsAndDropsTheMarks) {
    // A version 2 read gives (before without the marks, bit 16 and 0x60) | (stored & 0x60). In the
    // second case 0x62 keeps 0x02 and takes 0x20 from the file, making 0x22; in the fourth 0xFFFF
    // adds only 0x60.
    struct Case {
        uint32_t version;
        unsigned int before;
        uint16_t stored;
        bool read;
        unsigned int after;
    } cases[] = {
        {2, 0x00050000u, 0x40, true, 0x40},        // the marks and bit 16 go
        {2, 0x00000062u, 0x20, true, 0x22},        // 0x40 is not kept from before
        {2, 0x0000FF9Fu, 0x00, true, 0xFF9F},      // low bits other than 0x60 stay
        {2, 0x00000000u, 0xFFFF, true, 0x60},      // a file sets no run-time mark (load failed...)
        {1, 0x00050000u, 0x40, true, 0x00050000},  // no flags in version 1
        {3, 0x00050000u, 0x40, false, 0x00050000}, // skipped
    };
    for (const Case& c : cases) {
        DataFileWriter w;
        w.Begin(c.version).Begin(1).Name("Named").End();
        if (c.version >= 2) w.U16(c.stored);
        w.End();
        const size_t after = w.Pos();
        cFile file;
        ASSERT_TRUE(Open(file, w.Finish()));
        tPlainObject* o = MakeOwned<tPlainObject>(&pool);
        o->SetFlags(c.before);
        // A version the object does not know returns false with name and flags untouched, yet the
        // file still moves past the block, so a caller can go on with what follows.
        EXPECT_EQ(o->Read(file, &pool), c.read) << c.version;
        EXPECT_EQ(o->GetFlags(), c.after) << c.version;
        char name[cName::kSize];
        o->GetName(name);
        EXPECT_STREQ(name, c.read ? "Named" : "") << c.version;
        EXPECT_EQ(file.GetCurrentPos(), after) << "the block is left behind its end marker";
        delete o;
    }
}

TEST_F(cObjectTest, AssignmentCopiesTheNameAndOnlyAddsForceExternal) {
    tPlainObject* src = MakeOwned<tPlainObject>(&pool);
    tPlainObject* dst = MakeOwned<tPlainObject>(&pool);
    src->SetName("Source");
    src->SetGUID(cGUID(1, 1));
    src->SetFlags(cObject::kNoEdit | cObject::kForceExternal | cObject::kPlatformSpecific);
    dst->SetGUID(cGUID(2, 2));
    *dst = *src;
    EXPECT_EQ(dst->GetFlags(), static_cast<unsigned int>(cObject::kForceExternal));
    EXPECT_EQ(dst->GetGUID(), cGUID(2, 2));
    EXPECT_EQ(dst->GetNameRef(), src->GetNameRef());
    src->ClearFlags(cObject::kForceExternal);
    *dst = *src;
    EXPECT_TRUE(dst->IsForceExternal()) << "assignment never clears 0x40";
    delete src;
    delete dst;
}

TEST_F(cObjectTest, WillBeDeletedByPoolOrByTheMarksOfTheUnloadedSets) {
    cDynamicMemPool other("Other", 1u << 16, 0, 1.0f);
    tPlainObject* o = MakeOwned<tPlainObject>(&pool);
    tJoint* sub = MakeOwned<tJoint>(&pool, o);
    // Memory in the given pool settles the answer at once. Otherwise the object needs at least one
    // mark and none outside the mask: 0x500000 with mask 0x100000 leaves 0x400000, so a set that
    // stays still reaches it and the result is false.
    struct Case {
        unsigned int marks;
        const cMemPool* pool;
        unsigned int mask;
        bool expected;
    } cases[] = {
        {0x100000, nullptr, 0x100000, true},
        {0x100000 | 0x400000, nullptr, 0x100000, false},
        {0, nullptr, 0x100000, false},
        {0x100000, nullptr, 0, false},
        {0, &pool, 0, true},                    // its memory is in the pool
        {0x400000, &other, 0x100000, false},    // not in that pool, other sets reach it
        {0x400000, &other, 0x500000, true},
        {0x0, nullptr, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        // SetFlags only adds bits, so marks of the previous case must be cleared first.
        o->ClearFlags(cObject::kVisitMarks);
        o->SetFlags(c.marks);
        EXPECT_EQ(cObject::WillBeDeleted(o, c.pool, c.mask), c.expected) << std::hex << c.marks << " " << c.mask;
        EXPECT_EQ(cObject::WillBeDeleted(sub, c.pool, c.mask), c.expected) << "through its owner";
    }
    EXPECT_FALSE(cObject::WillBeDeleted(nullptr, &pool, 0x100000));
    o->SetFlags(cObject::kVisitMarks);
    EXPECT_FALSE(o->WasReferenceVisited(0x3FFFF));
    EXPECT_TRUE(o->WasReferenceVisited(0x40000));
    delete sub;
    delete o;
}

// --- Object files --------------------------------------------------------------------------------

TEST_F(cObjectTest, LoadReadsHeaderAndDataFromItsOwnFile) {
    const cGUID guid(0x11, 0x22);
    // Load finds the file by type and GUID, so the bytes have to lie under exactly that name.
    disc.Write(DiscName(tThing::Type(), guid),
               ObjectFile(false, kThingId, guid, "Header Name", 0x40, [](DataFileWriter& w) {
                   WriteThing(w, "Block Name", NullRef(), 77, false);
                   // Whatever follows the object's data is not read.
                   w.Begin(1).S32(1).U32(5).End();
               }, 2, 0x12345678));
    tThing* t = MakeOwned<tThing>(&pool);
    t->SetGUID(guid);
    t->SetFlags(cObject::kDirty);
    EXPECT_TRUE(t->Load());
    EXPECT_EQ(t->m_value, 77);
    char name[cName::kSize];
    t->GetName(name);
    EXPECT_STREQ(name, "Block Name");
    // Only the low 16 bits of the stamp are kept: 0x12345678 becomes 0x5678.
    EXPECT_EQ(t->GetStamp(), 0x5678);
    EXPECT_EQ(t->GetFlags(), static_cast<unsigned int>(cObject::kLoaded));
    EXPECT_FALSE(t->Save()) << "no file can be written here";
    delete t;
}

TEST_F(cObjectTest, LoadOfAMissingFileFailsAndMarksNothing) {
    tThing* t = MakeOwned<tThing>(&pool);
    t->SetGUID(cGUID(0x99, 0x99));
    EXPECT_FALSE(t->Load());
    // No kLoadFailed here: a file that is not found differs from one that opens but cannot be
    // read, so the object looks as if no load had been tried.
    EXPECT_EQ(t->GetFlags(), 0u);
    // Nothing can be written here, so a true result shows that no write was attempted.
    t->SetFlags(cObject::kLoadFailed);
    EXPECT_TRUE(t->Save()) << "a placeholder saves as done";
    delete t;
}

TEST_F(cObjectTest, FailedReadLeavesAPlaceholderFlaggedLoadFailed) {
    const cGUID guid(0x33, 0x44);
    disc.Write(DiscName(tThing::Type(), guid), ObjectFile(false, kThingId, guid, "T", 0, [](DataFileWriter& w) {
                   w.Begin(9).S32(1).End();  // a version tThing does not read
               }));
    tThing* t = MakeOwned<tThing>(&pool);
    t->SetGUID(guid);
    EXPECT_FALSE(t->Load());
    // kLoaded is set even though the read failed, so it does not by itself mean that the data is
    // good; kLoadFailed has to be checked too.
    EXPECT_EQ(t->GetFlags(), static_cast<unsigned int>(cObject::kLoaded | cObject::kLoadFailed));
    EXPECT_TRUE(t->DidLoadFail());
    delete t;
}

TEST_F(cObjectTest, FileInfoReadsTheHeaderOfEitherVersion) {
    const cGUID guid(0xAB, 0xCD);
    for (int version = 1; version <= 2; ++version) {
        // The object writer is null because only the header is needed. The stamp's high half is
        // dropped, so 0xFFFF0007 reads back as 7.
        disc.Write("info.thg", ObjectFile(false, kThingId, guid, "Info", 0x1234, nullptr, version, 0xFFFF0007));
        cObject::cFileInfo info;
        ASSERT_TRUE(cObject::GetFileInfo("info.thg", &info));
        EXPECT_EQ(info.guid, guid);
        EXPECT_STREQ(info.name.Get(), "Info");
        EXPECT_EQ(info.typeId, kThingId);
        EXPECT_EQ(info.stamp, 7);
        EXPECT_EQ(info.memorySize, version >= 2 ? 0x1234u : 0u) << version;
    }
    cObject::cFileInfo info;
    EXPECT_FALSE(cObject::GetFileInfo("missing.thg", &info));
}

TEST_F(cObjectTest, FileInfoReadsNoFurtherThanTheHeader) {
    // 300 KB of object data behind the header: its end lies far past what opening reads,
    // in a container too (random bytes stay as they are there).
    const cGUID guid(0x12, 0x34);
    const std::vector<uint8_t> data = fixture::RandomBytes(300 * 1024);
    std::vector<uint8_t> file = ObjectFile(false, kThingId, guid, "Big", 0x40, [&](DataFileWriter& w) {
        w.Begin(1).Raw(data.data(), data.size()).End();
    });
    // Taking the log also empties it, so each call covers the reads since the last one. Sorting
    // makes the comparison independent of the order in which reads were issued.
    auto reads = [] {
        std::vector<std::pair<int, int>> r;
        for (const host::DVDReadRecord& rec : host::TakeDVDReadLog()) r.push_back({rec.offset, rec.length});
        std::sort(r.begin(), r.end());
        return r;
    };
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "container" : "plain");
        disc.Write("big.thg", packed ? fixture::WriteContainer(file) : file);
        host::TakeDVDReadLog();
        {
            cFile f;
            ASSERT_TRUE(f.Open("big.thg"));
            f.Close(false);
        }
        const auto opening = reads();
        cObject::cFileInfo info;
        ASSERT_TRUE(cObject::GetFileInfo("big.thg", &info));
        EXPECT_STREQ(info.name.Get(), "Big");
        EXPECT_EQ(reads(), opening) << "reads beyond those of opening the file";
        // Guards the baseline: if opening alone read the whole file, the equality above would hold
        // and prove nothing.
        for (const auto& r : opening) EXPECT_LE(r.first + r.second, 128 * 1024);  // the end is at 300 KB
    }
}

// --- Flags across threads -------------------------------------------------------------------

TEST_F(cObjectTest, MarksSetOnTheLoaderThreadKeepTheLoadedStateSetMeanwhile) {
    // A region load on the loader thread marks the shared objects it reaches while the
    // main thread reads (and a load sets) other bits of the same word: none is lost.
    constexpr unsigned int kRegionMark = 0x1000000;
    constexpr int kRounds = 20000;
    tPlainObject* shared = MakeOwned<tPlainObject>(&pool);
    // Each round rewrites the shared word twice. If that were a plain read, change and write back,
    // a kLoaded bit set in between could be overwritten by the older value.
    std::thread loader([&] {
        for (int i = 0; i < kRounds; ++i) {
            shared->SetFlags(kRegionMark);
            shared->ClearVisitedReferences(kRegionMark);
        }
        shared->SetFlags(kRegionMark);
    });
    int seenLoaded = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Set once, before the check in the same round, so rounds 10000 to 19999 must all see it:
        // 10000 hits. A bit lost along the way would lower the count.
        if (i == kRounds / 2) shared->SetFlags(cObject::kLoaded);
        if (shared->IsLoaded()) ++seenLoaded;
    }
    loader.join();
    EXPECT_TRUE(shared->IsLoaded());
    EXPECT_TRUE(shared->WasReferenceVisited(kRegionMark));
    EXPECT_EQ(seenLoaded, kRounds - kRounds / 2);
    delete shared;
}

}  // namespace
