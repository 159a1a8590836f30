// Controller templates and the controller classes they make: registrations, blocks
// by version, the instance each template makes, and rebuilding a controller slot.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcGroundVehicleController.h"
#include "entity/gcProjectileController.h"
#include "entity/gcRigidBodyController.h"
#include "entity/gcSimpleController.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "entity/gcVehicleController.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"

namespace {

using fixture::DataFileWriter;
using Write = std::function<void(DataFileWriter&)>;

// The blocks of the template family, innermost first: the base of version 7 with a
// null name entry, and each class around its parent.
void Base(DataFileWriter& w, uint32_t version = 7) {
    // Versions other than 6 and 7 produce an empty block. That is enough for the refusal cases,
    // where the version number alone has to make the read fail.
    w.Begin(version);
    if (version == 7) {
        w.Reference(0, 0, 0).U32(0);
    } else if (version == 6) {
        // The old layout: two owned arrays, two references, a vector and three floats.
        w.S32(0).Reference(0, 0, 0).Reference(0, 0, 0).S32(0);
        // The first three floats are the vector and the last three the single values.
        w.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f).F32(6.0f);
    }
    w.End();
}
// Returns a writer and writes nothing yet. The parent's block goes inside this one and ahead of
// the class's own fields. Captures are by value, so the writer may outlive the arguments it was
// built from.
Write Around(uint32_t version, Write inner, Write own = nullptr) {
    return [=](DataFileWriter& w) {
        w.Begin(version);
        inner(w);
        if (own) own(w);
        w.End();
    };
}
// These three build on each other by copy, so their order matters. Running kVehicle opens blocks
// of version 1, 2 and 7, writes the base fields, then closes all three.
const Write kBase = [](DataFileWriter& w) { Base(w); };
const Write kCreature = Around(2, kBase);
const Write kVehicle = Around(1, kCreature);
// A projectile template block of the version: mask 0x0F, flags 0x2, gravity 1,
// bounce 0.5, attraction 2 and 3, radius 0.25, then what the version adds.
Write Projectile(uint32_t version, bool soft = true) {
    // The seven fields common to all versions come first. Version 13 alone has both additions, the
    // soft byte and then the reference with its word; version 10 has neither.
    return Around(version, kBase, [=](DataFileWriter& w) {
        w.U32(0x0Fu).U32(0x2u).F32(1.0f).F32(0.5f).F32(2.0f).F32(3.0f).F32(0.25f);
        if (version >= 11 && version <= 13) w.U8(soft ? 1 : 0);
        if (version >= 13) w.Reference(0, 0, 0).U32(0);
    });
}

// Objects created through Read, and those a test adds to made, are deleted at the end, after which
// the pool must be empty. Any test of this fixture therefore doubles as a leak check, including
// those whose reads fail.
class gcControllerTemplateTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Deletion follows the order of creation. In the slot test that puts the entity ahead of
        // the templates its controllers were made from.
        for (cBase* b : made) delete b;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    std::vector<uint8_t> File(const Write& write) {
        DataFileWriter w;
        write(w);
        // Read looks for this word to find out whether the reader stopped exactly at the end of
        // the block.
        w.U32(0xC0DEC0DEu);  // what follows the block
        return w.Finish();
    }
    // Reads the bytes into a new object of the type; true when the read succeeded
    // and the word after the block is where the reader stopped.
    bool Read(const cType* type, const std::vector<uint8_t>& bytes, cBase** out = nullptr, bool* inStep = nullptr) {
        // The counter gives each read a file of its own, t0.dat, t1.dat and so on, so one read
        // never sees the bytes of another.
        const std::string name = "t" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        // A damaged file frame does not open: nothing to read.
        if (!file.Open(name.c_str())) return false;
        cBase* b = type->New(&pool, nullptr);
        // The object is recorded before it is read, so it is freed even when the read fails.
        made.push_back(b);
        const bool ok = b->Read(file, &pool);
        if (inStep) {
            // Starting at 0 makes a failed read of the word count as out of step. The comparison
            // accepts the marker in either byte order: 0xC0DEC0DE with its bytes reversed is
            // 0xDEC0DEC0.
            unsigned int next = 0;
            file.Read(&next, 4);
            *inStep = next == 0xDEC0DEC0u || next == 0xC0DEC0DEu;
        }
        file.Close(false);
        // The object stays owned by made, so the caller may look at it but not delete it.
        if (out) *out = b;
        return ok;
    }

    fixture::DiscFolder disc;
    // Objects pile up here until TearDown, so the size has to cover the longest test, which reads
    // one damaged file for each bit of its blocks.
    cDynamicMemPool pool{"ControllerTemplates", 1u << 20, 0, 1.0f};
    std::vector<cBase*> made;
    int files = 0;
};

