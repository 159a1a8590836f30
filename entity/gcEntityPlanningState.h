// The goal-task planning of one entity. Built zeroed by the entity's reset for
// templates that plan; the tasks come with goal planning.
#pragma once
#include "core/cTimeValue.h"

class gcEntityPlanningState {
public:
    bool IsExecuting() const { return m_bExecuting; }
    void Update(cTimeValue) {}

    bool m_bExecuting = false;
    int m_nCurrentTask = 0;
    int m_nCurrentSubTask = 0;
};
