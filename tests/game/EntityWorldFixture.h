// Entities made in code inside a real map: a template, entities placed in the map's
// world, triggers filed there, and a probe action that logs who each event or message
// handler ran for and with which numbers.
#pragma once
#include <functional>
#include <vector>

#include "entity/gcEntity.h"
#include "game/gcTrigger.h"
#include "script/gcExpression.h"
#include "tests/game/MapFixture.h"

namespace entityworld {

constexpr uint32_t kMapB = 0x75;

// One run of a probe: its tag, the first two participants and the six parameters.
struct tRun {
    int tag;
    cBase* p1;
    cBase* p2;
    float params[gcEventStackData::kNumParams];
};

class tProbe : public gcAction {
    cDECLARE_TYPE(tProbe)
public:
    explicit tProbe(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override;
    void AssignCopy(const cBase*) override {}
    int m_nTag = 0;
    // Run after the run is logged, with its tag, when set.
    static std::function<void(int)> s_onRun;
};
std::vector<tRun>& Runs();
// The tags of the runs so far, in order.
std::vector<int> Tags();

class EntityWorldTest : public maptest::MapTest {
protected:
    void SetUp() override;
    void TearDown() override;

    gcEntity* Make(const mVec3& at = {0.0f, 0.0f, 0.0f});
    cEnumeration* Enum(int entries, uint32_t id);
    static gcMessageRef Entry(cEnumeration* e, int i) { return gcMessageRef(e, e->GetEntry(i)->GetHandle()); }
    static gcMessageRef System(int index) {
        return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
    }
    // Adds a probe with the tag to the event.
    void Probe(gcEvent& event, int tag);
    // A handler of the entity for the message that runs a probe with the tag.
    void Handle(gcEntity* e, const gcMessageRef& message, int tag);
    // A sphere trigger of the given filter kind, in the map's world, switched on
    // when `on`; its events probe tag + 0 ("OnExit"), + 1 ("OnEnter"), + 2 ("OnInside").
    gcTrigger* Trigger(const mVec3& at, float radius, int kind, int tag, bool on = true);
    // The start of the next frame: the posted messages are delivered.
    void NextFrame();

    cDynamicMemPool pool{"EntityWorld", 1u << 22, 0, 1.0f};
    gcMap* map = nullptr;
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> entities;
    std::vector<gcTrigger*> triggers;
    std::vector<cEnumeration*> enums;

private:
    maptest::EntityServices m_services;
    uint32_t m_nEntities = 0;
};

}  // namespace entityworld
