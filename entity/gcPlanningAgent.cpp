// Planner events run for an agent and its current goal.
#include "entity/gcPlanningAgent.h"

#include "core/cObject.h"
#include "script/gcEvent.h"

// Binds planner events to an agent: its object and its current goal's participant become the
// event's participants, both null without an agent. Conditions go through the same call, so any
// nonzero result, negative included, holds.
float gcApplyPlannerEvent(const gcEvent& event, gcPlanningAgent* agent, float parameter) {
    cBase* self = agent ? agent->GetPlanningObject() : nullptr;
    cBase* participant = agent ? agent->GetCurGoalTaskParticipant() : nullptr;
    const gcEventParams params(self, participant, nullptr);
    return event.Apply(params, gcEventStackData(parameter));
}

bool gcCheckPlannerCondition(const gcEvent& event, gcPlanningAgent* agent, float parameter) {
    if (event.IsEmpty()) return true;
    return gcApplyPlannerEvent(event, agent, parameter) != 0.0f;
}