// Ids are what the type lookup works from, so a changed id would no longer find its class. Types
// marked false have no factory and serve only as parents.
TEST_F(gcControllerTemplateTest, RegistrationsCarryTheirIdsNamesParentsAndFactories) {
    const struct {
        const cType* type;
        unsigned int id;
        const char* display;
        const cType* parent;
        bool factory;
    } cases[] = {
        {gcEntityControllerTemplate::Type(), 154, "Entity Controller Template", cBase::Type(), false},
        {gcCreatureControllerTemplate::Type(), 184, "Creature Controller Template",
         gcEntityControllerTemplate::Type(), false},
        {gcBipedControllerTemplate::Type(), 186, "Biped Controller Template", gcCreatureControllerTemplate::Type(),
         true},
        {gcVehicleControllerTemplate::Type(), 571, "Vehicle Controller Template",
         gcCreatureControllerTemplate::Type(), false},
        {gcAirVehicleControllerTemplate::Type(), 339922762u, "Air Vehicle Controller Template",
         gcVehicleControllerTemplate::Type(), true},
        {gcGroundVehicleControllerTemplate::Type(), 1804522453u, "Ground Vehicle Controller Template",
         gcVehicleControllerTemplate::Type(), true},
        {gcSimpleGroundVehicleControllerTemplate::Type(), 1427000011u, "Simple Ground Vehicle Controller Template",
         gcVehicleControllerTemplate::Type(), true},
        {gcSimpleControllerTemplate::Type(), 243, "Simple Controller Template", gcEntityControllerTemplate::Type(),
         true},
        {gcRigidBodyControllerTemplate::Type(), 322, "Rigid Body Controller Template",
         gcEntityControllerTemplate::Type(), true},
        {gcEntityController::Type(), 153, "Entity Controller", cNamed::Type(), false},
        {gcCreatureController::Type(), 185, "Creature Controller", gcEntityController::Type(), false},
        {gcBipedController::Type(), 187, "Biped Controller", gcCreatureController::Type(), true},
        {gcSimpleController::Type(), 244, "Simple Controller Template", gcEntityController::Type(), true},
        {gcRigidBodyController::Type(), 323, "Rigid Body Controller", gcEntityController::Type(), true},
        {gcProjectileController::Type(), 242, "Projectile Controller", gcEntityController::Type(), true},
        {gcProjectileControllerTemplate::Type(), 241, "Projectile Controller Template",
         gcEntityControllerTemplate::Type(), true},
        {gcVehicleController::Type(), 572, "Vehicle Controller", gcCreatureController::Type(), false},
        {gcAirVehicleController::Type(), 2502284766u, "Air Vehicle Controller", gcVehicleController::Type(), true},
        {gcGroundVehicleController::Type(), 702222840u, "Ground Vehicle Controller", gcVehicleController::Type(),
         true},
        {gcSimpleGroundVehicleController::Type(), 138231074u, "Simple Ground Vehicle Controller",
         gcVehicleController::Type(), true},
    };
    for (const auto& c : cases) {
        // The lookup has to return the very same type object, which also catches two classes
        // registered under one id.
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type) << c.display;
        EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        EXPECT_EQ(c.type->GetParent(), c.parent) << c.display;
        // Only the presence of a factory is checked here; the objects that factories make are
        // covered by the read and slot tests.
        EXPECT_EQ(c.type->GetFactory() != nullptr, c.factory) << c.display;
    }
    // Each template that has a factory names the controller class CreateAndResetInstance will make
    // for it. No pool or owner is needed to ask.
    EXPECT_EQ(gcBipedControllerTemplate(nullptr).GetInstanceType(), gcBipedController::Type());
    EXPECT_EQ(gcSimpleControllerTemplate(nullptr).GetInstanceType(), gcSimpleController::Type());
    EXPECT_EQ(gcRigidBodyControllerTemplate(nullptr).GetInstanceType(), gcRigidBodyController::Type());
    EXPECT_EQ(gcProjectileControllerTemplate(nullptr).GetInstanceType(), gcProjectileController::Type());
    EXPECT_EQ(gcAirVehicleControllerTemplate(nullptr).GetInstanceType(), gcAirVehicleController::Type());
    EXPECT_EQ(gcGroundVehicleControllerTemplate(nullptr).GetInstanceType(), gcGroundVehicleController::Type());
    EXPECT_EQ(gcSimpleGroundVehicleControllerTemplate(nullptr).GetInstanceType(),
              gcSimpleGroundVehicleController::Type());
}

