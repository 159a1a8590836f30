// The light operation on an entity's own light: an entity whose template carries a
// controllable light sub-geometry (an omni light) and a plain model sub-geometry, the
// node run as participant 1's action.
#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcSubGeomConfigs.h"
#include "entity/gcSubGeomControllers.h"
#include "math/eGraphObject.h"
#include "physics/eDynamicModelTemplate.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/physics/ModelFixture.h"

namespace entitylightop_test {
namespace {

// Builds an entity with two controllable sub-geometries, an omni light at index 0 and a model at
// index 1, and evaluates light operations against it. SetUp adds the light's config before the
// model's, and the tests rely on that order when they name a controller by number. A test takes a
// node from Op, fills in its fields, passes it to Run, and then reads the effect through Light.
// The return value and the state of the light are checked separately, because a node can answer
// 1.0 and change nothing.
class gcEntityLightOpTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        Mesh(modeltest::Skeleton(2));
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        Register(modelTemplate, 2);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        Register(t, 1);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        omni = Own(static_cast<eOmniLightTemplate*>(eOmniLightTemplate::New(&pool, nullptr)));
        Register(omni, 3);
        auto* light = static_cast<gcLightConfig*>(gcLightConfig::New(&pool, t));
        light->m_bControllable = true;
        light->m_geomTemplate = cHandleT<eGeomTemplate>(omni);
        t->m_geomConfigs.Add(light);
        auto* model = static_cast<gcDynamicModelConfig*>(gcDynamicModelConfig::New(&pool, t));
        model->m_bControllable = true;
        model->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        t->m_geomConfigs.Add(model);
        colors = Own(static_cast<eColorGraphObject*>(eColorGraphObject::New(&pool, nullptr)));
        Register(colors, 4);
        data = Own(static_cast<eDataGraphObject*>(eDataGraphObject::New(&pool, nullptr)));
        Register(data, 5);

        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        Register(entity, 6);
        // Both configs are already in the template when the entity takes it, so the reset that
        // follows works on the complete list.
        entity->SetTemplate(t);
        entity->Reset(&pool, true);
    }
    // The entity goes first, while the templates it was built from and the graphs its light may
    // hold still exist. The template t is not in owned, so it is deleted by name here.
    void TearDown() override {
        delete entity;
        for (cBase* b : owned) delete b;
        delete t;
    }

    // Queues the object for deletion in TearDown and hands the same pointer back, so a creation
    // can be wrapped in place. Do not pass t or entity: TearDown deletes these itself and they
    // would be freed twice.
    template <typename T>
    T* Own(T* object) {
        owned.push_back(object);
        return object;
    }
    // The number n is the second half of the GUID and must be unique within the fixture; SetUp
    // uses 1 to 6. The loaded flag is set by hand because the objects are built in memory and not
    // read from a file.
    void Register(cObject* o, uint32_t n) {
        o->SetGUID(cGUID(0x97B7, n));
        cManager::Add(o);
        o->SetFlags(cObject::kLoaded);
    }
    gcExpression* Number(float v) { return new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, v); }
    gcDoLightOp* Op(int operation) {
        auto* op = Own(new (&pool, __FILE__, __LINE__) gcDoLightOp(nullptr));
        op->m_nTarget = gcDoLightOp::kEntityLight;
        op->m_nOperation = operation;
        return op;
    }
    // Evaluate takes no arguments, so the node finds its participants through the frame, which
    // must stay in scope until the call returns.
    float Run(const gcDoLightOp* op) {
        gcEventParams params(entity, nullptr, nullptr);
        gcEventStackData stack;
        gcEvent::gcStack frame(params, stack, nullptr);
        return op->Evaluate();
    }
    // Looks the light up again on every call. It gives null when controller 0 is missing or of
    // another class, so a test asserts on it before using it.
    eLight* Light() {
        auto* c = dcast<gcLightController*>(entity->GetSubGeomController(0));
        return c ? c->GetLight() : nullptr;
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    eOmniLightTemplate* omni = nullptr;
    eColorGraphObject* colors = nullptr;
    eDataGraphObject* data = nullptr;
    gcEntity* entity = nullptr;
    std::vector<cBase*> owned;
};

