// Timers: registration, copying and starting and stopping.
#include "game/gcTimer.h"

#include "core/cReferenceVisitor.h"
#include "network/gcNetGame.h"

// No factory until the block is read: data naming the class is stepped over.
cDEFINE_TYPE_NO_FACTORY(gcTimer, cObject, 221, "Timer", "Timers", "tim", 4, 0);
cDEFINE_TYPE(gcTimerGroup, cGroup, 222, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTimer::Type()));

void gcTimer::AssignCopy(const cBase* source) {
    const gcTimer* other = dcast<const gcTimer*>(source);
    if (!other) return;
    cObject::operator=(*other);
    m_startEvent = other->m_startEvent;
    m_stopEvent = other->m_stopEvent;
    m_nFlags = other->m_nFlags;
    m_elapsed = other->m_elapsed;
    m_duration = other->m_duration;
}

void gcTimer::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                              unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_startEvent, mask, this, callback, user, options);
    cVisitReference(&m_stopEvent, mask, this, callback, user, options);
}

void gcTimer::Activate(bool start, bool reset) {
    if (!start) {
        if (!IsActive()) return;
        m_stopEvent.Apply(gcEventParams(this, nullptr, nullptr), gcEventStackData());
        m_nFlags &= ~kRunning;
        return;
    }
    // Clients follow the server's timers.
    if (gcNetGame::IsClient()) return;
    if (reset) m_elapsed = cTimeValue();
    if (IsActive()) return;
    m_nFlags |= kRunning;
    gcEventStackData data(m_elapsed.GetSeconds(), m_duration.GetSeconds());
    m_startEvent.Apply(gcEventParams(this, nullptr, nullptr), data);
}
