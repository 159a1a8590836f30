// The world's event queues: contact events (with the sleeping-contact queue that
// carries a sleeping controller's touching contacts across updates), sleep events
// and obliterate events, filled during the update and emptied by game code.
#include "physics/ePhysics.h"
#include "physics/eBroadphase.h"
#include "physics/eSimBipedContact.h"
#include "physics/eSimulatedContact.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModel.h"

namespace {

// A start-and-end event does not count: it holds both halves itself, so a full queue can lose it
// whole without leaving a contact half reported.
bool IsStartOrEnd(eContactEvent::eContactEventType type) {
    return type == eContactEvent::kStart || type == eContactEvent::kEnd;
}

// The measure an event of the kind carries.
float ValueOfKind(int32_t kind, const eSimulatedContact& contact) {
    // Kinds without a case, touching among them, carry 0. Impact and soft share the approach
    // speed.
    switch (kind) {
        case eContactEvent::kImpact:
        case eContactEvent::kSoft: return contact.approachSpeed;
        case eContactEvent::kSliding: return contact.slidingSpeed;
        case eContactEvent::kRolling: return contact.rollingSpeed;
        default: return 0.0f;
    }
}

// Every member of a ring, the next one read before the visit.
template <typename Visit>
void ForEachInRing(eSimulatedController* first, Visit visit) {
    eSimulatedController* c = first;
    if (!c) return;
    // The first member is both the start and the end mark, so the test comes after the visit: a
    // ring of one, whose next is itself, is still visited once.
    do {
        eSimulatedController* next = c->GetNextInList();
        visit(c);
        c = next;
    } while (c && c != first);
}

}  // namespace

void eContactEvent::Set(eContactEventType eventType, const eGeom* reporting, const eSimulatedContact& contact) {
    surface = contact.surface;
    otherSurface = contact.otherSurface;
    geom = reporting;
    otherGeom = contact.otherGeom;
    position = contact.position;
    normal = contact.normal;
    // An end reports the kind the contact had when last recorded, since its current kind may
    // already have changed. AddContactEvent resets previousKind only after this call, and the
    // value below is chosen by the kind set here.
    kind = eventType == kEnd ? contact.previousKind : contact.kind;
    value = ValueOfKind(kind, contact);
    impulse = contact.impulse;
    load = contact.load;
    headOnFactor = contact.headOnFactor;
    type = eventType;
    // Slots are reused, so left-world marks of the event that held this one before must go.
    flags = 0;
}

void eContactEvent::Set(const eGeom* reporting, const eSimBipedContact& contact) {
    surface = contact.surface;
    otherSurface = contact.otherSurface;
    geom = reporting;
    otherGeom = contact.geom;
    position = contact.point;
    // The biped's normal points into the other object; events point from it.
    normal = -contact.normal;
    // A biped contact has no measures. With zeros here, merging duplicates in FilterContactEvents
    // leaves them at zero.
    value = impulse = load = headOnFactor = 0.0f;
    kind = 0;
    type = kBiped;
    flags = contact.CheckFlags(eSimBipedContact::kGround) ? kBipedFlag : 0;
}

// Compares who touches whom and how, not where or how hard: two contact points between the same
// geoms and surfaces, with equal type and kind, are duplicates.
bool eContactEvent::IsDuplicateOf(const eContactEvent& other) const {
    return surface == other.surface && otherSurface == other.otherSurface && geom == other.geom &&
           otherGeom == other.otherGeom && type == other.type && kind == other.kind;
}

