// Running events: the frame chain, Apply and the enable counter.
#include "script/gcEvent.h"

#include <cstring>

cDEFINE_TYPE(gcEvent, cBase, 105, "Event", nullptr, nullptr, 4, 0);

int gcEvent::s_nEnableEvents = 1;
gcEvent::gcStack* gcEvent::gcStack::s_pCurStackItem = nullptr;
cBase* gcEvent::gcStack::s_pLastRetObject = nullptr;

gcEvent::gcStack::gcStack(const gcEventParams& params, const gcEventStackData& stackData, const gcEvent* event)
    : m_pPrevious(s_pCurStackItem),
      m_pEvent(event),
      m_pParams(&params),
      // The record is the run's working storage: actions write their results into it.
      m_pStackData(const_cast<gcEventStackData*>(&stackData)) {
    s_pCurStackItem = this;
    s_pLastRetObject = nullptr;
    m_pStackData->m_nFlags &= ~gcEventStackData::kStopFlags;
}

gcEvent::gcStack::~gcStack() { s_pCurStackItem = m_pPrevious; }

gcEvent& gcEvent::operator=(const gcEvent& other) {
    if (&other == this) return *this;
    m_actions = other.m_actions;
    m_pName = other.m_pName;
    return *this;
}

void gcEvent::AssignCopy(const cBase* source) {
    if (const gcEvent* other = dcast<const gcEvent*>(source)) *this = *other;
}

void gcEvent::GetName(char* out) const { strcpy(out, m_pName ? m_pName : ""); }

float gcEvent::Apply(const gcEventParams& params, const gcEventStackData& stackData) const {
    if (m_actions.IsEmpty() || !IsEventEnabled()) return 0.0f;
    gcStack frame(params, stackData, this);
    return m_actions.Evaluate();
}
