// The marking action of the map and loader tests.
#include "tests/game/MapFixture.h"

#include "core/cReadBlock.h"
#include "game/gcGameGlobals.h"
#include "physics/ePhysics.h"
#include "script/gcExpression.h"
#include "tools/lib/ScriptWriter.h"

namespace maptest {

// Gives map and loader tests a script action that leaves its tag in a log, and starts the services
// that entities need. MarkEvent writes the action into a file, Read loads it back, and Evaluate
// logs the tag, calls the hook and may set the event's return value.
cDEFINE_TYPE(tGameMark, gcAction, kGameMarkId, "Test Game Mark", nullptr, nullptr, 4, 0);

std::vector<int>& MarkLog() {
    static std::vector<int> log;
    return log;
}

// The order must match MarkEvent: a block of version 1, the action base, then the tag.
bool tGameMark::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nTag);
    return !block.IsDamaged();
}

std::function<void()> tGameMark::s_onRun;
bool tGameMark::s_bReturn = false;
float tGameMark::s_fResult = 0.0f;

float tGameMark::Evaluate() const {
    MarkLog().push_back(m_nTag);
    if (s_onRun) s_onRun();
    // This answer goes into the running event's stack data; the action's own result stays 1.0.
    if (s_bReturn)
        if (gcEvent::gcStack* frame = gcEvent::gcStack::s_pCurStackItem) frame->m_pStackData->m_fReturnValue = s_fResult;
    return 1.0f;
}

void tGameMark::AssignCopy(const cBase* source) {
    if (const tGameMark* other = dcast<const tGameMark*>(source)) {
        AssignAction(*other);
        m_nTag = other->m_nTag;
    }
}

void MarkEvent(fixture::DataFileWriter& w, int tag) {
    fixture::Event(w, 2, {[=](fixture::DataFileWriter& n) {
                       n.Object(kGameMarkId).Begin(1);
                       fixture::ActionBase(n, false);
                       n.S32(tag).End();
                   }});
}

// Each flag is set as soon as its service is made, so if physics fails, Stop still deletes globals
// made here.
bool EntityServices::Start() {
    if (!gcGameGlobals::s_pInstance) {
        new (&m_globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        m_ownGlobals = true;
    }
    if (!ePhysics::Get()) {
        if (!ePhysics::Initialize()) return false;
        m_ownPhysics = true;
    }
    return true;
}

// Leaves services it found running alone; with the flags cleared, a second call does nothing.
void EntityServices::Stop() {
    if (m_ownPhysics) ePhysics::Uninitialize();
    if (m_ownGlobals) delete gcGameGlobals::s_pInstance;
    m_ownPhysics = m_ownGlobals = false;
}

}  // namespace maptest