// Returns false when the event found no slot. The contact's flags and previousKind then stay as
// they were, so it is not marked as started or ended without an event that says so.
bool ePhysics::AddContactEvent(eContactEvent::eContactEventType type, const eGeom* geom, eSimulatedContact& contact) {
    if (!m_bEnabled) return false;
    int slot = -1;
    if (m_nContactEvents < m_nMaxContactEvents) {
        // Only a start or an end may overwrite. In a full queue of start, update, update, end, a
        // new start takes index 2 and the count stays 4; a new update is refused. If all the slots
        // hold starts and ends, even a start is refused.
        slot = m_nContactEvents++;
    } else if (IsStartOrEnd(type)) {
        // A full queue gives the newest lesser event's slot to a start or an end, so
        // that no contact is left started without its end.
        for (int i = m_nContactEvents - 1; i >= 0 && slot < 0; --i)
            if (!IsStartOrEnd(m_pContactEvents[i].type)) slot = i;
    }
    if (slot < 0) return false;
    // Must come before the switch, which clears the previousKind that an end event reads.
    m_pContactEvents[slot].Set(type, geom, contact);

    switch (type) {
        case eContactEvent::kStart:
            contact.SetFlagsOnOff(eSimulatedContact::kStarted, 0);
            // Remembered for the end event, which reports this kind.
            contact.previousKind = contact.kind;
            break;
        case eContactEvent::kEnd:
            contact.SetFlagsOnOff(eSimulatedContact::kEnded, 0);
            contact.previousKind = eContactEvent::kKindNone;
            break;
        case eContactEvent::kStartAndEnd:
            contact.SetFlagsOnOff(eSimulatedContact::kStarted | eSimulatedContact::kEnded, 0);
            break;
        default: break;
    }
    return true;
}

// Biped events never take another event's slot: a full queue refuses them.
bool ePhysics::AddBipedContactEvent(const eGeom* geom, const eSimBipedContact& contact) {
    if (!m_bEnabled || m_nContactEvents >= m_nMaxContactEvents) return false;
    m_pContactEvents[m_nContactEvents++].Set(geom, contact);
    return true;
}

bool ePhysics::AddSleepEvent(eGeom* geom, bool wakeUp, bool initial) {
    if (!m_bEnabled || m_nSleepEvents >= m_nMaxSleepEvents) return false;
    eSleepEvent& e = m_pSleepEvents[m_nSleepEvents++];
    e.geom = geom;
    // Exactly one of woke-up and fell-asleep is set, with the initial mark added to either.
    e.flags = static_cast<uint8_t>((wakeUp ? eSleepEvent::kWokeUp : eSleepEvent::kFellAsleep) |
                                   (initial ? eSleepEvent::kInitial : 0));
    return true;
}

bool ePhysics::AddObliterateEvent(eDynamicModel* model, eGeom* other, const eSurfacePropertyHandle& surface,
                                  const eSurfacePropertyHandle& otherSurface, float impulse, const mVec3& position,
                                  const mVec3& normal) {
    // Tested before the model is touched, so a refused event leaves no colliders marked.
    // ObliterateMarkedModels finds its models through the queued events alone.
    if (!m_bEnabled || m_nObliterateEvents >= m_nMaxObliterateEvents) return false;
    if (model) model->MarkCollidersForObliterate();
    eObliterateEvent& e = m_pObliterateEvents[m_nObliterateEvents++];
    e.surface = surface;
    e.otherSurface = otherSurface;
    e.model = model;
    e.other = other;
    e.impulse = impulse;
    e.position = position;
    e.normal = normal;
    return true;
}

bool ePhysics::AddSleepingContactEvent(const eContactEvent& event) {
    if (!m_bEnabled || m_nSleepingContactEvents >= m_nMaxSleepingContactEvents) return false;
    m_pSleepingContactEvents[m_nSleepingContactEvents++] = event;
    return true;
}

// Moves the geom's biped, touching and soft events into the sleeping queue; other kinds stay.
// Moved events become kNone in place, so the indices of the rest do not shift and readers must
// skip kNone.
void ePhysics::MoveContactEventsToSleepingList(const eGeom* geom) {
    if (!m_bEnabled) return;
    for (int i = 0; i < m_nContactEvents; ++i) {
        eContactEvent& e = m_pContactEvents[i];
        if (e.type == eContactEvent::kNone || e.geom != geom) continue;
        if (e.type != eContactEvent::kBiped && e.kind != eContactEvent::kTouching && e.kind != eContactEvent::kSoft)
            continue;
        bool repeated = false;
        // Only the last of several duplicates is copied. For A, B, A the first A finds its repeat
        // and is dropped, then B and the second A are copied. The repeat has the same geom, type
        // and kind, so it passes the tests above in its turn.
        for (int j = i + 1; j < m_nContactEvents && !repeated; ++j) repeated = m_pContactEvents[j].IsDuplicateOf(e);
        if (!repeated) AddSleepingContactEvent(e);
        e.type = eContactEvent::kNone;
    }
}

