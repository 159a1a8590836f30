// Physics controller templates and configs: registrations (the vehicle kinds
// without a factory), the base and keyframed blocks of every version, configs
// of kinds data cannot make yet, and deep copies.
#include "physics/ePhysicsControllerTemplate.h"

#include <gtest/gtest.h>

#include <functional>

#include "physics/eKeyframedController.h"
#include "physics/ePhysicsController.h"
#include "physics/eSimulatedController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleConfig.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::PhysicsTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// Checks the physics controller template and config types in three ways. One test compares the
// type registry with a table of ids, parents, names and factories. Others write blocks with a data
// file writer, read them back and look at the masks, the configs and whether the data after the
// block is still found, for good, wrong-version and damaged input. The last ones copy templates
// and vehicle configs and check that the copies have entries of their own.
class ePhysicsControllerTemplateTest : public MeshTest {
protected:
    // An object comes back even when the read fails, and ok tells the two apart, so tests can
    // check what a refused block leaves behind.
    eKeyframedControllerTemplate* Read(const PhysicsTemplateData& d, bool* ok) {
        return ReadBlock<eKeyframedControllerTemplate>(
            [&](DataFileWriter& w) { fixture::WriteKeyframedTemplate(w, d); }, ok);
    }
    // A new object in the pool, deleted with the test.
    template <typename T>
    T& Make() {
        // New returns a more general pointer, and the cast down is right because it is T's own New
        // that made the object. Recording it in made hands over the deletion, so callers must not
        // delete it themselves.
        T* object = static_cast<T*>(T::New(&pool, nullptr));
        made.push_back(object);
        return *object;
    }
};

TEST(ePhysicsControllerTypes, RegisteredWithTheirParents) {
    // A row without a factory is a type that is registered, and can be a parent, but cannot be
    // created from data. The test of empty config slots further down relies on two of these ids,
    // 3229947624 and 570337127.
    const struct {
        unsigned int id;
        const cType* type;
        const cType* parent;
        const char* display;
        bool factory;
    } rows[] = {
        {562, ePhysicsController::Type(), cBase::Type(), "PhysicsController", false},
        {563, eSimulatedController::Type(), ePhysicsController::Type(), "Simulated Controller", true},
        {559, ePhysicsControllerTemplate::Type(), cBase::Type(), "PhysicsControllerTemplate", false},
        {573, ePhysicsControllerConfig::Type(), cBase::Type(), "ePhysicsControllerConfig", false},
        {569, eKeyframedControllerTemplate::Type(), ePhysicsControllerTemplate::Type(), "KeyframedControllerTemplate",
         true},
        {613, eKeyframedControllerConfig::Type(), ePhysicsControllerConfig::Type(), "KeyframedControllerConfig", true},
        {561, eSimulatedControllerTemplate::Type(), ePhysicsControllerTemplate::Type(),
         "Rigid Body Controller Template", true},
        {575, eSimulatedControllerConfig::Type(), ePhysicsControllerConfig::Type(), "Rigid Body Controller Config",
         true},
        {3857041822u, eVehicleControllerTemplate::Type(), eSimulatedControllerTemplate::Type(),
         "Vehicle Controller Template", false},
        {3229947624u, eVehicleControllerConfig::Type(), eSimulatedControllerConfig::Type(), "Vehicle Controller Config",
         false},
        {796018222u, eGroundVehicleControllerTemplate::Type(), eVehicleControllerTemplate::Type(),
         "Ground Vehicle Controller Template", true},
        {1512991592u, eGroundVehicleControllerConfig::Type(), eVehicleControllerConfig::Type(),
         "Ground Vehicle Controller Config", true},
        {771680914u, eGroundVehicleSupportConfig::Type(), cBase::Type(), "Ground Vehicle Support Config", true},
        {4271208524u, eBaseGroundVehicleControllerTemplate::Type(), eVehicleControllerTemplate::Type(),
         "Base Ground Vehicle Controller Template", false},
        {570337127u, eBaseGroundVehicleControllerConfig::Type(), eVehicleControllerConfig::Type(),
         "Base Ground Vehicle Controller Config", false},
        {1387352014u, eSimpleGroundVehicleControllerTemplate::Type(), eBaseGroundVehicleControllerTemplate::Type(),
         "Simple Ground Vehicle Controller Template", true},
        {3914723544u, eSimpleGroundVehicleControllerConfig::Type(), eBaseGroundVehicleControllerConfig::Type(),
         "Simple Ground Vehicle Controller Config", true},
        {2870814458u, eSimpleGroundVehicleWheelConfig::Type(), cBase::Type(), "Simple Ground Vehicle Wheel Config",
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display);
        // The lookup must return the very same type object, so a wrong or doubled id shows up
        // here.
        EXPECT_EQ(cType::GetTypeFromId(r.id), r.type);
        EXPECT_EQ(r.type->GetParent(), r.parent);
        // Compares the text; two equal strings need not have the same address.
        EXPECT_STREQ(r.type->GetFriendlyName(), r.display);
        // Only the presence of a factory is compared, not which function it is.
        EXPECT_EQ(r.type->GetFactory() != nullptr, r.factory);
    }
    EXPECT_EQ(eSimulatedControllerTemplate::Type()->GetFlags(), 4u);
    EXPECT_EQ(eSimulatedControllerConfig::Type()->GetFlags(), 4u);
    EXPECT_EQ(eSimulatedController::Type()->GetFlags(), 16u);
    // The rigid-body template makes the simulated controller.
    eSimulatedControllerTemplate t(nullptr);
    EXPECT_EQ(t.GetInstanceType(), eSimulatedController::Type());
}