TEST_F(gcControllerTemplateTest, BlocksReadInsideTheirVersionWindowsOnly) {
    // Cases sit on both sides of each version limit, for example projectile 9 and 15 around the
    // accepted 10 to 14. Some wrap a bad parent in a good outer block, such as creature 1 inside
    // biped 5, where the inner refusal must fail the whole read.
    const struct {
        const char* what;
        const cType* type;
        Write write;
        bool ok;
    } cases[] = {
        {"base 7", gcSimpleControllerTemplate::Type(), Around(1, kBase), true},
        {"base 6", gcSimpleControllerTemplate::Type(), Around(1, [](DataFileWriter& w) { Base(w, 6); }), true},
        {"base 5", gcSimpleControllerTemplate::Type(), Around(1, [](DataFileWriter& w) { Base(w, 5); }), false},
        {"base 8", gcSimpleControllerTemplate::Type(), Around(1, [](DataFileWriter& w) { Base(w, 8); }), false},
        {"simple 2", gcSimpleControllerTemplate::Type(), Around(2, kBase), false},
        {"creature 1", gcBipedControllerTemplate::Type(), Around(5, Around(1, kBase)), false},
        {"biped 5", gcBipedControllerTemplate::Type(), Around(5, kCreature), true},
        {"biped 3", gcBipedControllerTemplate::Type(), Around(3, kCreature), true},
        {"biped 4", gcBipedControllerTemplate::Type(),
         Around(4, kCreature, [](DataFileWriter& w) { w.U8(1); }), true},
        {"biped 2", gcBipedControllerTemplate::Type(), Around(2, kCreature), false},
        {"biped 6", gcBipedControllerTemplate::Type(), Around(6, kCreature), false},
        {"air 1", gcAirVehicleControllerTemplate::Type(), Around(1, kVehicle), true},
        {"ground 1", gcGroundVehicleControllerTemplate::Type(), Around(1, kVehicle), true},
        {"simple ground 1", gcSimpleGroundVehicleControllerTemplate::Type(), Around(1, kVehicle), true},
        {"air 2", gcAirVehicleControllerTemplate::Type(), Around(2, kVehicle), false},
        {"vehicle 2 inside", gcAirVehicleControllerTemplate::Type(), Around(1, Around(2, kCreature)), false},
        {"rigid 1", gcRigidBodyControllerTemplate::Type(), Around(1, kBase), true},
        {"rigid 2", gcRigidBodyControllerTemplate::Type(), Around(2, kBase, [](DataFileWriter& w) { w.U8(1); }),
         true},
        {"rigid 3", gcRigidBodyControllerTemplate::Type(), Around(3, kBase), false},
        {"projectile 9", gcProjectileControllerTemplate::Type(), Projectile(9), false},
        {"projectile 10", gcProjectileControllerTemplate::Type(), Projectile(10), true},
        {"projectile 12", gcProjectileControllerTemplate::Type(), Projectile(12), true},
        {"projectile 14", gcProjectileControllerTemplate::Type(), Projectile(14), true},
        {"projectile 15", gcProjectileControllerTemplate::Type(), Projectile(15), false},
    };
    for (const auto& c : cases) {
        // Reset for each case, because Read leaves it untouched when the file does not open.
        bool inStep = false;
        EXPECT_EQ(Read(c.type, File(c.write), nullptr, &inStep), c.ok) << c.what;
        // This holds for refused blocks too: the reader must skip to the end of a block it
        // rejects, or whatever follows in the file would be misread.
        EXPECT_TRUE(inStep) << c.what << ": the reader stops after the block";
    }
}

