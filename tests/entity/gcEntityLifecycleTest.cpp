// Entities and templates from their data blocks, the rebuild from the template,
// spawning into one block each, the active list and the frame's passes, fades,
// destruction, and the per-instance values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "entity/gcEntity.h"
#include "audio/eSound.h"
#include "effects/eDecalSystem.h"
#include "effects/eGeomTrail.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcPartialBodyController.h"
#include "game/gcGameGlobals.h"
#include "physics/ePhysics.h"
#include "scene/eWorld.h"
#include "script/gcExpression.h"
#include "script/gcMessageHandler.h"
#include "script/gcNamedSet.h"
#include "script/gcStateMachine.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "script/gcNetAuthority.h"

using fixture::DataFileWriter;

// Controllers of the tests' own kinds: they count what the entity tells them.
class gcLcTestController : public gcEntityController {
    cDECLARE_TYPE(gcLcTestController)
    explicit gcLcTestController(cBase* owner) : gcEntityController(owner) {}
    // Assigning leaves the counters alone, so a controller made for a copied entity counts from
    // its own zeros.
    void AssignCopy(const cBase*) override {}
    // Counts the call, then lets the base class do its part, so the entity under test still
    // behaves as it would with an ordinary controller. OnSelected and OnDeselected follow the same
    // pattern.
    void Move(cTimeValue dt) override {
        ++moves;
        gcEntityController::Move(dt);
    }
    void OnSelected() override {
        ++selected;
        gcEntityController::OnSelected();
    }
    void OnDeselected() override {
        ++deselected;
        gcEntityController::OnDeselected();
    }
    // Reports done once the count reaches doneAfter. With doneAfter at 2 the first call gives 1 >=
    // 2, not done, and the second gives 2 >= 2, done. The base class is not called here, so the
    // answer depends on the counter alone.
    void PostPhysicsMove(cTimeValue, bool* done) override {
        ++postMoves;
        *done = postMoves >= doneAfter;
    }
    // A test that wants more than one post-physics move must raise doneAfter before the first of
    // them. With the default of 1 the very first call already reports done.
    int moves = 0, selected = 0, deselected = 0, postMoves = 0, doneAfter = 1;
};
// The template half of the pair. An entity reads these from its template's list when it is reset
// and ends up with a controller of the type GetInstanceType names.
class gcLcTestControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcLcTestControllerTemplate)
    explicit gcLcTestControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    const cType* GetInstanceType() const override { return gcLcTestController::Type(); }
};
class gcLcTestPartial : public gcPartialEntityController {
    cDECLARE_TYPE(gcLcTestPartial)
    explicit gcLcTestPartial(cBase* owner) : gcPartialEntityController(owner) {}
};
// Carries no counters, since the tests look at partial controllers through their names, their
// order and whether they are active. It also serves as a partial that is not a partial-body
// controller.
class gcLcTestPartialTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcLcTestPartialTemplate)
    explicit gcLcTestPartialTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    const cType* GetInstanceType() const override { return gcLcTestPartial::Type(); }
};
// The type ids in this file run from 0x7E5A0001 to 0x7E5A0006, one for each registered type. A
// further test type needs an id of its own.
cDEFINE_TYPE(gcLcTestController, gcEntityController, 0x7E5A0001u, "Test Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLcTestControllerTemplate, gcEntityControllerTemplate, 0x7E5A0002u, "Test Controller Template",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLcTestPartial, gcPartialEntityController, 0x7E5A0003u, "Test Partial", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLcTestPartialTemplate, gcPartialEntityControllerTemplate, 0x7E5A0004u, "Test Partial Template",
             nullptr, nullptr, 4, 0);

// An action that counts its runs and keeps the first participant it ran for.
class gcLcCountAction : public gcAction {
    cDECLARE_TYPE(gcLcCountAction)
    explicit gcLcCountAction(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    // The method is const, so it cannot change a member of the action, but it may change the
    // integer the member points to. The pointer is used without a check and has to be set before a
    // handler can run the action.
    float Evaluate() const override {
        ++*counter;
        return 1.0f;
    }
    // Not owned. It points at an integer in the test that built the handler, which is how the test
    // reads the count without finding the action again.
    int* counter = nullptr;
};
cDEFINE_TYPE(gcLcCountAction, gcAction, 0x7E5A0005u, "Test Count", nullptr, nullptr, 4, 0);

// A data set for entities whose references must find their templates.
class tLcEntitySet : public cFactory {
    cDECLARE_TYPE(tLcEntitySet)
    explicit tLcEntitySet(cBase* owner) : cFactory(owner) {}
    // Releases the groups and the objects created in them, so a test that deletes the set expects
    // its pool to be empty afterwards.
    ~tLcEntitySet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tLcEntitySet, cFactory, 0x7E5A0006u, "Entity Set", nullptr, nullptr, 4, 0);

namespace {

// The spawn hook is a plain function without a context argument, so it cannot reach a fixture
// member. This pointer carries the current fixture's pool to it. SetUp fills it and TearDown
// clears it.
cMemPool* s_lcDynamicPool = nullptr;
cMemPool* LcDynamicPool() { return s_lcDynamicPool; }

// Gives each test one registered template, a pool for placed objects and a second pool for
// run-time instances. Entities share static state (the active list, the entity ring, the destroy
// list and the clock), so TearDown empties all of it and checks that nothing was left for the next
// test.
class gcEntityLifecycleTest : public ::testing::Test {
protected:
    // Puts the clock back to zero, because the tests compare absolute times. The template gets its
    // GUID before it is registered and is marked loaded afterwards, and the instance block is 64
    // KiB, which leaves room for a spawned entity with everything it builds.
    void SetUp() override {
        s_lcDynamicPool = &dynamicPool;
        gcEntityHooks::s_dynamicInstancesPool = &LcDynamicPool;
        gcEntity::s_updateTime = 0;
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E5A, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
    }
    // Takes things down from user to used: placed entities, then run-time instances, then the
    // template, then the enumerations the template and entities name. Every pointer in `made` is
    // dereferenced here, so a test that deletes an entity itself must take it out of the vector
    // first.
    void TearDown() override {
        for (gcEntity* e : made) {
            // A run-time instance lives in a block of its own and is left to the two calls after
            // the loop, which destroy it and then free it.
            if (e->IsDynamicInstance()) continue;
            delete e;
        }
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        // Deleting an entity also takes it off the active list and the ring, so these hold even
        // for a test that ended early with an entity still listed.
        EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
        EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
        gcEntity::s_updateTime = 0;
        delete t;
        for (cEnumeration* e : enums) delete e;
        gcEntityHooks::s_dynamicInstancesPool = nullptr;
        s_lcDynamicPool = nullptr;
        // Both pools must be back to zero bytes, which turns every test of the fixture into a leak
        // check as well.
        EXPECT_EQ(dynamicPool.GetAllocator()->GetUsedSize(), 0u);
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }

    // Makes a placed entity, not a run-time instance. Reset builds controllers, states and value
    // slots from the template as it stands at that moment, so a test sets up `t` before calling
    // this, or resets the entity again after a change.
    gcEntity* Make() {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetTemplate(t);
        e->Reset(&pool, true);
        made.push_back(e);
        return e;
    }
    // Builds a registered enumeration with the given number of entries. The id becomes the second
    // half of the GUID, so two enumerations in one test need different ids.
    cEnumeration* Enum(int entries, unsigned int id) {
        cEnumeration* e = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        e->SetGUID(cGUID(0x7E5B, id));
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        enums.push_back(e);
        return e;
    }
    // A key is the enumeration together with the handle of one of its entries, not a bare index.
    // That lets lookups tell entry 0 of one enumeration from entry 0 of another.
    static gcEnumEntryPair Entry(cEnumeration* e, int i) { return gcEnumEntryPair(e, e->GetEntry(i)->GetHandle()); }
    // Adds a controller template to `t`, named by an entry. The order of these calls decides the
    // controller index, while the entry decides the name, so the two can be tested apart. Entities
    // made earlier do not get the controller until they are reset.
    gcLcTestControllerTemplate* AddController(cEnumeration* names, int entry) {
        auto* c = static_cast<gcLcTestControllerTemplate*>(gcLcTestControllerTemplate::New(&pool, t));
        c->m_name = Entry(names, entry);
        t->m_controllerTemplates.Add(c);
        return c;
    }

