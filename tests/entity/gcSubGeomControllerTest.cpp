// Sub-geometry configs and controllers: which configs get a controller, fades over
// fixed update steps, birth rates, curve ends and ignored entities, replication and
// the config blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cManager.h"
#include "core/cStream.h"
#include "effects/eGeomCurve.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "entity/gcSubGeomConfigs.h"
#include "entity/gcSubGeomControllers.h"
#include "platform/eConfigBase.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/physics/ModelFixture.h"

namespace {

// Holds one entity template that the tests fill with configs, and makes entities from it. Configs
// have to be added before Make, whose Reset builds the sub-geometries and their controllers from
// them.
class gcSubGeomControllerTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        // The update time is a static shared with the rest of the program, so it is kept here and
        // put back in TearDown.
        savedUpdateTime = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = cTimeValue(20);  // 30 updates a second
        Mesh(modeltest::Skeleton(3));
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        // The GUID comes before cManager::Add, here and in the helpers below, because objects are
        // registered under a key formed from it.
        modelTemplate->SetGUID(cGUID(0x7E79, 2));
        cManager::Add(modelTemplate);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E79, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
    }
    // Entities go first, since their sub-geometries and controllers were built from the templates
    // and configs deleted after them. The entity template goes last of the three.
    void TearDown() override {
        for (gcEntity* e : entities) delete e;
        for (cBase* b : owned) delete b;
        delete t;
        eConfigBase::s_updateTime = savedUpdateTime;
    }

    // Adds a config of the given class to the shared template. Its place in the list is also the
    // index of the sub-geometry: the third config added is reached with GetSubGeom(2) and
    // GetSubGeomController(2).
    template <typename Config>
    Config* AddConfig(bool controllable, eGeomTemplate* geom) {
        auto* c = static_cast<Config*>(Config::New(&pool, t));
        c->m_bControllable = controllable;
        c->m_geomTemplate = cHandleT<eGeomTemplate>(geom);
        t->m_geomConfigs.Add(c);
        return c;
    }
    gcEntity* Make(const mOCS& at = mOCS::Identity()) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // The counter is raised before use, so the numbers start at 1. The second half is
        // constant, and combining it by exclusive or keeps keys distinct as long as the first
        // halves are.
        e->SetGUID(cGUID(0x7E7A0000u + ++guids, 0x55));  // keys (a ^ b) of their own
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->SetLocalToWorld(at);
        // Comes after the template and the place are set, because the reset builds the
        // sub-geometries from the template's configs.
        e->Reset(&pool, true);
        entities.push_back(e);
        return e;
    }
    // Hands an object to the fixture, which deletes it in TearDown after the entities. It returns
    // the pointer so that it can wrap a creation, and must not be given an object that something
    // else deletes.
    template <typename T>
    T* Own(T* object) {
        owned.push_back(object);
        return object;
    }
    // A registered geom template of the class.
    template <typename T>
    T* GeomTemplate(uint32_t guid) {
        // The caller picks the second half of the GUID; the tests use a different number for each
        // template.
        T* g = Own(static_cast<T*>(T::New(&pool, nullptr)));
        g->SetGUID(cGUID(0x7E7B, guid));
        cManager::Add(g);
        g->SetFlags(cObject::kLoaded);
        return g;
    }
    // A controller of the class driving a fresh model of its own.
    template <typename T>
    T* Controller() {
        // Made without an entity, so fades and replication can be tested alone. The geom is set by
        // hand, which for an entity's controller is done during the reset.
        T* c = Own(static_cast<T*>(T::New(&pool, nullptr)));
        c->m_pGeom = Model(modelTemplate);  // the fixture frees it
        return c;
    }
    // A full-state network update from one controller into another: the fixed-point
    // forms are the network's.
    template <typename T>
    static void Copy(T* from, T* to) {
        // Sends from's state through a small buffer into to, which has to be of the same class for
        // the fields to line up. Both visitors are told that this is a full state.
        uint8_t buffer[256] = {};
        cOutStream out(buffer, sizeof buffer, false);
        out.SetFullPrecision(false);  // as network messages are written
        gcReplicationVisitor w(gcReplicationVisitor::kNetUpdateWrite);
        w.SetNetStream(&out, nwConnectionHandle(), true, false);
        from->Replicate(&w);
        cInStream in(buffer, out.NumBytesWritten());
        // Has to match the writer's setting above; otherwise the reader would expect fields of
        // another width.
        in.SetFullPrecision(false);
        gcReplicationVisitor r(gcReplicationVisitor::kNetUpdateRead);
        r.SetNetStream(&in, nwConnectionHandle(), true, false);
        to->Replicate(&r);
        // The reader must not ask for more than was written, which catches a field that is read
        // but not sent.
        EXPECT_FALSE(in.IsUnderflow());
    }

    cTimeValue savedUpdateTime;
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> entities;
    std::vector<cBase*> owned;
    uint32_t guids = 0;
};