TEST_F(ePhysicsControllerTemplateTest, EachVersionReadsItsMasks) {
    // Dropped ints in 3 to 5 (two in 4 and 5), then the masks from 5, 7 and 8; the
    // masks not stored keep 1, 0 and 0.
    const struct {
        // A mask appears from the version that first stores it: at version 6 the hit mask comes
        // from the data as 0x11, while the ignore and report masks are still at their default of
        // 0.
        uint32_t version;
        unsigned int hit, ignore, report;
    } rows[] = {{3, 1, 0, 0}, {4, 1, 0, 0}, {5, 0x11, 0, 0}, {6, 0x11, 0, 0}, {7, 0x11, 0x22, 0}, {8, 0x11, 0x22, 0x44}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        PhysicsTemplateData d;
        // The masks in the data keep the fixture's values of 0x11, 0x22 and 0x44 for every
        // version. A hit mask of 1 at version 4 therefore means that the default was kept, not
        // that a 1 was read.
        d.version = r.version;
        d.configs = {fixture::KeyframedConfigRecord("Stand"), fixture::KeyframedConfigRecord("Crouch")};
        bool ok = false;
        const eKeyframedControllerTemplate* t = Read(d, &ok);
        // Stops here on a failed read, since the checks below would only add noise about an object
        // that was not filled.
        ASSERT_TRUE(ok);
        // The dropped ints have to be read past as well; otherwise everything after them, the
        // configs included, would be taken from the wrong place.
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->GetHitMask(), r.hit);
        EXPECT_EQ(t->GetIgnoreMask(), r.ignore);
        EXPECT_EQ(t->GetContactReportMask(), r.report);
        ASSERT_EQ(t->GetNumConfigs(), 2);
        ASSERT_NE(t->GetConfig(1), nullptr);
        EXPECT_EQ(t->GetConfig(1)->GetNameRef(), cName("Crouch"));
        // Each config points back to the template that holds it, and reading has to set that link.
        EXPECT_EQ(t->GetConfig(0)->GetOwner(), t);
        // GetName writes into the caller's buffer, which is sized by cName::kSize to hold a whole
        // name.
        char text[cName::kSize];
        t->GetConfig(0)->GetName(text);
        EXPECT_STREQ(text, "Stand");
    }
}