    cDynamicMemPool pool{"EntityLifecycle", 1u << 22, 0, 1.0f};
    // Unlike the other pool this one tolerates a failed allocation, because a test asks it for far
    // more than its 4 MiB and expects the spawn to be refused.
    cDynamicMemPool dynamicPool{"Dynamic Instances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> made;
    std::vector<cEnumeration*> enums;
};

// --- Reading ---------------------------------------------------------------------------------

struct EntityBlock {
    int version = 17;
    // Four different values, so that a byte read into the wrong field shows up in the comparison.
    uint8_t skin[4] = {1, 2, 3, 4};
    uint32_t groups = 0x00A5A5A5u;
    bool truncateModel = false;
};

// Writes an entity file in the layout of the wanted version, followed by the block of its dynamic
// model. Fields that a version has but the reader must step over are filled with recognisable
// values, so a reader that skips too little or too much puts them, or shifted bytes, into the
// fields the test compares.
std::vector<uint8_t> EntityFile(const EntityBlock& b) {
    DataFileWriter w;
    w.Begin(b.version);
    w.ObjectBlock("thing");
    w.Reference(0, 0, 0);  // template
    // Versions before 16 have one more byte between the template and skin references. Missing it
    // would shift everything that follows by one.
    if (b.version < 16) w.U8(0xEE);
    w.Reference(0, 0, 0);  // skin
    w.U8(b.skin[0]).U8(b.skin[1]).U8(b.skin[2]);
    // The fourth skin byte exists from version 17 on. Older files stop at three, and the third one
    // then means the collision-mask set.
    if (b.version >= 17) w.U8(b.skin[3]);
    w.U32(b.groups);
    // Version 13 writes both extra words, version 14 the second one, and version 15 neither, so
    // each of the three has a different length at this point.
    if (b.version == 13) w.U32(0xDEAD);
    if (b.version <= 14) w.U32(0xBEEF);
    // Position first, then the three axes, here the identity. The position has three different
    // numbers, so the test can tell x from z.
    w.Vec3({5.0f, 6.0f, 7.0f}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1});
    w.S32(0);  // message handlers
    // From version 16 there is one state pair of a reference and a word. Earlier versions hold
    // two, and the second has to be consumed as well before the relationship overrides can be
    // read.
    if (b.version >= 16) {
        w.Reference(0, 0, 0).U32(0);
    } else {
        w.Reference(0, 0, 0).U32(0).Reference(0, 0, 0).U32(0);
    }
    w.S32(0);  // relationship overrides
    w.End();
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
    return w.Finish();
}

class gcEntityReadTest : public gcEntityLifecycleTest {
protected:
    // Writes the bytes under a fresh name and reads them into the entity. The file is closed
    // whether or not the read succeeds. A file that cannot be opened also gives false, which looks
    // the same to the caller as a refused block.
    bool ReadInto(gcEntity* e, const std::vector<uint8_t>& bytes) {
        const std::string name = "e" + std::to_string(files++) + ".ent";
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = e->Read(file, &pool);
        file.Close(false);
        return ok;
    }
    fixture::DiscFolder disc;
    int files = 0;
};

// The same skin bytes 1, 2, 3, 4 go in for every version. Version 17 yields surface 3 and mask 4,
// while versions 13 to 16 yield surface 0 and mask 3. Versions 12 and 18 lie just outside the
// accepted range and must be refused.
TEST_F(gcEntityReadTest, SkinBytesAndSkippedFieldsFollowTheVersion) {
    const struct {
        int version;
        bool ok;
        uint8_t surface, mask;
    } cases[] = {
        {17, true, 3, 4},  // all four in order
        {16, true, 0, 3},  // third byte is the collision-mask set
        {15, true, 0, 3},  // one byte after the template, two state pairs
        {14, true, 0, 3},
        {13, true, 0, 3},
        {12, false, 0, 0},
        {18, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // Noted before the read, so TearDown also frees an entity whose read fails.
        made.push_back(e);
        EntityBlock b;
        b.version = c.version;
        ASSERT_EQ(ReadInto(e, EntityFile(b)), c.ok);
        // After a refused read the entity's fields are not compared, since the test expects
        // nothing of them.
        if (!c.ok) continue;
        EXPECT_EQ(e->GetSkinIndex(), 1);
        EXPECT_EQ(e->GetMaterialSetIndex(), 2);
        EXPECT_EQ(e->GetSurfaceSetIndex(), c.surface);
        EXPECT_EQ(e->GetCollisionMaskSetIndex(), c.mask);
        // The groups word and the position come after the version-dependent bytes, so right values
        // here show that those bytes were stepped over exactly.
        EXPECT_EQ(e->GetActivationGroups(), 0x00A5A5A5u);
        EXPECT_EQ(e->GetLocalToWorld().position.x, 5.0f);
        EXPECT_EQ(e->GetLocalToWorld().position.z, 7.0f);
    }
}

// The first loop shortens the file and demands failure. The second keeps the length, flips the top
// bit of every fifth byte from byte 8 on, and accepts any answer, since some flipped bytes still
// make a valid block. A damaged read must also leave an entity that TearDown can delete without
// leaking.
TEST_F(gcEntityReadTest, TruncatedAndFlippedEntityBlocksFailCleanly) {
    const std::vector<uint8_t> whole = EntityFile(EntityBlock{});
    // Cut inside the entity's own block (the model's block follows it).
    for (size_t cut = 8; cut + 60 < whole.size(); cut += 3) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        made.push_back(e);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_FALSE(ReadInto(e, bytes)) << "cut at " << cut;
    }
    for (size_t at = 8; at < whole.size(); at += 5) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        made.push_back(e);
        std::vector<uint8_t> bytes = whole;
        bytes[at] ^= 0x80;
        ReadInto(e, bytes);  // any answer, but no overrun
    }
}

// Reads an entity whose file names its template and relationships by type and GUID. Those
// references are looked up in the factory of the pool being read into, so the test needs a pool
// with its own set instead of the fixture's plain one.
TEST_F(gcEntityReadTest, AReadEntityIsRebuiltFromTheTemplateItNames) {
    cDynamicMemPool setPool{"EntitySet", 1u << 20, 0, 1.0f};
    auto* set = new (&setPool, __FILE__, __LINE__) tLcEntitySet(nullptr);
    // Ties the set to the pool before any object is created or read, so that the entity's
    // references can find the template and the enumeration.
    setPool.SetFactory(set);
    set->CreateGroups(false, true, true, nullptr);
    auto* kind = static_cast<gcEntityTemplate*>(
        set->CreateObject(gcEntityTemplate::Type(), cGUID(0x7E5C, 1), false, 0, false));
    auto* rel = static_cast<cEnumeration*>(set->CreateObject(cEnumeration::Type(), cGUID(0x7E5C, 2), false, 0, false));
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(rel, nullptr);
    // Two entries give the relationship set two slots: slot 0 for an override equal to the default
    // and slot 1 for one that differs.
    rel->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    rel->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    rel->SetFlags(cObject::kLoaded);
    kind->SetFlags(cObject::kLoaded);
    kind->m_nNetworkMode = 0;
    // Without this flag a reset empties the defaults, and setting a default further down would
    // have no slot to go into.
    kind->m_nFlags = gcEntityTemplate::kSizeDefaultRelationships;
    kind->AddRelationshipSet(rel);
    // The reset sizes the default slots from the relationship sets, so it has to come after the
    // set is added and before the default is stored.
    kind->Reset(&setPool, false);
    ASSERT_TRUE(kind->SetDefaultRelationship(0, 0, rel));

    DataFileWriter w;
    w.Begin(17).ObjectBlock("placed");
    // The template is named by type id and the two GUID halves, the same values the object was
    // created with above.
    w.Reference(gcEntityTemplate::Type()->GetTypeId(), 0x7E5C, 1);
    w.Reference(0, 0, 0).U8(0).U8(0).U8(0).U8(0).U32(0);
    w.Vec3({0, 0, 0}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1});
    w.S32(0).Reference(0, 0, 0).U32(0);
    // One relationship list: slot 0 names the default, slot 1 the enumeration's
    // neighbour object (the template itself).
    w.S32(1).S32(2).Reference(cEnumeration::Type()->GetTypeId(), 0x7E5C, 2);
    w.Reference(gcEntityTemplate::Type()->GetTypeId(), 0x7E5C, 1);
    w.End();
    fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
    disc.Write("placed.ent", w.Finish());

    // Made in the set's pool, so it is kept out of `made` and deleted by hand before that pool
    // goes out of scope at the end of the test.
    auto* e = static_cast<gcEntity*>(gcEntity::New(&setPool, nullptr));
    cFile file;
    ASSERT_TRUE(file.Open("placed.ent"));
    EXPECT_TRUE(e->Read(file, &setPool));
    file.Close(false);
    EXPECT_EQ(e->GetTemplate(), kind);
    // The flags come from the template's network mode 0. The entity's own block never stores them,
    // so finding them shows that the read also rebuilt the entity from its template.
    EXPECT_EQ(e->GetEntityFlags() & gcEntity::kNetFlags, 0xC000u);
    EXPECT_EQ(e->GetUpdateRequests(), 0xFFFF);
    // Slot 0 in the file names the same enumeration as the template's default. The override is
    // cleared, yet the lookup on the next line still returns the enumeration by way of the
    // default.
    EXPECT_TRUE(e->GetBindings().Get(0, 0).IsNull()) << "the default's override is dropped";
    EXPECT_EQ(e->GetRelationship(0, 0), rel);
    EXPECT_EQ(e->GetRelationship(0, 1), kind);
    // One related object and not two: a dropped override does not count, and the default behind it
    // is not listed either.
    ASSERT_EQ(e->GetRelatedObjects().GetSize(), 1);
    EXPECT_EQ(e->GetRelatedObjects()[0].Get(), kind);
    // The entity goes before the set, because its template and relationships belong to the set.
    delete e;
    delete set;
    EXPECT_EQ(setPool.GetAllocator()->GetUsedSize(), 0u);
}

// Everything but the version and network mode keeps the fixture block's defaults. Mode 4 is a
// value the version table below expects back unchanged, so callers that test something else can
// leave it.
std::vector<uint8_t> TemplateFile(int version, int networkMode = 4) {
    fixture::EntityTemplateBlock b;
    b.version = static_cast<uint32_t>(version);
    b.networkMode = networkMode;
    return fixture::EntityTemplateFile(b);
}