// --- Fades -----------------------------------------------------------------------------------

TEST_F(gcSubGeomControllerTest, AOneSecondFadeTakesThirtyStepsWhateverTheFrameTimes) {
    auto* c = Controller<gcDynamicModelController>();
    c->SetFade(0.0f, cTimeValue(600));
    // 600 ticks at 20 ticks per update are 30 steps, and the way from 1 to 0 divided by 30 gives
    // -1/30.
    EXPECT_FLOAT_EQ(c->m_fFadeStep, -1.0f / 30.0f);
    EXPECT_EQ(c->m_fTargetOpacity, 0.0f);
    EXPECT_EQ(c->m_fOpacity, 1.0f) << "the fade has not stepped yet";
    int updates = 0;
    // The step becomes 0 when the fade is over. The limit of 40 ends the loop if that does not
    // happen.
    while (c->m_fFadeStep != 0.0f && updates < 40) {
        // Frame times do not matter: each update is one step.
        c->Update(cTimeValue(updates % 2 ? 7 : 40));
        ++updates;
    }
    // 1/30 has no exact float, so after 30 steps a tiny rest may remain and take one more update.
    // The final value is nevertheless the exact target.
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 31);
    EXPECT_EQ(c->m_fOpacity, 0.0f) << "exactly the target";
    EXPECT_EQ(c->m_pGeom->GetOpacity(), 0.0f) << "applied to the geom";

    // A duration of 0 leaves no steps, so opacity and target are both set at once.
    c->SetFade(0.5f, cTimeValue(0));
    EXPECT_EQ(c->m_fOpacity, 0.5f);
    EXPECT_EQ(c->m_fTargetOpacity, 0.5f);
    EXPECT_EQ(c->m_fFadeStep, 0.0f);
    c->SetFade(1.0f, cTimeValue(300));
    // The fade starts from the current opacity: 0.5 is left to go, and 300 / 20 = 15 steps to do
    // it in.
    EXPECT_FLOAT_EQ(c->m_fFadeStep, 0.5f / 15.0f);

    // Without a fixed update time there are no steps to spread a fade over.
    eConfigBase::s_updateTime = cTimeValue(0);
    // Same duration as the first fade, but with an update time of 0 the step count cannot be
    // formed by division, so the fade ends at once.
    c->SetFade(0.0f, cTimeValue(600));
    EXPECT_EQ(c->m_fOpacity, 0.0f);
    EXPECT_EQ(c->m_fFadeStep, 0.0f);
}

