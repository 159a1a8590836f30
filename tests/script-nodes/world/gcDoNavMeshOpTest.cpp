// The navigation-mesh action read from written events and run on box entities whose
// rigid-body controller stands over walkable triangles built in code: the search size
// from the values or the collider box, the path length into local 0, following the
// path, node positions, dynamic obstacles, and the harness row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntityController.h"
#include "entity/gcRigidBodyController.h"
#include "game/gcRegion.h"
#include "script-nodes/world/gcDoNavMeshOp.h"
#include "script/gcEvent.h"
#include "tests/entity/ControllerScene.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace navmeshop_test {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

Node Participant(int i) { return DesiredEntity(gcDesiredEntityHelper::kParticipant1 + i); }

// The rectangle [x0, x1] x [y0, y1] at height 0 as two counter-clockwise triangles.
void AddSquare(float x0, float y0, float x1, float y1) {
    auto& walkable = *eNavMesh::s_dataWalkable;
    ASSERT_NE(walkable.AddTri(mVec3(x0, y0, 0), mVec3(x1, y0, 0), mVec3(x1, y1, 0), 4, 0.0f), nullptr);
    ASSERT_NE(walkable.AddTri(mVec3(x0, y0, 0), mVec3(x1, y1, 0), mVec3(x0, y1, 0), 4, 0.0f), nullptr);
}

class gcDoNavMeshOpTest : public Scene, public nodeharness::NodeScene {
protected:
    // Boxes 2 x 2 x 3 (half sizes 1, 1, 1.5) standing on the floor.
    void SetUp() override {
        Scene::SetUp();
        // The navigation module over a configuration of our own, as the game's would be.
        savedConfig = eConfigBase::s_pInstance;
        navConfig.nNavMeshPoolSize = 1 << 22;
        navConfig.fNavMeshTolerance = 0.1f;
        eConfigBase::s_pInstance = &navConfig;
        ASSERT_TRUE(eNavMesh::Initialize());
        eNavMesh::s_bFailure = false;
        MakeMesh({Box("box", 0, mVec3(1.0f, 1.0f, 1.5f))}, {}, 1, 2);
        SimulatedConfigData config;
        config.name = "box";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x9A71);
    }
    void TearDown() override {
        for (cBase* b : read) delete b;
        Scene::TearDown();
        eNavMesh::Uninitialize();
        eConfigBase::s_pInstance = savedConfig;
    }
    // From participant 1 to participant 2, length into local 0 only.
    NavMeshOpData Between() const {
        NavMeshOpData d;
        d.flags = gcDoNavMeshOp::kWriteLength;
        d.start = Participant(0);
        d.end = Participant(1);
        return d;
    }

    gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) override {
        const std::string name = "record" + std::to_string(files++) + ".dat";
        disc.Write(name, recordFile);
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        cBase* object = nullptr;
        bool result = false;
        {
            cReadBlock outer(f, 1);
            if (outer.CreateBase(&pool, nullptr, object, gcExpression::Type()) && object) result = object->Read(f, &pool);
            outer.Skip();
        }
        f.Close(true);
        if (ok) *ok = result;
        if (object) read.push_back(object);
        return static_cast<gcExpression*>(object);
    }
    float Probe(const gcExpression* node) override {
        gcEventParams params(a, b, nullptr);
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        const std::string name = "event" + std::to_string(files++) + ".dat";
        disc.Write(name, eventFile);
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        EXPECT_TRUE(event->Read(f, &pool));
        f.Close(true);
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(a, b, transform), gcEventStackData());
    }
    cMemPool* Pool() override { return &pool; }
    void Restore() override {
        if (gcEntityController* c = a->GetPrimaryController()) c->CancelFollowPath();
    }
    double Digest() override {
        const gcEntityControllerCommonState* s = a->GetCommonControllerState();
        return s && s->IsFollowingPath() ? 1.0 : 0.0;
    }
    float Run(const Nodes& actions) { return RunEvent(EventFile(2, actions), nullptr); }

    eConfigBase navConfig{nullptr};
    eConfigBase* savedConfig = nullptr;
    gcEntity* a = nullptr;
    gcEntity* b = nullptr;
    mOCS* transform = nullptr;
    std::vector<cBase*> read;
    int files = 0;
};