// Checks how the version changes the meaning of a stored mode. A 2 in version 19 or 20 becomes 4,
// but in version 21 it stays 2, and a 5 becomes 4 in version 19 but stays 5 in version 22. The
// colour is taken from the file from version 19 on. Older files keep the initial 0x404040FF.
TEST_F(gcEntityReadTest, TemplateVersionsAndNetworkModes) {
    const struct {
        int version, mode;
        bool ok;
        int expectMode;
        uint32_t expectColor;
    } cases[] = {
        {19, 2, true, 4, 0x11223344u},  // no timer sets before 20; 2 and 5 meant local
        {19, 5, true, 4, 0x11223344u}, {20, 2, true, 4, 0x11223344u}, {21, 2, true, 2, 0x11223344u},
        {22, 5, true, 5, 0x11223344u}, {19, 1, true, 1, 0x11223344u}, {18, 3, true, 3, 0x404040FFu},
        {16, 0, true, 0, 0x404040FFu}, {15, 0, false, 4, 0x404040FFu}, {23, 0, false, 4, 0x404040FFu},
    };
    for (const auto& c : cases) {
        // Puts both numbers of a case into one trace value: version 19 with mode 2 shows as 192.
        SCOPED_TRACE(c.version * 10 + c.mode);
        gcEntityTemplate* r = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        const std::string name = "t" + std::to_string(files++) + ".et";
        disc.Write(name, TemplateFile(c.version, c.mode));
        cFile file;
        ASSERT_TRUE(file.Open(name.c_str()));
        EXPECT_EQ(r->Read(file, &pool), c.ok);
        file.Close(false);
        // Checked for refused versions too. Versions 15 and 23 store mode 0, but the template must
        // still show its initial 4, so a refused block has not changed it.
        EXPECT_EQ(r->m_nNetworkMode, c.expectMode);
        EXPECT_EQ(r->m_nColor, c.expectColor);
        if (c.ok) {
            EXPECT_EQ(r->m_nInstanceBlockSize, 4096u);
            EXPECT_TRUE(r->GetFlag(0x10));
            EXPECT_TRUE(r->GetFlag(0x30));
            EXPECT_FALSE(r->GetFlag(0x4));
        }
        delete r;
    }
}

// Cuts a version 22 file at every third byte from byte 8 on and stops short of the last eight
// bytes. A template that failed halfway must still delete without leaving anything in the pool.
TEST_F(gcEntityReadTest, TruncatedTemplateBlocksFail) {
    const std::vector<uint8_t> whole = TemplateFile(22);
    for (size_t cut = 8; cut + 8 < whole.size(); cut += 3) {
        gcEntityTemplate* r = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        const std::string name = "c" + std::to_string(files++) + ".et";
        disc.Write(name, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        cFile file;
        ASSERT_TRUE(file.Open(name.c_str()));
        EXPECT_FALSE(r->Read(file, &pool)) << "cut at " << cut;
        file.Close(false);
        delete r;
    }
}

// --- Reset -----------------------------------------------------------------------------------

TEST_F(gcEntityLifecycleTest, ResetSetsNetworkFlagsRequestsAndKeepsTheListFlag) {
    // Modes 0, 1 and 3 each turn on a different mix of network flags, while 2 and 4 turn on none.
    // Mode 2 comes last on purpose of the checks after the loop, which compare the whole flag word
    // with the list flag alone.
    const struct {
        int mode;
        unsigned int flags;
    } cases[] = {{0, 0xC000u}, {1, 0x10000u}, {3, 0x14000u}, {4, 0u}, {2, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        t->m_nNetworkMode = c.mode;
        gcEntity* e = Make();
        EXPECT_EQ(e->GetEntityFlags() & gcEntity::kNetFlags, c.flags);
        EXPECT_EQ(e->GetUpdateRequests(), 0xFFFF);
        EXPECT_EQ(e->GetFinalRequests(), 0);
    }
    // The last entity was made under mode 2, so it has no network flags to mix with the list flag.
    gcEntity* e = made.back();
    e->AddToActiveList();
    // A request left over from before the reset. It stands for the state that a reset has to clear
    // while the list flag survives.
    e->SetFinalRequests(0x4);
    e->Reset(&pool, true);
    // The list flag must outlive the reset because the entity still occupies its slot in the
    // active list. If the flag were cleared, the next activation could enter the entity a second
    // time.
    EXPECT_EQ(e->GetEntityFlags(), static_cast<unsigned int>(gcEntity::kOnActiveList));
    EXPECT_EQ(gcEntity::s_nActiveEntities, 1);
    e->Reset(&pool, true);
    EXPECT_EQ(gcEntity::s_nActiveEntities, 1) << "not added twice";
    // The entity was put on the list without being activated, so this pass takes it off again.
    gcEntity::RemoveAllInactive();
}

// An override that repeats the template's default is redundant and is cleared at the reset. The
// entity then follows the default, and its related objects hold what it really overrides.
TEST_F(gcEntityLifecycleTest, OverridesEqualToTheDefaultAreDropped) {
    cEnumeration* rel = Enum(3, 1);
    cEnumeration* objects = Enum(2, 2);
    // The flag, the set and the reset come in this order because the reset is what creates the
    // default slots, and SetDefaultRelationship needs one to exist.
    t->m_nFlags = gcEntityTemplate::kSizeDefaultRelationships;
    t->AddRelationshipSet(rel);
    t->Reset(&pool, true);
    ASSERT_TRUE(t->SetDefaultRelationship(0, 0, objects));
    gcEntity* e = Make();
    ASSERT_TRUE(e->SetRelationship(0, 0, cHandle(objects)));  // equals the default
    ASSERT_TRUE(e->SetRelationship(0, 2, cHandle(rel)));      // a true override
    e->Reset(&pool, true);
    EXPECT_TRUE(e->GetBindings().Get(0, 0).IsNull());
    EXPECT_EQ(e->GetRelationship(0, 0), objects) << "falls back to the default";
    ASSERT_EQ(e->GetRelatedObjects().GetSize(), 1);
    EXPECT_EQ(e->GetRelatedObjects()[0].Get(), rel);

    // Without flag 0x4 the defaults are emptied: every default is null.
    t->m_nFlags = 0;
    // The flag takes effect at the reset, not when it is written, so the defaults are still there
    // until this call.
    t->Reset(&pool, true);
    EXPECT_EQ(t->GetRelationship(0, 0), nullptr);
    EXPECT_EQ(t->GetDefaults().GetNumSets(), 0);
}

// The parts of an entity depend on its template: a controller template brings the common
// controller state, and flags bring the planning and attack states. The test changes the template
// and resets the same entity, so it also sees parts being added and taken away.
TEST_F(gcEntityLifecycleTest, ControllerTemplatesBringTheCommonStateAndStatesFollowTheFlags) {
    t->m_nFlags = gcEntityTemplate::kAttackState | gcEntityTemplate::kPlanningState;
    gcEntity* e = Make();
    EXPECT_EQ(e->GetCommonControllerState(), nullptr);
    EXPECT_EQ(e->GetAttackState(), nullptr) << "no geometry template: no attack state";
    EXPECT_NE(e->GetPlanningState(), nullptr);
    cEnumeration* names = Enum(2, 3);
    AddController(names, 0);
    e->Reset(&pool, true);
    ASSERT_NE(e->GetCommonControllerState(), nullptr);
    // The starting values are 1 for the speed scale and -1 for the movement limit, so a limit of
    // zero is not what a fresh state holds.
    EXPECT_EQ(e->GetCommonControllerState()->speedScale, 1.0f);
    EXPECT_EQ(e->GetCommonControllerState()->movementLimit, -1.0f);
    ASSERT_EQ(e->GetNumControllers(), 1);
    EXPECT_TRUE(e->GetController(0)->IsA(gcLcTestController::Type()));
    t->m_nFlags = 0;
    e->Reset(&pool, true);
    EXPECT_EQ(e->GetPlanningState(), nullptr);
}

// --- Spawning --------------------------------------------------------------------------------

TEST_F(gcEntityLifecycleTest, SpawnKeepsAGivenGuidAndMakesOneForNull) {
    // Run-time instances are not put into `made`. They live in blocks from the dynamic pool, and
    // TearDown frees them through the destroy list.
    gcEntity* given = t->CreateDynamicInstance(cGUID(0x1234, 0x5678), gcInitialState(), -1, cHandleT<gcEntity>());
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->GetGUID(), cGUID(0x1234, 0x5678));
    EXPECT_TRUE(given->IsDynamicInstance());
    EXPECT_EQ(cMemPool::GetPoolFromPtr(given), &dynamicPool);
    // The size reported is that of the whole 64 KiB block, not of the entity object, because the
    // entity and what it builds share one block.
    EXPECT_EQ(given->GetMemorySize(), 1u << 16) << "the block it was made in";
    EXPECT_TRUE(given->IsLoaded());
    gcEntity* random = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>(given));
    ASSERT_NE(random, nullptr);
    EXPECT_FALSE(random->GetGUID().IsNull());
    EXPECT_EQ(random->GetSpawner(), given);
    // The first spawned entity stays at the head of the ring when a second one joins.
    EXPECT_EQ(gcEntity::s_pFirstEntity, given);
}

// Tries one reason for refusal after another and expects null each time. The pool's used size must
// come back to where it started, so a spawn that fails partway has to give back its block.
TEST_F(gcEntityLifecycleTest, SpawnRefusesAndLeavesThePoolAsItWas) {
    const unsigned int before = dynamicPool.GetAllocator()->GetUsedSize();
    // Eight bytes cannot hold an entity, and zero bytes is no block at all. Both have to be caught
    // without writing past the block.
    t->m_nInstanceBlockSize = 8;
    EXPECT_EQ(t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>()), nullptr);
    t->m_nInstanceBlockSize = 0;
    EXPECT_EQ(t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>()), nullptr);
    t->m_nInstanceBlockSize = 1u << 30;  // more than the pool holds
    EXPECT_EQ(t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>()), nullptr);
    EXPECT_EQ(dynamicPool.GetAllocator()->GetUsedSize(), before);
    t->m_nInstanceBlockSize = 1u << 16;
    // Pretends that the active list is full by setting the count. The slots behind it hold no
    // entities, so the count has to return to 0 before anything walks the list.
    gcEntity::s_nActiveEntities = gcEntity::kMaxActiveEntities;
    EXPECT_EQ(t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>()), nullptr);
    gcEntity::s_nActiveEntities = 0;
    gcEntityHooks::s_dynamicInstancesPool = nullptr;
    EXPECT_EQ(t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>()), nullptr);
}