TEST_F(gcSubGeomControllerTest, ASavedGameTellsAStepTooSmallForTheNetworkFromAFade) {
    auto* c = Controller<gcDynamicModelController>();
    auto* into = Controller<gcDynamicModelController>();
    c->SetFade(0.25f, cTimeValue(0));
    // The fields are set by hand to combine a target with a very small step. At 0.0001 per update,
    // the way from 0.25 to 0.5 would take 2500 updates.
    c->m_fTargetOpacity = 0.5f;
    c->m_fFadeStep = 0.0001f;  // below the network form's 1/1024
    uint8_t buffer[64] = {};
    cOutStream out(buffer, sizeof buffer, false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    c->Replicate(&w);
    cInStream in(buffer, out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    into->Replicate(&r);
    // The step counts as no fade on both sides, so the reader expects the opacity where the writer
    // put it. The target keeps the value 1 that the receiving controller started with.
    EXPECT_EQ(into->m_fOpacity, 0.25f) << "the writer sent the opacity";
    EXPECT_EQ(into->m_fTargetOpacity, 1.0f) << "and no target";
}

TEST_F(gcSubGeomControllerTest, ARunningFadeReplicatesItsStepAndTargetAFinishedOneItsOpacity) {
    auto* c = Controller<gcDynamicModelController>();
    auto* into = Controller<gcDynamicModelController>();
    c->SetFade(0.0f, cTimeValue(600));
    // Brings the sender's opacity down to about 0.967. The receiver's opacity of 1 below then
    // proves that the value was not sent.
    c->Update(20);
    Copy(c, into);
    // -1/30 in 2.10 fixed point: -34.13 / 1024 rounds to -34 / 1024.
    EXPECT_EQ(into->m_fFadeStep, -34.0f / 1024.0f);
    EXPECT_EQ(into->m_fTargetOpacity, 0.0f);
    EXPECT_EQ(into->m_fOpacity, 1.0f) << "a running fade does not send the opacity";

    // Ends the fade, so the step is 0 and the next copy carries the opacity in place of step and
    // target.
    c->SetFade(0.75f, cTimeValue(0));
    Copy(c, into);
    EXPECT_EQ(into->m_fFadeStep, 0.0f);
    EXPECT_EQ(into->m_fOpacity, 0.75f);

    // The scale and the flag bits end up on the receiver's own model, which is a different object
    // from the sender's.
    c->SetScale(2.5f, 0xE0);
    Copy(c, into);
    EXPECT_EQ(into->m_pGeom->GetScale(), 2.5f);
    EXPECT_EQ(into->m_pGeom->GetGeomFlags() & 0xE0u, 0xE0u);
}

// --- Creation --------------------------------------------------------------------------------

TEST_F(gcSubGeomControllerTest, OnlyControllableConfigsWithAControllerClassGetOne) {
    // Three configs over the same model, differing in class or in the controllable flag, so that
    // each missing controller has exactly one cause.
    AddConfig<gcEntityGeomConfig>(true, modelTemplate);
    AddConfig<gcDynamicModelConfig>(false, modelTemplate);
    AddConfig<gcDynamicModelConfig>(true, modelTemplate);
    EXPECT_TRUE(gcGeomCurveConfig(nullptr).m_bControllable) << "curves are controllable by default";
    gcEntity* e = Make();
    ASSERT_EQ(e->GetNumSubGeoms(), 3);
    EXPECT_EQ(e->GetSubGeomController(0), nullptr) << "the generic config has no controller class";
    EXPECT_EQ(e->GetSubGeomController(1), nullptr) << "not controllable";
    gcSubGeomController* kept = e->GetSubGeomController(2);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->IsExactlyA(gcDynamicModelController::Type()));
    EXPECT_EQ(kept->m_pGeom, e->GetSubGeom(2));
    EXPECT_EQ(kept->GetOwner(), e);

    // A running fade serves as the mark: a controller created anew by the second reset would have
    // a step of 0.
    static_cast<gcDynamicModelController*>(kept)->SetFade(0.0f, cTimeValue(600));
    e->Reset(&pool, true);
    EXPECT_EQ(e->GetSubGeomController(2), kept) << "same config and geom: the controller stays";
    EXPECT_EQ(kept->m_fFadeStep, -1.0f / 30.0f) << "its reset keeps the fade";
}

TEST_F(gcSubGeomControllerTest, ABirthRateAlreadyStoredIsNotSentAgain) {
    auto* particles = GeomTemplate<eParticleSystemTemplate>(1);
    // Controller and particle system are connected by hand, without an entity, so the only calls
    // reaching the system are the ones made here.
    auto* c = Own(static_cast<gcParticleSystemController*>(gcParticleSystemController::New(&pool, nullptr)));
    auto* ps = Own(static_cast<eParticleSystem*>(eParticleSystem::New(&pool, nullptr)));
    ps->SetTemplate(particles);
    c->m_pGeom = ps;
    c->SetBirthRate(-1.0f);
    EXPECT_FALSE(c->m_bBirthRateChanged) << "-1 is the stored default";
    // SetBirthRate only stores the rate and marks it as changed. The next Update passes it on and
    // clears the mark.
    c->SetBirthRate(5.0f);
    EXPECT_TRUE(c->m_bBirthRateChanged);
    c->Update(20);
    EXPECT_FALSE(c->m_bBirthRateChanged);
    // The interval is the inverse of the rate: 5 births a second are 0.2 s apart, 10 are 0.1 s and
    // 4 are 0.25 s.
    EXPECT_FLOAT_EQ(ps->GetUpdateInfo()->fBirthInterval, 0.2f);
    ps->SetBirthRate(10.0f);  // changed behind the controller's back
    // The controller compares with its own stored rate, not with the particle system's. It sees 5
    // again, marks nothing, and the 10 set directly stays in force.
    c->SetBirthRate(5.0f);
    c->Update(20);
    EXPECT_FLOAT_EQ(ps->GetUpdateInfo()->fBirthInterval, 0.1f) << "the same rate is not resent";
    c->SetBirthRate(4.0f);
    c->Update(20);
    EXPECT_FLOAT_EQ(ps->GetUpdateInfo()->fBirthInterval, 0.25f);
}

TEST_F(gcSubGeomControllerTest, AParticleSystemInheritsTheVelocityItsModeNames) {
    auto* particles = GeomTemplate<eParticleSystemTemplate>(5);
    // Inheriting needs a mode, a percentage other than 0 and a source that can be found. Each of
    // the first three rows lacks one of these and expects a factor of 0; in the last, 50 percent
    // becomes 0.5.
    const struct {
        const char* what;
        int mode;
        float percent;
        float factor;
        bool ownMovement;
    } cases[] = {
        {"no mode", 0, 50.0f, 0.0f, false},
        {"no percent", 1, 0.0f, 0.0f, false},
        {"no entity with a primary controller", 2, 25.0f, 0.0f, false},
        {"its own movement", 1, 50.0f, 0.5f, true},
    };
    for (const auto& c : cases) {
        // All entities share one template, so the previous row's config has to go, or index 0
        // would still refer to it.
        t->m_geomConfigs.RemoveAll();
        auto* config = AddConfig<gcParticleSystemConfig>(true, particles);
        config->m_fParticleScale = 3.0f;
        config->m_nInheritVelocityMode = c.mode;
        config->m_fInheritVelocityPercent = c.percent;
        gcEntity* e = Make(modeltest::Translation(1, 0, 0));
        e->AttachSubGeom(0);
        auto* ps = dcast<eParticleSystem*>(e->GetSubGeom(0));
        auto* controller = dcast<gcParticleSystemController*>(e->GetSubGeomController(0));
        ASSERT_TRUE(ps && controller) << c.what;
        EXPECT_EQ(ps->GetUpdateInfo()->fParticleScale, 3.0f) << c.what;
        EXPECT_EQ(ps->GetUpdateInfo()->fInheritVelocityFactor, c.factor) << c.what;
        EXPECT_EQ(controller->m_pVelocitySourceGeom, c.ownMovement ? ps : nullptr) << c.what;
        // Mode 2 looks for an entity with a primary controller and finds none here; mode 1 uses
        // the particle system itself as its source and needs no entity.
        EXPECT_EQ(controller->m_velocitySourceEntity.Get(), nullptr) << c.what;
    }

    // Its own movement: the first update only notes where it is; later ones hand on
    // the distance moved since, not divided by the frame time.
    gcEntity* e = entities.back();  // the own-movement case's entity
    auto* ps = dcast<eParticleSystem*>(e->GetSubGeom(0));
    auto* controller = dcast<gcParticleSystemController*>(e->GetSubGeomController(0));
    ASSERT_TRUE(ps && controller);
    ps->SetLocalToWorld(modeltest::Translation(1, 2, 3));
    controller->Update(20);
    EXPECT_TRUE(controller->m_bHasLastPosition);
    EXPECT_EQ(ps->GetUpdateInfo()->vInheritVelocity, mVec3(0, 0, 0));
    ps->SetLocalToWorld(modeltest::Translation(4, 2, 1));
    // From (1, 2, 3) to (4, 2, 1) is (3, 0, -2). The frame time is 40 instead of 20, so a result
    // scaled by time would differ.
    controller->Update(40);
    EXPECT_EQ(ps->GetUpdateInfo()->vInheritVelocity, mVec3(3, 0, -2));
}

TEST_F(gcSubGeomControllerTest, LightRequestsOnAGeomThatIsNoLightDoNothing) {
    // The fixture gives the controller a model as its geom, so there is no light behind it and
    // each light request has to cope with that.
    auto* c = Controller<gcLightController>();
    EXPECT_EQ(c->GetLight(), nullptr);
    const float before = c->m_pGeom->GetOpacity();
    c->Activate(false, 0);
    c->SetColor(eColor(1, 2, 3, 4), 0);
    c->SetIntensity(0.5f, 0);
    c->SetColor(cHandleT<eColorGraphObject>(), 1.0f, false, 0);
    c->SetIntensity(cHandleT<eDataGraphObject>(), 1.0f, 1.0f, false, 0);
    auto* into = Controller<gcLightController>();
    // With a duration of 0 the fade is finished at once, so the copy carries the opacity. Copy
    // also checks that the reader does not expect light fields that the writer left out.
    c->SetFade(0.25f, 0);
    Copy(c, into);
    EXPECT_EQ(into->m_fOpacity, 0.25f) << "only the base group travels";
    EXPECT_EQ(before, 1.0f);
}

// --- Curves ----------------------------------------------------------------------------------

TEST_F(gcSubGeomControllerTest, ACurveFollowsOnlyATargetWithActiveUpdateWork) {
    auto* curves = GeomTemplate<eGeomCurveTemplate>(2);
    AddConfig<gcGeomCurveConfig>(true, curves);
    gcEntity* e = Make();
    // Made from the same template, so it has a curve of its own; only its place and its update
    // state matter here.
    gcEntity* target = Make(modeltest::Translation(4, 5, 6));
    auto* c = dcast<gcGeomCurveController*>(e->GetSubGeomController(0));
    ASSERT_NE(c, nullptr);
    auto* curve = dcast<eGeomCurve*>(c->m_pGeom);
    ASSERT_NE(curve, nullptr);
    // The node is given by name and stored as an index: "n1" becomes 1.
    c->SetTarget(cHandleT<gcEntity>(target), cName("n1"));
    EXPECT_EQ(c->m_nTargetNode, 1);
    EXPECT_FALSE(curve->GetUpdateData().endSet) << "a new target forgets the end";
    c->Update(20);
    EXPECT_FALSE(curve->GetUpdateData().endSet) << "no active update: the end is kept";
    // Activation and an update of the target together give it active update work. The assertion
    // after them makes sure of that, as the curve would otherwise keep its end and the last checks
    // would mean nothing.
    target->Activate(true, false);
    target->Update(20);
    ASSERT_TRUE(target->HasActiveUpdate());
    c->Update(20);
    EXPECT_TRUE(curve->GetUpdateData().endSet);
    EXPECT_EQ(curve->GetUpdateData().endFrame.position, mVec3(4, 5, 6));
}

TEST_F(gcSubGeomControllerTest, NineIgnoredEntitiesCastWithTheFirstEight) {
    auto* curves = GeomTemplate<eGeomCurveTemplate>(3);
    auto* config = AddConfig<gcGeomCurveConfig>(true, curves);
    config->m_bRayCast = true;
    config->m_nRaySegments = 3;
    config->m_nHitMask = 0x30;
    std::vector<gcEntity*> ignored;
    for (int i = 0; i < 9; ++i) ignored.push_back(Make());
    // One entry more than the eight that the curve's update data can take. The list gets its size
    // before its entries are filled in by index.
    config->m_ignoreEntities.SetSize(9, gcDesiredEntityHelper());
    for (int i = 0; i < 9; ++i) {
        config->m_ignoreEntities[i].m_primary = gcDesiredEntityHelper::kNamed;
        config->m_ignoreEntities[i].m_named = cHandleT<gcEntity>(ignored[static_cast<size_t>(i)]);
    }
    gcEntity* e = Make();
    auto* c = dcast<gcGeomCurveController*>(e->GetSubGeomController(0));
    ASSERT_NE(c, nullptr);
    c->Update(20);
    // A reference into the curve, not a copy, so the checks after the second update see the new
    // values through it.
    const eGeomCurve::eGeomCurveUpdateData& u = dcast<eGeomCurve*>(c->m_pGeom)->GetUpdateData();
    EXPECT_TRUE(u.rayCast);
    EXPECT_EQ(u.raySteps, 3);
    EXPECT_EQ(u.rayMask, 0x30u);
    // Entities 0 to 7 fill the list in config order and entity 8 is left out; the ray cast itself
    // stays on.
    ASSERT_EQ(u.ignoreCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(u.ignoreGeoms[i], &ignored[static_cast<size_t>(i)]->GetModel()) << i;

    // The controller reads its config on each update, so a change made after creation takes
    // effect. Switching the cast off also has to empty the ignore list.
    config->m_bRayCast = false;
    c->Update(20);
    EXPECT_FALSE(u.rayCast);
    EXPECT_EQ(u.ignoreCount, 0);
}

TEST_F(gcSubGeomControllerTest, ACurveTargetTravelsAndAStrangeNodeComesBackAsTheRoot) {
    auto* curves = GeomTemplate<eGeomCurveTemplate>(4);
    AddConfig<gcGeomCurveConfig>(true, curves);
    gcEntity* e = Make();
    // Serves two purposes: its controller receives the update, and the entity itself is the target
    // that is sent.
    gcEntity* copy = Make();
    auto* c = dcast<gcGeomCurveController*>(e->GetSubGeomController(0));
    auto* into = dcast<gcGeomCurveController*>(copy->GetSubGeomController(0));
    c->SetTarget(cHandleT<gcEntity>(copy), cName("n2"));
    Copy(c, into);
    EXPECT_EQ(into->m_nTargetKind, gcGeomCurveController::kEntityNode);
    EXPECT_EQ(into->m_targetEntity.Get(), copy);
    EXPECT_EQ(into->m_nTargetNode, 2);
    c->m_nTargetNode = 90;  // as a damaged stream could carry it
    Copy(c, into);
    // 90 is beyond the nodes of the three-node skeleton. The reader replaces it with -1, the root,
    // so that it is not used as an index later.
    EXPECT_EQ(into->m_nTargetNode, -1);
}

// --- Blocks ----------------------------------------------------------------------------------

void BaseBlock(fixture::DataFileWriter& w, uint32_t version = 3) {
    w.Begin(version);
    w.Reference(0, 0, 0);
    w.Name("Hand");
    w.S32(30);
    w.F32(1).F32(2).F32(3);
    w.F32(0).F32(90).F32(0);
    if (version >= 3) w.F32(2).F32(2).F32(2);
    w.U8(1);
    w.End();
}

void IgnoreEntry(fixture::DataFileWriter& w) {
    // One entry of a curve's ignore list, as a block of its own with the entity reference left
    // empty.
    w.Begin(1).U8(gcDesiredEntityHelper::kNamed).U8(0).U8(0).Reference(0, 0, 0).End();
}

// The entry count is written as given and followed by exactly that many entries, so the blocks
// made here are consistent in themselves. The base block inside has version 3 whatever version the
// curve has.
void CurveBlock(fixture::DataFileWriter& w, uint32_t version, int entries) {
    w.Begin(version);
    BaseBlock(w);
    w.U8(1).S32(4);
    w.Begin(2).S32(0).U32(0).U32(0).End();  // "OnCollide": no actions
    w.NoObject();
    w.U32(0x0F);
    // Version 4 has one byte more in front of the reference. Version 3 takes the other branch, but
    // is expected to be refused in any case.
    if (version == 4)
        w.U8(1).Reference(0, 0, 0).U32(0);
    else
        w.Reference(0, 0, 0).U32(0);
    w.S32(entries);
    for (int i = 0; i < entries; ++i) IgnoreEntry(w);
    w.End();
}

TEST_F(gcSubGeomControllerTest, ConfigBlocksByKindAndVersion) {
    using Write = std::function<void(fixture::DataFileWriter&)>;
    // A block writer together with the class that reads it and whether that read should succeed.
    struct Case {
        const char* what;
        const cType* type;
        Write write;
        bool ok;
    };
    // Covers the accepted versions of each kind and the first refused one next to them. Light
    // version 5 has three values before its last field that version 6 lacks, and the base block is
    // accepted in versions 2 and 3 but not 1.
    const Case cases[] = {
        {"model 1", gcDynamicModelConfig::Type(), [](auto& w) { w.Begin(1); BaseBlock(w); w.End(); }, true},
        {"model 2", gcDynamicModelConfig::Type(), [](auto& w) { w.Begin(2); BaseBlock(w); w.End(); }, false},
        {"trail 1", gcGeomTrailConfig::Type(), [](auto& w) { w.Begin(1); BaseBlock(w, 2); w.End(); }, true},
        {"particles 1", gcParticleSystemConfig::Type(),
         [](auto& w) { w.Begin(1); BaseBlock(w); w.F32(0.5f).F32(40.0f); w.End(); }, true},
        {"particles 2", gcParticleSystemConfig::Type(),
         [](auto& w) { w.Begin(2); BaseBlock(w); w.F32(0.5f).F32(40.0f).S32(2); w.End(); }, true},
        {"particles 3", gcParticleSystemConfig::Type(), [](auto& w) { w.Begin(3); BaseBlock(w); w.End(); }, false},
        {"light 5", gcLightConfig::Type(),
         [](auto& w) { w.Begin(5); BaseBlock(w); w.U32(7).F32(1).F32(2).U32(99); w.End(); }, true},
        {"light 6", gcLightConfig::Type(), [](auto& w) { w.Begin(6); BaseBlock(w); w.U32(99); w.End(); }, true},
        {"light 7", gcLightConfig::Type(), [](auto& w) { w.Begin(7); BaseBlock(w); w.End(); }, false},
        {"curve 4", gcGeomCurveConfig::Type(), [](auto& w) { CurveBlock(w, 4, 2); }, true},
        {"curve 5", gcGeomCurveConfig::Type(), [](auto& w) { CurveBlock(w, 5, 2); }, true},
        {"curve 3", gcGeomCurveConfig::Type(), [](auto& w) { CurveBlock(w, 3, 0); }, false},
        {"a base block of version 1", gcDynamicModelConfig::Type(),
         [](auto& w) { w.Begin(1); BaseBlock(w, 1); w.End(); }, false},
    };
    for (const Case& c : cases) {
        fixture::DataFileWriter w;
        c.write(w);
        // The sentinel behind the block shows where reading stopped. It is checked for refused
        // versions too: a failed read must still leave the file at the end of its block, so that
        // the next object can be read.
        WriteSentinel(w);
        Open(w.Finish());
        // Created through its type, so that one loop serves all five classes; the cast further
        // down is valid because each of them is an entity geom config.
        cBase* object = c.type->New(&pool, nullptr);
        made.push_back(object);
        EXPECT_EQ(object->Read(file, &pool), c.ok) << c.what;
        EXPECT_TRUE(SentinelFollows()) << c.what;
        auto* config = static_cast<gcEntityGeomConfig*>(object);
        // After a refused read the fields have no promised values, so only the result and the file
        // position are checked.
        if (!c.ok) continue;
        // BaseBlock writes "Hand" with a capital, so this also shows that case makes no difference
        // to the name.
        EXPECT_EQ(config->m_attachNode, cName("hand")) << c.what;
        EXPECT_EQ(config->m_attachDelay, cTimeValue(30)) << c.what;
        EXPECT_TRUE(config->m_bControllable) << c.what;
        if (auto* p = dcast<gcParticleSystemConfig*>(object)) {
            EXPECT_EQ(p->m_fParticleScale, 0.5f);
            EXPECT_EQ(p->m_fInheritVelocityPercent, 40.0f);
            // Only version 2 has the mode in its block; a version 1 config keeps 0.
            EXPECT_EQ(p->m_nInheritVelocityMode, std::string(c.what) == "particles 2" ? 2 : 0);
        }
        if (auto* k = dcast<gcGeomCurveConfig*>(object)) {
            EXPECT_TRUE(k->m_bRayCast);
            EXPECT_EQ(k->m_nRaySegments, 4);
            EXPECT_EQ(k->m_nHitMask, 0x0Fu);
            EXPECT_EQ(k->m_ignoreEntities.GetSize(), 2);
            // The second entry is the one checked, because it comes out right only if the first
            // was read to its full length.
            EXPECT_EQ(k->m_ignoreEntities[1].m_primary, gcDesiredEntityHelper::kNamed);
        }
    }
}

TEST_F(gcSubGeomControllerTest, CutAndFlippedCurveConfigsFailCleanly) {
    fixture::DataFileWriter w;
    CurveBlock(w, 5, 3);
    // The callback walks the ignore list of whatever the damaged read left behind and touches each
    // entry, so a size that does not agree with the stored entries would be noticed there.
    ReadDamaged<gcGeomCurveConfig>(w.Finish(), [](const gcGeomCurveConfig* c) {
        for (int i = 0; i < c->m_ignoreEntities.GetSize(); ++i) (void)c->m_ignoreEntities[i].m_primary;
    });
}

TEST_F(gcSubGeomControllerTest, RegistrationsCarryTheirIdsAndNames) {
    // Ties each config class to its id, display name and controller class. The entity uses the
    // last of these to decide which controller to create for a controllable config.
    const struct {
        const cType* type;
        unsigned int id;
        const char* display;
        const cType* controller;
    } cases[] = {
        {gcDynamicModelConfig::Type(), 225, "Model", gcDynamicModelController::Type()},
        {gcParticleSystemConfig::Type(), 496755960u, "Particle System", gcParticleSystemController::Type()},
        {gcLightConfig::Type(), 670, "Light", gcLightController::Type()},
        {gcGeomTrailConfig::Type(), 597, "GeomTrail", gcGeomTrailController::Type()},
        {gcGeomCurveConfig::Type(), 470, "Geom Curve", gcGeomCurveController::Type()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type->GetTypeId(), c.id);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        // GetControllerType is called on an object, so each config class has to be created once
        // for the comparison.
        cBase* config = Own(c.type->New(&pool, nullptr));
        EXPECT_EQ(static_cast<gcEntityGeomConfig*>(config)->GetControllerType(), c.controller) << c.display;
    }
    // The table compares controller types only by pointer, so their ids are checked separately
    // here.
    EXPECT_EQ(gcDynamicModelController::Type()->GetTypeId(), 226u);
    EXPECT_EQ(gcParticleSystemController::Type()->GetTypeId(), 4185254075u);
    EXPECT_EQ(gcLightController::Type()->GetTypeId(), 671u);
    EXPECT_EQ(gcGeomTrailController::Type()->GetTypeId(), 596u);
    EXPECT_EQ(gcGeomCurveController::Type()->GetTypeId(), 471u);
    EXPECT_STREQ(gcGeomCurveController::Type()->GetFriendlyName(), "Geom Curve Controller");
}

}  // namespace