TEST_F(gcControllerTemplateTest, OldLayoutsDropTheirFieldsAndRigidFlagsDefaultTo0) {
    cBase* b = nullptr;
    // Version 6 carries no name entry, so its fields are read past and the name stays null.
    ASSERT_TRUE(Read(gcSimpleControllerTemplate::Type(), File(Around(1, [](DataFileWriter& w) { Base(w, 6); })), &b));
    EXPECT_EQ(static_cast<gcEntityControllerTemplate*>(b)->m_name.Get(), nullptr);
    // The buffer starts non-empty, which shows that GetName writes an empty string for a null name
    // and does not just return.
    char name[64] = "x";
    b->GetName(name);
    EXPECT_STREQ(name, "");

    ASSERT_TRUE(Read(gcRigidBodyControllerTemplate::Type(), File(Around(1, kBase)), &b));
    // A version 1 block has no flags byte, so the value can only be the default; version 2 below
    // supplies it.
    EXPECT_EQ(static_cast<gcRigidBodyControllerTemplate*>(b)->m_nFlags, 0);
    ASSERT_TRUE(Read(gcRigidBodyControllerTemplate::Type(),
                     File(Around(2, kBase, [](DataFileWriter& w) { w.U8(0x1); })), &b));
    EXPECT_EQ(static_cast<gcRigidBodyControllerTemplate*>(b)->m_nFlags, 0x1);
    gcRigidBodyControllerTemplate copy(nullptr);
    // The copy starts with flags 0, so the 0x1 found afterwards must have come from AssignCopy.
    copy.AssignCopy(b);
    EXPECT_EQ(copy.m_nFlags, 0x1);
}

// The writer stores mask 0x0F and flags 0x2 whatever the version, so differences in the table come
// from the reader. The soft byte sets bit 0x10: in version 13 with soft on, 0x2 becomes 0x12 and
// the mask stays 0x0F.
TEST_F(gcControllerTemplateTest, ProjectileTemplatesReadTheirFieldsByVersion) {
    const struct {
        uint32_t version;
        bool soft;
        unsigned int mask;
        unsigned int flags;
    } cases[] = {
        {10, true, 0xFFFFFFFFu, 0x2u},  // the stored mask is replaced
        {11, true, 0xFFFFFFFFu, 0x12u},
        {12, false, 0x0Fu, 0x2u},
        {13, true, 0x0Fu, 0x12u},
        {14, true, 0x0Fu, 0x2u},  // no soft switch any more
    };
    for (const auto& c : cases) {
        cBase* b = nullptr;
        ASSERT_TRUE(Read(gcProjectileControllerTemplate::Type(), File(Projectile(c.version, c.soft)), &b)) << c.version;
        const auto* t = static_cast<gcProjectileControllerTemplate*>(b);
        // Versions 10 and 11 end up with all mask bits set although 0x0F was stored; from 12 on
        // the stored mask counts.
        EXPECT_EQ(t->m_nCollisionMask, c.mask) << c.version;
        // A new template starts with flags 0x1, yet version 10 gives exactly 0x2, so the stored
        // flags replace the default and are not merged with it.
        EXPECT_EQ(t->m_nFlags, c.flags) << c.version;
        EXPECT_EQ(t->m_fGravityFactor, 1.0f);
        EXPECT_EQ(t->m_fBounceFactor, 0.5f);
        EXPECT_EQ(t->m_fAttractionRate, 2.0f);
        EXPECT_EQ(t->m_fAttractionMagnitude, 3.0f);
        EXPECT_EQ(t->m_fSphereRadius, 0.25f);
    }
    // An unread template shows the constructor's defaults. Flags and bounce differ from what the
    // writer stores, so a field the reader skipped would be noticed above.
    const gcProjectileControllerTemplate fresh(nullptr);
    EXPECT_EQ(fresh.m_nFlags, 0x1u);
    EXPECT_EQ(fresh.m_fBounceFactor, 1.0f);
    EXPECT_EQ(fresh.m_nCollisionMask, 0xFFFFFFFFu);
}