// --- The active list and the frame -----------------------------------------------------------

TEST_F(gcEntityLifecycleTest, ZeroStepsChangeNothing) {
    // The controller is added to the template before the entity is made, so that the entity has
    // one whose moves can be counted.
    cEnumeration* names = Enum(1, 4);
    AddController(names, 0);
    gcEntity* e = Make();
    e->SetPrimaryController(0);
    e->Activate(true, false);
    // A step of zero leaves the clock alone and does not count as the entity's first update,
    // although the entity is already active.
    gcEntity::UpdateAll(0);
    EXPECT_EQ(static_cast<int>(gcEntity::s_updateTime), 0);
    EXPECT_FALSE(e->HasActiveUpdate());
    gcEntity::UpdateAll(10);
    EXPECT_EQ(static_cast<int>(gcEntity::s_updateTime), 10);
    // Moves depend on an earlier update. The entity has to have run one real step before MoveAll
    // reaches its controller, so this is checked before the move counts mean anything.
    ASSERT_TRUE(e->HasActiveUpdate());
    auto* c = static_cast<gcLcTestController*>(e->GetPrimaryController());
    gcEntity::MoveAll(0);
    EXPECT_EQ(c->moves, 0);
    gcEntity::MoveAll(10);
    EXPECT_EQ(c->moves, 1);
    // Deactivating leaves the entity on the list until the next pass over it, so the two calls
    // belong together at the end of a test.
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// A full list does not refuse the activation. The entity becomes active without a slot, and its
// list flag stays clear so that nothing later tries to remove it from a place it never had.
TEST_F(gcEntityLifecycleTest, TheActivationPastTheLastSlotStaysOffTheList) {
    gcEntity* e = Make();
    gcEntity::s_nActiveEntities = gcEntity::kMaxActiveEntities;
    e->Activate(true, false);
    EXPECT_TRUE(e->IsActive());
    EXPECT_FALSE(e->GetEntityFlags() & gcEntity::kOnActiveList);
    // Zero matches the real list again, because the entity was never entered.
    gcEntity::s_nActiveEntities = 0;
}

// The list is a, b, c, with a and c inactive. When a leaves and c is moved from the end into its
// slot, that slot must be looked at again. A pass that went straight on to b would leave the
// inactive c listed.
TEST_F(gcEntityLifecycleTest, RemovingFromTheMiddleExaminesTheMovedEntry) {
    gcEntity* a = Make();
    gcEntity* b = Make();
    gcEntity* c = Make();
    for (gcEntity* e : {a, b, c}) e->Activate(true, false);
    a->Activate(false, false);
    c->Activate(false, false);
    gcEntity::RemoveAllInactive();
    ASSERT_EQ(gcEntity::s_nActiveEntities, 1);
    EXPECT_EQ(gcEntity::GetActiveEntity(0), b);
    // The slot past the count must read as null, not as the entity that used to be there.
    EXPECT_EQ(gcEntity::GetActiveEntity(1), nullptr);
    EXPECT_FALSE(c->GetEntityFlags() & gcEntity::kOnActiveList);
    b->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// A destroy without a fade deactivates at once. Repeating it must not bring the entity back to the
// list, and activating it afterwards has no effect because the mark for destruction stays.
TEST_F(gcEntityLifecycleTest, ASecondZeroFadeDestroyDoesNothing) {
    gcEntity* e = Make();
    e->Activate(true, false);
    e->Destroy(0, false);
    EXPECT_FALSE(e->IsActive());
    gcEntity::RemoveAllInactive();
    EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
    e->Destroy(0, false);
    EXPECT_EQ(gcEntity::s_nActiveEntities, 0) << "not put back on the list";
    e->Activate(true, false);
    EXPECT_FALSE(e->IsActive()) << "a destroyed entity refuses activation";
}

// Follows a run-time instance through a 60-tick fade. After 50 ticks 10 of 60 remain, so the
// opacity is 10/60 and the entity still runs. Ten ticks later the fade is over, the entity leaves
// the active list for the destroy list, and its block goes back to the pool.
TEST_F(gcEntityLifecycleTest, AFadingDestroyStaysActiveUntilTheFadeEndsThenIsFreed) {
    const unsigned int before = dynamicPool.GetAllocator()->GetUsedSize();
    gcEntity* e = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
    ASSERT_NE(e, nullptr);
    e->Activate(true, false);
    // One step before the destroy, so that the activation step is over and the fade is measured
    // from a running entity.
    gcEntity::UpdateAll(10);
    e->Destroy(60, false);
    gcEntity::UpdateAll(50);
    // Both passes run in the middle of the fade to show that neither of them removes or frees an
    // entity that is still fading out.
    gcEntity::RemoveAllInactive();
    gcEntity::FreeAllDestroyed();
    ASSERT_TRUE(e->IsActive());
    EXPECT_FLOAT_EQ(e->GetModel().GetOpacity(), 10.0f / 60.0f);
    gcEntity::UpdateAll(10);
    EXPECT_FALSE(e->IsActive());
    gcEntity::RemoveAllInactive();
    // Leaving the active list moves the entity to the destroy list. Its memory stays valid until
    // the call on the next line, so `e` may not be used after that.
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, e);
    gcEntity::FreeAllDestroyed();
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, nullptr);
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
    EXPECT_EQ(dynamicPool.GetAllocator()->GetUsedSize(), before);
}

// A child remembers that it was asked to be active. While its parent is inactive it stays off, and
// it comes on with the parent without being activated again, both the first time and after the
// parent has been off in between.
TEST_F(gcEntityLifecycleTest, AChildFollowsItsParentsDeactivationAndReturnsWithIt) {
    gcEntity* parent = Make();
    gcEntity* child = Make();
    ASSERT_TRUE(child->AttachToParent(parent, -1, mOCS::Identity(), false));
    child->Activate(true, false);
    EXPECT_FALSE(child->IsActive()) << "the parent is not active";
    parent->Activate(true, false);
    EXPECT_TRUE(child->IsActive());
    // The parent notes that it has children to update, so its own update is what carries them
    // along.
    EXPECT_TRUE(parent->GetUpdateRequests() & gcEntity::kUpdateChildren);
    parent->Activate(false, false);
    EXPECT_FALSE(child->IsActive());
    parent->Activate(true, false);
    EXPECT_TRUE(child->IsActive());
    parent->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// A replicated child that another machine controls does not follow a destroy that
// is not recursive: when the destroyed parent leaves the list the child is let go,
// free and still running.
TEST_F(gcEntityLifecycleTest, AChildThatDoesNotFollowADestroyIsLetGo) {
    // Mode 0 makes the entities replicated. It is set before either is made, because the flag is
    // taken over from the template at the reset.
    t->m_nNetworkMode = 0;
    gcEntity* parent = Make();
    gcEntity* child = Make();
    ASSERT_TRUE(child->IsNetReplicated());
    // Being replicated is not enough for the child to be spared. It also has to be controlled from
    // elsewhere, which this call sets up.
    child->SetLocallyControlled(false);
    ASSERT_TRUE(child->AttachToParent(parent, -1, mOCS::Identity(), false));
    parent->Activate(true, false);
    child->Activate(true, false);
    ASSERT_TRUE(child->IsActive());
    parent->Destroy(0, false);
    EXPECT_FALSE(child->IsMarkedForDestroy());
    // The attachment is still there after the destroy itself. It ends when the parent is taken off
    // the active list, so the parent pointer is checked after this pass.
    gcEntity::RemoveAllInactive();
    EXPECT_EQ(child->GetAttachParent(), nullptr);
    EXPECT_TRUE(child->IsActive());
    child->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// The limit is kMaxChildren, 32. The attachment after the last allowed one is refused with false
// and leaves the count where it was.
TEST_F(gcEntityLifecycleTest, AParentHoldsAtMost32Children) {
    gcEntity* parent = Make();
    for (int i = 0; i < gcEntity::kMaxChildren; ++i) ASSERT_TRUE(Make()->AttachToParent(parent, -1, mOCS::Identity(), false));
    EXPECT_FALSE(Make()->AttachToParent(parent, -1, mOCS::Identity(), false));
    EXPECT_EQ(parent->GetNumChildren(), 32);
}

// Deletes entities while the active list, the ring, a child or the destroy list still points at
// them. The destructor has to unlink the entity from each, or the next pass would follow a pointer
// to freed memory.
TEST_F(gcEntityLifecycleTest, AnEntityFreedWhileListedLeavesNoDanglingPointers) {
    gcEntity* parent = Make();
    gcEntity* child = Make();
    child->AttachToParent(parent, -1, mOCS::Identity(), false);
    parent->Activate(true, false);
    child->Activate(true, false);
    parent->AddToWorld(nullptr);
    // The parent was made first, so it is the first element. It is taken out of `made` before the
    // delete, because TearDown would otherwise delete it again.
    made.erase(made.begin(), made.begin() + 1);
    delete parent;
    EXPECT_EQ(gcEntity::s_nActiveEntities, 1);
    // The child has moved up into slot 0, so the list has no hole where the parent was.
    EXPECT_EQ(gcEntity::GetActiveEntity(0), child);
    EXPECT_EQ(child->GetAttachParent(), nullptr);
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
    child->Activate(false, false);
    gcEntity::RemoveAllInactive();
    // Waiting to be freed when its pool goes first.
    gcEntity* waiting = Make();
    // Two entities wait in the destroy list, so deleting one shows that the other is still
    // reachable and becomes or stays the head.
    gcEntity::AddToDestroyList(waiting);
    gcEntity::AddToDestroyList(child);
    made.pop_back();
    delete waiting;
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, child);
    made.clear();
    delete child;
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, nullptr);
}