void ePhysics::ClearSleepingContactEvents(const eGeom* geom) {
    if (!m_bEnabled) return;
    if (!geom) {
        m_nSleepingContactEvents = 0;
        return;
    }
    // The last event fills the gap, so order is not kept, and i stays put to test the newcomer.
    // Clearing A from A, B, A puts the last A in slot 0, then B, and ends with B alone.
    for (int i = 0; i < m_nSleepingContactEvents;) {
        if (m_pSleepingContactEvents[i].geom == geom)
            m_pSleepingContactEvents[i] = m_pSleepingContactEvents[--m_nSleepingContactEvents];
        else
            ++i;
    }
}

// Folds each mergeable event into its next duplicate, which keeps its own position and normal.
// Starts and ends merge only when their kind is impact or soft.
void ePhysics::FilterContactEvents() {
    if (!m_bEnabled) return;
    for (int i = 0; i < m_nContactEvents; ++i) {
        eContactEvent& e = m_pContactEvents[i];
        if (e.type == eContactEvent::kNone) continue;
        const bool mergeable = e.type == eContactEvent::kUpdate || e.type == eContactEvent::kBiped ||
                               e.kind == eContactEvent::kImpact || e.kind == eContactEvent::kSoft;
        if (!mergeable) continue;
        for (int j = i + 1; j < m_nContactEvents; ++j) {
            eContactEvent& later = m_pContactEvents[j];
            if (later.type == eContactEvent::kNone || !later.IsDuplicateOf(e)) continue;
            later.impulse += e.impulse;
            later.load += e.load;
            // Impulse and load add up, but this is a running average that favours later events:
            // values 2, 4 and 8 give 3, then 5.5.
            later.value = (later.value + e.value) * 0.5f;
            later.headOnFactor = (later.headOnFactor + e.headOnFactor) * 0.5f;
            e.type = eContactEvent::kNone;
            // One merge is enough: the later event now holds the sum and passes it on when the
            // outer loop reaches it. Impulses 1, 2 and 3 become 3, then 6.
            break;
        }
    }
}

// Update calls this once after its last sub-step, so the models keep their state while stepping.
// The events stay queued for game code.
void ePhysics::ObliterateMarkedModels() {
    if (!m_bEnabled) return;
    for (int i = 0; i < m_nObliterateEvents; ++i)
        if (eDynamicModel* model = m_pObliterateEvents[i].model) model->SetColliderObliteratedState(true);
}

// Drops what the world remembers of a geom. Contact events stay queued and are only flagged,
// whereas sleep events about the geom and obliterate events of that model are removed.
void ePhysics::InvalidateCacheEntries(eGeom* geom) {
    if (!geom || !m_bEnabled) return;
    ForEachInRing(m_pUpdateList, [geom](eSimulatedController* c) { c->InvalidateCacheEntries(geom); });
    ForEachInRing(m_pSleepList, [geom](eSimulatedController* c) { c->InvalidateCacheEntries(geom); });
    auto markLeft = [geom](eContactEvent* events, int count) {
        for (int i = 0; i < count; ++i) {
            if (events[i].geom == geom) events[i].flags |= eContactEvent::kGeomLeftWorld;
            if (events[i].otherGeom == geom) events[i].flags |= eContactEvent::kOtherGeomLeftWorld;
        }
    };
    markLeft(m_pContactEvents, m_nContactEvents);
    markLeft(m_pSleepingContactEvents, m_nSleepingContactEvents);

    for (int i = 0; i < m_nSleepEvents;) {
        if (m_pSleepEvents[i].geom == geom)
            m_pSleepEvents[i] = m_pSleepEvents[--m_nSleepEvents];
        else
            ++i;
    }
    for (int i = 0; i < m_nObliterateEvents;) {
        eObliterateEvent& e = m_pObliterateEvents[i];
        if (e.model && static_cast<eGeom*>(e.model) == geom) {
            e = m_pObliterateEvents[--m_nObliterateEvents];
            continue;
        }
        // Losing the other object does not cancel the obliteration, so the event stays without it.
        if (e.other == geom) e.other = nullptr;
        ++i;
    }
    if (m_pBroadphase) m_pBroadphase->RemoveGeomPairs(geom);
}