TEST_F(ePhysicsControllerTemplateTest, BlocksOfOtherVersionsFail) {
    // These are the nearest versions on either side of the accepted range of 3 to 8.
    for (uint32_t version : {2u, 9u}) {
        SCOPED_TRACE(version);
        PhysicsTemplateData d;
        d.version = version;
        // Starts as true, so a read that never reported its result could not pass for a failure.
        bool ok = true;
        const eKeyframedControllerTemplate* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        // The data holds 0x11, so a 1 shows that the refused block left the default in place.
        EXPECT_EQ(t->GetHitMask(), 1u);
        // A refused block must still be passed over whole, so that whatever follows it can be
        // read.
        EXPECT_TRUE(sentinelFollows);
    }
    // The keyframed blocks are version 1 exactly.
    bool ok = true;
    // The outer block is written by hand to give it version 2. The base block inside is a good
    // one, so the outer version alone must cause the failure.
    ReadBlock<eKeyframedControllerTemplate>(
        [](DataFileWriter& w) {
            w.Begin(2);
            fixture::WritePhysicsTemplateBlock(w, PhysicsTemplateData());
            w.End();
        },
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
    // The other way round: the outer block has the accepted version 1 and the base config block
    // inside has version 2.
    const eKeyframedControllerConfig* config = ReadBlock<eKeyframedControllerConfig>(
        [](DataFileWriter& w) {
            w.Begin(1);
            fixture::WritePhysicsConfigBlock(w, "Walk", 2);
            w.End();
        },
        &ok);
    EXPECT_FALSE(ok);
    // The name "Walk" is in the data but must not be taken from a refused block.
    EXPECT_TRUE(config->GetNameRef().IsEmpty());
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(ePhysicsControllerTemplateTest, DamagedKeyframedBlocksFailOrReadWhole) {
    // Builds a complete file in memory and returns its bytes, the input that ReadDamaged works
    // from.
    const auto bytes = [](const std::function<void(DataFileWriter&)>& body) {
        DataFileWriter w;
        body(w);
        return w.Finish();
    };
    PhysicsTemplateData d;
    d.configs = {fixture::KeyframedConfigRecord("Stand"), fixture::KeyframedConfigRecord("Crouch")};
    // The check has to hold for every result it is given, whether the read failed or not, so it
    // asks only for bounds: an object, no more than the two configs written, and names of a legal
    // length.
    ReadDamaged<eKeyframedControllerTemplate>(bytes([&](DataFileWriter& w) { fixture::WriteKeyframedTemplate(w, d); }),
                                              [](const eKeyframedControllerTemplate* t) {
                                                  ASSERT_NE(t, nullptr);
                                                  ASSERT_LE(t->GetNumConfigs(), 2);
                                                  for (int i = 0; i < t->GetNumConfigs(); ++i) {
                                                      // A counted slot can be empty, so each config is
                                                      // tested for null before its name is read.
                                                      if (const ePhysicsControllerConfig* c = t->GetConfig(i)) {
                                                          EXPECT_LE(c->GetNameRef().GetLength(), cName::kMaxLength);
                                                      }
                                                  }
                                              });
    ReadDamaged<eKeyframedControllerConfig>(bytes([](DataFileWriter& w) {
                                                w.Begin(1);
                                                fixture::WritePhysicsConfigBlock(w, "Walk");
                                                w.End();
                                            }),
                                            [](const eKeyframedControllerConfig* c) { ASSERT_NE(c, nullptr); });
    // The controller's data is just two nested blocks of version 1 with nothing in them.
    ReadDamaged<eKeyframedController>(bytes([](DataFileWriter& w) { w.Begin(1).Begin(1).End().End(); }),
                                      [](const eKeyframedController* k) {
                                          ASSERT_NE(k, nullptr);
                                          // The controller was read without a model, so it must
                                          // report no sub-objects however the data was damaged.
                                          EXPECT_EQ(k->GetNumSubObjects(), 0) << "no model";
                                      });
}

TEST_F(ePhysicsControllerTemplateTest, ConfigsOfKindsWithoutAFactoryLeaveTheirSlotEmpty) {
    PhysicsTemplateData d;
    // The first and last records are of registered types without a factory, placed around a config
    // that can be made.
    d.configs = {fixture::OpaqueRecord(3229947624u), fixture::KeyframedConfigRecord("Walk"),
                 fixture::OpaqueRecord(570337127u)};
    bool ok = false;
    const eKeyframedControllerTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    // Records that cannot be made still count, so the index of a config is its place in the data.
    // Code that walks the configs must expect null entries.
    ASSERT_EQ(t->GetNumConfigs(), 3);
    EXPECT_EQ(t->GetConfig(0), nullptr);
    ASSERT_NE(t->GetConfig(1), nullptr);
    // The record before this one was stepped over by its full length, or the name would not come
    // out whole.
    EXPECT_EQ(t->GetConfig(1)->GetNameRef(), cName("Walk"));
    EXPECT_EQ(t->GetConfig(2), nullptr);
    // The template's own fields are not upset by the records that were skipped.
    EXPECT_EQ(t->GetContactReportMask(), 0x44u);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(ePhysicsControllerTemplateTest, CopiesAreDeep) {
    PhysicsTemplateData d;
    d.configs = {fixture::KeyframedConfigRecord("Walk")};
    bool ok = false;
    const eKeyframedControllerTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    eKeyframedControllerTemplate* copy = &Make<eKeyframedControllerTemplate>();
    // The source has one config named "Walk" and the target starts out freshly made, so whatever
    // is found in it below came through this call.
    copy->AssignCopy(t);
    ASSERT_EQ(copy->GetNumConfigs(), 1);
    // A shared pointer here would leave two templates holding one config.
    EXPECT_NE(copy->GetConfig(0), t->GetConfig(0));
    EXPECT_EQ(copy->GetConfig(0)->GetNameRef(), cName("Walk"));
    // The copied config must belong to the copy; an owner carried over unchanged would still be
    // the source template.
    EXPECT_EQ(copy->GetConfig(0)->GetOwner(), copy);
    // The template's own masks are copied along with the configs; a template that was never filled
    // would have 0 here.
    EXPECT_EQ(copy->GetIgnoreMask(), 0x22u);
}

TEST_F(ePhysicsControllerTemplateTest, VehicleConfigsCopyTheirEntries) {
    // Owning arrays live in a pool.
    eGroundVehicleControllerConfig& ground = Make<eGroundVehicleControllerConfig>();
    // Made directly in the pool and not through Make, because the config takes ownership below and
    // the test must not delete it a second time.
    auto* support = static_cast<eGroundVehicleSupportConfig*>(eGroundVehicleSupportConfig::New(&pool, nullptr));
    support->flags = 0x28;
    support->wheelNodeName = cName("wheel");
    ground.GetSupports().Add(support);  // the config owns it now
    // The name is kept by the base config, so finding it in the copy shows that the base part is
    // copied along with the supports.
    ground.SetName(cName("Drive"));
    eGroundVehicleControllerConfig& groundCopy = Make<eGroundVehicleControllerConfig>();
    groundCopy.AssignCopy(&ground);
    ASSERT_EQ(groundCopy.GetSupports().GetSize(), 1);
    // A different object with the same values: the support is duplicated and not shared between
    // the two configs.
    EXPECT_NE(groundCopy.GetSupports().Get(0), support);
    EXPECT_EQ(groundCopy.GetSupports().Get(0)->flags, 0x28u);
    EXPECT_EQ(groundCopy.GetSupports().Get(0)->wheelNodeName, cName("wheel"));
    EXPECT_EQ(groundCopy.GetNameRef(), cName("Drive"));

    eSimpleGroundVehicleControllerConfig& simple = Make<eSimpleGroundVehicleControllerConfig>();
    // The same pattern as for the support: the wheel comes from the pool and belongs to the config
    // once it is added.
    auto* wheel = static_cast<eSimpleGroundVehicleWheelConfig*>(eSimpleGroundVehicleWheelConfig::New(&pool, nullptr));
    wheel->nodeName = cName("rear");
    simple.GetWheels().Add(wheel);
    eSimpleGroundVehicleControllerConfig& simpleCopy = Make<eSimpleGroundVehicleControllerConfig>();
    simpleCopy.AssignCopy(&simple);
    ASSERT_EQ(simpleCopy.GetWheels().GetSize(), 1);
    // The node name was set on the source's wheel only, so it can have reached this one only
    // through the copy.
    EXPECT_EQ(simpleCopy.GetWheels().Get(0)->nodeName, cName("rear"));
    // A config of another kind copies nothing.
    simpleCopy.AssignCopy(&ground);
    // Both kinds descend from the vehicle config, but neither from the other. The call must leave
    // the target as it was, so the wheel copied earlier is still there and the list is not
    // emptied.
    EXPECT_EQ(simpleCopy.GetWheels().GetSize(), 1);
}

}  // namespace