// --- Fades -----------------------------------------------------------------------------------

TEST_F(gcEntityLifecycleTest, ReversingAFadeKeepsTheOpacityEvenForLongFades) {
    // The new position keeps the ratio: 300 of 600 becomes 600 of 1200, and 60000 of 90000 becomes
    // 80000 of 120000. The second case does not fit 16-bit ticks, and its product 60000 * 120000 =
    // 7,200,000,000 does not fit 32 bits either, so the scaling must not overflow on the way.
    const struct {
        int in, at, out, expect;
    } cases[] = {{600, 300, 1200, 600}, {90000, 60000, 120000, 80000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        gcEntity* e = Make();
        e->Activate(true, false);
        gcEntity::UpdateAll(1);  // the activation step
        e->FadeIn(c.in, false);
        gcEntity::UpdateAll(c.at);
        ASSERT_EQ(static_cast<int>(e->GetFadePosition()), c.at);
        e->FadeOut(c.out);
        EXPECT_EQ(static_cast<int>(e->GetFadePosition()), c.expect);
        EXPECT_EQ(static_cast<int>(e->GetFadeDuration()), c.out);
        // A step of zero passes no time but still hands the new opacity to the model, so the
        // position compared above and the opacity below belong together.
        e->Update(0);
        EXPECT_FLOAT_EQ(e->GetModel().GetOpacity(), static_cast<float>(c.expect) / static_cast<float>(c.out));
        e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

// --- Values ----------------------------------------------------------------------------------

TEST_F(gcEntityLifecycleTest, TimeSinceAndTimers) {
    // The sets are put into the template before the entity is made, since the entity gets its
    // slots for them at the reset. `other` is left out of both lists and stands for a key the
    // entity does not know.
    cEnumeration* since = Enum(2, 5);
    cEnumeration* timers = Enum(2, 6);
    cEnumeration* other = Enum(2, 7);
    t->m_timeSinceSets.InsertAt(0, cHandleT<cEnumeration>(since));
    t->m_timerSets.InsertAt(0, cHandleT<cEnumeration>(timers));
    gcEntity* e = Make();
    e->Activate(true, false);
    gcEntity::UpdateAll(100);
    // The clock is at 100 here, so entry 1 is stamped with 100 and entry 0 keeps its stamp of 0
    // from the reset. After 30 more ticks they read 130 - 100 = 30 and 130 - 0 = 130.
    e->SetTimeSince(Entry(since, 1), 0);
    EXPECT_EQ(static_cast<int>(e->GetTimeSince(Entry(since, 1))), 0);
    gcEntity::UpdateAll(30);
    EXPECT_EQ(static_cast<int>(e->GetTimeSince(Entry(since, 1))), 30);
    EXPECT_EQ(static_cast<int>(e->GetTimeSince(Entry(since, 0))), 130) << "stamped at the reset";

    // The timer goes 25, 5, 0: the second step of 20 is larger than what is left, and the result
    // stops at zero instead of wrapping. The update request outlives the expiry by one step and is
    // dropped in the step after.
    e->SetTimer(Entry(timers, 0), 25);
    EXPECT_TRUE(e->GetUpdateRequests() & gcEntity::kUpdateTimers);
    gcEntity::UpdateAll(20);
    EXPECT_EQ(static_cast<int>(e->GetTimer(Entry(timers, 0))), 5);
    gcEntity::UpdateAll(20);
    EXPECT_EQ(static_cast<int>(e->GetTimer(Entry(timers, 0))), 0);
    EXPECT_TRUE(e->GetUpdateRequests() & gcEntity::kUpdateTimers) << "kept for the step it fired in";
    gcEntity::UpdateAll(20);
    EXPECT_FALSE(e->GetUpdateRequests() & gcEntity::kUpdateTimers);

    // Both start at 0, which would be a valid position, so the -1 results show that a failed
    // search writes its outputs.
    int set = 0, slot = 0;
    EXPECT_FALSE(e->FindTimerSet(Entry(other, 0), false, &set, &slot));
    EXPECT_EQ(set, -1);
    EXPECT_EQ(slot, -1);
    // Setting a timer under an unknown key is ignored, and reading one gives 0, the same answer as
    // for an expired timer.
    e->SetTimer(Entry(other, 0), 50);
    EXPECT_EQ(static_cast<int>(e->GetTimer(Entry(other, 0))), 0);
    EXPECT_EQ(static_cast<int>(e->GetTimeSince(Entry(other, 0))), 0);
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// The enumeration has three entries but the set has two initial values. Entry 1 is found at slot 1
// with 4.5. Entry 2 belongs to a known set, so the set index is 0, but it has no slot, which is
// reported as -1, and the template answers 0 for it.
TEST_F(gcEntityLifecycleTest, VariablesPastTheInitialValuesHaveNoSlot) {
    cEnumeration* vars = Enum(3, 8);
    auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, t));
    set->m_enumeration = cHandleT<cEnumeration>(vars);
    set->m_values.SetSize(2, 0.0f);
    set->m_values[1] = 4.5f;
    t->m_variableSets.Add(set);
    gcEntity* e = Make();
    // Started at -1, so that the 0 expected for the set after the failed search must come from the
    // call, not from the initial value.
    int s = -1, slot = -1;
    EXPECT_TRUE(e->FindVariable(Entry(vars, 1), false, &s, &slot));
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(e->GetVariables()[s][slot], 4.5f);
    EXPECT_FALSE(e->FindVariable(Entry(vars, 2), false, &s, &slot));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(t->GetVariable(Entry(vars, 2)), 0.0f);
}

// The template has entries 0 and 2. Asking for all of an empty list gives false, not the vacuous
// true one might expect, and asking for any of an empty list is false too. The order of the keys
// does not matter.
TEST_F(gcEntityLifecycleTest, Categories) {
    cEnumeration* cats = Enum(4, 9);
    t->AddCategory(Entry(cats, 0));
    t->AddCategory(Entry(cats, 2));
    gcEntity* e = Make();
    const gcEnumEntryPair three[] = {Entry(cats, 0), Entry(cats, 1), Entry(cats, 2)};
    const gcEnumEntryPair two[] = {Entry(cats, 2), Entry(cats, 0)};
    EXPECT_FALSE(e->HasAllCategories(0, three));
    EXPECT_FALSE(e->HasAllCategories(3, three));
    EXPECT_TRUE(e->HasAllCategories(2, two));
    EXPECT_TRUE(e->HasAnyCategory(3, three));
    EXPECT_FALSE(e->HasAnyCategory(0, three));
    EXPECT_FALSE(e->HasAnyCategory(1, &three[1]));
}

// Selecting by entry and by index leads to the same controller, and choosing the one already
// selected sends no notice. An index out of range is ignored, while an empty key is a real choice
// of no controller: it deselects the current one and leaves the index at -1.
TEST_F(gcEntityLifecycleTest, ReselectingThePrimaryControllerTellsNobody) {
    cEnumeration* names = Enum(2, 10);
    AddController(names, 0);
    AddController(names, 1);
    gcEntity* e = Make();
    e->SetPrimaryController(Entry(names, 1));
    auto* second = e->GetPrimaryController<gcLcTestController>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 1);
    EXPECT_EQ(second->selected, 1);
    e->SetPrimaryController(1);
    e->SetPrimaryController(Entry(names, 1));
    EXPECT_EQ(second->selected, 1);
    EXPECT_EQ(second->deselected, 0);
    e->SetPrimaryController(5);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 1) << "out of range changes nothing";
    e->SetPrimaryController(gcEnumEntryPair());
    EXPECT_EQ(e->GetPrimaryControllerIndex(), -1);
    EXPECT_EQ(second->deselected, 1);
    EXPECT_TRUE(e->GetPrimaryControllerEntry().IsEmpty());
}

// Three partials are named by entries of two enumerations, with the foreign one in the middle. A
// key without an entry matches every partial named from its enumeration, so the search has to step
// over index 1 and go from 0 to 2.
TEST_F(gcEntityLifecycleTest, AWholeEnumerationKeyFindsEachPartialInTurn) {
    cEnumeration* names = Enum(3, 11);
    cEnumeration* others = Enum(1, 12);
    const gcEnumEntryPair keys[] = {Entry(names, 0), Entry(others, 0), Entry(names, 2)};
    for (const gcEnumEntryPair& k : keys) {
        auto* p = static_cast<gcLcTestPartialTemplate*>(gcLcTestPartialTemplate::New(&pool, t));
        p->m_name = k;
        t->m_partialControllerTemplates.Add(p);
    }
    gcEntity* e = Make();
    ASSERT_EQ(e->GetNumPartialControllers(), 3);
    // The entry handle is left null, which turns the key into a match for the whole enumeration. A
    // key with the enumeration missing as well matches nothing.
    const gcEnumEntryPair whole(names, cSubHandleT<cEnumerationEntry>());
    gcPartialEntityController* first = e->GetPartialController(whole, nullptr);
    EXPECT_EQ(first, e->GetPartialControllerAt(0));
    // Passing the previous result continues the search after it. A caller repeats this until null
    // comes back.
    gcPartialEntityController* second = e->GetPartialController(whole, first);
    EXPECT_EQ(second, e->GetPartialControllerAt(2));
    EXPECT_EQ(e->GetPartialController(whole, second), nullptr);
    EXPECT_EQ(e->GetPartialController(gcEnumEntryPair(), nullptr), nullptr);
    // Activation uses the same matching but applies to all the hits at once, not to the first one.
    e->ActivatePartialController(whole, true, 0);
    EXPECT_TRUE(e->GetPartialControllerAt(0)->IsActive());
    EXPECT_FALSE(e->GetPartialControllerAt(1)->IsActive());
    EXPECT_TRUE(e->GetPartialControllerAt(2)->IsActive());
}