// The cases take the fullest layout of several classes, with nested parents and optional trailing
// fields, so cuts and flips land in as many kinds of field as possible.
TEST_F(gcControllerTemplateTest, TruncatedAndFlippedBlocksFailCleanly) {
    const struct {
        const cType* type;
        Write write;
    } cases[] = {
        {gcBipedControllerTemplate::Type(), Around(4, kCreature, [](DataFileWriter& w) { w.U8(1); })},
        {gcRigidBodyControllerTemplate::Type(), Around(2, kBase, [](DataFileWriter& w) { w.U8(1); })},
        {gcAirVehicleControllerTemplate::Type(), Around(1, kVehicle)},
        {gcProjectileControllerTemplate::Type(), Projectile(13)},
        {gcSimpleControllerTemplate::Type(), Around(1, [](DataFileWriter& w) { Base(w, 6); })},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> whole = File(c.write);
        const size_t body = whole.size() - 8;  // the trailing words are not the block's
        // Cuts run in steps of one 4-byte word and stop short of the block's end, so each leaves
        // something missing and has to be refused.
        for (size_t cut = 8; cut < body; cut += 4)
            EXPECT_FALSE(Read(c.type, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))))
                << c.type->GetName() << " cut at " << cut;
        for (size_t bit = 0; bit < body * 8; ++bit) {
            // The flip is made on a fresh copy, so a single bit is wrong per read.
            std::vector<uint8_t> flipped = whole;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            // A flip inside a plain float still gives a readable block, so success and failure are
            // both acceptable. TearDown still demands that whatever such a read allocated has been
            // given back.
            Read(c.type, flipped);  // any answer, no fault
        }
    }
}

// --- Rebuilding a slot -----------------------------------------------------------------------

TEST_F(gcControllerTemplateTest, ASlotIsResetForItsTemplateReplacedForAnotherAndDeletedForNone) {
    // The entity goes into made before the templates, so it is destroyed while they still exist.
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    made.push_back(e);
    auto* simple = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&pool, nullptr));
    auto* biped = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, nullptr));
    auto* vehicle = static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr));
    made.push_back(simple);
    made.push_back(biped);
    made.push_back(vehicle);

    // The slot belongs to the test and is not in made. Whatever it holds must be gone by the end,
    // or the pool check in TearDown fails.
    gcEntityController* slot = nullptr;
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, simple, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsA(gcSimpleController::Type()));
    EXPECT_EQ(slot->GetTemplate(), simple);
    EXPECT_EQ(slot->GetOwner(), e);
    gcEntityController* first = slot;
    // The flag leaves the controller in a used state, so the next call has something to reset
    // while it keeps the object.
    first->SetControllerFlags(gcEntityController::kSelected);
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, simple, &slot);
    EXPECT_EQ(slot, first) << "the same template keeps the controller";

    // A different template replaces the controller, so first must not be used from here on.
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, biped, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsA(gcBipedController::Type()));
    EXPECT_EQ(slot->GetTemplate(), biped);

    // The slot goes from biped to vehicle and then back to simple, so replacement is tried between
    // several classes and not only from a fresh one.
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, vehicle, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsA(gcAirVehicleController::Type()));
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, simple, &slot);
    ASSERT_NE(slot, nullptr);
    // A null template empties the slot: the controller is deleted and the pointer cleared, leaving
    // nothing for the test to free.
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, nullptr, &slot);
    EXPECT_EQ(slot, nullptr);
}

// gcVehicleController has no factory, so its template has no class it can create. The call must
// cope with that and leave the slot null.
TEST_F(gcControllerTemplateTest, TheVehicleTemplateMakesNothing) {
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    made.push_back(e);
    // The template lives on the stack and is gone before TearDown deletes the entity, which works
    // out because no controller was made to point at it.
    gcVehicleControllerTemplate vehicle(nullptr);
    gcEntityController* slot = nullptr;
    gcEntityControllerTemplate::CreateAndResetInstance(&pool, e, &vehicle, &slot);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
