// Entities over physics controllers, and the message probe.
#include "tests/entity/ControllerScene.h"

#include "script/gcEvent.h"
#include "script/gcMessageHandler.h"

namespace ctlscene {

// Builds registered entities around a physics model and logs the messages they run. EntityTemplate
// ties model, controller and name enumeration together, MakeEntity places an instance and starts
// its controller, and HandleSystemMessage hangs a probe on it. Probes append to the static s_runs,
// shared by all entities until the fixture's TearDown empties it.
cDEFINE_TYPE(tMessageProbe, gcAction, 0x7E780001u, "Test Message Probe", nullptr, nullptr, 4, 0);

std::vector<tRun> tMessageProbe::s_runs;
void (*tMessageProbe::s_onRun)(const tRun&) = nullptr;

float tMessageProbe::Evaluate() const {
    tRun run{m_nMessage, nullptr, nullptr, {}, mVec3(0.0f, 0.0f, 0.0f)};
    // With no event running, the participants stay null, the numbers zero and the position at the
    // origin.
    if (const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem) {
        run.p1 = s->m_pParams->m_pParticipants[0];
        run.p2 = s->m_pParams->m_pParticipants[1];
        if (s->m_pParams->m_pTransform) run.at = s->m_pParams->m_pTransform->position;
        for (int i = 0; i < gcEventStackData::kNumParams; ++i) run.params[i] = s->m_pStackData->m_fParams[i];
    }
    s_runs.push_back(run);
    // The callback gets the local copy, not an element of s_runs, so it may clear the log or set
    // off further runs that grow it.
    if (s_onRun) s_onRun(run);
    return 1.0f;
}

void HandleSystemMessage(cMemPool* pool, gcEntity* e, int message) {
    auto* h = new (pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
    h->m_message = gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(message));
    h->m_nKind = gcMessageHandler::kRunEvent;
    auto* event = new (pool, __FILE__, __LINE__) gcEvent(h);
    auto* probe = static_cast<tMessageProbe*>(tMessageProbe::New(pool, event));
    probe->m_nMessage = message;
    event->GetActions().Insert(0, probe);
    h->m_event = event;
    e->GetMessageHandlers().Add(h);
}

// Takes three GUIDs under guid: 1 for the template, 2 for the model, 3 for the enumeration. The
// caller is left with the template and names to delete, as ControllerScene's TearDown does.
gcEntityTemplate* EntityTemplate(cMemPool* pool, eDynamicModelTemplate* model, gcEntityControllerTemplate* controller,
                                 cEnumeration** names, uint32_t guid) {
    model->SetGUID(cGUID(guid, 2));
    cManager::Add(model);
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(pool, nullptr));
    t->SetGUID(cGUID(guid, 1));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    t->m_nInstanceBlockSize = 1u << 16;
    t->m_geomTemplate = cHandleT<eGeomTemplate>(model);
    *names = static_cast<cEnumeration*>(cEnumeration::New(pool, nullptr));
    (*names)->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    (*names)->SetGUID(cGUID(guid, 3));
    cManager::Add(*names);
    (*names)->SetFlags(cObject::kLoaded);
    // The name pairs the enumeration with its first entry's handle, so that entry has to be
    // created beforehand.
    controller->m_name = gcEnumEntryPair(*names, (*names)->GetEntry(0)->GetHandle());
    t->m_controllerTemplates.Add(controller);
    return t;
}

gcEntity* MakeEntity(cMemPool* pool, gcEntityTemplate* t, void (*place)(void*, eDynamicModel*, const mOCS&),
                     void* scene, const mOCS& at) {
    // Counts on across tests, so later entities do not reuse a GUID; the first gets 0x10001.
    static uint32_t made = 0;
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(pool, nullptr));
    // Registered, so that handles (last hits, attractors) name it.
    e->SetGUID(cGUID(0x7E78, 0x10000u + ++made));
    cManager::Add(e);
    e->SetFlags(cObject::kLoaded);
    e->SetTemplate(t);
    e->Reset(pool, true);
    place(scene, &e->GetModel(), at);
    e->GetModel().SetGeomFlagsOnOff(eGeom::kActive, 0);
    e->SetPrimaryController(0);
    if (gcEntityController* c = e->GetPrimaryController()) c->ActivatePhysicsController(true);
    return e;
}

void DeleteEntities(std::vector<gcEntity*>& entities) {
    for (gcEntity* e : entities) {
        // The model leaves the world while the entity that hands it out still exists.
        e->GetModel().RemoveFromWorld();
        delete e;
    }
    entities.clear();
}

}  // namespace ctlscene