// Entities that count the messages their own handlers receive; system messages are
// entries of the game globals' enumeration.
class gcEntityMessageTest : public gcEntityLifecycleTest {
protected:
    // The globals are made in a pool of their own and not kept in a member, because TearDown
    // reaches them through gcGameGlobals::s_pInstance.
    void SetUp() override {
        gcEntityLifecycleTest::SetUp();
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    }
    // The entities go first, while the globals still exist, since destroying an entity sends
    // system messages and those are looked up in the globals.
    void TearDown() override {
        gcEntityLifecycleTest::TearDown();
        delete gcGameGlobals::s_pInstance;
    }
    // Counts message `m` reaching the entity into `counter`.
    void Count(gcEntity* e, const gcMessageRef& m, int* counter) {
        // The handler, its event and the action are chained together before the handler is added.
        // The entity frees the chain with itself, as TearDown's check of the empty pool demands.
        auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
        h->m_message = m;
        h->m_nKind = gcMessageHandler::kRunEvent;
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
        auto* action = new (&pool, __FILE__, __LINE__) gcLcCountAction(nullptr);
        action->counter = counter;
        event->GetActions().Insert(0, action);
        h->m_event = event;
        e->GetMessageHandlers().Add(h);
    }
    // Turns a plain number into a system message, so the tests can write the message index
    // directly. It needs the globals that SetUp makes.
    static gcMessageRef System(int index) {
        return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
    }
    cDynamicMemPool globalsPool{"EntityMessageGlobals", 1u << 18, 0, 1.0f};
};

// Counts four system messages over one life. Activation is announced at once and the first update
// once, no matter how many follow. The destroy without a fade sends its messages straight away, so
// repeating it must leave the count at 1.
TEST_F(gcEntityMessageTest, DestroyingTwiceWithoutAFadeSendsOneDestroyedMessage) {
    gcEntity* e = Make();
    int destroyed = 0, activated = 0, deactivated = 0, first = 0;
    Count(e, System(7), &destroyed);
    Count(e, System(10), &activated);
    Count(e, System(11), &deactivated);
    Count(e, System(12), &first);
    e->Activate(true, false);
    EXPECT_EQ(activated, 1);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(first, 1);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(first, 1) << "only the first update";
    e->Destroy(0, false);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(deactivated, 1);
    e->Destroy(0, false);
    EXPECT_EQ(destroyed, 1);
    gcEntity::RemoveAllInactive();
}

// Compares two entities from the same template, one of them controlled elsewhere. For that one
// OnCreated neither selects the default controller nor sends the creation message. The local one
// gets both, and its later activation and first update must not send the message again.
TEST_F(gcEntityMessageTest, CreationSelectsTheDefaultControllerAndStartsTheMachine) {
    cEnumeration* names = Enum(2, 21);
    AddController(names, 0);
    AddController(names, 1);
    t->m_defaultPrimaryController = Entry(names, 1);
    gcEntity* remote = Make();
    gcEntity* e = Make();
    int created = 0, remoteCreated = 0;
    Count(e, System(6), &created);
    Count(remote, System(6), &remoteCreated);
    // Has to come before OnCreated, because that is where local control decides what happens.
    remote->SetLocallyControlled(false);
    remote->OnCreated();
    EXPECT_EQ(remote->GetPrimaryControllerIndex(), -1) << "another machine controls it";
    EXPECT_EQ(remoteCreated, 0);
    e->OnCreated();
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 1);
    EXPECT_EQ(created, 1);
    e->Activate(true, false);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(created, 1) << "created once";
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

bool s_lcNetworkGame = false;
// A plain function for the network flags hook, with its answer switched by the static above, so a
// test can turn the network game on and off without installing another hook.
unsigned int LcNetFlags() { return s_lcNetworkGame ? gcNetAuthority::kNetworkGame : 0u; }

// A simulated entity's checksums of its starting state are taken once creation has
// selected its controller and started its machines: taking them again then finds
// every group as it was.
TEST_F(gcEntityMessageTest, ASimulatedEntitysChecksumsCoverWhatCreationMade) {
    cEnumeration* names = Enum(2, 22);
    AddController(names, 0);
    AddController(names, 1);
    t->m_defaultPrimaryController = Entry(names, 1);
    // Mode 1 makes the entity a simulated one, which the assertion below confirms after the reset.
    t->m_nNetworkMode = 1;
    s_lcNetworkGame = true;
    // The hook is global state shared with other tests, so its old value is kept and put back at
    // the end.
    const auto netFlags = gcNetAuthority::s_flags;
    gcNetAuthority::s_flags = &LcNetFlags;
    eWorld world;
    gcEntity* e = Make();
    ASSERT_TRUE(e->IsNetSimulated());
    e->AddToWorld(&world);
    e->OnCreated();
    ASSERT_EQ(e->GetPrimaryControllerIndex(), 1);
    // Holds the checksums as creation left them. Taking them again must change none, which would
    // fail if creation had measured the entity before selecting its controller or starting its
    // machines.
    uint16_t created[gcEntity::kNumReplicationGroups];
    for (int g = 0; g < gcEntity::kNumReplicationGroups; ++g)
        created[g] = e->GetReplicationGroup(g).m_nInitialChecksum;
    EXPECT_NE(created[1], 0) << "the placement group has content";
    e->InitializeNetCRCs();
    for (int g = 0; g < gcEntity::kNumReplicationGroups; ++g)
        EXPECT_EQ(e->GetReplicationGroup(g).m_nInitialChecksum, created[g]) << "group " << g;
    // The model leaves the world's lists while the world is still there.
    made.erase(std::find(made.begin(), made.end(), e));
    delete e;
    gcNetAuthority::s_flags = netFlags;
    s_lcNetworkGame = false;
}

// A completed animation layer above 0 is heard by the partial-body controllers that
// play on the layer one below (their own layer n drives the model's layer n + 1),
// each through its own machine; layer 0 is the entity's.
TEST_F(gcEntityMessageTest, AnAnimationLayerCompletesForThePartialBodiesOneBelowIt) {
    // One machine per partial, each counting message 14 in its only state.
    int heard[4] = {};
    std::vector<gcStateMachine*> machines;
    // Partials 0 and 2 share layer 0 and partial 1 plays on layer 1, so a completed model layer 1
    // should reach two of them and layer 2 one. The last is not a partial-body controller and must
    // never be told.
    const int layers[4] = {0, 1, 0, -1};  // -1: a partial of another kind
    for (int i = 0; i < 4; ++i) {
        auto* m = static_cast<gcStateMachine*>(gcStateMachine::New(&pool, nullptr));
        m->SetGUID(cGUID(0x7E5C, 1 + i));
        cManager::Add(m);
        m->SetFlags(cObject::kLoaded);
        // Receives the reference to the new state. The machine stores it as its initial state,
        // since it names states by reference, not by pointer.
        gcStateRef ref;
        gcState* state = m->CreateSubObject(gcState::Type(), &ref);
        ASSERT_NE(state, nullptr);
        m->m_initialState = ref;
        auto* h = new (&pool, __FILE__, __LINE__) gcStateHandler(nullptr);
        h->m_message = System(14);
        h->m_nKind = gcStateHandlerBase::kRunEvent;
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
        auto* action = new (&pool, __FILE__, __LINE__) gcLcCountAction(nullptr);
        action->counter = &heard[i];
        event->GetActions().Insert(0, action);
        h->m_event = event;
        state->m_handlers.Add(h);
        // Reset once the state, its handler and the initial state are in place, so the machine is
        // prepared with its full contents.
        m->Reset(nullptr, false);
        machines.push_back(m);
        gcPartialEntityControllerTemplate* p;
        if (layers[i] >= 0) {
            auto* body = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
            body->m_nAnimationLayer = static_cast<uint16_t>(layers[i]);
            p = body;
        } else {
            p = static_cast<gcLcTestPartialTemplate*>(gcLcTestPartialTemplate::New(&pool, t));
        }
        // The template refers to the machine through a handle, which resolves because the machine
        // was registered above.
        p->m_stateMachine = cHandleT<gcStateMachine>(m);
        t->m_partialControllerTemplates.Add(p);
    }
    gcEntity* e = Make();
    int own = 0;
    Count(e, System(14), &own);
    // Starts the partials' machines. Until then none of them is in a state, and their handlers
    // would hear nothing.
    e->OnCreated();
    struct Case {
        int layer;
        int own, heard[4];
    } cases[] = {
        {0, 1, {0, 0, 0, 0}},
        {1, 1, {1, 0, 1, 0}},
        {2, 1, {1, 1, 1, 0}},
        {5, 1, {1, 1, 1, 0}},
    };
    // The expected counts add up from case to case. Layer 0 raises the entity's own count to 1,
    // layer 1 adds partials 0 and 2, layer 2 adds partial 1, and layer 5, which matches no
    // partial, leaves everything as it was.
    for (const Case& c : cases) {
        gcEntity::StaticOnAnimationCompleted(&e->GetModel(), c.layer);
        EXPECT_EQ(own, c.own) << "layer " << c.layer;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(heard[i], c.heard[i]) << "layer " << c.layer << ", partial " << i;
    }
    made.erase(std::find(made.begin(), made.end(), e));
    delete e;
    // The machines belong to the test, not to the template, and are deleted after the entity that
    // was running them.
    for (gcStateMachine* m : machines) delete m;
}