TEST_F(gcEntityLightOpTest, OperationsReachTheEntitysLight) {
    ASSERT_NE(Light(), nullptr);
    gcDoLightOp* intensity = Op(gcDoLightOp::kIntensity);
    intensity->m_intensity = Number(2.5f);
    EXPECT_EQ(Run(intensity), 1.0f);
    EXPECT_EQ(Light()->GetIntensityState(0).intensity, 2.5f);

    gcDoLightOp* color = Op(gcDoLightOp::kColor);
    // From the top byte down the packed value is 0x80, 0x10, 0x20, 0x30, the same order as the
    // arguments of the eColor below.
    color->m_nColor = 0x80102030u;
    EXPECT_EQ(Run(color), 1.0f);
    EXPECT_EQ(Light()->GetColorState(0).color, eColor(0x80, 0x10, 0x20, 0x30));

    // Off runs first so that the rate is at -1 and the later check for 1 cannot pass on an
    // untouched light.
    EXPECT_EQ(Run(Op(gcDoLightOp::kOff)), 1.0f);
    EXPECT_EQ(Light()->GetActivationRate(), -1.0f);
    EXPECT_EQ(Run(Op(gcDoLightOp::kOn)), 1.0f);
    EXPECT_EQ(Light()->GetActivationRate(), 1.0f);
}

// A refused graph and an accepted one both return 1.0, so only the curve in the light's state
// tells them apart.
TEST_F(gcEntityLightOpTest, AGraphOfTheWrongKindAnswersOneAndChangesNothing) {
    ASSERT_NE(Light(), nullptr);
    gcDoLightOp* op = Op(gcDoLightOp::kIntensityGraph);
    op->m_graph.m_selection.m_named = cHandleT<eGraphObject>(colors);
    EXPECT_EQ(Run(op), 1.0f);
    EXPECT_EQ(Light()->GetIntensityState(0).curve.Get(), nullptr);
    EXPECT_EQ(Light()->GetIntensityState(0).intensity, 1.0f);
    // The same node now gets a graph of the right kind, and the curve is taken together with the
    // speed.
    op->m_graph.m_selection.m_named = cHandleT<eGraphObject>(data);
    op->m_graphSpeed = Number(3.0f);
    EXPECT_EQ(Run(op), 1.0f);
    EXPECT_EQ(Light()->GetIntensityState(0).curve.Get(), data);
    EXPECT_EQ(Light()->GetIntensityState(0).speed, 3.0f);
    EXPECT_EQ(Light()->GetIntensityState(0).scale, 1.0f) << "no scale expression: 1.0";

    gcDoLightOp* colorGraph = Op(gcDoLightOp::kColorGraph);
    colorGraph->m_graph.m_selection.m_named = cHandleT<eGraphObject>(data);
    EXPECT_EQ(Run(colorGraph), 1.0f);
    EXPECT_EQ(Light()->GetColorState(0).curve.Get(), nullptr);
    colorGraph->m_graph.m_selection.m_named = cHandleT<eGraphObject>(colors);
    EXPECT_EQ(Run(colorGraph), 1.0f);
    EXPECT_EQ(Light()->GetColorState(0).curve.Get(), colors);
}

TEST_F(gcEntityLightOpTest, MissingControllerGivesZeroAnotherClassOne) {
    gcDoLightOp* op = Op(gcDoLightOp::kIntensity);
    op->m_intensity = Number(4.0f);
    op->m_subGeom = Number(5.0f);
    EXPECT_EQ(Run(op), 0.0f) << "no sub-geometry 5";
    op->m_subGeom = Number(1.0f);
    ASSERT_NE(entity->GetSubGeomController(1), nullptr);
    EXPECT_EQ(Run(op), 1.0f) << "a model controller is no light: nothing, 1.0";
    EXPECT_EQ(Light()->GetIntensityState(0).intensity, 1.0f);
    // Without a participant there is no entity.
    gcEventParams params;
    gcEventStackData stack;
    gcEvent::gcStack frame(params, stack, nullptr);
    // The op still names sub-geometry 1, which answered 1.0 above, so this zero comes from the
    // absent entity alone.
    EXPECT_EQ(op->Evaluate(), 0.0f);
}

}  // namespace
}  // namespace entitylightop_test