// Corridors of several widths, side by side and unconnected, with a pair of movers in
// each: whether a radius fits is the search's own answer, so the box's radius must
// fit exactly where an explicit sqrt(2) does, and somewhere differ from 1.2 and 1.6.
TEST_F(gcDoNavMeshOpTest, CollidersGiveRadiusHalfTheDiagonal) {
    const float widths[] = {2.5f, 3.0f, 3.25f, 3.5f, 4.0f, 6.0f};
    std::vector<std::pair<gcEntity*, gcEntity*>> pairs;
    float y = 0.0f;
    for (float w : widths) {
        for (int i = 0; i < 6; ++i) AddSquare(2.0f * i, y, 2.0f * i + 2.0f, y + w);
        pairs.push_back({Make(At(1.0f, y + w / 2, 1.5f)), Make(At(11.0f, y + w / 2, 1.5f))});
        y += w + 5.0f;
    }
    auto fits = [&](const Node& radius, size_t i) {
        a = pairs[i].first;
        b = pairs[i].second;
        NavMeshOpData d = Between();
        d.radius = radius;
        d.height = Num(3.0f);
        return Run({Return(NavMeshOp(d))});
    };
    bool narrower = false, wider = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(widths[i]);
        const float box = fits(nullptr, i);
        EXPECT_EQ(box, fits(Num(std::sqrt(2.0f)), i));
        narrower |= fits(Num(1.2f), i) != box;
        wider |= fits(Num(1.6f), i) != box;
    }
    EXPECT_TRUE(narrower) << "somewhere 1.2 fits where the box does not";
    EXPECT_TRUE(wider) << "somewhere the box fits where 1.6 does not";
}

// The height is how far below its point the floor may lie: the box's is 3.
TEST_F(gcDoNavMeshOpTest, CollidersGiveHeightTheirDepth) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    NavMeshOpData d = Between();
    d.radius = Num(0.5f);
    for (float z : {2.9f, 3.1f}) {
        SCOPED_TRACE(z);
        b = Make(At(3.0f, 4.0f, z));
        d.height = nullptr;
        const float box = Run({Return(NavMeshOp(d))});
        EXPECT_EQ(box, z < 3.0f ? 1.0f : 0.0f);
        d.height = Num(3.0f);
        EXPECT_EQ(Run({Return(NavMeshOp(d))}), box);
    }
}

TEST_F(gcDoNavMeshOpTest, LengthAloneIsWrittenAndTheEntityStays) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    b = Make(At(3.0f, 4.0f, 1.5f));
    const mVec3 before = a->GetLocalToWorld().position;
    NavMeshOpData d = Between();
    d.radius = Num(0.5f);
    d.height = Num(3.0f);
    EXPECT_FLOAT_EQ(Run({Set(0, Local(1), NavMeshOp(d)), Return(Local(0))}), 5.0f);
    EXPECT_EQ(a->GetLocalToWorld().position, before);
    EXPECT_FALSE(a->GetCommonControllerState()->IsFollowingPath());
    // With 0x8 the entity follows the path it found.
    d.flags = gcDoNavMeshOp::kFollow;
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 1.0f);
    EXPECT_TRUE(a->GetCommonControllerState()->IsFollowingPath());
    ASSERT_NE(a->GetCommonControllerState()->navPath.GetPath(), nullptr);
    // The option bits reach the follower: 0x4 snap height, 0x20 endless, 0x80 loop,
    // 0x100 one way.
    using S = gcEntityControllerCommonState;
    struct Case {
        unsigned int flag, state;
    } cases[] = {{0x4, S::kPathSnapHeight}, {0x20, S::kPathEndless}, {0x80, S::kPathLoops}, {0x100, S::kPathOneWay}};
    for (const Case& c : cases) {
        d.flags = gcDoNavMeshOp::kFollow | c.flag;
        EXPECT_EQ(Run({Return(NavMeshOp(d))}), 1.0f);
        const unsigned int path = S::kPathSnapHeight | S::kPathEndless | S::kPathLoops | S::kPathOneWay;
        EXPECT_EQ(a->GetCommonControllerState()->stateFlags & path, c.state) << c.flag;
    }
}

TEST_F(gcDoNavMeshOpTest, ANodeNumberPastTheGeometrysNodesFails) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    b = Make(At(3.0f, 4.0f, 1.5f));
    NavMeshOpData d = Between();
    d.radius = Num(0.5f);
    d.height = Num(3.0f);
    const int nodes = b->GetModel().GetUpdateState().nodes.GetSize();
    ASSERT_GT(nodes, 0);
    d.endIndex = Num(0.0f);
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 1.0f);
    for (float index : {-1.0f, static_cast<float>(nodes), static_cast<float>(nodes + 40)}) {
        d.endIndex = Num(index);
        EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f) << index;
    }
    // A name the geometry does not have.
    d.endIndex = nullptr;
    d.endNode = "nosuchnode";
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f);
}