// The timer of 15 has 5 left after the first step and runs out in the second, which sends the
// message named by the timer's own entry. Further steps at zero send nothing, and the neighbouring
// entry is never sent.
TEST_F(gcEntityMessageTest, AnExpiredTimerSendsItsEntrysMessageOnce) {
    cEnumeration* timers = Enum(3, 20);
    t->m_timerSets.InsertAt(0, cHandleT<cEnumeration>(timers));
    gcEntity* e = Make();
    int fired = 0, other = 0;
    Count(e, Entry(timers, 2), &fired);
    Count(e, Entry(timers, 1), &other);
    e->Activate(true, false);
    e->SetTimer(Entry(timers, 2), 15);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(fired, 0);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(fired, 1);
    gcEntity::UpdateAll(10);
    gcEntity::UpdateAll(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(other, 0);
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// A physics-based controller gets post-physics moves until it reports done. With doneAfter at 2
// the first two MoveAll calls reach it and the second clears the flag. The third still makes an
// ordinary move, so the totals are 3 moves and 2 post moves.
TEST_F(gcEntityLifecycleTest, PhysicsMovedEntitiesGetPostMovesUntilTheyAreDone) {
    cEnumeration* names = Enum(1, 14);
    AddController(names, 0);
    gcEntity* e = Make();
    e->SetPrimaryController(0);
    auto* c = e->GetPrimaryController<gcLcTestController>();
    ASSERT_NE(c, nullptr);
    // Set before the activation, because that is when the entity looks at its controller and asks
    // for post-physics moves.
    c->SetControllerFlags(gcEntityController::kPhysicsBased | gcEntityController::kSelected);
    c->doneAfter = 2;
    e->Activate(true, false);
    EXPECT_TRUE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove) << "asked on activation";
    gcEntity::UpdateAll(10);
    gcEntity::MoveAll(10);
    EXPECT_EQ(c->moves, 1);
    EXPECT_EQ(c->postMoves, 1);
    EXPECT_TRUE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove);
    gcEntity::MoveAll(10);
    EXPECT_EQ(c->postMoves, 2);
    EXPECT_FALSE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove) << "done";
    gcEntity::MoveAll(10);
    EXPECT_EQ(c->postMoves, 2);
    EXPECT_EQ(c->moves, 3);
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// Sleep events are queued per model and handled in one go by UpdateNeedsPostPhysicsMove. Falling
// asleep asks for nothing, and waking up asks for a post-physics move if the entity's primary
// controller is physics-based. The plain entity is woken too, as the counterexample.
TEST_F(gcEntityLifecycleTest, AWokenBodyAsksItsEntityForAPostPhysicsMove) {
    ASSERT_TRUE(ePhysics::Initialize());
    cEnumeration* names = Enum(1, 15);
    AddController(names, 0);
    gcEntity* e = Make();
    gcEntity* plain = Make();
    e->SetPrimaryController(0);
    e->GetPrimaryController()->SetControllerFlags(gcEntityController::kPhysicsBased);
    ASSERT_FALSE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove);
    ePhysics::Get()->AddSleepEvent(&e->GetModel(), false, false);  // fell asleep
    ePhysics::Get()->AddSleepEvent(&plain->GetModel(), true, false);
    gcEntity::UpdateNeedsPostPhysicsMove();
    EXPECT_FALSE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove);
    EXPECT_FALSE(plain->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove) << "no physics-based controller";
    // The same entity as before, now woken up. The earlier event was used up by the first pass, so
    // this one alone decides the result.
    ePhysics::Get()->AddSleepEvent(&e->GetModel(), true, false);
    gcEntity::UpdateNeedsPostPhysicsMove();
    EXPECT_TRUE(e->GetEntityFlags() & gcEntity::kNeedsPostPhysicsMove);
    ePhysics::Uninitialize();
}

// A changed model passes its wish for a final update on to its entity, but not before it is
// active. The MoveAll in between uses up the requests left from the activation, so the flag seen
// at the end comes from the second change.
TEST_F(gcEntityLifecycleTest, AnActiveModelAsksForItsFinalUpdate) {
    gcEntity* e = Make();
    e->GetModel().DirtyUpdateFlag(eDynamicGeom::kUpdateOpacity);
    EXPECT_FALSE(e->GetFinalRequests() & gcEntity::kFinalModel) << "an inactive model asks nothing";
    e->Activate(true, false);
    gcEntity::UpdateAll(10);
    ASSERT_TRUE(e->GetModel().IsActive());
    gcEntity::MoveAll(10);  // runs the final update
    e->GetModel().DirtyUpdateFlag(eDynamicGeom::kUpdateOpacity);
    EXPECT_TRUE(e->GetFinalRequests() & gcEntity::kFinalModel);
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// The network cursors remember where in the ring to go on. Freeing the entity they stand on has to
// move them to the next one, or to null when it was the last, and the head of the ring has to
// follow in the same way.
TEST_F(gcEntityLifecycleTest, FreeingAnEntityMovesTheNetworkCursorsOn) {
    gcEntity* a = Make();
    gcEntity* b = Make();
    a->AddToWorld(nullptr);
    b->AddToWorld(nullptr);
    // Two slots with different indices, one from each array, to show that the cursors are searched
    // by entity and not by a fixed position.
    gcEntity::s_pNextNetReplicate[3] = a;
    gcEntity::s_pNextNetAck[5] = a;
    made.erase(made.begin());
    delete a;
    EXPECT_EQ(gcEntity::s_pNextNetReplicate[3], b);
    EXPECT_EQ(gcEntity::s_pNextNetAck[5], b);
    EXPECT_EQ(gcEntity::s_pFirstEntity, b);
    made.clear();
    delete b;
    EXPECT_EQ(gcEntity::s_pNextNetReplicate[3], nullptr) << "the only one left";
    EXPECT_EQ(gcEntity::s_pNextNetAck[5], nullptr);
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
}

// The scaled step is 15 * 0.5 = 7.5 ticks and the fade advances by 7. The shared clock ignores the
// entity's scale: 1 from the first step plus 15 makes 16.
TEST_F(gcEntityLifecycleTest, TheTimeScaleStepIsTruncatedToWholeTicks) {
    gcEntity* e = Make();
    e->Activate(true, false);
    gcEntity::UpdateAll(1);
    e->SetTimeScale(0.5f);
    e->FadeIn(100, false);
    gcEntity::UpdateAll(15);
    EXPECT_EQ(static_cast<int>(e->GetFadePosition()), 7) << "7.5 ticks truncated";
    EXPECT_EQ(static_cast<int>(gcEntity::s_updateTime), 16) << "the clock takes the unscaled step";
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// The recursive flag decides whether children join a fade. The later zero fade on the parent is
// not recursive, so it ends the parent's fade and leaves the child's 120 ticks running.
TEST_F(gcEntityLifecycleTest, ARecursiveFadeInReachesTheChildren) {
    gcEntity* parent = Make();
    gcEntity* child = Make();
    child->AttachToParent(parent, -1, mOCS::Identity(), false);
    parent->FadeIn(120, true);
    EXPECT_TRUE(child->GetEntityFlags() & gcEntity::kFadingIn);
    EXPECT_EQ(static_cast<int>(child->GetFadeDuration()), 120);
    parent->FadeIn(0, false);
    EXPECT_FALSE(parent->GetEntityFlags() & gcEntity::kFadingIn) << "a zero fade runs no fade";
    EXPECT_TRUE(child->GetEntityFlags() & gcEntity::kFadingIn);
    parent->Destroy(0, false);
    parent->FadeIn(60, true);
    EXPECT_FALSE(parent->GetEntityFlags() & gcEntity::kFadingIn) << "nothing for an entity marked for destroy";
}

TEST_F(gcEntityLifecycleTest, SoundsAreHeldUntilTheEntityRuns) {
    // Two sounds, so that the owner index can be told from a constant. They name a node the model
    // lacks, which must give joint -1 and not stop the sound from being made.
    for (int i = 0; i < 2; ++i) {
        auto* c = static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(&pool, t));
        c->m_soundNode = cName("nowhere");
        t->m_soundConfigs.Add(c);
    }
    gcEntity* e = Make();
    ASSERT_EQ(e->GetNumSounds(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(e->GetSound(i)->GetSoundFlags() & eSound::kPausedByOwner);
        EXPECT_EQ(e->GetSound(i)->nOwnerIndex, i);
        EXPECT_EQ(e->GetSound(i)->nJoint, -1) << "a node the model does not have";
    }
    e->Activate(true, false);
    EXPECT_TRUE(e->GetSound(0)->GetSoundFlags() & eSound::kPausedByOwner) << "until its first update";
    // The first update is what lets the sounds go, not the activation. A sound therefore cannot
    // start before the entity has run a step.
    gcEntity::UpdateAll(10);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(e->GetSound(i)->GetSoundFlags() & eSound::kPausedByOwner);
    e->Activate(false, false);
    // Leaving the active list pauses the sounds again, which is why the check comes after this
    // pass and not straight after the deactivation.
    gcEntity::RemoveAllInactive();
    EXPECT_TRUE(e->GetSound(1)->GetSoundFlags() & eSound::kPausedByOwner) << "paused again off the list";
}

// With no handle slot left the new entity cannot be registered. The spawn must then return null,
// give its block back and leave the ring empty.
TEST_F(gcEntityLifecycleTest, SpawnFailsCleanlyWhenTheHandleTableIsFull) {
    const unsigned int before = dynamicPool.GetAllocator()->GetUsedSize();
    // Every free slot taken by a stand-in for the length of the spawn.
    static char takenByte;
    // A non-null pointer that refers to no real object. It is good for making a slot look occupied
    // and must never be dereferenced.
    cObject* const kTaken = reinterpret_cast<cObject*>(&takenByte);
    std::vector<int> filled;
    for (int i = 0; i < cManager::kMaxObjects; ++i)
        if (!cManager::s_pInstances[i]) {
            cManager::s_pInstances[i] = kTaken;
            // Remembers which slots were free, so that only these are cleared afterwards and the
            // fixture's own template keeps its registration.
            filled.push_back(i);
        }
    gcEntity* e = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
    // Cleared before the checks below, so the table is usable again whatever the spawn did.
    for (int i : filled) cManager::s_pInstances[i] = nullptr;
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(dynamicPool.GetAllocator()->GetUsedSize(), before);
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
}

TEST_F(gcEntityLifecycleTest, DestroyAllWalksTheFactoryGroupOnlyWhenThereIsOne) {
    gcEntity* e = Make();
    e->Activate(true, false);
    // Enters the entity into the ring without a world. The ring is where DestroyAll finds entities
    // when the pool has no factory.
    e->AddToWorld(nullptr);
    // The test pool has no factory: only the ring's entities of templates in it go.
    gcEntity::DestroyAll(&dynamicPool);
    EXPECT_TRUE(e->IsActive()) << "its template lives elsewhere";
    gcEntity::DestroyAll(&pool);
    // Deactivation, removal from the list and the mark for destruction all happen within the one
    // call, with no separate pass over the active list.
    EXPECT_FALSE(e->IsActive());
    EXPECT_TRUE(e->IsMarkedForDestroy());
    EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, nullptr) << "a static entity stays in its pool";
}

// When a pool is reset, the templates in it stop resolving. A run-time instance of such a template
// cannot go on and destroys itself, while a placed entity of the same template is left to whoever
// owns its memory.
TEST_F(gcEntityLifecycleTest, DynamicInstancesOfTemplatesThatGoDestroyThemselves) {
    gcEntity* a = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
    ASSERT_NE(a, nullptr);
    a->Activate(true, false);
    gcEntity* fixed = Make();
    fixed->AddToWorld(nullptr);
    fixed->Activate(true, false);
    // Unregistered, the template no longer resolves through the handles.
    cManager::Remove(t);
    gcEntity::OnMemPoolResetAll(&pool, 0);
    EXPECT_TRUE(a->IsMarkedForDestroy());
    EXPECT_FALSE(fixed->IsMarkedForDestroy()) << "only run-time instances";
    EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, a);
    gcEntity::FreeAllDestroyed();
    EXPECT_EQ(gcEntity::s_pFirstEntity, fixed);
    // The placed entity is still active and listed, so it is taken off here. TearDown deletes it
    // later through `made`.
    fixed->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// CleanDynamic runs twice with nothing changed but the template's registration. While the template
// resolves, the instance is left alone. Once it no longer does, the instance lets go of its owner
// and is marked for destruction.
TEST_F(gcEntityLifecycleTest, CleanDynamicLetsGoOfOwnersAndDestroys) {
    gcEntity* a = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetOwner(), t);
    gcEntity::CleanDynamic(0);
    EXPECT_FALSE(a->IsMarkedForDestroy()) << "its template stays";
    cManager::Remove(t);
    gcEntity::CleanDynamic(0);
    EXPECT_TRUE(a->IsMarkedForDestroy());
    EXPECT_EQ(a->GetOwner(), nullptr);
    gcEntity::FreeAllDestroyed();
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
}

