// Attack scenes shared by the attack tests and benchmark: entities of one ball
// (radius 0.5 on the root, a node "n1" two units along +X) whose template keeps an
// attack state, in a physics scene, and one registered attack to add helpers to.
#pragma once
#include <vector>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/physics/SimulatedScene.h"

namespace attackscene {

class AttackScene : public scenetest::SimulatedSceneTest {
protected:
    // After the scene's SetUp; the GUIDs of what it registers start at (base, 1).
    void BuildAttackScene(uint32_t base) {
        m_nBase = base;
        fixture::DynamicMeshData m = modeltest::Skeleton(2);
        m.nodes[1].frame = fixture::IdentityFrame(2.0f, 0.0f, 0.0f);
        modeltest::Collider ball{"ball", 0, -1};
        ball.radius = 0.5f;
        m.shapes = {modeltest::Write(ball)};
        m.states.resize(1);
        m.thresholds = meshThresholds;
        MakeMeshFrom(std::move(m));
        modelTemplate = MakeTemplate();
        Register(modelTemplate, 2);
        t = Register(static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr)), 1);
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        t->m_nFlags |= gcEntityTemplate::kAttackState;
        attack = Register(static_cast<gcEntityAttack*>(gcEntityAttack::New(&pool, nullptr)), 3);
    }
    // Before the scene's TearDown.
    void ClearAttackScene() {
        for (gcEntity* e : entities) {
            e->GetModel().RemoveFromWorld();
            delete e;
        }
        entities.clear();
        delete attack;
        delete t;
    }
    // A registered entity standing at the point, its ball in the scene.
    gcEntity* Make(const mVec3& at) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        Register(e, 0x100u + static_cast<uint32_t>(entities.size()));
        e->SetTemplate(t);
        e->Reset(&pool, true);
        Place(&e->GetModel(), at);
        e->GetModel().SetGeomFlagsOnOff(eGeom::kActive, 0);
        entities.push_back(e);
        return e;
    }
    void Helper(const char* node, float radius) {
        auto* h = static_cast<gcEntityAttackHelper*>(gcEntityAttackHelper::New(&pool, attack));
        h->m_node = cName(node);
        h->m_fRadius = radius;
        attack->m_helpers.Add(h);
    }
    // The entity moves without a snap: its helpers sweep on the next update.
    static void Move(gcEntity* e, float x, float y, float z) {
        mOCS at = mOCS::Identity();
        at.position = mVec3(x, y, z);
        e->SetLocalToWorld(at);
        e->GetModel().UpdateLocalToWorldRecurse();
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntityAttack* attack = nullptr;
    std::vector<gcEntity*> entities;

private:
    template <typename T>
    T* Register(T* object, uint32_t n) {
        object->SetGUID(cGUID(m_nBase, n));
        cManager::Add(object);
        object->SetFlags(cObject::kLoaded);
        return object;
    }
    uint32_t m_nBase = 0;
};

}  // namespace attackscene