TEST_F(gcDoNavMeshOpTest, TheEventTransformStartsAPathAndIsNeededForIt) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    b = Make(At(3.0f, 4.0f, 1.5f));
    NavMeshOpData d = Between();
    d.radius = Num(0.5f);
    d.height = Num(3.0f);
    d.startKind = gcDoNavMeshOp::kEventTransform;
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f) << "no transform with the event";
    mOCS frame = At(0.0f, 4.0f, 1.0f);
    transform = &frame;
    EXPECT_FLOAT_EQ(Run({Set(0, Local(1), NavMeshOp(d)), Return(Local(0))}), 3.0f);
    transform = nullptr;
    d.startKind = 2;
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f) << "no such kind";
}

TEST_F(gcDoNavMeshOpTest, DynamicObjectsNeedARegionWithAMesh) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    b = Make(At(3.0f, 4.0f, 1.5f));
    NavMeshOpData d;
    d.operation = gcDoNavMeshOp::kAddDynamicObject;
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f) << "the entity belongs to no region";
    d.operation = gcDoNavMeshOp::kRemoveDynamicObject;
    EXPECT_EQ(Run({Return(NavMeshOp(d))}), 0.0f);
}

// An entity of a region (its first owner of that kind) is handed to the region's mesh
// as a dynamic object and taken out again; paths stay as they were once it is out.
TEST_F(gcDoNavMeshOpTest, DynamicObjectsGoToTheirRegionsMesh) {
    AddSquare(0.0f, 0.0f, 12.0f, 6.0f);
    a = Make(At(1.0f, 3.0f, 1.5f));
    b = Make(At(11.0f, 3.0f, 1.5f));
    gcEntity* block = Make(At(6.0f, 3.0f, 1.5f));
    cDynamicMemPool regionPool{"NavOpRegion", 1u << 16, 0, 1.0f};
    auto* region = static_cast<gcRegion*>(gcRegion::New(&regionPool, nullptr));
    ASSERT_NE(region->GetNavMesh(), nullptr);
    NavMeshOpData measure = Between();
    measure.radius = Num(0.1f);
    measure.height = Num(3.0f);
    const float straight = Run({Set(0, Local(1), NavMeshOp(measure)), Return(Local(0))});
    EXPECT_FLOAT_EQ(straight, 10.0f);

    // The op acts on participant 1: the blocking entity, owned by the region.
    NavMeshOpData op;
    op.operation = gcDoNavMeshOp::kAddDynamicObject;
    gcEntity* mover = a;
    a = block;
    EXPECT_EQ(Run({Return(NavMeshOp(op))}), 0.0f) << "not in a region yet";
    block->SetOwner(region);
    EXPECT_EQ(Run({Return(NavMeshOp(op))}), 1.0f);
    op.operation = gcDoNavMeshOp::kRemoveDynamicObject;
    EXPECT_EQ(Run({Return(NavMeshOp(op))}), 1.0f);
    a = mover;
    EXPECT_FLOAT_EQ(Run({Set(0, Local(1), NavMeshOp(measure)), Return(Local(0))}), straight);
    block->SetOwner(nullptr);
    delete region;
}

TEST_F(gcDoNavMeshOpTest, HarnessRow) {
    AddSquare(-10.0f, -10.0f, 10.0f, 10.0f);
    a = Make(At(0.0f, 0.0f, 1.5f));
    b = Make(At(3.0f, 4.0f, 1.5f));
    const nodeharness::NodeRow row{"gcDoNavMeshOp", "NavMesh Op", 413, 107, 4, 0x80, 1, 2,
                                   [](uint32_t v) {
                                       NavMeshOpData d;
                                       d.version = v;
                                       d.start = Participant(0);
                                       d.end = Participant(1);
                                       d.radius = Num(0.5f);
                                       d.height = Num(3.0f);
                                       d.endFraction = Num(0.5f);
                                       return NavMeshOp(d);
                                   },
                                   // entity, radius, height, start, end, end fraction, event
                                   7};
    nodeharness::CheckRow(row, *this);
}

}  // namespace
}  // namespace navmeshop_test