// The delay of 20 has to be exceeded, not just reached: at age 20 the geometry is still unattached
// and the update request stays, and at age 21 it hangs on the entity's model and the request is
// gone.
TEST_F(gcEntityLifecycleTest, SubGeometryAttachesOnceItsDelayHasPassed) {
    auto* trail = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
    trail->SetGUID(cGUID(0x7E5A, 2));
    cManager::Add(trail);
    auto* c = static_cast<gcEntityGeomConfig*>(gcEntityGeomConfig::New(&pool, t));
    c->m_geomTemplate = cHandleT<eGeomTemplate>(trail);
    c->m_attachDelay = 20;
    c->m_offset = mVec3(1.0f, 2.0f, 3.0f);
    c->m_scale = mVec3(2.0f, 1.0f, 1.0f);
    t->m_geomConfigs.Add(c);
    // An empty config still takes up an index. The entity then has two places for sub-geometry,
    // and the second one is null, which code going through them has to expect.
    t->m_geomConfigs.Add(nullptr);
    gcEntity* e = Make();
    ASSERT_EQ(e->GetNumSubGeoms(), 2);
    eDynamicGeom* g = e->GetSubGeom(0);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsExactlyA(eGeomTrail::Type()));
    EXPECT_EQ(e->GetSubGeom(1), nullptr);
    EXPECT_EQ(e->GetSubGeomController(0), nullptr) << "not controllable";
    e->Activate(true, false);
    gcEntity::UpdateAll(20);
    EXPECT_EQ(g->GetParent(), nullptr) << "age 20 has not passed the delay";
    EXPECT_TRUE(e->GetUpdateRequests() & gcEntity::kUpdateSubGeomDelay);
    gcEntity::UpdateAll(1);
    EXPECT_EQ(g->GetParent(), &e->GetModel());
    EXPECT_FALSE(e->GetUpdateRequests() & gcEntity::kUpdateSubGeomDelay);
    // The offset becomes the local position. The scale of 2, 1, 1 stretches the x axis to 2, 0, 0
    // and leaves the y axis at unit length.
    const mOCS& local = g->GetLocalToParent();
    EXPECT_EQ(local.position, mVec3(1.0f, 2.0f, 3.0f));
    // No rotation: the identity rows, each scaled component by component.
    EXPECT_EQ(local.basis.X, mVec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(local.basis.Y, mVec3(0.0f, 1.0f, 0.0f));
    e->Activate(false, false);
    gcEntity::RemoveAllInactive();
    // The entity holds geometry built from the trail template, so it is deleted here instead of in
    // TearDown, ahead of the configs and the template itself.
    made.clear();
    delete e;
    t->m_geomConfigs.RemoveAll();
    delete trail;
}

// The decal system reaches entity models through an interface pointer, which has to be installed
// before it can ask. A model without a template counts as dynamic but takes no decals, and a null
// model is answered with false.
TEST_F(gcEntityLifecycleTest, DecalsReachAnEntitysModel) {
    ASSERT_NE(eDecalSystem::s_pDynamicSurfaces, nullptr);
    gcEntity* e = Make();
    EXPECT_TRUE(eDecalSystem::s_pDynamicSurfaces->IsDynamicModel(&e->GetModel()));
    EXPECT_TRUE(eDecalSystem::s_pDynamicSurfaces->RefusesDecals(&e->GetModel())) << "no model template";
    EXPECT_FALSE(eDecalSystem::s_pDynamicSurfaces->IsDynamicModel(nullptr));
}

// A copy takes over the template and builds its own controllers from it. Run-time state stays
// behind: the source is on the active list and has a primary controller, but the copy has no flags
// set and nothing selected.
TEST_F(gcEntityLifecycleTest, ACopyRebuildsFromTheSourcesTemplate) {
    cEnumeration* names = Enum(1, 13);
    AddController(names, 0);
    gcEntity* source = Make();
    source->SetPrimaryController(0);
    source->AddToActiveList();
    gcEntity* copy = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    made.push_back(copy);
    copy->AssignCopy(source);
    EXPECT_EQ(copy->GetTemplate(), t);
    EXPECT_EQ(copy->GetEntityFlags(), 0u);
    EXPECT_EQ(copy->GetPrimaryControllerIndex(), -1);
    EXPECT_EQ(copy->GetNumControllers(), 1);
    EXPECT_NE(copy->GetCommonControllerState(), nullptr);
    // The source is on the list without being active, so this takes it off.
    gcEntity::RemoveAllInactive();
}

// The attack state needs both the template flag and a geometry template. The first entity has the
// flag alone, so beginning and ending an attack on it must do nothing. The second has both and
// also asks for the final attack update when the attack begins.
TEST_F(gcEntityLifecycleTest, AnAttackBeginsOnlyWithAnAttackStateAndAsksForTheFinalUpdate) {
    auto* trail = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&pool, nullptr));
    trail->SetGUID(cGUID(0x7E5A, 3));
    cManager::Add(trail);
    auto* attack = static_cast<gcEntityAttack*>(gcEntityAttack::New(&pool, nullptr));
    attack->SetGUID(cGUID(0x7E5A, 4));
    cManager::Add(attack);
    const cHandleT<gcEntityAttack> handle(attack);

    t->m_nFlags = gcEntityTemplate::kAttackState;
    gcEntity* bare = Make();
    ASSERT_EQ(bare->GetAttackState(), nullptr);
    bare->BeginAttack(handle);
    EXPECT_EQ(bare->GetFinalRequests() & gcEntity::kFinalAttack, 0) << "no state: nothing asked";
    bare->EndAttack();

    // Changes the template for entities made from here on. The bare entity keeps what its own
    // reset gave it until it is reset again.
    t->m_geomTemplate = cHandleT<eGeomTemplate>(trail);
    gcEntity* e = Make();
    ASSERT_NE(e->GetAttackState(), nullptr);
    EXPECT_FALSE(e->GetAttackState()->IsValid());
    e->BeginAttack(handle);
    EXPECT_TRUE(e->GetAttackState()->IsValid());
    EXPECT_NE(e->GetFinalRequests() & gcEntity::kFinalAttack, 0);
    e->EndAttack();
    EXPECT_FALSE(e->GetAttackState()->IsValid());

    t->m_geomTemplate = cHandleT<eGeomTemplate>();
    t->m_nFlags = 0;
    // Rebuilds both entities without the attack state and geometry, so neither holds on to the
    // attack or the trail when these are deleted below.
    for (gcEntity* m : made) m->Reset(&pool, true);
    delete attack;
    delete trail;
}

}  // namespace
