// The marking action of the map and loader tests.
#include "tests/game/MapFixture.h"

#include "core/cReadBlock.h"
#include "script/gcExpression.h"
#include "tools/lib/ScriptWriter.h"

namespace maptest {

cDEFINE_TYPE(tGameMark, gcAction, kGameMarkId, "Test Game Mark", nullptr, nullptr, 4, 0);

std::vector<int>& MarkLog() {
    static std::vector<int> log;
    return log;
}

bool tGameMark::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nTag);
    return !block.IsDamaged();
}

std::function<void()> tGameMark::s_onRun;

float tGameMark::Evaluate() const {
    MarkLog().push_back(m_nTag);
    if (s_onRun) s_onRun();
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

}  // namespace maptest
