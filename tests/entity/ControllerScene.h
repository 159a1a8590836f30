// Entities whose primary controller drives a physics controller of their model, in
// the physics tests' scenes, and a probe that logs the system messages they send.
#pragma once
#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcGameGlobals.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "script/gcExpression.h"
#include "tests/physics/SimulatedScene.h"

namespace ctlscene {

// One message run: the message, the first two participants, the six numbers, the
// transform's position.
struct tRun {
    int message;
    cBase* p1;
    cBase* p2;
    float params[gcEventStackData::kNumParams];
    mVec3 at;
};

class tMessageProbe : public gcAction {
    cDECLARE_TYPE(tMessageProbe)
public:
    explicit tMessageProbe(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override;
    void AssignCopy(const cBase*) override {}
    int m_nMessage = 0;
    static std::vector<tRun> s_runs;
    // Runs after each logged run when set (a handler's own doing).
    static void (*s_onRun)(const tRun&);
};

// Adds a handler of the system message to the entity that runs a probe.
void HandleSystemMessage(cMemPool* pool, gcEntity* e, int message);
// The registered entity template of the model with the one controller template.
gcEntityTemplate* EntityTemplate(cMemPool* pool, eDynamicModelTemplate* model, gcEntityControllerTemplate* controller,
                                 cEnumeration** names, uint32_t guid);
// An entity of the template, placed by the scene's `place`, its primary controller
// selected and its physics controller activated.
gcEntity* MakeEntity(cMemPool* pool, gcEntityTemplate* t, void (*place)(void*, eDynamicModel*, const mOCS&),
                     void* scene, const mOCS& at);
void DeleteEntities(std::vector<gcEntity*>& entities);

// The scene's model placing as a plain callback.
template <class Scene>
void PlaceIn(void* scene, eDynamicModel* model, const mOCS& at) {
    static_cast<Scene*>(scene)->PlaceModel(model, at);
}

// Mixes entity making into one of the physics tests' scenes.
template <class Scene>
class ControllerScene : public Scene {
public:
    void PlaceModel(eDynamicModel* model, const mOCS& at) {
        using Simulated = scenetest::SimulatedSceneTest;
        this->Simulated::Place(model, at);
    }

protected:
    // System messages are entries of the game globals' enumeration.
    void SetUp() override {
        Scene::SetUp();
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    }
    void TearDown() override {
        DeleteEntities(entities);
        delete gcGameGlobals::s_pInstance;
        delete t;
        t = nullptr;
        delete names;
        names = nullptr;
        tMessageProbe::s_runs.clear();
        tMessageProbe::s_onRun = nullptr;
        Scene::TearDown();
    }
    void Entities(eDynamicModelTemplate* model, gcEntityControllerTemplate* controller, uint32_t guid) {
        t = EntityTemplate(&this->pool, model, controller, &names, guid);
    }
    gcEntity* Make(const mOCS& at) {
        gcEntity* e = MakeEntity(&this->pool, t, &PlaceIn<ControllerScene>, this, at);
        entities.push_back(e);
        return e;
    }
    static mOCS At(float x, float y, float z, float h = 0.0f) {
        mOCS f = mOCS::Identity();
        f.position = mVec3(x, y, z);
        f.basis.SetHPR(h, 0.0f, 0.0f);
        return f;
    }

    gcEntityTemplate* t = nullptr;
    cEnumeration* names = nullptr;
    std::vector<gcEntity*> entities;
    cDynamicMemPool globalsPool{"ControllerSceneGlobals", 1u << 18, 0, 1.0f};
};

}  // namespace ctlscene
